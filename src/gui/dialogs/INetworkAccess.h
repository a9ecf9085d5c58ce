#pragma once

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QString>

// One request of a network dialog or the space creator to a server: a ping, a folder's check or
// making, a small download, or the personal hosting server's new space. The program makes the transport
// behind it; the dialog asks and hears the answer through the signals, in the GUI thread. Released with
// `release`, never deleted in one of its own signals.
class IServerProbe : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IServerProbe() override = default;

    // A ping with that body (empty: a plain request of the address).
    virtual void ping(const CTransferUrl2 &url, const QByteArray &body) = 0;
    virtual void checkFolder(const CTransferUrl2 &url) = 0;
    virtual void makeFolder(const CTransferUrl2 &url) = 0;
    // The document at the address, at most maxBytes of it.
    virtual void download(const CTransferUrl2 &url, qint64 maxBytes) = 0;
    // The personal hosting server's "newspace" command with that (encrypted) body.
    virtual void requestSpace(const CTransferUrl2 &url, const QByteArray &body) = 0;
    // Stops the request under way; no answer comes after it.
    virtual void abort() = 0;

    // Aborts the probe, hands it to the event loop for deletion and forgets it.
    static void release(IServerProbe *&probe)
    {
        if (!probe)
            return;
        probe->abort();
        probe->deleteLater();
        probe = nullptr;
    }

signals:
    void pinged(QByteArray body);
    void folderChecked(bool exists);
    void folderMade(bool ok);
    void downloaded(QByteArray body);
    // The server's reply to the "newspace" command; not usable when the transport brought none
    // from a hosting server (the reason is logged).
    void spaceRequested(bool usable, QByteArray body);
    // The server asks for a page to be shown in the browser (a proxy's log-in page).
    void showInBrowser(QString url);
    void proxyError(QNetworkReply::NetworkError error);
    void proxyAuthenticationFailed();
    void timeOut();
    // The transport's failure, by its error number (the transport's list of internal errors).
    void transferError(int error);
};

// The WebDAV compatibility test of a server, run by the program; the dialog hears its progress
// and its verdict in the GUI thread. Released with deleteLater(), after abort().
class IDavCompatibilityTest : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IDavCompatibilityTest() override = default;

    // Tests the server at the address (with its credentials); the verdict is recorded in the
    // user's WebDAV settings file.
    virtual void start(const QUrl &server, const QString &settingsFile) = 0;
    // How many steps the test has.
    virtual int steps() const = 0;
    virtual void abort() = 0;

signals:
    void progress(int current, QString what);
    // Emitted before passed(), which ends every run: the folder tested (an address for a person,
    // without user information) and why its test failed, in words.
    void failed(QString server, QString cause);
    void passed();
};

// What the network dialogs ask of the program's network side: a probe for a test request, a
// server's compatibility test, and the network settings they read and set. The program hands in its
// implementation; no window makes a transport or reaches the network settings itself. GUI thread only.
class INetworkAccess
{
public:
    enum ETransport
    {
        eHttp,
        eWebDav,
        eWebDavs
    };

    virtual ~INetworkAccess() = default;

    // A probe of that transport, through the given proxy when one is given (else the one set);
    // null when the program has no such transport.
    virtual IServerProbe *makeProbe(ETransport transport, const QNetworkProxy *proxy = nullptr) = 0;
    // A compatibility test of a WebDAV server, reported under this device's name.
    virtual IDavCompatibilityTest *makeCompatibilityTest(const QString &deviceName) = 0;
    // The user's network settings are read again (after a depot was tested).
    virtual void reloadUserSettings() = 0;
    // The host is one of the official servers, which need no compatibility test.
    virtual bool isOfficialHost(const QString &host) const = 0;
    // The proxy the transports use, and the system's own.
    virtual QNetworkProxy proxy() const = 0;
    virtual void setProxy(const QNetworkProxy &proxy) = 0;
    virtual QNetworkProxy systemProxy() const = 0;
    // The proxy settings in force, for the log.
    virtual QString proxyDescription() const = 0;
};

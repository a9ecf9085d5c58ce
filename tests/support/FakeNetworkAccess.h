/*
 * Stands in for the network: requests are appended to lists and counters and nothing is sent, so a
 * test compares the record with what the dialog should have asked. CFakeNetworkAccess hands out
 * new probes and compatibility tests and keeps a guarded pointer to the newest of each, through
 * which the test reads the record and emits the answering signals. No method here emits one
 * itself.
 */
#pragma once

// A fake of the network side the network dialogs are handed: it records the probes made and what
// each was asked; the test answers through the probe's signals.
#include "gui/dialogs/INetworkAccess.h"

#include <QPointer>
#include <QStringList>

class CFakeProbe : public IServerProbe
{
public:
    void ping(const CTransferUrl2 &url, const QByteArray &body) override
    {
        asked << QStringLiteral("ping ") + url.getUrl().toString(QUrl::RemoveUserInfo);
        lastBody = body;
    }
    void checkFolder(const CTransferUrl2 &url) override
    {
        asked << QStringLiteral("check ") + url.getUrl().toString(QUrl::RemoveUserInfo);
    }
    void makeFolder(const CTransferUrl2 &url) override
    {
        asked << QStringLiteral("make ") + url.getUrl().toString(QUrl::RemoveUserInfo);
    }
    void download(const CTransferUrl2 &url, qint64 maxBytes) override
    {
        asked << QStringLiteral("download %1 %2")
                     .arg(url.getUrl().toString(QUrl::RemoveUserInfo))
                     .arg(maxBytes);
    }
    void requestSpace(const CTransferUrl2 &url, const QByteArray &body) override
    {
        asked << QStringLiteral("newspace ") + url.getUrl().toString(QUrl::RemoveUserInfo);
        lastBody = body;
    }
    void abort() override { asked << QStringLiteral("abort"); }

    QStringList asked;
    // Shared by ping and requestSpace, the calls that carry a body: the later one overwrites it.
    QByteArray lastBody;
};

class CFakeCompatibilityTest : public IDavCompatibilityTest
{
public:
    void start(const QUrl &server, const QString &) override
    {
        started << server.toString(QUrl::RemoveUserInfo);
    }
    int steps() const override { return 19; }
    void abort() override { ++aborts; }

    QStringList started;
    int aborts = 0;
};

class CFakeNetworkAccess : public INetworkAccess
{
public:
    // With `makes` false the request is still recorded, but the caller gets null and `probe` keeps
    // its old target. A probe made here has no parent and is not deleted by the fake, so releasing
    // it falls to the caller.
    IServerProbe *makeProbe(ETransport transport, const QNetworkProxy *proxy = nullptr) override
    {
        transports << transport;
        // A null proxy is stored as DefaultProxy, which keeps both lists the same length: index i
        // in each describes the same call.
        proxies << (proxy ? *proxy : QNetworkProxy(QNetworkProxy::DefaultProxy));
        if (!makes)
            return nullptr;
        auto *made = new CFakeProbe;
        probe = made;
        return made;
    }
    IDavCompatibilityTest *makeCompatibilityTest(const QString &) override
    {
        auto *made = new CFakeCompatibilityTest;
        compatibility = made;
        return made;
    }
    void reloadUserSettings() override { ++reloads; }
    bool isOfficialHost(const QString &host) const override { return officialHosts.contains(host); }
    QNetworkProxy proxy() const override { return current; }
    void setProxy(const QNetworkProxy &proxy) override
    {
        current = proxy;
        ++proxiesSet;
    }
    QNetworkProxy systemProxy() const override { return system; }
    QString proxyDescription() const override { return QStringLiteral("fake"); }

    bool makes = true;
    QList<ETransport> transports;
    QList<QNetworkProxy> proxies;
    // The probe made last, until the dialog releases it.
    QPointer<CFakeProbe> probe;
    QPointer<CFakeCompatibilityTest> compatibility;
    int reloads = 0;
    int proxiesSet = 0;
    QStringList officialHosts;
    QNetworkProxy current {QNetworkProxy::NoProxy};
    QNetworkProxy system {QNetworkProxy::NoProxy};
};

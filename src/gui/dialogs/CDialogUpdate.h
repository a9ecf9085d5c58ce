#pragma once

#include "IniFile/CVersionNumber.h"
#include "ui_CUpdateDialogClass.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QWebPage>

class INetworkAccess;
class IServerProbe;

// The release notes' page: no scripts, plug-ins, Java or storage, every link handed to the
// dialog, no navigation and no network request of its own (the notes come with the document).
class CUpdateNotesPage : public QWebPage
{
    Q_OBJECT

public:
    explicit CUpdateNotesPage(QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(
        QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
};

// Finds out whether a newer version has been published and offers its download page. The
// update description document "update.xml" comes from the update server (a setting); no
// update and failures of a check the user started are told through doShowMessage. The document
// is fetched through a probe of the program's network side.
class CDialogUpdate : public QDialog
{
    Q_OBJECT

public:
    // Longest document asked for.
    static const quint64 cMaxDocumentBytes = 1048576;

    // network stays the caller's.
    explicit CDialogUpdate(INetworkAccess &network, QWidget *parent = nullptr);
    ~CDialogUpdate() override;

    // Evaluates the stored document, or fetches it first.
    void updateAvailable();

    Ui_CUpdateDialogClass &form() { return m_Ui; }
    quint32 checkMode() const { return m_CheckMode; }
    QUrl updateUrl() const { return m_UpdateUrl; }
    // The document's address for the running version (tests).
    static QUrl documentUrl(const CVersionNumber &running);

signals:
    void doShowMessage(quint32 type, QString msg, quint32 spaceID, quint32 intervall);

public slots:
    void onCheckForUpdates();

protected slots:
    void onAcceptClick();
    void onDeclineClick();
    void onDontShowAgainClick(bool check);
    void onLinkClicked(const QUrl &url);
    void onPageLoaded(bool ok);
    void onDownloadFinished(const QByteArray &body);
    void onDownloadFailed();

private:
    void requestNewUpdateXML();
    void show(const QString &html, const CVersionNumber &version, const QString &url);
    void showNoUpdateAvailable();
    static CVersionNumber runningVersion();

    Ui_CUpdateDialogClass m_Ui;
    QUrl m_UpdateUrl;
    INetworkAccess &m_Network;
    IServerProbe *m_Http = nullptr;
    quint32 m_CheckMode = 1;
    QByteArray m_UpdateXML;
    CVersionNumber m_OfferedVersion;
};

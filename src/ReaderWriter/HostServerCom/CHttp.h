#pragma once

#include "AProtocol.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkRequest;
class QTimerEvent;

// The system's own hosting protocol over HTTP or verified HTTPS (prototype id 0).
// Every operation sends one request through a network access manager of its own
// and ends with exactly one outcome signal: success, doInternalError, doTimeOut,
// or the proxy signals of a ping. An instance runs one request at a time; a
// request the caller aborts reports nothing more.
//
// Every request after a login carries the login's session and a key code made
// from the last next code and the depot password (CKeyCode). Credentials
// never travel in a request URL and never reach another origin: redirects are
// followed by hand, at most cMaxRedirects times, with a body or a session only
// to the same origin and never from https to http.
class CHttp : public CPrototype<CHttp, 0, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    // Redirects one operation follows before it gives up.
    static const int cMaxRedirects = 5;
    // Bytes the network layer may hold for a reply before it is read.
    static const qint64 cReadBufferSize = 4 * 1024 * 1024;
    // Body sizes accepted per reply: a download takes what it asked for (or this
    // much when it asked for everything), a registration-server post this much,
    // everything else the small limit. An error body is kept up to its limit,
    // the rest is dropped.
    static const qint64 cMaxOpenDownloadBody = 64 * 1024 * 1024;
    static const qint64 cMaxPostBody = 16 * 1024 * 1024;
    static const qint64 cMaxSmallBody = 1024 * 1024;
    static const qint64 cMaxErrorBody = 64 * 1024;
    // Longest session and next code a server may hand out.
    static const int cMaxSessionLength = 256;
    static const int cMaxNextCodeLength = 256;

    CHttp();
    // A copy starts as empty as a new object: nothing of the source's requests.
    CHttp(const CHttp &other);
    ~CHttp() override;

    void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange) override;
    void login(const CTransferUrl2 &url) override;
    void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QByteArray &body, bool overwrite, bool verify) override;
    void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QSharedPointer<QIODevice> source, bool overwrite, bool verify) override;
    void uploadPerPost(const CTransferUrl2 &url, QByteArray &body) override;
    void abort() override;
    void ping(const CTransferUrl2 &url, const QByteArray &body) override;
    void del(const CTransferUrl2 &url, ITransferData *data) override;
    void createSpace(const CTransferUrl2 &url, ITransferData *data, const QByteArray &body) override;
    void move(const CTransferUrl2 &source, const CTransferUrl2 &target, bool overwrite, bool isDirectory,
        ITransferData *data) override;
    void deleteDirectory(const CTransferUrl2 &url, ITransferData *data) override;
    bool isDAV() const override { return false; }
    bool hostDontSupportRangeRequest(const QString &host, const QString &path) const override;
    void resetRedirect() override;

    bool initialize() override;
    void finalize() override;

    // The proxy of the current manager and of every manager that replaces it.
    void setProxy(const QNetworkProxy &proxy);
    // Takes the caller's hold on the request data; the held data before is released.
    bool setActualTransferData(ITransferData *transferData);

    // A QV2 or QVP request that needs a restore id must carry one above 0 ("K1RID");
    // any other request goes without one.
    static bool checkAndCorrectRestoreID(QUrl &url, int type, bool required);

    // Text form of a server body for a log line: at most `limit` bytes, control
    // and non-ASCII bytes escaped, the full size named when cut.
    static QString logExcerpt(const QByteArray &body, int limit = 512);

    // The manager that carries the requests (tests watch its replacement).
    const QNetworkAccessManager *networkManager() const { return m_NetworkManager; }

protected:
    void timerEvent(QTimerEvent *event) override;

protected slots:
    void onDownloadFinished(QNetworkReply *reply);
    void onLoginFinished(QNetworkReply *reply);
    void onUploadFinished(QNetworkReply *reply);
    void onPingFinished(QNetworkReply *reply);
    void onDeleteDirectoryFinished(QNetworkReply *reply);
    void onDeleteFileFinished(QNetworkReply *reply);
    void onCreateSpaceFinished(QNetworkReply *reply);
    void onMoveFinished(QNetworkReply *reply);
    void onPostFinished(QNetworkReply *reply);
    void onError(QNetworkReply::NetworkError code);
    void onPingError(QNetworkReply::NetworkError code);
    void onTransferProgress(qint64 sent, qint64 total);
    void onFinish(QNetworkReply *reply);

private slots:
    void onReadyRead();
    void onSslErrors(const QList<QSslError> &errors);

private:
    enum EOperation
    {
        eNoOperation,
        eLoginOp,
        eDownloadOp,
        eCreateSpaceOp,
        ePingOp,
        ePostOp,
        eUploadOp,
        eRemoveOp, // deleteDirectory
        eDeleteOp, // del
        eMoveOp
    };

    CHttp &operator=(const CHttp &) = delete;

    // Requests (CHttp.cpp).
    void beginOperation(const CTransferUrl2 &url);
    // A write operation: begins and takes the request data; false (refused) without valid data.
    bool beginWrite(const CTransferUrl2 &url, ITransferData *data);
    void postWithSession(EOperation operation, const QUrl &url, const QByteArray &body);
    void startDownload(QUrl url);
    void startUpload(QUrl url);
    void startPost(QUrl url);
    void startRemove(QUrl url);
    void startDelete(QUrl url);
    void startMove(QUrl url);
    bool prepareUrl(QUrl &url, bool restoreIdRequired);
    QNetworkRequest buildRequest(const QUrl &url, bool alwaysNetwork) const;
    void addSessionHeaders(QNetworkRequest &request) const;
    void send(EOperation operation, QNetworkReply *reply);
    void refuse(const char *assertion, AProtocol::TInternalErrorType error = eBadRequest);
    void createManager();
    void saveKillTimer();
    void saveStartTimer(quint64 ms);
    bool setNextCode(const QNetworkReply *reply, ITransferData *data);
    static QString makeRequestId();

    // Replies (CHttpReplies.cpp).
    QNetworkReply *&replyField(EOperation operation);
    EOperation operationOf(const QNetworkReply *reply) const;
    void releaseReply(EOperation operation);
    void dropReply(QNetworkReply *reply);
    bool cleanUpReply(QNetworkReply *reply, QByteArray &body);
    // The common end of the small success handlers: checks the field (when an assertion is
    // given), cleans up, logs the body; false when there is nothing to report.
    bool finishSmallReply(QNetworkReply *reply, QNetworkReply *held, const char *assertion, QByteArray &body);
    void readBody(QNetworkReply *reply);
    qint64 bodyLimit(EOperation operation) const;
    void handleRedirect(EOperation operation, QNetworkReply *reply, const QUrl &target);
    void redirectNotFollowed(EOperation operation, const char *reason);
    void handleFailure(EOperation operation, QNetworkReply *reply, int httpStatus);
    void handlePingFailure(QNetworkReply *reply, int httpStatus);
    bool handleErrorDocument(const QByteArray &body);
    void handleRestoreCorrection(class CXMLReader &reader);
    void replaceManager();
    void emitHostData(EOperation operation, class CHostServerTransferData *data);
    bool isHtmlAfterExternalRedirect(const QByteArray &body) const;
    // A 2xx answer without what the depot's own answer carries (a login's session, a write's next
    // code, a read's length): the network answers in the depot's place (a sign-in page, say).
    bool isPageInPlaceOfAnswer(EOperation operation, QNetworkReply *reply) const;
    void showInBrowser();
    void reportError(AProtocol::TInternalErrorType error);

    QNetworkAccessManager *m_NetworkManager = nullptr;
    bool m_Failed = false;
    QNetworkReply *m_LoginReply = nullptr;
    QNetworkReply *m_DownloadReply = nullptr;
    QNetworkReply *m_UploadReply = nullptr;
    QNetworkReply *m_PingReply = nullptr;
    QNetworkReply *m_RemoveReply = nullptr;
    QNetworkReply *m_DeleteReply = nullptr;
    QNetworkReply *m_MoveReply = nullptr;
    QNetworkReply *m_CreateSpaceReply = nullptr;
    QNetworkReply *m_PostReply = nullptr;
    int m_ActualTimerID = 0;
    quint16 m_ErrorCount = 0;
    bool m_Aborted = false;
    quint64 m_TimeOut = 60000;
    quint64 m_SeekPosition = 0;
    quint64 m_TransferLength = 0;
    bool m_PlainRange = false;
    CTransferUrl2 m_TransferURL;
    CTransferUrl2 m_DestURL;
    ITransferData *m_ActualTransferData = nullptr;
    QByteArray m_UploadData;
    QSharedPointer<QIODevice> m_UploadDevice;
    bool m_Redirected = false;
    quint16 m_RedirectCount = 0;
    bool m_InternalRedirect = false;
    QString m_RedirectURL;

    // Redirects followed by the running operation.
    int m_RedirectChain = 0;
    // Counts the operations: an outcome reported from the event loop belongs to one.
    quint64 m_OperationSerial = 0;
    // The body read so far, and whether it outgrew its limit.
    QByteArray m_Body;
    bool m_BodyTooLarge = false;
    // Kept so that a replaced manager talks through the same proxy.
    QNetworkProxy m_Proxy;
    bool m_ProxySet = false;
};

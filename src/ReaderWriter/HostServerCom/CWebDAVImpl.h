#pragma once

#include "CDepotFailure.h"

#include <QAuthenticator>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSharedPointer>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QBuffer;
class QIODevice;
class QNetworkAccessManager;

// The key name of an enumeration value declared to the meta-object system, or
// "<enum name>(<value>)" when the class declares no such enumeration or the value
// has no key.
template <class T> QString enumToString(int value, const char *enumName)
{
    const QMetaObject &meta = T::staticMetaObject;
    const int index = meta.indexOfEnumerator(enumName);
    if (index >= 0) {
        const char *key = meta.enumerator(index).valueToKey(value);
        if (key)
            return QString::fromLatin1(key);
    }
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(enumName)).arg(value);
}

// Origins (scheme, host, port) whose Basic challenge of a realm was answered
// successfully for a user, shared by every request object of the process, so that
// later requests there send the user's credentials at once instead of waiting for a
// 401 each. Holds no password: the header is built from the request object's own.
class CWebDAVBasicOrigins
{
public:
    // "scheme://host:port" with the scheme's default port filled in, lower case.
    static QString originKey(const QUrl &url);
    static bool sameOrigin(const QUrl &a, const QUrl &b);
    static void remember(const QUrl &url, const QString &realm, const QString &user);
    static bool contains(const QUrl &url, const QString &user);
    static void forget(const QUrl &url, const QString &user);
    // The origin challenged with Digest or another scheme: its challenges are left to
    // the network layer from the start.
    static void rememberOtherScheme(const QUrl &url);
    static bool otherScheme(const QUrl &url);
    static void clear();
    // The realm of the only challenge of the answer when that is Basic; null when
    // the answer offers no challenge or any other scheme (those keep the network
    // layer's challenge road).
    static QString basicOnlyRealm(const QList<QByteArray> &wwwAuthenticate);
};

// The proxies of the manager for requests without a body: the application's, with one change.
// Where a plain-http request goes without any proxy (and so would a plain socket to its host),
// it answers "the application's default" in place of "none": the connection resolves that
// default again when it connects, to the same direct road, but then reads each answer through a
// buffer. Told "none", the network layer reads the status line and every header byte by byte,
// one system call each, about half of a small request's time on the loopback. Any proxy the
// application names is answered unchanged, and https is left alone.
class CWebDAVProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

// A multipart/form-data body: any number of form fields, then one file part that
// closes the body.
class CMultipartFormData
{
public:
    // The boundary the POST's Content-Type names; delimiter lines carry two more dashes.
    static const char *const cBoundary;

    void appendFormInput(const QString &name, const QString &value);
    void appendFile(
        const QString &name, const QString &fileName, const QString &contentType, const QByteArray &data);
    QByteArray data() const { return m_Data; }
    // A form whose bytes were built before.
    static CMultipartFormData fromData(const QByteArray &data);

private:
    QByteArray m_Data;
};

// One WebDAV request at a time against a URL set beforehand, guarded by an
// inactivity time-out, answering the depot's own authentication challenges from
// stored credentials (Basic ones at once where the origin accepted them before), streaming GET bodies into a
// device (bounded by the range asked for) and reporting the end of every request with one requestFinished.
//
// requestFinished(true) means the request got no complete HTTP answer (network
// failure, time-out, abort, a body cut short); every HTTP status arrives as
// requestFinished(false) and the caller decides by getLastStatusCode(). Redirects
// are never followed by the network layer: a same-origin redirect of a request
// without a streamed body is followed here (at most cMaxRedirects, and once to the
// URL it came from), any other one ends the request with its 3xx status; a chain
// beyond those ends it as an answer in the depot's place (foreignAnswer()).
class CWebDAVImpl : public QObject
{
    Q_OBJECT

public:
    struct CDownloadRange
    {
        qint64 seekpos = 0;
        qint64 blocksize = 0;
        static const CDownloadRange ALL;
        bool operator==(const CDownloadRange &other) const
        {
            return seekpos == other.seekpos && blocksize == other.blocksize;
        }
        bool operator!=(const CDownloadRange &other) const { return !(*this == other); }
    };

    enum CPropfindQuery
    {
        eQueryAll = 0,
        eQueryDisplayName = 1,
        eQueryLocks = 2,
        // Size, kind and locks of one resource.
        eQuerySlot = 3,
        // Size and time of each entry of a page folder (depth 1): the page's listing grows with
        // the page, so it asks for nothing the slot listing does not read.
        eQuerySlotListing = 4
    };
    Q_ENUM(CPropfindQuery)

    static const int cTimeoutMs = 60000;
    // Bytes the network layer buffers for a reply before it is read.
    static const qint64 cReadBufferSize = 4 * 1024 * 1024;
    // Bodies kept in memory (listings, ranged reads into the internal buffer); more is refused.
    static const qint64 cMaxMemoryBody = 16 * 1024 * 1024;
    // What is kept of an error body (only logged).
    static const qint64 cMaxErrorBody = 64 * 1024;
    static const int cMaxRedirects = 5;
    // Bytes a streamed body is read in at a time.
    static const int cReadBlockSize = 256 * 1024;

    explicit CWebDAVImpl(QObject *parent = nullptr);
    ~CWebDAVImpl() override;

    void setRequestURL(const QUrl &url);
    void addAuthorization(const QString &user, const QString &password);
    // The Host header for a URL: the host alone on the scheme's default port.
    static QByteArray hostHeader(const QUrl &url);
    // Inactivity limit of the following requests (tests shorten it).
    void setTimeoutInterval(int ms);
    int timeoutInterval() const { return m_TimeoutInterval; }
    // A MOVE names this lock of its target ("If: <target> (<token>)"), a DELETE or a PUT
    // of its own URL; empty: none.
    void setLockToken(const QByteArray &token) { m_LockToken = token; }

    int getLastStatusCode() const;
    QVariant getLastStatusHeader(QNetworkRequest::KnownHeaders header) const;
    QString getLastStatusHeader(const QByteArray &name) const;
    QByteArray getData();
    QUrl getUrl() const { return m_RequestURL; }
    QNetworkReply::NetworkError error() const;

    // Why the last request ended, beyond its status.
    bool authenticationFailed() const { return m_AuthFailed; }
    bool proxyAuthenticationFailed() const;
    bool certificateRefused() const { return m_CertificateRefused; }
    // Why the TLS handshake of the last request failed (an untrusted certificate with its SSL
    // errors, a plain HTTP answer, ...); no failure when it did not.
    CDepotFailure tlsFailure() const { return m_TlsFailure; }
    bool bodyTooLarge() const { return m_BodyTooLarge; }
    // The last request was answered, but not by the depot: a web page where a WebDAV answer or a
    // depot object was expected (a sign-in page of the network, a proxy's "please wait"), or a
    // redirect to another host. Nothing of its body was kept or written; the request ends
    // without an answer of the depot's.
    bool foreignAnswer() const { return m_ForeignAnswer; }
    // The last request was redirected from the depot's address to another scheme or port of its
    // host (https, say), which it did not follow: the depot moved there. Empty when not.
    QUrl movedTo() const { return m_MovedTo; }
    // A GET of an object was redirected to another server (a storage split), which gave no answer
    // of its own (no connection, no answer in time, a refusal of the request without the depot's
    // credentials): that server, by scheme, host and port. Empty when not.
    QUrl storageNotReachable() const { return m_StorageUnreachable; }
    // The size the object the next GET fetches is known to have: a whole answer of another
    // length to a ranged GET is not the object (0: not known).
    void setExpectedObjectSize(qint64 size) { m_NextObjectSize = qMax<qint64>(0, size); }
    bool timedOut() const { return m_TimedOut; }
    // Whether the received body could not be written into the target device (a full disk, say).
    bool localWriteFailed() const { return m_WriteFailed; }
    // The last request was ended by abort().
    bool wasAborted() const { return m_Aborted; }
    // Whether a request is on its way (sent and not finished).
    bool hasRequestInFlight() const;
    // An operation of several requests is ended while none is in flight (its first not sent
    // yet): the next request is ended as aborted as soon as it is made, before anything goes
    // out. cancelPendingAbort() forgets that (a new operation begins).
    void abortNextRequest() { m_AbortNext = true; }
    void cancelPendingAbort() { m_AbortNext = false; }
    // A text the user can act on for the last failure without an HTTP answer.
    QString lastErrorText() const { return m_ErrorText; }
    // The lock token of the last LOCK answer, without angle brackets.
    QByteArray lastLockToken() const;

    // The managers that carry the requests: the one for requests without a body keeps its
    // connections alive, the one for requests with a body closes each after its reply.
    QNetworkAccessManager *networkManager() const { return m_Manager; }
    QNetworkAccessManager *bodyNetworkManager() const { return m_BodyManager; }

public slots:
    void get(const CWebDAVImpl::CDownloadRange &range = CDownloadRange::ALL, QIODevice *dest = nullptr);
    void get(qint64 seekpos, qint64 blocksize, QIODevice *dest = nullptr);
    void put(const QByteArray &content, bool overwrite = true);
    void put(QIODevice *content, bool overwrite = true);
    void put(QSharedPointer<QIODevice> content, bool overwrite = true);
    // The device's bytes (from its position to its end) written into the resource at `offset`
    // ("Content-Range: bytes offset-last/*"), the rest of the resource kept; at offset 0 a plain
    // PUT. The device must not be sequential: the body is streamed with its length, never held.
    void putAt(QIODevice *content, qint64 offset);
    void post(const QByteArray &content);
    void post(QIODevice *content);
    void post(QSharedPointer<QIODevice> content);
    void post(const CMultipartFormData &multipart);
    void mkcol();
    void propfind(CWebDAVImpl::CPropfindQuery content = eQueryAll, int depth = 0);
    void move(const QUrl &url, bool overwrite = false);
    void del();
    void head();
    // An exclusive write lock on the request URL for `seconds`.
    // `owner` (a URL path of the writer's own, so letters, digits and "/-_." only) is named
    // in the lock, so that a writer whose LOCK went unanswered can find its lock again.
    void lock(int seconds, const QByteArray &owner = QByteArray());
    void unlock(const QByteArray &token);
    void abort();

signals:
    void requestFinished(bool error);
    void downloadProgress(qint64 bytes, qint64 total);
    void uploadProgress(qint64 bytes, qint64 total);

private slots:
    void onRequestFinished();
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void onSSLErrors(const QList<QSslError> &errors);
    void onTimeout();
    void onDownloadProgress(qint64 bytes, qint64 total);
    void onUploadProgress(qint64 bytes, qint64 total);
    void onReadyRead();

private:
    QNetworkRequest initRequest(const QString &verb);
    void send(QNetworkReply *reply);
    void sendCurrent();
    void deleteReply();
    void resetTimeout();
    // Progress on the request in flight: the time-out counts from here.
    void noteProgress() { m_SinceProgress.start(); }
    void readIntoMemory();
    // Whether the answer in hand is not the depot's (see CDepotAnswerJudge): a 2xx its request
    // does not expect, a web page where the depot's data should be, the network's own 511; noted
    // (and the request ended) when it is.
    bool noteForeignPage();
    // The body of a 2xx answer with the depot's data has not shown enough of its start yet to be
    // judged: its reading waits for more.
    bool bodyStartPending() const;
    // A refusal that asks to wait (429, 503): its Retry-After is noted for the depot's server.
    void noteAskedWait(int status);
    bool followRedirect();
    bool rewindBody();
    void sendAgain();
    bool answerAuthentication();
    bool hasCredentials() const;
    QByteArray basicAuthorization() const;
    QString urlForLog() const;
    void putDevice(QIODevice *content, bool overwrite, qint64 offset);

    QString m_User;
    QString m_Password;
    QUrl m_RequestURL;
    QTimer m_Timeout;
    // Since the last progress: the timer is armed once per request and, when it fires with
    // progress made meanwhile, again for the rest (progress comes every 16 KiB of a body, and
    // re-arming the timer each time costs more than the body's own hand-over).
    QElapsedTimer m_SinceProgress;
    int m_TimeoutInterval = cTimeoutMs;
    QNetworkReply *m_Reply = nullptr;
    QIODevice *m_DownloadBuffer = nullptr;
    QBuffer *m_Buffer = nullptr;
    QByteArray *m_BufferBytes = nullptr;
    quint64 m_ExpectedRemaining = 0;
    QNetworkAccessManager *m_Manager = nullptr;
    QNetworkAccessManager *m_BodyManager = nullptr;
    QString m_Method = QStringLiteral("ERROR");
    bool m_Done = false;
    bool m_TimedOut = false;
    bool m_Aborted = false;
    bool m_AbortNext = false;
    bool m_AuthFailed = false;
    bool m_CertificateRefused = false;
    QStringList m_CertificateErrors;
    CDepotFailure m_TlsFailure;
    bool m_BodyTooLarge = false;
    bool m_ForeignAnswer = false;
    bool m_WriteFailed = false;
    // The body's start was judged (once per answer).
    bool m_BodyJudged = false;
    qint64 m_ObjectSize = 0;
    qint64 m_NextObjectSize = 0;
    QUrl m_MovedTo;
    // The request was followed to another server; that server when it gave no answer.
    bool m_Elsewhere = false;
    // It went there by a redirect that keeps the method and the object's name, as a depot's
    // set-up does that sends every request of its files there (uploads too).
    bool m_ElsewhereEveryRequest = false;
    QUrl m_StorageUnreachable;
    int m_Challenges = 0;
    QString m_ErrorText;
    QByteArray m_LockToken;

    // What the current request sends, so that a same-origin redirect can repeat it.
    QNetworkRequest m_Request;
    QByteArray m_Verb;
    QByteArray m_Body;
    QIODevice *m_BodyDevice = nullptr;
    QSharedPointer<QIODevice> m_BodyDeviceHold;
    int m_Redirects = 0;
    // Redirects of this request to the URL it was sent to.
    int m_SelfRedirects = 0;
    qint64 m_BodyStart = 0;
    // Basic credentials on the current send: from an earlier success at this origin
    // (pre-authorised) or as the answer to this request's own challenge.
    bool m_BasicSent = false;
    bool m_PreAuthorised = false;
    // The challenge of this request was answered here once (no more answers).
    bool m_ChallengeAnswered = false;
    // The network layer answers this request's challenges (Digest and other schemes).
    bool m_LayerChallengeRoad = false;
    QString m_BasicRealm;
    // Bytes of a body read into memory (PROPFIND and other answers).
    QByteArray m_Memory;
    // The block a streamed body is read through.
    QByteArray m_ReadBlock;
};

Q_DECLARE_METATYPE(CWebDAVImpl::CDownloadRange)

#pragma once

#include "CTransferUrl2.h"
#include "ITransferData.h"
#include "misc/CPrototype.h"
#include "misc/CPrototypeFactory.h"

#include <QByteArray>
#include <QIODevice>
#include <QMetaType>
#include <QNetworkReply>
#include <QObject>
#include <QSharedPointer>

// Base of the physical protocols that talk to one hosting server. Every
// operation starts a request and returns; the outcome arrives as a signal.
// Request data handed to an operation belongs to the protocol from then on.
// An operation a protocol does not offer is refused: the data is released,
// the refusal logged, and a failure signal follows from the event loop, so a
// caller never waits for an answer that cannot come.
class AProtocol : public QObject, public APrototypeBase
{
    Q_OBJECT

public:
    enum _InternalErrorType_ : int
    {
        eForbidden = 0,
        eExpectationFailed = 1,
        eDisabledForMaintenance = 2,
        eDisabledByOwner = 3,
        eSpaceDeleted = 4,
        ePhysicalDiskLimitReached = 5,
        eRepositoryDiskLimitReached = 6,
        eRepositoryTrafficLimitReached = 7,
        eGeneralDisableFlag = 8,
        eSpaceReadOnly = 9,
        eDisabledByProvider = 10,
        eDisabledToRestore = 11,
        eSpaceHasNoMoreHost = 12,
        eWritingDestination = 13,
        eReadingSource = 14,
        eAuthenticationFailed = 15,
        eFatalServerError = 16,
        eMessageWaitForSlot = 17,
        eInternalServerError = 18,
        eBadRequest = 19,
        eMethodNotAllowed = 20,
        eConflict = 21,
        eBadGateway = 22,
        eNotFound = 23,
        eExists = 24,
        eRequestRangeNotSatisfiable = 25,
        eShowInBrowser = 26,
        eRedirectedToUnknownWebsite = 27,
        eProxyNotReachable = 28,
        eHostNotReachable = 29,
        eCriticalLogErrorFileNotFound = 30,
        eWebDAVRedirect = 31,
        eDepotNotFound = 32,
        eServerPanic = 33,
        eS3AccessFailed = 34,
        eUnknownError = 36,
        eServiceUnavailable = 37,
        // The depot answered with an object that is not the one expected (its size or
        // fingerprint differs): a damaged object, not a lost connection.
        eDamagedObject = 38,
        // A log slot that was read but cannot be used (its framing or header is damaged): the
        // depot answered; the reader reads it again a few times, then passes it.
        eDamagedLogEntry = 39
    };
    typedef _InternalErrorType_ TInternalErrorType;

    explicit AProtocol(QObject *parent = nullptr);
    // QObject cannot be copied: a copy starts as empty as a new object.
    AProtocol(const AProtocol &other);
    ~AProtocol() override;

    virtual void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange);
    virtual void login(const CTransferUrl2 &url);
    // `overwrite` and `verify` are the WebDAV protocols' own; the own protocol ignores them.
    virtual void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QByteArray &body, bool overwrite, bool verify);
    virtual void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QSharedPointer<QIODevice> source, bool overwrite, bool verify);
    virtual void uploadPerPost(const CTransferUrl2 &url, QByteArray &body);
    virtual void abort();
    virtual void ping(const CTransferUrl2 &url, const QByteArray &body);
    virtual void del(const CTransferUrl2 &url, ITransferData *data);
    virtual void createSpace(const CTransferUrl2 &url, ITransferData *data, const QByteArray &body);
    virtual void move(const CTransferUrl2 &source, const CTransferUrl2 &target, bool overwrite,
        bool isDirectory, ITransferData *data);
    virtual void createDirectory(const CTransferUrl2 &url);
    virtual void directoryExists(const CTransferUrl2 &url);
    virtual void fileExists(const CTransferUrl2 &url);
    virtual void deleteDirectory(const CTransferUrl2 &url, ITransferData *data);
    virtual bool isDAV() const { return false; }
    // (host, scheme) of the transfer URL: true when that host cannot answer range requests.
    virtual bool hostDontSupportRangeRequest(const QString &host, const QString &scheme) const;
    virtual void resetRedirect() { }

    bool initialize() override { return true; }
    void finalize() override { }

    // The error's name, translated in the context "AProtocol".
    static QString networkErrorToString(QNetworkReply::NetworkError error);

    // Registers the types the protocols' signals carry; any thread, any number of times.
    static void registerMetaTypes();

    // Hands reply data to the receivers of a signal under the guarded-emit count:
    // a copy goes out with one hold per receiver connected now, and both the copy's
    // sender hold and the original are released. Takes the original over.
    template <typename Emitter>
    void emitTransferData(ITransferData *data, const char *signalSignature, Emitter emitter)
    {
        if (!data)
            return;
        auto *copy = static_cast<ITransferData *>(data->copyEvent());
        IGuardedEmit::deleteEvent(data);
        if (!copy)
            return;
        copy->onEmitting(receivers(signalSignature));
        emitter(copy);
        IGuardedEmit::deleteEvent(copy);
    }

signals:
    void doDownloadComplete(ITransferData *data);
    void doLoginSuccessful(ITransferData *data);
    void doUploadComplete(ITransferData *data);
    void doCreateSpaceComplete(ITransferData *data);
    void doUploadAllComplete();
    void doUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void doInternalError(AProtocol::TInternalErrorType error);
    void doTimeOut();
    void doPingSuccessful(QByteArray body);
    void doProxyError(QNetworkReply::NetworkError error);
    void doProxyAuthenticationFailed();
    void doMoveFinished();
    void doMoveFailed();
    void doDirectoryCreated(bool success);
    void doDirectoryExists(bool success);
    void doFileExists(bool success, qint64 size);
    void doDeleted();
    void doDeleteDirectorySuccessful();
    void doShowInBrowser(QString url);
    void doCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void doPostSuccessful(QByteArray result);

protected:
    // Logs that this protocol does not offer the operation, releases its data and
    // reports the refusal from the event loop.
    void refuseOperation(const char *operation, ITransferData *data);

private:
    AProtocol &operator=(const AProtocol &) = delete;
};

// The factory's constructor registers the classes of this root by id (in
// CPrototypeFactoryProtocols.cpp); declared here, before any use of the factory can instantiate it.
template <> CPrototypeFactory<AProtocol, false>::CPrototypeFactory();

Q_DECLARE_METATYPE(AProtocol::TInternalErrorType)

// Picks the physical protocol for a transfer URL.
class CProtocolFactory
{
public:
    // A new protocol for the URL, owned by the caller; null for an invalid URL or an unknown scheme.
    static AProtocol *getProtocol(const CTransferUrl2 &url);
};

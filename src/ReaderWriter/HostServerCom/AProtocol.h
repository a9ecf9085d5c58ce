#pragma once

#include "CTransferUrl2.h"
#include "ITransferData.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>

// Base of the physical protocols that talk to one hosting server. Every
// operation starts a request and returns; the outcome arrives as a signal.
// The least the program needs until the transfer framework is built: the
// base's operations only log that they are not available yet.
class AProtocol : public QObject
{
    Q_OBJECT

public:
    enum _InternalErrorType_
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
        eServiceUnavailable = 37
    };
    typedef _InternalErrorType_ TInternalErrorType;

    explicit AProtocol(QObject *parent = nullptr);
    ~AProtocol() override;

    // The prototype id of the concrete protocol (0 own HTTP protocol, 1 WebDAV, 2 WebDAVS).
    virtual int getPrototypeType() const = 0;

    virtual void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange);
    virtual void login(const CTransferUrl2 &url);
    virtual void deleteDirectory(const CTransferUrl2 &url, ITransferData *data);
    virtual void abort();
    virtual bool isDAV() const { return false; }

    // Registers the types the protocols' signals carry; any thread, any number of times.
    static void registerMetaTypes();

signals:
    void doDownloadComplete(ITransferData *data);
    void doLoginSuccessful(ITransferData *data);
    void doInternalError(AProtocol::TInternalErrorType error);
    void doTimeOut();
    void doProxyAuthenticationFailed();
    void doMoveFinished();
    void doMoveFailed();
    void doDeleteDirectorySuccessful();
    void doShowInBrowser(QString url);
};

Q_DECLARE_METATYPE(AProtocol::TInternalErrorType)

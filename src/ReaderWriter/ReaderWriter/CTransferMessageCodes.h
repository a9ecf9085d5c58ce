#pragma once

#include <QMetaType>

// The transfer engine's message codes for the user. The transfer manager derives from this
// class, so the codes read CTransferManager::eMsg… everywhere; the GUI side and the core need
// only this header's type, not the engine.
class CTransferMessageCodes
{
public:
    // Codes -3 to 32 (8 and 30 are not assigned); the core shows a text per code.
    enum _TTransferMessage_ : int
    {
        eFirstTransferMessage = -3,
        eMsgTransferDone = -3,
        eMsgClearText = -2,
        eMsgUnknownNetworkError = -1,
        eMsgForbidden = 0,
        eMsgUploadError = 1,
        eMsgDisabledForMaintenance = 2,
        eMsgDisabledByOwner = 3,
        eMsgSpaceDeleted = 4,
        eMsgPhysicalDiskLimitReached = 5,
        eMsgDepotLimitReached = 6,
        eMsgTrafficLimitReached = 7,
        eMsgSpaceReadOnly = 9,
        eMsgDisabledByProvider = 10,
        eMsgDisabledToRestore = 11,
        eMsgUnableToWrite = 12,
        eMsgUnableToRead = 13,
        eMsgHostNotReachable = 14,
        eMsgProxyNotReachable = 15,
        eMsgTimeOut = 16,
        eMsgAuthenticationFailed = 17,
        eMsgRemoveTransfer = 18,
        eMsgFatalServerError = 19,
        eMsgInternalServerError = 20,
        eMsgNoRangeRequests = 21,
        eMsgServerIncompatible = 22,
        eMsgRedirectedToUnknownWebsite = 23,
        eMsgCriticalLogError = 24,
        eMsgWebDAVRedirect = 25,
        eMsgDepotFileNotFound = 26,
        eMsgPrepareFailed = 27,
        eMsgServerLoadTooHigh = 28,
        eMsgS3AccessFailed = 29,
        eMsgBlobTooSmall = 31,
        eMsgTransferStarting = 32,
        eLastTransferMessage = 32
    };
    typedef _TTransferMessage_ _TransferMessage_;
    typedef _TTransferMessage_ TTransferMessage;

    // Registers TTransferMessage under "CTransferManager::TTransferMessage" (the name queued
    // connections of the engine and the GUI look it up by); any thread, any number of times.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(CTransferMessageCodes::TTransferMessage)

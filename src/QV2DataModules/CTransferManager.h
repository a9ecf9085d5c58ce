#pragma once

#include <QMetaType>

// The transfer engine's message codes for the user. The least the program
// needs until the transfer scheduler is built: the type only.
class CTransferManager
{
public:
    // Codes -3 to 32; their meanings belong to the transfer scheduler and the core's handling.
    enum _TransferMessage_ : int
    {
        eFirstTransferMessage = -3,
        eLastTransferMessage = 32
    };
    typedef _TransferMessage_ TTransferMessage;

    // Registers TTransferMessage under "CTransferManager::TTransferMessage"; any thread, any number of times.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(CTransferManager::TTransferMessage)

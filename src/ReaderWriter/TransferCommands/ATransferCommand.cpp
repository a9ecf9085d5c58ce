/*
 * Sets up, copies and counts down the state shared by the transfer commands.
 */
#include "ATransferCommand.h"

ATransferCommand::ATransferCommand()
    : QObject(nullptr)
{
}

// m_Attempted is folded into m_PossibleResend: a source started once, not yet a possible resend,
// yields a copy that is one, with its own m_Attempted false.
ATransferCommand::ATransferCommand(const ATransferCommand &other)
    : QObject(nullptr)
    , m_IsPublic(other.m_IsPublic)
    , m_TransferSize(other.m_TransferSize)
    , m_SpaceID(other.m_SpaceID)
    , m_GlobalID(other.m_GlobalID)
    , m_InTransfer(other.m_InTransfer.load())
    , m_CommandID(other.m_CommandID)
    , m_TransferID(other.m_TransferID)
    , m_Failed(other.m_Failed.load())
    , m_SpaceHasError(other.m_SpaceHasError.load())
    , m_Retrys(other.m_Retrys.load())
    , m_TransferOffline(other.m_TransferOffline.load())
    , m_SpaceName(other.m_SpaceName)
    , m_SpaceURL(other.m_SpaceURL)
    , m_GlobalSpaceID(other.m_GlobalSpaceID)
    , m_SeekPos(other.m_SeekPos)
    , m_SourceFile(other.m_SourceFile)
    , m_ResetRetrys(other.m_ResetRetrys.load())
    , m_PossibleResend(other.m_PossibleResend.load() || other.m_Attempted.load())
{
}

ATransferCommand::~ATransferCommand() { }

void ATransferCommand::countRetry()
{
    qint32 current = m_Retrys.load();
    // A failed exchange reloads current, so the test repeats on the fresh value: 3 becomes 2, but
    // a -1 stored meanwhile ends the loop.
    while (current > 0 && !m_Retrys.compare_exchange_weak(current, current - 1)) { }
}

// Temporary bodies of the core's account and system-state slots, its space check and its user and
// device check, so that the core links until their own sources replace this file.
#include "CCore.h"

#include "threading/LogMessageTemplate.h"

#include <QDomDocument>

// Stores the log level in m_LogLevel and has the other slots write no more than a debug line, with
// their arguments where they are named. The functions with a result give a fixed answer whatever
// they are passed. Apart from the log level no member is changed here, so the calls need no
// particular order.
void CCore::onLogLevelChanged(quint32 level)
{
    m_LogLevel = level;
}

void CCore::onDebugLevelChanged(quint32 debuglevel)
{
    QV_LOG_DEBUG << "not handled yet:" << debuglevel;
}

void CCore::onSyncStateChanged(CNetworkState::ESyncState state)
{
    QV_LOG_DEBUG << "not handled yet:" << state;
}

void CCore::onSyncNow(bool user_request)
{
    QV_LOG_DEBUG << "not handled yet:" << user_request;
}

void CCore::onStopSyncOnFailure(bool stopOnFailure, bool showAgain)
{
    QV_LOG_DEBUG << "not handled yet:" << stopOnFailure << showAgain;
}

void CCore::onOne2OneSupport()
{
    QV_LOG_DEBUG << "not handled yet";
}

void CCore::onHistoryPatternChanged(QString pattern, quint32 index)
{
    QV_LOG_DEBUG << "not handled yet:" << pattern << index;
}

void CCore::onSystemVersionExpired(bool isExpired, QString updateUrl)
{
    QV_LOG_DEBUG << "not handled yet:" << isExpired << updateUrl;
}

void CCore::onSystemDeviceNotFound()
{
    QV_LOG_DEBUG << "not handled yet";
}

void CCore::onSystemAccountNotActive(bool accountNotActive)
{
    QV_LOG_DEBUG << "not handled yet:" << accountNotActive;
}

void CCore::onSystemPasswordIncorrect(bool isPasswordWrong)
{
    QV_LOG_DEBUG << "not handled yet:" << isPasswordWrong;
}

// The transfer data is neither read nor deleted here, so this slot takes no ownership of it. The
// same holds for the two balance slots below.
void CCore::onLoginSuccessful(ITransferData *)
{
    QV_LOG_DEBUG << "not handled yet";
}

void CCore::getBalancedRegServerURL(bool repoll)
{
    QV_LOG_DEBUG << "not handled yet:" << repoll;
}

void CCore::onBalanceRegServerURLFinished(ITransferData *)
{
    QV_LOG_DEBUG << "not handled yet";
}

void CCore::onBalanceRegServerURLFinishedRepollInvitations(ITransferData *)
{
    QV_LOG_DEBUG << "not handled yet";
}

void CCore::onGetNewBalancedRegServerURL()
{
    QV_LOG_DEBUG << "not handled yet";
}

void CCore::onSendTransferManagerInitialized()
{
    QV_LOG_DEBUG << "not handled yet";
}

// The result is empty for each document and name, so a caller cannot tell a missing element from
// an empty one by it.
QString CCore::getXMLValue(QDomDocument &, QString)
{
    return QString();
}

// Clearing out makes sure that bytes left in the caller's buffer are not taken for a result.
void CCore::getCryptedPW(const QString &, QByteArray &out)
{
    out.clear();
}

// The answer is constant and says nothing about the state of the spaces.
bool CCore::checkSpaces()
{
    return true;
}

void CCore::UserAndDeviceConsistencyCheck() {}

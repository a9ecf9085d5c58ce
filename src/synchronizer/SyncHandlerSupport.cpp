#include "synchronizer/SyncHandlerSupport.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBServerState.h"
#include "fsapi/CDiskFull.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>

#include <atomic>

QtMsgType SyncHandler::failureLevel(const CException *e)
{
    const QtMsgType level = CException::logLevelOf(e);
    if (level != QtWarningMsg || !CDBConnection::isRetryableError(e) || CDBConnection::isLockConflict(e))
        return level;
    // A spell of the server ends when it answers again: the next loss is told anew.
    static std::atomic<quint64> s_ToldInSpell {~quint64(0)};
    const quint64 spell = CDBServerState::instance()->answerCount();
    return s_ToldInSpell.exchange(spell) == spell ? QtDebugMsg : QtWarningMsg;
}

QString SyncHandler::exchangeOutFolder(const QString &rootPath)
{
    const CGlobalData *global = QV2GlobalData();
    // Without the program's settings (a tool, a test) the folder is where a running program keeps it.
    return CPathOperations::makeAbsolutePath(
        rootPath, global ? global->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/"), false);
}

QString SyncHandler::exchangeInFolder(const QString &rootPath)
{
    const CGlobalData *global = QV2GlobalData();
    return CPathOperations::makeAbsolutePath(
        rootPath, global ? global->localXChangeInFolder() : QStringLiteral(".quorvex/.xchgIn/"), false);
}

void SyncHandler::reportIfNoRoom(const QString &rootPath)
{
    if (!rootPath.isEmpty() && CDiskFull::lacksRoomFor(rootPath, 1))
        CDiskFull::instance()->report(CDiskFull::eExchange, exchangeInFolder(rootPath), 1);
}

bool SyncHandler::makeExchangeFolder(const char *function, const QString &folder)
{
    static std::atomic<bool> s_Failing {false};
    if (QDir().mkpath(folder)) {
        s_Failing.store(false);
        return true;
    }
    QV_LOG_IN(function, s_Failing.exchange(true) ? QtDebugMsg : QtWarningMsg) << "could not create" << folder;
    return false;
}

QByteArray SyncHandler::encodedPath(const QString &path)
{
    QString item = path;
    while (item.size() > 1 && item.endsWith(QLatin1Char('/')))
        item.chop(1);
    return QFile::encodeName(item);
}

bool SyncHandler::lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(encodedPath(path).constData(), &st) == 0;
}

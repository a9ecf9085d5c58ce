#include "synchronizer/SyncHandlerSupport.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBConnection.h"
#include "fsapi/CDiskFull.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>

#include <cerrno>
#include <cxxabi.h>
#include <exception>

#include <sys/stat.h>

QtMsgType SyncHandler::failureLevel(quint32 spaceID, const CException *e)
{
    // Two workers numbering one file's version at once (what a deadlock of the numbering leaves):
    // the same work done again gets past it, no fault of the program.
    if (dynamic_cast<const Exceptions::CDBAPIException *>(e)
        && e->getPrimaryErrorCode() == CDBAPIErrorCodes::ePrimaryConcurrentDuplicate)
        return QtWarningMsg;
    const QtMsgType level = CException::logLevelOf(e);
    if (level != QtWarningMsg || !CDBConnection::isRetryableError(e) || CDBConnection::isLockConflict(e))
        return level;
    // One spell per space and cause (the server's error number), ended by the next statement that
    // succeeds: a connection lost and reopened at once is told again at its next loss, and another
    // space's failure, or another failure of this space, is told in its own right.
    const auto *transaction = dynamic_cast<const Exceptions::CDataBaseTransactionError *>(e);
    const QPair<quint32, int> spell(spaceID, transaction ? transaction->getSecondaryErrorCode() : 0);
    const quint64 succeeded = CDBConnection::succeededStatements();
    static QMutex s_Mutex;
    static QHash<QPair<quint32, int>, quint64> s_Told;
    QMutexLocker lock(&s_Mutex);
    auto told = s_Told.find(spell);
    if (told != s_Told.end() && told.value() == succeeded)
        return QtDebugMsg;
    // What a statement that succeeded since ended is forgotten: the table stays small.
    for (auto it = s_Told.begin(); it != s_Told.end();) {
        if (it.value() != succeeded)
            it = s_Told.erase(it);
        else
            ++it;
    }
    s_Told.insert(spell, succeeded);
    return QtWarningMsg;
}

SyncHandler::EThrown SyncHandler::thrownNow(const char *function, quint32 spaceID, const QString &context)
{
    try {
        throw;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (Exceptions::FileSystemException *e) {
        if (e)
            QV_LOG_IN(function, CException::logLevelOf(e)) << context << e->what();
        delete e;
        return EThrown::eDisk;
    } catch (Exceptions::CDBFileSystemException *e) {
        if (e)
            QV_LOG_IN(function, QtWarningMsg) << e->what();
        delete e;
        return EThrown::eRefused;
    } catch (CException *e) {
        const bool conflict = CSyncBookkeeping::isTransientFailure(e);
        QV_LOG_IN(function, conflict ? QtDebugMsg : failureLevel(spaceID, e))
            << (e ? e->what() : "catched exception with null pointer");
        delete e;
        return conflict ? EThrown::eLockConflict : EThrown::eFailed;
    } catch (const std::exception &e) {
        QV_LOG_IN(function, QtCriticalMsg) << e.what();
    } catch (...) {
        QV_LOG_IN(function, QtCriticalMsg) << cUnknownException;
    }
    return EThrown::eFailed;
}

QtMsgType SyncHandler::stepFailureLevel(EThrown thrown)
{
    if (thrown == EThrown::eNothing)
        return QtCriticalMsg;
    return thrown == EThrown::eLockConflict ? QtDebugMsg : QtWarningMsg;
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

QtMsgType SyncHandler::exchangeFailureLevel(bool delay, const QString &rootPath)
{
    return delay && CDiskFull::instance()->isFull(CDiskFull::eExchange, rootPath) ? QtDebugMsg : QtWarningMsg;
}

namespace {

// Why `folder` cannot be made: the error of making its first missing part, ENOTDIR when an entry
// that is no folder stands where a folder of the path must be.
int makeFolderCause(const QString &folder)
{
    QString missing = QDir::cleanPath(folder);
    QString parent = QFileInfo(missing).path();
    while (parent != missing && !QFileInfo::exists(parent)) {
        missing = parent;
        parent = QFileInfo(missing).path();
    }
    // A link to a folder is a folder here: the path goes on through it.
    if (QFileInfo::exists(parent) && !QFileInfo(parent).isDir())
        return ENOTDIR;
    if (::mkdir(SyncHandler::encodedPath(missing).constData(), 0777) == 0)
        return 0;
    return errno;
}

} // namespace

bool SyncHandler::makeExchangeFolder(const char *function, quint32 spaceID, const QString &folder)
{
    // The cause each space's spell was told with; a space that makes a folder again ends its spell.
    static QMutex s_Mutex;
    static QHash<quint32, int> s_Failing;
    if (QDir().mkpath(folder)) {
        QMutexLocker lock(&s_Mutex);
        s_Failing.remove(spaceID);
        return true;
    }
    const int cause = makeFolderCause(folder);
    bool told = false;
    {
        QMutexLocker lock(&s_Mutex);
        auto failing = s_Failing.find(spaceID);
        told = failing != s_Failing.end() && failing.value() == cause;
        s_Failing.insert(spaceID, cause);
    }
    QV_LOG_IN(function, told ? QtDebugMsg : QtWarningMsg)
        << "could not create" << folder << "of space" << spaceID << ":" << qt_error_string(cause);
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

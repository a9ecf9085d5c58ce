#include "synchronizer/CExchangeLeftovers.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileEntry.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

// The file a parked version belongs to, read in a transaction of its own when none is open (the
// file row is read with a lock).
bool readOwner(CDBAPI *db, quint32 spaceID, const QString &globalVersionID, CDBFileEntry &file)
{
    unsigned int fileID = 0;
    unsigned int versionID = 0;
    QByteArray globalFileID;
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    bool found = false;
    try {
        found = db->getIDsByGlobalVersionID(spaceID, globalVersionID.toLatin1(), fileID, versionID, globalFileID)
            && db->getFileEntryByLocalID(spaceID, fileID, file);
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        // A version that is not there exactly once is not restored; nothing else depends on it.
        QV_LOG_CRITICAL << "failed to find the file of parked version" << globalVersionID
                        << (e ? e->what() : CException::cNoExceptionMessage);
        delete e;
        if (owner)
            connection.rollbackTransaction();
        return false;
    } catch (...) {
        if (owner)
            connection.rollbackTransaction();
        throw;
    }
    return found;
}

} // namespace

int CExchangeLeftovers::restore(quint32 spaceID, const QString &spaceRoot, CDBAPI *db)
{
    if (!db || !CSpacePathGuard::isSpaceAvailable(spaceRoot))
        return 0;
    const CGlobalData *data = QV2GlobalData();
    const QString xchgOutRelative = data ? data->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/");
    if (!CSpacePathGuard::isInsideSpace(spaceRoot, xchgOutRelative, QString()))
        return 0;
    const QDir xchgOut(CPathOperations::makeAbsolutePath(spaceRoot, xchgOutRelative, false));
    if (!xchgOut.exists())
        return 0;

    int restored = 0;
    const QStringList parked = xchgOut.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &globalVersionID : parked) {
        const QString source = xchgOut.filePath(globalVersionID);
        if (!CSpacePathGuard::isSafeGlobalID(globalVersionID) || QFileInfo(source).isSymLink()) {
            QV_LOG_WARNING << "leaving unknown item in exchange folder" << source;
            continue;
        }
        CDBFileEntry file;
        if (!readOwner(db, spaceID, globalVersionID, file)) {
            QV_LOG_WARNING << "leaving parked file of unknown version" << source;
            continue;
        }
        const QString path = file.getPath();
        const QString name = file.getName();
        if (file.isDirectory() || file.isDeleted() || !CSpacePathGuard::isSafeRelativePath(path)
            || !CSpacePathGuard::isSafeName(name) || !CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
            QV_LOG_WARNING << "leaving parked file whose file has no place in the folder" << source << path << name;
            continue;
        }
        const QString target = CPathOperations::concatPath(
            CPathOperations::makeAbsolutePath(spaceRoot, path, false), name, QString(), false, false);
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() || targetInfo.isSymLink()) {
            QV_LOG_WARNING << "leaving parked file, its place is taken:" << source << target;
            continue;
        }
        // A hard link never replaces what appeared at the target meanwhile; the parked name goes
        // only once the file is back.
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
            QV_LOG_CRITICAL << "could not put parked file back" << source << target
                            << QString::fromLocal8Bit(strerror(errno));
            continue;
        }
        if (::unlink(QFile::encodeName(source).constData()) != 0)
            QV_LOG_WARNING << "could not remove parked file after putting it back" << source;
        QV_LOG_WARNING << "restored file left in exchange folder by an interrupted exchange:" << target;
        ++restored;
    }
    return restored;
}

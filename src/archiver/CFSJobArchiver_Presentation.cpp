// The presentation step: some presentation programs write a file when it is
// only opened, changing its size but keeping its modification time. Such a
// file is told apart from a saved one here. Putting the archived content back
// would undo a save made within the same second, and no program on this
// platform writes a presentation that way, so the file's content is always
// kept: it is archived as a new version by the file step.
#include "CFSJobArchiver.h"

#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFileInfo>

namespace {

QDateTime withoutMilliseconds(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    return utc.addMSecs(-qint64(utc.time().msec()));
}

// Two modification times, milliseconds dropped, name the same moment: to the
// second, or on a volume with FAT time stamps (2-second resolution) within 2
// seconds.
bool sameSecond(const QDateTime &a, const QDateTime &b, bool isFAT)
{
    const qint64 apart = qAbs(withoutMilliseconds(a).secsTo(withoutMilliseconds(b)));
    return isFAT ? apart <= 2 : apart == 0;
}

} // namespace

bool CFSJobArchiver::processCreateFileVersionPresentation()
{
    QV_LOG_DEBUG << "processing CreateFileVersionPresentation ...";
    if (!m_CurrentJob)
        return false;
    const CFSJobTypes::_TFSJobType_ type = m_CurrentJob->m_JobType;
    if (type != CFSJobTypes::eCreateFile && type != CFSJobTypes::eModifyFile)
        qvThrowAssert("m_CurrentJob->isCreateJob() && !m_CurrentJob->isDir()", __FILE__, __LINE__);

    const quint32 spaceID = m_CurrentJob->m_SpaceID;
    const unsigned int fileID = m_CurrentJob->m_FileID;
    QString spaceRoot;
    QByteArray spaceKey;
    bool isFAT = false;
    m_SpaceDataCache.getSpaceData(spaceID, spaceRoot, spaceKey, isFAT, dataBase());
    const QString fullPath = CPathOperations::makeAbsolutePath(spaceRoot, m_CurrentJob->m_TargetPath, false)
        + m_CurrentJob->m_TargetName;

    CDBFileEntry fileEntry;
    CDBVersionEntry versionEntry;
    const bool known = dataBase()->getFileEntryByLocalID(spaceID, fileID, fileEntry)
        && fileEntry.getCurrentVersionInFSID() != 0
        && dataBase()->getVersionEntryByLocalID(spaceID, fileEntry.getCurrentVersionInFSID(), versionEntry);
    if (known) {
        QFileInfo info(fullPath);
        info.setCaching(false);
        const qint64 sizeOnDisk = info.size();
        const QDateTime modifiedOnDisk = withoutMilliseconds(info.lastModified());
        const QDateTime modifiedInDB = withoutMilliseconds(versionEntry.getCreated());
        const QString timeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz");
        QV_LOG_DEBUG << "size(fs/db):" << sizeOnDisk << versionEntry.getSize()
                     << "modified(fs/db):" << modifiedOnDisk.toString(timeFormat)
                     << modifiedInDB.toString(timeFormat);

        if (sizeOnDisk != versionEntry.getSize() && sameSecond(modifiedOnDisk, modifiedInDB, isFAT)) {
            // Opened and not saved, as far as size and time tell. The archived
            // content is not put back: a save within the same second would be
            // lost. The file is kept as it is and archived.
            QV_LOG_WARNING << "found opened and not saved ppt file" << fullPath;
        }
    } else {
        // Without the version in the folder nothing tells an opened file from a
        // saved one; the file step decides on its own.
        QV_LOG_DEBUG << "no version in folder for" << fullPath;
    }

    const bool result = processInternalCreateFileOrVersion();
    QV_LOG_DEBUG << "finished CreateFileVersionPresentation ...";
    return result;
}

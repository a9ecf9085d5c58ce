// The download side of the job manager: requested blobs and message files
// become rows of tbl_transferload and queued commands, blobs already whole in
// the archive are announced as downloaded, and waiting work is taken up again
// after a start; plus the space activation and the bulk version download.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CHasher.h"
#include "dbapi/CDBDownloadEntry.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBTransferInEntry.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <limits>
#include <memory>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

const char cDownloadsUnknown[] = " Unkown exception.";
const quint32 cAllVersionsPerFile = 4294967295u;
// The start reads the versions left without their download this many at a time.
const int cUnfetchedPerPage = 5000;

} // namespace

QByteArray CJobManager::archiveFingerprintOf(const QString &path)
{
    QByteArray digest;
    if (!CHasher::generateFileHash(path, digest, CHasher::eSHA256))
        return QByteArray();
    return digest;
}

bool CJobManager::matchesArchiveFingerprint(const QByteArray &recorded, const QByteArray &digest)
{
    return !digest.isEmpty() && (digest == recorded || digest.toHex() == recorded.toLower());
}

bool CJobManager::archiveFileComplete(
    quint32 spaceID, const QString &path, const QString &globalID, qint64 size)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    bool complete = false;
    qvExceptionGuard(__FUNCTION__, "check the archive file.", cDownloadsUnknown, [&] {
        // An archive file counts as the blob only when it is whole: a download cut
        // off half way, or a file of another blob, must be fetched again.
        CDBVersionEntry version;
        if (!info.isFile() || !dataBase()->getVersionEntryByGlobalID(spaceID, globalID.toLatin1(), version))
            return;
        const qint64 expected = version.getArchiveSize() >= 0 ? version.getArchiveSize() : size;
        const QByteArray fingerprint = version.getArchiveFingerprint();
        if (expected <= 0 || fingerprint.isEmpty() || info.size() != expected)
            return;
        complete = matchesArchiveFingerprint(fingerprint, archiveFingerprintOf(path));
    });
    if (!complete)
        QV_LOG_WARNING << "Archive file not whole, it is downloaded again:" << path;
    return complete;
}

CJobManager::TDownloadFinished CJobManager::storedDownloadFinished(
    CDBSpaceModelAPI &db, quint32 spaceID, const QString &globalSpaceID, const QString &globalID)
{
    QList<CDBEventInEntry> rows;
    db.getAllEventsInListBySpaceID(spaceID, rows);
    const ASerializeFactory factory;
    for (const CDBEventInEntry &row : qAsConst(rows)) {
        ISerializable *object = nullptr;
        // A row that cannot be read is no event of this download; it is left to the reader.
        qvExceptionGuard(__FUNCTION__, "read a stored event.", cDownloadsUnknown,
            [&] { object = factory.readFromByteArray(row.getEvent()); });
        auto *event = dynamic_cast<CEventDownloadFinished *>(object);
        if (event && event->getClassTypeID() == C_EVENTTYPE_BLOB_DOWNLOADED
            && event->getGlobalID() == globalID && event->getGlobalSpaceID() == globalSpaceID) {
            event->setSpaceID(spaceID);
            event->setEventID(row.getID());
            return TDownloadFinished(event);
        }
        if (object)
            ASerializeFactory::discard(object);
    }
    return TDownloadFinished();
}

CJobManager::SDownloadRecord CJobManager::recordDownloadFinished(CDBSpaceModelAPI &db, quint32 spaceID,
    const QString &globalSpaceID, const QString &globalID, bool deleteRow, bool mayBeRecorded,
    const std::function<void()> &alongside)
{
    TDownloadFinished event(new CEventDownloadFinished());
    event->setGlobalID(globalID);
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event.get(), bytes);
    unsigned int eventID = 0;
    TDownloadFinished earlier;
    bool recordedBefore = false;
    bool committed = false;
    const bool ran = qvExceptionGuard(__FUNCTION__, "record the finished download.", cDownloadsUnknown, [&] {
        // A row left behind would fetch the blob again at the next start and store a second
        // event; a row gone without the event would lose the download: both or neither.
        committed = db.inTransactionAllOrNothing([&] {
            earlier.reset();
            recordedBefore = false;
            bool rowDeleted = false;
            if (mayBeRecorded) {
                // An earlier attempt's commit may have gone through with its answer lost: its
                // event still waiting is the one, and its row gone tells that it committed (the
                // event taken up since). Only a row still there leaves the recording to do.
                earlier = storedDownloadFinished(db, spaceID, globalSpaceID, globalID);
                rowDeleted = deleteRow && db.deleteTransferLoadEntry(spaceID, globalID.toLatin1());
                if (earlier || (deleteRow && !rowDeleted)) {
                    recordedBefore = true;
                    return true;
                }
            }
            if (alongside)
                alongside();
            if (!db.insertEventIn(spaceID, bytes, eventID, 0, event->getGlobalCreatorID().toLatin1(), 1))
                return false;
            // A download with no row (none was written for it) is no failure.
            if (deleteRow && !rowDeleted)
                db.deleteTransferLoadEntry(spaceID, globalID.toLatin1());
            return true;
        });
    });
    SDownloadRecord record;
    if (ran && committed && recordedBefore) {
        QV_LOG_WARNING << "the finished download of" << globalID << "in space" << spaceID
                       << "was recorded by an earlier attempt; it is not recorded again";
        record.recorded = true;
        record.event = std::move(earlier);
        return record;
    }
    if (!ran || !committed || eventID == 0) {
        // A failure that threw told its cause at its own level (a database outage: a warning).
        QV_LOG(ran ? QtCriticalMsg : QtWarningMsg)
            << "the finished download of" << globalID << "in space" << spaceID << "is not recorded";
        return record;
    }
    event->setEventID(eventID);
    record.recorded = true;
    record.event = std::move(event);
    return record;
}

bool CJobManager::announceDownloadFinished(
    quint32 spaceID, const QString &globalSpaceID, const QString &globalID, bool deleteRow)
{
    TDownloadFinished event
        = recordDownloadFinished(*dataBase(), spaceID, globalSpaceID, globalID, deleteRow, false).event;
    if (!event)
        return false;
    emit doEventInStarted(event->getClassTypeID());
    CGuardedHandOver::emitCopy(this, &CJobManager::doNewEvent, static_cast<AEvent *>(event.get()));
    return true;
}

void CJobManager::getAllMessageDownloads()
{
    QList<CDBTransferInEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getAllMessageDownloads failed.", cDownloadsUnknown, [&] {
        if (!dataBase()->resetTransferInState()) {
            QV_LOG_CRITICAL << "resetTransferInState failed!";
            return;
        }
        if (dataBase()->getNewMessagesDownload(rows, 42) <= 0)
            return;
        for (CDBTransferInEntry *row : qAsConst(rows)) {
            if (!row)
                qvThrowAssert("entry", __FILE__, __LINE__);
            emit doNewMessageFile(row->ID, row->SpaceID, row->File, false);
        }
    });
    qDeleteAll(rows);
}

void CJobManager::askForUnfetchedVersions()
{
    if (m_UnfetchedAsked)
        return;
    m_UnfetchedAsked = true;
    // Given up is not for good: the blobs given up are looked at again at the start.
    lookAgainAtGivenUpBlobs(m_LedgerClock(), true);
    const QByteArray ownDevice = QV2GlobalData()->getGlobalDeviceID().toLatin1();
    // What a space allows, once per space: an initialised space that keeps content.
    QHash<quint32, QString> takes;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    const auto globalSpaceOf = [&](quint32 spaceID) {
        const auto known = takes.constFind(spaceID);
        if (known != takes.constEnd())
            return known.value();
        QString globalSpaceID;
        unsigned int syncStatus = 0;
        unsigned int content = 0;
        if (!spaces->getSpaceSyncStateForSpace(spaceID, syncStatus) || syncStatus != 0
            || !spaces->getDownloadContentStatusForSpace(spaceID, content)
            || (content & CSpaceEntry::cDownloadContentMetaDataOnly) != 0
            || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID))
            globalSpaceID.clear();
        takes.insert(spaceID, globalSpaceID);
        return globalSpaceID;
    };
    int asked = 0;
    QList<CDBAPI::SUnfetchedVersion> versions;
    // One page: the download rows of those a space allows.
    const auto askPage = [&] {
        qvExceptionGuard(__FUNCTION__, "ask for the versions nothing fetches", cDownloadsUnknown, [&] {
            for (const CDBAPI::SUnfetchedVersion &version : qAsConst(versions)) {
                const int end = version.globalID.indexOf('\0');
                const QString globalID
                    = QString::fromLatin1(end < 0 ? version.globalID : version.globalID.left(end));
                // The content of a message's own version comes with its package, not as a blob.
                if (globalID.isEmpty() || globalID.endsWith(QLatin1Char('M')))
                    continue;
                const QString globalSpaceID = globalSpaceOf(version.spaceID);
                if (globalSpaceID.isEmpty())
                    continue;
                // In the archive already (its download-finished event may still wait), or a blob made
                // here waiting in the pre-archive: nothing to fetch.
                const QString archived = archiveFileOf(globalSpaceID, globalID);
                if (archived.isEmpty() || QFileInfo::exists(archived)
                    || QFileInfo::exists(CArchiveManager::getLocalPreArchive(version.spaceID, true, false)
                        + QString::number(version.versionID)))
                    continue;
                // A row written meanwhile (its request came after all) is no failure: it is skipped.
                if (dataBase()->insertTransferLoad(
                        version.spaceID, globalID, 0, version.fileName, version.archiveSize, false))
                    ++asked;
            }
        });
    };
    // Paged on past the last version id, so that every lost download is asked for, whatever lies
    // ahead of it.
    unsigned int after = 0;
    do {
        if (!qvExceptionGuard(__FUNCTION__, "find the versions nothing fetches", cDownloadsUnknown, [&] {
                dataBase()->getUnfetchedCurrentVersions(ownDevice, cUnfetchedPerPage, versions, after);
            }))
            break;
        if (!versions.isEmpty())
            after = versions.last().versionID;
        askPage();
    } while (versions.size() == cUnfetchedPerPage);
    if (asked > 0)
        QV_LOG_WARNING << asked << "recorded version(s) whose blob nothing fetched are fetched again";
}

bool CJobManager::readDownloadRows(QList<CDBDownloadEntry *> &rows)
{
    if (!dataBase()->getAllDownloads(rows)) {
        QV_LOG_CRITICAL << "getAllDownloads failed.";
        return false;
    }
    for (const CDBDownloadEntry *row : qAsConst(rows)) {
        if (!row)
            qvThrowAssert("download", __FILE__, __LINE__);
    }
    return true;
}

void CJobManager::getAllDownloads()
{
    QList<CDBDownloadEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getAllDownloads", cDownloadsUnknown, [&] {
        if (!readDownloadRows(rows))
            return;
        CJobContainer *container = CJobContainer::instance();
        for (CDBDownloadEntry *row : qAsConst(rows)) {
            const QString globalID = QString::fromUtf8(row->getGlobalID());
            if (globalID.isEmpty()) {
                QV_LOG_CRITICAL << "no globalID!";
                continue;
            }
            const quint32 spaceID = row->getSpaceID();
            if (container->getDownloadByGlobalID(spaceID, globalID))
                continue;
            // A blob that reached the archive whole before its row went (a crash
            // in between) is finished, not fetched again.
            bool mayBeRecorded = false;
            if (!globalID.endsWith(QLatin1Char('M'))) {
                QString globalSpaceID;
                if (CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)
                    && archiveFileComplete(
                        spaceID, archiveFileOf(globalSpaceID, globalID), globalID, row->getSize())) {
                    if (announceDownloadFinished(spaceID, globalSpaceID, globalID, true))
                        continue;
                    // Fetched again; the failed record's commit may have gone through all the same.
                    mayBeRecorded = true;
                }
            }
            std::unique_ptr<CTransferCommandDownloadBlob> command(
                newDownloadCommand(spaceID, globalID, QString::fromUtf8(row->getFileName()), row->getSize()));
            command->m_TransferSize = row->getSize();
            command->setCompletionMayBeRecorded(mayBeRecorded);
            if (addDownload(command.get())) {
                command.release();
                if (++m_DownloadCount == 10)
                    emit doNewJobs();
            } else if (int held = 0; m_SpellLog.admit(QStringLiteral("download:%1").arg(spaceID), &held)) {
                QV_LOG_WARNING << "Failed to add Download!" << THeldBack {held};
            }
        }
    });
    qDeleteAll(rows);
}

bool CJobManager::addDownload(CTransferCommandDownloadBlob *command)
{
    bool queued = false;
    qvExceptionGuard(__FUNCTION__, "addDownload failed.", cDownloadsUnknown, [&] {
        // Two commands for one blob would append to one archive file.
        if (CJobContainer::instance()->getDownloadByGlobalID(command->getSpaceID(), command->getGlobalID())) {
            QV_LOG_DEBUG << "Download already queued:" << command->getSpaceID() << command->getGlobalID();
            return;
        }
        CTransferUrl2 url;
        if (!getSpaceURL(command, url)) {
            tellNoSpaceURL(command->getSpaceID());
            return;
        }
        command->setSpaceURL(url);
        QString name = command->getFileName();
        if (name.isEmpty()) {
            const bool found
                = qvExceptionGuard(__FUNCTION__, "Failed to get FileName.", cDownloadsUnknown, [&] {
                      unsigned int fileID = 0;
                      unsigned int versionID = 0;
                      QByteArray fileGlobalID;
                      dataBase()->getIDsByGlobalVersionID(command->getSpaceID(),
                          command->getGlobalID().toLatin1(), fileID, versionID, fileGlobalID);
                      dataBase()->getFileNameByGlobalFileID(command->getSpaceID(), fileGlobalID, name);
                  });
            if (!found)
                name = command->getGlobalID();
        }
        if (command->getGlobalID().endsWith(QLatin1Char('M')))
            command->setIsMessage(true);
        command->m_TransferSize = command->getSize();
        emit doNewBlobInProgress(quint32(command->getTransferID()), command->getSpaceID(),
            command->getGlobalID(), name, command->getSize(), 2);
        CJobContainer::instance()->addJob(TTransferCommandPtr(command));
        queued = true;
    });
    return queued;
}

void CJobManager::onAddBlobForDownload(quint32 iSpaceID, QString globalID, QString fileName, qint64 size)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Blob-Download: " << iSpaceID << globalID << fileName;
    if (globalID.isEmpty()) {
        QV_LOG_CRITICAL << "Empty GlobalID!";
        return;
    }
    qvExceptionGuard(__FUNCTION__, "onAddBlobForDownload failed.", cDownloadsUnknown, [&] {
        // Queued already: by the reload of its row (written with the version's record), or by an
        // earlier request of this run.
        if (CJobContainer::instance()->getDownloadByGlobalID(iSpaceID, globalID)) {
            QV_LOG_DEBUG << "Download already queued:" << iSpaceID << globalID;
            return;
        }
        QString globalSpaceID;
        if (!CExternalSpaceController::instance()->getGlobalIDForSpace(iSpaceID, globalSpaceID)) {
            if (int held = 0; m_SpellLog.admit(QStringLiteral("gone:%1").arg(iSpaceID), &held))
                QV_LOG_WARNING << "Could not get GlobalID " << iSpaceID << THeldBack {held};
            return;
        }
        // The row first: it goes in one transaction with the finished download's event, so that
        // a record whose commit answer was lost is told by the row's absence, even once the
        // event has been taken up since. A received version's request was written with its
        // record already (a stop before this slot leaves it to the start's reload): its row stays,
        // and so does a row of the same request queued before (a blob asked for again while its
        // download waits): the queue keeps one command for it.
        dataBase()->queueTransferLoad(iSpaceID, globalID, fileName, size);
        bool mayBeRecorded = false;
        if (archiveFileComplete(iSpaceID, archiveFileOf(globalSpaceID, globalID), globalID, size)) {
            QV_LOG_DEBUG << "Blob already exists in archive!";
            if (announceDownloadFinished(iSpaceID, globalSpaceID, globalID, true))
                return;
            // Not recorded: the download is queued like any other and finishes on the archive file
            // (where the failed record's commit may have gone through all the same).
            QV_LOG_WARNING << "the download of" << globalID << "is not announced as finished: it is queued";
            mayBeRecorded = true;
        }
        queueRequestedDownload(iSpaceID, globalID, fileName, size, 0, mayBeRecorded);
    });
}

void CJobManager::queueRequestedDownload(quint32 spaceID, const QString &globalID, const QString &fileName,
    qint64 size, quint32 rowID, bool mayBeRecorded)
{
    // While offline the row waits for the reload; it is counted all the same.
    if (!m_Online) {
        ++m_DownloadCount;
        sendNewTransferState();
        return;
    }
    std::unique_ptr<CTransferCommandDownloadBlob> command(
        newDownloadCommand(spaceID, globalID, fileName, size));
    command->setCompletionMayBeRecorded(mayBeRecorded);
    if (rowID) {
        command->setIsMessage(true);
        command->setTransferID(rowID);
    }
    if (!addDownload(command.get())) {
        // Queued already, or its space went meanwhile: the cause is told.
        if (int held = 0; m_SpellLog.admit(QStringLiteral("download:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Failed to add Download!" << THeldBack {held};
        return;
    }
    command.release();
    ++m_DownloadCount;
    sendNewTransferState();
    emit doNewJobs();
}

CTransferCommandDownloadBlob *CJobManager::newDownloadCommand(
    quint32 spaceID, const QString &globalID, const QString &fileName, qint64 size)
{
    auto *command = new CTransferCommandDownloadBlob();
    command->setCommandID(takeCommandID());
    command->setGlobalID(globalID);
    command->setSpaceID(spaceID);
    command->setFileName(fileName);
    command->setSize(size);
    return command;
}

void CJobManager::onAddMessageForDownload(quint32 iSpaceID, QString globalID, QString fileName)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Message-Download: " << iSpaceID << globalID << fileName;
    qvExceptionGuard(__FUNCTION__, "onAddMessageForDownload failed.", cDownloadsUnknown, [&] {
        const QString logID = packageIDOf(globalID) + QLatin1Char('M');
        QByteArray logPosition;
        unsigned long long messageSize = 0;
        if (!dataBase()->getLogPositionForGlobalID(iSpaceID, logID.toLatin1(), logPosition, messageSize)) {
            QV_LOG_WARNING << "You cant do that with such an old Space!!";
            return;
        }
        const quint32 rowID = dataBase()->insertTransferLoad(iSpaceID, globalID, 0, fileName, 0, true);
        if (!rowID) {
            QV_LOG_CRITICAL << "failed to insertTransferLoad!";
            return;
        }
        queueRequestedDownload(iSpaceID, globalID, fileName, 0, rowID);
    });
}

void CJobManager::initSpace(quint32 spaceID)
{
    QList<CDBDownloadEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getAllDownloads failed.", cDownloadsUnknown, [&] {
        if (!readDownloadRows(rows))
            return;
        CJobContainer *container = CJobContainer::instance();
        for (CDBDownloadEntry *row : qAsConst(rows)) {
            if (row->getSpaceID() != spaceID)
                continue;
            QString globalSpaceID;
            if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
                if (int held = 0; m_SpellLog.admit(QStringLiteral("gone:%1").arg(spaceID), &held))
                    QV_LOG_WARNING << "Could not get GlobalID " << spaceID << THeldBack {held};
                continue;
            }
            const QString globalID = QString::fromUtf8(row->getGlobalID());
            // The bulk download runs over rows whose commands may still wait.
            if (container->getDownloadByGlobalID(spaceID, globalID))
                continue;
            const QString path = archiveFileOf(globalSpaceID, globalID);
            if (!archiveFileComplete(spaceID, path, globalID, row->getSize())) {
                std::unique_ptr<CTransferCommandDownloadBlob> command(newDownloadCommand(
                    row->getSpaceID(), globalID, QString::fromUtf8(row->getFileName()), row->getSize()));
                if (addDownload(command.get())) {
                    command.release();
                    ++m_DownloadCount;
                } else if (int held = 0;
                           m_SpellLog.admit(QStringLiteral("download:%1").arg(spaceID), &held)) {
                    QV_LOG_WARNING << "Failed to add Download!" << THeldBack {held};
                }
                continue;
            }
            QV_LOG_DEBUG << "Blob already exists in archive!";
            // Finished: its row must not bring it back at the next start.
            // Not recorded (its cause is told): the row stays, and the next start takes it up.
            if (int held = 0; !announceDownloadFinished(spaceID, globalSpaceID, globalID, true)
                && m_SpellLog.admit(QStringLiteral("record:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "failed to insertEventIn!" << THeldBack {held};
        }
        // No row: the space went meanwhile.
        if (!dataBase()->updatSpaceSyncState(spaceID, 0))
            QV_LOG_WARNING << "updatSpaceSyncState failed.";
    });
    qDeleteAll(rows);
}

void CJobManager::onActivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Activate Space " << spaceID;
    qvExceptionGuard(__FUNCTION__, "onActivateSpace failed.", cDownloadsUnknown, [&] {
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        unsigned int status = 0;
        unsigned int versionCount = 0;
        if (!spaces->getDownloadContentStatusForSpace(spaceID, status)
            || !spaces->getVersionCountForSpace(spaceID, versionCount)) {
            // The space went meanwhile.
            QV_LOG_WARNING << "Could not get DownloadContentStatus " << spaceID;
            return;
        }
        if ((status & 1) || versionCount == 0)
            return;
        dataBase()->makeDownloadEntries(spaceID, quint8(status), versionCount, false);
        if (!m_Online) {
            // The rows wait for the reload when synchronisation comes on, which
            // queues them and announces what the archive holds already. The
            // space's first synchronisation is set up: a space left marked as
            // not initialised would be passed over by the scanner for ever.
            if (!dataBase()->updatSpaceSyncState(spaceID, 0))
                QV_LOG_WARNING << "updatSpaceSyncState failed.";
            return;
        }
        initSpace(spaceID);
        emit doRestart(spaceID);
        emit doNewJobs();
        sendNewTransferState();
    });
}

void CJobManager::onDownloadVersionsBulk(quint32 space, bool downloadall)
{
    qvExceptionGuard(__FUNCTION__, "onDownloadVersionsBulk failed.", cDownloadsUnknown, [&] {
        if (downloadall)
            dataBase()->makeDownloadEntries(space, 4, cAllVersionsPerFile, true);
        else
            dataBase()->makeDownloadEntries(space, 2, 1, true);
        if (!m_Online)
            return;
        initSpace(space);
        emit doRestart(space);
        emit doNewJobs();
        sendNewTransferState();
    });
}

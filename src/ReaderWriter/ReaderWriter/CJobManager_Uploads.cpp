// The upload side of the job manager: prepared blobs, packages and published
// files become rows of tbl_transferout and queued commands; the rows become
// commands again after a start.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBUploadEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

const char cUploadsUnknown[] = " Unkown exception.";
const quint32 cUploadWaiting = 42;
const quint32 cUploadType = 42;
// A row with this status is already on the depot, so getAllUploads announces it again instead of
// queueing it for another upload.
const quint32 cPackageUploaded = 777;

} // namespace

// Takes two reads: the version's global ID gives the global ID of its file, and that gives the
// name. The guard catches what the database throws and the name then comes back empty, so callers
// must be ready for an empty name.
QString CJobManager::retrieveRealFileName(quint32 spaceID, const QByteArray &globalVersionID)
{
    QString name;
    qvExceptionGuard(__FUNCTION__, "retrieveRealFileName failed.", cUploadsUnknown, [&] {
        unsigned int fileID = 0;
        unsigned int versionID = 0;
        QByteArray fileGlobalID;
        dataBase()->getIDsByGlobalVersionID(spaceID, globalVersionID, fileID, versionID, fileGlobalID);
        dataBase()->getFileNameByGlobalFileID(spaceID, fileGlobalID, name);
    });
    return name;
}

// Tells whether a package may go without leaving a blob behind. A fresh package is checked against
// the packages held back in this run. The reload also passes checkArchive, because that set lives
// in memory and says nothing after a restart. The database read is not guarded here: both callers
// run inside a guard of their own.
bool CJobManager::packageBlobsPresent(quint32 spaceID, const QString &packageID, bool checkArchive)
{
    if (m_HeldPackages.contains(qMakePair(spaceID, packageID)))
        return false;
    if (!checkArchive)
        return true;
    // The versions of the package whose blobs travel apart (no "M") must lie in
    // the archive: the builder moves each there before it hands it over, so a
    // missing one was refused or lost, and the package must not go without it.
    QList<QString> versions;
    dataBase()->getPackageGlobalVersionIDs(spaceID, packageID, versions);
    QString globalSpaceID;
    for (const QString &version : qAsConst(versions)) {
        // The read matches by prefix: a longer package id is another package.
        if (version.endsWith(QLatin1Char('M')) || packageIDOf(version) != packageID)
            continue;
        // Looked up once, at the first version that needs it. A package whose versions are all
        // skipped above therefore passes even when the space can't be resolved, while one with a
        // separate blob is held back.
        if (globalSpaceID.isEmpty()
            && !CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID))
            return false;
        const QString path = archiveFileOf(globalSpaceID, version);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return false;
    }
    return true;
}

// True means that the command now belongs to the job container, and the caller has to release its
// own pointer. When the space has no URL the result is false, nothing is announced or queued, and
// the command stays with the caller.
bool CJobManager::addMessageUpload(CTransferCommandSendMessages *command)
{
    bool queued = false;
    qvExceptionGuard(__FUNCTION__, "addMessageUpload failed.", cUploadsUnknown, [&] {
        CTransferUrl2 url;
        if (!getSpaceURL(command, url)) {
            tellNoSpaceURL(command->getSpaceID());
            return;
        }
        command->setSpaceURL(url);
        // Announced while the command is still ours: the signal reads its fields, and after addJob
        // the container decides how long it lives.
        emit doNewBlobInProgress(quint32(command->getTransferID()), command->getSpaceID(),
            command->getGlobalID(), tr("Meta-Daten"), command->m_TransferSize, 0);
        CJobContainer::instance()->addJob(TTransferCommandPtr(command));
        queued = true;
    });
    return queued;
}

// Queues a blob or a published file under the same ownership rule as addMessageUpload. The seekPos
// is 0 for a freshly prepared blob and the position saved in the row for a reloaded one.
bool CJobManager::addUpload(CTransferCommandUploadBlob *command, quint64 seekPos)
{
    bool queued = false;
    qvExceptionGuard(__FUNCTION__, "addUpload failed.", cUploadsUnknown, [&] {
        CTransferUrl2 url;
        if (!getSpaceURL(command, url)) {
            tellNoSpaceURL(command->getSpaceID());
            return;
        }
        // This tests the URL the command brought along, so it has to come before setSpaceURL
        // overwrites it. For a published file without a valid one, the address from the space
        // controller replaces the one found above. If the controller has none, the one found above
        // is kept; if its address is no valid space URL, nothing is queued.
        if (command->m_IsPublic && !command->getSpaceURL().isValid()) {
            QString text;
            if (CExternalSpaceController::instance()->getSpaceURLForSpace(command->getSpaceID(), text)) {
                QV_LOG_DEBUG << "published file of space" << command->getSpaceID() << "goes to"
                             << CSpaceEntry::maskURLCredentials(text);
                url.setUrl(text);
                if (!url.isValidSpaceUrl()) {
                    qvPrintAssert("transferURL.isValidSpaceUrl()", __FILE__, __LINE__);
                    return;
                }
            }
        }
        command->setSpaceURL(url);
        command->setGlobalSpaceID(m_SpaceEntries.value(command->getSpaceID()).getGlobalSpaceID());
        command->setSeekPos(seekPos);
        QString name = command->getRealFileName();
        // The name serves the announcement below and is not written back to the command. A
        // published file without a name is shown by its global ID, any other blob by the name
        // found in the database.
        if (name.isEmpty()) {
            name = command->m_IsPublic
                ? command->getGlobalID()
                : retrieveRealFileName(command->getSpaceID(), command->getGlobalID().toLatin1());
        }
        emit doNewBlobInProgress(quint32(command->getTransferID()), command->getSpaceID(),
            command->getGlobalID(), name, command->m_TransferSize, 0);
        CJobContainer::instance()->addJob(TTransferCommandPtr(command));
        queued = true;
    });
    return queued;
}

// Works in a fixed order: check the file, make sure there is a row, check for held blobs, then
// queue. Whatever stops it once the row exists loses nothing, since getAllUploads can build the
// command again from the row. A missing or empty package file stops it before a row is inserted.
void CJobManager::onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages> command)
{
    QMutexLocker locker(&m_Mutex);
    if (!command)
        return;
    qvExceptionGuard(__FUNCTION__, "onMessagePreparedForUpload failed.", cUploadsUnknown, [&] {
        QV_LOG_DEBUG << "Message-Upload: " << command->getSpaceID() << command->getGlobalID()
                     << command->getEventCount();
        const QString path = packageFileOf(command->getSpaceID(), command->getGlobalID());
        const QFileInfo file(path);
        if (!file.isFile() || file.size() <= 0) {
            QV_LOG_CRITICAL << "messagefile exists:" << QFile::exists(path) << path;
            return;
        }
        // The message builder records its packages itself, in the transaction that
        // deletes their events: such a command comes with its row.
        unsigned int rowID = unsigned(command->getTransferID());
        // A command that brings its row may arrive after a reload has already queued that same
        // row. Without this check the package would be queued twice.
        if (rowID != 0
            && CJobContainer::instance()->getUploadByGlobalID(command->getSpaceID(), command->getGlobalID()))
            return;
        // The insert fills rowID, which becomes the transfer ID of the command. A package has no
        // parent, hence the empty first argument; a blob's row names its package there. The event
        // count is stored because a later run knows it from the row alone.
        if (rowID == 0
            && !dataBase()->insertTransferOut(QString(), command->getSpaceID(), cUploadType, cUploadWaiting,
                command->getGlobalID(), 0, false, command->getEventCount(), rowID)) {
            QV_LOG_CRITICAL << "Failed to insert Message!";
            return;
        }
        // Recorded, so nothing is lost; but a package one of whose blobs was
        // refused never goes without it.
        if (!packageBlobsPresent(command->getSpaceID(), command->getGlobalID(), false)) {
            QV_LOG_WARNING << "Message-Upload held back: a blob of the package was refused."
                           << command->getSpaceID() << command->getGlobalID();
            return;
        }
        // Offline the row is enough: the upload is counted and the new state told, but no command
        // is made. The command is built from the row at a later reload.
        if (!m_Online) {
            ++m_MessageUploadCount;
            sendNewTransferState();
            return;
        }
        // The sender still shares the command it passed in, so the container gets a copy of its
        // own, with a fresh command ID and the row's ID.
        auto copy = std::make_unique<CTransferCommandSendMessages>(*command);
        copy->setCommandID(takeCommandID());
        copy->setTransferID(rowID);
        if (!addMessageUpload(copy.get())) {
            // Its cause is told: a space that went meanwhile, or a failure of the queue.
            QV_LOG_WARNING << "Failed to add Message-Upload!";
            return;
        }
        // Released only after the container has taken the command; otherwise it would be deleted
        // at the end of this block while still queued.
        copy.release();
        ++m_MessageUploadCount;
        sendNewTransferState();
        emit doNewJobs();
    });
}

// Follows the same steps as onMessagePreparedForUpload, but also keeps track of whether the blob
// has a row. If it has none at the end, its package is marked as held, and packageBlobsPresent
// refuses that package when it arrives.
void CJobManager::onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob> command)
{
    QMutexLocker locker(&m_Mutex);
    if (!command)
        return;
    const QPair<quint32, QString> package(command->getSpaceID(), command->getRelatedMessageID());
    // Declared outside the guarded block and false from the start, so that an early return and a
    // caught exception both count as not recorded.
    bool recorded = false;
    qvExceptionGuard(__FUNCTION__, "onBlobPreparedForUpload failed.", cUploadsUnknown, [&] {
        QV_LOG_DEBUG << "Blob-Upload: " << command->getSpaceID() << command->getRelatedMessageID()
                     << command->getBlobName();
        QString globalSpaceID;
        if (!CExternalSpaceController::instance()->getGlobalIDForSpace(
                command->getSpaceID(), globalSpaceID)) {
            // The space ID is part of the key, so the lines of space 7 ("gone:7") don't hold back
            // those of space 8. The reload uses the same key for the same cause.
            if (int held = 0; m_SpellLog.admit(QStringLiteral("gone:%1").arg(command->getSpaceID()), &held))
                QV_LOG_WARNING << "Could not get GlobalID " << command->getSpaceID() << THeldBack {held};
            return;
        }
        // A path given with the command comes first; without one the blob is looked for in the
        // archive under its name.
        QString path = command->getSourceFilePathAndName();
        if (path.isEmpty())
            path = archiveFileOf(globalSpaceID, command->getBlobName());
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            QV_LOG_CRITICAL << "Blob exists:" << (!path.isEmpty() && QFile::exists(path)) << path;
            return;
        }
        // Recorded already when the command comes from the message builder.
        unsigned int rowID = unsigned(command->getTransferID());
        if (rowID != 0
            && CJobContainer::instance()->getUploadByGlobalID(
                command->getSpaceID(), command->getBlobName())) {
            // The blob is queued already and has its row. Without this the return would look like
            // a lost blob and hold its package back.
            recorded = true;
            return;
        }
        if (rowID == 0
            && !dataBase()->insertTransferOut(command->getRelatedMessageID(), command->getSpaceID(),
                cUploadType, cUploadWaiting, command->getBlobName(), 0, command->m_IsPublic, 0, rowID)) {
            QV_LOG_CRITICAL << "Failed to insert Blob!";
            return;
        }
        // Set as soon as the row exists and before the online check: a blob that merely waits for
        // the connection is no reason to hold back its package.
        recorded = true;
        if (!m_Online) {
            ++m_BlobUploadCount;
            sendNewTransferState();
            return;
        }
        auto copy = std::make_unique<CTransferCommandUploadBlob>(*command);
        copy->setCommandID(takeCommandID());
        copy->setTransferID(rowID);
        // The blob's name serves as its global ID from here on, because the check for a queued
        // upload above searches by that name.
        copy->setGlobalID(command->getBlobName());
        if (!addUpload(copy.get(), 0)) {
            // The row stays and the next reload queues it before its package.
            QV_LOG_WARNING << "Failed to add Upload!";
            return;
        }
        copy.release();
        ++m_BlobUploadCount;
        sendNewTransferState();
        emit doNewJobs();
    });
    // A blob that left no row holds its package back in this run; the reload
    // after a restart finds it missing from the archive.
    if (!recorded && !command->m_IsPublic && !package.second.isEmpty())
        m_HeldPackages.insert(package);
}

// Turns the stored rows into queued commands. Rows that can't be queued are skipped and not
// deleted, so a later reload tries them again. It takes no lock itself; the two slots above change
// the same counters under m_Mutex, so it needs a caller that holds it.
void CJobManager::getAllUploads()
{
    CDBSpaceModelAPI *db = dataBase();
    QList<CDBUploadEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getAllUploads failed.", cUploadsUnknown, [&] {
        // The rows are read only after their state was reset. If the reset fails, nothing is
        // queued in this pass.
        if (!db->resetTransferOutState()) {
            QV_LOG_CRITICAL << "resetTransferOutState failed.";
            return;
        }
        // The parts first: a blob's upload waits behind its part in the space's queue.
        getAllBlobParts();
        if (!db->getAllUploads(rows)) {
            QV_LOG_CRITICAL << "getAllUploads failed.";
            return;
        }
        CJobContainer *container = CJobContainer::instance();
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        // Packages whose blob row could not be queued in this pass.
        QSet<QPair<quint32, QString>> skippedBlobs;
        // The order of the rows matters: skippedBlobs fills up as the loop runs, so it can hold
        // back a package only if the row of the blob comes before the row of the package.
        for (CDBUploadEntry *row : qAsConst(rows)) {
            const quint32 spaceID = row->getSpaceID();
            const QString file = QString::fromUtf8(row->getFile());
            if (row->getStatus() == cPackageUploaded) {
                // On the depot; the listener finishes it and deletes the row. Announced
                // once per run: a second announcement while the listener is busy with the
                // first would let it finish the package twice.
                if (!m_AnnouncedPackageRows.contains(row->getID())) {
                    m_AnnouncedPackageRows.insert(row->getID());
                    emit newMessageFileUploaded(row->getID(), spaceID, file);
                    emit doEventOutFinished(row->getEventCount());
                }
                continue;
            }
            if (file.isEmpty()) {
                QV_LOG_CRITICAL << "no globalID!";
                continue;
            }
            // Taken before the check for a queued command, so a row skipped there uses up a
            // number. Gaps between command IDs are normal.
            const quint64 commandID = takeCommandID();
            // A row whose command is still queued (a reload without an emptied
            // queue) is not queued a second time.
            if (container->getUploadByGlobalID(spaceID, file))
                continue;
            // The underscore tells the two kinds of row apart: "abc" is handled as a package,
            // "abc_1" as a blob or published file.
            if (!file.contains(QLatin1Char('_'))) {
                const QString path = packageFileOf(spaceID, file);
                const QFileInfo info(path);
                if (!info.isFile() || info.size() <= 0) {
                    QV_LOG_CRITICAL << "messagefile exists:" << QFile::exists(path) << path;
                    continue;
                }
                // Two different causes: skippedBlobs knows blobs that failed in this pass, even if
                // their file is there, and packageBlobsPresent knows those refused in this run or
                // missing from the archive.
                if (skippedBlobs.contains(qMakePair(spaceID, file))
                    || !packageBlobsPresent(spaceID, file, true)) {
                    // The blob's own line told why.
                    if (int held = 0; m_SpellLog.admit(QStringLiteral("held:%1").arg(spaceID), &held))
                        QV_LOG_WARNING << "Message-Upload held back: a blob of the package is missing."
                                       << spaceID << file << THeldBack {held};
                    continue;
                }
                auto command = std::make_unique<CTransferCommandSendMessages>();
                command->setGlobalID(file);
                command->setCommandID(commandID);
                command->setTransferID(row->getID());
                command->setSpaceID(spaceID);
                command->setEventCount(row->getEventCount());
                command->m_TransferSize = info.size();
                // A crash may have come after the append and before 777.
                command->setPossibleResend(true);
                if (addMessageUpload(command.get())) {
                    command.release();
                    // Lets the transfers begin while the remaining rows are still being queued.
                    // The comparison is for equality, so it fires once as the count passes ten:
                    // from 0 at the tenth package, from 12 not at all.
                    if (++m_MessageUploadCount == 10)
                        emit doNewJobs();
                } else if (int held = 0; m_SpellLog.admit(QStringLiteral("package:%1").arg(spaceID), &held)) {
                    QV_LOG_WARNING << "Failed to add Message-Upload!" << THeldBack {held};
                }
                continue;
            }
            const bool isPublic = (row->getFlags() & 1) != 0;
            // Built in the same form as the pair of space and file that the package branch looks
            // up, so that a blob skipped below holds back its own package and no other.
            const QPair<quint32, QString> parent(spaceID, QString::fromUtf8(row->getParentGlobalID()));
            QString globalSpaceID;
            if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
                if (int held = 0; m_SpellLog.admit(QStringLiteral("gone:%1").arg(spaceID), &held))
                    QV_LOG_WARNING << "Could not get GlobalID " << spaceID << THeldBack {held};
                skippedBlobs.insert(parent);
                continue;
            }
            // A published file lies in the publish folder and takes its path along as the source,
            // set below. Other blobs lie in the archive of their space, which is why the global
            // space ID is needed first.
            const QString path = isPublic ? CArchiveManager::getLocalPublishFolder(true, true) + file
                                          : archiveFileOf(globalSpaceID, file);
            if (!isPublic && (path.isEmpty() || !QFile::exists(path))) {
                QV_LOG_CRITICAL << "Blob exists:" << false << path;
                skippedBlobs.insert(parent);
                continue;
            }
            auto command = std::make_unique<CTransferCommandUploadBlob>();
            command->setGlobalID(file);
            command->setCommandID(commandID);
            command->setTransferID(row->getID());
            command->setSpaceID(spaceID);
            command->setRelatedMessageID(parent.second);
            command->setBlobName(file);
            command->m_IsPublic = isPublic;
            command->m_TransferSize = QFileInfo(path).size();
            command->setRealFileName(retrieveRealFileName(spaceID, file.toLatin1()));
            if (isPublic)
                command->setSourceFilePathAndName(path);
            // The position saved in the row goes along as the seek position, so the upload can go
            // on from there instead of from the start.
            if (addUpload(command.get(), row->getPosition())) {
                command.release();
                if (++m_BlobUploadCount == 10)
                    emit doNewJobs();
            } else {
                if (int held = 0; m_SpellLog.admit(QStringLiteral("upload:%1").arg(spaceID), &held))
                    QV_LOG_WARNING << "Failed to add Upload!" << THeldBack {held};
                skippedBlobs.insert(parent);
            }
        }
    });
    // Outside the guard, so the entries are freed after an early return or an exception as well.
    qDeleteAll(rows);
}

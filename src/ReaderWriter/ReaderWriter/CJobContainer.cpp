/*
 * Sorts transfer commands by type into upload, download and delete lists, and lets callers look
 * them up, take them out or flag them. The getters that choose the next command leave it queued;
 * it goes only through a getAndRemove call or one of the bulk removals. Commands handed back by a
 * removal by space or global id have their slot released and are parked in the garbage list, from
 * which deleteFromGarbage takes them. Methods call each other while holding the mutex, which works
 * only because it is recursive.
 */
#include "CJobContainer.h"

#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>
#include <QSet>

CJobContainer::CJobContainer() { }

CJobContainer::~CJobContainer() { }

// Returns null for a space that never had an upload, so callers must test it. It takes no lock:
// the pointer leads into m_Uploads, where a later insertion may move the entry, so use it only
// while the caller holds the mutex. A list emptied later is still found.
CTransferCommandsList *CJobContainer::uploadsOf(quint32 spaceID)
{
    auto it = m_Uploads.find(spaceID);
    return it == m_Uploads.end() ? nullptr : &it.value();
}

// Ignores a null command and drops one of unknown type with a log line; the caller is told of
// neither. Duplicates are not checked here.
void CJobContainer::addJob(const TTransferCommandPtr &command)
{
    QMutexLocker locker(&m_Mutex);
    if (!command)
        return;
    switch (command->getCommandType()) {
    case 0:
    case 3:
    case 4: {
        const quint32 spaceID = command->getSpaceID();
        // Must come before the next line, whose operator[] creates the entry. The other way round
        // the space would never be listed in m_UploadSpaces, and getUpload would not visit its
        // commands.
        if (!m_Uploads.contains(spaceID))
            m_UploadSpaces.append(spaceID);
        m_Uploads[spaceID].append(command);
        break;
    }
    case 1:
        m_Downloads.append(command);
        break;
    case 2:
        m_Deletes.append(command);
        break;
    default:
        QV_LOG_CRITICAL << "Unknown Command-Type!";
        break;
    }
}

namespace {

// The predicate refers to the caller's set instead of copying it, so it must not outlive the
// getter call it was made for. With nothing passed over it stays empty.
CTransferCommandsList::TPassed passedBy(const CJobContainer::SPassed &passed)
{
    if (passed.isEmpty())
        return {};
    return [&passed](const ATransferCommand &command) { return passed.contains(command); };
}

} // namespace

// Searches in three rounds, each over all spaces, and a later round starts only when the one
// before found nothing anywhere. With spaces 5 and 9 in that order, a command getFirst finds in 9
// goes ahead of one that only getFirstNotFailed would find in 5. Within a round the space that
// came in first wins.
TTransferCommandPtr CJobContainer::getUpload(const SPassed &passed)
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> spaces;
    for (const quint32 spaceID : qAsConst(m_UploadSpaces)) {
        // A space whose depot waits for its probe holds up no other space's uploads.
        if (!passed.spaces.contains(spaceID))
            spaces << spaceID;
    }
    const CTransferCommandsList::TPassed skip = passedBy(passed);
    TTransferCommandPtr found;
    for (quint32 spaceID : spaces) {
        if ((found = m_Uploads[spaceID].getFirst(skip)))
            break;
    }
    if (!found) {
        for (quint32 spaceID : spaces) {
            if ((found = m_Uploads[spaceID].getFirstNotFailed(skip))) {
                QV_LOG_DEBUG << "getFirstNotFailed";
                break;
            }
        }
    }
    if (!found) {
        for (quint32 spaceID : spaces) {
            if ((found = m_Uploads[spaceID].getFirstNotInTransfer(skip))) {
                QV_LOG_DEBUG << "getFirstNotInTransfer";
                break;
            }
        }
    }
    if (!found)
        return TTransferCommandPtr();
    if (m_OfflineSpaces.contains(found->getSpaceID()))
        return TTransferCommandPtr();
    if (found->getCommandType() == 3)
        QV_LOG_DEBUG << "Verarbeite Message: " << found->getTransferID() << found->getGlobalID();
    return found;
}

TTransferCommandPtr CJobContainer::getDownload(const SPassed &passed)
{
    QMutexLocker locker(&m_Mutex);
    return m_Downloads.getFirstNotInTransfer(passedBy(passed));
}

TTransferCommandPtr CJobContainer::getDelete(const SPassed &passed)
{
    QMutexLocker locker(&m_Mutex);
    return m_Deletes.getFirstNotInTransfer(passedBy(passed));
}

// The id does not tell the space, so the upload lists are searched one after the other; null when
// none has it.
TTransferCommandPtr CJobContainer::getUploadByID(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    for (quint32 spaceID : qAsConst(m_UploadSpaces)) {
        if (TTransferCommandPtr command = m_Uploads[spaceID].getCommandByID(commandID))
            return command;
    }
    return TTransferCommandPtr();
}

// If several spaces queue the same global id, the space that came in first wins. Use the overload
// with a space id where that matters.
TTransferCommandPtr CJobContainer::getUploadByGlobalID(const QString &globalID)
{
    QMutexLocker locker(&m_Mutex);
    for (quint32 spaceID : qAsConst(m_UploadSpaces)) {
        if (TTransferCommandPtr command = m_Uploads[spaceID].getCommandByGlobalID(globalID))
            return command;
    }
    return TTransferCommandPtr();
}

TTransferCommandPtr CJobContainer::getUploadByGlobalID(quint32 spaceID, const QString &globalID)
{
    QMutexLocker locker(&m_Mutex);
    CTransferCommandsList *uploads = uploadsOf(spaceID);
    return uploads ? uploads->getCommandByGlobalID(spaceID, globalID) : TTransferCommandPtr();
}

TTransferCommandPtr CJobContainer::getDownloadByGlobalID(quint32 spaceID, const QString &globalID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Downloads.getCommandByGlobalID(spaceID, globalID);
}

// Uploads are searched before downloads; deletes are not looked at. The call to getUploadByID
// locks the mutex a second time on the same thread.
TTransferCommandPtr CJobContainer::getUploadOrDownload(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    if (TTransferCommandPtr command = getUploadByID(commandID))
        return command;
    return m_Downloads.getCommandByID(commandID);
}

TTransferCommandPtr CJobContainer::getDownload(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Downloads.getCommandByID(commandID);
}

TTransferCommandPtr CJobContainer::getDeleteByID(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Deletes.getCommandByID(commandID);
}

// The space keeps its entry and its place in the visiting order even when this took its last
// command.
TTransferCommandPtr CJobContainer::getAndRemoveUploadByID(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    for (quint32 spaceID : qAsConst(m_UploadSpaces)) {
        if (TTransferCommandPtr command = m_Uploads[spaceID].getAndRemoveCommandByID(commandID))
            return command;
    }
    return TTransferCommandPtr();
}

TTransferCommandPtr CJobContainer::getAndRemoveDownload(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Downloads.getAndRemoveCommandByID(commandID);
}

TTransferCommandPtr CJobContainer::getAndRemoveDelete(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Deletes.getAndRemoveCommandByID(commandID);
}

// Call with the mutex held. The slot is freed at once, so another transfer can use it, while the
// garbage list keeps a reference to the command until its end is reported or abortAll clears the
// list.
void CJobContainer::releaseAndPark(const QList<TTransferCommandPtr> &running)
{
    for (const TTransferCommandPtr &command : running) {
        CSlotManager::instance()->releaseSlot(command->getCommandID());
        insertIntoGarbage(command);
    }
}

// Covers downloads and uploads. Queued deletes of the space stay, as does its entry in
// m_OfflineSpaces.
void CJobContainer::removeBySpaceID(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    releaseAndPark(m_Downloads.removeCommandsBySpaceID(spaceID));
    if (CTransferCommandsList *uploads = uploadsOf(spaceID))
        releaseAndPark(uploads->removeCommandsBySpaceID(spaceID));
}

// The id is removed from the downloads and from the uploads of every space, not just one; deletes
// are left alone.
void CJobContainer::removeByGlobalIDAndRelease(const QString &globalID)
{
    QMutexLocker locker(&m_Mutex);
    releaseAndPark(m_Downloads.removeCommandsByGlobalID(globalID));
    for (quint32 spaceID : qAsConst(m_UploadSpaces))
        releaseAndPark(m_Uploads[spaceID].removeCommandsByGlobalID(globalID));
}

// Empties the lists, the garbage included, so a later deleteFromGarbage for a command dropped here
// returns false. No slots are released in this method, and the known upload spaces and offline
// marks remain.
void CJobContainer::abortAll()
{
    QMutexLocker locker(&m_Mutex);
    m_Downloads.clear();
    for (quint32 spaceID : qAsConst(m_UploadSpaces))
        m_Uploads[spaceID].clear();
    m_Deletes.clear();
    m_Garbage.clear();
}

void CJobContainer::insertIntoGarbage(const TTransferCommandPtr &command)
{
    QMutexLocker locker(&m_Mutex);
    m_Garbage.append(command);
}

// True means the command had been parked, that is, taken from the queue before its transfer
// reported its end.
bool CJobContainer::deleteFromGarbage(quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    return !m_Garbage.getAndRemoveCommandByID(commandID).isNull();
}

// Undoes both halves of setSpaceOffline: the flags on the commands and the entry in
// m_OfflineSpaces.
void CJobContainer::setSpaceOnline(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    m_Downloads.setOnlineBySpaceID(spaceID);
    if (CTransferCommandsList *uploads = uploadsOf(spaceID))
        uploads->setOnlineBySpaceID(spaceID);
    m_OfflineSpaces.removeAll(spaceID);
}

// Flags the space's queued downloads and uploads and frees the slots of the ids the lists hand
// back. The slot manager is called with this mutex held, in the documented lock order.
void CJobContainer::setSpaceOffline(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    for (quint64 id : m_Downloads.setOfflineBySpaceID(spaceID))
        CSlotManager::instance()->releaseSlot(id);
    if (CTransferCommandsList *uploads = uploadsOf(spaceID)) {
        for (quint64 id : uploads->setOfflineBySpaceID(spaceID))
            CSlotManager::instance()->releaseSlot(id);
    }
    // The space is remembered apart from its commands, so it counts as offline even with nothing
    // queued; getUpload and takeProbe consult this list. The check keeps each id in it once.
    if (!m_OfflineSpaces.contains(spaceID))
        m_OfflineSpaces.append(spaceID);
}

bool CJobContainer::isSpaceOffline(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    return m_OfflineSpaces.contains(spaceID);
}

// Reaches downloads and uploads only; a delete's mark is not changed here. The exempt list is
// handed on to both.
void CJobContainer::setSpaceHasErrorBySpaceID(quint32 spaceID, bool flag, const QList<QString> &exempt)
{
    QMutexLocker locker(&m_Mutex);
    m_Downloads.setSpaceHasErrorBySpaceID(spaceID, flag, exempt);
    if (CTransferCommandsList *uploads = uploadsOf(spaceID))
        uploads->setSpaceHasErrorBySpaceID(spaceID, flag, exempt);
}

// Works on the downloads and uploads of all spaces, leaving deletes out, whereas resetSpace
// includes them for its one space.
void CJobContainer::resetInternalErrors()
{
    QMutexLocker locker(&m_Mutex);
    m_Downloads.reset();
    for (quint32 spaceID : qAsConst(m_UploadSpaces))
        m_Uploads[spaceID].reset();
}

// One list gathers the ids from all three kinds of command: uploads first, then downloads, then
// deletes.
QList<quint64> CJobContainer::resetSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QList<quint64> reset;
    if (CTransferCommandsList *uploads = uploadsOf(spaceID))
        uploads->resetSpace(spaceID, reset);
    m_Downloads.resetSpace(spaceID, reset);
    m_Deletes.resetSpace(spaceID, reset);
    return reset;
}

// The probe stays queued, and only its own flags change; the space's other commands keep their
// error marks. An offline space gets no probe.
TTransferCommandPtr CJobContainer::takeProbe(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (m_OfflineSpaces.contains(spaceID))
        return TTransferCommandPtr();
    TTransferCommandPtr probe;
    if (CTransferCommandsList *uploads = uploadsOf(spaceID)) {
        // Uploads go in their space's order: only the front can be the probe, and only while
        // none of the space's uploads runs.
        int running = 0;
        QList<quint64> waiting;
        uploads->workOf(spaceID, running, waiting);
        // Leaves at once without trying downloads or deletes: the running upload already sends a
        // request to the depot.
        if (running > 0)
            return TTransferCommandPtr();
        probe = uploads->firstWaitingOf(spaceID);
    }
    if (!probe)
        probe = m_Downloads.firstWaitingOf(spaceID);
    if (!probe)
        probe = m_Deletes.firstWaitingOf(spaceID);
    if (!probe)
        return TTransferCommandPtr();
    // Only spent tries are topped up: 0 becomes 1, while 2 or -1 stays as it is.
    if (probe->getRetrys() == 0)
        probe->setRetrys(1);
    probe->setSpaceHasError(false);
    return probe;
}

void CJobContainer::spaceWork(quint32 spaceID, int &running, QList<quint64> &waiting)
{
    QMutexLocker locker(&m_Mutex);
    // Both results are reset first because the calls below add to the same two variables, giving
    // totals over all three lists.
    running = 0;
    waiting.clear();
    if (CTransferCommandsList *uploads = uploadsOf(spaceID))
        uploads->workOf(spaceID, running, waiting);
    m_Downloads.workOf(spaceID, running, waiting);
    m_Deletes.workOf(spaceID, running, waiting);
}

// Collects candidates and running spaces in one walk, then drops the spaces in which something
// runs. An offline command is skipped before either test, so it neither counts as held nor as
// running.
QHash<quint32, QList<CJobContainer::SHeld>> CJobContainer::heldBySpace(const QList<quint32> &awaySpaces)
{
    QMutexLocker locker(&m_Mutex);
    QHash<quint32, QList<SHeld>> held;
    QSet<quint32> running;
    const auto visit = [&](const CTransferCommandsList &list) {
        for (int i = 0; i < list.size(); ++i) {
            const TTransferCommandPtr command = list.at(i);
            const quint32 spaceID = command->getSpaceID();
            if (command->isTransferOffline())
                continue;
            if (command->isInTransfer()) {
                running.insert(spaceID);
                continue;
            }
            const bool spent = command->getRetrys() == 0;
            // A command is left out only when nothing holds it back: not failed, no space mark,
            // retries below 0 and its depot not away. So -1 without marks is skipped, 2 is held
            // with tries left, and 0 is held as spent.
            if (!command->getFailed() && !spent && !command->getSpaceHasError() && command->getRetrys() < 0
                && !awaySpaces.contains(spaceID))
                continue;
            held[spaceID].append(SHeld {command->getCommandID(), !spent, command->getSpaceHasError()});
        }
    };
    for (const quint32 spaceID : qAsConst(m_UploadSpaces))
        visit(m_Uploads[spaceID]);
    visit(m_Downloads);
    visit(m_Deletes);
    // Has to wait until all lists are walked: a held upload may be noted before a running download
    // of the same space turns up.
    for (const quint32 spaceID : qAsConst(running))
        held.remove(spaceID);
    return held;
}

// When the space has no upload list, out is left untouched.
void CJobContainer::getAllUploadGlobalFileIDsBySpaceID(quint32 spaceID, QList<QString> &out)
{
    QMutexLocker locker(&m_Mutex);
    if (CTransferCommandsList *uploads = uploadsOf(spaceID))
        uploads->getAllGlobalFileIDsBySpaceID(spaceID, out);
}

void CJobContainer::getAllDownloadGlobalFileIDsBySpaceID(quint32 spaceID, QList<QString> &out)
{
    QMutexLocker locker(&m_Mutex);
    m_Downloads.getAllGlobalFileIDsBySpaceID(spaceID, out);
}

// Counts queued uploads, downloads and deletes, running ones included; parked commands in the
// garbage list are not counted. The order of the spaces does not matter for a sum, so the hash is
// walked directly.
qint64 CJobContainer::getTotalTransferCount()
{
    QMutexLocker locker(&m_Mutex);
    qint64 total = m_Deletes.size() + m_Downloads.size();
    for (const CTransferCommandsList &uploads : qAsConst(m_Uploads))
        total += uploads.size();
    return total;
}

// Type 4 commands are uploads too, but neither public count asks for them. With two of type 0, one
// of type 3 and one of type 4 queued, the total count says 4 while the blob and message counts
// give 2 and 1.
qint64 CJobContainer::uploadsOfType(int type)
{
    QMutexLocker locker(&m_Mutex);
    qint64 total = 0;
    for (const CTransferCommandsList &uploads : qAsConst(m_Uploads))
        total += uploads.countOfType(type);
    return total;
}

qint64 CJobContainer::getMessageUploadCount()
{
    return uploadsOfType(3);
}

qint64 CJobContainer::getBlobUploadCount()
{
    return uploadsOfType(0);
}

qint64 CJobContainer::getBlobDownloadCount()
{
    QMutexLocker locker(&m_Mutex);
    return m_Downloads.size();
}

// Adds a space's type 3 uploads either all or not at all, depending on the space's state. The
// space controller is asked while this mutex is held, so the controller's side must not call back
// into this class under its own lock.
qint64 CJobContainer::getMessageUploadCountOnlyWebDAVnotComplete()
{
    QMutexLocker locker(&m_Mutex);
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    qint64 total = 0;
    for (quint32 spaceID : qAsConst(m_UploadSpaces)) {
        const qint64 packages = m_Uploads[spaceID].countOfType(3);
        // The count is tested first, which spares the controller calls for spaces with no such
        // upload.
        if (!packages || !spaces->isWebDAV(spaceID))
            continue;
        // Both start at 0, so if the look-up leaves the sync status unset, the space is not
        // counted.
        unsigned int syncStatus = 0;
        unsigned int spaceStatus = 0;
        spaces->getSpaceSyncStateForSpace(spaceID, syncStatus);
        spaces->getSpaceStateForSpace(spaceID, spaceStatus);
        // Three such uploads in a space with state 0 and sync status 1 add 3; two more in a space
        // with sync status 0 add nothing.
        if (spaceStatus == 0 && syncStatus != 0)
            total += packages;
    }
    return total;
}

#include "CHistoryFactory.h"

#include "CHistoryGuard.h"
#include "CHistoryRelay.h"
#include "EventsAndMessages/EventKinds.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QMutexLocker>
#include <QSet>

#include <memory>
#include <vector>

// The versions a burst of transfer ends names, by space and global version id.
struct SHistoryGroupVersions
{
    QHash<QPair<quint32, QByteArray>, CDBAPI::SHistoryVersionRow> rows;
};

QMap<quint32, QString> CHistoryFactory::m_spaceNames;
QMutex CHistoryFactory::m_spaceNamesMutex;
QList<quint32> CHistoryFactory::s_programActiveSpaces;

namespace {

const char *const cEventToDatabase = "eventToDatabase";
const int cEntryAttempts = 3;

using EventKinds::EHistoryEntry;

EHistoryEntry entryOfClass(unsigned char classTypeID)
{
    return EventKinds::historyEntry(classTypeID);
}

bool isTransferEntry(EHistoryEntry entry)
{
    return entry == EHistoryEntry::eBlobUploaded || entry == EHistoryEntry::eBlobDownloaded;
}

// A global id column as text: its bytes up to the first NUL, as ASCII.
QString globalIDText(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

QString quoted(const QByteArray &id)
{
    return QLatin1Char('"') + QString::fromLatin1(id) + QLatin1Char('"');
}

// InnoDB takes back only the statement that met an entry recorded before, so the owner's
// transaction goes on; any other failure, or a transaction already lost, goes up.
bool refusedAsRecordedBefore(const CException *e, CDBAPI *db)
{
    return dynamic_cast<const Exceptions::CDBDuplicateEntryFound *>(e)
        && !db->dbConnection().isTransactionLost();
}

} // namespace

CHistoryFactory::CHistoryFactory()
{
    // Entries whose store's outcome was not known are settled as soon as the server answers.
    connect(CDBServerState::instance(), &CDBServerState::doServerAnswering, this,
        &CHistoryFactory::settleUnsettled, Qt::QueuedConnection);
}

CHistoryFactory::CHistoryFactory(CDBAPI *borrowed)
    : m_Borrowed(borrowed)
{
    // Its entries are counted by the core's factory when they are announced.
    m_PruneEvery = 0;
}

CHistoryFactory::~CHistoryFactory()
{
    dropQueued();
    for (AEvent *event : qAsConst(m_Unsettled))
        IGuardedEmit::deleteEvent(event);
    m_Unsettled.clear();
    delete m_dataBase;
    m_dataBase = nullptr;
}

void CHistoryFactory::addActiveSpace(quint32 spaceID)
{
    m_activeSpaces.append(spaceID);
    QMutexLocker lock(&m_spaceNamesMutex);
    if (!s_programActiveSpaces.contains(spaceID))
        s_programActiveSpaces.append(spaceID);
}

bool CHistoryFactory::isRecordedSpace(quint32 spaceID) const
{
    if (!m_Borrowed)
        return m_activeSpaces.contains(spaceID);
    QMutexLocker lock(&m_spaceNamesMutex);
    return s_programActiveSpaces.contains(spaceID);
}

CDBAPI *CHistoryFactory::db()
{
    if (m_Borrowed)
        return m_Borrowed;
    return dataBase();
}

CDBHistoryAPI *CHistoryFactory::dataBase()
{
    // The database the space model reads: the program's own, unless a test chose another.
    if (!m_dataBase) {
        m_dataBase = new CDBHistoryAPI(QStringLiteral("historyFactory"),
            CExternalSpaceController::instance()->getModel()->dataBaseName());
    }
    return m_dataBase;
}

void CHistoryFactory::endDataBase()
{
    m_ended = true;
    historyGuarded("cleanUp Database", [&] {
        CDBHistoryAPI *dataBase = m_dataBase;
        m_dataBase = nullptr;
        delete dataBase;
    });
}

QList<QVariant> CHistoryFactory::keptErrorTypes()
{
    return {25u, 54u, 56u};
}

void CHistoryFactory::setPruning(unsigned int everyStores, unsigned int keepNewest)
{
    m_PruneEvery = everyStores;
    m_PruneKeepNewest = keepNewest;
}

int CHistoryFactory::pruneNow()
{
    if (m_ended)
        return -1;
    int total = 0;
    // Small batches, each in its own transaction, so the list and the other writers never wait
    // long behind one giant delete.
    for (;;) {
        const int deleted = dataBase()->pruneHistory(m_PruneKeepNewest, keptErrorTypes(), 1000);
        if (deleted < 0)
            return -1;
        total += deleted;
        if (deleted < 1000)
            return total;
    }
}

void CHistoryFactory::countStoredElsewhere(int entries)
{
    for (int i = 0; i < entries; ++i)
        maybePrune();
}

void CHistoryFactory::maybePrune()
{
    if (m_PruneEvery == 0 || ++m_StoresSincePrune < m_PruneEvery)
        return;
    m_StoresSincePrune = 0;
    pruneNow();
}

bool CHistoryFactory::creatorName(unsigned int spaceID, const QByteArray &deviceID, QString &name)
{
    const qint64 cCreatorNamesMaxAgeMs = 5000;
    if (!m_CreatorNamesAge.isValid() || m_CreatorNamesAge.elapsed() > cCreatorNamesMaxAgeMs) {
        m_CreatorNames.clear();
        m_CreatorNamesAge.start();
    }
    const QPair<quint32, QByteArray> key(spaceID, deviceID);
    const auto it = m_CreatorNames.constFind(key);
    if (it != m_CreatorNames.constEnd()) {
        name = it.value();
        return true;
    }
    try {
        if (!db()->getUserNameByGlobalDeviceID(spaceID, deviceID, name))
            return false;
    } catch (Exceptions::CDBAPIException *e) {
        // A device this space has no row for (its member's row not received yet, or a device that
        // left): the entry is stored without a creator name, and nothing is remembered, so that
        // the name shows once the row is there. Any other failure is the guard's.
        if (e->getSecondaryErrorCode() != CDBAPIErrorCodes::eSecondaryNoOrMultipleEntriesMember)
            throw;
        delete e;
        QV_LOG_WARNING << "history entry of a device not known in the space:" << spaceID << deviceID;
        name.clear();
        return true;
    }
    m_CreatorNames.insert(key, name);
    return true;
}

int CHistoryFactory::eventToDatabase(AEvent *event, CHistoryItem &item)
{
    if (!event) {
        QV_LOG_CRITICAL << "No Event!";
        return eNotRecorded;
    }
    if (m_ended)
        return eNotRecorded;
    // What waits to be settled comes first: the server answers, or this entry waits behind it.
    settleUnsettled();
    bool waits = false;
    const int result = storeOwn(event, item, &waits);
    if (waits) {
        IGuardedEmit *copy = event->copyEvent();
        if (AEvent *kept = dynamic_cast<AEvent *>(copy)) {
            m_Unsettled.append(kept);
            QV_LOG_WARNING << "a history entry's store is not known done: settled once the database answers"
                           << "(" << m_Unsettled.size() << "waiting)";
            while (m_Unsettled.size() > m_MaxUnsettled) {
                IGuardedEmit::deleteEvent(m_Unsettled.takeFirst());
                QString heldBack;
                if (m_UnsettledDropped.admit(QStringLiteral("dropped"), &heldBack))
                    QV_LOG_WARNING
                        << "more than" << m_MaxUnsettled
                        << "history entries wait to be settled: the oldest is not settled in this run"
                        << heldBack;
            }
        } else {
            IGuardedEmit::deleteEvent(copy);
        }
    }
    return result;
}

void CHistoryFactory::settleUnsettled()
{
    if (m_Unsettled.isEmpty() || m_Settling || m_ended || m_Borrowed)
        return;
    m_Settling = true;
    QList<CHistoryItem> settled;
    while (!m_Unsettled.isEmpty()) {
        AEvent *event = m_Unsettled.constFirst();
        CHistoryItem item;
        bool waits = false;
        const int result = storeOwn(event, item, &waits);
        if (waits)
            break;
        m_Unsettled.removeFirst();
        IGuardedEmit::deleteEvent(event);
        if (result == eStored)
            settled.append(item);
    }
    m_Settling = false;
    if (!settled.isEmpty()) {
        QV_LOG_DEBUG << "settled" << settled.size() << "history entries whose store was not known done";
        CHistoryRelay::instance()->announce(settled);
    }
}

int CHistoryFactory::storeOwn(AEvent *event, CHistoryItem &item, bool *waits)
{
    *waits = false;
    int result = eNotStored;
    // A deadlock or lock time-out against the other writers (a restart's catch-up holds many) is
    // no lost entry: it is made again from the start, a few times; only then is it a failure.
    for (int attempt = 1;; ++attempt) {
        item = CHistoryItem();
        result = eNotStored;
        bool again = false;
        bool unknown = false;
        const bool completed = historyGuardedOrRetried(
            cEventToDatabase, [&] { result = entryOf(event, item); },
            [&](const CException *e) {
                unknown = CDBConnection::isOutcomeUnknown(e)
                    || (m_Settling && e && e->isExpectedCondition() && !CDBConnection::isLockConflict(e));
                again = !unknown && attempt < cEntryAttempts && CDBConnection::isRetryableError(e);
                return again || unknown;
            });
        if (completed)
            break;
        if (unknown) {
            *waits = true;
            historyGuarded("rollback after a lost answer", [&] {
                CDBConnection &connection = dataBase()->dbConnection();
                if (connection.isInTransaction() || connection.isTransactionLost())
                    connection.rollbackTransaction();
            });
            return eNotStored;
        }
        if (!again)
            return eNotStored;
        // The server rolled the victim's transaction back: the next attempt starts clean.
        historyGuarded("rollback before another attempt", [&] {
            CDBConnection &connection = dataBase()->dbConnection();
            if (connection.isInTransaction() || connection.isTransactionLost())
                connection.rollbackTransaction();
        });
    }
    if (result == eStored)
        maybePrune();
    return result;
}

int CHistoryFactory::eventInTransaction(AEvent *event, CHistoryItem &item)
{
    item = CHistoryItem();
    if (!event) {
        QV_LOG_CRITICAL << "No Event!";
        return eNotRecorded;
    }
    if (!m_Borrowed || !m_Borrowed->dbConnection().isInTransaction()) {
        QV_LOG_CRITICAL << "eventInTransaction without a borrowed transaction";
        return eNotStored;
    }
    m_Storing = false;
    try {
        return entryOf(event, item);
    } catch (CException *e) {
        // Only a look-up's refusal (no such row) leaves the entry out: a failure of the database
        // itself would lose it while the owner's work commits, so the owner rolls back and tries
        // its work again later, entry and all.
        const bool refusal = dynamic_cast<const Exceptions::CDBAPIException *>(e) != nullptr;
        if (m_Storing || !refusal || m_Borrowed->dbConnection().isTransactionLost()) {
            m_Storing = false;
            throw;
        }
        QV_LOG(CException::logLevelOf(e)) << "Failed to " << cEventToDatabase << e->what();
        delete e;
        item.m_HistoryID = 0;
        return eNotStored;
    }
}

int CHistoryFactory::entryOf(AEvent *event, CHistoryItem &item)
{
    const unsigned char classTypeID = event->getClassTypeID();
    const EHistoryEntry entry = entryOfClass(classTypeID);
    if (qobject_cast<CEventsUser *>(event))
        m_CreatorNames.clear();
    bool exempt = false;
    if (entry == EHistoryEntry::eSpaceError) {
        auto *error = static_cast<CEventSpaceErrorSpace *>(event);
        exempt = error->getType() == QLatin1String("QV2_INTERNAL")
            && error->getName() == QLatin1String("SPACE_ERROR_PARSER");
    }
    // What a device told of a space it is still joining (an entry of the log given up, one that
    // arrived after all) is the person's to read too: kept while the space exists.
    exempt = exempt || entry == EHistoryEntry::eEventSkipped;
    const unsigned int spaceID = event->getSpaceID();
    if (!isRecordedSpace(spaceID) && entry != EHistoryEntry::eBlobDownloaded && !exempt)
        return eNotStored;

    const int raw = CHistoryItem::cRawFieldRole;
    item.setData(spaceID, raw, CHistoryItem::eRawSpaceID);
    item.setData(event->getGlobalCreatorID(), raw, CHistoryItem::eRawCreatorID);
    item.setData(event->getEventTimeStamp(), raw, CHistoryItem::eRawCreationTime);
    item.setData(int(CHistoryItem::eFlagDisplayable), raw, CHistoryItem::eRawFlags);
    item.setData(quint32(EventKinds::historyType(classTypeID)), raw, CHistoryItem::eRawHistoryType);

    SWork work;
    int result = resolve(event, item, work);
    if (result != eStored)
        return result;

    {
        QMutexLocker lock(&m_spaceNamesMutex);
        if (!m_spaceNames.contains(spaceID)) {
            QString name;
            if (!CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, name)) {
                QV_LOG_WARNING << "getSpaceNameForSpace failed!";
                return eNotStored;
            }
            m_spaceNames.insert(spaceID, name);
        }
        work.spaceName = m_spaceNames.value(spaceID);
    }

    const QByteArray creator = item.data(CHistoryItem::eRawCreatorID, raw).toString().toLatin1();
    bool found = true;
    const bool looked = historyGuarded(
        "getUserNameByGlobalDeviceID", [&] { found = creatorName(spaceID, creator, work.creatorName); });
    if (!looked) {
        work.creatorName.clear();
    } else if (!found) {
        QV_LOG_CRITICAL << "getUserNameByGlobalDeviceID failed!";
        return eNotStored;
    }

    item.setData(work.spaceName, raw, CHistoryItem::eRawSpaceName);
    item.m_GlobalID = globalIDText(work.versionGlobalID);
    item.setData(work.fileID, raw, CHistoryItem::eRawFileID);
    item.setData(work.versionID, raw, CHistoryItem::eRawVersionID);
    item.setData(work.creatorName, raw, CHistoryItem::eRawCreatorName);

    result = classEntry(event, item, work);
    if (result != eStored)
        return result;
    if (!m_Borrowed)
        return dataBase()->historyItemToDatabase(item, m_Settling) ? eStored : eNotStored;
    // A burst's transfer entries are stored together once all are made.
    if (m_Group && isTransferEntry(entry))
        return eStored;
    return storeBorrowed(item);
}

int CHistoryFactory::storeBorrowed(CHistoryItem &item)
{
    m_Storing = true;
    try {
        m_Borrowed->historyItemToDatabase(item);
    } catch (CException *e) {
        // The same activity recorded before: only this row is left out.
        if (!refusedAsRecordedBefore(e, m_Borrowed))
            throw;
        m_Storing = false;
        QV_LOG_DEBUG << "UNIQUE on tbl_history" << e->what();
        delete e;
        item.m_HistoryID = 0;
        return eNotStored;
    }
    m_Storing = false;
    return eStored;
}

int CHistoryFactory::resolve(AEvent *event, CHistoryItem &item, SWork &work)
{
    const unsigned int spaceID = event->getSpaceID();
    const unsigned char classTypeID = event->getClassTypeID();
    auto *fileEvent = qobject_cast<CEventsFile *>(event);

    auto lookUpFile = [&](const QByteArray &fileGlobalID) {
        work.fileGlobalID = fileGlobalID;
        if (db()->getIDsByGlobalFileID(
                spaceID, work.fileGlobalID, work.fileID, work.versionID, work.versionGlobalID))
            return int(eStored);
        QV_LOG_CRITICAL << "getIDsByGlobalFileID failed! globalFileID: " << quoted(work.fileGlobalID);
        return int(eNotStored);
    };
    auto lookUpVersion = [&](const QByteArray &versionGlobalID) {
        work.versionGlobalID = versionGlobalID;
        if (db()->getIDsByGlobalVersionID(
                spaceID, work.versionGlobalID, work.fileID, work.versionID, work.fileGlobalID))
            return int(eStored);
        QV_LOG_CRITICAL << "getIDsByGlobalVersionID failed! globalVersionID: "
                        << quoted(work.versionGlobalID);
        return int(eNotStored);
    };
    // A blob's transfer names the version's creator and the file: one read for the version, its
    // file and both of those (rows locked as the single reads locked them).
    auto lookUpVersionWithFile = [&](const QByteArray &versionGlobalID) {
        work.versionGlobalID = versionGlobalID;
        // A burst's versions were read together: the same answer, the same refusal.
        const auto read = m_Group
            ? m_Group->rows.constFind(qMakePair(quint32(spaceID), versionGlobalID))
            : QHash<QPair<quint32, QByteArray>, CDBAPI::SHistoryVersionRow>::const_iterator();
        if (m_Group && read != m_Group->rows.constEnd()) {
            const CDBAPI::SHistoryVersionRow &row = read.value();
            if (row.rows != 1) {
                // One line, as the single read's refusal logs one.
                QV_LOG_CRITICAL << "Failed to " << cEventToDatabase
                                << "getVersionAndFileByGlobalVersionID:" << row.rows
                                << "rows for globalVersionID:" << quoted(work.versionGlobalID);
                return int(eNotStored);
            }
            work.fileID = row.fileID;
            work.versionID = row.versionID;
            work.fileGlobalID = row.fileGlobalID;
            work.versionCreatorID = row.creatorID;
            work.fileName = row.fileName;
            work.fileRowRead = true;
            return int(eStored);
        }
        if (db()->getVersionAndFileByGlobalVersionID(spaceID, work.versionGlobalID, work.fileID,
                work.versionID, work.fileGlobalID, work.versionCreatorID, work.fileName)) {
            work.fileRowRead = true;
            return int(eStored);
        }
        QV_LOG_CRITICAL << "getIDsByGlobalVersionID failed! globalVersionID: "
                        << quoted(work.versionGlobalID);
        return int(eNotStored);
    };
    auto unknown = [&] {
        QV_LOG_CRITICAL << "unknown eventtype!";
        return int(eNotRecorded);
    };
    const int raw = CHistoryItem::cRawFieldRole;

    if (!fitsEntry(event))
        return unknown();
    switch (entryOfClass(classTypeID)) {
    case EHistoryEntry::eFileDeleted:
    case EHistoryEntry::eFileRenamed:
    case EHistoryEntry::eFileUndeleted:
    case EHistoryEntry::eFileMoved:
    case EHistoryEntry::eFileMovedAndRenamed:
        return lookUpFile(fileEvent->getGlobalID().toLatin1());
    case EHistoryEntry::eFileCreated:
        item.setData(0, raw, CHistoryItem::eRawFlags);
        return lookUpFile(fileEvent->getGlobalID().toLatin1());
    case EHistoryEntry::eVersionConflictIgnored:
        return lookUpFile(
            static_cast<CEventVersionConflictIgnored *>(event)->getRelatedFileGlobalID().toLatin1());
    case EHistoryEntry::eVersionDeleted:
    case EHistoryEntry::eVersionMetaCreated:
    case EHistoryEntry::eVersionResolvingConflict:
        return lookUpVersion(fileEvent->getGlobalID().toLatin1());
    case EHistoryEntry::eVersionCreated:
        item.setData(0, raw, CHistoryItem::eRawFlags);
        return lookUpVersion(fileEvent->getGlobalID().toLatin1());
    case EHistoryEntry::eBlobUploaded:
        return lookUpVersionWithFile(static_cast<CEventDownloadFinished *>(event)->getGlobalID().toLatin1());
    case EHistoryEntry::eBlobDownloaded: {
        if (lookUpVersionWithFile(static_cast<CEventDownloadFinished *>(event)->getGlobalID().toLatin1())
            != eStored)
            return eNotStored;
        // The entry names the device that made the version, not the one that fetched it.
        item.setData(globalIDText(work.versionCreatorID), raw, CHistoryItem::eRawCreatorID);
        return eStored;
    }
    case EHistoryEntry::eFolderCreated:
    case EHistoryEntry::eFolderDeleted:
    case EHistoryEntry::eFolderRenamed:
    case EHistoryEntry::eFolderMoved:
    case EHistoryEntry::eFolderMovedAndRenamed: {
        work.fileGlobalID = fileEvent->getGlobalID().toLatin1();
        bool isDir = false;
        bool isDeleted = false;
        if (db()->globalFileIDExists(spaceID, work.fileGlobalID, work.fileID, isDir, isDeleted, false))
            return eStored;
        QV_LOG_CRITICAL << "globalFileIDExists failed! globalFileID: " << quoted(work.fileGlobalID);
        return eNotStored;
    }
    case EHistoryEntry::eBlobError: {
        auto *error = static_cast<CEventBlobError *>(event);
        const QByteArray versionGlobalID = error->getGlobalID().toLatin1();
        // Told once: a blob given up and told before that the synchroniser refuses again after a
        // slow look brings no second entry.
        if (error->getErrorMessage() == CHistoryText::source(CHistoryText::cCorrupted)
            && !versionGlobalID.isEmpty() && db()->givenUpBlobRefusedAgain(spaceID, versionGlobalID)) {
            QV_LOG_DEBUG << "refused again after a look, told before:" << quoted(versionGlobalID);
            return eNotRecorded;
        }
        // A blob may be fetched, and given up, before the synchroniser records its version: the
        // entry then names the file by the event alone.
        CDBVersionEntry recorded;
        if (!versionGlobalID.isEmpty()
            && !db()->getVersionEntryByGlobalID(spaceID, versionGlobalID, recorded)) {
            work.versionGlobalID = versionGlobalID;
            return eStored;
        }
        if (!versionGlobalID.isEmpty())
            return lookUpVersion(versionGlobalID);
        work.versionID = error->getLocalID();
        CDBVersionEntry version;
        if (!db()->getVersionEntryByLocalID(spaceID, work.versionID, version)) {
            QV_LOG_CRITICAL << "getVersionEntryByLocalID failed! localVersionID: " << work.versionID;
            return eNotStored;
        }
        work.versionGlobalID = version.getGlobalID();
        return eStored;
    }
    case EHistoryEntry::eSpaceDeleted:
        item.setData(0u, raw, CHistoryItem::eRawSpaceID);
        return eStored;
    case EHistoryEntry::eFileRecoveredFromTrash:
        // No look-up; the file-row fall-back reads the row under the event's own file id.
        work.fileGlobalID = fileEvent->getGlobalID().toLatin1();
        return eStored;
    case EHistoryEntry::eMemberJoined:
    case EHistoryEntry::eMemberInvited:
    case EHistoryEntry::eMemberLeaves:
    case EHistoryEntry::eMemberKicked:
    case EHistoryEntry::eMemberRightsChanged:
    case EHistoryEntry::eMemberDataChanged:
    case EHistoryEntry::eFileDeletedFinally:
    case EHistoryEntry::eSpaceError:
    case EHistoryEntry::eEventSkipped:
        return eStored;
    case EHistoryEntry::eFileModified:
        QV_LOG_CRITICAL << "File modified Event!!";
        return eNotRecorded;
    case EHistoryEntry::eNone:
        return unknown();
    }
    return unknown();
}

bool CHistoryFactory::fitsEntry(AEvent *event)
{
    if (!event)
        return false;
    switch (entryOfClass(event->getClassTypeID())) {
    case EHistoryEntry::eFileDeleted:
    case EHistoryEntry::eFileUndeleted:
    case EHistoryEntry::eFileCreated:
    case EHistoryEntry::eVersionCreated:
    case EHistoryEntry::eVersionDeleted:
    case EHistoryEntry::eVersionMetaCreated:
    case EHistoryEntry::eVersionResolvingConflict:
    case EHistoryEntry::eFolderCreated:
    case EHistoryEntry::eFolderDeleted:
    case EHistoryEntry::eFileRecoveredFromTrash:
    case EHistoryEntry::eFileDeletedFinally:
        return dynamic_cast<CEventsFile *>(event) != nullptr;
    case EHistoryEntry::eFileRenamed:
        return dynamic_cast<CEventFileRenamed *>(event) != nullptr;
    case EHistoryEntry::eFileMoved:
        return dynamic_cast<CEventFileMoved *>(event) != nullptr;
    case EHistoryEntry::eFileMovedAndRenamed:
        return dynamic_cast<CEventFileMovedAndRenamed *>(event) != nullptr;
    case EHistoryEntry::eFolderRenamed:
        return dynamic_cast<CEventFolderRenamed *>(event) != nullptr;
    case EHistoryEntry::eFolderMoved:
        return dynamic_cast<CEventFolderMoved *>(event) != nullptr;
    case EHistoryEntry::eFolderMovedAndRenamed:
        return dynamic_cast<CEventFolderMovedAndRenamed *>(event) != nullptr;
    case EHistoryEntry::eFileModified:
        return dynamic_cast<CEventFileModified *>(event) != nullptr;
    case EHistoryEntry::eVersionConflictIgnored:
        return dynamic_cast<CEventVersionConflictIgnored *>(event) != nullptr;
    case EHistoryEntry::eBlobUploaded:
    case EHistoryEntry::eBlobDownloaded:
        return dynamic_cast<CEventDownloadFinished *>(event) != nullptr;
    case EHistoryEntry::eBlobError:
        return dynamic_cast<CEventBlobError *>(event) != nullptr;
    case EHistoryEntry::eEventSkipped:
        return dynamic_cast<CEventsError *>(event) != nullptr;
    case EHistoryEntry::eSpaceDeleted:
        return dynamic_cast<CEventSpaceDeleteSpace *>(event) != nullptr;
    case EHistoryEntry::eSpaceError:
        return dynamic_cast<CEventSpaceErrorSpace *>(event) != nullptr;
    case EHistoryEntry::eMemberJoined:
    case EHistoryEntry::eMemberLeaves:
    case EHistoryEntry::eMemberRightsChanged:
    case EHistoryEntry::eMemberDataChanged:
        return dynamic_cast<CEventsUser *>(event) != nullptr;
    case EHistoryEntry::eMemberKicked:
        return dynamic_cast<CEventUserKicked *>(event) != nullptr;
    case EHistoryEntry::eMemberInvited:
        return dynamic_cast<CEventUserInvite *>(event) != nullptr;
    case EHistoryEntry::eNone:
        return false;
    }
    return false;
}

void CHistoryFactory::eventsInTransaction(const QList<AEvent *> &events, QList<CHistoryItem> &items)
{
    if (!m_Borrowed || !m_Borrowed->dbConnection().isInTransaction()) {
        QV_LOG_CRITICAL << "eventsInTransaction without a borrowed transaction";
        return;
    }
    // The versions of the transfers whose entries would read them, one read per space and 64 ids.
    SHistoryGroupVersions versions;
    QMap<quint32, QList<QByteArray>> asked;
    QSet<QPair<quint32, QByteArray>> seen;
    for (AEvent *event : events) {
        if (!event)
            continue;
        const EHistoryEntry entry = entryOfClass(event->getClassTypeID());
        const unsigned int spaceID = event->getSpaceID();
        if (entry != EHistoryEntry::eBlobDownloaded
            && (entry != EHistoryEntry::eBlobUploaded || !isRecordedSpace(spaceID)))
            continue;
        const QByteArray id = static_cast<CEventDownloadFinished *>(event)->getGlobalID().toLatin1();
        if (seen.contains(qMakePair(quint32(spaceID), id)))
            continue;
        seen.insert(qMakePair(quint32(spaceID), id));
        asked[spaceID].append(id);
    }
    for (auto it = asked.constBegin(); it != asked.constEnd(); ++it) {
        QHash<QByteArray, CDBAPI::SHistoryVersionRow> answers;
        // A read that could not be built leaves its entries to the single reads.
        if (!m_Borrowed->readHistoryVersions(it.key(), it.value(), answers))
            continue;
        for (auto answer = answers.constBegin(); answer != answers.constEnd(); ++answer)
            versions.rows.insert(qMakePair(it.key(), answer.key()), answer.value());
    }

    // The entries in the events' order; a run of transfer entries is stored together when an
    // entry of another kind comes (stored at its turn, as before) or at the end, so that the keys
    // keep the events' order too.
    std::vector<CHistoryItem> made;
    made.reserve(size_t(events.size()));
    QList<CHistoryItem *> pending;
    const auto storePending = [&] {
        const int rowsPerStatement = CDBAPI::cGroupRecordRowsPerStatement;
        for (int first = 0; first < pending.size(); first += rowsPerStatement) {
            const QList<CHistoryItem *> chunk = pending.mid(first, rowsPerStatement);
            try {
                m_Borrowed->historyItemsToDatabase(chunk);
            } catch (CException *e) {
                // An entry recorded before refuses the whole statement: the chunk goes again one
                // entry at a time, and only that one is left out.
                if (!refusedAsRecordedBefore(e, m_Borrowed))
                    throw;
                QV_LOG_DEBUG << "UNIQUE on tbl_history in a burst, its entries one by one" << e->what();
                delete e;
                for (CHistoryItem *item : chunk) {
                    item->m_HistoryID = 0;
                    storeBorrowed(*item);
                }
            }
        }
        pending.clear();
    };
    for (AEvent *event : events) {
        const bool transfer = event && isTransferEntry(entryOfClass(event->getClassTypeID()));
        if (!transfer)
            storePending();
        CHistoryItem item;
        m_Group = transfer ? &versions : nullptr;
        int result = eNotStored;
        try {
            result = eventInTransaction(event, item);
        } catch (...) {
            m_Group = nullptr;
            throw;
        }
        m_Group = nullptr;
        if (result != eStored)
            continue;
        made.push_back(item);
        if (transfer)
            pending.append(&made.back());
    }
    storePending();
    for (const CHistoryItem &item : made) {
        if (item.m_HistoryID != 0)
            items.append(item);
    }
}

void CHistoryFactory::queueInTransaction(AEvent *event)
{
    if (event)
        m_Queued.append(static_cast<AEvent *>(event->copyEvent()));
}

void CHistoryFactory::storeQueued(QList<CHistoryItem> &items)
{
    QList<AEvent *> queued;
    queued.swap(m_Queued);
    const auto release = [&queued] {
        for (AEvent *event : qAsConst(queued))
            IGuardedEmit::deleteEvent(event);
    };
    try {
        if (!queued.isEmpty())
            eventsInTransaction(queued, items);
    } catch (...) {
        release();
        throw;
    }
    release();
}

void CHistoryFactory::dropQueued()
{
    QList<AEvent *> queued;
    queued.swap(m_Queued);
    for (AEvent *event : qAsConst(queued))
        IGuardedEmit::deleteEvent(event);
}

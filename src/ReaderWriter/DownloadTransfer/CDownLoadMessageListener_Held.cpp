// Events that wait for their creator's join. A device's first events can arrive before the join
// that makes it known here is applied (a new device, or a device whose old row still says it
// left): they are stored with the package like every other event, at the held status, and are
// announced only when a join has made the device a device of a member, in the order they came.
// The time each came is kept beside it, so that a device whose join never comes does not keep
// its events for ever; a device that turns out removed has its events dropped. A held version's
// embedded blob waits beside it, outside the archive, and goes in only with the event's release.
// Whoever can append to a depot's log can send events of devices nobody knows: what a space holds
// of them is bounded in events and in bytes, and past the bound the oldest go. Such a flood is told
// once per spell (see SHeldSpell), not once per creator, and the creators known to wait follow the
// rows that are left.
#include "CDownLoadMessageListener.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"
#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/COwnerOnlyFile.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const qint64 cJoinWaitMinSeconds = 1;
// 366 * 86400 = 31,622,400 seconds.
const qint64 cJoinWaitMaxSeconds = 366LL * 24 * 3600;

// A held row copied out of the result set, so that releaseHeldEvents has finished its query before
// it updates the same table. The download mark comes from tbl_heldevent and is false for a row
// that has no entry there.
struct SHeldRow
{
    unsigned int id = 0;
    QByteArray event;
    bool download = false;
};

} // namespace

// Out-of-range values are clamped, not refused: 0 or a negative number becomes 1 second, so the
// expiry test in dropHeldEvents never looks into the future.
void CDownLoadMessageListener::setJoinWaitSeconds(qint64 seconds)
{
    m_JoinWaitSeconds = qBound(cJoinWaitMinSeconds, seconds, cJoinWaitMaxSeconds);
}

// Both bounds are at least 1. A single event larger than the byte bound is not kept either:
// boundHeldEvents goes on dropping until both bounds hold, if need be down to an empty tally.
void CDownLoadMessageListener::setHeldBounds(int maxEvents, qint64 maxBytes)
{
    m_MaxHeldEvents = qMax(1, maxEvents);
    m_MaxHeldBytes = qMax<qint64>(1, maxBytes);
}

// The row must not be in the tally yet. The maps would merely overwrite their entry, but the byte
// sum and the creator's row count would grow a second time, and forgetHeldRows takes each row off
// only once.
void CDownLoadMessageListener::addHeldRow(
    SHeldTally &tally, unsigned int row, qint64 bytes, const QString &creator)
{
    tally.rows.insert(row, bytes);
    tally.bytes += bytes;
    tally.creators.insert(row, creator);
    ++tally.rowsOf[creator];
}

// Fills the set of creators with waiting events from the table, once, until m_HeldCreatorsLoaded
// is false again. The tallies are emptied along with it, so that both are rebuilt from the same
// state of the table.
void CDownLoadMessageListener::loadHeldCreators()
{
    if (m_HeldCreatorsLoaded)
        return;
    m_HeldCreators.clear();
    m_HeldTallies.clear();
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(
        QStringLiteral("SELECT DISTINCT SpaceID, CreatorID FROM tbl_eventin WHERE EventStatus = :hdStatus"));
    query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
    dataBase()->executeQuery(query);
    while (query.next())
        m_HeldCreators.insert(
            qMakePair(query.value(0).toUInt(), QString::fromLatin1(query.value(1).toByteArray())));
    m_HeldCreatorsLoaded = true;
}

// Gives the space's tally, built from the table on first use and kept up to date in memory
// afterwards. The reference points into m_HeldTallies: it must not be used after
// releaseHeldEvents, which removes the entry.
CDownLoadMessageListener::SHeldTally &CDownLoadMessageListener::heldTally(quint32 spaceID)
{
    // Has to come first, because a first load clears m_HeldTallies and would take away an entry
    // made before it.
    loadHeldCreators();
    const auto known = m_HeldTallies.find(spaceID);
    if (known != m_HeldTallies.end())
        return *known;
    SHeldTally &tally = m_HeldTallies[spaceID];
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral("SELECT ID, LENGTH(Event), CreatorID FROM tbl_eventin WHERE SpaceID = "
                                 ":hdSpaceID AND EventStatus = :hdStatus"));
    query.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
    dataBase()->executeQuery(query);
    const QString root
        = CArchiveManager::getLocalHeldBlobFolder(true, false) + QString::number(spaceID) + QLatin1Char('/');
    while (query.next()) {
        const unsigned int row = query.value(0).toUInt();
        // A row weighs its event plus the files kept for it: a 400 byte event with a 10,000 byte
        // blob counts as 10,400 towards the byte bound.
        qint64 bytes = query.value(1).toLongLong();
        const QString folder = root + QString::number(row);
        if (QFileInfo(folder).isDir()) {
            const QFileInfoList blobs = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo &blob : blobs)
                bytes += blob.size();
        }
        addHeldRow(tally, row, bytes, QString::fromLatin1(query.value(2).toByteArray()));
    }
    return tally;
}

// Takes rows that are no longer held out of the tally, and a creator out of m_HeldCreators with
// its last row. Unknown row ids are skipped. Without a loaded tally nothing happens at all, the
// creator set included, which is why dropHeldEvents checks the creator once more by itself.
void CDownLoadMessageListener::forgetHeldRows(quint32 spaceID, const QList<unsigned int> &rows)
{
    const auto it = m_HeldTallies.find(spaceID);
    if (it == m_HeldTallies.end())
        return;
    for (const unsigned int row : rows) {
        if (!it->rows.contains(row))
            continue;
        it->bytes -= it->rows.take(row);
        const QString creator = it->creators.take(row);
        const auto count = it->rowsOf.find(creator);
        // A creator with three rows stays known while the count goes 3, 2, 1 and is removed at 0.
        // Were it left in the set, refusalOf would start a release for it with nothing to release.
        if (count != it->rowsOf.end() && --*count > 0)
            continue;
        it->rowsOf.remove(creator);
        m_HeldCreators.remove(qMakePair(spaceID, creator));
    }
}

// Logs the first event of a spell and only counts the later ones. It has to run before
// storeHeldEvent adds the row to the tally, since an empty tally is the sign that an earlier spell
// is over.
void CDownLoadMessageListener::noteHeldEvent(AEvent *event, const SHeldTally &tally)
{
    const quint32 spaceID = event->getSpaceID();
    // Nothing waits in the space: whatever was told of an earlier spell is over.
    if (tally.rows.isEmpty())
        m_HeldSpells.remove(spaceID);
    const auto spell = m_HeldSpells.find(spaceID);
    if (spell != m_HeldSpells.end()) {
        // The event that opened the spell was logged itself and is not counted, so a spell of five
        // held events ends with 4 here.
        ++spell->held;
        return;
    }
    m_HeldSpells.insert(spaceID, SHeldSpell());
    QV_LOG_WARNING << "received event of class" << event->getClassTypeID() << "in space" << spaceID
                   << "held back: creator" << event->getGlobalCreatorID().left(64)
                   << "is not a device of a member yet, it waits for its join"
                   << "(further events held in this space are counted, not told, while any waits)";
}

// Closes the spells of spaces where no event waits any more and logs their counts. The next event
// held in such a space is then logged in full again.
void CDownLoadMessageListener::endHeldSpells()
{
    for (auto spell = m_HeldSpells.begin(); spell != m_HeldSpells.end();) {
        if (!heldTally(spell.key()).rows.isEmpty()) {
            ++spell;
            continue;
        }
        QV_LOG_DEBUG << "no event waits for a join in space" << spell.key() << "any more:" << spell->held
                     << "more were held meanwhile," << spell->dropped << "dropped by the bound";
        spell = m_HeldSpells.erase(spell);
    }
}

// Drops rows from the front of the tally until the space is within both bounds. This relies on the
// rows being walked by ascending id. Example with bounds of 3 events and 1000 bytes: rows 10 to 13
// weigh 600, 300, 200 and 100, together 1200. Row 10 goes because there are four rows; then 3 rows
// and 600 bytes fit and the walk stops. Returns false only when a delete failed.
bool CDownLoadMessageListener::boundHeldEvents(quint32 spaceID)
{
    SHeldTally &tally = heldTally(spaceID);
    QList<unsigned int> oldest;
    qint64 freed = 0;
    for (auto it = tally.rows.constBegin(); it != tally.rows.constEnd(); ++it) {
        if (tally.rows.size() - oldest.size() <= m_MaxHeldEvents && tally.bytes - freed <= m_MaxHeldBytes)
            break;
        oldest << it.key();
        freed += it.value();
    }
    if (oldest.isEmpty())
        return true;
    // Our own row ids, written as numbers: a chunk per statement.
    for (int at = 0; at < oldest.size(); at += 500) {
        QStringList ids;
        for (const unsigned int row : oldest.mid(at, 500))
            ids << QString::number(row);
        QSqlQuery drop(dataBase()->dbConnection().getConnection());
        // The left join also deletes an event that has no entry in tbl_heldevent. The status is
        // tested again so that a row which is no longer held is not deleted by its id.
        drop.prepare(
            QStringLiteral("DELETE e, h FROM tbl_eventin e LEFT JOIN tbl_heldevent h ON h.EventInID = e.ID "
                           "WHERE e.SpaceID = :hdSpaceID AND e.EventStatus = :hdStatus AND e.ID IN (")
            + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
        drop.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
        drop.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        if (!dataBase()->executeQuery(drop)) {
            noteDataBaseFailure("boundHeldEvents");
            return false;
        }
    }
    // Only after every chunk went through: on the failure path above the tally has not been
    // touched.
    forgetHeldRows(spaceID, oldest);
    // Their kept blobs go once the rows are gone for good.
    emitAfterCommit([spaceID, oldest]() {
        for (const unsigned int row : oldest)
            removeHeldBlob(spaceID, row);
    });
    // Starts a spell if the space has none, so the dropped count has a place to go even when no
    // held event was logged before.
    SHeldSpell &spell = m_HeldSpells[spaceID];
    spell.dropped += oldest.size();
    if (!spell.boundTold) {
        spell.boundTold = true;
        QV_LOG_WARNING << "space" << spaceID
                       << "holds more events of devices that are no member's than it may (" << m_MaxHeldEvents
                       << "events," << m_MaxHeldBytes << "bytes): dropped the" << oldest.size() << "oldest"
                       << "(further ones dropped are counted, not told, while any waits)";
    }
    return true;
}

// Records when a held event came and adds it to the space's tally. The event must already be
// stored and carry its row id. Storing the same row again restarts its waiting time and clears its
// download mark. A result of true does not mean that the row is still there: the bound may have
// dropped it at once, which placeHeldBlob checks for.
bool CDownLoadMessageListener::storeHeldEvent(AEvent *event)
{
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral(
        "INSERT INTO tbl_heldevent (EventInID, SpaceID, Held, Download) "
        "VALUES (:hdID, :hdSpaceID, UTC_TIMESTAMP(), 0) "
        "ON DUPLICATE KEY UPDATE SpaceID = VALUES(SpaceID), Held = VALUES(Held), Download = 0"));
    query.bindValue(QStringLiteral(":hdID"), event->getEventID());
    query.bindValue(QStringLiteral(":hdSpaceID"), event->getSpaceID());
    if (!dataBase()->executeQuery(query))
        return false;
    const quint32 spaceID = event->getSpaceID();
    const unsigned int row = event->getEventID();
    // Remembered for markHeldDownload, which is given no id of its own.
    m_LastHeldID = row;
    SHeldTally &tally = heldTally(spaceID);
    noteHeldEvent(event, tally);
    // A tally that was loaded just now has read this row from the table already; adding it again
    // would count it twice.
    if (!tally.rows.contains(row)) {
        QSqlQuery size(dataBase()->dbConnection().getConnection());
        size.prepare(QStringLiteral("SELECT LENGTH(Event) FROM tbl_eventin WHERE ID = :hdID"));
        size.bindValue(QStringLiteral(":hdID"), row);
        // If the length cannot be read the row counts as 0 bytes, but it still counts towards the
        // number of events.
        const qint64 bytes = dataBase()->executeQuery(size) && size.next() ? size.value(0).toLongLong() : 0;
        addHeldRow(tally, row, bytes, event->getGlobalCreatorID());
    }
    // Before the bound is applied: if that drops the creator's last row, forgetHeldRows takes the
    // creator out again. In the other order a creator without any row would stay in the set.
    m_HeldCreators.insert(qMakePair(spaceID, event->getGlobalCreatorID()));
    return boundHeldEvents(spaceID);
}

// Marks the event stored last by storeHeldEvent, so that its release also asks for the blob. It
// must be called before another event is held. Without a held event there is nothing to mark, and
// if the bound has dropped the row the update matches none.
void CDownLoadMessageListener::markHeldDownload()
{
    if (m_LastHeldID == 0)
        return;
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral("UPDATE tbl_heldevent SET Download = 1 WHERE EventInID = :hdID"));
    query.bindValue(QStringLiteral(":hdID"), m_LastHeldID);
    dataBase()->executeQuery(query);
}

// Answered from memory after the first load. refusalOf asks this for a creator that may speak by
// now, so that its waiting events are released before the new one is stored.
bool CDownLoadMessageListener::hasHeldEventsFrom(quint32 spaceID, const QString &creatorID)
{
    loadHeldCreators();
    return m_HeldCreators.contains(qMakePair(spaceID, creatorID));
}

// One folder per row below one per space: row 42 of space 7 has its blob in "7/42/" under the held
// blob root. heldTally and removeOrphanedHeldBlobs rely on the same layout.
QString CDownLoadMessageListener::heldBlobFolder(quint32 spaceID, unsigned int eventInID)
{
    return CArchiveManager::getLocalHeldBlobFolder(true, true) + QString::number(spaceID) + QLatin1Char('/')
        + QString::number(eventInID) + QLatin1Char('/');
}

// Writes the blob under a temporary name in the space's folder and returns the path, or an empty
// string on failure, after removing what was written. The caller passes the path on to
// placeHeldBlob. A temporary file that is left behind is no waiting row's folder, so
// removeOrphanedHeldBlobs clears it away.
QString CDownLoadMessageListener::writeHeldBlobAside(quint32 spaceID, const QByteArray &blob)
{
    const QString folder
        = CArchiveManager::getLocalHeldBlobFolder(true, true) + QString::number(spaceID) + QLatin1Char('/');
    if (!CDiskFlush::makeFolder(folder)) {
        QV_LOG_WARNING << "failed to create" << folder;
        return QString();
    }
    const QString temporary = folder + CArchiveManager::newTemporaryBlobName();
    QFile file(temporary);
    // NewOnly makes the open fail if the name is taken, so another blob set aside is never
    // overwritten.
    if (!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::NewOnly)) {
        QV_LOG_WARNING << "failed to open" << temporary;
        return QString();
    }
    // Its data is on disk before it takes its name under the row.
    const bool written
        = file.write(blob) == blob.size() && file.flush() && CDiskFlush::descriptor(file.handle(), temporary);
    // The flush above precedes the sync because QFile buffers: syncing the descriptor first would
    // miss bytes still in memory.
    file.close();
    if (!written) {
        QV_LOG_WARNING << "failed to write file" << temporary;
        QFile::remove(temporary);
        return QString();
    }
    return temporary;
}

// Moves a blob set aside under its row. It takes over the temporary file: on every path the file
// is either renamed or removed, so the caller must not use it afterwards. True also covers a row
// that is no longer in the tally, where there is nothing left to keep; false means that the blob
// of a waiting row was not kept.
bool CDownLoadMessageListener::placeHeldBlob(
    const QString &temporary, quint32 spaceID, unsigned int eventInID, const QString &blobID)
{
    // The id becomes a file name.
    if (eventInID == 0 || !CSpacePathGuard::isSafeGlobalID(blobID)) {
        QFile::remove(temporary);
        return false;
    }
    // A row the bound dropped already keeps nothing.
    SHeldTally &tally = heldTally(spaceID);
    if (!tally.rows.contains(eventInID)) {
        QFile::remove(temporary);
        return true;
    }
    // Read before the rename, after which the temporary path no longer exists.
    const qint64 bytes = QFileInfo(temporary).size();
    const QString folder = heldBlobFolder(spaceID, eventInID);
    const QString place = folder + blobID;
    if (!CDiskFlush::makeFolder(folder)
        || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(place).constData()) != 0) {
        QV_LOG_WARNING << "failed to keep" << temporary << "as" << place
                       << QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return false;
    }
    // Its name is on disk before the package's commit records the row that keeps it.
    if (!CDiskFlush::folder(folder)) {
        QV_LOG_WARNING << "failed to keep" << place << ": its folder could not be forced to disk";
        QFile::remove(place);
        return false;
    }
    // The row was counted with its event alone when it was stored, so the blob's size is added now
    // and can push the space over its byte bound.
    tally.rows[eventInID] += bytes;
    tally.bytes += bytes;
    // This may drop the very row just filled; its folder then goes after the commit. The result is
    // not needed, as a failure has already been passed to noteDataBaseFailure.
    boundHeldEvents(spaceID);
    return true;
}

// Clears the archived flag inside the stored event of a row. False means only that a statement
// failed: a missing row, bytes that cannot be read, another kind of event or a version that is not
// archived all give true, because there is nothing to change.
bool CDownLoadMessageListener::unarchiveHeldRow(unsigned int eventInID)
{
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral("SELECT Event FROM tbl_eventin WHERE ID = :hdID"));
    query.bindValue(QStringLiteral(":hdID"), eventInID);
    if (!dataBase()->executeQuery(query))
        return false;
    if (!query.next())
        return true;
    ISerializable *object = nullptr;
    qvExceptionGuard(__FUNCTION__, "read held event", "Unkown exception.",
        [&] { object = ASerializeFactory().readFromByteArray(query.value(0).toByteArray()); });
    // If the read threw, the object is still null, and so is the result of the cast.
    auto *created = dynamic_cast<CEventFileCreated *>(object);
    if (!created || !created->getArchived()) {
        ASerializeFactory::discard(object);
        return true;
    }
    created->setArchived(false);
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(created, bytes);
    // The cast pointer refers to this same object, so it is freed only after its bytes have been
    // written out.
    ASerializeFactory::discard(object);
    QSqlQuery rewrite(dataBase()->dbConnection().getConnection());
    rewrite.prepare(QStringLiteral("UPDATE tbl_eventin SET Event = :hdEvent WHERE ID = :hdID"));
    rewrite.bindValue(QStringLiteral(":hdEvent"), bytes);
    rewrite.bindValue(QStringLiteral(":hdID"), eventInID);
    return dataBase()->executeQuery(rewrite);
}

// Copies the files kept for a row into the archive and then removes the row's folder. No folder
// means nothing to do and gives true, which is also the case for a row whose blob was moved before
// an interrupted release. False means that at least one file did not get there; the others are
// still tried.
bool CDownLoadMessageListener::moveHeldBlobToArchive(quint32 spaceID, unsigned int eventInID, bool *hadBlob)
{
    *hadBlob = false;
    const QString folder = CArchiveManager::getLocalHeldBlobFolder(true, false) + QString::number(spaceID)
        + QLatin1Char('/') + QString::number(eventInID) + QLatin1Char('/');
    if (!QFileInfo(folder).isDir())
        return true;
    const QStringList names
        = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool moved = true;
    for (const QString &name : names) {
        *hadBlob = true;
        if (!CSpacePathGuard::isSafeGlobalID(name)) {
            QV_LOG_WARNING << "held blob with a refused id in" << folder << ":" << name.left(80);
            moved = false;
            continue;
        }
        const QString place = archivePlace(spaceID, name);
        QFile file(folder + name);
        if (place.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            QV_LOG_WARNING << "cannot move held blob" << folder + name << "into the archive";
            moved = false;
            continue;
        }
        const QByteArray blob = file.readAll();
        file.close();
        // As an embedded blob of an event that is not held: never over another one.
        if (!writeBlobToArchive(QFileInfo(place), blob))
            moved = false;
    }
    // Done after a failure too: a file that could not be moved is not kept for another try, and
    // releaseHeldEvents marks the version as not archived instead.
    removeHeldBlob(spaceID, eventInID);
    return moved;
}

// A missing folder is no error, since many held rows have no blob. A failed removal is only
// logged; removeOrphanedHeldBlobs finds the folder again once the row no longer waits.
void CDownLoadMessageListener::removeHeldBlob(quint32 spaceID, unsigned int eventInID)
{
    const QString folder = CArchiveManager::getLocalHeldBlobFolder(true, false) + QString::number(spaceID)
        + QLatin1Char('/') + QString::number(eventInID);
    if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
        QV_LOG_WARNING << "failed to remove the held blob" << folder;
}

// Removes everything below the held blob root that does not belong to a waiting row. It must not
// run while a package is being read: a file from writeHeldBlobAside that has not been placed yet
// has no row number as its name and would be deleted.
void CDownLoadMessageListener::removeOrphanedHeldBlobs()
{
    const QString root = CArchiveManager::getLocalHeldBlobFolder(true, false);
    if (!QFileInfo(root).isDir())
        return;
    QSet<QPair<quint32, unsigned int>> waiting;
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral("SELECT SpaceID, ID FROM tbl_eventin WHERE EventStatus = :hdStatus"));
    query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
    // Without an answer nothing is known to be orphaned.
    if (!dataBase()->executeQuery(query))
        return;
    while (query.next())
        waiting.insert(qMakePair(query.value(0).toUInt(), query.value(1).toUInt()));
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &space : QDir(root).entryList(all)) {
        bool spaceOk = false;
        const quint32 spaceID = space.toUInt(&spaceOk);
        const QString spaceFolder = root + space + QLatin1Char('/');
        for (const QString &entry : QDir(spaceFolder).entryList(all)) {
            bool rowOk = false;
            const unsigned int rowID = entry.toUInt(&rowOk);
            // Both names must be numbers and the pair must be waiting: "7/42" stays only while row
            // 42 of space 7 is held.
            if (spaceOk && rowOk && waiting.contains(qMakePair(spaceID, rowID)))
                continue;
            const QString path = spaceFolder + entry;
            QV_LOG_DEBUG << "removing held blob of no waiting event:" << path;
            // A link to a folder is removed as a link; going through it would empty a folder
            // somewhere else.
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
        // rmdir only removes an empty folder, so a space that still has a waiting blob keeps its
        // own.
        QDir(root).rmdir(space);
    }
}

// Announces all waiting events of a creator in the order of their row ids and returns how many
// were announced. For each row the blob goes to the archive, the status changes, the time entry is
// deleted and then the signals are queued. It stops at the first failed status update; the rows
// after that keep their held status. The caller must have found that the creator may speak for the
// space.
int CDownLoadMessageListener::releaseHeldEvents(quint32 spaceID, const QString &creatorID)
{
    QList<SHeldRow> rows;
    {
        QSqlQuery query(dataBase()->dbConnection().getConnection());
        query.prepare(QStringLiteral(
            "SELECT e.ID, e.Event, COALESCE(h.Download, 0) FROM tbl_eventin e LEFT JOIN tbl_heldevent h "
            "ON h.EventInID = e.ID WHERE e.SpaceID = :hdSpaceID AND e.CreatorID = :hdCreator "
            "AND e.EventStatus = :hdStatus ORDER BY e.ID"));
        query.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
        query.bindValue(QStringLiteral(":hdCreator"), creatorID.toLatin1());
        query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        dataBase()->executeQuery(query);
        while (query.next()) {
            SHeldRow row;
            row.id = query.value(0).toUInt();
            row.event = query.value(1).toByteArray();
            row.download = query.value(2).toUInt() != 0;
            rows << row;
        }
    }
    m_HeldCreators.remove(qMakePair(spaceID, creatorID));
    // Read again when asked next: the released rows are no longer held.
    m_HeldTallies.remove(spaceID);
    const ASerializeFactory factory;
    int released = 0;
    for (const SHeldRow &row : qAsConst(rows)) {
        ISerializable *object = nullptr;
        qvExceptionGuard(__FUNCTION__, "read held event", "Unkown exception.",
            [&] { object = factory.readFromByteArray(row.event); });
        // Both pointers refer to the object read above. It is freed exactly once per row, by
        // discard on the early exits or by deleteEvent at the end.
        AEvent *event = dynamic_cast<AEvent *>(object);
        auto *created = dynamic_cast<CEventFileCreated *>(event);
        // The kept blob goes into the archive before the row says released: a stop in between
        // leaves a waiting row whose blob is in the archive already, never a released row whose
        // blob is still set apart.
        bool hadBlob = false;
        // The move stands first in the condition so that it runs for every row, whatever kind of
        // event it holds.
        if (!moveHeldBlobToArchive(spaceID, row.id, &hadBlob) && created && created->getArchived()) {
            // Its blob did not reach the archive: the version is not archived, and a start's feed
            // of the row must not say otherwise.
            created->setArchived(false);
            QByteArray bytes;
            ASerializeFactory().writeToByteArray(created, bytes);
            QSqlQuery rewrite(dataBase()->dbConnection().getConnection());
            rewrite.prepare(QStringLiteral("UPDATE tbl_eventin SET Event = :hdEvent WHERE ID = :hdID"));
            rewrite.bindValue(QStringLiteral(":hdEvent"), bytes);
            rewrite.bindValue(QStringLiteral(":hdID"), row.id);
            dataBase()->executeQuery(rewrite);
        }
        // The row's status says whether it was released: each is announced once, here or, after a
        // stop in between, by the start's feed of the waiting rows.
        QSqlQuery update(dataBase()->dbConnection().getConnection());
        // The old status in the condition makes this a claim on the row: one affected row means
        // that it was still held and is announced here, none means that it was released or deleted
        // already and is skipped.
        update.prepare(QStringLiteral("UPDATE tbl_eventin SET EventStatus = 1 WHERE SpaceID = :hdSpaceID "
                                      "AND ID = :hdID AND EventStatus = :hdStatus"));
        update.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
        update.bindValue(QStringLiteral(":hdID"), row.id);
        update.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        if (!dataBase()->executeQuery(update)) {
            noteDataBaseFailure("releaseHeldEvents");
            ASerializeFactory::discard(object);
            return released;
        }
        const bool mine = update.numRowsAffected() == 1;
        QSqlQuery forget(dataBase()->dbConnection().getConnection());
        forget.prepare(QStringLiteral("DELETE FROM tbl_heldevent WHERE EventInID = :hdID"));
        forget.bindValue(QStringLiteral(":hdID"), row.id);
        dataBase()->executeQuery(forget);
        if (!mine) {
            ASerializeFactory::discard(object);
            continue;
        }
        if (!event) {
            // Stored by this listener: bytes it cannot read again are no event to route.
            QV_LOG_CRITICAL << "held row" << row.id << "of space" << spaceID
                            << "holds no event; left to the start's feed";
            ASerializeFactory::discard(object);
            continue;
        }
        // The ids are taken from the row, not from the stored bytes, so that a receiver of the
        // signal is pointed at the right row.
        event->setSpaceID(spaceID);
        event->setEventID(row.id);
        const quint32 type = quint32(event->getClassTypeID());
        // The type is captured by value because the event is deleted at the end of this pass,
        // before the commit can run the function.
        if (event->getGlobalCreatorID() != QV2GlobalData()->getGlobalDeviceID())
            emitAfterCommit([this, type]() { emit doEventInStarted(type); });
        emitEventCopy(&CDownLoadMessageListener::doNewEvent, event);
        // handleMessage left the history out while the event was held, so it hears of it here for
        // the first time, with the same two kinds of event excepted.
        if (!dynamic_cast<CEventsFile *>(event) && !dynamic_cast<CEventDownloadFinished *>(event))
            emitEventCopy(&CDownLoadMessageListener::doNewEventForHistory, event);
        if (row.download && created && created->getFileInfo()) {
            const QString globalID = created->getGlobalID();
            const QString fileName = created->getFileInfo()->getFileName();
            const qint64 size = created->getFileInfo()->getArchiveSizeInBytes();
            // Asked for with the row's release: what a stop cuts off is in the download queue.
            requestBlob(spaceID, globalID, fileName, size);
        }
        IGuardedEmit::deleteEvent(event);
        ++released;
    }
    if (released > 0)
        QV_LOG_DEBUG << "released" << released << "held events of creator" << creatorID.left(64) << "in space"
                     << spaceID << ": its join is applied";
    return released;
}

// Deletes a creator's waiting events: all of them, or with onlyExpired just those held longer than
// the waiting time. Returns 0 if nothing matched or a statement failed.
int CDownLoadMessageListener::dropHeldEvents(
    quint32 spaceID, const QString &creatorID, const QString &reason, bool onlyExpired)
{
    // One condition serves the select and the delete, so the two cannot drift apart in what they
    // match.
    QString where
        = QStringLiteral("e.SpaceID = :hdSpaceID AND e.CreatorID = :hdCreator AND e.EventStatus = :hdStatus");
    // With a wait of 3600 seconds, an event held at 10:00:00 is still kept at 11:00:00 and goes
    // from 11:00:01 on.
    if (onlyExpired)
        where += QStringLiteral(" AND h.Held < UTC_TIMESTAMP() - INTERVAL :hdSeconds SECOND");
    QSqlQuery drop(dataBase()->dbConnection().getConnection());
    // The age test needs the time entry, so the expired case joins strictly; otherwise the left
    // join also takes events that have none.
    drop.prepare(QStringLiteral("DELETE e, h FROM tbl_eventin e ")
        + (onlyExpired ? QStringLiteral("JOIN") : QStringLiteral("LEFT JOIN"))
        + QStringLiteral(" tbl_heldevent h ON h.EventInID = e.ID WHERE ") + where);
    drop.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
    drop.bindValue(QStringLiteral(":hdCreator"), creatorID.toLatin1());
    drop.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
    if (onlyExpired)
        drop.bindValue(QStringLiteral(":hdSeconds"), m_JoinWaitSeconds);
    // The rows' kept blobs go with them.
    QList<unsigned int> rows;
    {
        QSqlQuery select(dataBase()->dbConnection().getConnection());
        select.prepare(QStringLiteral("SELECT e.ID FROM tbl_eventin e ")
            + (onlyExpired ? QStringLiteral("JOIN") : QStringLiteral("LEFT JOIN"))
            + QStringLiteral(" tbl_heldevent h ON h.EventInID = e.ID WHERE ") + where);
        select.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
        select.bindValue(QStringLiteral(":hdCreator"), creatorID.toLatin1());
        select.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        if (onlyExpired)
            select.bindValue(QStringLiteral(":hdSeconds"), m_JoinWaitSeconds);
        // Has to run before the delete, which leaves no ids to read. Without the list nothing is
        // deleted, as the blobs could not be matched to their rows.
        if (!dataBase()->executeQuery(select))
            return 0;
        while (select.next())
            rows << select.value(0).toUInt();
    }
    if (!dataBase()->executeQuery(drop))
        return 0;
    forgetHeldRows(spaceID, rows);
    // Removed at once and not after a commit: onReleaseHeldEvents does not get this far while a
    // package is open.
    for (const unsigned int row : qAsConst(rows))
        removeHeldBlob(spaceID, row);
    const int dropped = qMax(0, drop.numRowsAffected());
    if (dropped > 0)
        QV_LOG_DEBUG << "dropped held events of creator" << creatorID.left(64) << "in space" << spaceID << ":"
                     << reason;
    // Asks the table, because younger events of the creator may still wait after an expiry run.
    // The creator must then stay in the set, or a later event of its device could pass the waiting
    // ones.
    if (!CMemberEventTrust::hasStoredEventFrom(dataBase(), spaceID, creatorID, true))
        m_HeldCreators.remove(qMakePair(spaceID, creatorID));
    return dropped;
}

// Looks through the creators with waiting events in one space, or in all spaces when the id is 0.
// Each creator's events are released if it may speak for the space by now, dropped if it was
// removed, and otherwise dropped only once they have expired. Leftover time entries and blobs are
// cleared at the end.
void CDownLoadMessageListener::onReleaseHeldEvents(quint32 spaceID)
{
    // A package being read keeps its own order; the next call comes soon enough.
    if (m_PackageOpen || getState() == eFinalized)
        return;
    qvExceptionGuard(__FUNCTION__, "onReleaseHeldEvents failed.", "Unkown exception.", [&]() {
        // Collected first, because releasing and dropping change the very rows this query selects.
        QList<QPair<quint32, QString>> creators;
        {
            QSqlQuery query(dataBase()->dbConnection().getConnection());
            query.prepare(
                QStringLiteral("SELECT DISTINCT SpaceID, CreatorID FROM tbl_eventin WHERE EventStatus = "
                               ":hdStatus AND (SpaceID = :hdSpaceID OR :hdSpaceID2 = 0)"));
            query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
            query.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
            // The id is bound twice: 7 matches only space 7, while 0 makes the second comparison
            // true for every row.
            query.bindValue(QStringLiteral(":hdSpaceID2"), spaceID);
            dataBase()->executeQuery(query);
            while (query.next())
                creators << qMakePair(
                    query.value(0).toUInt(), QString::fromLatin1(query.value(1).toByteArray()));
        }
        // What this look dropped, told once per space and reason.
        struct SDropped
        {
            int events = 0;
            int creators = 0;
            QString first;
        };
        // Keyed by space and reason, so forty unknown creators whose events expire in one space
        // give one warning instead of forty.
        QMap<QPair<quint32, QString>, SDropped> droppedNow;
        const QString removed = QStringLiteral("the device or its member was removed");
        const QString expired
            = QStringLiteral("no join of the device came within %1 seconds").arg(m_JoinWaitSeconds);
        for (const auto &held : qAsConst(creators)) {
            // Fresh from the member rows: a join may have been applied since the last look.
            const CMemberEventTrust::SMember creator
                = CMemberEventTrust::creatorInSpace(dataBase(), held.first, held.second);
            if (CMemberEventTrust::speaksForSpace(creator)) {
                releaseHeldEvents(held.first, held.second);
                continue;
            }
            const bool gone = CMemberEventTrust::isRemoved(creator);
            const QString &reason = gone ? removed : expired;
            // For a creator that is not removed only expired events go, so one whose join may
            // still come usually gives 0 here and goes on waiting.
            const int dropped = dropHeldEvents(held.first, held.second, reason, !gone);
            if (dropped == 0)
                continue;
            SDropped &told = droppedNow[qMakePair(held.first, reason)];
            told.events += dropped;
            // True only for the first creator of the group, the one whose id the warning shows.
            if (told.creators++ == 0)
                told.first = held.second.left(64);
        }
        for (auto it = droppedNow.constBegin(); it != droppedNow.constEnd(); ++it)
            QV_LOG_WARNING << "dropped" << it->events << "held events of" << it->creators << "creators (first"
                           << it->first << ") in space" << it.key().first << ":" << it.key().second;
        // After the loop, when the tallies reflect what was released and dropped.
        endHeldSpells();
        // Times of rows that are gone (their space was deleted meanwhile).
        QSqlQuery orphans(dataBase()->dbConnection().getConnection());
        // The test for NULL is needed beside the status test: for an entry without an event the
        // status is NULL, and comparing that is never true.
        orphans.prepare(
            QStringLiteral("DELETE h FROM tbl_heldevent h LEFT JOIN tbl_eventin e ON e.ID = h.EventInID "
                           "WHERE e.ID IS NULL OR e.EventStatus <> :hdStatus"));
        orphans.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        dataBase()->executeQuery(orphans);
        // Last, so that rows released or dropped above no longer count as waiting and whatever is
        // left of their folders is removed too.
        removeOrphanedHeldBlobs();
    });
}

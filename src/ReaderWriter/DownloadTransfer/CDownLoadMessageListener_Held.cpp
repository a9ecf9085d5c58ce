// Events that wait for their creator's join. A device's first events can arrive before the join
// that makes it known here is applied (a new device, or a device whose old row still says it
// left): they are stored with the package like every other event, at the held status, and are
// announced only when a join has made the device a device of a member, in the order they came.
// The time each came is kept beside it, so that a device whose join never comes does not keep
// its events for ever; a device that turns out removed has its events dropped.
#include "CDownLoadMessageListener.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "ReaderWriter/EventsAndMessages/ASerializeFactory.h"
#include "ReaderWriter/EventsAndMessages/CEventDownloadFinished.h"
#include "ReaderWriter/EventsAndMessages/CEventFileCreated.h"
#include "ReaderWriter/EventsAndMessages/CEventFileInfo.h"
#include "ReaderWriter/EventsAndMessages/CEventsFile.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const qint64 cJoinWaitMinSeconds = 1;
const qint64 cJoinWaitMaxSeconds = 366LL * 24 * 3600;

struct SHeldRow
{
    unsigned int id = 0;
    QByteArray event;
    bool download = false;
};

} // namespace

void CDownLoadMessageListener::setJoinWaitSeconds(qint64 seconds)
{
    m_JoinWaitSeconds = qBound(cJoinWaitMinSeconds, seconds, cJoinWaitMaxSeconds);
}

bool CDownLoadMessageListener::storeHeldEvent(AEvent *event)
{
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral("INSERT INTO tbl_heldevent (EventInID, SpaceID, Held, Download) "
                                 "VALUES (:hdID, :hdSpaceID, UTC_TIMESTAMP(), 0) "
                                 "ON DUPLICATE KEY UPDATE SpaceID = VALUES(SpaceID), Held = VALUES(Held), Download = 0"));
    query.bindValue(QStringLiteral(":hdID"), event->getEventID());
    query.bindValue(QStringLiteral(":hdSpaceID"), event->getSpaceID());
    if (!dataBase()->executeQuery(query))
        return false;
    m_LastHeldID = event->getEventID();
    m_HeldCreators.insert(qMakePair(event->getSpaceID(), event->getGlobalCreatorID()));
    QV_LOG_WARNING << "received event of class" << event->getClassTypeID() << "in space" << event->getSpaceID()
                   << "held back: creator" << event->getGlobalCreatorID().left(64)
                   << "is not a device of a member yet, it waits for its join";
    return true;
}

void CDownLoadMessageListener::markHeldDownload()
{
    if (m_LastHeldID == 0)
        return;
    QSqlQuery query(dataBase()->dbConnection().getConnection());
    query.prepare(QStringLiteral("UPDATE tbl_heldevent SET Download = 1 WHERE EventInID = :hdID"));
    query.bindValue(QStringLiteral(":hdID"), m_LastHeldID);
    dataBase()->executeQuery(query);
}

bool CDownLoadMessageListener::hasHeldEventsFrom(quint32 spaceID, const QString &creatorID)
{
    if (!m_HeldCreatorsLoaded) {
        m_HeldCreators.clear();
        QSqlQuery query(dataBase()->dbConnection().getConnection());
        query.prepare(QStringLiteral("SELECT DISTINCT SpaceID, CreatorID FROM tbl_eventin WHERE EventStatus = :hdStatus"));
        query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        dataBase()->executeQuery(query);
        while (query.next())
            m_HeldCreators.insert(qMakePair(query.value(0).toUInt(), QString::fromLatin1(query.value(1).toByteArray())));
        m_HeldCreatorsLoaded = true;
    }
    return m_HeldCreators.contains(qMakePair(spaceID, creatorID));
}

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
    const ASerializeFactory factory;
    int released = 0;
    for (const SHeldRow &row : qAsConst(rows)) {
        // The row's status says whether it was released: each is announced once, here or, after a
        // stop in between, by the start's feed of the waiting rows.
        QSqlQuery update(dataBase()->dbConnection().getConnection());
        update.prepare(QStringLiteral("UPDATE tbl_eventin SET EventStatus = 1 WHERE SpaceID = :hdSpaceID "
                                      "AND ID = :hdID AND EventStatus = :hdStatus"));
        update.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
        update.bindValue(QStringLiteral(":hdID"), row.id);
        update.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        if (!dataBase()->executeQuery(update)) {
            noteDataBaseFailure("releaseHeldEvents");
            return released;
        }
        const bool mine = update.numRowsAffected() == 1;
        QSqlQuery forget(dataBase()->dbConnection().getConnection());
        forget.prepare(QStringLiteral("DELETE FROM tbl_heldevent WHERE EventInID = :hdID"));
        forget.bindValue(QStringLiteral(":hdID"), row.id);
        dataBase()->executeQuery(forget);
        if (!mine)
            continue;
        ISerializable *object = nullptr;
        qvExceptionGuard(__FUNCTION__, "read held event", "Unkown exception.",
            [&] { object = factory.readFromByteArray(row.event); });
        AEvent *event = dynamic_cast<AEvent *>(object);
        if (!event) {
            // Stored by this listener: bytes it cannot read again are no event to route.
            QV_LOG_CRITICAL << "held row" << row.id << "of space" << spaceID << "holds no event; left to the start's feed";
            ASerializeFactory::discard(object);
            continue;
        }
        event->setSpaceID(spaceID);
        event->setEventID(row.id);
        const quint32 type = quint32(event->getClassTypeID());
        if (event->getGlobalCreatorID() != QV2GlobalData()->getGlobalDeviceID())
            emitAfterCommit([this, type]() { emit doEventInStarted(type); });
        emitEventCopy(&CDownLoadMessageListener::doNewEvent, event);
        if (!dynamic_cast<CEventsFile *>(event) && !dynamic_cast<CEventDownloadFinished *>(event))
            emitEventCopy(&CDownLoadMessageListener::doNewEventForHistory, event);
        auto *created = dynamic_cast<CEventFileCreated *>(event);
        if (row.download && created && created->getFileInfo()) {
            const QString globalID = created->getGlobalID();
            const QString fileName = created->getFileInfo()->getFileName();
            const qint64 size = created->getFileInfo()->getArchiveSizeInBytes();
            emitAfterCommit([this, spaceID, globalID, fileName, size]() {
                emit doDownLoadBlob(spaceID, globalID, fileName, size);
            });
        }
        IGuardedEmit::deleteEvent(event);
        ++released;
    }
    if (released > 0)
        QV_LOG_DEBUG << "released" << released << "held events of creator" << creatorID.left(64) << "in space"
                    << spaceID << ": its join is applied";
    return released;
}

void CDownLoadMessageListener::dropHeldEvents(
    quint32 spaceID, const QString &creatorID, const QString &reason, bool onlyExpired)
{
    QString where = QStringLiteral("e.SpaceID = :hdSpaceID AND e.CreatorID = :hdCreator AND e.EventStatus = :hdStatus");
    if (onlyExpired)
        where += QStringLiteral(" AND h.Held < UTC_TIMESTAMP() - INTERVAL :hdSeconds SECOND");
    QSqlQuery drop(dataBase()->dbConnection().getConnection());
    drop.prepare(QStringLiteral("DELETE e, h FROM tbl_eventin e ") + (onlyExpired ? QStringLiteral("JOIN") : QStringLiteral("LEFT JOIN"))
        + QStringLiteral(" tbl_heldevent h ON h.EventInID = e.ID WHERE ") + where);
    drop.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
    drop.bindValue(QStringLiteral(":hdCreator"), creatorID.toLatin1());
    drop.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
    if (onlyExpired)
        drop.bindValue(QStringLiteral(":hdSeconds"), m_JoinWaitSeconds);
    if (!dataBase()->executeQuery(drop))
        return;
    if (drop.numRowsAffected() > 0)
        QV_LOG_WARNING << "dropped held events of creator" << creatorID.left(64) << "in space" << spaceID << ":"
                       << reason;
    if (!CMemberEventTrust::hasStoredEventFrom(dataBase(), spaceID, creatorID, true))
        m_HeldCreators.remove(qMakePair(spaceID, creatorID));
}

void CDownLoadMessageListener::onReleaseHeldEvents(quint32 spaceID)
{
    // A package being read keeps its own order; the next call comes soon enough.
    if (m_PackageOpen || getState() == eFinalized)
        return;
    qvExceptionGuard(__FUNCTION__, "onReleaseHeldEvents failed.", "Unkown exception.", [&]() {
        QList<QPair<quint32, QString>> creators;
        {
            QSqlQuery query(dataBase()->dbConnection().getConnection());
            query.prepare(QStringLiteral("SELECT DISTINCT SpaceID, CreatorID FROM tbl_eventin WHERE EventStatus = "
                                         ":hdStatus AND (SpaceID = :hdSpaceID OR :hdSpaceID2 = 0)"));
            query.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
            query.bindValue(QStringLiteral(":hdSpaceID"), spaceID);
            query.bindValue(QStringLiteral(":hdSpaceID2"), spaceID);
            dataBase()->executeQuery(query);
            while (query.next())
                creators << qMakePair(query.value(0).toUInt(), QString::fromLatin1(query.value(1).toByteArray()));
        }
        for (const auto &held : qAsConst(creators)) {
            // Fresh from the member rows: a join may have been applied since the last look.
            const CMemberEventTrust::SMember creator
                = CMemberEventTrust::creatorInSpace(dataBase(), held.first, held.second);
            if (CMemberEventTrust::speaksForSpace(creator))
                releaseHeldEvents(held.first, held.second);
            else if (CMemberEventTrust::isRemoved(creator))
                dropHeldEvents(held.first, held.second, QStringLiteral("the device or its member was removed"), false);
            else
                dropHeldEvents(held.first, held.second,
                    QStringLiteral("no join of the device came within %1 seconds").arg(m_JoinWaitSeconds), true);
        }
        // Times of rows that are gone (their space was deleted meanwhile).
        QSqlQuery orphans(dataBase()->dbConnection().getConnection());
        orphans.prepare(QStringLiteral("DELETE h FROM tbl_heldevent h LEFT JOIN tbl_eventin e ON e.ID = h.EventInID "
                                       "WHERE e.ID IS NULL OR e.EventStatus <> :hdStatus"));
        orphans.bindValue(QStringLiteral(":hdStatus"), CMemberEventTrust::cEventInHeldForJoin);
        dataBase()->executeQuery(orphans);
    });
}

/*
 * Prepares access objects for tests of local recordings and turns what a recording leaves behind
 * into comparable text. queuedEvents() reads the outgoing queue back as owned event objects, and
 * both describing functions share one formatter, so an event in memory and its stored copy can be
 * compared field by field. treeSnapshot() and faultLeftovers() supply the state and the verdict
 * for fault sweeps.
 */
#include "LocalCreateSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "dbapi/CQDateTimeConverter.h"

#include <QSqlQuery>
#include <QVariant>

namespace LocalCreateTest {

namespace {

bool lookUpGlobalSpaceID(unsigned int spaceID, QString &globalID)
{
    // The limit itself is already unknown: 999999 gives "SPACE-999999", while 1000000 gives false
    // and leaves globalID untouched.
    if (spaceID >= cUnknownSpace)
        return false;
    globalID = globalSpaceID(spaceID);
    return true;
}

QString timeText(const QDateTime &time)
{
    // Converting to UTC makes one instant read the same whatever time zone its QDateTime carries.
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("invalid");
}

QString describeEvent(AEvent *event, bool withEventID)
{
    if (!event)
        return QStringLiteral("null");
    QStringList fields;
    // Seven fields come first, and a left-out event id still holds its place with "-", so later
    // fields keep their positions. A file event then reaches 15 fields with file info (7 + 2 + 6)
    // and 10 without (7 + 2 + 1), before the version ids.
    fields << QString::number(event->getClassTypeID()) << QString::number(event->getSpaceID())
           << (withEventID ? QString::number(event->getEventID()) : QStringLiteral("-"))
           << event->getGlobalSpaceID() << event->getGlobalUserID()
           << QString::number(event->getCreatorType()) << event->getGlobalCreatorID();
    if (auto *file = dynamic_cast<CEventsFile *>(event))
        fields << QString::number(file->getLocalID()) << QString::number(file->getLocalParentID());
    if (CEventFileInfo *info = event->getFileInfo())
        fields << info->getFilePath() << info->getFileName() << timeText(info->getFileTimeStamp())
               << timeText(info->getModifiactionTimeStamp()) << QString::number(info->getFileSize())
               << QString::number(info->isCompressed());
    else
        fields << QStringLiteral("no file info");
    // This test and the next are separate, not alternatives, so an event that passes both casts
    // lists all three ids.
    if (auto *version = dynamic_cast<CEventVersionCreated *>(event))
        fields << QString::number(version->getRelatedFileLocalID())
               << QString::number(version->getPrevVersionLocalID());
    if (auto *first = dynamic_cast<CEventFirstFileCreated *>(event))
        fields << QString::number(first->getRelatedVersionLocalID());
    return fields.join(QLatin1Char('|'));
}

} // namespace

QString globalSpaceID(unsigned int spaceID)
{
    return QStringLiteral("SPACE-%1").arg(spaceID);
}

void installSpaceGlobalIDLookup()
{
    CDBFileSystemAPI::setSpaceGlobalIDLookup(&lookUpGlobalSpaceID);
}

std::unique_ptr<CDBFileSystemAPI> newFileSystemAPI(const DBAPITest::CFixture &fixture, const QString &tag)
{
    auto api = std::make_unique<CDBFileSystemAPI>(tag, fixture.dataBaseName());
    api->initialize();
    return api;
}

std::vector<SQueued> queuedEvents(const DBAPITest::CFixture &fixture, unsigned int spaceID)
{
    std::vector<SQueued> out;
    QSqlQuery query(fixture.admin());
    query.prepare(
        QStringLiteral("SELECT ID, EventStatus, Event FROM tbl_eventout WHERE SpaceID = :sid ORDER BY ID"));
    query.bindValue(QStringLiteral(":sid"), spaceID);
    // A failed query gives the same empty list as a space with nothing queued.
    if (!query.exec())
        return out;
    while (query.next()) {
        SQueued queued;
        queued.id = query.value(0).toUInt();
        queued.status = query.value(1).toUInt();
        ISerializable *object = ASerializeFactory().readFromByteArray(query.value(2).toByteArray());
        // The row takes ownership only of an AEvent; anything else is discarded here. The row is
        // added either way, so its id and status can still be checked.
        if (auto *event = dynamic_cast<AEvent *>(object))
            queued.event.reset(event);
        else
            ASerializeFactory::discard(object);
        out.push_back(std::move(queued));
    }
    return out;
}

QString describe(AEvent *event)
{
    return describeEvent(event, true);
}

QString describeWithoutEventID(AEvent *event)
{
    return describeEvent(event, false);
}

QStringList treeSnapshot(const DBAPITest::CFixture &fixture)
{
    QStringList out;
    out << fixture.rows(QStringLiteral("SELECT * FROM tbl_file ORDER BY ID"));
    out << QStringLiteral("--");
    out << fixture.rows(QStringLiteral("SELECT * FROM tbl_version ORDER BY ID"));
    out << QStringLiteral("--");
    out << fixture.rows(QStringLiteral("SELECT * FROM tbl_parentversion ORDER BY ID"));
    out << QStringLiteral("--");
    // The event bytes enter as a hash, so a changed event alters its row while the row stays short
    // text.
    out << fixture.rows(
        QStringLiteral("SELECT ID, SpaceID, EventStatus, MD5(Event) FROM tbl_eventout ORDER BY ID"));
    return out;
}

QString faultLeftovers(const CException &e, const QList<AEvent *> &events)
{
    // The code is checked first: a run that raised 1062 reads "raised error 1062" even if it also
    // handed back events.
    if (e.getSecondaryErrorCode() != 1105)
        return QStringLiteral("raised error %1").arg(e.getSecondaryErrorCode());
    if (!events.isEmpty())
        return QStringLiteral("handed back events");
    return QString();
}

void releaseAll(QList<AEvent *> &events)
{
    for (AEvent *event : events)
        IGuardedEmit::deleteEvent(event);
    events.clear();
}

} // namespace LocalCreateTest

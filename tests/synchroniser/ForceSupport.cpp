/*
 * Lets a test check which folder-creation event the worker hands on and what the database holds
 * afterwards. The overridden handler copies the event's values into a list, releases the event
 * with its row kept and returns an answer set by the test. The readers then fetch rows, stored
 * events and file-system ids through the fixture's database, the one the worker is pointed at.
 */
#include "ForceSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "synchronizer/CSyncBookkeeping.h"

#include <QSqlQuery>
#include <QVariant>

using namespace ArchiverTest;

namespace ForceTest {

CForceSynchronizer::CForceSynchronizer(const CArchiverFixture &fixture, CSynchronizer *queue)
    : CFSJobSynchronizer(nullptr, queue)
{
    setDataBaseName(fixture.dataBaseName());
}

bool CForceSynchronizer::processCreateDirectoryEvent(CEventFolderCreated *event)
{
    // Everything is copied by value, because the event may not be used after the release below.
    SHandledEvent seen;
    seen.classTypeID = event->getClassTypeID();
    seen.creatorType = event->getCreatorType();
    seen.spaceID = event->getSpaceID();
    seen.eventID = event->getEventID();
    seen.globalSpaceID = event->getGlobalSpaceID();
    seen.globalID = event->getGlobalID();
    seen.parentGlobalID = event->getParentGlobalID();
    seen.globalUserID = event->getGlobalUserID();
    seen.globalCreatorID = event->getGlobalCreatorID();
    // Without file info, path and name stay empty and the time stamp stays invalid.
    if (CEventFileInfo *info = event->getFileInfo()) {
        seen.path = info->getFilePath();
        seen.name = info->getFileName();
        seen.timeStamp = info->getFileTimeStamp();
    }
    handled.append(seen);
    context().bookkeeping().releaseEventKeepRow(event);
    // The event has been released whichever answer is given.
    return answer;
}

QStringList eventInRows(const CArchiverFixture &fixture, quint32 spaceID)
{
    return fixture.db().rows(QStringLiteral(
        "SELECT ID, Flags, CreatorID, EventStatus FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID")
                                 .arg(spaceID));
}

// A missing row, a failed query and an event of another class all give an empty string.
QString storedEvent(const CArchiverFixture &fixture, quint32 eventID)
{
    QSqlQuery query(fixture.db().admin());
    query.prepare(QStringLiteral("SELECT Event FROM tbl_eventin WHERE ID = :id"));
    query.bindValue(QStringLiteral(":id"), eventID);
    if (!query.exec() || !query.next())
        return QString();
    ISerializable *object = ASerializeFactory().readFromByteArray(query.value(0).toByteArray());
    CEventFolderCreated *event = dynamic_cast<CEventFolderCreated *>(object);
    if (!event) {
        ASerializeFactory::discard(object);
        return QString();
    }
    CEventFileInfo *info = event->getFileInfo();
    // Type 9, path /a, name docs, id G2 and parent G1 read "9|/a|docs|G2|G1"; without file info
    // the second and third fields are empty.
    const QString text
        = QStringLiteral("%1|%2|%3|%4|%5")
              .arg(uint(event->getClassTypeID()))
              .arg(info ? info->getFilePath() : QString(), info ? info->getFileName() : QString(),
                  event->getGlobalID(), event->getParentGlobalID());
    // Comes after the text is built, since info belongs to the event.
    IGuardedEmit::deleteEvent(event);
    return text;
}

quint64 storedFSID(const CArchiverFixture &fixture, quint32 id)
{
    // IFNULL turns a NULL id into 0, the same result as for a missing row.
    const QStringList rows
        = fixture.db().rows(QStringLiteral("SELECT IFNULL(FSID, 0) FROM tbl_file WHERE ID = %1").arg(id));
    return rows.isEmpty() ? 0 : rows.first().toULongLong();
}

} // namespace ForceTest

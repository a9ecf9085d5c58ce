/*
 * Seeds a file with a version conflict, renders its state as short lines, stores an event that
 * ignores the conflict and records what the worker emits meanwhile. seedConflict comes first,
 * since it fills the SPurgeFile whose ids conflictState and ignoreEvent use. A CEmitRecorder has
 * to exist before the worker runs, because it sees only what is emitted after its connections are
 * made.
 */
#include "IgnoreConflictSupport.h"

#include "GuiSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "dbapi/CDBAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"

namespace ConflictTest {

const char *const C_OTHER_DEVICE = "DEVICE-OTHER-MEMBER";

bool seedConflict(ArchiverTest::CArchiverFixture &fixture, quint32 spaceId, const QByteArray &globalSpaceId,
    const QString &name, PurgeTest::SPurgeFile &out, bool conflicted)
{
    // Space and name both enter the id: a file in space 7 gets "C7X" and the hash of its name, so
    // the same name in two spaces gives two ids.
    const QByteArray id = "C" + QByteArray::number(spaceId) + "X" + QByteArray::number(qHash(name));
    if (!PurgeTest::seedFile(fixture, spaceId, globalSpaceId, QStringLiteral("/docs/"), name, id, 3, out))
        return false;
    if (!conflicted)
        return true;
    // The second and third versions both get the first as parent, which forms the fork. With
    // version ids 40, 41 and 42 the rows are 41 under 40 and 42 under 40, shown by conflictState
    // as "2<1 open" and "3<1 open".
    for (int child : {1, 2}) {
        if (!fixture.db().exec(
                QStringLiteral("INSERT INTO tbl_parentversion (SpaceID, FileID, VersionID, ParentID, "
                               "Flags, DisplayParentID, ClonedVersionID) VALUES (%1, %2, %3, %4, 0, "
                               "%4, 0)")
                    .arg(spaceId)
                    .arg(out.fileId)
                    .arg(out.versionIds.at(child))
                    .arg(out.versionIds.at(0))))
            return false;
    }
    // OR sets the bit of value 4 and leaves the file's other flags alone.
    return fixture.db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = Flags | 4 WHERE ID = %1").arg(out.fileId));
}

QStringList conflictState(ArchiverTest::CArchiverFixture &fixture, const PurgeTest::SPurgeFile &file)
{
    QStringList state;
    // The mask 6 keeps the bits of value 2 and 4 only: Flags 5 is shown as "flags 4".
    state << QStringLiteral("flags %1")
                 .arg(fixture.db().count(
                     QStringLiteral("SELECT Flags & 6 FROM tbl_file WHERE ID = %1").arg(file.fileId)));
    const QStringList edges = fixture.db().rows(QStringLiteral(
        "SELECT VersionID, ParentID, Flags FROM tbl_parentversion WHERE FileID = %1 ORDER BY ID")
                                                    .arg(file.fileId));
    // Turns a row id into its place in versionIds, counted from 1, so that expected texts do not
    // depend on database ids. An unknown id gives 0, as indexOf returns -1.
    auto number
        = [&](const QString &id) { return QString::number(file.versionIds.indexOf(id.toUInt()) + 1); };
    for (const QString &edge : edges) {
        const QStringList parts = edge.split(QLatin1Char('|'));
        // A row that does not split into three parts is kept as it is, so it shows up in the
        // comparison instead of vanishing.
        if (parts.size() != 3) {
            state << edge;
            continue;
        }
        state << QStringLiteral("%1<%2 %3")
                     .arg(number(parts.at(0)), number(parts.at(1)),
                         parts.at(2) == QLatin1String("0") ? QStringLiteral("open")
                                                           : QStringLiteral("resolved"));
    }
    return state;
}

CEventVersionConflictIgnored *ignoreEvent(ArchiverTest::CArchiverFixture &fixture,
    const PurgeTest::SPurgeFile &file, const QStringList &globalVersionIds,
    const QList<unsigned int> &localIds, bool own, const QString &relatedFileGlobalId)
{
    auto *event = new CEventVersionConflictIgnored();
    event->setSpaceID(file.spaceId);
    event->setGlobalSpaceID(QString::fromLatin1(file.globalSpaceId));
    // isNull, not isEmpty: a null string selects the file's own id, while an empty but non-null
    // one is sent as given.
    event->setRelatedFileGlobalID(
        relatedFileGlobalId.isNull() ? QString::fromLatin1(file.globalId) : relatedFileGlobalId);
    event->setRelatedFileLocalID(file.fileId);
    event->setConflictedVersionGlobalIDs(globalVersionIds);
    event->setConflictedVersionLocalIDs(localIds);
    // Type and device id change together, and both have to be set before the event is serialised
    // below.
    event->setCreatorType(own ? 6 : 0);
    event->setGlobalCreatorID(QString::fromLatin1(own ? ArchiverTest::C_TEST_DEVICE_ID : C_OTHER_DEVICE));
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventId = 0;
    // A failed insert still returns the event, with id 0, so the caller can tell by the id. The
    // stored bytes were written before the row id was known.
    if (!fixture.db().api().insertEventIn(
            file.spaceId, bytes, eventId, 0, event->getGlobalCreatorID().toLatin1(), 1))
        eventId = 0;
    event->setEventID(eventId);
    return event;
}

// Direct connections run the slots inside the emit, on the emitting thread, so the lists are
// complete when the worker's call returns and no event loop is needed. The two signals that carry
// an event go through CGuardedHandOver, the others through a plain connect.
CEmitRecorder::CEmitRecorder(CFSJobSynchronizer *worker)
{
    CGuardedHandOver::connect(
        worker, &CFSJobSynchronizer::newHistoryEvent, this, &CEmitRecorder::onHistory, Qt::DirectConnection);
    CGuardedHandOver::connect(
        worker, &CFSJobSynchronizer::newEvent, this, &CEmitRecorder::onNewEvent, Qt::DirectConnection);
    connect(worker, &CFSJobSynchronizer::doUpdateVersionsByPath, this, &CEmitRecorder::onVersions,
        Qt::DirectConnection);
    connect(
        worker, &CFSJobSynchronizer::eventOutStarted, this, &CEmitRecorder::onStarted, Qt::DirectConnection);
}

void CEmitRecorder::onHistory(AEvent *event)
{
    if (!event)
        return;
    history << GuiTest::describe(event);
    // Each slot that receives an event lets go of it itself; the description has to be taken
    // first, as the event may be gone after this.
    IGuardedEmit::deleteEvent(event);
}

void CEmitRecorder::onNewEvent(AEvent *event)
{
    if (!event)
        return;
    sent << GuiTest::describe(event);
    IGuardedEmit::deleteEvent(event);
}

void CEmitRecorder::onVersions(quint32, const QString &path)
{
    versionRefreshes << path;
}

void CEmitRecorder::onStarted(quint32 classTypeId)
{
    started << classTypeId;
}

} // namespace ConflictTest

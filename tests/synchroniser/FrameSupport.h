#pragma once

// Helpers of the received-event frame and folder-creation tests: a worker that opens the frame's
// shared steps to the test, received folder events, incoming rows, and whole-tree and row
// listings that one comparison checks as a whole.

#include "ArchiverSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSynchronizer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class AEvent;
class CEventFolderCreated;
class CEventsFile;

namespace FrameTest {

// The device id of another member (hex, as the id generator makes them).
extern const char *const C_OTHER_DEVICE_ID;

// The worker under test on the test's database.
class CFrameWorker : public CFSJobSynchronizer
{
    Q_OBJECT

public:
    CFrameWorker(const ArchiverTest::CArchiverFixture &fixture, CSynchronizer *queue);

    using EDiskParent = CSyncFrame::EDiskParent;
    using SFramePlace = CSyncFrame::SFramePlace;
    static const EDiskParent cInside = CSyncFrame::eDiskParentInside;
    static const EDiskParent cMissing = CSyncFrame::eDiskParentMissing;
    static const EDiskParent cOutside = CSyncFrame::eDiskParentOutside;
};

// Fills what every received file event carries: space, another member as its creator (type 0,
// C_OTHER_DEVICE_ID), the ids, and a file info of path, name and `fileTime`.
void fillReceived(CEventsFile *event, quint32 spaceID, const QString &globalSpaceID, const QString &globalID,
    const QString &parentGlobalID, const QString &path, const QString &name, const QDateTime &fileTime);

// A folder-created event as another member sends it (creator type 0, C_OTHER_DEVICE_ID); one
// reference, the caller's.
CEventFolderCreated *receivedFolder(quint32 spaceID, const QString &globalSpaceID, const QString &globalID,
    const QString &parentGlobalID, const QString &path, const QString &name);
// Writes the event into tbl_eventin (status 1) and gives it the row's id; the id, 0 on failure.
quint32 storeEventIn(ArchiverTest::CArchiverFixture &fixture, AEvent *event);
// EventStatus of an incoming row; -1 when it is gone.
int eventInStatus(ArchiverTest::CArchiverFixture &fixture, quint32 eventID);
// Every entry below `folder`, sorted, as "d a/", "f a/b.txt (3)" or "l a/c -> target", links not
// followed.
QStringList tree(const QString &folder);
// The space's tbl_file rows, sorted: "Path|Name|GlobalID|Flags|CurrentVersionInFSID|FSID|NameConfirmed".
QStringList fileRows(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID);
// The stored node number of the row with the global id; 0 when none.
quint64 storedFSID(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, const QByteArray &globalID);

// The set-up of the received-event tests: the fixture with a folder "outside" every space, one
// queue for the whole run, and a space of its own for every test.
class CSpaceBench
{
protected:
    virtual ~CSpaceBench();

    // Registers the payload types and opens the fixture on database `name`, the queue and the
    // folder "outside"; whether all of them are usable.
    bool openBench(const char *name);
    // Lets go of the queue, then the fixture.
    void closeBench();
    QString root() const { return m_Fixture->spaceRoot(m_Space); }
    // Everything below the folder "outside" the spaces, as tree() lists it.
    QStringList outside() const;

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    quint32 m_Space = 0;
    int m_SpaceCount = 0;
    int m_LiveObjects = 0;
};

} // namespace FrameTest

#pragma once

// Helpers of the forced-folder tests: a job synchroniser whose folder-creation handler records what
// it was handed, and readers of the incoming-event rows and folder rows of a space.

#include "ArchiverSupport.h"
#include "BookkeepingSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CSynchronizer;

namespace ForceTest {

// What the folder-creation handler was handed, read off the event while it held it.
struct SHandledEvent
{
    quint32 classTypeID = 0;
    quint32 creatorType = 0;
    quint32 spaceID = 0;
    quint32 eventID = 0;
    QString globalSpaceID;
    QString globalID;
    QString parentGlobalID;
    QString globalUserID;
    QString globalCreatorID;
    QString path;
    QString name;
    QDateTime timeStamp;
};

// The worker under test, on the test's database, with the folder-creation handler of a received
// event put in by the test: it records the event, lets go of it while its row stays (so the test
// can read the row) and answers `answer`.
class CForceSynchronizer : public CFSJobSynchronizer
{
    Q_OBJECT

public:
    CForceSynchronizer(const ArchiverTest::CArchiverFixture &fixture, CSynchronizer *queue);

    bool processCreateDirectoryEvent(CEventFolderCreated *event) override;

    QList<SHandledEvent> handled;
    bool answer = true;
};

// The incoming-event rows of a space, in id order, each as "ID|Flags|CreatorID|EventStatus".
QStringList eventInRows(const ArchiverTest::CArchiverFixture &fixture, quint32 spaceID);
// The class type id and folder name of the event stored in an incoming row ("" when unreadable),
// as "classTypeID|path|name|globalID|parentGlobalID".
QString storedEvent(const ArchiverTest::CArchiverFixture &fixture, quint32 eventID);
// Writes the space's sync status and reloads the space facade.
using BookkeepingTest::setSyncStatus;
// The stored file-system id of a row (0 when none).
quint64 storedFSID(const ArchiverTest::CArchiverFixture &fixture, quint32 id);

} // namespace ForceTest

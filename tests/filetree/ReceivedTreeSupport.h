#pragma once

// Helpers of the tests on applying received deletions, undeletions, renames
// and moves: the access object under test, events built from short texts,
// the file rows as text, whole-table snapshots and the fault sweep.

#include "DBAPITestSupport.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>

class AEvent;
class CException;

namespace ReceivedTreeTest {

// This installation's device id during the tests, and another member's.
extern const QString cThisDevice;
extern const QString cOtherDevice;

// Sets this installation's device id (once per test executable).
void setUpDevice();

// Events live on the heap and go with their last holder.
template <class E> using EventPtr = std::unique_ptr<E, IGuardedEmit::Releaser>;
template <class E> EventPtr<E> makeEvent()
{
    return EventPtr<E>(new E());
}

// The access object under test, on the fixture's database.
std::unique_ptr<CDBFileSystemAPI> makeApi(const DBAPITest::CFixture &fixture);

// Common fields of a received file event: space, own and parent global ids,
// the place the sender knew, and the creator ("other" device, type 0 unless
// set). Returns the event for chaining.
void setUpEvent(AEvent *event, unsigned int spaceID, const QString &globalID, const QString &parentGlobalID,
    const QString &path, const QString &name);

// "fs|<message>|<sub-text>", "dir|<message>", "api|<p>/<s>|<sub-text>",
// "other|<message>" or "" for no exception. The connection's name in a
// message reads as "{conn}".
QString describe(const CException *e, const QString &connectionName);

// The file rows of a space but its root, by ID:
// "<global id>|<Path>|<Name>|<Flags>|<TrashTime>|<CurrentVersionInFSID>|<NameConfirmed>",
// NULL as "~".
QStringList files(const DBAPITest::CFixture &fixture, unsigned int spaceID);
// One row of files() for a global id.
QString fileRow(const DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &globalID);
// `before` with each row of `changes` in place of the row of the same entry
// (the first field, the global id, names it).
QStringList changed(QStringList before, const QStringList &changes);
// Trash times from `from` to `to` (the run of a call, database time) read
// "{now}" in rows of files().
QStringList nowMasked(QStringList rows, double from, double to);
// Every table a received tree operation writes, whole.
QStringList snapshot(const DBAPITest::CFixture &fixture);

// The frame of the received tree tests: the two spaces, this installation's
// device id and the access object under test.
class CReceivedTreeTest : public DBAPITest::CTwoSpaceTest
{
protected:
    // Makes the database, sets the device id (after the database: the global
    // data must see the test server home) and the access object.
    bool open(const char *testName);
    QString conn() const;
    // describe() of the exception, else the call's answer as "true"/"false".
    QString outcome(const CException *e, bool result) const;
};

// Runs `operation` with the n-th step of its transaction failing, for n = 0
// (the start), 1, 2, ... until a run meets no fault. Every failed run must
// raise, leave no transaction open and leave snapshot() as it was. The clean
// run's answer goes to `result`, the number of failed runs to `faults`.
// Check QTest::currentTestFailed() afterwards.
void faultSweep(const DBAPITest::CFixture &fixture, CDBConnection &connection,
    const std::function<bool()> &operation, bool &result, int &faults);

} // namespace ReceivedTreeTest

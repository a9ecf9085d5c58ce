#pragma once

// Helpers of the tests on recorded local renames, deletions and moves: the
// file rows as text, the outgoing events read back from tbl_eventout, the
// errors described in one line and the fault sweep of the operations.

#include "DBAPITestSupport.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace LocalChangeTest {

// A reader-made event, released the way events are.
struct SEventReleaser
{
    void operator()(ISerializable *object) const { ASerializeFactory::discard(object); }
};
using EventHolder = std::unique_ptr<ISerializable, SEventReleaser>;

// Every tbl_file row of the space but the root as
// "<global id>|<Path>|<Name>|<Flags>|<NameConfirmed>|<TrashTime or ~>", by id.
QStringList fileRows(const DBAPITest::CFixture &fixture, unsigned int spaceID);
// `before` with each row of `changes` in place of the row of the same global id.
QStringList changedRows(QStringList before, const QStringList &changes);

// The tbl_eventout rows as "<ID>|<SpaceID>|<EventStatus>", by id.
QStringList eventOutRows(const DBAPITest::CFixture &fixture);
// The stored event of row `eventID`, decoded; null when there is none.
EventHolder storedEvent(const DBAPITest::CFixture &fixture, unsigned int eventID);

// "<class>|<message>|<primary>/<secondary>|<sub-text>" of an exception;
// "" for none. The class is one of CDBDirectoryExists, CDBFileSystemException,
// CDBAPIException or CException.
QString describe(const CException *e);

// Releases the events of a list.
void releaseEvents(QList<AEvent *> &events);

// The frame of the local change tests: the two spaces, space A known by the
// global id "GS-A" (space B by none), and the connection's name for messages.
class CLocalChangeTest : public DBAPITest::CTwoSpaceTest
{
protected:
    // Makes the database and the access object, and opens its connection
    // (which takes its name when it first opens); false on failure.
    bool open(const char *testName);
    // Seeds both spaces anew and installs the global-id look-up.
    bool seed(const QList<DBAPITest::SSeed> &a, const QList<DBAPITest::SSeed> &b);
    // Removes the look-up and lets go of the access object and the database.
    void close();

    // A's file rows, "--", B's file rows, then the outgoing queue.
    QStringList snapshot() const;
    // `text` with the connection's name in its last placeholder.
    QString conn(const QString &text) const { return text.arg(m_ConnectionName); }

    QString m_ConnectionName;
};

// Fails statement 1, 2, ... of `call` in turn (the transaction start is
// spared) until the call succeeds; after every failure `snapshot` must be as
// before, no transaction open and the list empty. Gives the number of the
// first statement that no longer failed the call (statements + 1), 0 when a
// failure left something behind.
int faultSweep(CDBFileSystemAPI &api, const std::function<QStringList()> &snapshot,
    const std::function<void(QList<AEvent *> &)> &call);

} // namespace LocalChangeTest

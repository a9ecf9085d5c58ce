#pragma once

// Helpers of the tests of local recordings: a file-tree access object on the
// fixture's database, a space global-id look-up, the outgoing queue decoded
// with the event classes, one-line descriptions of events for comparisons and
// a snapshot of the tree tables for the fault sweeps.

#include "DBAPITestSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Verifies that `expr` returns true without raising; a raised exception's
// text becomes the failure message.
#define QV_VERIFY_RECORDED(expr)                                                                             \
    do {                                                                                                     \
        bool recorded_ = false;                                                                              \
        auto raised_ = TestSupport::thrown([&] { recorded_ = (expr); });                                     \
        QVERIFY2(!raised_, raised_ ? raised_->what() : "");                                                  \
        QVERIFY(recorded_);                                                                                  \
    } while (false)

namespace LocalCreateTest {

using EventPtr = std::unique_ptr<AEvent, IGuardedEmit::Releaser>;

// The global id the installed look-up gives a space: "SPACE-<id>"; spaces
// from cUnknownSpace on are unknown to it.
const unsigned int cUnknownSpace = 1000000;
QString globalSpaceID(unsigned int spaceID);
// Installs that look-up (idempotent).
void installSpaceGlobalIDLookup();

std::unique_ptr<CDBFileSystemAPI> newFileSystemAPI(const DBAPITest::CFixture &fixture, const QString &tag);

// One queued outgoing event.
struct SQueued
{
    unsigned int id = 0;
    unsigned int status = 0;
    EventPtr event;
};
// The space's tbl_eventout rows by ID, each decoded (null when unreadable).
std::vector<SQueued> queuedEvents(const DBAPITest::CFixture &fixture, unsigned int spaceID);

// "<class id>|space|event id|global space|user|creator type|creator device|
// local id|local parent|path|name|time|mtime|size|compressed|..." with the
// version events' ids at the end.
QString describe(AEvent *event);
// The same with the event id left out (the queued bytes are written before
// the queue row, and so its id, exists).
QString describeWithoutEventID(AEvent *event);

// Every row of tbl_file, tbl_version, tbl_parentversion and tbl_eventout.
QStringList treeSnapshot(const DBAPITest::CFixture &fixture);

// What a failed run of a fault sweep left wrong: "" when the injected fault
// (server error 1105) reached the caller and no event was handed back.
QString faultLeftovers(const CException &e, const QList<AEvent *> &events);

// Releases the events of a list and empties it.
void releaseAll(QList<AEvent *> &events);

} // namespace LocalCreateTest

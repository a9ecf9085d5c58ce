#pragma once

// Set-up shared by the handler tests: spaces, workers whose own connection fails at a chosen
// statement, the space's exchange folders, a receiver that lets go of every history copy, and the
// hand-over of an event to its handler under a hold of the test's.

#include "ArchiverSupport.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <memory>

class AEvent;
class CDBConnection;
class CFileSystemScanJob;

namespace SyncTest {

// A new space `name` with `globalSpaceID`; its id, 0 on failure.
quint32 addSpace(
    ArchiverTest::CArchiverFixture &fixture, const QString &name, const QByteArray &globalSpaceID);

// A new space with its folder row "/docs/" (global id "DOCS-1"); the space's id, 0 when either
// failed, and the folder row's id in `docsID`.
quint32 addSpaceWithDocs(ArchiverTest::CArchiverFixture &fixture, const QString &name,
    const QByteArray &globalSpaceID, quint32 *docsID = nullptr);

// The error every injected statement fault reports.
QSqlError injectedFault();

// Statement number `n` (0-based, counted in `calls` over all the worker's connections) fails;
// `fired` tells whether it did.
void failStatementAt(
    CFSJobSynchronizer &worker, int n, const std::shared_ptr<int> &calls, const std::shared_ptr<bool> &fired);

// Statement number `failing` (read at each statement, -1: none) fails, counted in `calls`; `fired`
// tells whether it did. The three must outlive the worker.
void failPlannedStatement(CFSJobSynchronizer &worker, const int &failing, int &calls, bool &fired);

// The connection of a worker whose database is not made yet: made now.
CDBConnection *freshWorkerConnection(CFSJobSynchronizer &worker);

// Statement number `failing` (0-based, counted in `calls`) of `connection` fails; `fired` tells
// whether it did. The three must outlive the hook (clear it with an empty FaultHook).
void failConnectionStatementAt(CDBConnection &connection, const int &failing, int &calls, bool &fired);

// A worker of `queue` on the fixture's database whose statements fail as failPlannedStatement says.
std::unique_ptr<CFSJobSynchronizer> newPlannedFaultWorker(const ArchiverTest::CArchiverFixture &fixture,
    CSynchronizer *queue, const int &failing, int &calls, bool &fired);

// The space's exchange folders below `root`, as a running program keeps them.
bool makeExchangeFolders(const QString &root);

// Counts the history copies and lets go of each, as a real receiver does.
class CHistoryCounter : public QObject
{
    Q_OBJECT

public:
    QList<int> classTypes;
    // Of each rename or move, the place before and after as its history entry names them:
    // "<path><name> > <new path><new name>".
    QStringList relocations;
    // The texts of the error entries (an event given up, a damaged blob).
    QStringList errors;

public slots:
    void onNewHistoryEvent(AEvent *event);
};

// Lets `counter` take every history copy the worker hands out.
void connectHistory(CFSJobSynchronizer &worker, CHistoryCounter &counter);

// The set-up of the tests of one handler on a plain worker: the fixture, a space of its own for
// every test, the worker on a queue of its own whose statement number m_Failing fails (-1: none),
// and the guarded objects alive when the test began.
class CPlainWorkerBench
{
protected:
    virtual ~CPlainWorkerBench();

    // Registers the payload types and opens the fixture on database `name`; whether it is usable.
    bool openFixture(const char *name);
    // Notes the live guarded objects and adds the space "<name><n>" with the global id
    // "<globalPrefix><n>", n counting the tests; whether it was added.
    bool openSpace(const QString &name, const QByteArray &globalPrefix);
    // A queue and a worker of the test's own, no fault planned.
    void openWorker();
    // Lets go of the worker, then its queue.
    void closeWorker();

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CFSJobSynchronizer> m_Worker;
    quint32 m_Space = 0;
    QByteArray m_GlobalSpace;
    int m_LiveAtStart = 0;
    int m_Counter = 0;
    int m_Failing = -1;
    int m_Calls = 0;
    bool m_Fired = false;
};

// Hands `event` to `handler` with one extra hold of the test's, which it lets go of again; whether
// the handler let go of exactly its own reference or, with `expectKept` (a success of this
// program's GUI), kept it for its caller (released here).
template <class TEvent, class THandler>
bool handOver(TEvent *event, bool *result, THandler handler, bool expectKept = false)
{
    event->onEmitting(1);
    *result = handler(event);
    const int count = event->getConnectionCount();
    IGuardedEmit::deleteEvent(event);
    if (!expectKept)
        return count == 1;
    if (count != 2)
        return false;
    IGuardedEmit::deleteEvent(event);
    return true;
}

// The bytes of the file at `path`, "<missing>" when it cannot be read.
QByteArray readBytes(const QString &path);

// The user's entries below a space folder (its hidden folder left out), by what they hold, links
// not followed: "file:<hex of the content>", "link:<name of the target>", "fifo".
QStringList userEntries(const QString &root);

// Takes what a worker hands out (history copies, outgoing events, scan jobs) and lets go of each,
// as real receivers do.
class CWorkerSink : public QObject
{
    Q_OBJECT

public:
    QList<int> history;
    int sent = 0;
    QStringList scans;

    void clear();

public slots:
    void onNewHistoryEvent(AEvent *event);
    void onNewEvent(AEvent *event);
    void onScanJob(CFileSystemScanJob *job);
};

// Lets `sink` take the worker's history copies and scan jobs, and with `outgoing` its outgoing
// events too.
void connectSink(CFSJobSynchronizer &worker, CWorkerSink &sink, bool outgoing);

// A file row <folder><name> (`globalID`, `flags`) with one version "<globalID>-V1" of `content`'s
// size, recorded as current when `current`, and in the folder only when `inFolder`; on disk as
// `disk` says: "same" (`content` at `modified`), "size" (more bytes), "time" (an hour later),
// "placeholder", anything else nothing.
void seedFileWithVersion(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, const QString &folder,
    const QString &name, const QByteArray &globalID, bool current, bool inFolder, const QString &disk,
    const QByteArray &content, const QDateTime &modified, unsigned int flags = 0);

} // namespace SyncTest

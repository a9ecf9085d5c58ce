// The result handlers of uploads and deletes on the private database server: every
// classified error against a blob upload and a message package (message, tries left, space
// error, rows), the unclassified failure, the completions of blobs and packages, and every
// error against a delete.
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "JobQueueSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace JobQueueTest;

namespace {

// Commands whose operation is only the mark of having started: the handlers under test see
// the queue, the tables and the signals, never a network.
template <typename Base> class CResultCommand : public Base
{
public:
    // Fixed answer, so the manager meets a package with content whatever the test has filled in.
    bool isEmptyMessage() const override { return false; }
    // The base is a template parameter, so the inherited method is found only through this->;
    // without it the name would not be looked up in the base.
    void startTransfer() override { this->markStarted(); }
    void abort() override { }
    // Counts the calls instead of rewinding anything. The tests expect one call after a whole-file
    // mismatch and none after other errors.
    void reset() override { ++m_Resets; }
    bool hostDontSupportRangeRequest() const override { return false; }
    int m_Resets = 0;
};

using CResultBlob = CResultCommand<CTransferCommandUploadBlob>;
using CResultPackage = CResultCommand<CTransferCommandSendMessages>;
using CResultDelete = CResultCommand<CTransferCommandDeleteBlob>;

// The manager with the result slots in reach.
class CResultManager : public CTransferManager
{
public:
    using CTransferManager::CTransferManager;
    using CTransferManager::onDeleteFailed;
    using CTransferManager::onDeleteFailedInternal;
    using CTransferManager::onDeleteFinished;
    using CTransferManager::onUploadFailed;
    using CTransferManager::onUploadFailedInternal;
    using CTransferManager::onUploadFinished;
};

// Expected effect of an error on the space, used as a column of classifiedFailure. The last two
// values both mark the space and make its other job wait. They differ in the failing job: with
// eOwnFailure its global ID is listed in failedUploads, with eWholeSpace the job itself carries
// the space error flag.
enum ESpaceError
{
    // The space stays unmarked, so its second job takes over the freed slot at once.
    eNoSpaceError = 0,
    eOwnFailure = 1, // the job is recorded as failing on its own and keeps trying
    eWholeSpace = 2 // the job waits with the space's others
};

// One emission of doTransferMessage unpacked into plain values, so that tests can compare its
// parts with their int columns.
struct SMessage
{
    // Stands for a message that was not there: messageAt leaves this default when the index is
    // past the last emission.
    int code = -100;
    QString globalID;
    quint32 spaceID = 0;
    quint32 count = 0;
    quint32 max = 0;
};

// The arguments are read by position, in the order code, global ID, space ID, count, maximum. A
// changed signal signature has to be followed here. An index past the end gives a default message
// instead of an access outside the spy's list.
SMessage messageAt(const QSignalSpy &spy, int index)
{
    SMessage m;
    if (index >= spy.size())
        return m;
    const QList<QVariant> args = spy.at(index);
    // The variant holds the enum type of the signal, so it is taken out as that type first and
    // turned into an int afterwards.
    m.code = int(args.at(0).value<CTransferManager::TTransferMessage>());
    m.globalID = args.at(1).toString();
    m.spaceID = args.at(2).toUInt();
    m.count = args.at(3).toUInt();
    m.max = args.at(4).toUInt();
    return m;
}

// Keeps the order of emission, which is why classifiedFailure can take the first entry as the
// job's own message and the last as the one repeated for the space. The result is empty when the
// job was not mentioned.
QList<SMessage> messagesFor(const QSignalSpy &spy, const QString &globalID)
{
    QList<SMessage> out;
    for (int i = 0; i < spy.size(); ++i) {
        const SMessage m = messageAt(spy, i);
        if (m.globalID == globalID)
            out.append(m);
    }
    return out;
}

// Takes the events the manager sent to the history and releases them.
QList<AEvent *> takeEvents(QSignalSpy &spy)
{
    // The pointers pass to the caller together with the spy's shares, so each call has to be
    // followed by releaseEvents once the events have been looked at.
    QList<AEvent *> events;
    for (const QList<QVariant> &args : qAsConst(spy))
        events.append(args.at(0).value<AEvent *>());
    // The spy must forget the pointers here: a second call would otherwise return the same events
    // and their shares would be given back twice.
    spy.clear();
    return events;
}

// Gives back one share per event. A plain delete would destroy an event that another receiver may
// still hold.
void releaseEvents(const QList<AEvent *> &events)
{
    for (AEvent *event : events)
        IGuardedEmit::deleteEvent(event);
}

// A receiver of the history signal linked the way the reader-writer links it (a guarded link):
// it keeps a watch on each event and gives its share back at once.
class CHistoryReceiver : public QObject
{
    Q_OBJECT

public:
    void onEvent(AEvent *event)
    {
        // The watch has to be set before the share is given back, because the event may be
        // destroyed by that call if no one else holds it.
        m_Events.append(QPointer<AEvent>(event));
        IGuardedEmit::deleteEvent(event);
    }
    // A QPointer turns null when its object is destroyed, so an entry tells later whether the
    // event is still alive without holding a share of it.
    QList<QPointer<AEvent>> m_Events;
};

} // namespace

// Each test writes its table rows, builds commands with the same global IDs, lets startFirst bring
// the first one into transfer, and then calls a result slot directly with the command ID. What
// follows is read from the command, the tables, the slot manager and the spies. The fixture lives
// for the whole run, while the manager and the spies are rebuilt before each test and each data
// row.
class TstUploadResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void classifiedFailure_data();
    void classifiedFailure();
    void wholeFileRestartIsBounded();
    void fatalErrorDropsEmptyBlob();
    void unclassifiedFailure_data();
    void unclassifiedFailure();
    void finishedBlob_data();
    void finishedBlob();
    void finishedBlobHandsOverToPackage();
    void finishedPackage_data();
    void finishedPackage();
    void finishLiftsSpaceError();
    void historyEventOfGuardedLinkIsReleased_data();
    void historyEventOfGuardedLinkIsReleased();
    void resultWithoutJob();
    void deleteResults_data();
    void deleteResults();
    void deleteFinished();
    void restoreReport_data();
    void restoreReport();

private:
    CQueueFixture &f() { return *m_F; }
    // Inserts an outgoing transfer and returns its ID, or 0 when the insert fails, which is why
    // callers can check the result with QVERIFY. Position 7 is neither the start nor a value the
    // handlers are expected to write, so an untouched row can be told from one set back to 0.
    unsigned int addRow(unsigned int space, const QString &file, int position = 7);
    // Queues `command` (and a second upload of the space when `other`), starts it through the
    // scheduling pass and clears the spies.
    void startFirst(
        const QSharedPointer<ATransferCommand> &command, const QSharedPointer<ATransferCommand> &other);
    // Returns the concrete type, so a test can reach members such as m_Resets that
    // ATransferCommand does not offer.
    template <typename C>
    QSharedPointer<C> upload(quint64 id, const QString &gid, unsigned int row, qint64 size);
    // Gives the row as "position|status", for example "7|42", and an empty list when the row is
    // gone.
    QStringList rowsOf(unsigned int row);
    void resetSpies();

    // Declared before the manager and the spies so that it is destroyed after them: members go in
    // reverse order, and the manager works on this fixture's database.
    std::unique_ptr<CQueueFixture> m_F;
    std::unique_ptr<CResultManager> m_M;
    std::unique_ptr<QSignalSpy> m_Messages;
    std::unique_ptr<QSignalSpy> m_Counts;
    std::unique_ptr<QSignalSpy> m_History;
    std::unique_ptr<QSignalSpy> m_Removed;
    // Both space IDs are assigned anew by init, so they must not be kept from one test to the
    // next.
    unsigned int m_Space = 0;
    unsigned int m_DavSpace = 0;
};

void TstUploadResults::initTestCase()
{
    // QSignalSpy can record an argument of a pointer type only when that type is known to the meta
    // type system, so this comes before the history spy is made.
    qRegisterMetaType<AEvent *>("AEvent*");
    m_F = std::make_unique<CQueueFixture>("uploadresults");
    QVERIFY(m_F->isValid());
    // The online state is a precondition for all tests here. Checking it once stops the run early
    // instead of letting every start fail later.
    CIniFileSettings::instance()->setOnlineState(true);
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eOnline);
}

// Goes from the dependent to the independent: the spies with their event shares, the manager they
// watch, and last the fixture with the database.
void TstUploadResults::cleanupTestCase()
{
    resetSpies();
    m_M.reset();
    m_F.reset();
}

// The history spy holds a share of every event it caught: it gives them back before it goes.
void TstUploadResults::resetSpies()
{
    // The pointer is null before the first init, so the function can be called when there is
    // nothing to release yet.
    if (m_History)
        releaseEvents(takeEvents(*m_History));
    m_Messages.reset();
    m_Counts.reset();
    m_History.reset();
    m_Removed.reset();
}

// Runs before every data row as well. The old manager must be gone before the tables are emptied
// under it, and the new one is made after the spaces are stored and loaded.
void TstUploadResults::init()
{
    resetSpies();
    m_M.reset();
    QVERIFY(f().clear());
    // The slot manager is a singleton that outlives the manager. A slot still taken by the
    // previous test would keep the next first job from starting.
    CSlotManager::instance()->clear();
    // Two ports: one transfer at a time, so the space's second upload stays queued.
    CSlotManager::instance()->setSlotCount(2);
    m_Space = f().addSpace(QStringLiteral("own"),
        {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:9/own/")}, {QStringLiteral("DepotType"), 2}});
    // Has no settings of its own here and serves the WebDAV row of finishedPackage. The other
    // tests work on m_Space.
    m_DavSpace = f().addSpace(QStringLiteral("dav"));
    QVERIFY(m_Space && m_DavSpace);
    // Comes after both inserts, so the load finds both spaces.
    f().loadSpaces();
    m_M = std::make_unique<CResultManager>(nullptr, f().db().dataBaseName());
    // The spies are attached before any job is queued, so nothing is missed; startFirst then
    // discards what the start itself emitted.
    m_Messages = std::make_unique<QSignalSpy>(m_M.get(), &CTransferManager::doTransferMessage);
    m_Counts = std::make_unique<QSignalSpy>(m_M.get(), &CTransferManager::doNewTransferCount);
    m_History = std::make_unique<QSignalSpy>(m_M.get(), &CTransferManager::doNewEventForHistory);
    m_Removed = std::make_unique<QSignalSpy>(m_M.get(), &CTransferManager::doRemoveTransferEntry);
}

// The row starts with status 42. The tests read back 42 for a job that will be tried again, 43
// when the last try is used up and 777 for a package that was uploaded.
unsigned int TstUploadResults::addRow(unsigned int space, const QString &file, int position)
{
    if (!f().db().exec(
            QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, File, "
                           "Status, Flags, EventCount) VALUES (%1, %2, 'P', 42, '%3', 42, 1, 2)")
                .arg(space)
                .arg(position)
                .arg(file)))
        return 0;
    // LAST_INSERT_ID() is kept per connection, so this query has to run on the connection that did
    // the insert and before another insert on it.
    return uint(f().count(QStringLiteral("SELECT LAST_INSERT_ID()")));
}

QStringList TstUploadResults::rowsOf(unsigned int row)
{
    return f().rows(QStringLiteral("SELECT Position, Status FROM tbl_transferout WHERE ID = %1").arg(row));
}

// The command ID is what the result slots are called with, and the row number ties the command to
// its record in tbl_transferout. The space is preset to m_Space; a test for another space must
// overwrite it before the job is queued.
template <typename C>
QSharedPointer<C> TstUploadResults::upload(quint64 id, const QString &gid, unsigned int row, qint64 size)
{
    QSharedPointer<C> command(new C);
    command->setCommandID(id);
    command->setGlobalID(gid);
    command->setSpaceID(m_Space);
    command->setTransferID(row);
    command->setGlobalSpaceID(f().globalSpaceID(m_Space));
    // A loopback address that is not contacted, since startTransfer of these commands merely marks
    // the start.
    command->setSpaceURL(CTransferUrl2(QStringLiteral("qv2://u:p@127.0.0.1:9/own/")));
    command->m_TransferSize = size;
    return command;
}

// Precondition for every result test: a handler acts on a running attempt, so the command must
// really have been started by the scheduler and not just be put into the queue.
void TstUploadResults::startFirst(
    const QSharedPointer<ATransferCommand> &command, const QSharedPointer<ATransferCommand> &other)
{
    // The command under test is queued ahead of the other one. With room for a single transfer,
    // the pass takes it and leaves the other waiting, which is verified below.
    CJobContainer::instance()->addJob(command);
    if (other)
        CJobContainer::instance()->addJob(other);
    // The pass runs within this call, so the state can be checked right away without waiting for
    // the event loop.
    m_M->start();
    QVERIFY(command->isInTransfer());
    // The manager keeps an attempt per started command ID. Once a result has ended the attempt, a
    // second report for the same ID has no effect.
    QVERIFY(m_M->hasAttempt(command->getCommandID()));
    if (other)
        QVERIFY(!other->isInTransfer());
    // From here on the spies count only what the result handler causes, so tests can compare exact
    // numbers of emissions.
    m_Messages->clear();
    m_Counts->clear();
    // Clearing this spy like the others would lose the shares it holds, so its events are taken
    // and released.
    releaseEvents(takeEvents(*m_History));
    m_Removed->clear();
}

// Every error is run for a blob and for a package with the same expectations: 38 entries give 76
// rows. The differences between the two kinds are worked out in the test itself.
void TstUploadResults::classifiedFailure_data()
{
    QTest::addColumn<bool>("package");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("retrys");
    QTest::addColumn<int>("spaceError");
    QTest::addColumn<bool>("dropped");

    struct SRow
    {
        // Errors are held as int so that 99, which is not meant to match a known error, fits in
        // and covers the fallback.
        int error;
        int message;
        int count;
        int max;
        // Tries left after the failure. In the attempts form the message count is 10 minus this
        // value: eForbidden leaves 10 tries and shows 0 of 10, eServerPanic leaves 0 and shows 10
        // of 10. In the zero form, as for eDisabledByOwner, all three numbers are 0.
        int retrys;
        int spaceError;
        // True for eSpaceDeleted alone: the job is not kept for a later try.
        bool dropped;
    };
    using P = AProtocol;
    using T = CTransferManager;
    // The handling of every error (attempts form: 10 minus the tries left, of 10; zero form: 0, 0).
    const SRow rows[] = {
        {P::eForbidden, T::eMsgForbidden, 0, 10, 10, eOwnFailure, false},
        {P::eExpectationFailed, T::eMsgUploadError, 0, 10, 10, eNoSpaceError, false},
        {P::eDisabledForMaintenance, T::eMsgDisabledForMaintenance, 0, 0, 0, eOwnFailure, false},
        {P::eDisabledByOwner, T::eMsgDisabledByOwner, 0, 0, 0, eWholeSpace, false},
        {P::eSpaceDeleted, T::eMsgSpaceDeleted, 0, 0, 0, eWholeSpace, true},
        {P::ePhysicalDiskLimitReached, T::eMsgPhysicalDiskLimitReached, 0, 0, 0, eWholeSpace, false},
        {P::eRepositoryDiskLimitReached, T::eMsgDepotLimitReached, 0, 0, 0, eWholeSpace, false},
        {P::eRepositoryTrafficLimitReached, T::eMsgTrafficLimitReached, 0, 0, 0, eWholeSpace, false},
        {P::eGeneralDisableFlag, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eSpaceReadOnly, T::eMsgSpaceReadOnly, 0, 0, 0, eWholeSpace, false},
        {P::eDisabledByProvider, T::eMsgDisabledByProvider, 0, 0, 0, eWholeSpace, false},
        {P::eDisabledToRestore, T::eMsgDisabledToRestore, 0, 0, 0, eWholeSpace, false},
        {P::eSpaceHasNoMoreHost, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eWritingDestination, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eReadingSource, T::eMsgUnableToRead, 0, 0, 0, eWholeSpace, false},
        {P::eAuthenticationFailed, T::eMsgAuthenticationFailed, 0, 0, 0, eWholeSpace, false},
        {P::eFatalServerError, T::eMsgFatalServerError, 0, 0, 0, eWholeSpace, false},
        {P::eMessageWaitForSlot, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eInternalServerError, T::eMsgInternalServerError, 0, 10, 10, eOwnFailure, false},
        {P::eBadRequest, T::eMsgServerIncompatible, 0, 10, 10, eOwnFailure, false},
        {P::eMethodNotAllowed, T::eMsgServerIncompatible, 0, 10, 10, eOwnFailure, false},
        {P::eConflict, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eBadGateway, T::eMsgServerIncompatible, 0, 10, 10, eOwnFailure, false},
        {P::eNotFound, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eExists, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eRequestRangeNotSatisfiable, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eShowInBrowser, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eRedirectedToUnknownWebsite, T::eMsgRedirectedToUnknownWebsite, 0, 10, 10, eOwnFailure, false},
        {P::eProxyNotReachable, T::eMsgProxyNotReachable, 0, 10, 10, eOwnFailure, false},
        {P::eHostNotReachable, T::eMsgHostNotReachable, 0, 10, 10, eOwnFailure, false},
        {P::eCriticalLogErrorFileNotFound, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eWebDAVRedirect, T::eMsgWebDAVRedirect, 0, 10, 10, eOwnFailure, false},
        {P::eDepotNotFound, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eServerPanic, T::eMsgServerLoadTooHigh, 10, 10, 0, eOwnFailure, false},
        {P::eS3AccessFailed, T::eMsgS3AccessFailed, 0, 10, 10, eNoSpaceError, false},
        {P::eUnknownError, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {P::eServiceUnavailable, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
        {99, T::eMsgUnknownNetworkError, 0, 10, 10, eOwnFailure, false},
    };
    for (const bool package : {false, true}) {
        for (const SRow &r : rows) {
            // Kind and number make each row name unique, for example "blob error 99", so one
            // failing case can be run by its name.
            QTest::addRow("%s error %d", package ? "package" : "blob", r.error)
                << package << r.error << r.message << r.count << r.max << r.retrys << r.spaceError
                << r.dropped;
        }
    }
}

// One job fails while a second one of the same space waits behind it. The state of the second job
// shows whether the error stayed with the first or spread to the space.
void TstUploadResults::classifiedFailure()
{
    QFETCH(bool, package);
    QFETCH(int, error);
    QFETCH(int, message);
    QFETCH(int, count);
    QFETCH(int, max);
    QFETCH(int, retrys);
    QFETCH(int, spaceError);
    QFETCH(bool, dropped);

    const QString gid = QStringLiteral("V%1").arg(CQueueFixture::uniqueID(QStringLiteral("A")));
    const QString otherGid = QStringLiteral("V%1").arg(CQueueFixture::uniqueID(QStringLiteral("B")));
    // The version has the same global ID as the blob. It supplies the file name that the history
    // event is expected to carry further down.
    QVERIFY(f().addVersion(m_Space, QStringLiteral("failing.txt"), gid.toLatin1()));
    const unsigned int row = addRow(m_Space, gid);
    const unsigned int otherRow = addRow(m_Space, otherGid);
    QVERIFY(row && otherRow);
    QSharedPointer<ATransferCommand> command;
    // The common base type has no m_Resets, so the counter is remembered before the type is lost.
    // The pointer stays valid because command shares ownership of the same object.
    int *resets = nullptr;
    if (package) {
        auto p = upload<CResultPackage>(1, gid, row, 5);
        resets = &p->m_Resets;
        command = p;
    } else {
        auto b = upload<CResultBlob>(1, gid, row, 5);
        resets = &b->m_Resets;
        command = b;
    }
    // The waiting job is a blob in both cases, so its expectations do not depend on the kind of
    // the failing one.
    QSharedPointer<ATransferCommand> other = upload<CResultBlob>(2, otherGid, otherRow, 5);
    startFirst(command, other);

    m_M->onUploadFailedInternal(1, AProtocol::TInternalErrorType(error));

    // The job's own message first; a job that waits with its space is shown the space's
    // message once more among the others.
    const QList<SMessage> own = messagesFor(*m_Messages, gid);
    // A job with eWholeSpace gets its own message and then the one sent to all waiting jobs of the
    // space, hence two with the same code.
    QCOMPARE(own.size(), spaceError == eWholeSpace ? 2 : 1);
    QCOMPARE(own.first().code, message);
    QCOMPARE(own.last().code, message);
    QCOMPARE(own.first().spaceID, quint32(m_Space));
    QCOMPARE(int(own.first().count), count);
    QCOMPARE(int(own.first().max), max);
    QCOMPARE(command->getRetrys(), retrys);
    QVERIFY(command->getFailed());
    QVERIFY(!command->isInTransfer());
    // The failed job waits for its back-off without holding up the space's other job, unless the
    // space is marked as failing (the other job waits with it).
    QCOMPARE(CSlotManager::instance()->activeTransfers(), spaceError == eNoSpaceError ? 1 : 0);
    QCOMPARE(other->isInTransfer(), spaceError == eNoSpaceError);

    // The space's error: marked, the other job waits and shows the same message.
    const bool marked = spaceError != eNoSpaceError;
    QCOMPARE(m_M->spacesWithError().contains(m_Space), marked);
    QCOMPARE(other->getSpaceHasError(), marked);
    const QList<SMessage> others = messagesFor(*m_Messages, otherGid);
    QCOMPARE(others.size(), marked ? 1 : 0);
    if (marked)
        QCOMPARE(others.first().code, message);
    // A job failing on its own is remembered by its global ID, which lets it go on trying while
    // the space is marked. For eWholeSpace nothing is listed, because no single job is to blame.
    QCOMPARE(m_M->failedUploads(m_Space).contains(gid), spaceError == eOwnFailure);
    QCOMPARE(command->getSpaceHasError(), spaceError == eWholeSpace);

    // A deleted space drops the job: its row goes and the job manager is told.
    QCOMPARE(rowsOf(row).isEmpty(), dropped);
    QCOMPARE(m_Counts->size(), dropped ? 1 : 0);
    if (dropped) {
        // The first argument differs by kind of job: 4 for a package, 1 for a blob, and 16 in the
        // delete tests. The last one is the command ID.
        QCOMPARE(m_Counts->first().at(0).toInt(), package ? 4 : 1);
        QCOMPARE(m_Counts->first().at(1).toBool(), false);
        QCOMPARE(m_Counts->first().at(2).toULongLong(), quint64(1));
    }

    // A whole-file mismatch starts the next try at byte 0.
    const bool restart = error == AProtocol::eExpectationFailed;
    // With eExpectationFailed the row reads "0|42", otherwise "7|42". The status stays 42 even
    // where the tries are at 0, as with eDisabledByOwner.
    if (!dropped)
        QCOMPARE(rowsOf(row), QStringList {QStringLiteral("%1|42").arg(restart ? 0 : 7)});
    QCOMPARE(*resets, restart ? 1 : 0);

    // A blob the server refuses for good is told to the history with its file.
    const QList<AEvent *> events = takeEvents(*m_History);
    // The same error on a package marks the space just as well but produces no history event.
    const bool blobError = !package && error == AProtocol::eFatalServerError;
    QCOMPARE(events.size(), blobError ? 1 : 0);
    if (blobError) {
        auto *e = dynamic_cast<CEventBlobError *>(events.first());
        QVERIFY(e);
        QCOMPARE(e->getGlobalID(), gid);
        QCOMPARE(e->getSpaceID(), m_Space);
        QCOMPARE(e->getErrorMessage(), QStringLiteral("Fatal Upload-Error."));
        QVERIFY(e->getFileInfo());
        QCOMPARE(e->getFileInfo()->getFileName(), QStringLiteral("failing.txt"));
    }
    // Released last, since the checks above still read from the event.
    releaseEvents(events);
}

// The first mismatch resets the command and leaves 10 tries. The second one must neither reset it
// again nor leave a try, or a file that keeps mismatching would be uploaded in full over and over.
void TstUploadResults::wholeFileRestartIsBounded()
{
    const unsigned int row = addRow(m_Space, QStringLiteral("Vrestart"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vrestart"), row, 5);
    startFirst(blob, {});
    m_M->onUploadFailedInternal(1, AProtocol::eExpectationFailed);
    QCOMPARE(blob->m_Resets, 1);
    QCOMPARE(blob->getRetrys(), 10);
    // The next try, after its wait, meets the same mismatch: no second whole upload.
    m_M->onSyncNow(false);
    // The restart depends on the back-off, so the check is repeated while the event loop runs
    // instead of being made once.
    QTRY_VERIFY(blob->isInTransfer());
    m_M->onUploadFailedInternal(1, AProtocol::eExpectationFailed);
    QCOMPARE(blob->m_Resets, 1);
    // The tries drop from 10 straight to 0 and not to 9, which ends the automatic repetition.
    QCOMPARE(blob->getRetrys(), 0);
    const QList<SMessage> own = messagesFor(*m_Messages, QStringLiteral("Vrestart"));
    QCOMPARE(own.size(), 2);
    QCOMPARE(own.last().code, int(CTransferManager::eMsgUploadError));
}

// Counterpart to the eFatalServerError row of classifiedFailure. There a blob of 5 bytes keeps its
// row and marks the whole space; here a size of 0 makes the manager drop the job quietly and leave
// the space alone.
void TstUploadResults::fatalErrorDropsEmptyBlob()
{
    const QString source
        = QDir::tempPath() + QStringLiteral("/qvt-upload-public-%1").arg(QCoreApplication::applicationPid());
    // The process ID in the name keeps test runs at the same time from sharing the file. Opening
    // and closing it is enough to create it with no content.
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const unsigned int row = addRow(m_Space, QStringLiteral("Vempty"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vempty"), row, 0);
    // The blob is marked public so that its source file is expected to go along with the row.
    blob->m_IsPublic = true;
    blob->setSourceFilePathAndName(source);
    startFirst(blob, {});
    m_M->onUploadFailedInternal(1, AProtocol::eFatalServerError);
    // Dropping is not shown as a failure: there is no transfer message, just the removal of the
    // entry.
    QCOMPARE(m_Messages->size(), 0);
    QCOMPARE(m_Removed->size(), 1);
    QCOMPARE(m_Removed->first().at(0).toString(), QStringLiteral("Vempty"));
    QVERIFY(rowsOf(row).isEmpty());
    QVERIFY(!QFile::exists(source));
    QCOMPARE(m_Counts->size(), 1);
    QCOMPARE(m_Counts->first().at(0).toInt(), 1);
    QVERIFY(m_M->spacesWithError().isEmpty());
}

void TstUploadResults::unclassifiedFailure_data()
{
    QTest::addColumn<int>("retrysBefore");
    QTest::addColumn<int>("retrysAfter");
    QTest::addColumn<int>("status");
    // A fresh job: 10 tries, the counter form shows them; the last try leaves status 43.
    QTest::newRow("fresh") << -1 << 10 << 42;
    QTest::newRow("last try") << 1 << 0 << 43;
}

// The plain failure slot carries no reason, so the space is not marked and the message has no
// space ID.
void TstUploadResults::unclassifiedFailure()
{
    QFETCH(int, retrysBefore);
    QFETCH(int, retrysAfter);
    QFETCH(int, status);
    const unsigned int row = addRow(m_Space, QStringLiteral("Vplain"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vplain"), row, 5);
    blob->setRetrys(retrysBefore);
    startFirst(blob, {});
    m_M->onUploadFailed(1);
    QCOMPARE(m_Messages->size(), 1);
    const SMessage m = messageAt(*m_Messages, 0);
    QCOMPARE(m.code, int(CTransferManager::eMsgUnknownNetworkError));
    QCOMPARE(m.spaceID, 0u);
    // Here the message shows the tries left themselves, not the ones used: 10 of 10 for the fresh
    // job and 0 of 10 after the last try. The classified failures count the other way round.
    QCOMPARE(int(m.count), retrysAfter);
    QCOMPARE(m.max, 10u);
    QCOMPARE(blob->getRetrys(), retrysAfter);
    QVERIFY(blob->getFailed());
    QVERIFY(!blob->isInTransfer());
    QCOMPARE(rowsOf(row), QStringList {QStringLiteral("7|%1").arg(status)});
    QVERIFY(m_M->spacesWithError().isEmpty());
    // A second report of the same attempt changes nothing.
    m_M->onUploadFailed(1);
    QCOMPARE(m_Messages->size(), 1);
}

// The rows vary one condition at a time against the plain blob, so a failure points to the
// condition that caused it.
void TstUploadResults::finishedBlob_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<bool>("rowGone");
    QTest::addColumn<bool>("knownSpace");
    QTest::newRow("blob") << false << false << true;
    QTest::newRow("published version") << true << false << true;
    // The blob is on the depot either way: the job leaves the queue.
    QTest::newRow("row already gone") << false << true << true;
    QTest::newRow("space unknown to the facade") << false << false << false;
}

// A finished blob leaves the queue in all four cases: its row goes, the entry is removed and the
// count is sent. The flags decide just two things, whether the source file is kept and whether the
// history hears of it.
void TstUploadResults::finishedBlob()
{
    QFETCH(bool, published);
    QFETCH(bool, rowGone);
    QFETCH(bool, knownSpace);
    const QString source
        = QDir::tempPath() + QStringLiteral("/qvt-upload-src-%1").arg(QCoreApplication::applicationPid());
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // 4242 is not among the spaces added by init. The row and, below, the command must both name
    // it, or the two would disagree about the space.
    const unsigned int row = addRow(knownSpace ? m_Space : 4242u, QStringLiteral("Vdone"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vdone"), row, 1);
    blob->m_IsPublic = published;
    blob->setSourceFilePathAndName(source);
    if (!knownSpace) {
        blob->setSpaceID(4242);
        blob->setGlobalSpaceID(QString());
    }
    // Done before the start, so the handler finds no row to delete and still has to end the job.
    if (rowGone)
        QVERIFY(f().db().exec(QStringLiteral("DELETE FROM tbl_transferout")));
    startFirst(blob, {});
    m_M->onUploadFinished(1);
    QCOMPARE(m_Messages->size(), 0);
    QCOMPARE(m_Removed->size(), 1);
    QVERIFY(rowsOf(row).isEmpty());
    QCOMPARE(m_Counts->size(), 1);
    // The expected variants are built with the exact types of the signal, qint16 and quint64, so
    // the comparison covers type and value of the arguments.
    QCOMPARE(m_Counts->first(),
        (QList<QVariant> {QVariant::fromValue(qint16(1)), false, QVariant::fromValue(quint64(1))}));
    // A published version has its source file removed after the upload; for an ordinary blob the
    // file must survive.
    QCOMPARE(QFile::exists(source), !published);
    QFile::remove(source);
    const QList<AEvent *> events = takeEvents(*m_History);
    // Without a known space no event is sent, though the job is completed like the others.
    QCOMPARE(events.size(), knownSpace ? 1 : 0);
    if (knownSpace) {
        auto *e = dynamic_cast<CEventUploadFinished *>(events.first());
        QVERIFY(e);
        QCOMPARE(e->getGlobalID(), QStringLiteral("Vdone"));
        QCOMPARE(e->getGlobalSpaceID(), f().globalSpaceID(m_Space));
        QCOMPARE(e->getSpaceID(), m_Space);
    }
    releaseEvents(events);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
}

// The package queued behind a blob in its space starts in the very pass that follows the blob's
// upload, which has left the queue: no wait for the job manager's count handling.
void TstUploadResults::finishedBlobHandsOverToPackage()
{
    const unsigned int blobRow = addRow(m_Space, QStringLiteral("Vfirst"));
    const unsigned int packageRow = addRow(m_Space, QStringLiteral("Pnext"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vfirst"), blobRow, 1);
    // Of another kind than the blob but in the same space, so it has to wait until the blob's slot
    // is free.
    auto package = upload<CResultPackage>(2, QStringLiteral("Pnext"), packageRow, 1);
    startFirst(blob, package);
    m_M->onUploadFinished(1);
    // The blob must be out of the queue by the time the handler returns, since the package is
    // expected to be running already.
    QVERIFY(CJobContainer::instance()->getUploadByID(1).isNull());
    QVERIFY(rowsOf(blobRow).isEmpty());
    QVERIFY(package->isInTransfer());
    QVERIFY(m_M->hasAttempt(2));
    // Still 1: the blob has given its slot back and the package has taken it within the same call.
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 1);
    QCOMPARE(m_Counts->first(),
        (QList<QVariant> {QVariant::fromValue(qint16(1)), false, QVariant::fromValue(quint64(1))}));
}

// The two rows cover the two places that send a history event for a blob, the completion and the
// final refusal.
void TstUploadResults::historyEventOfGuardedLinkIsReleased_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("blob on the depot") << false;
    QTest::newRow("blob refused for good") << true;
}

// Every holder gives its share back, and then the event is gone: a guarded link takes its own
// share, so the sender must not count its connections as receivers as well.
void TstUploadResults::historyEventOfGuardedLinkIsReleased()
{
    QFETCH(bool, refused);
    const QString gid = QStringLiteral("V%1").arg(CQueueFixture::uniqueID(QStringLiteral("H")));
    QVERIFY(f().addVersion(m_Space, QStringLiteral("history.txt"), gid.toLatin1()));
    const unsigned int row = addRow(m_Space, gid);
    QVERIFY(row);
    CHistoryReceiver receiver;
    // The cast hands over the class that declares the signal, so that sender and signal agree in
    // type; the derived test class only opens up the slots.
    QVERIFY(CGuardedHandOver::connect(static_cast<CTransferManager *>(m_M.get()),
        &CTransferManager::doNewEventForHistory, &receiver, &CHistoryReceiver::onEvent));
    startFirst(upload<CResultBlob>(1, gid, row, 5), {});
    if (refused)
        m_M->onUploadFailedInternal(1, AProtocol::eFatalServerError);
    else
        m_M->onUploadFinished(1);
    QCOMPARE(receiver.m_Events.size(), 1);
    // The receiver has already given its share back, so the event being alive here shows that the
    // spy holds a share of its own.
    QVERIFY(receiver.m_Events.first());
    // The spy's share is the last one.
    const QList<AEvent *> spied = takeEvents(*m_History);
    QCOMPARE(spied.size(), 1);
    // Both must have got the same object, otherwise the release below would say nothing about the
    // event the receiver watches.
    QCOMPARE(spied.first(), receiver.m_Events.first().data());
    releaseEvents(spied);
    // With the last share returned the event must be destroyed. A share counted for a receiver
    // that does not exist would keep it alive and fail here.
    QVERIFY(!receiver.m_Events.first());
}

void TstUploadResults::finishedPackage_data()
{
    QTest::addColumn<bool>("dav");
    QTest::addColumn<bool>("copyExists");
    QTest::newRow("own protocol") << false << false;
    QTest::newRow("uploaded copy already there") << false << true;
    QTest::newRow("WebDAV") << true << false;
}

// Unlike a blob, a finished package keeps its row, now with status 777, and reports
// eMsgTransferDone. Its file leaves the outgoing place in every case; a copy under another name
// remains for the own protocol but not for WebDAV.
void TstUploadResults::finishedPackage()
{
    QFETCH(bool, dav);
    QFETCH(bool, copyExists);
    const QString gid = QStringLiteral("Ppack");
    const unsigned int space = dav ? m_DavSpace : m_Space;
    const QString package = f().writePackage(space, gid, "package");
    QVERIFY(!package.isEmpty());
    // The expected name is the global ID followed by "M_uploaded", here "PpackM_uploaded".
    const QString copy
        = QV2GlobalData()->getLocalTransferInFolder(space, true) + gid + QStringLiteral("M_uploaded");
    // Removes a leftover of an earlier run, which would make the rows without a copy meaningless.
    QFile::remove(copy);
    if (copyExists) {
        QDir().mkpath(QFileInfo(copy).path());
        // The file object lives in this block only, so it is closed and its content written before
        // the transfer starts.
        QFile old(copy);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const unsigned int row = addRow(space, gid);
    auto p = upload<CResultPackage>(1, gid, row, 7);
    // Overrides the preset of upload, so the command belongs to the same space as the row and the
    // package file.
    p->setSpaceID(space);
    // Differs on purpose from the EventCount of 2 that addRow stores: the 3 expected from
    // doEventOutFinished must come from the command.
    p->setEventCount(3);
    if (dav)
        p->setSpaceURL(CTransferUrl2(QStringLiteral("dav://u:p@127.0.0.1:9/dav/")));
    // These signals matter to packages alone, so they are watched here and not in init.
    QSignalSpy uploaded(m_M.get(), &CTransferManager::newMessageFileUploaded);
    QSignalSpy syncNow(m_M.get(), &CTransferManager::doSyncSpaceNow);
    QSignalSpy eventsOut(m_M.get(), &CTransferManager::doEventOutFinished);
    startFirst(p, {});
    m_M->onUploadFinished(1);
    QCOMPARE(m_Messages->size(), 1);
    const SMessage done = messageAt(*m_Messages, 0);
    QCOMPARE(done.code, int(CTransferManager::eMsgTransferDone));
    QCOMPARE(done.globalID, gid);
    QCOMPARE(rowsOf(row), QStringList {QStringLiteral("7|777")});
    QVERIFY(!QFile::exists(package));
    QCOMPARE(QFile::exists(copy), !dav);
    if (copyExists) {
        QFile kept(copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The content written above must still be there, so a copy that already exists is kept and
        // not replaced.
        QCOMPARE(kept.readAll(), QByteArray("old"));
    }
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(uploaded.first(), (QList<QVariant> {quint32(row), quint32(space), gid}));
    QCOMPARE(syncNow.size(), 1);
    QCOMPARE(syncNow.first().at(0).toUInt(), space);
    QCOMPARE(eventsOut.size(), 1);
    QCOMPARE(eventsOut.first().at(0).toUInt(), 3u);
    QCOMPARE(m_Counts->size(), 1);
    QCOMPARE(m_Counts->first().at(0).toInt(), 4);
    QFile::remove(copy);
}

// Uses eInternalServerError because it marks the space while the failing job itself may try again.
// That job's success is then the proof that the space works, and it must clear the mark, the list
// of failed uploads and the flag on the waiting job.
void TstUploadResults::finishLiftsSpaceError()
{
    const unsigned int row = addRow(m_Space, QStringLiteral("Vfirst"));
    const unsigned int otherRow = addRow(m_Space, QStringLiteral("Vsecond"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vfirst"), row, 5);
    auto other = upload<CResultBlob>(2, QStringLiteral("Vsecond"), otherRow, 5);
    startFirst(blob, other);
    m_M->onUploadFailedInternal(1, AProtocol::eInternalServerError);
    QVERIFY(other->getSpaceHasError());
    m_M->onSyncNow(false);
    QTRY_VERIFY(blob->isInTransfer());
    // Drops the messages of the failure and the restart, so the one found below belongs to the
    // completion.
    m_Messages->clear();
    m_M->onUploadFinished(1);
    QVERIFY(!m_M->spacesWithError().contains(m_Space));
    QVERIFY(m_M->failedUploads(m_Space).isEmpty());
    QVERIFY(!other->getSpaceHasError());
    const QList<SMessage> starting = messagesFor(*m_Messages, QStringLiteral("Vsecond"));
    QCOMPARE(starting.size(), 1);
    QCOMPARE(starting.first().code, int(CTransferManager::eMsgTransferStarting));
}

void TstUploadResults::resultWithoutJob()
{
    // A job taken out of the queue while it ran: its result only frees the slot.
    const unsigned int row = addRow(m_Space, QStringLiteral("Vgone"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vgone"), row, 5);
    startFirst(blob, {});
    CJobContainer::instance()->getAndRemoveUploadByID(1);
    // Taking the job out of the queue does not free its slot; that is left to the result, which
    // still arrives for the running attempt.
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 1);
    m_M->onUploadFinished(1);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
    QCOMPARE(m_Counts->size(), 0);
    // With no job to be found, the handler leaves the table as it is and sends no count.
    QCOMPARE(rowsOf(row).size(), 1);
}

void TstUploadResults::deleteResults_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("retrysBefore");
    QTest::addColumn<int>("retrysAfter");
    QTest::addColumn<bool>("ended");
    // Every error is one more failed try, whatever it says; a missing object ends the delete.
    for (int e = 0; e <= 37; ++e) {
        if (e == 35)
            continue;
        // The one classified error that ends a delete, since an object that is missing has nothing
        // left to remove.
        const bool notFound = e == AProtocol::eNotFound;
        QTest::addRow("error %d", e) << e << -1 << 10 << notFound;
    }
    // Shows that a running count goes down by one, 5 to 4, where a fresh job at -1 is set to 10.
    QTest::addRow("counter kept") << int(AProtocol::eAuthenticationFailed) << 5 << 4 << false;
    // An error below 0 makes the test call onDeleteFailed, the slot without a reason.
    QTest::addRow("plain failure") << -1 << -1 << 10 << false;
}

// A failed delete is a silent matter compared with an upload: it sends no message and marks no
// space whatever the error, and the row stays for the next try.
void TstUploadResults::deleteResults()
{
    QFETCH(int, error);
    QFETCH(int, retrysBefore);
    QFETCH(int, retrysAfter);
    QFETCH(bool, ended);
    QVERIFY(f().db().exec(QStringLiteral("INSERT INTO tbl_transferdelete (SpaceID, GlobalID, Status, Flags) "
                                         "VALUES (%1, 'Vdel', 1, 0)")
                              .arg(m_Space)));
    // No transfer ID is set on a delete command; the space and the global ID are what it shares
    // with its row.
    QSharedPointer<CResultDelete> command(new CResultDelete);
    command->setCommandID(5);
    command->setGlobalID(QStringLiteral("Vdel"));
    command->setSpaceID(m_Space);
    command->setRetrys(retrysBefore);
    startFirst(command, {});
    if (error < 0)
        m_M->onDeleteFailed(5);
    else
        m_M->onDeleteFailedInternal(5, AProtocol::TInternalErrorType(error));
    QCOMPARE(m_Messages->size(), 0);
    QVERIFY(m_M->spacesWithError().isEmpty());
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
    const qlonglong rows = f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferdelete"));
    QCOMPARE(rows, ended ? 0 : 1);
    QCOMPARE(m_Counts->size(), ended ? 1 : 0);
    if (ended) {
        QCOMPARE(m_Counts->first().at(0).toInt(), 16);
        // The job has ended, so the checks on remaining tries do not apply.
        return;
    }
    QCOMPARE(command->getRetrys(), retrysAfter);
    QVERIFY(command->getFailed());
    QVERIFY(!command->isInTransfer());
}

void TstUploadResults::deleteFinished()
{
    // QString::arg replaces every %1 at once, so both rows get the same space. The second row
    // shows that a finished delete removes its own object and not all of the space's.
    QVERIFY(f().db().exec(QStringLiteral("INSERT INTO tbl_transferdelete (SpaceID, GlobalID, Status, Flags) "
                                         "VALUES (%1, 'Vdel', 1, 0), (%1, 'Vkeep', 1, 0)")
                              .arg(m_Space)));
    QSharedPointer<CResultDelete> command(new CResultDelete);
    command->setCommandID(5);
    command->setGlobalID(QStringLiteral("Vdel"));
    command->setSpaceID(m_Space);
    startFirst(command, {});
    m_M->onDeleteFinished(5);
    QCOMPARE(f().rows(QStringLiteral("SELECT GlobalID FROM tbl_transferdelete")),
        QStringList {QStringLiteral("Vkeep")});
    QCOMPARE(m_Counts->size(), 1);
    QCOMPARE(m_Counts->first(),
        (QList<QVariant> {QVariant::fromValue(qint16(16)), false, QVariant::fromValue(quint64(5))}));
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
    // The same attempt cannot end twice.
    m_M->onDeleteFinished(5);
    QCOMPARE(m_Counts->size(), 1);
}

// The page decides before the offset. Position 2:900 lies behind 3:500 although 900 is larger, so
// the server has lost data and a restore is needed. Position 4:100 lies ahead although 100 is
// smaller.
void TstUploadResults::restoreReport_data()
{
    QTest::addColumn<quint64>("logNumber");
    QTest::addColumn<quint64>("logPosition");
    QTest::addColumn<bool>("necessary");
    // Our stored position is page 3, offset 500.
    QTest::newRow("server lost what we read") << quint64(2) << quint64(900) << true;
    QTest::newRow("server further on") << quint64(4) << quint64(100) << false;
}

// The running job reports a new restore ID together with the server's log position. Either way its
// attempt ends as failed; the position decides between waiting for a restore and adopting the new
// ID.
void TstUploadResults::restoreReport()
{
    QFETCH(quint64, logNumber);
    QFETCH(quint64, logPosition);
    QFETCH(bool, necessary);
    QVERIFY(f().db().exec(
        QStringLiteral("UPDATE tbl_space SET LogPosition = '3:500' WHERE ID = %1").arg(m_Space)));
    const unsigned int row = addRow(m_Space, QStringLiteral("Vrid"));
    const unsigned int otherRow = addRow(m_Space, QStringLiteral("Vrid2"));
    auto blob = upload<CResultBlob>(1, QStringLiteral("Vrid"), row, 5);
    auto other = upload<CResultBlob>(2, QStringLiteral("Vrid2"), otherRow, 5);
    // The query item gives the URL the restore ID 5, the old value that is compared below. Both
    // jobs share it, so a change in the waiting job can be seen too.
    blob->setSpaceURL(CTransferUrl2(QStringLiteral("qv2://u:p@127.0.0.1:9/own/?K1RID=5")));
    other->setSpaceURL(blob->getSpaceURL());
    startFirst(blob, other);
    QSignalSpy accepted(m_M.get(), &CTransferManager::doCorrectRestoreID);
    // Command 1 reports the new restore ID 9 and the server's position as page and offset.
    m_M->onCorrectRestoreID(1, 9, logNumber, logPosition);
    QVERIFY(!blob->isInTransfer());
    QVERIFY(blob->getFailed());
    // Checked by ID and not by number, because the freed slot may go to the space's other job.
    QVERIFY(!CSlotManager::instance()->getActiveIDs().contains(1));
    QCOMPARE(accepted.size(), necessary ? 0 : 1);
    const QList<SMessage> own = messagesFor(*m_Messages, QStringLiteral("Vrid"));
    if (necessary) {
        // The space waits for its restore; the old id stays.
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().code, int(CTransferManager::eMsgDisabledToRestore));
        // No tries are left, so the job does not start again by itself while the space needs its
        // restore.
        QCOMPARE(blob->getRetrys(), 0);
        QCOMPARE(blob->getSpaceURL().getRestoreID(), qint64(5));
    } else {
        // The new id reaches the job and every other waiting job of the space.
        QCOMPARE(accepted.first(), (QList<QVariant> {quint32(m_Space), quint64(9)}));
        QVERIFY(own.isEmpty());
        QCOMPARE(blob->getSpaceURL().getRestoreID(), qint64(9));
        QCOMPARE(other->getSpaceURL().getRestoreID(), qint64(9));
        // The failure came from an outdated ID, so the job must still have tries to go on with the
        // new one.
        QVERIFY(blob->getRetrys() != 0);
    }
    // A late second report of the same attempt changes nothing.
    m_M->onCorrectRestoreID(1, 9, logNumber, logPosition);
    QCOMPARE(accepted.size(), necessary ? 0 : 1);
}

// The moc file is included after this because the classes with Q_OBJECT are declared in this
// source and not in a header; without it their meta objects would be missing at link time.
QTEST_MAIN(TstUploadResults)
#include "tst_uploadresults.moc"

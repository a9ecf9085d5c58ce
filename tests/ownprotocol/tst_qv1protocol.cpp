// The first-generation space log through CGetLog and CPutLog over CHttp against
// the test server: lines from a position, page change and page close, strict
// and lenient parsing, ids that could leave their folder, repeated ids,
// message files in blocks; the append in blocks with its measured copy and its
// line, resumed appends, refusals, abort, and a fault on every request.
#include "OwnServerSupport.h"
#include "OwnServerTextLogSupport.h"

#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CQV1.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "dbapi/CDBAPI.h"
#include "misc/CPrototypeFactory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The space is registered on the test server under this password in freshServer(). The protocol
// objects are not handed it by any call here.
const QByteArray cPassword = "0102A00F0102A00F";
const QString cSpace = QStringLiteral("alpha");
// poll() passes this id to the protocol and then compares every id a signal carried with it, so a
// signal sent with some other number marks the test as failed. The recorder stores the 32-bit id
// of a message signal and the 64-bit ids of the others in one list.
constexpr quint64 cSpaceId = 42;
constexpr quint64 cCommandId = 7;
// The open page, to which lines are still appended; its file is protolog/last.log. Closed pages
// have numbers as names, starting with "0" in these tests. append() names this page as the one
// that receives the new line.
const QString cLast = QStringLiteral("last");

using LogicalFactory = CPrototypeFactory<ALogicalProtocol, false>;
using ObjectFactory = CPrototypeFactory<ATransferObject, false>;

// Byte i is the letter (7 * i + n) mod 26, so n = 1 gives "bip...". Two messages with different
// small n differ in every byte, and a block of 100 put at the wrong multiple does not match
// either, since 7 * 100 mod 26 is 24 and not 0. A message swapped or pieced together wrongly
// therefore fails the comparison, and a failing test can be repeated with the same bytes.
QByteArray content(int n, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(char('a' + (i * 7 + n) % 26));
    return bytes;
}

// The default of 33 is the length of one sound line: 32 characters of id and the line feed. The
// number is the distance by which the position moves, not the place of the line in the page.
QString newWord(int n, quint64 offset = 33)
{
    return QStringLiteral("new:%1:%2").arg(QString::fromLatin1(COwnTextLog::lineId(n))).arg(offset);
}

// The word for bytes that the position passes without a message, such as an empty line (1) or a
// repeated id (33).
QString skipWord(quint64 offset)
{
    return QStringLiteral("new:-:%1").arg(offset);
}

// Runs the event loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    // The loop is local, so the caller stays in its test function while sockets and timers are
    // served. All three objects die with the call, and their connections with them.
    QEventLoop loop;
    QTimer tick;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    // An interval of 0 fires on each pass of the event loop, so the condition is looked at again
    // after each batch of events and the wait ends soon after it holds.
    tick.start(0);
    limit.start(timeoutMs);
    // Asking once before exec() spares the loop when the run has already ended, as with an append
    // that is refused at once.
    if (!done())
        loop.exec();
    // The condition is asked anew because the loop may also have been left by the limit; false
    // then tells the caller that the time ran out.
    return done();
}

// Delivers what is already queued (late signals, deferred deletions).
void settle()
{
    // processEvents() alone does not carry out deferred deletions outside an event loop, hence the
    // explicit call before it. A deletion or a slot can queue further events, and the next rounds
    // pick those up.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// What one run of a log transfer reported, one word per signal in order:
// "new:<file>:<offset>" ("-" for no file; followed by "id:<id>" when a message's id is not its
// line's), "finished", "page", "failed",
// "internal:<error>", "timeout", "next:true|false". Progress goes apart.
class CRunRecord : public QObject
{
public:
    // The record is the context object of every connection, so the connections end with it. It has
    // to be made before processObject(), or signals sent during that call would be missed, and it
    // should outlive the transfer so that signals from the transfer's destruction are still
    // counted.
    explicit CRunRecord(ITransfer *transfer)
    {
        connect(transfer, &ITransfer::doNewMessage, this,
            [this](quint32 id, QString file, quint64 offset, QByteArray entryID) {
                ids.append(id);
                words << QStringLiteral("new:%1:%2")
                             .arg(file.isEmpty() ? QStringLiteral("-") : file)
                             .arg(offset);
                // A message is told with its line's id (the poller records it, and a writer finds
                // its own entry by it): the file's name, or the marker's without its suffix.
                QString named = file;
                named.remove(QStringLiteral("_uploaded"));
                // A wrong id adds a word of its own. The tests compare whole word lists, so each
                // of them also checks the ids of its messages without a separate comparison.
                // Skipped bytes have no file and are left out of this check.
                if (!file.isEmpty() && QString::fromLatin1(entryID) != named)
                    words << QStringLiteral("id:%1").arg(QString::fromLatin1(entryID));
            });
        connect(transfer, &ITransfer::doTransferFinished, this, [this](quint64 id) {
            ids.append(id);
            words << "finished";
        });
        connect(transfer, &ITransfer::doChangeLogPage, this, [this](quint64 id) {
            ids.append(id);
            words << "page";
        });
        connect(transfer, &ITransfer::doTransferFailed, this, [this](quint64 id) {
            ids.append(id);
            words << "failed";
        });
        connect(transfer, &ITransfer::doTransferFailedInternal, this,
            [this](quint64 id, AProtocol::TInternalErrorType e) {
                ids.append(id);
                words << QStringLiteral("internal:%1").arg(int(e));
            });
        connect(transfer, &ITransfer::doTimeOut, this, [this](quint64 id) {
            ids.append(id);
            words << "timeout";
        });
        // In the expectations below, true closes a poll that reported at least one message file
        // and met no failure; false closes the others, among them a poll that told message 1 and
        // then failed on message 2.
        connect(transfer, &ITransfer::doNextTransfer, this, [this](bool empty) {
            words << (empty ? QStringLiteral("next:true") : QStringLiteral("next:false"));
        });
        // Only the middle argument is kept: the bytes confirmed so far, for example 100, 200, 250
        // for a file of 250 in blocks of 100. A value of 0 at the end means that the next attempt
        // has to start over.
        connect(transfer, &ITransfer::doTransferProgress, this,
            [this](quint64, qint64 done, qint64) { progress.append(done); });
    }

    // Signals that end a put-log run.
    int putOutcomes() const
    {
        // Each matching word adds 1, so two ends of one run give 2 and not just "ended". append()
        // waits for a count above 0 and later insists on exactly 1.
        int n = 0;
        for (const QString &w : words)
            n += w == QLatin1String("finished") || w == QLatin1String("failed") || w.startsWith("internal:")
                || w == QLatin1String("timeout");
        return n;
    }
    // doNextTransfer is the last signal of a poll, and poll() waits for it. An append must not
    // send it at all, which append() checks with this count.
    int nextCount() const { return words.filter(QRegularExpression(QStringLiteral("^next:"))).size(); }

    // The order matters here: a test compares this list as a whole, so a signal that comes too
    // early, twice or not at all changes the result.
    QStringList words;
    QList<quint64> ids;
    // Kept out of the words, so that the number of blocks does not alter the expected signal list.
    QList<qint64> progress;
};

// The log poller's part: the position (page, offset) and the transfer-in folder; every
// reported offset advances the position, a page change moves to the next page.
struct SReader
{
    // A string because the protocol takes page names, of which "last" is one. poll() turns it into
    // a number only to count on to the next page, so a reader must hold a numbered page.
    QString page = QStringLiteral("0");
    // In bytes from the start of the page, and expected to stand at the start of a line: 33 is the
    // second line of a page of sound lines.
    quint64 offset = 0;
    QString folder;
    // Kept in the order of the reports and never cleared by poll(), so a message reported again in
    // a later poll appears twice and fails the comparison. Own messages stand here under their
    // marker's name, with the "_uploaded" suffix.
    QStringList files; // every reported file name, over all polls
};

} // namespace

// Every test has a server of its own. A test lays pages and message files on it through m_Log,
// runs poll() or append(), and compares three things: the signals in order, the requests the
// server saw, and the files left in the folder or on the server. The two helpers also check that a
// run ends once, and leave their verdict in m_Clean for cleanup().
class tst_Qv1Protocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registeredUnderItsId();
    void readPage_data();
    void readPage();
    void messageInBlocks();
    void oneEntryOrIdsOnly_data();
    void oneEntryOrIdsOnly();
    void parsing_data();
    void parsing();
    void pageClose();
    void pageReadIsBounded();
    void damagedMessageFile_data();
    void damagedMessageFile();
    void pollFaults_data();
    void pollFaults();

    void appendInBlocks();
    void appendResumesAfterLastBlock();
    void appendVerificationMeasuresTheCopy();
    void appendPositionStoreFailureGoesOn();
    void appendRefusals_data();
    void appendRefusals();
    void abortEndsTheRunOnce();
    void stallEndsWithTimeOut_data();
    void stallEndsWithTimeOut();
    void appendFaults_data();
    void appendFaults();

private:
    // One poll as the poller runs it; the words of the run.
    // `only`: "first" reads the first entry alone, "ids" the entries' ids alone (no message fetched).
    QStringList poll(SReader &reader, quint64 blockSize = 1000, bool strict = true, const QString &only = {});
    // One append run from `startPos`; the run's record.
    std::unique_ptr<CRunRecord> append(const QString &source, const QString &globalId, quint64 startPos,
        quint64 blockSize = 100, CDBAPI *database = nullptr,
        std::function<void(ALogicalProtocol *)> during = {});
    // The runs hand the object to CGetLog or CPutLog and delete only that transfer afterwards;
    // registeredUnderItsId(), which starts no transfer, deletes it itself.
    ALogicalProtocol *makeQV1();
    // A new test server with the space and its text log, nothing on it.
    bool freshServer();
    // A new transfer-in (or transfer-out) folder, ending with "/".
    QString folder(const QString &name);
    // The files under a folder, as relative paths.
    QStringList filesUnder(const QString &root) const;

    // One directory for the whole program. Folders of earlier tests stay in it, which is why
    // folder() numbers them.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<COwnServer> m_Server;
    // Built on a reference to the server, so it must go before the server does. freshServer() and
    // cleanup() reset it first, and the order of these two members gives the same on destruction.
    std::unique_ptr<COwnTextLog> m_Log;
    // The count of live objects at the start of the test, to which cleanup() waits to return. A
    // hold that is never released keeps the count above it.
    int m_LiveBefore = 0;
    // Every run of the test ended exactly once, with the run's own id.
    bool m_Clean = true;
    // Counts on through all tests and is never set back, so two folders asked for under the same
    // name still get different paths.
    int m_Folders = 0;
};

// The home is redirected before the first setting is written; keep that order, since everything
// after it in the program goes through the settings.
void tst_Qv1Protocol::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
}

// Both settings outlast a test: stallEndsWithTimeOut() lowers the time-out to 300, and poll()
// leaves the parsing mode as its last caller chose it. They are set back here rather than at the
// end of those tests, because a failed check leaves the test function before its last lines.
void tst_Qv1Protocol::init()
{
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    CIniFileSettings::instance()->setParseQV1LogStrict(true);
    QVERIFY(freshServer());
    m_LiveBefore = IGuardedEmit::liveObjects();
    m_Clean = true;
}

// Besides init(), the fault sweeps call this once for each request number, because a new server
// counts its requests from 0 again and holds nothing of the pass before. It returns false when the
// server does not start, and the callers end the test on that.
bool tst_Qv1Protocol::freshServer()
{
    m_Log.reset();
    m_Server.reset(new COwnServer);
    if (!m_Server->start())
        return false;
    m_Server->addSpace(cSpace, cPassword);
    m_Log.reset(new COwnTextLog(*m_Server, cSpace));
    return true;
}

void tst_Qv1Protocol::cleanup()
{
    // Late signals and deletions are delivered while the server still exists. The checks follow in
    // this order: first the verdict of the helpers, then, with log and server gone, the count of
    // live objects. That last check retries for a while, since some holds may end only when the
    // event loop runs.
    settle();
    QVERIFY(m_Clean);
    m_Log.reset();
    m_Server.reset();
    // Every hold on request and reply data was released.
    QTRY_COMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// The number is the type under which CQV1 is registered among the logical protocols. The transfer
// objects have a factory with numbers of its own: there 0 is what append() uses and 1 what poll()
// uses.
ALogicalProtocol *tst_Qv1Protocol::makeQV1()
{
    return LogicalFactory::instance()->make(0);
}

// Two levels below "spaces" on purpose: parsing() climbs up again with "../.." and compares
// everything there, so a file that left its "in" folder for a near one is noticed. The closing "/"
// is needed because callers and the transfer object put a file name directly behind the path.
QString tst_Qv1Protocol::folder(const QString &name)
{
    // A space of its own for every call: nothing of an earlier row or test is in it.
    const QString path = m_Dir->filePath(QStringLiteral("spaces/%1-%2/in/").arg(name).arg(++m_Folders));
    QDir().mkpath(path);
    return path;
}

QStringList tst_Qv1Protocol::filesUnder(const QString &root) const
{
    QStringList found;
    // Hidden and system files are included, so that a temporary or half-written file left behind
    // shows up too. Directories themselves are not listed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted; callers sort their expected names
    // before they compare.
    found.sort();
    return found;
}

QStringList tst_Qv1Protocol::poll(SReader &reader, quint64 blockSize, bool strict, const QString &only)
{
    // The mode is a setting shared by the whole program, not a property of the protocol object, so
    // it is set before each run.
    CIniFileSettings::instance()->setParseQV1LogStrict(strict);
    ATransferObject *part = ObjectFactory::instance()->make(1);
    // The read starts at the reader's position. The position held in the reader itself is moved
    // only further down, from the signals, as a poller would do it.
    part->init(reader.offset, reader.folder, 0);
    ALogicalProtocol *qv1 = makeQV1();
    // release() gives the connection away: this function keeps no owner for it and must not delete
    // it. The null at the end is the place where append() can pass a database.
    qv1->init(OwnServer::makeHttp().release(), part,
        CTransferUrl2(m_Server->url(QStringLiteral("http"), cSpace)), reader.page, QString(), blockSize,
        cSpaceId, 0, nullptr);
    // With `only` empty both switches are off and the poll reads all it finds.
    qv1->setFirstEntryOnly(only == QLatin1String("first"));
    qv1->setIdsOnly(only == QLatin1String("ids"));
    auto *transfer = new CGetLog(qv1);
    CRunRecord record(transfer);
    transfer->processObject();
    // If the end does not come in time, the count is still 0 and the check below reports it.
    spinUntil([&]() { return record.nextCount() > 0; });
    // Nothing may follow the poll's end: no further request, no second end.
    const int requests = m_Server->requestCount();
    settle();
    // The transfer goes while the record still listens, so a second end sent on destruction would
    // be counted. The settle() after it lets deletions and signals queued by the destructor
    // arrive.
    delete transfer;
    settle();
    // QVERIFY returns without a value, so it cannot be used in a function that returns something.
    // The fault is noted in m_Clean instead and fails the test in cleanup().
    if (record.nextCount() != 1 || m_Server->requestCount() != requests) {
        qWarning() << "poll did not end exactly once:" << record.words << requests
                   << m_Server->requestCount();
        m_Clean = false;
    }
    for (quint64 id : record.ids) {
        if (id != cSpaceId) {
            qWarning() << "signal with a foreign id" << id;
            m_Clean = false;
        }
    }
    // The position is worked out from the signals alone. The words "new:A:33", "finished",
    // "new:-:1", "page" move it from 0 to 33 and 34, and then to offset 0 of the next page. A
    // failure moves nothing, so the next poll starts at the line that could not be delivered.
    for (const QString &word : record.words) {
        if (word.startsWith(QLatin1String("new:"))) {
            const QStringList parts = word.split(QLatin1Char(':'));
            reader.offset += parts.value(2).toULongLong();
            if (parts.value(1) != QLatin1String("-"))
                reader.files << parts.value(1);
        } else if (word == QLatin1String("page")) {
            // The offset counts within one page, so it must start again when the page number goes
            // up.
            reader.page = QString::number(reader.page.toULongLong() + 1);
            reader.offset = 0;
        }
    }
    return record.words;
}

std::unique_ptr<CRunRecord> tst_Qv1Protocol::append(const QString &source, const QString &globalId,
    quint64 startPos, quint64 blockSize, CDBAPI *database, std::function<void(ALogicalProtocol *)> during)
{
    ATransferObject *blob = ObjectFactory::instance()->make(0);
    // startPos is the number of bytes an earlier run got confirmed, 0 for a new upload. For a file
    // that does not exist QFileInfo gives the size 0, and the refusal is left to the protocol.
    blob->init(startPos, source, quint64(QFileInfo(source).size()));
    blob->initHash();
    ALogicalProtocol *qv1 = makeQV1();
    // The page named here receives the line, while the message goes to messages/ under the global
    // id with an "M" behind it. With a null database no position is stored, and the tests take the
    // resume position from the progress signals.
    qv1->init(OwnServer::makeHttp().release(), blob,
        CTransferUrl2(m_Server->url(QStringLiteral("http"), cSpace)), cLast, globalId, blockSize, cCommandId,
        99, database);
    auto *transfer = new CPutLog(qv1);
    auto record = std::make_unique<CRunRecord>(transfer);
    transfer->processObject();
    // Called after the run has started and before the wait for its end, so a test can step in
    // while a request is open.
    if (during)
        during(qv1);
    CRunRecord *r = record.get();
    spinUntil([r]() { return r->putOutcomes() > 0; });
    const int requests = m_Server->requestCount();
    settle();
    delete transfer;
    settle();
    // Stricter than the wait above, which is content with one end: exactly one outcome, no signal
    // of a poll, and no request after the outcome. As in poll(), a breach is only noted here and
    // fails the test in cleanup().
    if (record->putOutcomes() != 1 || record->nextCount() != 0 || m_Server->requestCount() != requests) {
        qWarning() << "append did not end exactly once:" << record->words;
        m_Clean = false;
    }
    return record;
}

// ---- Reading ---------------------------------------------------------------------------

void tst_Qv1Protocol::registeredUnderItsId()
{
    // The cast shows that number 0 yields this very protocol, and the last check that an object
    // from the factory is ready for use before any init() call.
    std::unique_ptr<ALogicalProtocol> made(makeQV1());
    QVERIFY(dynamic_cast<CQV1 *>(made.get()));
    QCOMPARE(made->getPrototypeType(), 0);
    QVERIFY(made->isInitialized());
}

void tst_Qv1Protocol::readPage_data()
{
    QTest::addColumn<QByteArray>("numbered"); // page 0; null: missing
    QTest::addColumn<QByteArray>("last"); // null: missing
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<quint64>("blockSize");
    QTest::addColumn<QList<int>>("markers"); // messages this client uploaded itself
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("requests"); // the paths asked for, in order

    // 99 bytes, so the offsets 33 and 99 in the rows below are the second line and the end of the
    // page.
    const QByteArray three = COwnTextLog::line(1) + COwnTextLog::line(2) + COwnTextLog::line(3);
    const QString p0 = QStringLiteral("GET protolog/0.log");
    const QString pl = QStringLiteral("GET protolog/last.log");
    auto msg
        = [](int n) { return QStringLiteral("GET messages/") + QString::fromLatin1(COwnTextLog::lineId(n)); };

    QTest::newRow("closed page, three lines")
        << three << QByteArray() << quint64(0) << quint64(1000) << QList<int>()
        << QStringList {newWord(1), "finished", newWord(2), "finished", newWord(3), "finished", "page",
               "next:true"}
        << QStringList {p0, msg(1), msg(2), msg(3)};
    QTest::newRow("from a position") << three << QByteArray() << quint64(33) << quint64(1000) << QList<int>()
                                     << QStringList {newWord(2), "finished", newWord(3), "finished", "page",
                                            "next:true"}
                                     << QStringList {p0, msg(2), msg(3)};
    // The page has 132 bytes and the block 66. The second block is full, so only a third, empty
    // read shows the end of the page: three requests. The messages have 71 to 74 bytes, hence two
    // reads for each.
    QTest::newRow("page read in blocks, the last one full")
        << three + COwnTextLog::line(4) << QByteArray() << quint64(0) << quint64(66) << QList<int>()
        << QStringList {newWord(1), "finished", newWord(2), "finished", newWord(3), "finished", newWord(4),
               "finished", "page", "next:true"}
        << QStringList {p0, p0, p0, msg(1), msg(1), msg(2), msg(2), msg(3), msg(3), msg(4), msg(4)};
    // The page exists but holds nothing beyond 99, so the reader is sent on to the next page
    // without a message.
    QTest::newRow("closed page read before: next page")
        << three << QByteArray() << quint64(99) << quint64(1000) << QList<int>()
        << QStringList {"page", "next:false"} << QStringList {p0};
    // Page 0 is missing, so the open page is read. Page 0 is then asked for once more before the
    // messages: had the page been closed between the first two requests, it would be there now. No
    // "page" follows, since more lines may come.
    QTest::newRow("open page") << QByteArray() << COwnTextLog::line(1) + COwnTextLog::line(2) << quint64(0)
                               << quint64(1000) << QList<int>()
                               << QStringList {newWord(1), "finished", newWord(2), "finished", "next:true"}
                               << QStringList {p0, pl, p0, msg(1), msg(2)};
    // With nothing new on the open page the third look is not needed, and two requests are enough.
    QTest::newRow("open page read before")
        << QByteArray() << COwnTextLog::line(1) << quint64(33) << quint64(1000) << QList<int>()
        << QStringList {"next:false"} << QStringList {p0, pl};
    QTest::newRow("no page yet") << QByteArray() << QByteArray() << quint64(0) << quint64(1000)
                                 << QList<int>() << QStringList {"next:false"} << QStringList {p0, pl};
    // The marker stands for a message this client wrote. It is reported under the marker's name
    // and the position moves its 33 bytes, but message 2 is missing from the requests.
    QTest::newRow("own message not fetched")
        << three << QByteArray() << quint64(0) << quint64(1000) << QList<int> {2}
        << QStringList {newWord(1), "finished",
               QStringLiteral("new:%1_uploaded:33").arg(QString::fromLatin1(COwnTextLog::lineId(2))),
               "finished", newWord(3), "finished", "page", "next:true"}
        << QStringList {p0, msg(1), msg(3)};
}

void tst_Qv1Protocol::readPage()
{
    QFETCH(QByteArray, numbered);
    QFETCH(QByteArray, last);
    QFETCH(quint64, offset);
    QFETCH(quint64, blockSize);
    QFETCH(QList<int>, markers);
    QFETCH(QStringList, words);
    QFETCH(QStringList, requests);

    // Null stands for a page that does not exist. An empty page would be a different case, so the
    // test is isNull() and not isEmpty().
    if (!numbered.isNull())
        QVERIFY(m_Log->writePage(QStringLiteral("0"), numbered));
    if (!last.isNull())
        QVERIFY(m_Log->writePage(cLast, last));
    // All four messages are on the server in every row, so a fetch too many would succeed and then
    // show in the list of requests.
    for (int n = 1; n <= 4; ++n)
        QVERIFY(m_Log->putMessage(COwnTextLog::lineId(n), content(n, 70 + n)));
    SReader reader;
    reader.folder = folder(QStringLiteral("read"));
    reader.offset = offset;
    for (int n : markers)
        QVERIFY(TestSupport::writeFile(
            reader.folder + QString::fromLatin1(COwnTextLog::lineId(n)) + "_uploaded", "x"));

    QCOMPARE(poll(reader, blockSize), words);
    QStringList asked;
    // The path starts with "/" and the space name, so section 2 onward of "/alpha/protolog/0.log"
    // is "protolog/0.log".
    for (const COwnServer::SRequest &r : m_Server->requests())
        asked << QString::fromLatin1(r.method) + ' ' + r.path.section(QLatin1Char('/'), 2);
    QCOMPARE(asked, requests);
    // Every reported message is in the folder as the depot holds it, and nothing else is.
    QStringList expectedFiles;
    for (const QString &file : reader.files) {
        expectedFiles << file;
        // A marker holds its own content and not the message, so only fetched files are compared
        // with the server's.
        if (!file.endsWith(QLatin1String("_uploaded")))
            QCOMPARE(TestSupport::readFile(reader.folder + file), m_Log->message(file.toLatin1()));
    }
    expectedFiles.sort();
    QCOMPARE(filesUnder(reader.folder), expectedFiles);
}

void tst_Qv1Protocol::oneEntryOrIdsOnly_data()
{
    // A writer's look at one of its entries reads that entry alone (its message fetched), and its
    // search for its entries reads the lines' ids alone (no message fetched, nothing written).
    QTest::addColumn<QString>("only");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("messages");
    const QString id2 = QString::fromLatin1(COwnTextLog::lineId(2));
    QTest::newRow("the first entry alone")
        << "first" << quint64(33) << QStringList {newWord(2), "finished", "next:true"} << QStringList {id2};
    // The three lines pass without a file name, as skipped ones do, and the end of the page is
    // still reported. Here "page" comes before "finished", unlike in a full read, and the poll
    // ends with false although it saw lines.
    QTest::newRow("the ids alone") << "ids" << quint64(0)
                                   << QStringList {skipWord(33), skipWord(33), skipWord(33), "page",
                                          "finished", "next:false"}
                                   << QStringList();
}

void tst_Qv1Protocol::oneEntryOrIdsOnly()
{
    QFETCH(QString, only);
    QFETCH(quint64, offset);
    QFETCH(QStringList, words);
    QFETCH(QStringList, messages);
    QVERIFY(m_Log->writePage(
        QStringLiteral("0"), COwnTextLog::line(1) + COwnTextLog::line(2) + COwnTextLog::line(3)));
    for (int n = 1; n <= 3; ++n)
        QVERIFY(m_Log->putMessage(COwnTextLog::lineId(n), content(n, 70 + n)));
    SReader reader;
    reader.folder = folder(QStringLiteral("only"));
    reader.offset = offset;
    QCOMPARE(poll(reader, 1000, true, only), words);
    QStringList fetched;
    for (const COwnServer::SRequest &r : m_Server->requests()) {
        if (r.path.contains(QLatin1String("/messages/")))
            fetched << r.path.section(QLatin1Char('/'), -1);
    }
    // One list serves for both checks: a fetched message is stored under the name it was asked
    // for, and nothing may be stored that was not fetched.
    QCOMPARE(fetched, messages);
    QCOMPARE(filesUnder(reader.folder), messages);
}

void tst_Qv1Protocol::messageInBlocks()
{
    // A message of 2.5 blocks is fetched in three reads of the same file before it is reported.
    const QByteArray message = content(1, 250);
    QVERIFY(m_Log->writePage(QStringLiteral("0"), COwnTextLog::line(1)));
    QVERIFY(m_Log->putMessage(COwnTextLog::lineId(1), message));
    SReader reader;
    reader.folder = folder(QStringLiteral("blocks"));
    QCOMPARE(poll(reader, 100), (QStringList {newWord(1), "finished", "page", "next:true"}));
    // Each entry is the position and the maximum length asked for. The third read brings 50 bytes
    // of 100, and such a short block ends the message without a fourth request.
    QStringList seeks;
    for (const COwnServer::SRequest &r : m_Server->requests()) {
        if (r.path.contains(QLatin1String("messages/")))
            seeks << QString::fromLatin1(r.header("Seek-Pos") + '/' + r.header("Maximum-Length"));
    }
    QCOMPARE(seeks, (QStringList {"0/100", "100/100", "200/100"}));
    QCOMPARE(TestSupport::readFile(reader.folder + QString::fromLatin1(COwnTextLog::lineId(1))), message);
    QCOMPARE(filesUnder(reader.folder), QStringList {QString::fromLatin1(COwnTextLog::lineId(1))});
}

void tst_Qv1Protocol::parsing_data()
{
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("closed"); // the lines stand on page 0 (else on the open page)
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("words");

    const QByteArray l1 = COwnTextLog::line(1);
    const QByteArray l2 = COwnTextLog::line(2);
    const QByteArray shortLine = COwnTextLog::globalId(5) + '\n'; // 31 characters
    const QByteArray lower = COwnTextLog::globalId(0xABC).toLower() + "M\n"; // 32, lower case
    const QByteArray noM = COwnTextLog::globalId(6) + "X\n";
    // This line and the next have exactly 32 characters and end with "M", so their length and last
    // letter are in order and only a check of the other characters can reject them. Taken as file
    // names they would lead out of the transfer-in folder.
    const QByteArray traversal = QByteArray("../../../../../../../../../etc/M\n");
    const QByteArray deep = QByteArray("/tmp/qv1-traversal-probe-AAAAAAM\n");
    const QByteArray crlf = COwnTextLog::lineId(2) + "\r\n";
    // What strict parsing does at an unsound line: the message before it is delivered, the poll
    // ends, and the position stays in front of the bad line. No "page" comes even when the page is
    // closed, because the rest of it is unread.
    const QStringList ended {newWord(1), "finished", "next:true"};

    for (bool strict : {true, false}) {
        const char *mode = strict ? "strict" : "lenient";
        // Each case runs in both modes; the mode is added to the row name so that names stay
        // unique.
        auto row = [&](const char *name, bool closed, const QByteArray &page, const QStringList &words) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(mode))))
                << strict << closed << page << words;
        };
        row("good lines", false, l1 + l2, {newWord(1), "finished", newWord(2), "finished", "next:true"});
        // An empty line is no error in either mode. The two line feeds between the messages are
        // joined in one report of 2 bytes.
        row("empty lines", false, "\n" + l1 + "\n\n" + l2,
            {skipWord(1), newWord(1), "finished", skipWord(2), newWord(2), "finished", "next:true"});
        // The third line repeats the first id. Its 33 bytes are passed, but the message is neither
        // fetched nor reported again.
        row("repeated id counted once", false, l1 + l2 + l1,
            {newWord(1), "finished", newWord(2), "finished", skipWord(33), "next:true"});
        // On the open page the writer may still be at work, so 9 characters without a line feed
        // are left for the next poll in both modes.
        row("unfinished line on the open page waits", false, l1 + COwnTextLog::globalId(2).left(9), ended);
        if (strict) {
            row("31 characters", false, l1 + shortLine + l2, ended);
            row("lower case", false, l1 + lower + l2, ended);
            row("no M at the end", false, l1 + noM + l2, ended);
            row("carriage return", false, l1 + crlf, ended);
            row("traversal", false, l1 + traversal + l2, ended);
            row("absolute path", false, l1 + deep + l2, ended);
            row("unfinished line on a closed page", true, l1 + "00000", ended);
            row("sound id without its line feed on a closed page", true, l1 + COwnTextLog::lineId(2), ended);
            // Nothing could be delivered before the bad line, so the poll ends with false and the
            // position stays at 0.
            row("bad line first", false, shortLine + l1, {"finished", "next:false"});
        } else {
            // The lenient mode passes the bad line and goes on: 31 characters and the line feed
            // make 32 bytes, then message 2 follows.
            row("31 characters", false, l1 + shortLine + l2,
                {newWord(1), "finished", skipWord(32), newWord(2), "finished", "next:true"});
            row("lower case", false, l1 + lower + l2,
                {newWord(1), "finished", skipWord(33), newWord(2), "finished", "next:true"});
            row("no M at the end", false, l1 + noM + l2,
                {newWord(1), "finished", skipWord(33), newWord(2), "finished", "next:true"});
            row("carriage return", false, l1 + crlf, {newWord(1), "finished", skipWord(34), "next:true"});
            row("traversal", false, l1 + traversal + l2,
                {newWord(1), "finished", skipWord(33), newWord(2), "finished", "next:true"});
            // Neighbouring bad lines are added up to one report of 131 bytes, which moves the
            // position past all four at once.
            row("run of bad lines is one report", false, l1 + shortLine + noM + traversal + deep + l2,
                {newWord(1), "finished", skipWord(32 + 33 + 33 + 33), newWord(2), "finished", "next:true"});
            // Nothing is appended to a closed page any more, so its last 5 bytes cannot become a
            // line. They are passed, and the reader moves to the next page.
            row("unfinished line on a closed page", true, l1 + "00000",
                {newWord(1), "finished", skipWord(5), "page", "next:true"});
            // The id itself would be sound, but without its line feed it does not count as a line:
            // 32 bytes are passed and no message is fetched.
            row("sound id without its line feed on a closed page", true, l1 + COwnTextLog::lineId(2),
                {newWord(1), "finished", skipWord(32), "page", "next:true"});
            row("bad line first", false, shortLine + l1, {skipWord(32), newWord(1), "finished", "next:true"});
        }
    }
}

void tst_Qv1Protocol::parsing()
{
    QFETCH(bool, strict);
    QFETCH(bool, closed);
    QFETCH(QByteArray, page);
    QFETCH(QStringList, words);

    QVERIFY(m_Log->writePage(closed ? QStringLiteral("0") : cLast, page));
    for (int n = 1; n <= 2; ++n)
        QVERIFY(m_Log->putMessage(COwnTextLog::lineId(n), content(n, 40)));
    // What the malformed lines name, were they taken as names.
    QVERIFY(m_Server->putFile(cSpace,
        QStringLiteral("messages/") + QString::fromLatin1(COwnTextLog::globalId(0xABC).toLower()) + 'M',
        "lower"));
    SReader reader;
    reader.folder = folder(QStringLiteral("parse"));
    // The directory that holds the folders of all tests, those of earlier rows included. Its files
    // are therefore listed before the poll, and only the reported messages may be added to that
    // list.
    const QString root = QDir::cleanPath(reader.folder + QStringLiteral("../.."));
    const QStringList around = filesUnder(root);
    QCOMPARE(poll(reader, 1000, strict), words);

    // Only sound ids were asked for, each once; nothing outside the folder was touched.
    QStringList messages;
    // Any request outside protolog/ is taken as a message request, so one that left the messages
    // folder would be caught as well. Everything from section 3 on is kept, a name with further
    // slashes included.
    for (const COwnServer::SRequest &r : m_Server->requests()) {
        if (!r.path.startsWith(QStringLiteral("/%1/protolog/").arg(cSpace)))
            messages << r.path.section(QLatin1Char('/'), 3);
    }
    QStringList expected;
    for (const QString &file : reader.files)
        expected << file;
    // Compared before sorting: the messages must have been asked for in the order in which they
    // were reported.
    QCOMPARE(messages, expected);
    expected.sort();
    const QString self = QDir(root).relativeFilePath(reader.folder);
    QStringList after = around;
    for (const QString &file : expected)
        after << self + QLatin1Char('/') + file;
    after.sort();
    QCOMPARE(filesUnder(root), after);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/qv1-traversal-probe-AAAAAAM")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/M")));
    // The sum of the reported distances must not lead beyond the end of the page, or lines
    // appended later would be missed.
    QVERIFY(reader.offset <= quint64(page.size()));
}

void tst_Qv1Protocol::pageClose()
{
    // A reader beyond 8 MiB of "last.log" whose page number does not exist yet closes the page:
    // "last.log" becomes page 7, the lines after the position are read, and the next poll
    // reads the rest of page 7 and moves on.
    const int before = int(CQV1::cPageCloseOffset / 33) + 1;
    QByteArray big;
    big.reserve((before + 2) * 33);
    // The count is the integer quotient plus one, the smallest number of whole lines that lies
    // beyond the limit. With 8388608 bytes that is 254201 lines or 8388633 bytes. Their content is
    // of no interest, as the reader starts behind them.
    for (int i = 0; i < before; ++i)
        big += COwnTextLog::line(9);
    big += COwnTextLog::line(1) + COwnTextLog::line(2);
    QVERIFY(m_Log->writePage(cLast, big));
    for (int n = 1; n <= 3; ++n)
        QVERIFY(m_Log->putMessage(COwnTextLog::lineId(n), content(n, 50)));
    SReader reader;
    reader.folder = folder(QStringLiteral("close"));
    reader.page = QStringLiteral("7");
    reader.offset = quint64(before) * 33;
    QVERIFY(reader.offset > CQV1::cPageCloseOffset);

    // There is no "page" yet although the page was closed in this poll. The reader stays on page
    // 7, so lines that reached the page before it was renamed are not lost.
    QCOMPARE(poll(reader), (QStringList {newWord(1), "finished", newWord(2), "finished", "next:true"}));
    QVERIFY(m_Log->pageExists(QStringLiteral("7")));
    QVERIFY(!m_Log->pageExists(cLast));
    QStringList kinds;
    for (const COwnServer::SRequest &r : m_Server->requests())
        kinds << QString::fromLatin1(r.method + ' ' + r.body.left(6));
    // The first three requests are page 7, the open page, and page 7 again, still missing. Only
    // then does the client log in, which reading does not need, and rename the page. The message
    // reads that follow are cut off here.
    QCOMPARE(kinds.mid(0, 5), (QStringList {"GET ", "GET ", "GET ", "POST LOGIN", "POST RENAME"}));

    // Another client appended meanwhile (to what is now page 7): the next poll reads it.
    QVERIFY(m_Log->writePage(QStringLiteral("7"), m_Log->page(QStringLiteral("7")) + COwnTextLog::line(3)));
    QCOMPARE(poll(reader), (QStringList {newWord(3), "finished", "page", "next:true"}));
    QCOMPARE(reader.page, QStringLiteral("8"));
    // Neither page 8 nor an open page exists now, and the poll ends quietly.
    QCOMPARE(poll(reader), QStringList {"next:false"});
}

void tst_Qv1Protocol::pageReadIsBounded()
{
    // One poll holds at most cMaxPageRead bytes of a page; the next poll goes on from there.
    const int filler = int(CQV1::cMaxPageRead) + 1024 * 1024;
    QVERIFY(m_Log->writePage(QStringLiteral("0"), QByteArray(filler, '\n') + COwnTextLog::line(1)));
    QVERIFY(m_Log->putMessage(COwnTextLog::lineId(1), content(1, 40)));
    SReader reader;
    // The page consists of empty lines up to its last one, so no message interrupts the first poll
    // and the amount it passes is exactly the bound. The big block of 4 MiB keeps the number of
    // requests low.
    reader.folder = folder(QStringLiteral("bounded"));
    const quint64 block = 4 * 1024 * 1024;
    QCOMPARE(
        poll(reader, block), (QStringList {skipWord(quint64(CQV1::cMaxPageRead)), "finished", "next:false"}));
    // The remaining 1 MiB of empty lines and the message come from where the first poll stopped.
    // The page end is reported only now, since the first poll had not seen it.
    QCOMPARE(poll(reader, block),
        (QStringList {skipWord(1024 * 1024), newWord(1), "finished", "page", "next:true"}));
    QCOMPARE(reader.files, QStringList {QString::fromLatin1(COwnTextLog::lineId(1))});
}

void tst_Qv1Protocol::damagedMessageFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("empty: skipped") << "empty"
                                    << QStringList {newWord(1), "finished", skipWord(33), newWord(3),
                                           "finished", "page", "next:true"};
    QTest::newRow("missing: the poll ends before it")
        << "missing" << QStringList {newWord(1), "finished", "internal:30", "next:false"};
    QTest::newRow("announced beyond the cap: skipped")
        << "huge"
        << QStringList {newWord(1), "finished", skipWord(33), newWord(3), "finished", "page", "next:true"};
}

void tst_Qv1Protocol::damagedMessageFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, words);
    QVERIFY(m_Log->writePage(
        QStringLiteral("0"), COwnTextLog::line(1) + COwnTextLog::line(2) + COwnTextLog::line(3)));
    QVERIFY(m_Log->putMessage(COwnTextLog::lineId(1), content(1, 60)));
    QVERIFY(m_Log->putMessage(COwnTextLog::lineId(3), content(3, 60)));
    // An empty array and not a null one: the file exists with length 0.
    if (kind == QLatin1String("empty"))
        QVERIFY(m_Log->putMessage(COwnTextLog::lineId(2), QByteArray("")));
    if (kind == QLatin1String("huge")) {
        // Request 2 is the read of message 2.
        m_Server->addScriptedReply(2,
            OwnServer::rawReply(200, {{"K1Length", QByteArray::number(CQV1::cMaxMessageLength + 1)}}, "abc"));
    }
    SReader reader;
    reader.folder = folder(QStringLiteral("damaged"));
    QCOMPARE(poll(reader), words);
    QStringList expected = reader.files;
    expected.sort();
    // A skipped message must leave no file, not even an empty one.
    QCOMPARE(filesUnder(reader.folder), expected);
}

void tst_Qv1Protocol::pollFaults_data()
{
    // The fault travels as a plain int and is cast back in the test.
    QTest::addColumn<int>("fault");
    QTest::newRow("503") << int(COwnServer::e503);
    QTest::newRow("connection closed in the body") << int(COwnServer::eCloseMidBody);
    QTest::newRow("short body, full length announced") << int(COwnServer::eShortBody);
    QTest::newRow("damaged length") << int(COwnServer::eBadLength);
}

void tst_Qv1Protocol::pollFaults()
{
    // A fault on request N of a poll: the poll ends once, the position never passes a message
    // that is not in the folder, and the next polls get every message exactly once.
    QFETCH(int, fault);
    const QByteArray page
        = COwnTextLog::line(1) + COwnTextLog::line(2) + COwnTextLog::line(3) + COwnTextLog::line(4);
    // One pass for each request of a poll. Without a fault there are 10: the page of 132 bytes
    // takes two blocks of 100, and each message of 150 bytes takes two. The faults hit requests 0
    // to 9 in turn, and the pass with n = 10 runs undisturbed and ends the sweep.
    for (int n = 0;; ++n) {
        QVERIFY(freshServer());
        QVERIFY(m_Log->writePage(QStringLiteral("0"), page));
        for (int m = 1; m <= 4; ++m)
            QVERIFY(m_Log->putMessage(COwnTextLog::lineId(m), content(m, 150)));
        m_Server->addFault(n, COwnServer::EFault(fault));
        SReader reader;
        reader.folder = folder(QStringLiteral("fault%1-%2").arg(fault).arg(n));
        const QStringList first = poll(reader, 100);
        const int firstRequests = m_Server->requestCount();
        // A few more polls must be enough to reach page 1. The bound keeps a reader that no longer
        // moves from looping for ever, and the page check after the loop then fails.
        for (int round = 0; round < 6 && reader.page == QLatin1String("0"); ++round) {
            // Reported messages are in the folder whole, before the position moves past them.
            for (const QString &file : reader.files)
                QCOMPARE(TestSupport::readFile(reader.folder + file), m_Log->message(file.toLatin1()));
            poll(reader, 100);
        }
        QCOMPARE(reader.page, QStringLiteral("1"));
        QStringList expected;
        for (int m = 1; m <= 4; ++m)
            expected << QString::fromLatin1(COwnTextLog::lineId(m));
        // The names were gathered over all polls and are compared unsorted, so a message lost,
        // repeated or out of order is noticed.
        QCOMPARE(reader.files, expected);
        QCOMPARE(filesUnder(reader.folder), expected);
        // The count of the first poll shows whether request n was reached at all. The check stands
        // after the comparisons, so the undisturbed pass is verified too.
        if (n >= firstRequests)
            break;
        QVERIFY2(n < 40, "the sweep does not end");
    }
}

// ---- Appending -----------------------------------------------------------------------------

void tst_Qv1Protocol::appendInBlocks()
{
    // The source file bears the bare id of 31 characters; the "M" is added for the name on the
    // server and for the line.
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x51));
    const QString source = folder(QStringLiteral("out")) + id;
    const QByteArray message = content(5, 250);
    QVERIFY(TestSupport::writeFile(source, message));
    QVERIFY(m_Log->writePage(cLast, COwnTextLog::line(1)));

    auto record = append(source, id, 0, 100);
    QCOMPARE(record->words, QStringList {"finished"});
    QCOMPARE(record->progress, (QList<qint64> {100, 200, 250}));
    // Login, three blocks (only the first without a position, the digest with the last),
    // the measuring of one byte, a new login, the line appended at the end.
    const QList<COwnServer::SRequest> requests = m_Server->requests();
    // Each request becomes one word with method, path, position, length and whether a digest was
    // sent. One comparison then fixes the whole sequence.
    QStringList shape;
    for (const COwnServer::SRequest &r : requests) {
        QString word = QString::fromLatin1(r.method) + ' ' + r.path.section(QLatin1Char('/'), 2);
        if (r.method == "PUT")
            word += QStringLiteral(" @%1 %2%3")
                        .arg(QString::fromLatin1(r.hasHeader("Seek-Pos") ? r.header("Seek-Pos") : "-"))
                        .arg(r.bodyLength)
                        .arg(r.hasHeader("K1MD5Check") ? QStringLiteral(" md5") : QString());
        if (r.method == "GET")
            word += QStringLiteral(" @%1/%2").arg(
                QString::fromLatin1(r.header("Seek-Pos")), QString::fromLatin1(r.header("Maximum-Length")));
        shape << word;
    }
    const QString file = QStringLiteral("messages/") + id + 'M';
    // The line goes to the position "EOF", so the client need not know how long the page is when
    // others write to it as well. It is sent only after the message has been measured.
    QCOMPARE(shape,
        (QStringList {"POST ", "PUT " + file + " @- 100", "PUT " + file + " @100 100",
            "PUT " + file + " @200 50 md5", "GET " + file + " @0/1", "POST ",
            "PUT protolog/last.log @EOF 33"}));
    // Request 3 is the last of the three blocks, yet the digest covers all 250 bytes and not just
    // the 50 it carries.
    QCOMPARE(requests.at(3).header("K1MD5Check"),
        QCryptographicHash::hash(message, QCryptographicHash::Md5).toHex());
    // Each write carried a session and a key code the server accepted (the chain held).
    QCOMPARE(m_Server->loginCount(), 2);
    QCOMPARE(m_Log->message((id + 'M').toLatin1()), message);
    QCOMPARE(m_Log->lines(cLast), (QList<QByteArray> {COwnTextLog::lineId(1), (id + 'M').toLatin1()}));

    // Read back by another client.
    QVERIFY(m_Log->putMessage(COwnTextLog::lineId(1), content(1, 30)));
    SReader reader;
    reader.folder = folder(QStringLiteral("back"));
    QCOMPARE(poll(reader),
        (QStringList {
            newWord(1), "finished", QStringLiteral("new:%1M:33").arg(id), "finished", "next:true"}));
    QCOMPARE(TestSupport::readFile(reader.folder + id + 'M'), message);
}

void tst_Qv1Protocol::appendResumesAfterLastBlock()
{
    // Every byte was confirmed in an earlier run: only the measuring and the line follow.
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x52));
    const QString source = folder(QStringLiteral("out")) + id;
    const QByteArray message = content(6, 120);
    QVERIFY(TestSupport::writeFile(source, message));
    QVERIFY(m_Log->putMessage((id + 'M').toLatin1(), message));

    // The start position equals the file size, 120, so no block is left to send.
    auto record = append(source, id, quint64(message.size()));
    QCOMPARE(record->words, QStringList {"finished"});
    QStringList methods;
    for (const COwnServer::SRequest &r : m_Server->requests())
        methods << QString::fromLatin1(r.method) + ' ' + r.path.section(QLatin1Char('/'), 2);
    QCOMPARE(methods, (QStringList {"POST ", "GET messages/" + id + 'M', "POST ", "PUT protolog/last.log"}));
    QCOMPARE(m_Log->lines(cLast), QList<QByteArray> {(id + 'M').toLatin1()});
}

void tst_Qv1Protocol::appendVerificationMeasuresTheCopy()
{
    // The depot answers the measuring with a length other than the file's: no line, and the
    // next attempt starts over (progress back to 0).
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x53));
    const QString source = folder(QStringLiteral("out")) + id;
    QVERIFY(TestSupport::writeFile(source, content(7, 150)));
    // Request 3 is the measuring, after the login and the blocks of 100 and 50 bytes. The header
    // announces 149 where 150 were sent.
    m_Server->addScriptedReply(3, OwnServer::rawReply(200, {{"K1Length", "149"}}, "x"));

    auto record = append(source, id, 0, 100);
    QCOMPARE(
        record->words, QStringList {QStringLiteral("internal:%1").arg(int(AProtocol::eExpectationFailed))});
    // A stored position of 150 would make the next run skip the upload and measure the same wrong
    // copy again.
    QCOMPARE(record->progress.last(), qint64(0));
    QVERIFY(!m_Log->pageExists(cLast));
}

void tst_Qv1Protocol::appendPositionStoreFailureGoesOn()
{
    // A database object without a server: storing the position fails, is logged, and the
    // upload goes on.
    CDBAPI database(QStringLiteral("tst_qv1protocol"), QStringLiteral("no_such_database"));
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x54));
    const QString source = folder(QStringLiteral("out")) + id;
    QVERIFY(TestSupport::writeFile(source, content(8, 250)));
    // Made before the run, so that it sees the messages written during it.
    TestSupport::LogCapture log;
    auto record = append(source, id, 0, 100, &database);
    QCOMPARE(record->words, QStringList {"finished"});
    // 250 bytes in blocks of 100 make three confirmed blocks, and each one tries to store its
    // position.
    QCOMPARE(log.lines().filter(QStringLiteral("updateTransferOutPosition failed.")).size(), 3);
    QCOMPARE(m_Log->message((id + 'M').toLatin1()), content(8, 250));
}

void tst_Qv1Protocol::appendRefusals_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("globalId");
    QTest::addColumn<QByteArray>("bytes"); // null: no file
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x55));
    QTest::newRow("file named otherwise") << QStringLiteral("other") << id << QByteArray("abc");
    // File name and id agree here, so the refusal comes from the form of the id alone.
    QTest::newRow("id not of the protocol's form")
        << QStringLiteral("..%2Fx") << QStringLiteral("..%2Fx") << QByteArray("abc");
    // The number is chosen so that its id contains letters; an id of digits only would not change
    // in lower case.
    const QString letters = QString::fromLatin1(COwnTextLog::globalId(0xABCDEF)).toLower();
    QTest::newRow("lower-case id") << letters << letters << QByteArray("abc");
    QTest::newRow("no file") << id << id << QByteArray();
    QTest::newRow("empty file") << id << id << QByteArray("");
}

void tst_Qv1Protocol::appendRefusals()
{
    QFETCH(QString, fileName);
    QFETCH(QString, globalId);
    QFETCH(QByteArray, bytes);
    const QString source = folder(QStringLiteral("out")) + fileName;
    if (!bytes.isNull())
        QVERIFY(TestSupport::writeFile(source, bytes));
    auto record = append(source, globalId, 0);
    QCOMPARE(record->words, QStringList {QStringLiteral("internal:%1").arg(int(AProtocol::eReadingSource))});
    // The checks come before the login, so a refused append does not reach the server at all.
    QCOMPARE(m_Server->requestCount(), 0);
}

void tst_Qv1Protocol::abortEndsTheRunOnce()
{
    // A request that is never answered, then abort: one end of the run, nothing after it.
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x56));
    const QString source = folder(QStringLiteral("out")) + id;
    QVERIFY(TestSupport::writeFile(source, content(9, 250)));
    // Request 0 is the login and request 1 the first block, so the run hangs in its second block.
    m_Server->addFault(2, COwnServer::eStall);
    auto record = append(source, id, 0, 100, nullptr, [this](ALogicalProtocol *qv1) {
        // The abort waits until the third request has reached the server; earlier it would hit the
        // login or the first block instead.
        spinUntil([this]() { return m_Server->requestCount() >= 3; });
        qv1->abort();
    });
    QCOMPARE(record->words, QStringList {"failed"});
    QVERIFY(!m_Log->pageExists(cLast));
}

void tst_Qv1Protocol::stallEndsWithTimeOut_data()
{
    QTest::addColumn<bool>("reading");
    QTest::newRow("poll, inside a message") << true;
    QTest::newRow("append, a block") << false;
}

void tst_Qv1Protocol::stallEndsWithTimeOut()
{
    // A request that is never answered ends the run with the time-out, once; a message
    // half read leaves nothing behind.
    QFETCH(bool, reading);
    // Set before the run's objects are made. The server never answers, so the test lasts about
    // this long.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 300);
    // Request 2 is the second block in both cases: the poll reads the page and the first 100 bytes
    // before it, the append sends its login and the first 100 bytes.
    m_Server->addFault(2, COwnServer::eStall);
    if (reading) {
        QVERIFY(m_Log->writePage(QStringLiteral("0"), COwnTextLog::line(1)));
        QVERIFY(m_Log->putMessage(COwnTextLog::lineId(1), content(1, 250)));
        SReader reader;
        reader.folder = folder(QStringLiteral("stall"));
        QCOMPARE(poll(reader, 100), (QStringList {"timeout", "next:false"}));
        // The message was not delivered, so the next poll starts at its line again.
        QCOMPARE(reader.offset, quint64(0));
        QCOMPARE(filesUnder(reader.folder), QStringList());
    } else {
        const QString id = QString::fromLatin1(COwnTextLog::globalId(0x58));
        const QString source = folder(QStringLiteral("out")) + id;
        QVERIFY(TestSupport::writeFile(source, content(11, 250)));
        auto record = append(source, id, 0, 100);
        QCOMPARE(record->words, QStringList {"timeout"});
        QVERIFY(!m_Log->pageExists(cLast));
    }
}

void tst_Qv1Protocol::appendFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("503") << int(COwnServer::e503);
    // The server has carried out the request but the client cannot know it. The next run may
    // therefore repeat something already done, such as appending the line.
    QTest::newRow("done, reply lost") << int(COwnServer::eDropAfterWrite);
    QTest::newRow("connection closed in the reply") << int(COwnServer::eCloseMidBody);
}

void tst_Qv1Protocol::appendFaults()
{
    // A fault on request N: the run ends once; the depot holds the message whole or not at all,
    // and a line only for a message it holds whole. Later attempts (resumed where the last one
    // stored its position) complete the append, and a reader counts the message once.
    QFETCH(int, fault);
    const QString id = QString::fromLatin1(COwnTextLog::globalId(0x57));
    const QByteArray lineId = (id + 'M').toLatin1();
    const QByteArray message = content(10, 250);
    // An undisturbed append takes 7 requests, as appendInBlocks() lists them, so the faults hit
    // requests 0 to 6 and the pass with n = 7 ends the sweep.
    for (int n = 0;; ++n) {
        QVERIFY(freshServer());
        const QString source = folder(QStringLiteral("sweep%1-%2").arg(fault).arg(n)) + id;
        QVERIFY(TestSupport::writeFile(source, message));
        m_Server->addFault(n, COwnServer::EFault(fault));

        quint64 position = 0;
        bool finished = false;
        int firstRequests = -1;
        // The fault strikes one request number only, so the runs after it go undisturbed; four
        // leave room even for one that has to begin anew.
        for (int runs = 0; runs < 4 && !finished; ++runs) {
            auto record = append(source, id, position, 100);
            // Taken after the first run only, since the server goes on counting through the later
            // ones.
            if (firstRequests < 0)
                firstRequests = m_Server->requestCount();
            QCOMPARE(record->putOutcomes(), 1);
            finished = record->words == QStringList {"finished"};
            // The next run resumes at the last confirmed byte. A run without progress, such as one
            // that failed at its login, leaves the position as it was.
            if (!record->progress.isEmpty())
                position = quint64(record->progress.last());
            const QByteArray held = m_Log->message(lineId);
            QVERIFY(held.isNull() || held == message);
            // Several equal lines are accepted: when only the reply to the append was lost, the
            // next run writes the line again. What must not occur is a line whose message is
            // missing or incomplete.
            for (const QByteArray &line : m_Log->lines(cLast)) {
                QCOMPARE(line, lineId);
                QCOMPARE(held, message);
            }
        }
        QVERIFY2(finished, qPrintable(QStringLiteral("fault on request %1 not recovered").arg(n)));
        QCOMPARE(m_Log->message(lineId), message);
        QVERIFY(!m_Log->lines(cLast).isEmpty());
        // The sweep ends before the read-back. In this last pass the fault has not struck yet, and
        // it would hit the poll's own requests.
        if (n >= firstRequests)
            break;

        SReader reader;
        reader.folder = folder(QStringLiteral("sweepread%1-%2").arg(fault).arg(n));
        poll(reader);
        // A line that stands twice is reported as a message once; the repeated one only moves the
        // position, which must still reach the end of the page.
        QCOMPARE(reader.files, QStringList {QString::fromLatin1(lineId)});
        QCOMPARE(reader.offset, quint64(m_Log->page(cLast).size()));
        QVERIFY2(n < 40, "the sweep does not end");
    }
}

// Runs with an event loop but without a user interface, which is all that the network code and the
// timers need.
QTEST_GUILESS_MAIN(tst_Qv1Protocol)
#include "tst_qv1protocol.moc"

// The WebDAV transfer engine and its recipes against Apache mod_dav through the
// fault proxy: every operation ends in exactly one outcome, leaves no temporary
// file behind and names the cause of a failure; downloads resume and refuse what
// was not expected; concurrent writers of one log slot each land exactly once.
#include "WebDavSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "threading/LogMessageTemplate.h"

#include <QBuffer>
#include <QDateTime>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The upload tests spell out data/GHI/ as the folder that CWebDAVLayout::blobPath gives this id,
// so another id here needs those literal paths changed too.
const QString cBlobId = QStringLiteral("0123456789ABCDEFGHIJ_1");
// Slots of a page run from 0M to 3M: position 2 is log/0L/2M and position 4 is log/1L/0M. The
// literal slot names and the listing and lock counts in the rows below hold for this size alone.
const uint cPageSize = 4;

// Byte i is seed + (i * 7) % 61, so the pattern repeats after 61 bytes and not at a round offset.
// Bytes written at the wrong place therefore show in a comparison: byte 0 is seed + 0, while byte
// 1000 is seed + 46. Different seeds give different contents even at equal length.
QByteArray engineContent(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7) % 61);
    return bytes;
}

} // namespace

// One Apache and one fault proxy serve the whole run, while init() gives each test and each data
// row a folder of its own inside the server's "open" location. Engines talk to the proxy, which
// applies the test's rules and records the requests; results are then checked in the server's
// files on disk, past both the engine and the proxy. Tests that need logins, a body limit or
// another server build their URLs themselves and do not use that folder.
class tst_WebDavEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the rules, recorded requests or files of the one before.
    void init();

    void existsReadsTheSize();
    void deleteWaitsUntilGone();
    void deletePollingIsCapped();
    void createDirectory();
    void uploadBlobCreatesMissingFolders();
    void uploadBlobReplacesLeftovers();
    void oversizedBlobIsADepotLimit();
    void faultSweep_data();
    void faultSweep();
    void download_data();
    void download();
    void downloadProgressCountsTheResumedPart();
    void downloadWithoutDevice();
    void messageLandsInTheNextFreeSlot();
    void lostMoveReplyIsNotAppendedTwice();
    void concurrentWritersLandOnce_data();
    void concurrentWritersLandOnce();
    void writerStartsBehindItsLastMessage_data();
    void writerStartsBehindItsLastMessage();
    void readerTakesWhatItsWriterChecked_data();
    void readerTakesWhatItsWriterChecked();
    void handedMessagesAreBounded();
    void destroyingARunningEngineReportsNothing_data();
    void destroyingARunningEngineReportsNothing();
    void failureLevels_data();
    void failureLevels();
    void outageLoggedOncePerSpell_data();
    void outageLoggedOncePerSpell();
    void repeatedLineOnceAMinute();
    // Qt Test finds the rows of a test by the name with _data appended, so it does not matter that
    // other slots are declared between the two.
    void credentialsOfTheDepotUrl_data();
    void errorOutcomesAreCounted();
    void checkFailingAfterTheMoveKeepsTheSlot();
    void credentialsOfTheDepotUrl();
    void slotProtocol_data();
    void slotProtocol();
    void everySlotTakenEndsWithinTheBound();
    void passingOtherMessagesCostsNoBudget();
    void blobPartWrittenInRanges_data();
    void blobPartWrittenInRanges();
    void blobPartRefusesWhatWasNotStored_data();
    void blobPartRefusesWhatWasNotStored();
    void blobPartCompletesOnce_data();
    void blobPartCompletesOnce();
    void blobPartBehindAuthentication_data();
    void blobPartBehindAuthentication();
    void blobPartOnOtherServers_data();
    void blobPartOnOtherServers();

private:
    // The engine's temporary name for the blob as the tests expect it: the blob's own path with
    // "_part" behind it. leftovers() looks for the same suffix, so the two have to change
    // together.
    QString partRelative() const
    {
        return CWebDAVLayout::blobPath(cBlobId).toString() + QStringLiteral("_part");
    }
    // A path on the server's disk, not a URL: reading it shows what is really stored, whatever the
    // proxy did to the replies.
    QString blobFile() const
    {
        return spaceFolder() + QLatin1Char('/') + CWebDAVLayout::blobPath(cBlobId).toString();
    }
    QString partFile() const { return spaceFolder() + QLatin1Char('/') + partRelative(); }
    QList<CRecordedRequest> requestsOf(const QByteArray &method) const;
    // A blob source of the test's own, opened for reading.
    bool openSource(QFile &reader, const QString &name, const QByteArray &content) const;
    // With `direct` the URL names Apache itself, so no fault rule applies to the request and the
    // proxy does not record it.
    CTransferUrl2 spaceUrl(const QString &relative, bool direct = false) const;
    // Runs one operation; its error flag, after checking that exactly one outcome came.
    bool run(CWebDAV2 &engine, const std::function<void()> &operation);
    // A folder of its own per test: locks a test leaves on the server outlive its files.
    QString spaceFolder() const
    {
        return m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + m_SpaceName;
    }
    // The same folder as spaceFolder(), but as the path within a URL and with a slash at its end;
    // spaceFolder() has none, so a file name is joined differently to each.
    QString serverSpacePath() const { return QStringLiteral("/open/") + m_SpaceName + QLatin1Char('/'); }
    // A file the server holds before the operation.
    void seed(const QString &relative, const QByteArray &content) const;
    // Temporary files still in the test's folder on the server; empty when the operation cleaned
    // up behind itself.
    QStringList leftovers() const;
    void prepareEngine(CWebDAV2 &engine) const;
    // Sets a seeded file's modification time back by `seconds`.
    void age(const QString &relative, int seconds) const;
    QByteArray serverPath(const QString &relative) const;

    // Members are destroyed in reverse order: the proxy goes first, then the server behind it, and
    // the temporary folder last.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    QString m_SpaceName = QStringLiteral("sp");
    // Only ever counted up, so a space name is not used twice within a run: sp1, sp2, sp3 and so
    // on.
    int m_Generation = 0;
};

// A failure here makes Qt Test skip the test functions altogether, so none of them has to check
// that the server and the proxy are there.
void tst_WebDavEngine::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
}

void tst_WebDavEngine::init()
{
    // The budget of wasted slots belongs to the class, not to one engine:
    // everySlotTakenEndsWithinTheBound depends on it lasting from one engine to the next. A test
    // must therefore not start with what an earlier one spent.
    CWebDAV2::resetSlotBudgets();
    // Each test starts outside any spell of outage.
    CDepotFailure::forgetAll();
    // The name is also what download() counts requests by, so a late request of an earlier row is
    // not taken for one of this row.
    m_SpaceName = QStringLiteral("sp%1").arg(++m_Generation);
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Apache->clean();
    // The test process makes the folder, so handing it over to the server has to come after this
    // and before the first request that writes there.
    QDir().mkpath(spaceFolder());
    QVERIFY(m_Apache->handOver(spaceFolder()));
}

// For space sp7, "f.bin" becomes /open/sp7/f.bin and an empty `relative` becomes /open/sp7/, the
// space's folder itself.
CTransferUrl2 tst_WebDavEngine::spaceUrl(const QString &relative, bool direct) const
{
    QUrl url = direct ? m_Apache->url(QStringLiteral("open")) : m_Proxy->url(QStringLiteral("open"));
    // Nothing is put between the location's path and the space name, so url() has to return a path
    // that ends with a slash.
    url.setPath(url.path() + m_SpaceName + QLatin1Char('/') + relative);
    return CTransferUrl2(url);
}

// Short waits keep the rows with stalled requests and repeated tries quick. A test that holds
// requests back or aborts them itself sets a longer timeout after this call, because the later
// value replaces this one.
void tst_WebDavEngine::prepareEngine(CWebDAV2 &engine) const
{
    engine.setRequestTimeout(700);
    engine.setSleepInterval(2);
}

// Returns the error flag of the outcome, true meaning failed. When no outcome comes it also
// returns true. qFail only marks the test as failed and does not leave it, so the caller goes on
// with the value it gets.
bool tst_WebDavEngine::run(CWebDAV2 &engine, const std::function<void()> &operation)
{
    // The spy has to exist before the operation starts: an engine may report within the call
    // itself, as it does in downloadWithoutDevice.
    QSignalSpy spy(&engine, &CWebDAV2::requestFinished);
    operation();
    // wait() returns on the next signal and does not count one that already came. Without the
    // isEmpty() test first, an outcome reported within the call would cost the full 60 seconds and
    // then be taken for none.
    if (spy.isEmpty() && !spy.wait(60000)) {
        QTest::qFail("no outcome", __FILE__, __LINE__);
        return true;
    }
    // Whatever was still queued has run: nothing more arrives.
    QCoreApplication::processEvents();
    // Runs what was posted to objects directly, and the turn of the loop after it runs whatever
    // those events started in their turn. A second outcome sent late is thus in the spy before it
    // is counted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (spy.size() != 1)
        QTest::qFail("more than one outcome", __FILE__, __LINE__);
    // An engine that has reported must be free for the next operation; several tests run one
    // engine twice or more.
    if (engine.isRunning())
        QTest::qFail("still running", __FILE__, __LINE__);
    return spy.first().at(0).toBool();
}

// Folders in `relative` need not exist: tests seed log/0L/2M into a fresh space and rely on
// writeFile making them. The whole space is handed over again each time, so the new folders are
// covered as well. The checks leave this helper only, not the test that called it.
void tst_WebDavEngine::seed(const QString &relative, const QByteArray &content) const
{
    QVERIFY(TestSupport::writeFile(spaceFolder() + QLatin1Char('/') + relative, content));
    QVERIFY(m_Apache->handOver(spaceFolder()));
}

void tst_WebDavEngine::age(const QString &relative, int seconds) const
{
    // ReadWrite keeps the content, whereas WriteOnly alone would empty the file. It has to be open
    // for its time to be set.
    QFile file(spaceFolder() + QLatin1Char('/') + relative);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(
        QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
}

// The form in which the proxy and the lock helpers take a path, for example /open/sp7/log/0L/0M,
// as UTF-8 bytes.
QByteArray tst_WebDavEngine::serverPath(const QString &relative) const
{
    return (serverSpacePath() + relative).toUtf8();
}

// Walks the files on the server's disk, so a temporary file shows even if the engine never
// mentions it.
QStringList tst_WebDavEngine::leftovers() const
{
    QStringList found;
    for (const QString &entry : WebDavTest::tree(spaceFolder())) {
        // A temporary log file is known by the "PKG" in its name, so each test has to give
        // logTempPath an id that starts that way; a file left behind under another id would go
        // unseen here.
        if (entry.endsWith(QLatin1String("_part")) || entry.endsWith(QLatin1String(".part"))
            || (entry.startsWith(QLatin1String("log/")) && entry.contains(QLatin1String("PKG"))))
            found << entry;
    }
    return found;
}

// Requests come in the order in which the proxy holds them; blobPartWrittenInRanges compares them
// with its ranges one by one.
QList<CRecordedRequest> tst_WebDavEngine::requestsOf(const QByteArray &method) const
{
    QList<CRecordedRequest> found;
    for (const CRecordedRequest &request : m_Proxy->requests()) {
        if (request.method == method)
            found << request;
    }
    return found;
}

// The file is written in full before it is opened, and a file of that name from an earlier row is
// written anew. The caller owns the reader and keeps it open while the engine reads from it.
bool tst_WebDavEngine::openSource(QFile &reader, const QString &name, const QByteArray &content) const
{
    reader.setFileName(m_Dir->filePath(name));
    return TestSupport::writeFile(reader.fileName(), content) && reader.open(QIODevice::ReadOnly);
}

void tst_WebDavEngine::existsReadsTheSize()
{
    CWebDAV2 engine;
    prepareEngine(engine);
    seed(QStringLiteral("f.bin"), QByteArray(1234, 'f'));
    QVERIFY(!run(engine, [&] { engine.exists(spaceUrl(QStringLiteral("f.bin"))); }));
    QCOMPARE(engine.getLastExistsResultSize(), qint64(1234));
    // The space folder exists but is no file: it counts as found and its size is 0. This also
    // shows that the 1234 of the check before is not kept.
    QVERIFY(!run(engine, [&] { engine.exists(spaceUrl(QString())); }));
    QCOMPARE(engine.getLastExistsResultSize(), qint64(0));
    // Something that is not there is an error outcome of exists(), told apart from other failures
    // by status 404 and eNotFound.
    QVERIFY(run(engine, [&] { engine.exists(spaceUrl(QStringLiteral("none.bin"))); }));
    QCOMPARE(engine.getLastStatus().second, 404);
    QCOMPARE(engine.lastFailure().error, AProtocol::eNotFound);
}

void tst_WebDavEngine::deleteWaitsUntilGone()
{
    CWebDAV2 engine;
    prepareEngine(engine);
    seed(QStringLiteral("d.bin"), "x");
    QVERIFY(!run(engine, [&] { engine.del(spaceUrl(QStringLiteral("d.bin"))); }));
    QVERIFY(!QFile::exists(spaceFolder() + QStringLiteral("/d.bin")));
    // One deletion and one look that finds the resource gone. The counts are read before the
    // second del(), whose requests could add to them.
    QCOMPARE(m_Proxy->count("DELETE"), 1);
    QCOMPARE(m_Proxy->count("PROPFIND"), 1);
    // Already missing counts as deleted.
    QVERIFY(!run(engine, [&] { engine.del(spaceUrl(QStringLiteral("d.bin"))); }));
}

void tst_WebDavEngine::deletePollingIsCapped()
{
    CWebDAV2 engine;
    prepareEngine(engine);
    seed(QStringLiteral("stays.bin"), "x");
    // The server acknowledges the delete but keeps listing the resource.
    CFaultRule fakeDelete;
    // A rule with only a method and a status answers such requests itself, so Apache never deletes
    // the file and the listing goes on naming it.
    fakeDelete.method = "DELETE";
    fakeDelete.status = 204;
    m_Proxy->addRule(fakeDelete);
    QVERIFY(run(engine, [&] { engine.del(spaceUrl(QStringLiteral("stays.bin"))); }));
    // Each look is one PROPFIND. After the fixed number of looks the engine gives up and reports a
    // failure, although the server said 204.
    QCOMPARE(m_Proxy->count("PROPFIND"), CWebDAV2::cMaxDeletePolls);
    QVERIFY(engine.lastFailure().failed);
}

void tst_WebDavEngine::createDirectory()
{
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(!run(engine, [&] { engine.createDirectory(spaceUrl(QStringLiteral("new/"))); }));
    QVERIFY(QFileInfo(spaceFolder() + QStringLiteral("/new")).isDir());
    // A folder that already exists is an error here, unlike a file already missing in del(): the
    // server answers MKCOL with 405.
    QVERIFY(run(engine, [&] { engine.createDirectory(spaceUrl(QStringLiteral("new/"))); }));
    QCOMPARE(engine.getLastStatus().second, 405);
    // One MKCOL for each call: the 405 is final and is not tried again.
    QCOMPARE(m_Proxy->count("MKCOL"), 2);
}

void tst_WebDavEngine::uploadBlobCreatesMissingFolders()
{
    CWebDAV2 engine;
    prepareEngine(engine);
    const QByteArray content = engineContent(3000, 'a');
    const CTransferUrl2 dest = spaceUrl(CWebDAVLayout::blobPath(cBlobId).toString());
    QVERIFY(!run(engine, [&] { engine.uploadBlob(content, dest); }));
    // The listing names folders with a slash at the end. Comparing it whole also proves that no
    // "_part" file stayed beside the blob.
    QCOMPARE(WebDavTest::tree(spaceFolder()),
        QStringList(
            {QStringLiteral("data/"), QStringLiteral("data/GHI/"), QStringLiteral("data/GHI/") + cBlobId}));
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/data/GHI/") + cBlobId), content);
    // Folder missing twice: 409, then the parent, then the folder; no deletes in a new folder.
    QCOMPARE(m_Proxy->count("MKCOL"), 3);
    // In a folder that was just made there can be nothing to clear away, so the requests for it
    // are saved.
    QCOMPARE(m_Proxy->count("DELETE"), 0);
}

// The opposite case to the fresh folder above: the temporary name and the blob's name are both
// taken by older content, and both have to give way.
void tst_WebDavEngine::uploadBlobReplacesLeftovers()
{
    const QString folder = spaceFolder() + QStringLiteral("/data/GHI/");
    seed(QStringLiteral("data/GHI/") + cBlobId + QStringLiteral("_part"), "old temp");
    seed(QStringLiteral("data/GHI/") + cBlobId, "old blob");
    const QString source = m_Dir->filePath(QStringLiteral("blob.src"));
    // Sent from an open file instead of from bytes in memory, so this also covers the device
    // overload of uploadBlob.
    const QByteArray content = engineContent(200000, 'k');
    QVERIFY(TestSupport::writeFile(source, content));
    // Declared before the engine, so it is destroyed after it: the engine is handed only a pointer
    // to this file.
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(!run(
        engine, [&] { engine.uploadBlob(&file, spaceUrl(CWebDAVLayout::blobPath(cBlobId).toString())); }));
    QCOMPARE(TestSupport::readFile(folder + cBlobId), content);
    QVERIFY(leftovers().isEmpty());
}

void tst_WebDavEngine::oversizedBlobIsADepotLimit()
{
    CWebDAV2 engine;
    prepareEngine(engine);
    // Another location of the same server, one with a limit on the request body, so the blob does
    // not go to the test's own space.
    QUrl base = m_Proxy->url(QStringLiteral("limited"));
    base.setPath(base.path() + CWebDAVLayout::blobPath(cBlobId).toString());
    // 1000 bytes over the limit, enough for the server to refuse the PUT with 413.
    const QByteArray content(int(CApacheDav::cBodyLimit) + 1000, 'L');
    QVERIFY(run(engine, [&] { engine.uploadBlob(content, CTransferUrl2(base)); }));
    QCOMPARE(engine.lastFailure().status, 413);
    // The same error as for a 507 in faultSweep: to the caller both mean that the depot takes no
    // more.
    QCOMPARE(engine.lastFailure().error, AProtocol::eRepositoryDiskLimitReached);
    // Refused once, not tried again.
    QCOMPARE(m_Proxy->count("PUT"), 1);
}

// One fault per row. An nth of 0 applies the fault to every matching request, 1 to the first only,
// so the rows with 1 show that a single fault is got over. An error of -1 is not compared.
void tst_WebDavEngine::faultSweep_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("error");
    const int st = CFaultRule::eStatus;
    const int none = -1;
    QTest::newRow("blob quota") << "blob" << QByteArray("PUT") << 0 << st << 507 << false
                                << int(AProtocol::eRepositoryDiskLimitReached);
    QTest::newRow("blob unavailable")
        << "blob" << QByteArray("PUT") << 0 << st << 503 << false << int(AProtocol::eServiceUnavailable);
    // The login is refused at the PROPFIND, so this row shows that a recipe names the cause of a
    // failure in a request other than the upload itself.
    QTest::newRow("blob refused login") << "blob" << QByteArray("PROPFIND") << 0 << st << 401 << false
                                        << int(AProtocol::eAuthenticationFailed);
    QTest::newRow("blob move error once") << "blob" << QByteArray("MOVE") << 1 << st << 500 << true << none;
    // The server has done the move and only its answer is missing, so the engine has to find out
    // that the blob is already in place.
    QTest::newRow("blob move reply lost")
        << "blob" << QByteArray("MOVE") << 1 << int(CFaultRule::eDropReply) << 0 << true << none;
    // A stalled PUT ends by the engine's timeout, after which the upload is tried again.
    QTest::newRow("blob put stalls once")
        << "blob" << QByteArray("PUT") << 1 << int(CFaultRule::eStall) << 0 << true << none;
    // The GET in an upload is the check that reads back what was stored; cut off once, it must not
    // turn a good upload into a failure.
    QTest::newRow("blob check cut") << "blob" << QByteArray("GET") << 1 << int(CFaultRule::eCloseMidBody) << 0
                                    << true << none;
    QTest::newRow("message quota") << "message" << QByteArray("PUT") << 0 << st << 507 << false
                                   << int(AProtocol::eRepositoryDiskLimitReached);
    QTest::newRow("message move taken once")
        << "message" << QByteArray("MOVE") << 1 << st << 412 << true << none;
    QTest::newRow("message lock taken once")
        << "message" << QByteArray("LOCK") << 1 << st << 423 << true << none;
    // Every LOCK is refused with 405, as by a server without locks, and the message must land all
    // the same.
    QTest::newRow("message no locks") << "message" << QByteArray("LOCK") << 0 << st << 405 << true << none;
    QTest::newRow("message move stalls once")
        << "message" << QByteArray("MOVE") << 1 << int(CFaultRule::eStall) << 0 << true << none;
    // The proxy gives no answer to the first MOVE; the message must still be there once, which the
    // exact listing of the log in faultSweep proves.
    QTest::newRow("message move refused")
        << "message" << QByteArray("MOVE") << 0 << st << 403 << false << int(AProtocol::eForbidden);
    // The 412 is only half of this row: faultSweep knows it by its name and adds a second rule
    // that changes the page's listing.
    QTest::newRow("message listing entities")
        << "message" << QByteArray("MOVE") << 1 << st << 412 << true << none;
    QTest::newRow("delete unavailable")
        << "delete" << QByteArray("DELETE") << 0 << st << 503 << false << int(AProtocol::eServiceUnavailable);
    // A deletion that stays refused with 423 is reported as a conflict and does not count as done.
    QTest::newRow("delete locked") << "delete" << QByteArray("DELETE") << 0 << st << 423 << false
                                   << int(AProtocol::eConflict);
    QTest::newRow("exists stalls once")
        << "exists" << QByteArray("PROPFIND") << 1 << int(CFaultRule::eStall) << 0 << true << none;
    // Another host never serves the depot: the network's own answer, the depot away.
    QTest::newRow("exists redirected away")
        << "exists" << QByteArray("PROPFIND") << 0 << int(CFaultRule::eRedirect) << 302 << false
        << int(AProtocol::eRedirectedToUnknownWebsite);
    QTest::newRow("download gone") << "download" << QByteArray("GET") << 0 << st << 404 << false
                                   << int(AProtocol::eNotFound);
    // No error code is given because the test checks the timeout flag for this row instead.
    QTest::newRow("download stalls") << "download" << QByteArray("GET") << 0 << int(CFaultRule::eStall) << 0
                                     << false << none;
}

void tst_WebDavEngine::faultSweep()
{
    QFETCH(QString, recipe);
    QFETCH(QByteArray, method);
    QFETCH(int, nth);
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(bool, succeeds);
    QFETCH(int, error);
    CFaultRule rule;
    rule.method = method;
    rule.nth = nth;
    rule.action = CFaultRule::EAction(action);
    rule.status = status;
    // Of use to the redirect row alone, which needs a host other than the one asked.
    rule.location = "http://127.0.0.2:9";
    m_Proxy->addRule(rule);
    // Tied to the row's name: if the row is renamed, this rule is dropped without notice and the
    // row tests a plain 412.
    if (QByteArray(QTest::currentDataTag()) == "message listing entities") {
        CFaultRule entities;
        entities.method = "PROPFIND";
        entities.pathPart = "/log/0L/";
        entities.action = CFaultRule::eEntityBody;
        m_Proxy->addRule(entities);
        // Seeding a file and removing it again leaves an empty page folder that is handed over to
        // the server, so there is a page to list from the start.
        seed(QStringLiteral("log/0L/.keep"), "k");
        QFile::remove(spaceFolder() + QStringLiteral("/log/0L/.keep"));
    }
    CWebDAV2 engine;
    prepareEngine(engine);
    const QByteArray content = engineContent(5000, 'm');
    // Seeded for each recipe, though only delete, exists and download use it; the message check
    // further down therefore lists just the log folder.
    seed(QStringLiteral("f.bin"), content);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    target.open(QIODevice::WriteOnly);
    // An unknown recipe name would start nothing, and run() would fail the row after its wait for
    // an outcome.
    const bool failed = run(engine, [&] {
        if (recipe == QLatin1String("blob"))
            engine.uploadBlob(content, spaceUrl(CWebDAVLayout::blobPath(cBlobId).toString()));
        else if (recipe == QLatin1String("message"))
            engine.uploadMessage(content,
                spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
                spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0001")).toString()),
                cPageSize);
        else if (recipe == QLatin1String("delete"))
            engine.del(spaceUrl(QStringLiteral("f.bin")));
        else if (recipe == QLatin1String("exists"))
            engine.exists(spaceUrl(QStringLiteral("f.bin")));
        else if (recipe == QLatin1String("download"))
            engine.download(spaceUrl(QStringLiteral("f.bin")), &target, content.size());
    });
    QCOMPARE(failed, !succeeds);
    if (!succeeds) {
        QVERIFY(engine.lastFailure().failed);
        if (error >= 0)
            QCOMPARE(int(engine.lastFailure().error), error);
        if (QByteArray(QTest::currentDataTag()) == "download stalls")
            QVERIFY(engine.lastFailure().timeOut);
    }
    // Asked after failures too: an operation that gives up still has to remove its temporary file.
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
    // Slot 0 is also right for the rows in which one LOCK or MOVE was refused: the slot is in fact
    // still free, so moving on to 1M would leave a gap in the log.
    if (recipe == QLatin1String("message") && succeeds) {
        const QStringList log = WebDavTest::tree(spaceFolder() + QStringLiteral("/log"));
        QCOMPARE(log, QStringList({QStringLiteral("0L/"), QStringLiteral("0L/0M")}));
        QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/0M")), content);
    }
    if (recipe == QLatin1String("blob") && succeeds)
        QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/data/GHI/") + cBlobId), content);
    // A failed download may leave some bytes in the target, but not the complete content.
    if (recipe == QLatin1String("download") && !succeeds)
        QVERIFY(downloaded.size() < content.size() || downloaded != content);
}

// The server's file has 5000 bytes in each row. `present` is how many of them the local file
// already holds, an `expected` of 0 means that the size is not known, and -1 stands for no fault
// in `action` and for a count not checked in `gets`.
void tst_WebDavEngine::download_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("action");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("gets");
    const int none = -1;
    QTest::newRow("whole") << 0 << none << qint64(5000) << true << 1;
    QTest::newRow("whole size unknown") << 0 << none << qint64(0) << true << 1;
    QTest::newRow("resume") << 1000 << none << qint64(5000) << true << 1;
    // The server sends the whole file although a range was asked for. Appending it would give 6000
    // bytes, so it takes a second GET to arrive at the right 5000.
    QTest::newRow("range ignored") << 1000 << int(CFaultRule::eIgnoreRange) << qint64(5000) << true << 2;
    // The local file is complete, so the range starts at byte 5000 while the last one is 4999. The
    // server's 416 then counts as success.
    QTest::newRow("already complete, 416") << 5000 << none << qint64(5000) << true << 1;
    // The network layer may repeat the cut request by itself: the count is not fixed.
    QTest::newRow("cut mid body resumes")
        << 0 << int(CFaultRule::eCloseMidBody) << qint64(5000) << true << -1;
    // The file is longer than the caller was told, which is refused even though the transfer
    // itself would work.
    QTest::newRow("server larger than expected") << 0 << none << qint64(4000) << false << 1;
    QTest::newRow("server shorter than expected") << 0 << none << qint64(6000) << false << 1;
    // With the size headers taken out of the reply, the engine can notice the missing 1000 bytes
    // only by what arrives.
    QTest::newRow("no size headers, shorter")
        << 0 << int(CFaultRule::eStripSizeHeaders) << qint64(6000) << false << -1;
}

void tst_WebDavEngine::download()
{
    QFETCH(int, present);
    QFETCH(int, action);
    QFETCH(qint64, expected);
    QFETCH(bool, succeeds);
    QFETCH(int, gets);
    const QByteArray content = engineContent(5000, 'd');
    seed(QStringLiteral("blob.bin"), content);
    if (action >= 0) {
        CFaultRule rule;
        rule.method = "GET";
        rule.action = CFaultRule::EAction(action);
        // The cut applies to the first GET only, so that the resumed one can finish; the other
        // faults apply to each GET.
        rule.nth = action == CFaultRule::eCloseMidBody ? 1 : 0;
        m_Proxy->addRule(rule);
    }
    const QString partPath = m_Dir->filePath(QStringLiteral("blob.part"));
    QFile::remove(partPath);
    // The start of the real content, as an interrupted download leaves it.
    QVERIFY(TestSupport::writeFile(partPath, content.left(present)));
    QFile part(partPath);
    // Append keeps the bytes already there and puts new ones behind them; WriteOnly alone would
    // empty the file and leave nothing to resume.
    QVERIFY(part.open(QIODevice::WriteOnly | QIODevice::Append));
    CWebDAV2 engine;
    prepareEngine(engine);
    const bool failed
        = run(engine, [&] { engine.download(spaceUrl(QStringLiteral("blob.bin")), &part, expected); });
    // Closing writes out what is still buffered; the file is read through another handle below.
    part.close();
    QCOMPARE(failed, !succeeds);
    // The list of requests is gathered just for the message shown when the count differs.
    if (gets >= 0) {
        // Only this row's space: a connection of an earlier row's engine may still be closing.
        QStringList seen;
        for (const CRecordedRequest &r : m_Proxy->requests())
            seen << QString::fromLatin1(r.method + ' ' + r.path + ' ' + r.header("Range"));
        QVERIFY2(m_Proxy->count("GET", ('/' + m_SpaceName + '/').toLatin1()) == gets,
            qPrintable(QStringLiteral("expected %1 GET(s), the proxy saw: %2")
                           .arg(gets)
                           .arg(seen.join(QStringLiteral("; ")))));
    }
    if (succeeds)
        QCOMPARE(TestSupport::readFile(partPath), content);
    else
        QVERIFY(TestSupport::readFile(partPath).size() <= qMax<qint64>(expected, 0) + 1);
    // Bytes count from 0, so a file of 5000 ends at byte 4999. The range asks for one byte beyond
    // the expected end, and a server file that is longer gives itself away by sending that byte.
    if (present == 1000 && action < 0)
        QCOMPARE(m_Proxy->requests().first().header("Range"), QByteArray("bytes=1000-5000"));
}

// The 1000 bytes already present count in both figures: the last report is 5000 of 5000, not the
// 4000 of 4000 that this request carries.
void tst_WebDavEngine::downloadProgressCountsTheResumedPart()
{
    const QByteArray content = engineContent(5000, 'p');
    seed(QStringLiteral("p.bin"), content);
    QByteArray bytes = content.left(1000);
    // Append again keeps the first 1000 bytes and sends the rest behind them.
    QBuffer part(&bytes);
    QVERIFY(part.open(QIODevice::WriteOnly | QIODevice::Append));
    CWebDAV2 engine;
    prepareEngine(engine);
    QSignalSpy progress(&engine, &CWebDAV2::downloadProgress);
    QVERIFY(!run(engine, [&] { engine.download(spaceUrl(QStringLiteral("p.bin")), &part, content.size()); }));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(5000));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(5000));
    QCOMPARE(bytes, content);
}

void tst_WebDavEngine::downloadWithoutDevice()
{
    CWebDAV2 engine;
    QSignalSpy spy(&engine, &CWebDAV2::requestFinished);
    // Has to be said before the call: Qt Test then drops these messages from the output, and fails
    // the test if one of them does not come. The patterns repeat the engine's wording letter for
    // letter.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("dest must me nonzero")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ASSERT: \"dest\"")));
    engine.download(spaceUrl(QStringLiteral("x")), static_cast<QIODevice *>(nullptr));
    // Counted without running the event loop: the outcome is reported before download() returns.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).toBool(), true);
    QVERIFY(!engine.isRunning());
    // Refused before anything is sent.
    QCOMPARE(m_Proxy->requests().size(), 0);
}

void tst_WebDavEngine::messageLandsInTheNextFreeSlot()
{
    // Slots 2 and 3 of page 0 are taken: a writer aiming at slot 2 lands in page 1, slot 0.
    seed(QStringLiteral("log/0L/2M"), "two");
    seed(QStringLiteral("log/0L/3M"), "three");
    const QByteArray content = engineContent(700, 'q');
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(!run(engine, [&] {
        engine.uploadMessage(content,
            spaceUrl(CWebDAVLayout::logMessagePath(quint64(2), cPageSize).toString()),
            spaceUrl(CWebDAVLayout::logTempPath(2, cPageSize, QStringLiteral("PKG0002")).toString()),
            cPageSize);
    }));
    // The second URL of the engine names the slot the message really went to, not the one the
    // caller asked for. The other message tests read it in the same way.
    QCOMPARE(
        engine.url(CWebDAV2::eSecond).getPath().toString(), serverSpacePath() + QStringLiteral("log/1L/0M"));
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/1L/0M")), content);
    QVERIFY(leftovers().isEmpty());
}

// A log must not hold a message twice. The first MOVE is done by the server but its answer is
// lost, so a plain second try would put a copy into 1M; the listing of the log has to show 0M
// alone.
void tst_WebDavEngine::lostMoveReplyIsNotAppendedTwice()
{
    CFaultRule drop;
    drop.method = "MOVE";
    drop.action = CFaultRule::eDropReply;
    drop.nth = 1;
    m_Proxy->addRule(drop);
    const QByteArray content = engineContent(900, 'r');
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(!run(engine, [&] {
        engine.uploadMessage(content,
            spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
            spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0003")).toString()),
            cPageSize);
    }));
    QCOMPARE(WebDavTest::tree(spaceFolder() + QStringLiteral("/log")),
        QStringList({QStringLiteral("0L/"), QStringLiteral("0L/0M")}));
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/0M")), content);
}

// The first two rows bring the three writers together at one kind of request, which is where they
// compete. The last one leaves the order to chance.
void tst_WebDavEngine::concurrentWritersLandOnce_data()
{
    QTest::addColumn<QByteArray>("heldMethod");
    QTest::newRow("locks at once") << QByteArray("LOCK");
    QTest::newRow("puts at once") << QByteArray("PUT");
    QTest::newRow("free running") << QByteArray();
}

void tst_WebDavEngine::concurrentWritersLandOnce()
{
    QFETCH(QByteArray, heldMethod);
    // Rounds of three writers, all aiming at the same slot; the log grows across rounds.
    const int writers = 3;
    const int rounds = 3;
    QList<QByteArray> all;
    for (int round = 0; round < rounds; ++round) {
        // Each round adds a rule of its own; without this the rule of the round before would still
        // be in force.
        m_Proxy->clearRules();
        if (!heldMethod.isEmpty()) {
            CFaultRule hold;
            hold.method = heldMethod;
            hold.action = CFaultRule::eHold;
            // The rule is told how many writers there are, so that their requests go on together
            // and not one after the other.
            hold.size = writers;
            hold.nth = 0;
            m_Proxy->addRule(hold);
        }
        std::vector<std::unique_ptr<CWebDAV2>> engines;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // The rounds aim at positions 0, 3 and 6. Position 3 is the last slot of page 0, so the
        // second round also has to compete across the step to the next page.
        const quint64 position = quint64(round * writers);
        for (int w = 0; w < writers; ++w) {
            engines.emplace_back(new CWebDAV2);
            prepareEngine(*engines.back());
            // A held request waits for those of the other writers, so the short timeout of
            // prepareEngine could end it too soon.
            engines.back()->setRequestTimeout(10000);
            spies.emplace_back(new QSignalSpy(engines.back().get(), &CWebDAV2::requestFinished));
        }
        for (int w = 0; w < writers; ++w) {
            // Nine contents, each with its own seed from 'A' to 'I', so a lost or doubled message
            // shows in the comparison at the end.
            const QByteArray content = engineContent(300 + w, char('A' + round * writers + w));
            all << content;
            const QString id = QStringLiteral("PKG%1W%2").arg(round).arg(w);
            engines[w]->uploadMessage(content,
                spaceUrl(CWebDAVLayout::logMessagePath(position, cPageSize).toString()),
                spaceUrl(CWebDAVLayout::logTempPath(position, cPageSize, id).toString()), cPageSize);
        }
        // The engines share this thread's event loop, so waiting for one outcome drives all of
        // them. The uploads above were started without a turn of the loop in between.
        for (int w = 0; w < writers; ++w) {
            QTRY_VERIFY_WITH_TIMEOUT(spies[w]->size() == 1, 60000);
            QCOMPARE(spies[w]->first().at(0).toBool(), false);
        }
    }
    // Every message exactly once, in consecutive slots from the start: no gaps.
    QList<QByteArray> stored;
    // With nine messages these are the positions 0 to 8, from log/0L/0M to log/2L/0M.
    for (quint64 n = 0; n < quint64(all.size()); ++n) {
        const QString path
            = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(n, cPageSize).toString();
        QVERIFY2(QFile::exists(path), qPrintable(path));
        stored << TestSupport::readFile(path);
    }
    // Position 9 must be free: a message there would mean that one was written twice.
    QCOMPARE(QFile::exists(spaceFolder() + QLatin1Char('/')
                 + CWebDAVLayout::logMessagePath(quint64(all.size()), cPageSize).toString()),
        false);
    // Which writer wins which slot is not fixed, so both lists are sorted and only their contents
    // are compared.
    std::sort(stored.begin(), stored.end());
    std::sort(all.begin(), all.end());
    QCOMPARE(stored, all);
    QVERIFY(leftovers().isEmpty());
}

void tst_WebDavEngine::writerStartsBehindItsLastMessage_data()
{
    // A program's second message, its read position still at slot 0 (its first message not
    // read back yet): the readers' bound of both writes, what another writer's message (old:
    // written an hour ago) takes meanwhile, where the second lands, and the page listings and
    // LOCKs it costs.
    QTest::addColumn<int>("staleMs");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("lands");
    QTest::addColumn<int>("listings");
    QTest::addColumn<int>("locks");
    // The upload before has just checked slot 0, so the next one goes to 1M with one LOCK and
    // without listing the page.
    QTest::newRow("behind its last message") << 600000 << ""
                                             << "1M" << 0 << 1;
    // With a bound of 0 any age is more than half of it, so the writer has to list the page once
    // before it uses the slot.
    QTest::newRow("behind its last message, its check older than half the bound") << 0 << ""
                                                                                  << "1M" << 1 << 1;
    // A message that is only just written in 2M does not close the gap below it: 1M may still be
    // filled.
    QTest::newRow("a message just written two slots on") << 600000 << "2M new"
                                                         << "1M" << 0 << 1;
    // 1M is taken, which costs the second LOCK; the listings then lead on to 2M.
    QTest::newRow("another's message in the next slot") << 600000 << "1M old"
                                                        << "2M" << 2 << 2;
    // Behind the page's last slot the next page is listed too.
    QTest::newRow("an old message two slots on, the check older than half the bound") << 0 << "2M old"
                                                                                      << "3M" << 3 << 2;
}

// Two uploads through two engines, both aimed at slot 0. What the second knows of the first is
// kept outside the engine, since the first engine is gone by then.
void tst_WebDavEngine::writerStartsBehindItsLastMessage()
{
    QFETCH(int, staleMs);
    QFETCH(QString, other);
    QFETCH(QString, lands);
    QFETCH(int, listings);
    QFETCH(int, locks);
    const QByteArray first = engineContent(500, 'a');
    const QByteArray second = engineContent(520, 'b');
    // Returns the path of the slot the message landed in, or an empty string after a failure,
    // which no expected path equals.
    const auto upload = [&](const QByteArray &content, const QString &id) {
        CWebDAV2 engine;
        prepareEngine(engine);
        engine.setStaleSlotLockMs(staleMs);
        const bool failed = run(engine, [&] {
            engine.uploadMessage(content,
                spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
                spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, id).toString()), cPageSize);
        });
        return failed ? QString() : engine.url(CWebDAV2::eSecond).getPath().toString();
    };
    QCOMPARE(upload(first, QStringLiteral("PKG0101")), serverSpacePath() + QStringLiteral("log/0L/0M"));
    const QByteArray theirs = "1.0,XX,OTHER;other";
    // The first word of `other` is the slot and the second its age: "2M old" puts a message into
    // log/0L/2M and dates it an hour back. It comes between the two uploads, so the second writer
    // meets it unprepared.
    if (!other.isEmpty()) {
        const QString slot = QStringLiteral("log/0L/") + other.section(QLatin1Char(' '), 0, 0);
        seed(slot, theirs);
        if (other.endsWith(QLatin1String("old")))
            age(slot, 3600);
    }
    // From here on the counts belong to the second upload alone.
    m_Proxy->clearRequests();
    QCOMPARE(
        upload(second, QStringLiteral("PKG0102")), serverSpacePath() + QStringLiteral("log/0L/") + lands);
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/0M")), first);
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/") + lands), second);
    // Each message once; a slot passed stays as it was.
    QStringList expected {QStringLiteral("0L/"), QStringLiteral("0L/0M"), QStringLiteral("0L/") + lands};
    if (!other.isEmpty())
        expected << QStringLiteral("0L/") + other.section(QLatin1Char(' '), 0, 0);
    // The slots were added in no fixed order, while the tree they are compared with is sorted.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(WebDavTest::tree(spaceFolder() + QStringLiteral("/log")), expected);
    int listed = 0;
    // A PROPFIND with depth 1 lists a page; those with another depth look at one resource and are
    // not counted.
    for (const CRecordedRequest &r : m_Proxy->requests())
        if (r.method == "PROPFIND" && r.header("Depth") == "1")
            ++listed;
    QCOMPARE(listed, listings);
    QCOMPARE(m_Proxy->count("LOCK"), locks);
    QVERIFY(leftovers().isEmpty());
}

void tst_WebDavEngine::readerTakesWhatItsWriterChecked_data()
{
    // A message written to slot 0 (from bytes, or from a device, whose check compares only its
    // start; its check read failing or not), a slot read before it (the reader already behind
    // it), and the GETs of slot 0 its reading costs; a second reading always asks the depot.
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("checkFails");
    QTest::addColumn<QString>("readBefore");
    QTest::addColumn<int>("gets");
    // No GET at all: the reader gets the very bytes that the writer read back and compared.
    QTest::newRow("checked whole") << "bytes" << false << "" << 0;
    // The check of a device covers only its start, so the whole content is not known to be right
    // and the reader asks the depot.
    QTest::newRow("written from a device") << "device" << false << "" << 1;
    QTest::newRow("its check read failed") << "bytes" << true << "" << 1;
    // Having read 1M, this reader no longer takes the kept bytes for slot 0 and asks the depot.
    QTest::newRow("the reader is behind the slot") << "bytes" << false << "1M" << 1;
}

void tst_WebDavEngine::readerTakesWhatItsWriterChecked()
{
    QFETCH(QString, source);
    QFETCH(bool, checkFails);
    QFETCH(QString, readBefore);
    QFETCH(int, gets);
    const QByteArray content = engineContent(700, 'h');
    // The GET is the writer's check after the move, so the PUT and the MOVE still work and the
    // message is stored.
    if (checkFails) {
        CFaultRule broken;
        broken.method = "GET";
        broken.status = 503;
        m_Proxy->addRule(broken);
    }
    {
        // The block ends the writer before anything is read, so the bytes a reader takes cannot
        // come from a live engine. The device is declared first and thus outlives the writer.
        QBuffer device;
        device.setData(content);
        QVERIFY(device.open(QIODevice::ReadOnly));
        CWebDAV2 writer;
        prepareEngine(writer);
        const CTransferUrl2 dest = spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString());
        const CTransferUrl2 temp
            = spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0201")).toString());
        const bool failed = run(writer, [&] {
            if (source == QLatin1String("device"))
                writer.uploadMessage(&device, dest, temp, cPageSize);
            else
                writer.uploadMessage(content, dest, temp, cPageSize);
        });
        // A failed check makes the upload fail, and yet messageMoved() says that the message has
        // its slot.
        QCOMPARE(failed, checkFails);
        QVERIFY(writer.messageMoved());
    }
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/0M")), content);
    // The 503 rule would otherwise hit the reader as well, and the writer's own GET would count
    // among those of the reading.
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    CWebDAV2 reader;
    prepareEngine(reader);
    if (!readBefore.isEmpty()) {
        // An empty slot is no error: the read succeeds and slotRead() tells that nothing is there.
        QVERIFY(!run(reader,
            [&] { reader.readLogSlot(spaceUrl(QStringLiteral("log/0L/") + readBefore), cPageSize); }));
        QCOMPARE(reader.slotRead(), CWebDAV2::eSlotEmpty);
    }
    const QByteArray slot = serverPath(QStringLiteral("log/0L/0M"));
    for (int reading = 0; reading < 2; ++reading) {
        // A fresh engine, as each poll makes one: its status and its end after the read are
        // asked as after any read, and say nothing is wrong.
        CWebDAV2 fresh;
        prepareEngine(fresh);
        // The first reading uses a new engine unless the row needs the reader that has already
        // passed the slot. The second one uses `reader` in each row.
        CWebDAV2 &engine = reading == 0 && readBefore.isEmpty() ? fresh : reader;
        TestSupport::LogCapture log;
        QVERIFY(!run(engine, [&] { engine.readLogSlot(spaceUrl(QStringLiteral("log/0L/0M")), cPageSize); }));
        QCOMPARE(engine.slotRead(), CWebDAV2::eSlotMessage);
        QCOMPARE(engine.getLastContent(), content);
        // The status is 200 even when the content came from the writer's bytes and no request was
        // made.
        QCOMPARE(engine.getLastStatus().second, 200);
        // Aborting an engine that has finished must do nothing, in particular not log an error.
        engine.abort();
        QCOMPARE(log.lines(QtCriticalMsg), QStringList());
        // Kept bytes are given out once. The row "checked whole" thus expects 0 GETs and then 1, a
        // row with one GET expects 1 and then 2.
        QCOMPARE(m_Proxy->count("GET", slot), gets + reading);
    }
}

void tst_WebDavEngine::handedMessagesAreBounded()
{
    // One message more than are held, read in order: only the oldest is asked from the depot.
    const int count = CWebDAV2::cMaxHandedSlots + 1;
    QList<QByteArray> contents;
    for (int i = 0; i < count; ++i) {
        // Length and seed both change with i, so a reader given the bytes of a different slot
        // would be noticed.
        contents << engineContent(200 + i, char('A' + i % 40));
        CWebDAV2 writer;
        prepareEngine(writer);
        // The number is padded to four digits: PKG0000, PKG0001 and so on.
        const QString id = QStringLiteral("PKG%1").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(!run(writer, [&] {
            writer.uploadMessage(contents.last(),
                spaceUrl(CWebDAVLayout::logMessagePath(quint64(i), cPageSize).toString()),
                spaceUrl(CWebDAVLayout::logTempPath(quint64(i), cPageSize, id).toString()), cPageSize);
        }));
    }
    // Drops the GETs of the writers' own checks, so that those counted below come from reading.
    m_Proxy->clearRequests();
    for (int i = 0; i < count; ++i) {
        CWebDAV2 reader;
        prepareEngine(reader);
        const QString slot = CWebDAVLayout::logMessagePath(quint64(i), cPageSize).toString();
        QVERIFY(!run(reader, [&] { reader.readLogSlot(spaceUrl(slot), cPageSize); }));
        QCOMPARE(reader.slotRead(), CWebDAV2::eSlotMessage);
        QCOMPARE(reader.getLastContent(), contents.at(i));
    }
    QCOMPARE(m_Proxy->count("GET"), 1);
    // Names the one request: it was for slot 0, the oldest message, which gave way when one more
    // than the bound was kept.
    QCOMPARE(
        m_Proxy->count("GET", serverPath(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString())),
        1);
}

void tst_WebDavEngine::destroyingARunningEngineReportsNothing_data()
{
    // Where the operation stands when its engine goes: its request out (ended, with the warning),
    // started but not yet asked, asked to end before its first request, or a slot read answered
    // from the bytes its writer checked (no request at all).
    QTest::addColumn<QString>("stage");
    QTest::newRow("a request out") << "out";
    QTest::newRow("started, nothing asked yet") << "started";
    QTest::newRow("aborted before its first request") << "aborted";
    QTest::newRow("a slot read from its writer's bytes, aborted") << "handed";
}

void tst_WebDavEngine::destroyingARunningEngineReportsNothing()
{
    QFETCH(QString, stage);
    const QString slot = CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString();
    // Done before the stall rule and the log capture are set up, so this upload neither hangs nor
    // adds lines to those that are checked.
    if (stage == QLatin1String("handed")) {
        CWebDAV2 writer;
        prepareEngine(writer);
        QVERIFY(!run(writer, [&] {
            writer.uploadMessage(engineContent(300, 'w'), spaceUrl(slot),
                spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0301")).toString()),
                cPageSize);
        }));
    }
    CFaultRule stall;
    // exists() sends a PROPFIND first, so the stall keeps that operation from ending by itself
    // before the engine is deleted.
    stall.method = "PROPFIND";
    stall.action = CFaultRule::eStall;
    m_Proxy->addRule(stall);
    TestSupport::LogCapture log;
    // Made with new because the test chooses the moment of destruction: right in the middle of an
    // operation.
    auto *engine = new CWebDAV2;
    prepareEngine(*engine);
    QSignalSpy spy(engine, &CWebDAV2::requestFinished);
    if (stage == QLatin1String("handed")) {
        engine->readLogSlot(spaceUrl(slot), cPageSize);
        engine->abort();
        // Its operation takes the checked bytes without asking the depot, and is then gone.
        QCoreApplication::processEvents();
    } else {
        engine->exists(spaceUrl(QStringLiteral("f.bin")));
        // Waits until the proxy has the request. In the other two stages no turn of the event loop
        // follows the start, so nothing has been sent yet.
        if (stage == QLatin1String("out"))
            QTRY_COMPARE(m_Proxy->count("PROPFIND"), 1);
        else if (stage == QLatin1String("aborted"))
            engine->abort();
    }
    delete engine;
    // The spy keeps its own list and can be asked after the engine is gone. A signal sent during
    // destruction would reach an owner that no longer expects one.
    QCOMPARE(spy.size(), 0);
    QCOMPARE(log.lines(QtCriticalMsg), QStringList());
    // Only a request that was really out is worth a warning, and there is to be exactly one.
    QCOMPARE(log.lines(QtWarningMsg).size(), stage == QLatin1String("out") ? 1 : 0);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("killing current network request")).size(),
        stage == QLatin1String("out") ? 1 : 0);
}

// A row without a fault and without an abort asks for a file that does not exist, which exists()
// treats as an answer and download() as a failure.
void tst_WebDavEngine::failureLevels_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<int>("faultStatus"); // 0: none
    QTest::addColumn<bool>("abortIt");
    QTest::addColumn<int>("told"); // the level of the one line telling of the failure
    QTest::addColumn<bool>("beforeSending"); // aborted before its first request was made
    const int debug = QtDebugMsg;
    const int warning = QtWarningMsg;
    // An existence check answered "not there" is an answer (a new space's folder, say).
    QTest::newRow("exists, not there") << "exists" << 0 << false << debug << false;
    // What the engine's owner ended itself (a poll restarted by "sync now") did not fail.
    QTest::newRow("log slot read aborted") << "readLogSlot" << 0 << true << debug << false;
    // Ended at once, before its first request went out: it still ends, as aborted.
    QTest::newRow("log slot read aborted before sending") << "readLogSlot" << 0 << true << debug << true;
    QTest::newRow("exists aborted before sending") << "exists" << 0 << true << debug << true;
    // A depot away for a while is expected: the first failure of its spell is a warning.
    QTest::newRow("log slot unavailable") << "readLogSlot" << 503 << false << warning << false;
    QTest::newRow("exists, unavailable") << "exists" << 503 << false << warning << false;
    QTest::newRow("download, unavailable") << "download" << 503 << false << warning << false;
    QTest::newRow("download, bad gateway") << "download" << 502 << false << warning << false;
    // What needs a person (the server's keeper, the login) is no fault of the program either.
    QTest::newRow("exists, server error") << "exists" << 500 << false << warning << false;
    QTest::newRow("download, not there") << "download" << 0 << false << warning << false;
    QTest::newRow("download, refused login") << "download" << 401 << false << warning << false;
    QTest::newRow("download, forbidden") << "download" << 403 << false << warning << false;
}

void tst_WebDavEngine::failureLevels()
{
    QFETCH(QString, recipe);
    QFETCH(int, faultStatus);
    QFETCH(bool, abortIt);
    QFETCH(int, told);
    QFETCH(bool, beforeSending);
    // The request that the recipe sends first, and so the one to answer with a fault or to hold
    // back.
    const QByteArray method = recipe == QLatin1String("exists") ? "PROPFIND" : "GET";
    if (faultStatus) {
        CFaultRule rule;
        rule.method = method;
        rule.status = faultStatus;
        m_Proxy->addRule(rule);
    } else if (abortIt && !beforeSending) {
        CFaultRule stall;
        stall.method = method;
        stall.action = CFaultRule::eStall;
        m_Proxy->addRule(stall);
    }
    const bool logSlot = recipe == QLatin1String("readLogSlot");
    const QString present = logSlot ? QStringLiteral("log/0L/0M") : QStringLiteral("f.bin");
    if (abortIt || faultStatus)
        seed(present, "content");
    CWebDAV2 engine;
    prepareEngine(engine);
    // Longer than any abort takes, so the stalled request is ended by the abort and not by the
    // timeout, which would be told at another level.
    engine.setRequestTimeout(60000);
    QByteArray downloaded;
    QBuffer target(&downloaded);
    target.open(QIODevice::WriteOnly);
    // The line looked for may be at debug level, so the log gate is set for it and the old level
    // is kept for later.
    const int level = QVLogGate::level();
    QVLogGate::setLevel(4);
    TestSupport::LogCapture log;
    // The abort belongs to the operation given to run(), whose spy is thus already listening when
    // the engine ends.
    const bool failed = run(engine, [&] {
        const CTransferUrl2 url = spaceUrl(abortIt || faultStatus ? present : QStringLiteral("none.bin"));
        if (recipe == QLatin1String("exists"))
            engine.exists(url);
        else if (logSlot)
            engine.readLogSlot(url, cPageSize);
        else
            engine.download(url, &target, 7);
        if (abortIt) {
            if (!beforeSending)
                QTRY_COMPARE(m_Proxy->count(method), 1);
            engine.abort();
        }
    });
    // Put back before the checks: a failing check leaves the function at once and would pass the
    // changed level on to later tests.
    QVLogGate::setLevel(level);
    QVERIFY(failed);
    // An aborted operation still ends with an outcome of failure; this flag is how its owner tells
    // the two apart.
    QCOMPARE(engine.wasAborted(), abortIt);
    const QStringList said
        = log.lines().filter(QRegularExpression(QStringLiteral("CWebDAVImpl\\(0x[0-9a-f]+\\) failed")));
    // Counted over all levels: the failure is told once, neither left out nor repeated at a second
    // level.
    QCOMPARE(said.size(), 1);
    QCOMPARE(
        log.lines(QtCriticalMsg).filter(QStringLiteral(" failed ")).size(), told == QtCriticalMsg ? 1 : 0);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral(" failed ")).size(), told == QtWarningMsg ? 1 : 0);
    if (told == QtDebugMsg)
        QVERIFY2(
            log.lines(QtCriticalMsg).isEmpty() && log.lines(QtWarningMsg).isEmpty(), qPrintable(log.text()));
    if (told == QtWarningMsg)
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

// A depot away for a while (nothing listens, 503, no answer) is told once a spell: a warning for
// its first failed request, the others of the spell at debug level, until a request of it passes
// (told as well, with the count of the failures held back); the next spell is told again. What
// needs a person is a warning once a while, and opens no spell.
void tst_WebDavEngine::outageLoggedOncePerSpell_data()
{
    QTest::addColumn<QString>("outage"); // "503", "refused" or "stall"
    QTest::newRow("service unavailable") << "503";
    QTest::newRow("nothing listens") << "refused";
    QTest::newRow("no answer in time") << "stall";
}

void tst_WebDavEngine::outageLoggedOncePerSpell()
{
    QFETCH(QString, outage);
    seed(QStringLiteral("f.bin"), "content");
    // Nothing listens at a port taken and given back.
    QTcpServer closed;
    // The system picks a free port; once the socket is closed again a connection to it is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // For "refused" the URL leads past the proxy to the closed port while the depot is away. For
    // the other outages the URL stays the same and a rule makes the difference.
    const auto url = [&](bool away) {
        if (away && outage == QLatin1String("refused")) {
            QUrl there = m_Proxy->url(QStringLiteral("open"));
            there.setPort(closedPort);
            there.setPath(there.path() + m_SpaceName + QStringLiteral("/f.bin"));
            return CTransferUrl2(there);
        }
        return spaceUrl(QStringLiteral("f.bin"));
    };
    const auto setAway = [&](bool away) {
        m_Proxy->clearRules();
        if (!away || outage == QLatin1String("refused"))
            return;
        // No method is given, so the fault hits each request, as when the whole server is away.
        // The status plays no part in the stall.
        CFaultRule rule;
        rule.action = outage == QLatin1String("stall") ? CFaultRule::eStall : CFaultRule::eStatus;
        rule.status = 503;
        m_Proxy->addRule(rule);
    };
    const int level = QVLogGate::level();
    QVLogGate::setLevel(4);
    // Each attempt uses a new engine, so what was already told has to be remembered per depot and
    // not per engine. The log is cleared first, so that each check sees one attempt.
    const auto exists = [&](bool away, TestSupport::LogCapture &log) {
        CWebDAV2 engine;
        prepareEngine(engine);
        // The stall has to run into its timeout, so it gets a short one. The other outages are
        // answered at once and must not be taken for a timeout.
        engine.setRequestTimeout(outage == QLatin1String("stall") ? 500 : 60000);
        log.clear();
        return run(engine, [&] { engine.exists(url(away)); });
    };
    const auto failedLines = [](const TestSupport::LogCapture &log, QtMsgType type) {
        return log.lines(type)
            .filter(QRegularExpression(QStringLiteral("failed|WebDAV request failed")))
            .size();
    };
    TestSupport::LogCapture log;
    // The second spell must be told again from its start, which shows that the end of the first
    // one cleared what was remembered.
    for (int spell = 0; spell < 2; ++spell) {
        setAway(true);
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(exists(true, log));
            QCOMPARE(failedLines(log, QtCriticalMsg), 0);
            // The first of the spell once, with the depot and what it did.
            QCOMPARE(failedLines(log, QtWarningMsg), attempt == 0 ? 1 : 0);
            if (attempt == 0)
                QVERIFY2(log.lines(QtWarningMsg).filter(QStringLiteral("is away")).size() == 1,
                    qPrintable(log.text()));
            // From the second attempt on the failure is still told, but at debug level.
            QVERIFY(log.lines(QtDebugMsg).filter(QStringLiteral("failed")).size() >= (attempt == 0 ? 0 : 1));
        }
        setAway(false);
        if (outage == QLatin1String("refused")) {
            // The server that was away is another one (its port): its spell ends with its answer.
            QVERIFY(!exists(false, log));
            QVERIFY(!log.contains(QStringLiteral("answers again")));
            // Nothing will ever answer at the closed port, so the end of its spell is announced by
            // hand; otherwise the second spell would count as a part of the first and bring no
            // warning.
            CDepotFailure::outageEnded(url(true).getRequestUrl());
            continue;
        }
        QVERIFY(!exists(false, log));
        // Two failed requests of the spell went to debug level (each attempt after the first).
        QCOMPARE(log.lines(QtWarningMsg)
                     .filter(QStringLiteral("answers again (2 more failed requests while it was away)"))
                     .size(),
            1);
        // The return is told once; a further request that passes is not worth a line.
        QVERIFY(!exists(false, log));
        QVERIFY(!log.contains(QStringLiteral("answers again")));
    }
    // A refusal needs a person: a warning once a while (the next ones at debug level), and it
    // opens no spell.
    CFaultRule refusal;
    // A 401 is an answer from a depot that is there, so it must be told without the words "is
    // away".
    refusal.status = 401;
    m_Proxy->addRule(refusal);
    for (int attempt = 0; attempt < 2; ++attempt) {
        CWebDAV2 engine;
        prepareEngine(engine);
        log.clear();
        QVERIFY(run(engine, [&] { engine.exists(spaceUrl(QStringLiteral("f.bin"))); }));
        QCOMPARE(failedLines(log, QtCriticalMsg), 0);
        QCOMPARE(failedLines(log, QtWarningMsg), attempt == 0 ? 1 : 0);
        QVERIFY(!log.contains(QStringLiteral("is away")));
        // The first refusal need not leave a debug line because it was the warning; the second one
        // has to leave one.
        QVERIFY(log.lines(QtDebugMsg).filter(QStringLiteral("failed")).size() >= attempt);
    }
    QVERIFY(!CDepotFailure::inOutage(spaceUrl(QStringLiteral("f.bin")).getRequestUrl()));
    QVLogGate::setLevel(level);
}

// A line a server makes come again at every request: a warning once a minute per server and
// line, debug level in between, and the next warning counts those held back.
void tst_WebDavEngine::repeatedLineOnceAMinute()
{
    const QUrl depot(QStringLiteral("https://depot.example:8443/dav/space/"));
    // Another user and another path on the same host and port: it counts as the same server, as
    // the held-back line below shows.
    const QUrl samePort(QStringLiteral("https://user@depot.example:8443/other/"));
    const QUrl otherPort(QStringLiteral("https://depot.example:9443/dav/space/"));
    const qint64 minute = CDepotFailure::cRepeatIntervalMs;
    QByteArray more;
    QCOMPARE(CDepotFailure::repeatLevel(depot, "refused", &more, 0), QtWarningMsg);
    QVERIFY(more.isEmpty());
    QCOMPARE(CDepotFailure::repeatLevel(samePort, "refused", &more, 10), QtDebugMsg);
    // One millisecond before the interval is over the line is still held back.
    QCOMPARE(CDepotFailure::repeatLevel(depot, "refused", &more, minute - 1), QtDebugMsg);
    // Another server, or another line of the same server, is told on its own.
    QCOMPARE(CDepotFailure::repeatLevel(otherPort, "refused", &more, 20), QtWarningMsg);
    QCOMPARE(CDepotFailure::repeatLevel(depot, "too large", &more, 30), QtWarningMsg);
    // At exactly the interval the warning comes again. It counts the two held back since time 0,
    // those at 10 and at minute - 1.
    QCOMPARE(CDepotFailure::repeatLevel(depot, "refused", &more, minute), QtWarningMsg);
    QCOMPARE(more, QByteArray("(2 more since the last such line)"));
    // The line for a person's box is the same through the helper.
    const CDepotLine told(depot, "refused", 2 * minute);
    QCOMPARE(told.level(), QtWarningMsg);
    QCOMPARE(QByteArray(told.more()), QByteArray());
    // A millisecond after that warning the same line is back at debug level, so both ways of
    // asking share one memory.
    QCOMPARE(CDepotLine(depot, "refused", 2 * minute + 1).level(), QtDebugMsg);
    // A failure that is not an outage goes the same way and opens no spell.
    CDepotFailure::failureLogLevel(otherPort, false, "refused", &more);
    QVERIFY(!CDepotFailure::inOutage(otherPort));
}

void tst_WebDavEngine::credentialsOfTheDepotUrl_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("basic right") << "basic" << QString::fromLatin1(CApacheDav::cPassword) << true;
    QTest::newRow("basic wrong") << "basic"
                                 << "Wrong-Pass-77" << false;
    QTest::newRow("digest right") << "digest" << QString::fromLatin1(CApacheDav::cPassword) << true;
    QTest::newRow("digest wrong") << "digest"
                                  << "Wrong-Pass-77" << false;
}

void tst_WebDavEngine::credentialsOfTheDepotUrl()
{
    QFETCH(QString, location);
    QFETCH(QString, password);
    QFETCH(bool, succeeds);
    // Starts before the URL with the login is built, so each line the engine writes about it is in
    // the capture.
    TestSupport::LogCapture log;
    // Asks Apache itself and not the proxy, with the login inside the URL as a user's depot URL
    // has it.
    QUrl url = m_Apache->url(location, false, QString::fromLatin1(CApacheDav::cUser), password);
    url.setPath(url.path() + CWebDAVLayout::blobPath(cBlobId).toString());
    CWebDAV2 engine;
    prepareEngine(engine);
    const bool failed = run(engine, [&] { engine.uploadBlob(engineContent(100, 'c'), CTransferUrl2(url)); });
    QCOMPARE(failed, !succeeds);
    if (!succeeds) {
        // A refused login has its own error and must not look like a server that gave no answer.
        QCOMPARE(engine.lastFailure().error, AProtocol::eAuthenticationFailed);
        QVERIFY(!engine.lastFailure().timeOut);
    }
    // Checked for the rows that succeed as well: neither the password nor the user name may reach
    // the log.
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(QString::fromLatin1(CApacheDav::cUser)));
}

void tst_WebDavEngine::errorOutcomesAreCounted()
{
    // Three retries: the fourth error outcome of a step ends the operation.
    CFaultRule conflict;
    conflict.method = "PROPFIND";
    // A 409 is tried again, unlike the 413 in oversizedBlobIsADepotLimit, which ends the upload at
    // the first answer.
    conflict.status = 409;
    m_Proxy->addRule(conflict);
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(run(engine, [&] { engine.exists(spaceUrl(QStringLiteral("f.bin"))); }));
    QCOMPARE(m_Proxy->count("PROPFIND"), 4);
    QCOMPARE(engine.lastFailure().error, AProtocol::eConflict);
}

void tst_WebDavEngine::checkFailingAfterTheMoveKeepsTheSlot()
{
    CFaultRule broken;
    // The only GET of a message upload is the check after the move, so the steps that store the
    // message are not touched.
    broken.method = "GET";
    broken.status = 503;
    m_Proxy->addRule(broken);
    const QByteArray content = engineContent(800, 's');
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(run(engine, [&] {
        engine.uploadMessage(content,
            spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
            spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0004")).toString()),
            cPageSize);
    }));
    // The operation failed, but the message is stored and the caller is told where.
    QVERIFY(engine.messageMoved());
    QCOMPARE(
        engine.url(CWebDAV2::eSecond).getPath().toString(), serverSpacePath() + QStringLiteral("log/0L/0M"));
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/0M")), content);
    // The error is that of the check, a 503, though the message itself arrived.
    QCOMPARE(engine.lastFailure().error, AProtocol::eServiceUnavailable);
    QVERIFY(leftovers().isEmpty());
}

// A row's name gives the answer to the LOCK first and then what the look at the slot finds.
// `lands` is the slot the message must take in page 0, and `slot0After` what slot 0 holds at the
// end.
void tst_WebDavEngine::slotProtocol_data()
{
    // How the server answers the LOCK of slot 0 (native: Apache's lock-null resources;
    // creates: a locked empty resource answered 201, as RFC 4918 servers do; a status:
    // no locks), what slot 0 holds and who locks it, whether slot 1 holds a message (and
    // since when), and where the message must land.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("slot0");
    QTest::addColumn<QString>("lock0");
    QTest::addColumn<QString>("slot1");
    QTest::addColumn<QString>("lands");
    QTest::addColumn<QString>("slot0After");
    QTest::newRow("200, 404, ours") << "native"
                                    << "none"
                                    << "none"
                                    << "none"
                                    << "0M"
                                    << "message";
    QTest::newRow("201, 200 length 0, ours") << "creates"
                                             << "none"
                                             << "none"
                                             << "none"
                                             << "0M"
                                             << "message";
    // An empty file whose lock has run out is what a writer that died leaves behind; the slot may
    // be taken over.
    QTest::newRow("200, 200 length 0, expired") << "native"
                                                << "empty"
                                                << "expired"
                                                << "none"
                                                << "0M"
                                                << "message";
    QTest::newRow("201 server, 200 length 0, expired") << "creates"
                                                       << "empty"
                                                       << "expired"
                                                       << "none"
                                                       << "0M"
                                                       << "message";
    QTest::newRow("200, 200 content") << "native"
                                      << "content"
                                      << "none"
                                      << "none"
                                      << "1M"
                                      << "content";
    QTest::newRow("201 server, 200 content") << "creates"
                                             << "content"
                                             << "none"
                                             << "none"
                                             << "1M"
                                             << "content";
    // The slot is still empty, but another writer holds its lock, so the message goes to 1M
    // without waiting.
    QTest::newRow("423, 404, theirs") << "native"
                                      << "none"
                                      << "theirs"
                                      << "none"
                                      << "1M"
                                      << "none";
    QTest::newRow("423, 200 length 0, theirs") << "creates"
                                               << "empty"
                                               << "theirs"
                                               << "none"
                                               << "1M"
                                               << "empty";
    QTest::newRow("405, free") << "405"
                               << "none"
                               << "none"
                               << "none"
                               << "0M"
                               << "message";
    QTest::newRow("501, free") << "501"
                               << "none"
                               << "none"
                               << "none"
                               << "0M"
                               << "message";
    QTest::newRow("405, 200 content") << "405"
                                      << "content"
                                      << "none"
                                      << "none"
                                      << "1M"
                                      << "content";
    // The message in 1M is an hour old, so slot 0 below it is not used any more, and its empty
    // file is left as it was found.
    QTest::newRow("200, 200 length 0, message behind") << "native"
                                                       << "empty"
                                                       << "none"
                                                       << "old"
                                                       << "2M"
                                                       << "empty";
    // Here the LOCK itself makes an empty file in slot 0. The slot turns out not to be usable, so
    // the engine has to remove that file again.
    QTest::newRow("201, gap below a message") << "creates"
                                              << "none"
                                              << "none"
                                              << "old"
                                              << "2M"
                                              << "none";
    QTest::newRow("200, 404, gap below a message") << "native"
                                                   << "none"
                                                   << "none"
                                                   << "old"
                                                   << "2M"
                                                   << "none";
    QTest::newRow("405, gap below a message") << "405"
                                              << "none"
                                              << "none"
                                              << "old"
                                              << "2M"
                                              << "none";
    // The message behind was written just now, so the gap below it may still be filled.
    QTest::newRow("200, 404, fresh message behind") << "native"
                                                    << "none"
                                                    << "none"
                                                    << "fresh"
                                                    << "0M"
                                                    << "message";
    // Known to the test by its name, which adds a single 412 to the MOVE; slot 0 is still free
    // afterwards and has to be used.
    QTest::newRow("201, move refused once") << "creates"
                                            << "none"
                                            << "none"
                                            << "none"
                                            << "0M"
                                            << "message";
}

void tst_WebDavEngine::slotProtocol()
{
    QFETCH(QString, server);
    QFETCH(QString, slot0);
    QFETCH(QString, lock0);
    QFETCH(QString, slot1);
    QFETCH(QString, lands);
    QFETCH(QString, slot0After);
    const QByteArray other = "1.0,XX,OTHER;other";
    // The page folder has to be there first, since another writer may lock a slot in it before the
    // engine starts.
    QDir().mkpath(spaceFolder() + QStringLiteral("/log/0L"));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    if (slot0 == QLatin1String("empty"))
        seed(QStringLiteral("log/0L/0M"), QByteArray());
    else if (slot0 == QLatin1String("content"))
        seed(QStringLiteral("log/0L/0M"), other);
    if (slot1 != QLatin1String("none")) {
        QVERIFY(TestSupport::writeFile(spaceFolder() + QStringLiteral("/log/0L/1M"), other));
        if (slot1 == QLatin1String("old"))
            age(QStringLiteral("log/0L/1M"), 3600);
        QVERIFY(m_Apache->handOver(spaceFolder()));
    }
    const QByteArray slotPath = serverPath(QStringLiteral("log/0L/0M"));
    // These locks are made at Apache's own port, so the proxy neither changes nor records them.
    // The long one outlasts the test.
    if (lock0 == QLatin1String("theirs")) {
        QVERIFY(!WebDavTest::lockAsAnother(m_Apache->port(), slotPath, 600).isEmpty());
    } else if (lock0 == QLatin1String("expired")) {
        QVERIFY(!WebDavTest::lockAsAnother(m_Apache->port(), slotPath, 1).isEmpty());
        // The server decides when the lock has run out, so the test asks it until the lock is gone
        // and does not trust a fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(!WebDavTest::isLocked(m_Apache->port(), slotPath), 20000);
    }
    if (server == QLatin1String("creates")) {
        CFaultRule creates;
        creates.method = "LOCK";
        creates.action = CFaultRule::eLockCreates;
        m_Proxy->addRule(creates);
    } else if (server != QLatin1String("native")) {
        CFaultRule refused;
        refused.method = "LOCK";
        // The row's server name is the status itself: "405" refuses each LOCK with 405.
        refused.status = server.toInt();
        m_Proxy->addRule(refused);
    }
    if (QByteArray(QTest::currentDataTag()) == "201, move refused once") {
        CFaultRule move;
        move.method = "MOVE";
        move.nth = 1;
        move.status = 412;
        m_Proxy->insertRule(0, move);
    }
    const QByteArray content = engineContent(600, 't');
    CWebDAV2 engine;
    prepareEngine(engine);
    QVERIFY(!run(engine, [&] {
        engine.uploadMessage(content,
            spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
            spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0009")).toString()),
            cPageSize);
    }));
    QCOMPARE(engine.url(CWebDAV2::eSecond).getPath().toString(),
        serverSpacePath() + QStringLiteral("log/0L/") + lands);
    QCOMPARE(TestSupport::readFile(spaceFolder() + QStringLiteral("/log/0L/") + lands), content);
    const QString zero = spaceFolder() + QStringLiteral("/log/0L/0M");
    // The value "message" needs no branch: in those rows the message lands in 0M, and its content
    // has just been compared.
    if (slot0After == QLatin1String("none"))
        QVERIFY2(!QFile::exists(zero), "an empty slot made and not used stays behind");
    else if (slot0After == QLatin1String("empty"))
        QCOMPARE(TestSupport::readFile(zero), QByteArray());
    else if (slot0After == QLatin1String("content"))
        QCOMPARE(TestSupport::readFile(zero), other);
    // Nothing else was written: no temporary file, no empty slot beside the message.
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
    QStringList expected {QStringLiteral("0L/"), QStringLiteral("0L/") + lands};
    // A slot 0 that kept its content or its empty file stands beside the message; if the message
    // itself is in 0M, it is already in the list.
    if (slot0After != QLatin1String("none") && lands != QLatin1String("0M"))
        expected << QStringLiteral("0L/0M");
    if (slot1 != QLatin1String("none"))
        expected << QStringLiteral("0L/1M");
    expected.removeDuplicates();
    std::sort(expected.begin(), expected.end());
    QCOMPARE(WebDavTest::tree(spaceFolder() + QStringLiteral("/log")), expected);
    // The slot's lock is released (a lock of another writer stays theirs).
    if (lock0 != QLatin1String("theirs"))
        QVERIFY(!WebDavTest::isLocked(m_Apache->port(), slotPath));
    // Asked of the slot used as well: a lock left on it would keep others away from it until it
    // runs out.
    QVERIFY(!WebDavTest::isLocked(m_Apache->port(), serverPath(QStringLiteral("log/0L/") + lands)));
    // Every body says what it is.
    for (const CRecordedRequest &r : m_Proxy->requests()) {
        // These two get their own check because their bodies are XML and the exact type is known;
        // for the rest it is enough that a type is given.
        if (r.method == "PROPFIND" || r.method == "LOCK")
            QCOMPARE(r.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        else if (!r.body.isEmpty())
            QVERIFY2(!r.header("Content-Type").isEmpty(), r.method.constData());
    }
    // A page's listing grows with the page: it asks for what is read of it and nothing more,
    // the names alone where a free slot is looked for, the size and the time of each slot where
    // a later message is.
    for (const CRecordedRequest &r : m_Proxy->requests()) {
        if (r.method != "PROPFIND" || r.header("Depth") != "1")
            continue;
        for (const char *unread : {"getcontenttype", "resourcetype", "lockdiscovery"})
            QVERIFY2(!r.body.contains(unread), r.body.constData());
        // Asking for the size marks the listing that looks for a later message: it must ask for
        // the time as well, but not for the names.
        if (r.body.contains("getcontentlength"))
            QVERIFY2(r.body.contains("<D:getlastmodified/>") && !r.body.contains("displayname"),
                r.body.constData());
    }
}

void tst_WebDavEngine::everySlotTakenEndsWithinTheBound()
{
    // A server whose LOCK makes an empty file in every slot, refuses every move onto one, every
    // write into one and every deletion of one: each slot tried stays behind as an empty file.
    CFaultRule creates;
    creates.method = "LOCK";
    creates.action = CFaultRule::eLockCreates;
    m_Proxy->addRule(creates);
    CFaultRule move;
    move.method = "MOVE";
    move.status = 412;
    m_Proxy->addRule(move);
    for (int slot = 0; slot < int(cPageSize); ++slot) {
        CFaultRule keep;
        keep.method = "DELETE";
        // Matches the slot in whichever page it is: "L/2M" fits log/0L/2M as well as log/1L/2M.
        // Temporary files have other names and can still be deleted.
        keep.pathPart = "L/" + QByteArray::number(slot) + "M";
        keep.status = 403;
        m_Proxy->addRule(keep);
        CFaultRule write;
        write.method = "PUT";
        write.pathPart = keep.pathPart;
        write.status = 409;
        m_Proxy->addRule(write);
    }
    // Counts the slot files on the server's disk by the last part of their path; these are the
    // empty files that the refused uploads leave behind.
    auto slotFiles = [this]() {
        int n = 0;
        for (const QString &entry : WebDavTest::tree(spaceFolder() + QStringLiteral("/log"))) {
            quint32 slot = 0;
            if (CWebDAVLayout::isSlotName(entry.section(QLatin1Char('/'), -1), slot))
                ++n;
        }
        return n;
    };
    int uploads = 0;
    int lastLocks = 0;
    // Upload after upload, as the retries do: the log's budget ends the waste too.
    while (uploads < 12) {
        // The proxy's count runs on over the uploads, so the LOCKs of one upload are the
        // difference.
        const int locksBefore = m_Proxy->count("LOCK");
        CWebDAV2 engine;
        prepareEngine(engine);
        QVERIFY(run(engine, [&] {
            engine.uploadMessage(engineContent(300, 'u'),
                spaceUrl(CWebDAVLayout::logMessagePath(quint64(0), cPageSize).toString()),
                spaceUrl(CWebDAVLayout::logTempPath(0, cPageSize, QStringLiteral("PKG0010")).toString()),
                cPageSize);
        }));
        ++uploads;
        lastLocks = m_Proxy->count("LOCK") - locksBefore;
        QVERIFY(lastLocks <= CWebDAV2::cMaxSlotAttempts);
        QCOMPARE(engine.lastFailure().error, AProtocol::eConflict);
        QVERIFY(engine.lastErrorText().contains(QLatin1String("No free message slot")));
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
        // The hourly budget bounds the waste of all uploads together. The one file more for each
        // upload is its first slot, which is tried even when the budget is spent.
        QVERIFY(slotFiles() <= CWebDAV2::cMaxWastedSlotsPerHour + uploads);
        // With a full budget the bound of a single upload is what stops it, and it is reached
        // exactly.
        if (uploads == 1)
            QCOMPARE(lastLocks, CWebDAV2::cMaxSlotAttempts);
    }
    // Once the budget is spent an upload tries its first slot only.
    QCOMPARE(lastLocks, 1);
}

void tst_WebDavEngine::passingOtherMessagesCostsNoBudget()
{
    // A writer whose uploads follow each other faster than it reads its log back starts every
    // upload at a slot its previous message fills: more uploads than the log's hourly budget of
    // wasted slots all land, each in the slot after the one before.
    const int uploads = CWebDAV2::cMaxWastedSlotsPerHour + 2;
    for (int k = 0; k < uploads; ++k) {
        // The aim lags one message behind: uploads 0 and 1 aim at position 0, upload 5 at position
        // 4, which the message before it fills. Each has to land at its own number k.
        const quint64 aim = quint64(qMax(0, k - 1));
        const QByteArray content = engineContent(200 + k, char('a' + k % 26));
        CWebDAV2 engine;
        prepareEngine(engine);
        const QString package = QStringLiteral("PKG%1").arg(2000 + k);
        QVERIFY2(!run(engine,
                     [&] {
                         engine.uploadMessage(content,
                             spaceUrl(CWebDAVLayout::logMessagePath(aim, cPageSize).toString()),
                             spaceUrl(CWebDAVLayout::logTempPath(aim, cPageSize, package).toString()),
                             cPageSize);
                     }),
            qPrintable(QStringLiteral("upload %1: %2").arg(k).arg(engine.lastErrorText())));
        // Position k itself: no slot is skipped and none is used twice, across the ends of pages
        // too.
        const QString landed = CWebDAVLayout::logMessagePath(quint64(k), cPageSize).toString();
        QCOMPARE(engine.url(CWebDAV2::eSecond).getPath().toString(), serverSpacePath() + landed);
        QCOMPARE(TestSupport::readFile(spaceFolder() + QLatin1Char('/') + landed), content);
    }
    QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(QLatin1Char(' '))));
}

void tst_WebDavEngine::blobPartWrittenInRanges_data()
{
    QTest::addColumn<QList<int>>("ranges");
    QTest::newRow("one range") << QList<int>({300000});
    QTest::newRow("three ranges") << QList<int>({100000, 150000, 50000});
    QTest::newRow("last range one byte") << QList<int>({70000, 1});
}

// The source grows while it is written up, as a blob does while it is packed: each range goes
// as soon as it is in the file, as a request of its own that carries only that range.
void tst_WebDavEngine::blobPartWrittenInRanges()
{
    QFETCH(QList<int>, ranges);
    int total = 0;
    for (int length : qAsConst(ranges))
        total += length;
    const QByteArray content = engineContent(total, 'p');
    const QString source = m_Dir->filePath(QStringLiteral("growing.blob"));
    QFile writer(source);
    // Two handles on one file: the test writes through this one while the engine reads through the
    // other.
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QFile reader(source);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    CWebDAV2 engine;
    prepareEngine(engine);
    const CTransferUrl2 part = spaceUrl(partRelative());
    qint64 offset = 0;
    for (int length : qAsConst(ranges)) {
        QCOMPARE(writer.write(content.mid(int(offset), length)), qint64(length));
        // Without this the new bytes could still be in the writer's buffer, and the engine would
        // not find them in the file.
        QVERIFY(writer.flush());
        QVERIFY(!run(engine, [&] { engine.appendBlobPart(&reader, offset, length, part); }));
        offset += length;
        // What the engine took from the server's listing has to agree with the real size of the
        // file, which the next line reads from disk.
        QCOMPARE(engine.partStoredSize(), offset);
        QCOMPARE(QFileInfo(partFile()).size(), offset);
        // Until completeBlobPart the blob's own name must not exist, so that nobody reads half a
        // blob.
        QVERIFY(!QFile::exists(blobFile()));
    }
    const QList<CRecordedRequest> puts = requestsOf("PUT");
    QCOMPARE(puts.size(), ranges.size());
    // One look at the part per range: after it (the size confirmed there is where the next starts).
    QCOMPARE(m_Proxy->count("PROPFIND", "_part"), ranges.size());
    qint64 at = 0;
    for (int i = 0; i < puts.size(); ++i) {
        QCOMPARE(puts.at(i).body, content.mid(int(at), ranges.at(i)));
        const QByteArray expected = i == 0
            ? QByteArray()
            : "bytes " + QByteArray::number(at) + '-' + QByteArray::number(at + ranges.at(i) - 1) + "/*";
        QCOMPARE(puts.at(i).header("Content-Range"), expected);
        at += ranges.at(i);
    }
    if (ranges.size() > 1) {
        // Another engine (a program started again) looks at what the part holds before writing:
        // the last range again is refused unwritten.
        CWebDAV2 restarted;
        prepareEngine(restarted);
        const qint64 last = ranges.last();
        // With ranges of 100000, 150000 and 50000 this offers offset 250000 while the part already
        // holds 300000. The call fails, and partStoredSize() tells the caller where to go on.
        QVERIFY(run(restarted, [&] { restarted.appendBlobPart(&reader, offset - last, last, part); }));
        QCOMPARE(restarted.partStoredSize(), offset);
        // No further PUT: the part was looked at before anything was sent.
        QCOMPARE(m_Proxy->count("PUT"), ranges.size());
    }
    QVERIFY(!run(engine, [&] {
        engine.completeBlobPart(&reader, part, spaceUrl(CWebDAVLayout::blobPath(cBlobId).toString()));
    }));
    QCOMPARE(TestSupport::readFile(blobFile()), content);
    QVERIFY(leftovers().isEmpty());
    QCOMPARE(m_Proxy->count("MOVE"), 1);
    // Completing is a move on the server; the content is not sent a second time.
    QCOMPARE(m_Proxy->count("PUT"), ranges.size());
}

// `puts` includes the first range, which each row stores without a fault before its own trouble
// starts.
void tst_WebDavEngine::blobPartRefusesWhatWasNotStored_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("puts");
    // A server that replaces the part with the range (it takes no Content-Range).
    QTest::newRow("range header not taken") << 0 << 2;
    // The listing after the range names more than was written.
    QTest::newRow("size misreported") << 1 << 2;
    // Less than the offset is stored: nothing is written behind a gap.
    QTest::newRow("part shorter than the offset") << 2 << 1;
    // More than the offset is stored (a range sent by an attempt that died): nothing is
    // written twice.
    QTest::newRow("part longer than the offset") << 3 << 2;
}

void tst_WebDavEngine::blobPartRefusesWhatWasNotStored()
{
    QFETCH(int, fault);
    QFETCH(int, puts);
    const int first = 40000;
    const int second = 30000;
    const QByteArray content = engineContent(first + second, 'z');
    QFile reader;
    QVERIFY(openSource(reader, QStringLiteral("refused.blob"), content));
    CWebDAV2 engine;
    prepareEngine(engine);
    const CTransferUrl2 part = spaceUrl(partRelative());
    QVERIFY(!run(engine, [&] { engine.appendBlobPart(&reader, 0, first, part); }));
    qint64 offset = first;
    qint64 stored = first;
    if (fault == 0) {
        CFaultRule drop;
        drop.method = "PUT";
        // Without the header Apache takes the range for a whole new file, so the part shrinks from
        // 40000 bytes to the 30000 of the second range.
        drop.action = CFaultRule::eDropRequestHeader;
        drop.from = "Content-Range";
        m_Proxy->addRule(drop);
        stored = second;
    } else if (fault == 1) {
        CFaultRule lie;
        lie.method = "PROPFIND";
        lie.pathPart = "_part";
        // The range follows one this engine confirmed: the listing after it is the first.
        lie.nth = 1;
        lie.action = CFaultRule::eRewriteBody;
        // The listing says 70005 where 70000 are stored. The angle brackets make sure that a whole
        // value is replaced and not digits inside a longer one.
        lie.from = ">" + QByteArray::number(first + second) + "<";
        lie.to = ">" + QByteArray::number(first + second + 5) + "<";
        m_Proxy->addRule(lie);
        stored = first + second + 5;
    } else if (fault == 2) {
        // The range would start at 41000 with only 40000 stored, which would leave a hole of 1000
        // bytes.
        offset = first + 1000;
    } else {
        // The range is stored properly once, and the call under test then offers the same one
        // again.
        QVERIFY(!run(engine, [&] { engine.appendBlobPart(&reader, first, second, part); }));
        stored = first + second;
    }
    QVERIFY(run(engine, [&] { engine.appendBlobPart(&reader, offset, second, part); }));
    // After a refusal the engine reports what the listing named, so the caller learns the
    // difference from its own offset.
    QCOMPARE(engine.partStoredSize(), stored);
    QVERIFY(engine.lastFailure().failed);
    QCOMPARE(m_Proxy->count("PUT"), puts);
    QVERIFY(!QFile::exists(blobFile()));
}

void tst_WebDavEngine::blobPartCompletesOnce_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("completes");
    QTest::newRow("move answer lost") << 0 << true;
    // The blob is already under its own name and a part lies beside it; this counts as done, and
    // the part has to go.
    QTest::newRow("moved by an earlier attempt") << 1 << true;
    QTest::newRow("part is not the blob") << 2 << false;
    QTest::newRow("part shorter than the blob") << 3 << false;
}

// The blob reaches its name once and only whole; a part that is not the blob never does.
void tst_WebDavEngine::blobPartCompletesOnce()
{
    QFETCH(int, fault);
    QFETCH(bool, completes);
    const QByteArray content = engineContent(120000, 'c');
    QFile reader;
    QVERIFY(openSource(reader, QStringLiteral("complete.blob"), content));
    QByteArray stored = content;
    // One byte is changed and the length stays the same, so the size alone cannot show that the
    // part is another blob.
    if (fault == 2)
        stored[0] = char(stored.at(0) + 1);
    else if (fault == 3)
        stored = content.left(content.size() / 2);
    seed(partRelative(), stored);
    if (fault == 0) {
        CFaultRule drop;
        drop.method = "MOVE";
        drop.action = CFaultRule::eDropReply;
        drop.nth = 1;
        m_Proxy->addRule(drop);
    } else if (fault == 1) {
        seed(CWebDAVLayout::blobPath(cBlobId).toString(), content);
    }
    CWebDAV2 engine;
    prepareEngine(engine);
    const bool failed = run(engine, [&] {
        engine.completeBlobPart(
            &reader, spaceUrl(partRelative()), spaceUrl(CWebDAVLayout::blobPath(cBlobId).toString()));
    });
    QCOMPARE(failed, !completes);
    if (completes) {
        QCOMPARE(TestSupport::readFile(blobFile()), content);
        QVERIFY(leftovers().isEmpty());
    } else {
        QVERIFY(!QFile::exists(blobFile()));
        // The part is compared before it is moved, so a wrong one never gets the blob's name, not
        // even for a moment.
        QCOMPARE(m_Proxy->count("MOVE"), 0);
    }
}

void tst_WebDavEngine::blobPartBehindAuthentication_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("basic") << "basic";
    QTest::newRow("digest") << "digest";
}

// A range answered with a challenge first is sent again whole, at its offset.
void tst_WebDavEngine::blobPartBehindAuthentication()
{
    QFETCH(QString, location);
    // Apache's own URL with the login in it: this test has no rules and counts no requests, so it
    // does not need the proxy.
    const auto urlOf = [&](const QString &relative) {
        QUrl url = m_Apache->url(location, false, QString::fromLatin1(CApacheDav::cUser),
            QString::fromLatin1(CApacheDav::cPassword));
        url.setPath(url.path() + relative);
        return CTransferUrl2(url);
    };
    const QByteArray content = engineContent(90000, 'a');
    QFile reader;
    QVERIFY(openSource(reader, QStringLiteral("auth.blob"), content));
    CWebDAV2 engine;
    prepareEngine(engine);
    const CTransferUrl2 part = urlOf(partRelative());
    QVERIFY(!run(engine, [&] { engine.appendBlobPart(&reader, 0, 60000, part); }));
    // The second range has to land at 60000 even if its first sending was answered with a
    // challenge. Sent from a wrong place in the file, it would show in the comparison with the
    // whole content.
    QVERIFY(!run(engine, [&] { engine.appendBlobPart(&reader, 60000, 30000, part); }));
    QCOMPARE(engine.partStoredSize(), qint64(90000));
    QVERIFY(!run(engine,
        [&] { engine.completeBlobPart(&reader, part, urlOf(CWebDAVLayout::blobPath(cBlobId).toString())); }));
    const QString stored
        = m_Apache->folder(location) + QLatin1Char('/') + CWebDAVLayout::blobPath(cBlobId).toString();
    QCOMPARE(TestSupport::readFile(stored), content);
    // This part lies outside the test's space, where leftovers() would not look, so it is asked
    // for by name.
    QVERIFY(!QFile::exists(stored + QStringLiteral("_part")));
}

void tst_WebDavEngine::blobPartOnOtherServers_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("lighttpd") << int(CDavServer::eLighttpd);
    QTest::newRow("nginx") << int(CDavServer::eNginx);
}

// Servers write ranges or they do not; either way no part that differs from the blob is taken,
// and the blob's name holds the whole blob or nothing.
void tst_WebDavEngine::blobPartOnOtherServers()
{
    QFETCH(int, kind);
    // Lives for one row only; each row starts a server of its own kind.
    CDavServer server {CDavServer::EKind(kind)};
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QString folder = server.folder(QStringLiteral("open")) + QLatin1Char('/') + m_SpaceName;
    QDir().mkpath(folder);
    QVERIFY(server.handOver(folder));
    const auto urlOf = [&](const QString &relative) {
        QUrl url = server.url(QStringLiteral("open"));
        url.setPath(url.path() + m_SpaceName + QLatin1Char('/') + relative);
        return CTransferUrl2(url);
    };
    const QList<int> ranges {50000, 60000, 10000};
    const QByteArray content = engineContent(120000, 'o');
    QFile reader;
    QVERIFY(openSource(reader, QStringLiteral("other.blob"), content));
    CWebDAV2 engine;
    prepareEngine(engine);
    const CTransferUrl2 part = urlOf(partRelative());
    const QString blob = folder + QLatin1Char('/') + CWebDAVLayout::blobPath(cBlobId).toString();
    qint64 offset = 0;
    // Either course is accepted: the server takes the ranges, or the engine notices that it does
    // not. The checks below depend on which one it was.
    bool appended = true;
    for (int length : ranges) {
        if (run(engine, [&] { engine.appendBlobPart(&reader, offset, length, part); })) {
            appended = false;
            qInfo("range at %lld refused with status %d", offset, engine.lastFailure().status);
            // After a refusal the engine must not claim the size that a stored range would have
            // given.
            QVERIFY(engine.partStoredSize() != offset + length);
            break;
        }
        offset += length;
        QCOMPARE(engine.partStoredSize(), offset);
    }
    if (appended) {
        QVERIFY(!run(engine, [&] {
            engine.completeBlobPart(&reader, part, urlOf(CWebDAVLayout::blobPath(cBlobId).toString()));
        }));
        QCOMPARE(TestSupport::readFile(blob), content);
    } else {
        // The part does not hold the whole blob here, so completing it has to fail and leave the
        // blob's name unused.
        QVERIFY(run(engine, [&] {
            engine.completeBlobPart(&reader, part, urlOf(CWebDAVLayout::blobPath(cBlobId).toString()));
        }));
        QVERIFY(!QFile::exists(blob));
    }
    // Written to the test's output so that a reader of the results sees which course the server
    // took, since both of them pass.
    qInfo("%s %s ranges", qPrintable(server.name()), appended ? "writes" : "does not write");
}

// Provides main() with an application object, which the event loop behind the spies and the
// network needs. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(tst_WebDavEngine)
#include "tst_webdavengine.moc"

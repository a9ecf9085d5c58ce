// The current generation's log protocol against the test server: polls
// through the get-log transfer over the own protocol (positions, blocks, page
// changes, the fallback to the open page and its recheck, closing a page,
// damaged and hostile entries, repeated ids), appends through the put-log
// transfer and read back, faults on the N-th request, restore corrections,
// abort and time-out: every run ends with exactly one outcome.
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"

#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CLogPart.h"
#include "ReaderWriter/HostServerCom/CQV2.h"
#include "ReaderWriter/HostServerCom/CQV2Checksum.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "misc/CPrototypeFactory.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// The same bytes go to the server in init() and are expected back in factoryAndLogUrls() as the
// password of a page URL, so both sides follow a change here.
const QByteArray cLogPassword = "0102A00F0102A00F";
const QString cSpace = QStringLiteral("alpha");

// Three ids stand for three message sizes: 5 bytes, 300 bytes and none. An entry adds 46 bytes
// around its message, so the entries are 51, 346 and 46 bytes long. Nearly all offsets in the data
// tables are sums of these, such as 51 + 346 = 397.
const QByteArray cIdA = OwnServerLog::entryId(OwnServerLog::globalId(0xA));
const QByteArray cIdB = OwnServerLog::entryId(OwnServerLog::globalId(0xB));
const QByteArray cIdC = OwnServerLog::entryId(OwnServerLog::globalId(0xC));

// An id that is neither cIdA nor cIdB gets an empty message, so cIdC needs no case of its own.
// Changing a length here shifts the literal sizes and positions in the tests.
QByteArray messageOf(const QByteArray &id)
{
    if (id == cIdA)
        return "hello";
    if (id == cIdB)
        return QByteArray(300, 'x');
    return QByteArray();
}

QByteArray entryOf(const QByteArray &id)
{
    return OwnServerLog::entry(id, messageOf(id));
}

QString name(const QByteArray &id)
{
    return QString::fromLatin1(id);
}

// Text the poll driver records for a reported entry. Despite its name, the second argument is the
// number of bytes the entry takes in the log, not its place on the page: cIdB is expected with 346
// even when it begins at byte 51.
QString msg(const QByteArray &id, int offset)
{
    return QStringLiteral("message %1 %2").arg(name(id)).arg(offset);
}

// The two spaces are intended: the place of the file name is empty when bytes are passed without a
// file.
QString skipped(int offset)
{
    return QStringLiteral("message  %1").arg(offset);
}

// A big entry of exactly `bytes` log bytes.
QByteArray bigEntry(int n, int bytes)
{
    // The 46 bytes taken off are 14 bytes of framing and the 32-byte id, so `bytes` must be at
    // least 46. Different `n` give different ids, which matters because a read ends before a
    // repeated id.
    return OwnServerLog::entry(
        OwnServerLog::entryId(OwnServerLog::globalId(0x1000 + n)), QByteArray(bytes - 46, 'b'));
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, then init() and cleanup() around
// each data row. A row therefore starts with an empty work folder and a server whose request
// numbers begin at 0, which the fault indexes rely on.
class tst_Qv2Protocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryAndLogUrls_data();
    void factoryAndLogUrls();
    void checksumGolden();
    void readFromPosition_data();
    void readFromPosition();
    void readLimit_data();
    void readLimit();
    void recheckFindsThePageClosedMeanwhile();
    void closeThePageAboveTheLimit_data();
    void closeThePageAboveTheLimit();
    void pageClosedBeforeTheMove();
    void closeThePageWithFaults_data();
    void closeThePageWithFaults();
    void appendAndReadBack();
    void appendRefusals_data();
    void appendRefusals();
    void appendFaultOnRequest_data();
    void appendFaultOnRequest();
    void readFaultOnRequest_data();
    void readFaultOnRequest();
    void networkAnswersTheRead_data();
    void networkAnswersTheRead();
    void restoreCorrection_data();
    void restoreCorrection();
    void abortAndTimeOutEndOnce();
    void proxyRefusalEndsTheRun();

private:
    // Returns a new accessor at each call. The pages live with m_Server, so what one temporary
    // writes the next one sees, and nothing has to be kept between calls.
    COwnServerLog log() { return COwnServerLog(*m_Server, cSpace); }
    QString url() const { return m_Server->url(QStringLiteral("qv2"), cSpace); }
    // The trailing slash is needed, since the tests append file names directly to this path.
    QString transferIn() const { return m_Work->filePath(QStringLiteral("space/transferin/")); }
    std::unique_ptr<CQv2PollDriver> poller(quint64 page = 0, quint64 offset = 0);
    QString writeMessage(const QByteArray &globalId, const QByteArray &content);
    int countOf(const QList<CQv2PollDriver::SPoll> &polls, const QString &file) const;

    // Lives for the whole test program, while m_Work and m_Server are replaced for each row.
    std::unique_ptr<TestSupport::TempDir> m_Home;
    std::unique_ptr<TestSupport::TempDir> m_Work;
    std::unique_ptr<COwnServer> m_Server;
};

void tst_Qv2Protocol::initTestCase()
{
    m_Home.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Home);
    // The long time-out keeps slow machines from ending a healthy run early. Tests that let the
    // server stall lower it to 300 or 400 for themselves.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    OwnServer::setSetting(QStringLiteral("communication/userAgent"), QByteArray("QuorvexTest/1"));
}

// Builds the state a row starts from: a fresh folder, a started server and one space with restore
// id 7.
void tst_Qv2Protocol::init()
{
    // Set again for each row because a failed check leaves a test function at once, so a lowered
    // time-out might otherwise reach the next row.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    m_Work.reset(new TestSupport::TempDir);
    m_Server.reset(new COwnServer);
    QVERIFY(m_Server->start());
    // The 7 is the restore id that url() carries. restoreCorrection() makes it out of date by
    // moving the server to 9.
    m_Server->addSpace(cSpace, cLogPassword, 7);
}

void tst_Qv2Protocol::cleanup()
{
    // The server goes before the folder, the reverse of the order in init().
    m_Server.reset();
    m_Work.reset();
    OwnServerLog::drain(5);
}

// Makes a reader that starts at the given page and offset and carries over nothing from an earlier
// driver, so a test can read the same log a second time as a new reader.
std::unique_ptr<CQv2PollDriver> tst_Qv2Protocol::poller(quint64 page, quint64 offset)
{
    std::unique_ptr<CQv2PollDriver> driver(new CQv2PollDriver(url(), transferIn()));
    driver->setPosition(page, offset);
    return driver;
}

// Puts the package to be sent under out/, apart from the folder received messages arrive in, so a
// file sent and a file read back cannot be confused.
QString tst_Qv2Protocol::writeMessage(const QByteArray &globalId, const QByteArray &content)
{
    const QString path = m_Work->filePath(QStringLiteral("out/") + QString::fromLatin1(globalId));
    TestSupport::writeFile(path, content);
    return path;
}

// Counts how often a file was reported over several polls, so a message delivered twice shows as 2
// rather than being hidden by a plain "contains".
int tst_Qv2Protocol::countOf(const QList<CQv2PollDriver::SPoll> &polls, const QString &file) const
{
    int n = 0;
    for (const CQv2PollDriver::SPoll &poll : polls)
        n += poll.files().count(file);
    return n;
}

// ---- Factory, page URLs, checksum -----------------------------------------------------------

void tst_Qv2Protocol::factoryAndLogUrls_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("path"); // empty: refused

    QTest::newRow("first page") << "0"
                                << "/alpha/protolog/0.log";
    QTest::newRow("later page") << "17"
                                << "/alpha/protolog/17.log";
    QTest::newRow("open page") << "last"
                               << "/alpha/protolog/last.log";
    // Nine digits are the most a page number may have; the ten-digit row below is refused for its
    // length.
    QTest::newRow("largest page") << "999999999"
                                  << "/alpha/protolog/999999999.log";
    QTest::newRow("empty") << ""
                           << "";
    // "0" itself is accepted, so a page number has one spelling and two names cannot stand for the
    // same page.
    QTest::newRow("leading zero") << "01"
                                  << "";
    QTest::newRow("negative") << "-1"
                              << "";
    QTest::newRow("too many digits") << "1234567890"
                                     << "";
    // A page name becomes part of a URL path. This row and the next would point outside the log
    // folder if the text were pasted in unchecked.
    QTest::newRow("traversal") << "../0"
                               << "";
    QTest::newRow("separator") << "0/../x"
                               << "";
    // The ".log" ending is added by makeLogUrl(), so a caller passes "last", not the file name.
    QTest::newRow("file name") << "last.log"
                               << "";
}

void tst_Qv2Protocol::factoryAndLogUrls()
{
    QFETCH(QString, page);
    QFETCH(QString, path);

    // The protocol is made by its type number, as a caller that knows only the interface would do
    // it. The cast then proves that number 1 gives this class.
    std::unique_ptr<ALogicalProtocol> made(CPrototypeFactory<ALogicalProtocol, false>::instance()->make(1));
    auto *qv2 = dynamic_cast<CQV2 *>(made.get());
    QVERIFY(qv2);
    QCOMPARE(qv2->getPrototypeType(), 1);
    QVERIFY(qv2->isInitialized());
    std::unique_ptr<CHttp> http = OwnServer::makeHttp();
    // release() ends the unique_ptr's ownership, so from here the HTTP object belongs to whoever
    // init() hands it to. The page text is passed in unchecked also for the refused rows; the
    // refusal shows below in makeLogUrl().
    qv2->init(http.release(), CPrototypeFactory<ATransferObject, false>::instance()->make(1),
        CTransferUrl2(url()), page, QString(), 1000, 5, 0, nullptr);
    QVERIFY(!qv2->isDAV());

    const CTransferUrl2 logUrl = qv2->makeLogUrl(page);
    // Two ways to ask the same question must agree: the static check on the text and the validity
    // of the URL built from it.
    QCOMPARE(CQV2::isValidLogCount(page), !path.isEmpty());
    // A refused page must give an invalid URL, not one for some default page, and the remaining
    // checks have nothing to look at.
    if (path.isEmpty()) {
        QVERIFY(!logUrl.isValid());
        return;
    }
    QCOMPARE(logUrl.getPathText(), path);
    // Credentials and the restore id travel with every page request.
    QCOMPARE(logUrl.getUserName(), QStringLiteral("user"));
    QCOMPARE(logUrl.getPassword(), QString::fromLatin1(cLogPassword));
    QCOMPARE(logUrl.getRestoreID(), qint64(7));
    QCOMPARE(logUrl.getType(), int(CTransferUrl2::eQV2));
}

// Pins the hash with fixed numbers, so that a change in both writer and reader cannot go
// unnoticed. For "abc" it is ((97 * 16 + 98) * 16) + 99 = 26499 = 0x6783. The alphabet is long
// enough to reach the top bits, where the result turns negative as an int.
void tst_Qv2Protocol::checksumGolden()
{
    // The protocol's own hash is the entry checksum's, to the sign of its shift.
    QCOMPARE(CQV2::hashArray(0, "abc", 0, 3), 0x6783);
    QCOMPARE(CQV2::hashArray(0, "abcdefghijklmnopqrstuvwxyz", 0, 26), int(0xF8FC00DAu));
    // Folding brings 32 bits down to 16 by combining the halves with XOR: 0xF8FC ^ 0x00DA =
    // 0xF826.
    QCOMPARE(CQV2Checksum::fold(quint32(CQV2::hashArray(0, "abcdefghijklmnopqrstuvwxyz", 0, 26))),
        quint16(0xF826));
    // The server's entries (written from the layout) are the program's, byte for byte.
    const QByteArray golden = QByteArray::fromHex("FA01AB02"
                                                  "7B78"
                                                  "05000000")
        + "0123456789ABCDEF0123456789ABCDEM" + "hello" + QByteArray::fromHex("FA02CDFE");
    // The expected bytes add up to 4 + 2 + 4 + 32 + 5 + 4 = 51: start mark, checksum, message
    // length with its low byte first, id, message and end mark. Without this check the test server
    // and the program could share a wrong layout and still agree.
    QCOMPARE(OwnServerLog::entry("0123456789ABCDEF0123456789ABCDEM", "hello"), golden);
    // The three ids bring a short, a long and an empty message, so the checksum rule is compared
    // for no message bytes too.
    for (const QByteArray &id : {cIdA, cIdB, cIdC})
        QCOMPARE(
            OwnServerLog::checksumByRule(id, messageOf(id)), CQV2Checksum::entryChecksum(id, messageOf(id)));
}

// ---- Reading ----------------------------------------------------------------------------------

void tst_Qv2Protocol::readFromPosition_data()
{
    // Null and empty differ here: a null array creates no page at all, so a request for it finds
    // nothing.
    QTest::addColumn<QByteArray>("page0"); // null: no such page
    QTest::addColumn<QByteArray>("last"); // null: no open page
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<quint64>("blockSize");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QStringList>("events");
    // Written as page:offset, so "1:0" means the start of page 1 and "0:397" means 397 bytes into
    // page 0.
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("files");

    // Joined, the three make a page of 443 bytes with entries starting at 0, 51 and 397.
    const QByteArray a = entryOf(cIdA); // 51 bytes
    const QByteArray b = entryOf(cIdB); // 346 bytes
    const QByteArray c = entryOf(cIdC); // 46 bytes
    const QByteArray none;
    const QStringList noMarkers;
    const QString fin = QStringLiteral("finished");
    const QString page = QStringLiteral("page");
    const QString nextFalse = QStringLiteral("next false");
    const QString nextTrue = QStringLiteral("next true");

    // The order of events is part of the expectation: the message is reported and finished before
    // the page change, and "next false" ends the poll. Turning the page first would move the
    // position past an entry not yet handed over.
    QTest::newRow("one entry on a closed page")
        << a << none << quint64(0) << quint64(256000) << noMarkers
        << QStringList {msg(cIdA, 51), fin, page, fin, nextFalse} << "1:0" << QStringList {name(cIdA)};
    // A message without content still yields a file, of zero bytes, and moves the position by 46.
    QTest::newRow("empty message") << c << none << quint64(0) << quint64(256000) << noMarkers
                                   << QStringList {msg(cIdC, 46), fin, page, fin, nextFalse} << "1:0"
                                   << QStringList {name(cIdC)};
    // Offset 51 is the end of the first entry, so that entry must not be reported again.
    QTest::newRow("from a stored position")
        << a + b + c << none << quint64(51) << quint64(256000) << noMarkers
        << QStringList {msg(cIdB, 346), fin, msg(cIdC, 46), fin, page, fin, nextFalse} << "1:0"
        << QStringList {name(cIdB), name(cIdC)};
    // The 443 bytes arrive in five pieces and the middle entry spans four of them. The events are
    // those of a read in one piece: block borders must not show to the caller.
    QTest::newRow("blocks of 100 bytes")
        << a + b + c << none << quint64(0) << quint64(100) << noMarkers
        << QStringList {msg(cIdA, 51), fin, msg(cIdB, 346), fin, msg(cIdC, 46), fin, page, fin, nextFalse}
        << "1:0" << QStringList {name(cIdA), name(cIdB), name(cIdC)};
    // The last block is full: the empty reply after it ends the read, the blocks are parsed.
    QTest::newRow("page of exactly one block")
        << a + b << none << quint64(0) << quint64(397) << noMarkers
        << QStringList {msg(cIdA, 51), fin, msg(cIdB, 346), fin, page, fin, nextFalse} << "1:0"
        << QStringList {name(cIdA), name(cIdB)};
    // Nothing is left on a closed page at this offset, but the reader must still move on; staying
    // would keep it from ever seeing page 1.
    QTest::newRow("page read to its end") << a << none << quint64(51) << quint64(256000) << noMarkers
                                          << QStringList {page, nextTrue} << "1:0" << QStringList();

    QByteArray flipped = a;
    // The message begins at byte 42, after 10 bytes of header and 32 of id, so byte 44 is the
    // first "l" of "hello" and becomes "m". Marks and length stay intact, and the reader can pass
    // exactly 51 bytes and find the next entry.
    flipped[44] = char(flipped.at(44) ^ 0x01);
    QTest::newRow("wrong checksum skipped")
        << flipped + b << none << quint64(0) << quint64(256000) << noMarkers
        << QStringList {skipped(51), fin, msg(cIdB, 346), fin, page, fin, nextFalse} << "1:0"
        << QStringList {name(cIdB)};
    // The length is passed explicitly, so exactly five bytes stand in front. They form no entry,
    // and unlike the damaged entry above their skip is not followed by a "finished" of its own.
    QTest::newRow("garbage in front")
        << QByteArray("\x01\x02\x03\x04\x05", 5) + b << none << quint64(0) << quint64(256000) << noMarkers
        << QStringList {skipped(5), msg(cIdB, 346), fin, page, fin, nextFalse} << "1:0"
        << QStringList {name(cIdB)};
    // 9 * 3 + 5 = 32 characters, the right length for an id. The entry is well formed otherwise,
    // so the content of the id is what gets it refused.
    const QByteArray traversal = QByteArray("../").repeated(9) + "tmpQM";
    // The refused entry is 46 + 4 = 50 bytes. It is passed as a whole and the good entry behind it
    // is still delivered.
    QTest::newRow("traversal id refused")
        << OwnServerLog::entry(traversal, "evil") + a << none << quint64(0) << quint64(256000) << noMarkers
        << QStringList {skipped(50), fin, msg(cIdA, 51), fin, page, fin, nextFalse} << "1:0"
        << QStringList {name(cIdA)};
    // Even when the refused entry is the last one, the page is finished and turned.
    QTest::newRow("lower-case id refused")
        << OwnServerLog::entry(QByteArray(cIdA).toLower(), "x") << none << quint64(0) << quint64(256000)
        << noMarkers << QStringList {skipped(47), fin, page, fin, nextFalse} << "1:0" << QStringList();
    // A client appended again (a lost reply, or a package it found damaged): the read ends before
    // the later copy of the id, which the next read starts at, and the page is not left behind it.
    QTest::newRow("repeated id") << a + b + a << none << quint64(0) << quint64(256000) << noMarkers
                                 << QStringList {msg(cIdA, 51), fin, msg(cIdB, 346), fin, fin, fin, nextFalse}
                                 << "0:397" << QStringList {name(cIdA), name(cIdB)};
    // The marker is an empty file named after the id with "_uploaded" added. With it in place the
    // entry is reported under the marker's name, no second file is written for the id, and the
    // position moves on by 51 as usual.
    QTest::newRow("own upload marked")
        << a + b << none << quint64(0) << quint64(256000)
        << QStringList {name(cIdA) + QStringLiteral("_uploaded")}
        << QStringList {QStringLiteral("message %1_uploaded 51").arg(name(cIdA)), fin, msg(cIdB, 346), fin,
               page, fin, nextFalse}
        << "1:0" << QStringList {name(cIdA) + QStringLiteral("_uploaded"), name(cIdB)};
    // A closed page does not grow, so the missing rest of the entry will not come. Waiting for it
    // would hold the reader on page 0 for good; compare the row with the same bytes on the open
    // page.
    QTest::newRow("cut entry on a closed page abandoned")
        << a + b.left(100) << none << quint64(0) << quint64(256000) << noMarkers
        << QStringList {msg(cIdA, 51), fin, page, fin, nextFalse} << "1:0" << QStringList {name(cIdA)};

    // The numbered page is still the open one.
    QTest::newRow("open page") << none << a + b << quint64(0) << quint64(256000) << noMarkers
                               << QStringList {msg(cIdA, 51), fin, msg(cIdB, 346), fin, nextFalse} << "0:397"
                               << QStringList {name(cIdA), name(cIdB)};
    // The read starts at byte 51 and has 346 bytes to fetch, so it needs four blocks of at most
    // 100.
    QTest::newRow("open page in blocks")
        << none << a + b << quint64(51) << quint64(100) << noMarkers
        << QStringList {msg(cIdB, 346), fin, nextFalse} << "0:397" << QStringList {name(cIdB)};
    // The same bytes as in the cut entry on a closed page, but here the rest may still arrive. The
    // position stops at 51, the start of the unfinished entry, so the next poll reads it from its
    // beginning.
    QTest::newRow("entry still being written")
        << none << a + b.left(100) << quint64(0) << quint64(256000) << noMarkers
        << QStringList {msg(cIdA, 51), fin, fin, nextFalse} << "0:51" << QStringList {name(cIdA)};
    // With nothing new on the open page the position stays and no page is turned, because the page
    // may still grow.
    QTest::newRow("open page read to its end") << none << a << quint64(51) << quint64(256000) << noMarkers
                                               << QStringList {nextTrue} << "0:51" << QStringList();
    // A space without any page is not a failure: the poll ends normally and the position stays at
    // the start.
    QTest::newRow("no log yet") << none << none << quint64(0) << quint64(256000) << noMarkers
                                << QStringList {nextFalse} << "0:0" << QStringList();
}

// Runs one poll against the prepared pages and compares its events, the position it leaves and the
// files on disk. The position alone would not show a lost message, nor the files alone a wrong
// restart point.
void tst_Qv2Protocol::readFromPosition()
{
    QFETCH(QByteArray, page0);
    QFETCH(QByteArray, last);
    QFETCH(quint64, offset);
    QFETCH(quint64, blockSize);
    QFETCH(QStringList, markers);
    QFETCH(QStringList, events);
    QFETCH(QString, position);
    QFETCH(QStringList, files);

    // isNull() rather than isEmpty(), so that a row could also ask for a page that exists and has
    // no bytes.
    if (!page0.isNull())
        QVERIFY(log().setPage(QStringLiteral("0"), page0));
    if (!last.isNull())
        QVERIFY(log().setPage(QStringLiteral("last"), last));
    // Markers have to be in place before the poll, since the reader looks for them while it
    // handles the entries.
    for (const QString &marker : markers)
        QVERIFY(TestSupport::writeFile(transferIn() + marker, QByteArray()));

    std::unique_ptr<CQv2PollDriver> driver = poller(0, offset);
    driver->setBlockSize(blockSize);
    const CQv2PollDriver::SPoll poll = driver->poll();
    QVERIFY(poll.ended);
    QCOMPARE(poll.events, events);
    // The caller is told exactly once that the poll is over. Twice would start two polls from one,
    // and not at all would stop polling.
    QCOMPARE(poll.nextTransfers, 1);
    QCOMPARE(poll.lateEvents, QStringList());
    QCOMPARE(driver->position(), position);

    // Nothing but the messages (and the markers) anywhere in the work folder.
    QStringList expected;
    for (const QString &file : files)
        expected << QStringLiteral("space/transferin/") + file;
    expected.sort();
    // Compares the whole work folder, not just the receiving one, so a temporary file left behind
    // or a message written elsewhere in it fails the row.
    QCOMPARE(OwnServerLog::treeOf(m_Work->path()), expected);
    for (const QString &file : files) {
        if (!file.endsWith(QLatin1String("_uploaded")))
            QCOMPARE(TestSupport::readFile(transferIn() + file), messageOf(file.toLatin1()));
    }
    for (const CQv2PollDriver::SMessage &message : poll.messages) {
        // An entry skipped without a file carries no id; a damaged one (its framing holds, its
        // checksum or id does not) is marked so, for the poller to read it again before it passes it.
        if (message.fileName.isEmpty())
            QVERIFY(message.globalId.isEmpty() || message.globalId == ALogicalProtocol::cDamagedEntryID);
        else
            QCOMPARE(message.fileName.left(32).toLatin1(), message.globalId);
    }
}

void tst_Qv2Protocol::readLimit_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("end");

    // Both rows deliver the same entries. They differ in the end: the closed page leads on to page
    // 1, while the reader stays on the open page at 5 * 1000 bytes.
    QTest::newRow("closed page") << "0"
                                 << "1:0";
    QTest::newRow("open page") << "last"
                               << "0:5000";
}

void tst_Qv2Protocol::readLimit()
{
    QFETCH(QString, page);
    QFETCH(QString, end);

    // Five entries of 1000 bytes, a read holds at most 2500: each poll reports what it holds
    // whole and leaves the cut entry for the next one; no page changes before its end.
    QByteArray bytes;
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        // Entries of equal size make the limit easy to follow: 2500 bytes hold two entries and
        // half of the third.
        bytes += bigEntry(i, 1000);
        ids << QString::fromLatin1(OwnServerLog::entryId(OwnServerLog::globalId(0x1000 + i)));
    }
    QVERIFY(log().setPage(page, bytes));
    std::unique_ptr<CQv2PollDriver> driver = poller();
    // The block is smaller than the limit, so the limit is reached over several requests and not
    // within the first.
    driver->setBlockSize(1000);
    driver->setReadLimit(2500);
    // The first poll starts at 0 and takes entries 0 and 1, the second at 2000 and takes 2 and 3,
    // the third at 4000 with only entry 4 left. A cut entry is fetched again from its start.
    const QList<CQv2PollDriver::SPoll> polls = driver->pollUntilQuiet();
    QStringList files;
    QList<int> perPoll;
    for (const CQv2PollDriver::SPoll &poll : polls) {
        QCOMPARE(poll.nextTransfers, 1);
        files << poll.files();
        perPoll << poll.files().size();
        // A poll that stopped at the limit changes no page.
        if (poll.files().size() == 2)
            QVERIFY(!poll.events.contains(QLatin1String("page")));
    }
    // One comparison covers order, loss and repetition, since the half entries were fetched twice
    // but must be reported once.
    QCOMPARE(files, ids);
    // Just the first three polls are fixed; the ones after them bring no files and merely find
    // that the log is quiet.
    QCOMPARE(perPoll.mid(0, 3), (QList<int> {2, 2, 1}));
    QCOMPARE(driver->position(), end);
}

// Covers the gap between finding no numbered page and reading the open one. Without the recheck
// the reader would keep an offset on page 0 for bytes that may already belong to the next page.
void tst_Qv2Protocol::recheckFindsThePageClosedMeanwhile()
{
    QVERIFY(log().setPage(QStringLiteral("last"), entryOf(cIdA) + entryOf(cIdB)));
    // Another client closes the page right after our read of the open page, and appends to
    // the new one: the recheck finds the numbered page, whose bytes replace the buffered ones.
    bool closed = false;
    // Indexes count from 0, so 1 is the request for last.log. The handler only records success in
    // `closed`: a QVERIFY inside it would leave the handler, not the test.
    connect(m_Server.get(), &COwnServer::requestReceived, this, [&](int index) {
        if (index != 1)
            return;
        // The order matters: the page must be closed first, so that the append lands on a new open
        // page. If closing fails, && keeps the entry from being added to the old one.
        closed = log().closePage(0) && log().append(cIdC, messageOf(cIdC));
    });
    std::unique_ptr<CQv2PollDriver> driver = poller();
    const CQv2PollDriver::SPoll first = driver->poll();
    QVERIFY(closed);
    // The bytes of both entries were fetched twice, from last.log and from 0.log, yet each message
    // appears once. The page change shows that page 0 is now treated as closed.
    QCOMPARE(first.events,
        (QStringList {
            msg(cIdA, 51), "finished", msg(cIdB, 346), "finished", "page", "finished", "next false"}));
    QCOMPARE(driver->position(), QStringLiteral("1:0"));
    QStringList paths;
    for (const COwnServer::SRequest &request : m_Server->requests())
        paths << request.path;
    // The numbered page is asked for first, then the open page, then the numbered page again.
    QCOMPARE(
        paths, (QStringList {"/alpha/protolog/0.log", "/alpha/protolog/last.log", "/alpha/protolog/0.log"}));

    // The entry appended in between is on the new open page, and the position 1:0 leads the reader
    // to its first byte.
    const CQv2PollDriver::SPoll second = driver->poll();
    QCOMPARE(second.events, (QStringList {msg(cIdC, 46), "finished", "next false"}));
    QCOMPARE(driver->position(), QStringLiteral("1:46"));
}

// The limit is tested from both sides with a difference of one byte.
void tst_Qv2Protocol::closeThePageAboveTheLimit_data()
{
    QTest::addColumn<int>("lastEntryBytes");
    QTest::addColumn<bool>("closes");

    // Eight entries of 1 MiB: the reader stands exactly at the limit, which does not count.
    QTest::newRow("at the limit") << 1048576 << false;
    // 7 * 1048576 + 1048577 = 8388609, against exactly 8388608 in the row above. What decides is
    // where the poll starts: after the last entry both rows end 46 bytes further on, above 8 MiB,
    // but only this one closes the page.
    QTest::newRow("one byte above") << 1048577 << true;
}

void tst_Qv2Protocol::closeThePageAboveTheLimit()
{
    QFETCH(int, lastEntryBytes);
    QFETCH(bool, closes);

    QByteArray bytes;
    for (int i = 0; i < 7; ++i)
        bytes += bigEntry(i, 1048576);
    bytes += bigEntry(7, lastEntryBytes);
    // The reader starts behind the big entries, so just the 46-byte entry at the end is new to it.
    const quint64 offset = quint64(bytes.size());
    QVERIFY(log().setPage(QStringLiteral("last"), bytes + entryOf(cIdC)));

    std::unique_ptr<CQv2PollDriver> driver = poller(0, offset);
    const CQv2PollDriver::SPoll poll = driver->poll();
    QStringList expected {msg(cIdC, 46), "finished"};
    // Closing the page shows as one more "finished" and not as a page change; the position stays
    // on page 0 until the next poll.
    if (closes)
        expected << "finished";
    expected << "next false";
    QCOMPARE(poll.events, expected);
    QCOMPARE(driver->position(), QStringLiteral("0:%1").arg(offset + 46));
    // This and the next check belong together: the page is moved, so it exists under exactly one
    // of the two names.
    QCOMPARE(log().hasPage(QStringLiteral("0")), closes);
    QCOMPARE(log().hasPage(QStringLiteral("last")), !closes);
    QStringList bodies;
    for (const COwnServer::SRequest &request : m_Server->requests()) {
        // Reads are left out here, so the list shows what the poll asked the server to change, in
        // order.
        if (request.method == "POST")
            bodies << QString::fromLatin1(request.body);
    }
    // Below or at the limit the reader does not even log in. Above it the login comes first and
    // the move names the page by the reader's own page number.
    QCOMPARE(bodies, closes ? (QStringList {"LOGIN", "RENAME\r\n0.log"}) : QStringList());
    if (!closes)
        return;
    QCOMPARE(log().page(QStringLiteral("0")).size(), int(offset + 46));
    // The closed page is complete at the reader's position: on to the next page.
    const CQv2PollDriver::SPoll next = driver->poll();
    // Page 0 now exists under its number and holds nothing beyond the position, so this poll only
    // turns the page.
    QCOMPARE(next.events, (QStringList {"page", "next true"}));
    QCOMPARE(driver->position(), QStringLiteral("1:0"));
}

void tst_Qv2Protocol::pageClosedBeforeTheMove()
{
    QByteArray bytes;
    // Nine big entries are 9437184 bytes, above the 8388608 of the limit test, so the reader will
    // try to close the page.
    for (int i = 0; i < 9; ++i)
        bytes += bigEntry(i, 1048576);
    QVERIFY(log().setPage(QStringLiteral("last"), bytes + entryOf(cIdC)));
    // Another client closes the page while our login for the move is under way: the move
    // finds no source, and the bytes read are reported all the same.
    connect(m_Server.get(), &COwnServer::requestReceived, this, [&](int index) {
        // Requests 0 to 2 are the read and its recheck, 3 is the login and 4 the move.
        if (index == 3)
            log().closePage(0);
    });
    std::unique_ptr<CQv2PollDriver> driver = poller(0, quint64(bytes.size()));
    const CQv2PollDriver::SPoll poll = driver->poll();
    // Compared with a successful close one "finished" is missing, and no failure is reported: the
    // page is closed, no matter by whom.
    QCOMPARE(poll.events, (QStringList {msg(cIdC, 46), "finished", "next false"}));
    // Three reads, the login and one move. A move that finds no source is not repeated.
    QCOMPARE(m_Server->requestCount(), 5);
    QCOMPARE(log().pages(), QStringList {"0"});
    // Nine big entries and the small one: losing the race neither removed nor doubled anything.
    QCOMPARE(log().entries().size(), 10);
}

void tst_Qv2Protocol::closeThePageWithFaults_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("fault");

    // Requests of the closing poll: 0.log, last.log, 0.log again, the login, the move.
    QTest::newRow("login unavailable") << 3 << int(COwnServer::e503);
    QTest::newRow("login cut off") << 3 << int(COwnServer::eCloseMidBody);
    QTest::newRow("move unavailable") << 4 << int(COwnServer::e503);
    // The page has already been renamed when the reader sees a failure, so the later poll must
    // cope with finding it closed.
    QTest::newRow("move done, reply lost") << 4 << int(COwnServer::eDropAfterWrite);
}

void tst_Qv2Protocol::closeThePageWithFaults()
{
    QFETCH(int, request);
    QFETCH(int, fault);

    QByteArray bytes;
    for (int i = 0; i < 9; ++i)
        bytes += bigEntry(i, 1048576);
    QVERIFY(log().setPage(QStringLiteral("last"), bytes + entryOf(cIdC)));
    // The server is new for this row and the pages were set without requests, so the index counts
    // from the first request of the poll.
    m_Server->addFault(request, COwnServer::EFault(fault));
    std::unique_ptr<CQv2PollDriver> driver = poller(0, quint64(bytes.size()));
    // Goes on after the faulty poll with the same driver, so the retry starts from the position
    // that poll left.
    const QList<CQv2PollDriver::SPoll> polls = driver->pollUntilQuiet();
    QStringList files;
    for (const CQv2PollDriver::SPoll &poll : polls) {
        QCOMPARE(poll.nextTransfers, 1);
        QCOMPARE(poll.lateEvents, QStringList());
        files << poll.files();
    }
    // The faulty poll reports nothing; a later one closes the page (or finds it closed),
    // reports the entry once and goes on to the next page.
    QVERIFY(polls.first().files().isEmpty());
    // One list over all polls: reporting the entry in the faulty poll and again later would show
    // here as two.
    QCOMPARE(files, QStringList {name(cIdC)});
    QCOMPARE(driver->position(), QStringLiteral("1:0"));
    QCOMPARE(log().pages(), QStringList {"0"});
    QCOMPARE(log().entries().size(), 10);
}

// ---- Appending --------------------------------------------------------------------------------

void tst_Qv2Protocol::appendAndReadBack()
{
    const QByteArray first = OwnServerLog::globalId(0x51);
    const QByteArray second = OwnServerLog::globalId(0x52);
    // One appender sends both packages, so a finished run must leave it ready for the next.
    CQv2AppendDriver appender(url());
    QCOMPARE(appender.append(writeMessage(first, "first package"), QString::fromLatin1(first)).outcomes,
        QStringList {"finished"});
    // The log id is the global id with an "M" behind it, which brings the 31 characters to the 32
    // of an entry.
    QCOMPARE(log().page(QStringLiteral("last")), OwnServerLog::entry(first + 'M', "first package"));

    const QList<COwnServer::SRequest> requests = m_Server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].body, QByteArray("LOGIN"));
    QCOMPARE(requests[1].method, QByteArray("PUT"));
    QCOMPARE(requests[1].path, QStringLiteral("/alpha/protolog/last.log"));
    // The write is aimed at the end of the page, not at an offset the client worked out, so
    // entries other clients added meanwhile are not overwritten.
    QCOMPARE(requests[1].header("Seek-Pos"), QByteArray("EOF"));
    // The values differ between runs, so it is only checked that both headers from the login are
    // present.
    QVERIFY(!requests[1].header("K1Session").isEmpty());
    QVERIFY(!requests[1].header("K1KeyCode").isEmpty());

    // An empty package is sent like any other and must not be taken for a missing file.
    const CQv2AppendDriver::SAppend again
        = appender.append(writeMessage(second, QByteArray()), QString::fromLatin1(second));
    QCOMPARE(again.outcomes, QStringList {"finished"});
    QCOMPARE(again.lateOutcomes, QStringList());

    std::unique_ptr<CQv2PollDriver> driver = poller();
    const CQv2PollDriver::SPoll poll = driver->poll();
    QCOMPARE(
        poll.files(), (QStringList {QString::fromLatin1(first + 'M'), QString::fromLatin1(second + 'M')}));
    QCOMPARE(
        TestSupport::readFile(transferIn() + QString::fromLatin1(first + 'M')), QByteArray("first package"));
    // 46 + 13 + 46 = 105: two frames and the 13 characters of "first package".
    QCOMPARE(driver->position(), QStringLiteral("0:%1").arg(46 + 13 + 46));
}

void tst_Qv2Protocol::appendRefusals_data()
{
    QTest::addColumn<QByteArray>("globalId");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("twice");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<int>("requests");

    const QByteArray good = OwnServerLog::globalId(0x77);
    // Zero requests is the point of this row and those down to the missing file: the refusal comes
    // before the server is contacted.
    QTest::newRow("traversal id") << QByteArray("../../../../../../../../../../ab") << true << false
                                  << QStringList {"failed"} << 0;
    // Lower-casing does nothing to digits, so zeros are turned into "a" to be sure that lower-case
    // letters are present.
    QTest::newRow("lower-case id") << good.toLower().replace('0', 'a') << true << false
                                   << QStringList {"failed"} << 0;
    QTest::newRow("id too short") << good.mid(1) << true << false << QStringList {"failed"} << 0;
    // A missing file has its own outcome, unlike a refused id, and is noticed before the login.
    QTest::newRow("no message file") << good << false << false << QStringList {"failed-internal 14"} << 0;
    // The two requests are the login and the write of the first run; the refused second run adds
    // none and does not disturb the first.
    QTest::newRow("second run refused") << good << true << true << QStringList {"finished", "failed"} << 2;
}

void tst_Qv2Protocol::appendRefusals()
{
    QFETCH(QByteArray, globalId);
    QFETCH(bool, fileExists);
    QFETCH(bool, twice);
    QFETCH(QStringList, outcomes);
    QFETCH(int, requests);

    // The file name does not depend on the id, so a strange id is tried on the appender alone and
    // never used as a path by the test.
    const QString file
        = fileExists ? writeMessage("package", "content") : m_Work->filePath(QStringLiteral("none"));
    CQv2AppendDriver appender(url());
    const CQv2AppendDriver::SAppend result = twice ? appender.appendTwice(file, QString::fromLatin1(globalId))
                                                   : appender.append(file, QString::fromLatin1(globalId));
    QCOMPARE(result.outcomes, outcomes);
    QCOMPARE(result.lateOutcomes, QStringList());
    QCOMPARE(m_Server->requestCount(), requests);
    // The log is checked as well as the outcome: a refusal that still wrote an entry would pass
    // the checks above.
    QCOMPARE(log().entries().size(), twice ? 1 : 0);
    // Looking for a missing package must not create it.
    QVERIFY(!QFileInfo::exists(m_Work->filePath(QStringLiteral("none"))));
}

void tst_Qv2Protocol::appendFaultOnRequest_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("fault");
    // The outcome; "|" between alternatives where the network layer decides (it may send a
    // request again on its own after a lost reply, which the key-code chain then refuses).
    QTest::addColumn<QString>("outcome");
    // Tells the two kinds of failure apart: 0 when the entry never reached the log, 1 when it did
    // and only the answer was lost. The sender sees a failure in both cases.
    QTest::addColumn<int>("landed"); // entries the faulty run left in the log

    QTest::newRow("login refused") << 0 << int(COwnServer::e403) << "failed-internal 0" << 0;
    QTest::newRow("login unavailable") << 0 << int(COwnServer::e503) << "failed-internal 37" << 0;
    QTest::newRow("login cut off") << 0 << int(COwnServer::eCloseMidBody) << "failed-internal 29" << 0;
    QTest::newRow("login stalls") << 0 << int(COwnServer::eStall) << "time-out" << 0;
    QTest::newRow("append unavailable") << 1 << int(COwnServer::e503) << "failed-internal 37" << 0;
    QTest::newRow("append stalls") << 1 << int(COwnServer::eStall) << "time-out" << 0;
    // The append lands, its reply is lost: the retry appends again.
    QTest::newRow("append reply lost")
        << 1 << int(COwnServer::eDropAfterWrite) << "failed-internal 29|failed-internal 0" << 1;
    QTest::newRow("append reply cut off")
        << 1 << int(COwnServer::eCloseMidBody) << "failed-internal 29|failed-internal 0" << 1;
}

// Follows a failed append to its end: the faulty run, what a reader sees after it, the repeated
// append and what a reader sees then.
void tst_Qv2Protocol::appendFaultOnRequest()
{
    QFETCH(int, request);
    QFETCH(int, fault);
    QFETCH(QString, outcome);
    QFETCH(int, landed);

    // Stalled rows end by time-out, so it is shortened for them. The other rows keep the long one,
    // where a time-out would be a wrong outcome.
    if (fault == COwnServer::eStall)
        OwnServer::setSetting(QStringLiteral("communication/timeout"), 400);
    const QByteArray globalId = OwnServerLog::globalId(0x99);
    const QString id = QString::fromLatin1(globalId + 'M');
    const QString file = writeMessage(globalId, "the package");
    // One entry is there beforehand, so the log exists and a fault that damaged earlier content
    // would show. It is written directly and does not count as a request.
    QVERIFY(log().append(cIdA, messageOf(cIdA)));
    m_Server->addFault(request, COwnServer::EFault(fault));

    CQv2AppendDriver appender(url());
    const CQv2AppendDriver::SAppend faulty = appender.append(file, QString::fromLatin1(globalId));
    QCOMPARE(faulty.outcomes.size(), 1);
    // Rows with "|" accept either outcome, the others exactly one; the size check above holds for
    // both.
    QVERIFY2(outcome.split(QLatin1Char('|')).contains(faulty.outcomes.first()),
        qPrintable(faulty.outcomes.first()));
    QCOMPARE(faulty.lateOutcomes, QStringList());
    QCOMPARE(log().entries().size(), 1 + landed);

    // As the reader sees it the log holds the entry once or not at all.
    std::unique_ptr<CQv2PollDriver> reader = poller();
    QCOMPARE(countOf(QList<CQv2PollDriver::SPoll>() << reader->poll(), id), landed);

    // The sender tries again: the log may hold the entry twice. A read reports an id once; a
    // later copy is the next read's, which the poller's record of the id then judges.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    // The same appender is used again, so a failure must not leave it blocked.
    QCOMPARE(appender.append(file, QString::fromLatin1(globalId)).outcomes, QStringList {"finished"});
    QCOMPARE(log().entries().size(), 2 + landed);
    // Removes what the first reader stored, so the new reader works from the log and not from
    // files already present.
    QDir(transferIn()).removeRecursively();
    std::unique_ptr<CQv2PollDriver> again = poller();
    const CQv2PollDriver::SPoll poll = again->poll();
    // Both readers start at 0:0, and the id is expected once here even when the log holds it
    // twice.
    QCOMPARE(poll.files(), (QStringList {name(cIdA), id}));
    const quint64 end = quint64(log().page(QStringLiteral("last")).size());
    // With "the package" an entry is 57 bytes. If the faulty run left nothing, the page is 51 + 57
    // = 108 bytes and one read reaches its end.
    if (landed == 0) {
        QCOMPARE(again->offset(), end);
        return;
    }
    // With two copies the page has 165 bytes and the first read stops at 108, before the second
    // copy. The next poll starts there and reports the id again, so the copy is not dropped
    // silently.
    QVERIFY(again->offset() < end);
    QCOMPARE(again->poll().files(), QStringList {id});
    QCOMPARE(again->offset(), end);
}

void tst_Qv2Protocol::readFaultOnRequest_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("redirect"); // fault is then the kind of redirect

    // A stalling server is not in this list; it is covered in abortAndTimeOutEndOnce(), where the
    // time-out is short.
    const QList<QPair<const char *, COwnServer::EFault>> faults
        = {{"unavailable", COwnServer::e503}, {"cut off", COwnServer::eCloseMidBody},
            {"short body", COwnServer::eShortBody}, {"bad length", COwnServer::eBadLength},
            {"connection dropped", COwnServer::eDropAfterWrite}, {"forbidden", COwnServer::e403}};
    const QList<QPair<const char *, COwnServer::ERedirect>> redirects
        = {{"redirected", COwnServer::eAbsolute}, {"redirected internally", COwnServer::eInternal}};
    // Seven requests with six faults and two redirects give 56 rows, so a fault can meet the first
    // read of a page, a later block or a recheck.
    for (int request = 0; request < 7; ++request) {
        for (const auto &fault : faults)
            QTest::newRow(qPrintable(QStringLiteral("%1 on request %2").arg(fault.first).arg(request)))
                << request << int(fault.second) << false;
        for (const auto &redirect : redirects)
            QTest::newRow(qPrintable(QStringLiteral("%1 on request %2").arg(redirect.first).arg(request)))
                << request << int(redirect.second) << true;
    }
}

// Whatever goes wrong on one request, polling on must lead to the same files and the same position
// as an undisturbed read.
void tst_Qv2Protocol::readFaultOnRequest()
{
    QFETCH(int, request);
    QFETCH(int, fault);
    QFETCH(bool, redirect);

    // Three pages of entries of different sizes, read in blocks of 512 bytes.
    QList<COwnServerLog::SEntry> entries;
    QStringList ids;
    for (int i = 1; i <= 9; ++i) {
        COwnServerLog::SEntry item;
        item.id = OwnServerLog::entryId(OwnServerLog::globalId(0x200 + i));
        // Sizes and fill letters all differ, so a message put together from the wrong blocks
        // cannot pass the content check.
        item.message = QByteArray(100 * i, char('a' + i));
        entries << item;
        ids << QString::fromLatin1(item.id);
    }
    // The entries take 9 * 46 + 4500 = 4914 bytes. The 2 is also the page number the reader has to
    // end on, as pages 0 and 1 are closed.
    QCOMPARE(log().writePages(entries, 1500), quint64(2));
    QCOMPARE(log().pages(), (QStringList {"0", "1", "last"}));
    // The same column holds either kind of number, and the flag says which enum it belongs to.
    if (redirect)
        m_Server->addRedirect(request, COwnServer::ERedirect(fault));
    else
        m_Server->addFault(request, COwnServer::EFault(fault));

    std::unique_ptr<CQv2PollDriver> driver = poller();
    // Entries from the fifth on, 546 bytes, are larger than a block, so they have to be joined
    // from several requests.
    driver->setBlockSize(512);
    const QList<CQv2PollDriver::SPoll> polls = driver->pollUntilQuiet(20);
    QStringList files;
    for (const CQv2PollDriver::SPoll &poll : polls) {
        QVERIFY(poll.ended);
        QCOMPARE(poll.nextTransfers, 1);
        QCOMPARE(poll.lateEvents, QStringList());
        files << poll.files();
    }
    // Nothing lost, nothing twice, and the reader stands at the end of the open page.
    QCOMPARE(files, ids);
    QVERIFY(polls.last().noNewData);
    QCOMPARE(driver->position(), QStringLiteral("2:%1").arg(log().page(QStringLiteral("last")).size()));
    for (const COwnServerLog::SEntry &item : entries)
        QCOMPARE(TestSupport::readFile(transferIn() + QString::fromLatin1(item.id)), item.message);
}

// The network answers a read in the depot's place with a line of text or a short untyped body
// ("200 OK"): none of it is taken as log bytes, so the page is not turned, nothing is passed or
// counted as damaged, and the cause is the network's page, told once however often it comes.
// Once the depot answers again everything is read, each message once.
void tst_Qv2Protocol::networkAnswersTheRead_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("closed"); // the entries on a closed page, else on the open one
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<quint64>("blockSize");
    QTest::addColumn<int>("request"); // the request answered so; -1: every request of three polls
    QTest::addColumn<QString>("end");

    const QList<QPair<const char *, COwnServer::EFault>> faults
        = {{"a line of text", COwnServer::eText200}, {"no type", COwnServer::eUntyped200}};
    for (const auto &fault : faults) {
        // Returns the new row by reference so the values can be streamed into it. `fault` is
        // captured by reference, which is fine because the lambda does not outlive the loop pass.
        const auto row = [&fault](const char *where) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(fault.first, where)));
        };
        row("at a stored position") << int(fault.second) << true << quint64(51) << quint64(256000) << 0
                                    << "1:0";
        row("at the page's start") << int(fault.second) << true << quint64(0) << quint64(256000) << 0
                                   << "1:0";
        // The first block of 100 bytes is genuine and already holds the whole first entry. It must
        // still not be reported, because the poll fails as a whole and starts again at offset 0.
        row("in a later block") << int(fault.second) << true << quint64(0) << quint64(100) << 1 << "1:0";
        // Request 0 asks for page 0, which does not exist here. Taking the false answer as that
        // page would turn a page that is still open.
        row("on the open page") << int(fault.second) << false << quint64(51) << quint64(256000) << 0
                                << "0:443";
        // Three polls fail in a row, which shows that the warning is not repeated.
        row("for a while") << int(fault.second) << true << quint64(51) << quint64(256000) << -1 << "1:0";
    }
}

void tst_Qv2Protocol::networkAnswersTheRead()
{
    QFETCH(int, fault);
    QFETCH(bool, closed);
    QFETCH(quint64, offset);
    QFETCH(quint64, blockSize);
    QFETCH(int, request);
    QFETCH(QString, end);

    // What is remembered about a failing depot outlives a single test row. Left in place, it could
    // swallow the one warning this row expects.
    CDepotFailure::forgetAll();
    const QByteArray entries = entryOf(cIdA) + entryOf(cIdB) + entryOf(cIdC);
    QCOMPARE(entries.size(), 443);
    QVERIFY(log().setPage(closed ? QStringLiteral("0") : QStringLiteral("last"), entries));
    if (request >= 0)
        m_Server->addFault(request, COwnServer::EFault(fault));
    else
        m_Server->beginOutage(COwnServer::EFault(fault));

    // Has to exist before the first poll, or the warning would be missed.
    TestSupport::LogCapture capture;
    std::unique_ptr<CQv2PollDriver> driver = poller(0, offset);
    driver->setBlockSize(blockSize);
    const QString failed
        = QStringLiteral("failed-internal %1").arg(int(AProtocol::eRedirectedToUnknownWebsite));
    // A single fault is used up by one poll, while an outage answers all three.
    for (int n = 0; n < (request >= 0 ? 1 : 3); ++n) {
        const CQv2PollDriver::SPoll poll = driver->poll();
        QVERIFY(poll.ended);
        QCOMPARE(poll.nextTransfers, 1);
        QVERIFY2(poll.events.contains(failed), qPrintable(poll.events.join(QStringLiteral(", "))));
        QVERIFY2(!poll.events.contains(QStringLiteral("page")), qPrintable(poll.events.join(", ")));
        QCOMPARE(poll.messages.size(), 0);
        // The position must stay where it was, since bytes that did not come from the depot say
        // nothing about the page.
        QCOMPARE(driver->position(), QStringLiteral("0:%1").arg(offset));
    }
    const QStringList warnings = capture.lines(QtWarningMsg);
    // One warning for one failing poll and also for three.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(QLatin1String("the network answers in its place")),
        qPrintable(warnings.first()));
    QVERIFY2(!capture.contains(QStringLiteral("Damaged")), qPrintable(capture.text()));
    QCOMPARE(capture.lines(QtCriticalMsg), QStringList());
    // No file may be left, not even from the genuine first block of the later-block rows.
    QCOMPARE(OwnServerLog::treeOf(m_Work->path()), QStringList());

    // Called in every row; it matters for those that began an outage.
    m_Server->endOutage();
    QStringList files;
    // The driver that failed goes on from its unchanged position and needs no reset.
    for (const CQv2PollDriver::SPoll &poll : driver->pollUntilQuiet()) {
        QVERIFY(poll.ended);
        files << poll.files();
    }
    // Starting at 51 leaves out the first entry, which lies before the stored position.
    const QStringList expected = offset == 0 ? QStringList {name(cIdA), name(cIdB), name(cIdC)}
                                             : QStringList {name(cIdB), name(cIdC)};
    QCOMPARE(files, expected);
    QCOMPARE(driver->position(), end);
}

// ---- Restore id, abort, time-out --------------------------------------------------------------

void tst_Qv2Protocol::restoreCorrection_data()
{
    QTest::addColumn<quint64>("lastLog");
    QTest::addColumn<quint64>("logOffset");
    QTest::addColumn<QString>("outcome");

    // The outcome lists the new restore id, the page and the offset to go on from, as the server
    // gave them.
    QTest::newRow("corrected") << quint64(3) << quint64(17) << "restore 9 3 17";
    QTest::newRow("offset beyond any page") << quint64(3) << (quint64(1) << 40) << "failed-internal 11";
    // 1 << 35 is 34359738368, eleven digits, while a page number may have nine. The correction is
    // refused as a whole and not cut down to a usable number.
    QTest::newRow("page number out of range") << (quint64(1) << 35) << quint64(0) << "failed-internal 11";
}

// A reader and a sender with the old restore id must both learn of the correction, and neither may
// touch the log before it is dealt with.
void tst_Qv2Protocol::restoreCorrection()
{
    QFETCH(quint64, lastLog);
    QFETCH(quint64, logOffset);
    QFETCH(QString, outcome);

    // The entry is there to be read, so its absence from the events shows that no content is
    // delivered under the old restore id.
    QVERIFY(log().append(cIdA, messageOf(cIdA)));
    // The space was restored on the server: our restore id 7 is out of date.
    const QString staleUrl = url();
    m_Server->setRestoreState(cSpace, 9, lastLog, logOffset);
    // Built by hand because poller() asks for the URL anew, and this test needs the one taken
    // before the restore.
    std::unique_ptr<CQv2PollDriver> driver(new CQv2PollDriver(staleUrl, transferIn()));
    const CQv2PollDriver::SPoll poll = driver->poll();
    QCOMPARE(poll.events, (QStringList {outcome, "next false"}));
    QCOMPARE(poll.lateEvents, QStringList());
    // The poll reports the correction but does not follow it; moving the position is left to the
    // receiver of the event.
    QCOMPARE(driver->position(), QStringLiteral("0:0"));

    const QByteArray globalId = OwnServerLog::globalId(0x31);
    CQv2AppendDriver appender(staleUrl);
    const CQv2AppendDriver::SAppend append
        = appender.append(writeMessage(globalId, "p"), QString::fromLatin1(globalId));
    QCOMPARE(append.outcomes, QStringList {outcome});
    QCOMPARE(append.lateOutcomes, QStringList());
    // The entry written at the start is still the only one, so the refused append added nothing.
    QCOMPARE(log().entries().size(), 1);
}

// Three runs share one server, so the fault indexes go on counting: 0 is the aborted poll, 1 the
// append's login, 2 the poll that times out.
void tst_Qv2Protocol::abortAndTimeOutEndOnce()
{
    QVERIFY(log().append(cIdA, messageOf(cIdA)));

    // Aborted while its first request stalls: the poll ends once, nothing follows.
    m_Server->addFault(0, COwnServer::eStall);
    std::unique_ptr<CQv2PollDriver> driver = poller();
    // Takes the server as well, because the abort has to fall while a request is under way.
    CQv2PollDriver::SPoll aborted = driver->pollAborted(*m_Server);
    QCOMPARE(aborted.events, QStringList {"next false"});
    QCOMPARE(aborted.lateEvents, QStringList());

    const QByteArray globalId = OwnServerLog::globalId(0x41);
    // Stalls the login, so the abort comes before anything could be written.
    m_Server->addFault(1, COwnServer::eStall);
    CQv2AppendDriver appender(url());
    const CQv2AppendDriver::SAppend abortedAppend
        = appender.append(writeMessage(globalId, "p"), QString::fromLatin1(globalId), 20000, m_Server.get());
    // An aborted append ends with "failed", where an aborted poll just reports its end.
    QCOMPARE(abortedAppend.outcomes, QStringList {"failed"});
    QCOMPARE(abortedAppend.lateOutcomes, QStringList());

    // A server that stops answering: the time-out ends the poll once.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 300);
    m_Server->addFault(2, COwnServer::eStall);
    const CQv2PollDriver::SPoll timedOut = driver->poll();
    QCOMPARE(timedOut.events, (QStringList {"time-out", "next false"}));
    QCOMPARE(timedOut.lateEvents, QStringList());
    // Neither the abort nor the time-out moved the position, so the entry is still ahead of the
    // reader.
    QCOMPARE(driver->position(), QStringLiteral("0:0"));

    // And the next poll reads the log.
    OwnServer::setSetting(QStringLiteral("communication/timeout"), 20000);
    // The same driver has been aborted and timed out before, and must still be able to poll.
    QCOMPARE(driver->poll().files(), QStringList {name(cIdA)});
}

void tst_Qv2Protocol::proxyRefusalEndsTheRun()
{
    // The protocol reports a refused proxy login and nothing else: the run still ends once.
    const QByteArray refusal
        = OwnServer::rawReply(407, {{"Proxy-Authenticate", "Basic realm=\"proxy\""}}, "no");
    // A raw reply takes the place of the server's own answer to the first request.
    m_Server->addScriptedReply(0, refusal);
    std::unique_ptr<CQv2PollDriver> driver = poller();
    const CQv2PollDriver::SPoll poll = driver->poll();
    // "proxy" only says what happened. Without the "failed" behind it the owner of the run would
    // wait for an outcome that never comes.
    QCOMPARE(poll.events, (QStringList {"proxy", "failed", "next false"}));
    QCOMPARE(poll.lateEvents, QStringList());

    m_Server->addScriptedReply(1, refusal);
    const QByteArray globalId = OwnServerLog::globalId(0x43);
    CQv2AppendDriver appender(url());
    const CQv2AppendDriver::SAppend append
        = appender.append(writeMessage(globalId, "p"), QString::fromLatin1(globalId));
    // Reports and outcomes are kept apart: the proxy notice does not count as the end of the
    // append.
    QCOMPARE(append.reports, QStringList {"proxy"});
    QCOMPARE(append.outcomes, QStringList {"failed"});
    QCOMPARE(append.lateOutcomes, QStringList());
    // One request for each run: a refused proxy login is not tried again, and the append does not
    // go on to its write.
    QCOMPARE(m_Server->requestCount(), 2);
}

// Starts the tests with an event loop but no GUI, which the network code needs. The class is
// declared in this source file, so the .moc include below has to stay for its slots and signals to
// work.
QTEST_GUILESS_MAIN(tst_Qv2Protocol)
#include "tst_qv2protocol.moc"

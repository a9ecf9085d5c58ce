// Delete against an in-memory depot (login, then the delete with the key code
// of the login's next code, a fault on every request in turn, abort), and the
// log transfers, which pass their logical protocol's reports on unchanged.
#include "ReaderWriter/HostServerCom/CDelete.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "TestSupport.h"
#include "TransferSupport.h"

#include <QtTest>

namespace {

const char *const cUrl = "qv2://user:0a1b2c3d4e5f6071@127.0.0.1/space/blobs/X1?K1RID=1";
const char *const cPath = "/space/blobs/X1";

} // namespace

class tst_DeleteLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void keyCode_data();
    void keyCode();
    void deleteObject_data();
    void deleteObject();
    void deleteFaultOnNthRequest_data();
    void deleteFaultOnNthRequest();
    void deleteAbortedDuringLogin();
    void logRelays_data();
    void logRelays();
    void logTransferWithoutProtocol();

private:
    CDelete *startDelete(CTransferOutcomes *&outcomes);

    CFakeDepot m_Depot;
    int m_LiveBefore = 0;
    QList<CTransferOutcomes *> m_Outcomes;
};

void tst_DeleteLog::initTestCase()
{
    CFakeProtocol::install(&m_Depot);
}

void tst_DeleteLog::cleanupTestCase()
{
    // The last test's outcomes are not freed by an init() after it.
    qDeleteAll(m_Outcomes);
    m_Outcomes.clear();
    CFakeProtocol::uninstall();
}

void tst_DeleteLog::init()
{
    m_Depot = CFakeDepot();
    m_Depot.setObject(QString::fromLatin1(cPath), QByteArrayLiteral("blob"));
    qDeleteAll(m_Outcomes);
    m_Outcomes.clear();
    TransferTest::drainEvents(5);
    m_LiveBefore = IGuardedEmit::liveObjects();
}

CDelete *tst_DeleteLog::startDelete(CTransferOutcomes *&outcomes)
{
    const CTransferUrl2 url {QString::fromLatin1(cUrl)};
    auto *transfer = new CDelete(CProtocolFactory::getProtocol(url), url, 42);
    outcomes = new CTransferOutcomes(transfer);
    m_Outcomes.append(outcomes);
    transfer->processObject();
    return transfer;
}

void tst_DeleteLog::keyCode_data()
{
    QTest::addColumn<QByteArray>("nextCode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");

    QTest::newRow("as long as the password")
        << QByteArray::fromHex("11223344") << QStringLiteral("0a0b0c0d") << true;
    QTest::newRow("longer than the password")
        << QByteArray::fromHex("1122334455") << QStringLiteral("0a0b") << true;
    QTest::newRow("equal bytes give 0x01, not 0x00")
        << QByteArray::fromHex("0a0b") << QStringLiteral("0a0c") << true;
    QTest::newRow("shorter than the password")
        << QByteArray::fromHex("11") << QStringLiteral("0a0b") << false;
    QTest::newRow("no password") << QByteArray::fromHex("11") << QString() << false;
}

void tst_DeleteLog::keyCode()
{
    QFETCH(QByteArray, nextCode);
    QFETCH(QString, password);
    QFETCH(bool, ok);

    QByteArray keyCode("unchanged");
    QCOMPARE(CKeyCode::compute(nextCode, password, keyCode), ok);
    QCOMPARE(keyCode, ok ? CFakeDepot::keyCodeByRule(nextCode, password) : QByteArray("unchanged"));
    if (ok)
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                    .match(QString::fromLatin1(keyCode))
                    .hasMatch());
}

void tst_DeleteLog::deleteObject_data()
{
    QTest::addColumn<bool>("dav");
    QTest::newRow("own protocol: session and key code") << false;
    QTest::newRow("WebDAV: no request data") << true;
}

void tst_DeleteLog::deleteObject()
{
    QFETCH(bool, dav);
    m_Depot.setDav(dav);
    CTransferOutcomes *outcomes = nullptr;
    CDelete *transfer = startDelete(outcomes);
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(transfer);
    QCOMPARE(outcomes->outcomes(), QStringList {"finished"});
    QCOMPARE(outcomes->ids(), QList<quint64> {42});
    QCOMPARE(m_Depot.requests(), (QStringList {"login", "delete"}));
    QVERIFY(!m_Depot.hasObject(QString::fromLatin1(cPath)));
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_DeleteLog::deleteFaultOnNthRequest_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("objectLeft");

    QTest::newRow("login times out") << int(CFakeDepot::eTimeOut) << 1 << QStringLiteral("time-out") << true;
    QTest::newRow("login fails") << int(CFakeDepot::eInternalError) << 1
                                 << CTransferOutcomes::failedInternal(AProtocol::eInternalServerError)
                                 << true;
    QTest::newRow("login stalls: abort ends it")
        << int(CFakeDepot::eStall) << 1 << QStringLiteral("failed") << true;
    QTest::newRow("delete fails") << int(CFakeDepot::eInternalError) << 2
                                  << CTransferOutcomes::failedInternal(AProtocol::eInternalServerError)
                                  << true;
    QTest::newRow("delete not found")
        << int(CFakeDepot::eNotFound) << 2 << CTransferOutcomes::failedInternal(AProtocol::eNotFound) << true;
    QTest::newRow("delete done, reply lost")
        << int(CFakeDepot::eReplyDroppedAfterWrite) << 2 << QStringLiteral("time-out") << false;
    QTest::newRow("delete stalls: abort ends it")
        << int(CFakeDepot::eStall) << 2 << QStringLiteral("failed") << true;
}

void tst_DeleteLog::deleteFaultOnNthRequest()
{
    QFETCH(int, fault);
    QFETCH(int, n);
    QFETCH(QString, outcome);
    QFETCH(bool, objectLeft);

    m_Depot.failRequest(n, CFakeDepot::EFault(fault));
    CTransferOutcomes *outcomes = nullptr;
    CDelete *transfer = startDelete(outcomes);
    if (fault == CFakeDepot::eStall) {
        QTRY_COMPARE(m_Depot.requestCount(), n);
        TransferTest::drainEvents();
        QCOMPARE(outcomes->count(), 0);
        transfer->abort();
    }
    QTRY_COMPARE(outcomes->count(), 1);
    TransferTest::finish(transfer);
    QCOMPARE(outcomes->outcomes(), QStringList {outcome});
    QCOMPARE(m_Depot.hasObject(QString::fromLatin1(cPath)), objectLeft);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_DeleteLog::deleteAbortedDuringLogin()
{
    TestSupport::LogCapture log;
    CTransferOutcomes *outcomes = nullptr;
    CDelete *transfer = startDelete(outcomes);
    // The login is sent; its reply is on its way when the owner gives up.
    QCOMPARE(m_Depot.requests(), QStringList {"login"});
    transfer->abort();
    TransferTest::finish(transfer);
    QCOMPARE(outcomes->outcomes(), QStringList {"failed"});
    QCOMPARE(m_Depot.requests(), QStringList {"login"});
    QVERIFY(m_Depot.hasObject(QString::fromLatin1(cPath)));
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void tst_DeleteLog::logRelays_data()
{
    QTest::addColumn<bool>("get");
    QTest::newRow("get log") << true;
    QTest::newRow("put log") << false;
}

void tst_DeleteLog::logRelays()
{
    QFETCH(bool, get);

    auto *protocol = new CFakeLogicalProtocol;
    QPointer<CFakeLogicalProtocol> alive(protocol);
    ITransfer *transfer = get ? static_cast<ITransfer *>(new CGetLog(protocol)) : new CPutLog(protocol);

    QStringList relayed;
    const auto record = [&relayed](const QString &line) { relayed.append(line); };
    connect(transfer, &ITransfer::doTimeOut, this,
        [&](quint64 id) { record(QStringLiteral("time-out %1").arg(id)); });
    connect(
        transfer, &ITransfer::doProxyAuthenticationFailed, this, [&]() { record(QStringLiteral("proxy")); });
    connect(transfer, &ITransfer::doTransferProgress, this, [&](quint64 id, qint64 a, qint64 b) {
        record(QStringLiteral("progress %1 %2 %3").arg(id).arg(a).arg(b));
    });
    connect(transfer, &ITransfer::doTransferFailedInternal, this,
        [&](quint64 id, AProtocol::TInternalErrorType e) {
            record(QStringLiteral("failed-internal %1 %2").arg(id).arg(int(e)));
        });
    connect(transfer, &ITransfer::doTransferFinished, this,
        [&](quint64 id) { record(QStringLiteral("finished %1").arg(id)); });
    connect(transfer, &ITransfer::doTransferFailed, this,
        [&](quint64 id) { record(QStringLiteral("failed %1").arg(id)); });
    connect(transfer, &ITransfer::doNextTransfer, this,
        [&](bool b) { record(QStringLiteral("next %1").arg(b)); });
    connect(transfer, &ITransfer::doNewMessage, this,
        [&](quint32 id, QString file, quint64 offset, QByteArray gid) {
            record(QStringLiteral("message %1 %2 %3 %4")
                       .arg(id)
                       .arg(file)
                       .arg(offset)
                       .arg(QString::fromLatin1(gid)));
        });
    connect(transfer, &ITransfer::doChangeLogPage, this,
        [&](quint64 p) { record(QStringLiteral("page %1").arg(p)); });
    connect(transfer, &ITransfer::doShowInBrowser, this,
        [&](QString s) { record(QStringLiteral("browser ") + s); });
    connect(transfer, &ITransfer::doCorrectRestoreID, this, [&](quint64 id, quint64 r, quint64 l, quint64 p) {
        record(QStringLiteral("restore-id %1 %2 %3 %4").arg(id).arg(r).arg(l).arg(p));
    });

    transfer->processObject();
    transfer->abort();
    transfer->reset();
    QCOMPARE(protocol->calls("getLog"), get ? 1 : 0);
    QCOMPARE(protocol->calls("putLog"), get ? 0 : 1);
    QCOMPARE(protocol->calls("abort"), 1);
    QCOMPARE(protocol->calls("reset"), 1);
    QCOMPARE(transfer->isDAV(), false);
    protocol->setDav(true);
    QCOMPARE(transfer->isDAV(), true);

    emit protocol->doTimeOut(7);
    emit protocol->doProxyAuthenticationFailed();
    emit protocol->doTransferProgress(7, 10, 20);
    emit protocol->doTransferFailedInternal(7, AProtocol::eSpaceDeleted);
    emit protocol->doTransferFinished(7);
    emit protocol->doTransferFailed(7);
    emit protocol->doNextTransfer(true);
    emit protocol->doNewMessage(7, QStringLiteral("3.log"), 99, QByteArrayLiteral("G1"));
    emit protocol->doChangeLogPage(4);
    emit protocol->doShowInBrowser(QStringLiteral("<html/>"));
    emit protocol->doCorrectRestoreID(7, 42, 3, 17);
    // The restore-id correction comes through the event loop.
    QCOMPARE(relayed.filter(QStringLiteral("restore-id")).size(), 0);
    TransferTest::drainEvents(5);

    QStringList expected {
        "time-out 7", "proxy", "progress 7 10 20", "failed-internal 7 4", "finished 7", "failed 7"};
    if (get)
        expected << "next 1"
                 << "message 7 3.log 99 G1"
                 << "page 4";
    expected << "browser <html/>"
             << "restore-id 7 42 3 17";
    QCOMPARE(relayed, expected);

    delete transfer;
    // The protocol goes with the transfer, from the event loop.
    TransferTest::drainEvents(5);
    QVERIFY(alive.isNull());
}

void tst_DeleteLog::logTransferWithoutProtocol()
{
    TestSupport::LogCapture log;
    CPutLog put(nullptr);
    CGetLog get(nullptr);
    QSignalSpy finished(&put, &ITransfer::doTransferFinished);
    put.processObject();
    put.abort();
    put.reset();
    get.processObject();
    QVERIFY(put.isDAV());
    QVERIFY(get.isDAV());
    QVERIFY(!put.isValid());
    QCOMPARE(log.lines().filter(QStringLiteral("No logical Protocol!")).size(), 9);
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(tst_DeleteLog)
#include "tst_deletelog.moc"

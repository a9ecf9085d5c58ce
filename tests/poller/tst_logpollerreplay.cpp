// A package that came through a depot's log and was unpacked, appended to the log again under
// a log entry of its own: the poller fetches it like any new message, and the download listener
// adds nothing of it, because a package is known by the ids inside its encrypted content, not by
// the entry it came under. Through the own protocol's current log and its first-generation text
// log, and through a WebDAV depot (Apache mod_dav); then once more after a restart.
#include "ListenerPollerSupport.h"
#include "OwnServerLogSupport.h"
#include "OwnServerTextLogSupport.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace ListenerTest;

class TstLogPollerReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void replayedUnderANewEntry_data();
    void replayedUnderANewEntry();

private:
    // Appends the package to the depot's log as entry `n` (a log id of its own each time).
    bool appendToLog(const QString &depot, int n, const QByteArray &package);

    CListenerPollerBed m_Bed {QStringLiteral("davreplay")};
    std::unique_ptr<CListenerFixture> &m_F = m_Bed.m_F;
    std::unique_ptr<CDownLoadMessageListener> &m_Listener = m_Bed.m_Listener;
    CLogPollerDriver &m_Driver = m_Bed.m_Driver;
    unsigned int &m_Space = m_Bed.m_Space;
};

void TstLogPollerReplay::initTestCase()
{
    QString error;
    QVERIFY2(m_Bed.start("logpollerreplay", error), qPrintable(error));
}

void TstLogPollerReplay::init()
{
    QVERIFY(m_Bed.newSpace(QStringLiteral("replay")));
}

void TstLogPollerReplay::cleanup()
{
    m_Bed.cleanup();
}

bool TstLogPollerReplay::appendToLog(const QString &depot, int n, const QByteArray &package)
{
    if (depot == QLatin1String("current")) {
        COwnServerLog log(*m_Bed.m_Server, CListenerPollerBed::cServerSpace);
        return log.append(OwnServerLog::entryId(OwnServerLog::globalId(n)), package);
    }
    if (depot == QLatin1String("first"))
        return COwnTextLog(*m_Bed.m_Server, CListenerPollerBed::cServerSpace).publish(n, package);
    return m_Bed.writeDavSlot(n, package);
}

void TstLogPollerReplay::replayedUnderANewEntry_data()
{
    QTest::addColumn<QString>("depot");
    QTest::newRow("own protocol, current log") << "current";
    QTest::newRow("own protocol, first log generation") << "first";
    QTest::newRow("webdav") << "dav";
}

void TstLogPollerReplay::replayedUnderANewEntry()
{
    QFETCH(QString, depot);
    const QByteArray package = m_Bed.packageBytes(CListenerFixture::uniqueID(QStringLiteral("PKGREPLAY")));
    QVERIFY(!package.isEmpty());
    QVERIFY(m_Bed.freshDepot(depot));
    auto poller = m_Bed.makePoller(depot);
    QVERIFY(poller);
    m_Listener = m_F->newListener();

    QVERIFY(appendToLog(depot, 1, package));
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Bed.pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 1);
    const QStringList unpacked = m_F->eventsIn(m_Space);
    QCOMPARE(unpacked.size(), 2);

    // The same bytes under a new entry: fetched as a new message, and nothing added.
    QVERIFY(appendToLog(depot, 2, package));
    QVERIFY(m_Bed.pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 2);
    QCOMPARE(m_F->eventsIn(m_Space), unpacked);

    // After a restart of the listener, under a third entry: still nothing.
    m_Listener = m_F->newListener();
    QVERIFY(appendToLog(depot, 3, package));
    QVERIFY(m_Bed.pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_F->eventsIn(m_Space), unpacked);
    // Every fetched copy is done with: no row and no file waits.
    QCOMPARE(
        m_F->db().rows(QStringLiteral("SELECT File FROM tbl_transferin WHERE SpaceID = %1").arg(m_Space)),
        QStringList());
    QCOMPARE(QDir(QV2GlobalData()->localTransferInFolder(true) + QString::number(m_Space))
                 .entryList(QDir::Files | QDir::NoDotAndDotDot),
        QStringList());
}

QTEST_MAIN(TstLogPollerReplay)
#include "tst_logpollerreplay.moc"

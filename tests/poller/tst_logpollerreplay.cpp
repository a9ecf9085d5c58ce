// A package that came through a depot's log and was unpacked, appended to the log again under
// a log entry of its own: the poller fetches it like any new message, and the download listener
// adds nothing of it, because a package is known by the ids inside its encrypted content, not by
// the entry it came under. Through the own protocol's current log and its first-generation text
// log, and through a WebDAV depot (Apache mod_dav); then once more after a restart.
#include "ListenerSupport.h"
#include "LogPollerSupport.h"
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"
#include "OwnServerTextLogSupport.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using namespace ListenerTest;

namespace {

const QByteArray cSpacePassword = "00112233445566778899aabbccddeeff";
const qint64 cRestoreID = 7;
const quint64 cDavPageSize = 3;
const QString cServerSpace = QStringLiteral("sp0");

} // namespace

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
    // The package as another device uploads it (two folder events).
    QByteArray packageBytes(const QString &packageID);
    // Appends the package to the depot's log as entry `n` (a log id of its own each time).
    bool appendToLog(const QString &depot, int n, const QByteArray &package);
    QString davFolder() const
    {
        return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/davreplay");
    }
    // Runs poll cycles until nothing changes; every announced package goes to the listener.
    bool pollUntilQuiet(CTestLogPoller &poller);
    std::unique_ptr<CTestLogPoller> makePoller(const QString &depot);

    std::unique_ptr<CListenerFixture> m_F;
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<COwnServer> m_Server;
    std::unique_ptr<CDownLoadMessageListener> m_Listener;
    CLogPollerDriver m_Driver;
    unsigned int m_Space = 0;
};

void TstLogPollerReplay::initTestCase()
{
    m_F = std::make_unique<CListenerFixture>("logpollerreplay");
    QVERIFY(m_F->isValid());
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Driver.m_RestoreID = cRestoreID;
    CSlotManager::instance()->setSlotCount(3);
}

void TstLogPollerReplay::init()
{
    CSlotManager::instance()->clear();
    QVERIFY(m_F->clear());
    m_Space = m_F->addSpace(QStringLiteral("replay"));
    QVERIFY(m_Space);
    QVERIFY(
        m_F->addMember(m_Space, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()));
    m_Driver.m_Announced.clear();
    m_Driver.m_CycleEnds = 0;
}

void TstLogPollerReplay::cleanup()
{
    m_Listener.reset();
    m_Server.reset();
    QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(m_Space))
        .removeRecursively();
}

QByteArray TstLogPollerReplay::packageBytes(const QString &packageID)
{
    QList<AClientMessage *> messages {messageOf(folderCreated(m_Space, QStringLiteral("G1")), packageID, 1),
        messageOf(folderCreated(m_Space, QStringLiteral("G2")), packageID, 2)};
    const bool written = m_F->writePackage(m_Space, packageID, messages);
    releaseMessages(messages);
    if (!written)
        return QByteArray();
    QFile file(CListenerFixture::transferInPath(m_Space, packageID));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

bool TstLogPollerReplay::appendToLog(const QString &depot, int n, const QByteArray &package)
{
    if (depot == QLatin1String("current")) {
        COwnServerLog log(*m_Server, cServerSpace);
        return log.append(OwnServerLog::entryId(OwnServerLog::globalId(n)), package);
    }
    if (depot == QLatin1String("first"))
        return COwnTextLog(*m_Server, cServerSpace).publish(n, package);
    // One message file per slot, slots counted from 0.
    const QString path = davFolder() + QLatin1Char('/')
        + CWebDAVLayout::logMessagePath(quint64(n - 1), quint32(cDavPageSize)).toString();
    const QByteArray id = QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0')).toLatin1();
    return TestSupport::writeFile(path, "1.0,XX," + id + ';' + package) && m_Apache->handOver(davFolder());
}

std::unique_ptr<CTestLogPoller> TstLogPollerReplay::makePoller(const QString &depot)
{
    if (depot == QLatin1String("dav")) {
        m_Apache->clean();
        if (!QDir().mkpath(davFolder()) || !m_Apache->handOver(davFolder()))
            return nullptr;
        QUrl url = m_Proxy->url(QStringLiteral("open"));
        url.setScheme(QStringLiteral("dav"));
        url.setPath(url.path() + QStringLiteral("davreplay/"));
        m_Driver.m_Urls = {{m_Space, url.toString()}};
        m_Driver.m_LogPageSize = cDavPageSize;
    } else {
        m_Server = std::make_unique<COwnServer>();
        if (!m_Server->start())
            return nullptr;
        m_Server->addSpace(cServerSpace, cSpacePassword, cRestoreID);
        // The first log generation is the own protocol over plain http addresses.
        m_Driver.m_Urls = {{m_Space,
            m_Server->url(depot == QLatin1String("first") ? QStringLiteral("http") : QStringLiteral("qv2"),
                cServerSpace)}};
        m_Driver.m_LogPageSize = 0;
    }
    auto poller = m_Driver.makePoller(m_F->db().dataBaseName());
    connect(poller.get(), &CLogPoller::doNewMessageFile, this,
        [this](quint32 msgID, quint32 spaceID, QString file, bool manual) {
            if (m_Listener)
                m_Listener->onNewMessageFile(msgID, spaceID, file, manual);
        });
    return poller;
}

bool TstLogPollerReplay::pollUntilQuiet(CTestLogPoller &poller)
{
    return m_Driver.cyclesUntilQuiet(poller, [this]() { return m_F->eventsIn(m_Space); });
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
    const QByteArray package = packageBytes(CListenerFixture::uniqueID(QStringLiteral("PKGREPLAY")));
    QVERIFY(!package.isEmpty());
    auto poller = makePoller(depot);
    QVERIFY(poller);
    m_Listener = m_F->newListener();

    QVERIFY(appendToLog(depot, 1, package));
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 1);
    const QStringList unpacked = m_F->eventsIn(m_Space);
    QCOMPARE(unpacked.size(), 2);

    // The same bytes under a new entry: fetched as a new message, and nothing added.
    QVERIFY(appendToLog(depot, 2, package));
    QVERIFY(pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 2);
    QCOMPARE(m_F->eventsIn(m_Space), unpacked);

    // After a restart of the listener, under a third entry: still nothing.
    m_Listener = m_F->newListener();
    QVERIFY(appendToLog(depot, 3, package));
    QVERIFY(pollUntilQuiet(*poller));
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

// A package the download listener refuses as damaged after its log entry was recorded (the poller
// could not read it then: the space's key had not come yet) is not given up for good: its entry
// becomes a passed one, its record goes, and the poller looks at it again on its slow back-off
// (the fake clock moves the time on); once the depot's entry reads sound it is taken in once by its
// id and told as arrived after all, with no second "damaged" notice from the poller. Through the
// own protocol's current log and through a WebDAV depot (Apache mod_dav); then once more after a
// restart of the poller. And the passed entries another connection's bound dropped are no longer
// looked at by the poller.
#include "ListenerSupport.h"
#include "LogPollerSupport.h"
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "dbapi/CDBSpaceModelAPI.h"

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

class TstLogPollerListenerLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedPackageIsLookedAtAgain_data();
    void refusedPackageIsLookedAtAgain();
    void rowsDroppedElsewhereAreNoLongerLookedAt();

private:
    // A package as another device uploads it (two folder events of its own).
    QByteArray packageBytes(const QString &packageID, const QString &first, const QString &second);
    // Writes the depot's log: one entry per package, in order, slots or entries counted from 1.
    bool writeLog(const QString &depot, const QList<QByteArray> &packages);
    QString davFolder() const
    {
        return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/davlooks");
    }
    std::unique_ptr<CTestLogPoller> makePoller(const QString &depot);
    bool setSpaceKey(const QByteArray &key);
    int rows(const QString &table) const
    {
        return int(m_F->db().count(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2").arg(table).arg(m_Space)));
    }

    std::unique_ptr<CListenerFixture> m_F;
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<COwnServer> m_Server;
    std::unique_ptr<CDownLoadMessageListener> m_Listener;
    CLogPollerDriver m_Driver;
    unsigned int m_Space = 0;
};

void TstLogPollerListenerLooks::initTestCase()
{
    m_F = std::make_unique<CListenerFixture>("logpollerlistenerlooks");
    QVERIFY(m_F->isValid());
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Driver.m_RestoreID = cRestoreID;
    // The poller reads each package as the program's does before it records it.
    m_Driver.m_PackageCheck = &CLogPoller::readPackage;
    CSlotManager::instance()->setSlotCount(3);
}

void TstLogPollerListenerLooks::init()
{
    CSlotManager::instance()->clear();
    QVERIFY(m_F->clear());
    m_Space = m_F->addSpace(QStringLiteral("looks"));
    QVERIFY(m_Space);
    QVERIFY(
        m_F->addMember(m_Space, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()));
    m_Driver.m_Announced.clear();
    m_Driver.m_Damaged.clear();
    m_Driver.m_Arrived.clear();
    m_Driver.m_CycleEnds = 0;
}

void TstLogPollerListenerLooks::cleanup()
{
    m_Listener.reset();
    m_Server.reset();
    QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(m_Space))
        .removeRecursively();
}

QByteArray TstLogPollerListenerLooks::packageBytes(
    const QString &packageID, const QString &first, const QString &second)
{
    QList<AClientMessage *> messages {messageOf(folderCreated(m_Space, first), packageID, 1),
        messageOf(folderCreated(m_Space, second), packageID, 2)};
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

bool TstLogPollerListenerLooks::writeLog(const QString &depot, const QList<QByteArray> &packages)
{
    if (depot == QLatin1String("own")) {
        COwnServerLog log(*m_Server, cServerSpace);
        QByteArray page;
        for (int n = 1; n <= packages.size(); ++n)
            page += OwnServerLog::entry(OwnServerLog::entryId(OwnServerLog::globalId(n)), packages.at(n - 1));
        return log.setPage(QStringLiteral("last"), page);
    }
    for (int n = 1; n <= packages.size(); ++n) {
        const QString path = davFolder() + QLatin1Char('/')
            + CWebDAVLayout::logMessagePath(quint64(n - 1), quint32(cDavPageSize)).toString();
        const QByteArray id = QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0')).toLatin1();
        if (!TestSupport::writeFile(path, "1.0,XX," + id + ';' + packages.at(n - 1)))
            return false;
    }
    return m_Apache->handOver(davFolder());
}

std::unique_ptr<CTestLogPoller> TstLogPollerListenerLooks::makePoller(const QString &depot)
{
    if (depot == QLatin1String("dav")) {
        QUrl url = m_Proxy->url(QStringLiteral("open"));
        url.setScheme(QStringLiteral("dav"));
        url.setPath(url.path() + QStringLiteral("davlooks/"));
        m_Driver.m_Urls = {{m_Space, url.toString()}};
        m_Driver.m_LogPageSize = cDavPageSize;
    } else {
        m_Driver.m_Urls = {{m_Space, m_Server->url(QStringLiteral("qv2"), cServerSpace)}};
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

bool TstLogPollerListenerLooks::setSpaceKey(const QByteArray &key)
{
    const bool set = DBAPITest::execBound(m_F->db().admin(),
        QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
        {{QStringLiteral(":k"), key.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(key)},
            {QStringLiteral(":id"), m_Space}});
    m_F->loadSpaces();
    return set;
}

void TstLogPollerListenerLooks::refusedPackageIsLookedAtAgain_data()
{
    QTest::addColumn<QString>("depot");
    QTest::newRow("own protocol") << "own";
    QTest::newRow("webdav") << "dav";
}

void TstLogPollerListenerLooks::refusedPackageIsLookedAtAgain()
{
    QFETCH(QString, depot);
    const QByteArray sound = packageBytes(
        CListenerFixture::uniqueID(QStringLiteral("PKGLOOK")), QStringLiteral("G1"), QStringLiteral("G2"));
    const QByteArray next = packageBytes(
        CListenerFixture::uniqueID(QStringLiteral("PKGNEXT")), QStringLiteral("G3"), QStringLiteral("G4"));
    QVERIFY(!sound.isEmpty() && !next.isEmpty());
    // A byte of its encrypted content hit on the depot: the entry's framing holds.
    QByteArray damaged = sound;
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x5A);
    if (depot == QLatin1String("dav")) {
        m_Apache->clean();
        QVERIFY(QDir().mkpath(davFolder()) && m_Apache->handOver(davFolder()));
    } else {
        m_Server = std::make_unique<COwnServer>();
        QVERIFY(m_Server->start());
        m_Server->addSpace(cServerSpace, cSpacePassword, cRestoreID);
    }
    QVERIFY(writeLog(depot, {damaged, next}));

    // The space's key has not come yet: the poller cannot read the packages and records them, and
    // the listener keeps them until the key is there.
    const QByteArray key = m_F->spaceKey(m_Space);
    QVERIFY(!key.isEmpty());
    QVERIFY(setSpaceKey(QByteArray()));
    auto poller = makePoller(depot);
    QVERIFY(poller);
    m_Listener = m_F->newListener();
    CSignalLog told(m_Listener.get());
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, [this]() { return m_F->eventsIn(m_Space); }));
    QCOMPARE(m_Driver.m_Announced.size(), 2);
    QCOMPARE(rows(QStringLiteral("tbl_logposition")), 2);
    QCOMPARE(rows(QStringLiteral("tbl_transferin")), 2);
    QCOMPARE(m_Listener->keptPackageCount(), 2);
    const QString position
        = m_F->db()
              .rows(QStringLiteral("SELECT LogPosition FROM tbl_logposition WHERE SpaceID = %1 ORDER BY ID")
                        .arg(m_Space))
              .value(0);

    // The key comes: the listener takes the sound package and refuses the damaged one. Its entry
    // is passed at its position, its record and its row gone, and it is told once.
    QVERIFY(setSpaceKey(key));
    m_Listener->onDataBaseAnswering();
    QCOMPARE(m_F->eventsIn(m_Space).size(), 2);
    QCOMPARE(told.count(QStringLiteral("history")), 1);
    QCOMPARE(rows(QStringLiteral("tbl_transferin")), 0);
    QCOMPARE(rows(QStringLiteral("tbl_logposition")), 1);
    QCOMPARE(
        m_F->db().rows(
            QStringLiteral("SELECT LogPosition FROM tbl_passedlogentry WHERE SpaceID = %1").arg(m_Space)),
        QStringList {position});
    // The poller, which keeps the space's passed entries, follows the new row in this run.
    QTRY_COMPARE(poller->passedLooks(m_Space), 1);

    // Looked at after its pause while the depot still serves the damage: nothing is taken in.
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 2);
    QVERIFY(m_Driver.m_Arrived.isEmpty());
    QCOMPARE(rows(QStringLiteral("tbl_passedlogentry")), 1);

    // The depot's entry reads sound: taken in at the next look, once, by its id, and told as
    // arrived after all; the poller tells no damage of its own.
    QVERIFY(writeLog(depot, {sound, next}));
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(m_F->eventsIn(m_Space).size(), 4);
    QCOMPARE(rows(QStringLiteral("tbl_passedlogentry")), 0);
    QCOMPARE(rows(QStringLiteral("tbl_logposition")), 2);
    QCOMPARE(rows(QStringLiteral("tbl_transferin")), 0);
    QVERIFY(m_Driver.m_Damaged.isEmpty());
    QCOMPARE(told.count(QStringLiteral("history")), 1);

    // Taken once: later cycles and a start of the poller add nothing.
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, [this]() { return m_F->eventsIn(m_Space); }));
    poller.reset();
    poller = makePoller(depot);
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, [this]() { return m_F->eventsIn(m_Space); }));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(m_F->eventsIn(m_Space).size(), 4);
    QVERIFY(m_Driver.m_Damaged.isEmpty());
}

void TstLogPollerListenerLooks::rowsDroppedElsewhereAreNoLongerLookedAt()
{
    // The space's passed entries are at their bound when another connection passes one more: the
    // bound drops the oldest row, and the poller, told of the pass, no longer looks at it.
    m_Server = std::make_unique<COwnServer>();
    QVERIFY(m_Server->start());
    m_Server->addSpace(cServerSpace, cSpacePassword, cRestoreID);
    auto poller = makePoller(QStringLiteral("own"));
    QVERIFY(m_Driver.startAndWait(*poller));
    QCOMPARE(poller->passedLooks(m_Space), 0);

    const int bound = CDBAPI::cMaxPassedLogEntriesPerSpace;
    QStringList values;
    for (int n = 0; n < bound; ++n)
        values << QStringLiteral("(%1, '9_%2', 1)").arg(m_Space).arg(n);
    QVERIFY(m_F->db().exec(
        QStringLiteral("INSERT INTO tbl_passedlogentry (SpaceID, LogPosition, MsgSize) VALUES ")
        + values.join(QLatin1Char(','))));
    emit CSwitchBoard::instance()->doLogEntryPassed(m_Space);
    QTRY_COMPARE(poller->passedLooks(m_Space), bound);
    QVERIFY(poller->looksAt(m_Space, QStringLiteral("9:0")));

    CDBSpaceModelAPI other(QStringLiteral("ListenerLooks"), m_F->db().dataBaseName());
    other.initialize();
    QVERIFY(other.insertPassedLogEntry(m_Space, "9:" + QByteArray::number(bound), 1));
    QCOMPARE(rows(QStringLiteral("tbl_passedlogentry")), bound);
    emit CSwitchBoard::instance()->doLogEntryPassed(m_Space);
    QTRY_VERIFY(poller->looksAt(m_Space, QStringLiteral("9:%1").arg(bound)));
    QVERIFY(!poller->looksAt(m_Space, QStringLiteral("9:0")));
    QCOMPARE(poller->passedLooks(m_Space), bound);
}

QTEST_MAIN(TstLogPollerListenerLooks)
#include "tst_logpollerlistenerlooks.moc"

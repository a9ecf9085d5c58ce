// Two devices share a space through a depot of our own hosting protocol (the
// protocol's test server and the fake registration server, hosted in this test
// process): A creates the space, the user's second device B joins it from a space
// access file, and changes made in either space folder reach the other; then the
// depot is unreachable for a while and everything made meanwhile arrives once it
// is back. Every step ends when both folders are equal trees and both devices'
// queues are empty (bounded wait).

#include "DeviceSupport.h"
#include "OwnDepotSupport.h"

#include <QElapsedTimer>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cOwnSyncBoundMs = 240000;

bool writeOwnFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The fake registration server's address goes into the settings before the local account is
// written (it takes its registration host from there) and again after the harness wrote its own.
bool writeOwnDeviceSettings(const CDevice &device, const QByteArray &settings, bool append)
{
    const QString path = device.home() + QStringLiteral("/.config/Quorvex/Quorvex.ini");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write("\n" + settings) == settings.size() + 1;
}

} // namespace

class TstE2EOwn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void newFileAndFolderOnA();
    void newFileAndFolderOnB();
    void editOnB();
    void renameAndMoveOnA();
    void deleteOnB();
    void depotUnreachableThenBack();

private:
    // Scans the device's space and waits until both folders agree.
    void syncFrom(CDevice &device, quint32 spaceID);
    QString failureText(const QString &why) const;

    COwnDepot m_Depot;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QString m_RootA;
    QString m_RootB;
    QElapsedTimer m_Clock;
};

void TstE2EOwn::initTestCase()
{
    m_Clock.start();
    QVERIFY(m_Depot.start());
    // One user with two devices: the second joins from the space access file.
    m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
    m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annabook")));
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        QVERIFY(writeOwnDeviceSettings(*device, m_Depot.deviceSettings(), false));
        QString error;
        QVERIFY2(device->prepare(error), qPrintable(error));
        QVERIFY(writeOwnDeviceSettings(*device, m_Depot.deviceSettings(), true));
        QVERIFY2(device->start(error), qPrintable(error));
    }
}

void TstE2EOwn::cleanupTestCase()
{
    m_Depot.endOutage();
    for (CDevice *device : {m_A.get(), m_B.get()})
        if (device && device->isRunning())
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
    m_A.reset();
    m_B.reset();
    qInfo("own-protocol scenarios took %lld ms", m_Clock.elapsed());
}

QString TstE2EOwn::failureText(const QString &why) const
{
    return why + m_A->diagnostics() + m_B->diagnostics();
}

void TstE2EOwn::syncFrom(CDevice &device, quint32 spaceID)
{
    QVERIFY(device.requestScan(spaceID));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why), qPrintable(failureText(why)));
}

void TstE2EOwn::createAndJoin()
{
    const COwnDepot::SSpace created = m_Depot.createSpace(4711);
    const QJsonObject space {{"name", "Shared"}, {"url", created.url}, {"globalID", created.globalID},
        {"key", QString::fromLatin1(created.key)}, {"password", QString::fromLatin1(created.passwordHex)},
        {"owner", "anna::QuorvexMaster"}};
    QString error;
    m_SpaceA = m_A->addSpace(true, space, error);
    QVERIFY2(m_SpaceA != 0, qPrintable(error));
    m_SpaceB = m_B->addSpace(false, space, error);
    QVERIFY2(m_SpaceB != 0, qPrintable(error));
    m_RootA = m_A->spaceRoot(m_SpaceA);
    m_RootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(QFileInfo(m_RootA).isDir());
    QVERIFY(QFileInfo(m_RootB).isDir());

    // B is in once it has read its own marker back and both devices know both devices.
    const QString devices = QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1");
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SyncStatus = 0")
                                           .arg(m_SpaceB))
                         == 1
                         && m_A->count(devices.arg(m_SpaceA)) == 2 && m_B->count(devices.arg(m_SpaceB)) == 2;
                 },
                 cOwnSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(m_A->rows("SELECT SpaceID, GlobalID, UserID FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT SpaceID, GlobalID, UserID FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT SyncStatus, MarkerID FROM tbl_space").join(';'))));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why), qPrintable(failureText(why)));
}

void TstE2EOwn::newFileAndFolderOnA()
{
    QVERIFY(writeOwnFile(m_RootA + QStringLiteral("/hello.txt"), "hello from the desk\n"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/docs/empty")));
    QVERIFY(writeOwnFile(m_RootA + QStringLiteral("/docs/plan.txt"), QByteArray(300000, 'p')));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/docs/empty")).isDir());
}

void TstE2EOwn::newFileAndFolderOnB()
{
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/from-book.txt"), "hello from the book\n"));
    QVERIFY(QDir().mkpath(m_RootB + QStringLiteral("/book/notes")));
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/book/notes/n1.txt"), "note 1"));
    syncFrom(*m_B, m_SpaceB);
    QCOMPARE(E2E::spaceTree(m_RootA).value(QStringLiteral("from-book.txt")).left(4), QStringLiteral("F 20"));
}

void TstE2EOwn::editOnB()
{
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/hello.txt"), "hello from the desk, edited on the book\n"));
    syncFrom(*m_B, m_SpaceB);
}

void TstE2EOwn::renameAndMoveOnA()
{
    QVERIFY(QFile::rename(m_RootA + QStringLiteral("/hello.txt"), m_RootA + QStringLiteral("/greeting.txt")));
    QVERIFY(QFile::rename(m_RootA + QStringLiteral("/from-book.txt"), m_RootA + QStringLiteral("/docs/from-book.txt")));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(!QFileInfo::exists(m_RootB + QStringLiteral("/hello.txt")));
}

void TstE2EOwn::deleteOnB()
{
    QVERIFY(QFile::remove(m_RootB + QStringLiteral("/docs/plan.txt")));
    syncFrom(*m_B, m_SpaceB);
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/docs/plan.txt")));
}

void TstE2EOwn::depotUnreachableThenBack()
{
    m_Depot.beginOutage(COwnServer::e503);
    QVERIFY(writeOwnFile(m_RootA + QStringLiteral("/offline-desk.txt"), "written while the depot was away\n"));
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/offline-book.txt"), "also written while it was away\n"));
    QVERIFY(m_A->requestScan(m_SpaceA));
    QVERIFY(m_B->requestScan(m_SpaceB));
    // Both devices have tried (and failed) to reach the depot before it comes back.
    const int before = m_Depot.server().requestCount();
    QVERIFY(E2E::waitUntil([&]() { return m_Depot.server().requestCount() > before + 4; }, cOwnSyncBoundMs,
        {m_A.get(), m_B.get()}));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why), qPrintable(failureText(why)));
    QVERIFY(QFileInfo::exists(m_RootB + QStringLiteral("/offline-desk.txt")));
    QVERIFY(QFileInfo::exists(m_RootA + QStringLiteral("/offline-book.txt")));
}

QTEST_GUILESS_MAIN(TstE2EOwn)
#include "tst_e2eown.moc"

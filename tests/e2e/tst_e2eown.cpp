// Two devices share a space through a depot of our own hosting protocol (the
// protocol's test server and the fake registration server, hosted in this test
// process): A creates the space, the user's second device B joins it from a space
// access file, and changes made in either space folder reach the other (edits, a
// same-size edit within one second, renames and moves of files and folders,
// deletions, names of every kind); the depot answers 503 or stalls for a while and
// everything made meanwhile arrives once it is back, and both devices' edits of one
// file made while it was away are both kept as versions; B killed during a large
// transfer and started again ends with the same folder. Every step ends when both folders are equal trees and
// both devices' queues are empty (bounded wait).

#include "DeviceSupport.h"
#include "OwnDepotSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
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
    void sameSizeEditInTheSameSecond();
    void folderMoveAndRenameOnB();
    void namesOfEveryKind();
    void depotStallsThenBack();
    void bothEditWhileUnreachable();
    void receiverKilledDuringALargeTransfer();

private:
    // How many versions of the space have this content, on the device.
    qlonglong versionsWithContent(CDevice &device, quint32 spaceID, const QByteArray &content);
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
    // What the user left in the folder he changed is what both folders end with.
    const E2E::TTree expected = E2E::spaceTree(device.spaceRoot(spaceID));
    QVERIFY(device.requestScan(spaceID));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why, &expected),
        qPrintable(failureText(why)));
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
                     return m_B->count(QStringLiteral(
                                "SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SyncStatus = 0")
                                           .arg(m_SpaceB))
                         == 1
                         && m_A->count(devices.arg(m_SpaceA)) == 2 && m_B->count(devices.arg(m_SpaceB)) == 2;
                 },
                 cOwnSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(m_A->rows("SELECT SpaceID, GlobalID, UserID FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT SpaceID, GlobalID, UserID FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT SyncStatus, MarkerID FROM tbl_space").join(';'))));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why),
        qPrintable(failureText(why)));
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
    QVERIFY(
        writeOwnFile(m_RootB + QStringLiteral("/hello.txt"), "hello from the desk, edited on the book\n"));
    syncFrom(*m_B, m_SpaceB);
}

void TstE2EOwn::renameAndMoveOnA()
{
    QVERIFY(QFile::rename(m_RootA + QStringLiteral("/hello.txt"), m_RootA + QStringLiteral("/greeting.txt")));
    QVERIFY(QFile::rename(
        m_RootA + QStringLiteral("/from-book.txt"), m_RootA + QStringLiteral("/docs/from-book.txt")));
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
    QVERIFY(
        writeOwnFile(m_RootA + QStringLiteral("/offline-desk.txt"), "written while the depot was away\n"));
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/offline-book.txt"), "also written while it was away\n"));
    QVERIFY(m_A->requestScan(m_SpaceA));
    QVERIFY(m_B->requestScan(m_SpaceB));
    // Both devices have tried (and failed) to reach the depot before it comes back.
    const int before = m_Depot.server().requestCount();
    QVERIFY(E2E::waitUntil([&]() { return m_Depot.server().requestCount() > before + 4; }, cOwnSyncBoundMs,
        {m_A.get(), m_B.get()}));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why),
        qPrintable(failureText(why)));
    QVERIFY(QFileInfo::exists(m_RootB + QStringLiteral("/offline-desk.txt")));
    QVERIFY(QFileInfo::exists(m_RootA + QStringLiteral("/offline-book.txt")));
}

qlonglong TstE2EOwn::versionsWithContent(CDevice &device, quint32 spaceID, const QByteArray &content)
{
    const QString md5
        = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    return device.count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND (LOWER(Fingerprint) = "
                       "'%2' OR LOWER(HEX(Fingerprint)) = '%2')")
            .arg(spaceID)
            .arg(md5));
}

void TstE2EOwn::sameSizeEditInTheSameSecond()
{
    const QString path = m_RootA + QStringLiteral("/same-size.txt");
    QVERIFY(writeOwnFile(path, QByteArray(64, 'a')));
    syncFrom(*m_A, m_SpaceA);
    // The edit keeps the size, and its time differs from the first one only below the second.
    const QDateTime before = QFileInfo(path).lastModified();
    QVERIFY(writeOwnFile(path, QByteArray(64, 'b')));
    const QTime time = before.time();
    const int ms = time.msec() < 500 ? time.msec() + 400 : time.msec() - 400;
    QDateTime sameSecond = before;
    sameSecond.setTime(QTime(time.hour(), time.minute(), time.second(), ms));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(sameSecond, QFileDevice::FileModificationTime));
    file.close();
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(E2E::spaceTree(m_RootB).value(QStringLiteral("same-size.txt")),
        E2E::spaceTree(m_RootA).value(QStringLiteral("same-size.txt")));
}

void TstE2EOwn::folderMoveAndRenameOnB()
{
    QVERIFY(QDir().rename(m_RootB + QStringLiteral("/book"), m_RootB + QStringLiteral("/docs/book")));
    QVERIFY(QDir().rename(m_RootB + QStringLiteral("/docs/empty"), m_RootB + QStringLiteral("/docs/vacant")));
    syncFrom(*m_B, m_SpaceB);
    QVERIFY(QFileInfo(m_RootA + QStringLiteral("/docs/book/notes/n1.txt")).isFile());
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/book")));
}

void TstE2EOwn::namesOfEveryKind()
{
    // The same word composed and decomposed: two names on Linux.
    QVERIFY(writeOwnFile(m_RootA + QString::fromUtf8("/caf\xc3\xa9.txt"), "composed"));
    QVERIFY(writeOwnFile(m_RootA + QString::fromUtf8("/cafe\xcc\x81.txt"), "decomposed"));
    // The longest name a folder can hold: 255 bytes, some of them in two-byte characters.
    const QString longName
        = QString(50, QChar(0x00e4)) + QString(151, QLatin1Char('n')) + QStringLiteral(".txt");
    QCOMPARE(longName.toUtf8().size(), 255);
    QVERIFY(writeOwnFile(m_RootA + QLatin1Char('/') + longName, "long"));
    QVERIFY(writeOwnFile(m_RootA + QStringLiteral("/nothing.txt"), QByteArray()));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/tree/a/b/c")));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/tree/d")));
    syncFrom(*m_A, m_SpaceA);
}

void TstE2EOwn::depotStallsThenBack()
{
    m_Depot.beginOutage(COwnServer::eStall);
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/stalled-book.txt"), QByteArray(70000, 's')));
    QVERIFY(m_B->requestScan(m_SpaceB));
    const int before = m_Depot.server().requestCount();
    QVERIFY(E2E::waitUntil([&]() { return m_Depot.server().requestCount() > before + 2; }, cOwnSyncBoundMs,
        {m_A.get(), m_B.get()}));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why),
        qPrintable(failureText(why)));
}

void TstE2EOwn::bothEditWhileUnreachable()
{
    const QByteArray desk = "the desk's words, written while the depot was away\n";
    const QByteArray book = "the book's words: longer, and written while the depot was away as well\n";
    m_Depot.beginOutage(COwnServer::e503);
    QVERIFY(writeOwnFile(m_RootA + QStringLiteral("/greeting.txt"), desk));
    QVERIFY(writeOwnFile(m_RootB + QStringLiteral("/greeting.txt"), book));
    QVERIFY(m_A->requestScan(m_SpaceA));
    QVERIFY(m_B->requestScan(m_SpaceB));
    // Both have recorded their own version before the depot comes back.
    QVERIFY(E2E::waitUntil(
        [&]() {
            return versionsWithContent(*m_A, m_SpaceA, desk) == 1
                && versionsWithContent(*m_B, m_SpaceB, book) == 1;
        },
        cOwnSyncBoundMs, {m_A.get(), m_B.get()}));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why),
        qPrintable(failureText(why)));
    // Nothing lost: both contents are versions on both devices.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return versionsWithContent(*m_A, m_SpaceA, book) >= 1
                         && versionsWithContent(*m_B, m_SpaceB, desk) >= 1;
                 },
                 cOwnSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("A: %1 %2, B: %3 %4")
                                   .arg(versionsWithContent(*m_A, m_SpaceA, desk))
                                   .arg(versionsWithContent(*m_A, m_SpaceA, book))
                                   .arg(versionsWithContent(*m_B, m_SpaceB, desk))
                                   .arg(versionsWithContent(*m_B, m_SpaceB, book)))));
}

void TstE2EOwn::receiverKilledDuringALargeTransfer()
{
    // Content that does not compress: the blob travels in several blocks.
    QByteArray content(24 * 1024 * 1024, '\0');
    for (int i = 0; i < content.size(); i += 4) {
        const quint32 word = QRandomGenerator::global()->generate();
        memcpy(content.data() + i, &word, 4);
    }
    QVERIFY(writeOwnFile(m_RootA + QStringLiteral("/large.bin"), content));
    QVERIFY(m_A->requestScan(m_SpaceA));
    // B is killed once it has queued the download of the new content (whatever it has done of it).
    const QString transfers
        = QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE SpaceID = %1 AND Size > 1048576")
              .arg(m_SpaceB);
    QVERIFY2(
        E2E::waitUntil([&]() { return m_B->count(transfers) > 0; }, cOwnSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("no download started on B"))));
    m_B->kill();
    QString error;
    QVERIFY2(m_B->start(error), qPrintable(error));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cOwnSyncBoundMs, why),
        qPrintable(failureText(why)));
    // Nothing twice: one version of the file on each device.
    const QString versions
        = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID AND "
                         "f.SpaceID = %1 AND f.Name = 'large.bin'");
    QCOMPARE(m_A->count(versions.arg(m_SpaceA)), 1);
    QCOMPARE(m_B->count(versions.arg(m_SpaceB)), 1);
}

QTEST_GUILESS_MAIN(TstE2EOwn)
#include "tst_e2eown.moc"

// Two devices share a space through a WebDAV depot (a private Apache mod_dav):
// A creates the space, B joins it from a space access file, and changes made
// in either space folder reach the other. Every step ends when both folders
// are equal trees and both devices' queues are empty (bounded wait).

#include "DeviceSupport.h"
#include "WebDavSupport.h"

#include <QRandomGenerator>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 240000;

QString randomHex(int digits)
{
    QString text;
    for (int i = 0; i < digits; ++i)
        text += QString::number(QRandomGenerator::global()->bounded(16), 16).toUpper();
    return text;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The modification time of a file, to the nanosecond.
struct timespec modificationTime(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

bool setModificationTime(const QString &path, const struct timespec &time)
{
    const struct timespec times[2] = {time, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class TstE2EDav : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void newFileAndFolderOnA();
    void newFileAndFolderOnB();
    void edit();
    void sameSizeEditInTheSameSecond();
    void rename();
    void move();
    void folderMove();
    void deletion();
    void emptyFile();
    void nonAsciiNames();
    void longestNames();
    void emptyFolderTree();
    void stopKillAndRestart();

private:
    // The space's address on the depot behind Basic authentication, as a space access file holds it.
    QString depotUrl(const QString &space) const
    {
        QUrl url = m_Dav.url(QStringLiteral("basic"), false, QLatin1String(CApacheDav::cUser),
            QLatin1String(CApacheDav::cPassword));
        url.setScheme(QStringLiteral("dav"));
        return url.toString() + space;
    }
    // Scans the device's space and waits until both folders agree.
    void syncFrom(CDevice &device, quint32 spaceID);

    CApacheDav m_Dav;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QString m_RootA;
    QString m_RootB;
};

void TstE2EDav::initTestCase()
{
    QVERIFY2(m_Dav.start(), qPrintable(m_Dav.errorText()));
    m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
    m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annalaptop")));
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        QString error;
        QVERIFY2(device->prepare(error), qPrintable(error));
        QVERIFY2(device->start(error), qPrintable(error));
    }
}

void TstE2EDav::cleanupTestCase()
{
    for (CDevice *device : {m_A.get(), m_B.get()})
        if (device && device->isRunning())
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
    m_A.reset();
    m_B.reset();
    m_Dav.stop();
}

void TstE2EDav::syncFrom(CDevice &device, quint32 spaceID)
{
    QElapsedTimer timer;
    timer.start();
    const E2E::TTree expected = E2E::spaceTree(device.spaceRoot(spaceID));
    QVERIFY(device.requestScan(spaceID));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why, &expected),
        qPrintable(why + m_A->diagnostics() + m_B->diagnostics()));
    qInfo("in step after %lld ms", timer.elapsed());
}

void TstE2EDav::createAndJoin()
{
    const QJsonObject space {{"name", "Shared"},
        {"url", depotUrl(QStringLiteral("Shared/"))},
        {"globalID", randomHex(31)}, {"key", randomHex(32)}, {"password", randomHex(32)}, {"owner", "anna::local"}};
    // The space wizard (not part of the program yet) makes the space's folder on the depot; the
    // program makes everything inside it.
    const QString depotFolder = m_Dav.folder(QStringLiteral("basic")) + QStringLiteral("/Shared");
    QVERIFY(QDir().mkpath(depotFolder));
    QVERIFY(m_Dav.handOver(depotFolder));
    QString error;
    m_SpaceA = m_A->addSpace(true, space, error);
    QVERIFY2(m_SpaceA != 0, qPrintable(error));
    // The other device joins once the space is on the depot, as after an invitation: the new
    // space's own events are in its log before the joining device's marker.
    QVERIFY2(E2E::waitUntil([&]() { return m_A->queuesEmpty(m_SpaceA); }, cSyncBoundMs, {m_A.get()}),
        qPrintable(m_A->queueSummary(m_SpaceA) + m_A->diagnostics()));
    m_SpaceB = m_B->addSpace(false, space, error);
    QVERIFY2(m_SpaceB != 0, qPrintable(error));
    m_RootA = m_A->spaceRoot(m_SpaceA);
    m_RootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(QFileInfo(m_RootA).isDir());
    QVERIFY(QFileInfo(m_RootB).isDir());

    // B is in once it has seen its own marker and both know both devices of the member.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SyncStatus = 0")
                                           .arg(m_SpaceB))
                         == 1
                         && m_A->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(m_SpaceA)) == 2
                         && m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(m_SpaceB)) == 2;
                 },
                 cSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(m_A->rows("SELECT ID, SpaceID, DeviceName FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT ID, SpaceID, DeviceName FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT SyncStatus, MarkerID FROM tbl_space").join(';') + m_A->diagnostics()
            + m_B->diagnostics()));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why),
        qPrintable(why + m_A->diagnostics() + m_B->diagnostics()));
}

void TstE2EDav::newFileAndFolderOnA()
{
    QVERIFY(writeFile(m_RootA + QStringLiteral("/hello.txt"), "hello from anna\n"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/docs/empty")));
    QVERIFY(writeFile(m_RootA + QStringLiteral("/docs/plan.txt"), QByteArray(100000, 'p')));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/docs/empty")).isDir());
}

void TstE2EDav::newFileAndFolderOnB()
{
    QVERIFY(writeFile(m_RootB + QStringLiteral("/from-bert.txt"), "hello from bert\n"));
    QVERIFY(QDir().mkpath(m_RootB + QStringLiteral("/bert/notes")));
    QVERIFY(writeFile(m_RootB + QStringLiteral("/bert/notes/n1.txt"), "note 1"));
    syncFrom(*m_B, m_SpaceB);
    QCOMPARE(E2E::spaceTree(m_RootA).value(QStringLiteral("from-bert.txt")).left(4), QStringLiteral("F 16"));
}

void TstE2EDav::edit()
{
    QVERIFY(writeFile(m_RootA + QStringLiteral("/hello.txt"), "hello from anna, edited on the first device\n"));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(writeFile(m_RootB + QStringLiteral("/docs/plan.txt"), QByteArray(150000, 'q')));
    syncFrom(*m_B, m_SpaceB);
}

// An edit that keeps the size and the modification second of the version before it: the
// content still travels.
void TstE2EDav::sameSizeEditInTheSameSecond()
{
    const QString path = m_RootA + QStringLiteral("/same.txt");
    QVERIFY(writeFile(path, "version one"));
    syncFrom(*m_A, m_SpaceA);
    struct timespec time = modificationTime(path);
    QVERIFY(writeFile(path, "version two"));
    time.tv_nsec = (time.tv_nsec + 1) % 1000000000;
    QVERIFY(setModificationTime(path, time));
    syncFrom(*m_A, m_SpaceA);
    QFile received(m_RootB + QStringLiteral("/same.txt"));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), QByteArray("version two"));
}

void TstE2EDav::rename()
{
    QVERIFY(QFile::rename(m_RootA + QStringLiteral("/hello.txt"), m_RootA + QStringLiteral("/hello-renamed.txt")));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(!QFileInfo::exists(m_RootB + QStringLiteral("/hello.txt")));
}

void TstE2EDav::move()
{
    QVERIFY(QFile::rename(m_RootB + QStringLiteral("/from-bert.txt"), m_RootB + QStringLiteral("/docs/from-bert.txt")));
    syncFrom(*m_B, m_SpaceB);
}

void TstE2EDav::folderMove()
{
    QVERIFY(QDir().rename(m_RootA + QStringLiteral("/bert/notes"), m_RootA + QStringLiteral("/docs/notes")));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/docs/notes/n1.txt")).isFile());
}

void TstE2EDav::deletion()
{
    QVERIFY(QFile::remove(m_RootB + QStringLiteral("/hello-renamed.txt")));
    QVERIFY(QDir(m_RootB + QStringLiteral("/docs/empty")).removeRecursively());
    syncFrom(*m_B, m_SpaceB);
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/hello-renamed.txt")));
}

void TstE2EDav::emptyFile()
{
    QVERIFY(writeFile(m_RootA + QStringLiteral("/empty.txt"), QByteArray()));
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(QFileInfo(m_RootB + QStringLiteral("/empty.txt")).size(), 0);
}

// Linux keeps names as bytes: the composed and the decomposed form are two files.
void TstE2EDav::nonAsciiNames()
{
    const QString composed = QStringLiteral("caf\u00e9 \u00fcber.txt");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    QVERIFY(composed != decomposed);
    QVERIFY(writeFile(m_RootA + QLatin1Char('/') + composed, "composed"));
    QVERIFY(writeFile(m_RootA + QLatin1Char('/') + decomposed, "decomposed"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/\u65e5\u672c/\u0444\u0430\u0439\u043b")));
    syncFrom(*m_A, m_SpaceA);
    QFile file(m_RootB + QLatin1Char('/') + decomposed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("decomposed"));
}

// Names of 255 bytes, the longest Linux allows: ASCII and two-byte characters.
void TstE2EDav::longestNames()
{
    const QString ascii = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    const QString twoByte = QString(125, QChar(0x00e4)) + QStringLiteral("12345");
    QCOMPARE(QFile::encodeName(ascii).size(), 255);
    QCOMPARE(QFile::encodeName(twoByte).size(), 255);
    QVERIFY(writeFile(m_RootB + QLatin1Char('/') + ascii, "long ascii name"));
    QVERIFY(QDir().mkpath(m_RootB + QLatin1Char('/') + twoByte));
    QVERIFY(writeFile(m_RootB + QLatin1Char('/') + twoByte + QStringLiteral("/inside"), "inside"));
    syncFrom(*m_B, m_SpaceB);
}

void TstE2EDav::emptyFolderTree()
{
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/tree/a/b/c/d")));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/tree/a/e")));
    QVERIFY(writeFile(m_RootA + QStringLiteral("/tree/a/b/zero"), QByteArray()));
    QVERIFY(writeFile(m_RootA + QStringLiteral("/tree/a/e/zero"), QByteArray()));
    syncFrom(*m_A, m_SpaceA);
}

// An orderly stop, then SIGKILL (the program dies at once, its database server goes on): what
// changed meanwhile on the other device arrives after each start, and the restarted device's own
// changes leave it.
void TstE2EDav::stopKillAndRestart()
{
    QString error;
    QVERIFY2(m_B->stop(), qPrintable(m_B->diagnostics()));
    QVERIFY(writeFile(m_RootA + QStringLiteral("/while-stopped.txt"), "written while the other device was stopped"));
    QVERIFY2(m_B->start(error), qPrintable(error));
    syncFrom(*m_A, m_SpaceA);

    m_B->kill();
    QVERIFY(writeFile(m_RootA + QStringLiteral("/while-killed.txt"), "written while the other device was dead"));
    QVERIFY2(m_B->start(error), qPrintable(error));
    syncFrom(*m_A, m_SpaceA);

    QVERIFY(writeFile(m_RootB + QStringLiteral("/after-restart.txt"), "written after the restart"));
    syncFrom(*m_B, m_SpaceB);
}

QTEST_GUILESS_MAIN(TstE2EDav)
#include "tst_e2edav.moc"

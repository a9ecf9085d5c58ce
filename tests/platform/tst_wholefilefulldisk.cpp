// Whole files written anew onto a disk that runs full, through the one writer every such file
// takes (the key, access and start-up files, the daemon's job, the TLS identity, the autostart
// entry, banners, message files): the write fails with the cause the system gave, the old content
// stays whole (or no file stays), and no temporary is left. A small file is held in the file's
// buffer until it is closed: a commit that did not see the failure of that last write put a cut
// (empty) file in place of the old one.
#include "SmallDisk.h"
#include "TestSupport.h"

#include "fsapi/CWholeFile.h"
#include "ipcChannel/CSslIdentity.h"
#include "system/linux/CAutoStartLinux.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

const qint64 cDiskBytes = 1024 * 1024;
const quint32 cSeed = 2463534242u;

// What one writer makes of a file written anew: whether it reported success.
using TWriter = std::function<bool(const QString &folder)>;

} // namespace

Q_DECLARE_METATYPE(TWriter)

class TstWholeFileFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileWrittenAnewStaysWhole_data();
    void fileWrittenAnewStaysWhole();
    void newFileLeavesNothing_data();
    void newFileLeavesNothing();
    void modes();
    void roomAgainWritesWhole();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TstWholeFileFullDisk::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
}

void TstWholeFileFullDisk::fileWrittenAnewStaysWhole_data()
{
    // The new content's size, the room the disk has left (whole pages) and the file's mode.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint64>("leave");
    QTest::addColumn<bool>("ownerOnly");
    QTest::newRow("a small key file, no room") << 3000 << qint64(0) << true;
    QTest::newRow("a small file of the default mode, no room") << 700 << qint64(0) << false;
    QTest::newRow("a larger file, no room") << 100 * 1024 << qint64(0) << true;
    QTest::newRow("a larger file, room for a part") << 100 * 1024 << qint64(16 * 1024) << false;
}

void TstWholeFileFullDisk::fileWrittenAnewStaysWhole()
{
    QFETCH(int, bytes);
    QFETCH(qint64, leave);
    QFETCH(bool, ownerOnly);
    const QString folder = m_Dir->filePath(QStringLiteral("anew"));
    TestSupport::SmallDisk disk(folder, cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const CWholeFile::EMode mode = ownerOnly ? CWholeFile::eOwnerOnly : CWholeFile::eDefaultMode;
    const QString path = folder + QStringLiteral("/file.xml");
    const QByteArray old = TestSupport::incompressible(2000, cSeed + 1);
    QVERIFY(CWholeFile::write(path, old, mode));
    const QFile::Permissions before = QFileInfo(path).permissions();
    QVERIFY(disk.fill(leave));

    const CWholeFile::TResult result
        = CWholeFile::write(path, TestSupport::incompressible(bytes, cSeed + 2), mode);
    QVERIFY(!result);
    QCOMPARE(result.error, ENOSPC);
    QCOMPARE(result.reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(TestSupport::readFile(path), old);
    QCOMPARE(QFileInfo(path).permissions(), before);
    QCOMPARE(TestSupport::filesBelow(folder), QStringList {QStringLiteral("/file.xml")});
}

void TstWholeFileFullDisk::newFileLeavesNothing_data()
{
    // Each writer of a whole file makes its file on a full disk: it fails, and nothing of it
    // stays (a cut file would stand in the way of every later start).
    QTest::addColumn<TWriter>("writer");
    QTest::newRow("the TLS identity") << TWriter([](const QString &folder) {
        QSslCertificate certificate;
        QSslKey key;
        QString reason;
        return CSslIdentity::loadOrCreate(folder + QStringLiteral("/tls/identity.crt"),
            folder + QStringLiteral("/tls/identity.key"), certificate, key, &reason);
    });
    QTest::newRow("the autostart entry") << TWriter([](const QString &folder) {
        return CAutoStartLinux().setAutostart(folder + QStringLiteral("/autostart/quorvex.desktop"), true,
            QStringLiteral("/opt/quorvex/bin/Quorvex"));
    });
}

void TstWholeFileFullDisk::newFileLeavesNothing()
{
    QFETCH(TWriter, writer);
    const QString folder = m_Dir->filePath(QStringLiteral("new"));
    TestSupport::SmallDisk disk(folder, cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    // The folders the writers use stand already: only the file meets the full disk.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/tls")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/autostart")));
    QVERIFY(disk.fill());

    TestSupport::LogCapture log;
    QVERIFY(!writer(folder));
    QVERIFY2(log.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(log.text()));
    QCOMPARE(TestSupport::filesBelow(folder), QStringList());

    // With room again the same writer makes its file whole.
    QVERIFY(disk.release());
    QVERIFY(writer(folder));
    QVERIFY(!TestSupport::filesBelow(folder).isEmpty());
}

void TstWholeFileFullDisk::modes()
{
    const QString folder = m_Dir->filePath(QStringLiteral("modes"));
    QVERIFY(QDir().mkpath(folder));
    const QString key = folder + QStringLiteral("/key");
    QVERIFY(CWholeFile::write(key, "secret"));
    QCOMPARE(QFileInfo(key).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    // A key file a user left readable becomes private when it is written anew.
    QVERIFY(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(CWholeFile::write(key, "secret 2"));
    QCOMPARE(QFileInfo(key).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    // A file of the default mode written anew keeps the mode it had.
    const QString plain = folder + QStringLiteral("/plain");
    QVERIFY(CWholeFile::write(plain, "one", CWholeFile::eDefaultMode));
    QVERIFY(QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(CWholeFile::write(plain, "two", CWholeFile::eDefaultMode));
    QCOMPARE(TestSupport::readFile(plain), QByteArray("two"));
    QCOMPARE(QFileInfo(plain).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ReadOther);
    // A folder that is not there: nothing is made, and the cause is told.
    const CWholeFile::TResult missing = CWholeFile::write(folder + QStringLiteral("/none/file"), "x");
    QVERIFY(!missing);
    QVERIFY(!missing.reason.isEmpty());
}

void TstWholeFileFullDisk::roomAgainWritesWhole()
{
    const QString folder = m_Dir->filePath(QStringLiteral("again"));
    TestSupport::SmallDisk disk(folder, cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = folder + QStringLiteral("/file");
    QVERIFY(CWholeFile::write(path, "old"));
    QVERIFY(disk.fill());
    QVERIFY(!CWholeFile::write(path, QByteArray(4000, 'n')));
    QVERIFY(disk.release());
    QVERIFY(CWholeFile::write(path, QByteArray(4000, 'n')));
    QCOMPARE(TestSupport::readFile(path), QByteArray(4000, 'n'));
    QCOMPARE(TestSupport::filesBelow(folder), QStringList {QStringLiteral("/file")});
}

QTEST_GUILESS_MAIN(TstWholeFileFullDisk)
#include "tst_wholefilefulldisk.moc"

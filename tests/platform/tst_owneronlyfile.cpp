// The files the program keeps to itself are opened only as themselves: a link planted at the name
// is never followed (neither to cut, append to or create what it points at), and another user's
// file at the name is refused. Made files are the user's alone whatever the umask.
#include "fsapi/COwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

class TstOwnerOnlyFile : public QObject
{
    Q_OBJECT

private slots:
    void linkNotFollowed_data();
    void linkNotFollowed();
    void foreignFileRefused();
    void ownFileWritten_data();
    void ownFileWritten();

private:
    QTemporaryDir m_Dir;
    int m_Rows = 0;
    QString rowFolder()
    {
        const QString folder = m_Dir.path() + QStringLiteral("/row%1").arg(++m_Rows);
        return QDir().mkpath(folder) ? folder : QString();
    }
};

void TstOwnerOnlyFile::linkNotFollowed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dangling");
    const struct
    {
        const char *name;
        QIODevice::OpenMode mode;
    } modes[] = {
        {"write", QIODevice::WriteOnly},
        {"write, cut", QIODevice::WriteOnly | QIODevice::Truncate},
        {"append", QIODevice::WriteOnly | QIODevice::Append},
        {"text", QIODevice::WriteOnly | QIODevice::Text},
        {"read and write", QIODevice::ReadWrite},
        {"existing only", QIODevice::WriteOnly | QIODevice::ExistingOnly},
    };
    for (const auto &row : modes) {
        QTest::newRow(qPrintable(QStringLiteral("%1, to a file").arg(QLatin1String(row.name))))
            << int(row.mode) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, to no file yet").arg(QLatin1String(row.name))))
            << int(row.mode) << true;
    }
}

void TstOwnerOnlyFile::linkNotFollowed()
{
    QFETCH(int, mode);
    QFETCH(bool, dangling);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString victim = folder + QStringLiteral("/victim");
    if (!dangling) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("the victim's\n"), qint64(13));
    }
    const QString name = folder + QStringLiteral("/pid");
    QCOMPARE(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);

    QFile file(name);
    QVERIFY(!COwnerOnlyFile::open(file, QIODevice::OpenMode(mode)));
    QVERIFY(!file.isOpen());
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(contentOf(victim), QByteArray("the victim's\n"));
    QVERIFY(QFileInfo(name).isSymLink());
}

void TstOwnerOnlyFile::foreignFileRefused()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString name = folder + QStringLiteral("/lock");
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("the stranger's\n"), qint64(15));
    }
    QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
    QFile file(name);
    QVERIFY(!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(contentOf(name), QByteArray("the stranger's\n"));
}

// What the writers rely on still holds: a new file is 0600, an old one is cut or appended to as the
// mode says, and the file keeps its name for what follows (rename, remove).
void TstOwnerOnlyFile::ownFileWritten_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("there");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("new") << int(QIODevice::WriteOnly) << false << QByteArray("new\n");
    QTest::newRow("new only") << int(QIODevice::WriteOnly | QIODevice::NewOnly) << false
                              << QByteArray("new\n");
    QTest::newRow("old, cut") << int(QIODevice::WriteOnly) << true << QByteArray("new\n");
    QTest::newRow("old, truncate") << int(QIODevice::WriteOnly | QIODevice::Truncate) << true
                                   << QByteArray("new\n");
    QTest::newRow("old, appended") << int(QIODevice::WriteOnly | QIODevice::Append) << true
                                   << QByteArray("old content\nnew\n");
    QTest::newRow("old, read and write") << int(QIODevice::ReadWrite) << true << QByteArray("new\ncontent\n");
}

void TstOwnerOnlyFile::ownFileWritten()
{
    QFETCH(int, mode);
    QFETCH(bool, there);
    QFETCH(QByteArray, expected);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString name = folder + QStringLiteral("/file");
    if (there) {
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }
    const mode_t umask = ::umask(0);
    QFile file(name);
    const bool opened = COwnerOnlyFile::open(file, QIODevice::OpenMode(mode));
    ::umask(umask);
    QVERIFY(opened);
    QCOMPARE(file.write("new\n"), qint64(4));
    file.close();
    QCOMPARE(contentOf(name), expected);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &info), 0);
    if (!there)
        QCOMPARE(int(info.st_mode & 0777), 0600);
    QCOMPARE(file.fileName(), name);
    QVERIFY(file.rename(folder + QStringLiteral("/renamed")));
    QVERIFY(file.remove());
}

QTEST_GUILESS_MAIN(TstOwnerOnlyFile)
#include "tst_owneronlyfile.moc"

// The files the program keeps to itself are opened only as themselves: a link planted at the name
// is never followed (neither to cut, append to or create what it points at), and another user's
// file at the name is refused. Made files are the user's alone whatever the umask.
#include "fsapi/COwnerOnlyFile.h"
#include "fsapi/CWholeFile.h"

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
    void linkedFileRefused_data();
    void linkedFileRefused();
    void ownFileWritten_data();
    void ownFileWritten();
    void wholeFileReplacesLink_data();
    void wholeFileReplacesLink();
    void privateFolderMade_data();
    void privateFolderMade();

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

// A file another name leads to (a hard link planted while the folder stood open, to a file of the
// person's outside it) is not the program's: nothing is written, cut or mended through it.
void TstOwnerOnlyFile::linkedFileRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("to cut") << int(QIODevice::WriteOnly | QIODevice::Truncate);
    QTest::newRow("to append") << int(QIODevice::WriteOnly | QIODevice::Append);
    QTest::newRow("to write in place") << int(QIODevice::ReadWrite);
}

void TstOwnerOnlyFile::linkedFileRefused()
{
    QFETCH(int, mode);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString outside = folder + QStringLiteral("/person.txt");
    const QString name = folder + QStringLiteral("/program.log");
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("the person's\n"), qint64(13));
    }
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0666) == 0);
    QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(name).constData()), 0);
    QFile file(name);
    QVERIFY(!COwnerOnlyFile::open(file, QIODevice::OpenMode(mode)));
    COwnerOnlyFile::restrict(name);
    QCOMPARE(contentOf(outside), QByteArray("the person's\n"));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(outside).constData(), &info) == 0);
    QCOMPARE(int(info.st_mode & 0777), 0666);
    // A whole file written at the name takes the name alone.
    QVERIFY(CWholeFile::write(name, "the program's\n"));
    QCOMPARE(contentOf(name), QByteArray("the program's\n"));
    QCOMPARE(contentOf(outside), QByteArray("the person's\n"));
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

void TstOwnerOnlyFile::wholeFileReplacesLink_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("a link to a file") << false;
    QTest::newRow("a link to no file yet") << true;
}

// A key or start-up file written whole is made as every file the program keeps to itself: a link
// planted at its name is replaced, never written through, and the file is the user's alone
// whatever the umask.
void TstOwnerOnlyFile::wholeFileReplacesLink()
{
    QFETCH(bool, dangling);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString victim = folder + QStringLiteral("/victim");
    if (!dangling) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("the victim's\n"), qint64(13));
    }
    const QString name = folder + QStringLiteral("/key");
    QCOMPARE(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);
    const mode_t umask = ::umask(0);
    const CWholeFile::TResult written = CWholeFile::write(name, "secret\n", CWholeFile::eOwnerOnly);
    ::umask(umask);
    QVERIFY2(written, qPrintable(written.reason));
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(contentOf(victim), QByteArray("the victim's\n"));
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(name).constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(int(info.st_mode & 0777), 0600);
    QCOMPARE(contentOf(name), QByteArray("secret\n"));
    // Nothing but the file and the victim stays beside it.
    const QStringList expected = dangling ? QStringList {QStringLiteral("key")}
                                          : QStringList {QStringLiteral("key"), QStringLiteral("victim")};
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        expected);
}

void TstOwnerOnlyFile::privateFolderMade_data()
{
    // What stands at the folder's place; its mode after; the verdict; whether it was mended.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<bool>("mended");
    QTest::newRow("missing, its folders above too")
        << "missing" << 0700 << int(CFolderTrust::eTrusted) << false;
    QTest::newRow("private already") << "private" << 0700 << int(CFolderTrust::eTrusted) << false;
    QTest::newRow("open to others") << "open" << 0700 << int(CFolderTrust::eTrusted) << true;
    QTest::newRow("another user's") << "stranger" << 0755 << int(CFolderTrust::eOtherOwner) << false;
}

// A private folder that may be there already is made 0700 whatever the umask, or mended, and
// one of another user is left as it is and said so.
void TstOwnerOnlyFile::privateFolderMade()
{
    QFETCH(QString, layout);
    QFETCH(int, mode);
    QFETCH(int, verdict);
    QFETCH(bool, mended);
    if (layout == QLatin1String("stranger") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const QString row = rowFolder();
    QVERIFY(!row.isEmpty());
    const QString folder = row + QStringLiteral("/above/private/");
    const QByteArray native = QFile::encodeName(row + QStringLiteral("/above/private"));
    if (layout != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(native.constData(), layout == QLatin1String("private") ? 0700 : 0755), 0);
        if (layout == QLatin1String("stranger"))
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    }
    const mode_t umask = ::umask(0);
    const CFolderTrust::SFinding made = COwnerOnlyFile::makeFolder(folder);
    ::umask(umask);
    QCOMPARE(int(made.verdict), verdict);
    QCOMPARE(made.mended, mended);
    struct stat info;
    QCOMPARE(::lstat(native.constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(int(info.st_mode & 0777), mode);
    if (layout == QLatin1String("missing")) {
        QCOMPARE(::lstat(QFile::encodeName(row + QStringLiteral("/above")).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
    QCOMPARE(CFolderTrust::describeKept(made).isEmpty(), false);
}

QTEST_GUILESS_MAIN(TstOwnerOnlyFile)
#include "tst_owneronlyfile.moc"

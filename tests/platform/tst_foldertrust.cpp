// Whether a folder is the user's own: the runtime folders' examination (exactly 0700, ours, no
// link) and a space root's (ours and writable by no one else; every folder above it ours or
// root's, sticky where others may write; links followed, but only links of ours or root's). The
// tests run as root: "another user" is a folder given to another uid, "others may write" a mode.
#include "system/linux/CFolderTrust.h"
#include "system/linux/CLocalSocketGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves as user id and as group id. No account needs to exist for it, since chown takes bare
// numbers; it only has to differ from the ids the tests run under.
const uint cStranger = 54321;

// One step of a row's layout, under the row's folder:
//   "d <path> <mode> [uid] [gid]"  a folder
//   "f <path>"                     a file
//   "l <path> <target> [uid]"      a symbolic link (the target relative to the row's folder)
bool build(const QString &base, const QString &step)
{
    // Words are split at spaces, so a path in a layout cannot contain one.
    const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return false;
    const QString path = base + QLatin1Char('/') + words.at(1);
    const QByteArray native = QFile::encodeName(path);
    // Takes the user id from the word at the given index and the group id from the next, each
    // falling back to our effective id. "d base 775 0 54321" with index 3 gives user 0 and group
    // 54321. For a link lchown is needed, as chown would change the folder it points to.
    const auto owner = [&](int at, bool link) {
        const uid_t uid = words.size() > at ? words.at(at).toUInt() : ::geteuid();
        const gid_t gid = words.size() > at + 1 ? words.at(at + 1).toUInt() : ::getegid();
        return (link ? ::lchown(native.constData(), uid, gid) : ::chown(native.constData(), uid, gid)) == 0;
    };
    if (words.at(0) == QLatin1String("d")) {
        bool ok = false;
        // Read as octal, so "1777" sets the sticky bit too. A missing mode gives an empty word,
        // the conversion fails and with it the step.
        const uint mode = words.value(2).toUInt(&ok, 8);
        // The mode comes last and by chmod, because mkpath leaves it to the umask and a change of
        // owner can clear mode bits. Parents that mkpath makes on the way get neither the owner
        // nor the mode of the step.
        return ok && QDir().mkpath(path) && owner(3, false) && ::chmod(native.constData(), mode) == 0;
    }
    if (words.at(0) == QLatin1String("f")) {
        // Opening for writing is enough to make an empty file. It belongs to us, and its mode
        // follows the umask.
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    if (words.at(0) == QLatin1String("l")) {
        // The link stores the absolute path, so it works wherever in the layout it lies. The
        // target need not exist for the link to be made.
        const QString target = base + QLatin1Char('/') + words.value(2);
        return ::symlink(QFile::encodeName(target).constData(), native.constData()) == 0 && owner(3, true);
    }
    return false;
}

// Builds a row's whole layout; the first step that could not be built, empty when every one was.
QString buildLayout(const QString &base, const QStringList &layout)
{
    // The order of the steps counts: a parent has to come before its child to get its own owner
    // and mode before anything is made in it.
    for (const QString &step : layout) {
        if (!build(base, step))
            return step;
    }
    return QString();
}

// The path a row examines: "=<path>" as written, anything else below the row's folder.
QString examinedPath(const QString &base, const QString &examined)
{
    // "=run" gives the relative path "run" and "=" the empty path, neither of which could be
    // written as a path below the row's folder.
    return examined.startsWith(QLatin1Char('=')) ? examined.mid(1) : base + QLatin1Char('/') + examined;
}

} // namespace

// Each row builds its layout of folders, files and links in a fresh folder, has CFolderTrust
// examine one path in it, and compares the verdict and, where the row names one, the folder found
// at fault. Owners and modes are really set on disk, so the rows depend on running as root.
class TstFolderTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void spaceRoot_data();
    void spaceRoot();
    void privateFolder_data();
    void privateFolder();
    void wordsForTheWindow();
    void madeFolders_data();
    void madeFolders();
    void programFolder_data();
    void programFolder();
    void sharedGroup_data();
    void sharedGroup();

private:
    QString rowFolder();

    QTemporaryDir m_Dir;
    // Counts on through all tests and is not set back, so no row meets the folders of another.
    int m_Rows = 0;
};

void TstFolderTrust::initTestCase()
{
    // A skip here skips all tests of the class. Only root may give a folder to another user, and
    // without that the layouts could not be built.
    if (::geteuid() != 0)
        QSKIP("handing a folder to another user needs root");
    QVERIFY(m_Dir.isValid());
    // Whatever holds the test folders, they start private, ours and unlinked.
    QVERIFY(QFile::setPermissions(
        m_Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Makes the next row's folder and gives its path, or an empty one when it cannot be made, which
// the callers check first.
QString TstFolderTrust::rowFolder()
{
    // Findings name folders with their links resolved, and the rows compare those names as text. A
    // temporary folder reached through a link would otherwise differ from the name in the finding.
    const QString folder = QDir(m_Dir.path()).canonicalPath() + QStringLiteral("/row%1").arg(++m_Rows);
    return QDir().mkpath(folder) ? folder : QString();
}

void TstFolderTrust::spaceRoot_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("examined"); // relative to the row's folder; "=" starts an absolute path
    QTest::addColumn<bool>("asRoot"); // examineSpaceRoot, else examineSpaceParent
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("about"); // the folder the verdict names, relative; "-" none checked

    // The verdicts travel as plain numbers, so the enumeration need not be made known to Qt's meta
    // types for a column.
    const int ok = CFolderTrust::eTrusted;
    const int other = CFolderTrust::eOtherOwner;
    const int writable = CFolderTrust::eWritableByOthers;
    const QString stranger = QString::number(cStranger);

    QTest::newRow("relative path from a carried file")
        << QStringList() << "=../../x/" << true << int(CFolderTrust::eNotAbsolute) << "-";
    QTest::newRow("empty path") << QStringList() << "=" << false << int(CFolderTrust::eNotAbsolute) << "-";
    // The root itself is missing and the verdict is still good: what counts then is the folder it
    // will be made in and those above.
    QTest::newRow("own folder, root to be made")
        << QStringList {"d base 755"} << "base/Space" << true << ok << "-";
    QTest::newRow("own folder as the parent") << QStringList {"d base 755"} << "base" << false << ok << "-";
    QTest::newRow("own root there") << QStringList {"d base 755", "d base/Space 755"} << "base/Space" << true
                                    << ok << "-";
    QTest::newRow("another user's folder")
        << QStringList {"d base 755 " + stranger} << "base/Space" << true << other << "base";
    // Both the owner and the mode are wrong here; the owner is the one reported.
    QTest::newRow("another user's 0777 folder")
        << QStringList {"d base 777 " + stranger} << "base/Space" << true << other << "base";
    QTest::newRow("own folder others may write (0777)")
        << QStringList {"d base 777"} << "base/Space" << true << writable << "base";
    QTest::newRow("own folder others may write (0757)")
        << QStringList {"d base 757"} << "base" << false << writable << "base";
    // User 0 and group 54321 with mode 775: the group's write bit counts against the folder
    // because the group is not ours. The next row has the same mode with our own group and is
    // accepted.
    QTest::newRow("a group of others may write")
        << QStringList {"d base 775 0 " + stranger} << "base/Space" << true << writable << "base";
    QTest::newRow("our own group may write")
        << QStringList {"d base 775"} << "base/Space" << true << ok << "-";
    // The folder next to the root is in order, yet whoever may write in "up" could rename "base"
    // and put another in its place. The finding names "up", where the fault lies.
    QTest::newRow("a folder further up others may write")
        << QStringList {"d up 777", "d up/base 755"} << "up/base/Space" << true << writable << "up";
    QTest::newRow("a folder further up belongs to another user")
        << QStringList {"d up 755 " + stranger, "d up/base 755"} << "up/base/Space" << true << other << "up";
    // /tmp: others may write, but the sticky bit keeps them from renaming what is ours.
    QTest::newRow("sticky shared folder, root to be made")
        << QStringList {"d tmp 1777"} << "tmp/Space" << true << ok << "-";
    // The sticky bit excuses only the shared folder itself. A root that already lies in it is
    // judged by its own owner and, in the next row, by its own mode.
    QTest::newRow("sticky shared folder, root another user made first") << QStringList {"d tmp 1777",
        "d tmp/Space 755 " + stranger} << "tmp/Space" << true << other << "tmp/Space";
    QTest::newRow("sticky shared folder, own root others may write")
        << QStringList {"d tmp 1777", "d tmp/Space 777"} << "tmp/Space" << true << writable << "tmp/Space";
    QTest::newRow("sticky shared folder, own root of our own")
        << QStringList {"d tmp 1777", "d tmp/Space 700"} << "tmp/Space" << true << ok << "-";
    QTest::newRow("own root others may write")
        << QStringList {"d base 755", "d base/Space 757"} << "base/Space" << true << writable << "base/Space";
    QTest::newRow("root of another user") << QStringList {"d base 755", "d base/Space 700 " + stranger}
                                          << "base/Space" << true << other << "base/Space";
    QTest::newRow("own link to an own folder")
        << QStringList {"d real 755", "l base real"} << "base/Space" << true << ok << "-";
    // The finding names the target "real" here and the link "base" in the next row: the link and
    // what it points to are examined each for its own owner.
    QTest::newRow("own link to another user's folder")
        << QStringList {"d real 755 " + stranger, "l base real"} << "base/Space" << true << other << "real";
    QTest::newRow("another user's link to an own folder")
        << QStringList {"d real 755", "l base real " + stranger} << "base/Space" << true << other << "base";
    // The root itself may be a link too, and it is the target's mode that decides.
    QTest::newRow("own link as the root, to a folder others may write")
        << QStringList {"d base 755", "d real 777", "l base/Space real"} << "base/Space" << true << writable
        << "real";
    QTest::newRow("a file where a folder is to be")
        << QStringList {"f base"} << "base/Space" << true << int(CFolderTrust::eNotFolder) << "base";
    // The path becomes "shared/Space" first, so it is "shared" that is examined and named.
    QTest::newRow("dots resolved before the check") << QStringList {"d base 755", "d shared 777"}
                                                    << "base/../shared/Space" << true << writable << "shared";
}

// Builds the layout, examines the path as a root or as a root's parent, and checks that the
// verdict, trusted() and the text of describe agree with each other.
void TstFolderTrust::spaceRoot()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, examined);
    QFETCH(bool, asRoot);
    QFETCH(int, verdict);
    QFETCH(QString, about);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    // Holds the step that failed, so that the message shows which part of the layout could not be
    // made.
    const QString unbuilt = buildLayout(folder, layout);
    QVERIFY2(unbuilt.isEmpty(), qPrintable(unbuilt));
    const QString path = examinedPath(folder, examined);
    const CFolderTrust::SFinding finding
        = asRoot ? CFolderTrust::examineSpaceRoot(path) : CFolderTrust::examineSpaceParent(path);
    QCOMPARE(int(finding.verdict), verdict);
    QCOMPARE(finding.trusted(), verdict == CFolderTrust::eTrusted);
    // Rows with "-" leave the folder unchecked, as there is none at fault or no absolute path to
    // name.
    if (about != QLatin1String("-"))
        QCOMPARE(finding.folder, folder + QLatin1Char('/') + about);
    // There is a description exactly when the folder is not trusted.
    QCOMPARE(CFolderTrust::describe(finding).isEmpty(), finding.trusted());
}

void TstFolderTrust::privateFolder_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("examined");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason"); // what the runtime folders' guard logs
    // The trailing slash belongs to the case: the path is accepted with it and, in other rows,
    // without it.
    QTest::newRow("ours, 0700") << QStringList {"d run 700"} << "run/" << int(CFolderTrust::eTrusted) << "";
    QTest::newRow("ours, 0755") << QStringList {"d run 755"} << "run" << int(CFolderTrust::eNotPrivate)
                                << "the folder has mode 755, not 700";
    // The sticky bit alone is enough to fail: all mode bits are compared with 0700, not just those
    // of group and others.
    QTest::newRow("ours, 01700") << QStringList {"d run 1700"} << "run" << int(CFolderTrust::eNotPrivate)
                                 << "the folder has mode 1700, not 700";
    QTest::newRow("another user's")
        << QStringList {"d run 700 " + QString::number(cStranger)} << "run" << int(CFolderTrust::eOtherOwner)
        << QStringLiteral("the folder belongs to another user (uid %1)").arg(cStranger);
    // With a trailing slash the system would follow the link and report the private folder behind
    // it. The verdict shows that the slash is taken off before the path is examined.
    QTest::newRow("a link to a private folder")
        << QStringList {"d real 700", "l run real"} << "run/" << int(CFolderTrust::eLink)
        << "the folder is a symbolic link";
    QTest::newRow("a file") << QStringList {"f run"} << "run" << int(CFolderTrust::eNotFolder)
                            << "the folder is not a folder";
    // The second half is the system's own text for the error, so the row expects English messages.
    QTest::newRow("missing") << QStringList() << "run" << int(CFolderTrust::eCannotExamine)
                             << "cannot examine the folder: No such file or directory";
    QTest::newRow("relative") << QStringList() << "=run" << int(CFolderTrust::eNotAbsolute)
                              << "not an absolute path";
}

// Asks both CFolderTrust and the guard of the runtime folders about the same path, so the two
// cannot drift apart without a row failing.
void TstFolderTrust::privateFolder()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, examined);
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString unbuilt = buildLayout(folder, layout);
    QVERIFY2(unbuilt.isEmpty(), qPrintable(unbuilt));
    const QString path = examinedPath(folder, examined);
    QCOMPARE(int(CFolderTrust::examinePrivate(path).verdict), verdict);
    // The runtime folders' guard examines them so, and logs the same words as before.
    QString logged;
    QCOMPARE(CLocalSocketGuard::isPrivateFolder(path, &logged), verdict == CFolderTrust::eTrusted);
    // For the trusted row the reason is empty, so nothing may have been written to the text.
    QCOMPARE(logged, reason);
}

// Findings are filled in by hand and no folder is touched; only the wording is compared.
void TstFolderTrust::wordsForTheWindow()
{
    CFolderTrust::SFinding finding;
    // A finding as it is constructed counts as trusted and so has nothing to explain.
    QVERIFY(CFolderTrust::explain(finding).isEmpty());
    finding.verdict = CFolderTrust::eOtherOwner;
    // The "%1" in the name has to come out unchanged. Filling the text in several steps could take
    // it for a placeholder.
    finding.folder = QStringLiteral("/srv/%1 shared");
    QCOMPARE(
        CFolderTrust::explain(finding), QStringLiteral("The folder /srv/%1 shared belongs to another user."));
    finding.verdict = CFolderTrust::eWritableByOthers;
    QCOMPARE(CFolderTrust::explain(finding),
        QStringLiteral("Other users may write in the folder /srv/%1 shared."));
    finding.verdict = CFolderTrust::eNotAbsolute;
    finding.folder = QStringLiteral("../../x/");
    QCOMPARE(CFolderTrust::explain(finding), QStringLiteral("The path ../../x/ is not absolute."));
}

void TstFolderTrust::madeFolders_data()
{
    // The masks are octal, as a umask is written.
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
    // A folder asked for with 0700 comes out as 0500 under this mask (0700 without 0277), so the
    // expected 0700 is only reached when the mode is set after the folder is made.
    QTest::newRow("umask 277, the owner's write taken") << 0277;
}

// The folders made are the user's alone, whatever the umask, and those that were there keep
// their modes.
void TstFolderTrust::madeFolders()
{
    QFETCH(int, mask);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(build(folder, QStringLiteral("d there 755")));
    // The umask belongs to the whole process. It is set just around the one call and put back
    // before the first check, because a failing check leaves the method.
    const mode_t before = ::umask(mode_t(mask));
    // Starts at a value that is not success, so that the 0 compared below must have been written
    // by the call.
    int error = -1;
    const bool made = CFolderTrust::makeFolders(folder + QStringLiteral("/there/a/b/"), &error);
    ::umask(before);
    QVERIFY(made);
    QCOMPARE(error, 0);
    // The permission bits with the sticky and set-id bits, or -1 when nothing is there. lstat does
    // not follow a link, so a link in place of a folder would show its own mode.
    const auto mode = [&](const QString &relative) {
        struct stat info;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + relative);
        return ::lstat(path.constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    // The folder that was there before keeps 0755; both levels that were missing, and not just the
    // last, get 0700.
    QCOMPARE(mode(QStringLiteral("there")), 0755);
    QCOMPARE(mode(QStringLiteral("there/a")), 0700);
    QCOMPARE(mode(QStringLiteral("there/a/b")), 0700);
    // A file in the way is no folder; a relative path is refused.
    QVERIFY(build(folder, QStringLiteral("f there/file")));
    QVERIFY(!CFolderTrust::makeFolders(folder + QStringLiteral("/there/file/c"), &error));
    // The caller learns the system's error number: a path cannot go on below a file.
    QCOMPARE(error, ENOTDIR);
    QVERIFY(!CFolderTrust::makeFolders(QStringLiteral("relative/c"), &error));
}

// A folder a program is run from or through: up to the top (the home), only its owners may write
// it and every folder above, sticky bit or not; above the top, as above a space root.
void TstFolderTrust::programFolder_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("examined");
    QTest::addColumn<QString>("top");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("about"); // the folder the verdict names, relative; "-" none checked

    const int ok = CFolderTrust::eTrusted;
    const int other = CFolderTrust::eOtherOwner;
    const int writable = CFolderTrust::eWritableByOthers;
    const QString stranger = QString::number(cStranger);
    // The plain layout in which nothing is wrong. The rows that follow change one folder of it at
    // a time, so the finding can only name that one.
    const QStringList own = {"d home 755", "d home/.qv2 700", "d home/.qv2/mysql 700"};

    QTest::newRow("the user's own folders up to the home") << own << "home/.qv2/mysql"
                                                           << "home" << ok << "-";
    QTest::newRow("another user's mysql folder")
        << QStringList {"d home 755", "d home/.qv2 700", "d home/.qv2/mysql 755 " + stranger}
        << "home/.qv2/mysql"
        << "home" << other << "home/.qv2/mysql";
    QTest::newRow("another user's user folder")
        << QStringList {"d home 755", "d home/.qv2 755 " + stranger, "d home/.qv2/mysql 700"}
        << "home/.qv2/mysql"
        << "home" << other << "home/.qv2";
    // The top is itself examined by the strict rule, not only the folders below it.
    QTest::newRow("a home of another user")
        << QStringList {"d home 755 " + stranger, "d home/.qv2 700", "d home/.qv2/mysql 700"}
        << "home/.qv2/mysql"
        << "home" << other << "home";
    QTest::newRow("a user folder others may write")
        << QStringList {"d home 755", "d home/.qv2 777", "d home/.qv2/mysql 700"} << "home/.qv2/mysql"
        << "home" << writable << "home/.qv2";
    QTest::newRow("a user folder another group may write")
        << QStringList {"d home 755", "d home/.qv2 770 0 " + stranger, "d home/.qv2/mysql 700"}
        << "home/.qv2/mysql"
        << "home" << writable << "home/.qv2";
    // Mode 1777 on the top is refused although the sticky bit is set. The next row has the same
    // mode one level above the top, where it is accepted as for a space root.
    QTest::newRow("the sticky bit does not help up to the home")
        << QStringList {"d home 1777", "d home/.qv2 700", "d home/.qv2/mysql 700"} << "home/.qv2/mysql"
        << "home" << writable << "home";
    QTest::newRow("a sticky folder above the home")
        << QStringList {"d up 1777", "d up/home 700", "d up/home/.qv2 700"} << "up/home/.qv2"
        << "up/home" << ok << "-";
    // The examination does not end at the top: a folder above it that others may write and that is
    // not sticky still spoils the chain.
    QTest::newRow("a folder above the home others may write")
        << QStringList {"d up 777", "d up/home 700", "d up/home/.qv2 700"} << "up/home/.qv2"
        << "up/home" << writable << "up";
    // The way leads from "home/.qv2" to "home/elsewhere"; both the link and its target belong to
    // us, so it passes.
    QTest::newRow("a link of the user's to a folder of the user's")
        << QStringList {"d home 755", "d home/elsewhere 700", "l home/.qv2 home/elsewhere"} << "home/.qv2"
        << "home" << ok << "-";
    // The trailing slash must not hide the link: the finding names the link itself and not the
    // folder it leads to, which is in order.
    QTest::newRow("a link of another user's on the way")
        << QStringList {"d home 755", "d home/elsewhere 700", "l home/.qv2 home/elsewhere " + stranger}
        << "home/.qv2/"
        << "home" << other << "home/.qv2";
    QTest::newRow("a file") << QStringList {"d home 755", "f home/.qv2"} << "home/.qv2"
                            << "home" << int(CFolderTrust::eNotFolder) << "home/.qv2";
    // Unlike a space root, which may still have to be made, a program's folder must exist.
    QTest::newRow("missing") << QStringList {"d home 755"} << "home/.qv2"
                             << "home" << int(CFolderTrust::eCannotExamine) << "home/.qv2";
    QTest::newRow("relative") << QStringList() << "=home/.qv2"
                              << "home" << int(CFolderTrust::eNotAbsolute) << "-";
}

// Runs as spaceRoot does, with the top as a second path; that one is placed below the row's folder
// even where the examined path is relative.
void TstFolderTrust::programFolder()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, examined);
    QFETCH(QString, top);
    QFETCH(int, verdict);
    QFETCH(QString, about);
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString unbuilt = buildLayout(folder, layout);
    QVERIFY2(unbuilt.isEmpty(), qPrintable(unbuilt));
    const QString path = examinedPath(folder, examined);
    const CFolderTrust::SFinding finding
        = CFolderTrust::examineProgramFolder(path, folder + QLatin1Char('/') + top, true);
    QCOMPARE(int(finding.verdict), verdict);
    if (about != QLatin1String("-"))
        QCOMPARE(finding.folder, folder + QLatin1Char('/') + about);
    QCOMPARE(CFolderTrust::describe(finding).isEmpty(), finding.trusted());
}

namespace {

// A group of the system's own, made for one row and taken away after it.
class CTestGroup
{
public:
    // `members`: the users listed in it, comma-separated.
    explicit CTestGroup(const QString &members)
        : m_Name(QStringLiteral("qvtrust%1").arg(::getpid()))
    {
        // Clears away a group of this name that an earlier process with the same id may have left.
        // It fails when there is none, so its result is not looked at.
        QProcess::execute(QStringLiteral("groupdel"), {m_Name});
        // Any result but 0 counts as a failure, also that the tool could not be started; the group
        // id then keeps its invalid value.
        if (QProcess::execute(QStringLiteral("groupadd"), {m_Name}) != 0)
            return;
        // Set before the members are, so that the destructor removes the group even when listing
        // them fails.
        m_Made = true;
        if (!members.isEmpty()
            && QProcess::execute(QStringLiteral("gpasswd"), {QStringLiteral("-M"), members, m_Name}) != 0)
            return;
        // groupadd picks the id, so it is read back by name. The entry lies in storage that later
        // lookups reuse, hence the id is copied at once.
        if (const struct group *found = ::getgrnam(qPrintable(m_Name)))
            m_Gid = found->gr_gid;
    }
    ~CTestGroup()
    {
        // Removes only a group this object made itself, as the system's group list outlives the
        // process.
        if (m_Made)
            QProcess::execute(QStringLiteral("groupdel"), {m_Name});
    }
    // A copy would remove the group a second time, or while the first object still uses it.
    CTestGroup(const CTestGroup &) = delete;
    CTestGroup &operator=(const CTestGroup &) = delete;

    // True only when the group was made, its members were listed and its id was found; each
    // earlier failure leaves the id at -1.
    bool isValid() const { return m_Gid != gid_t(-1); }
    gid_t gid() const { return m_Gid; }

private:
    // Contains the process id, so that two runs at the same time do not take each other's group.
    QString m_Name;
    bool m_Made = false;
    gid_t m_Gid = gid_t(-1);
};

// Runs as a member of `group` (our effective group) while it lives.
class CAsGroup
{
public:
    explicit CAsGroup(gid_t group)
        : m_Old(::getegid())
        , m_Set(::setegid(group) == 0)
    {
    }
    // Goes back only if the change took place; otherwise the group was never left.
    ~CAsGroup()
    {
        if (m_Set)
            ::setegid(m_Old);
    }
    CAsGroup(const CAsGroup &) = delete;
    CAsGroup &operator=(const CAsGroup &) = delete;
    bool isValid() const { return m_Set; }

private:
    // Has to stay declared before m_Set: members are initialised in this order, and the old group
    // must be read before setegid changes it.
    gid_t m_Old;
    bool m_Set;
};

} // namespace

// Group write is the user's alone only where it is known that the group holds the user alone: the
// user's private group (named as the user, the user's primary group, no one else listed). Any other
// group may hold users a directory service does not list, or that a list cut short left out: a
// folder such a group may write is refused as one others may write, in a space root's chain and in
// a program's, also where the only member the group lists is the user.
void TstFolderTrust::sharedGroup_data()
{
    // "=own" stands for the private group of the user, "=unnamed" for an id without an entry;
    // anything else is the comma-separated member list of a group made for the row.
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("programFolder");
    QTest::addColumn<int>("verdict");
    const int open = int(CFolderTrust::eWritableByOthers);
    QTest::newRow("a space root, the user's private group") << "=own" << false << int(CFolderTrust::eTrusted);
    // The tests run as root, so a group that lists root lists just the user running them. That is
    // still refused, because the list need not be complete.
    QTest::newRow("a space root, a group that lists us alone") << "root" << false << open;
    QTest::newRow("a space root, a group of no listed member") << "" << false << open;
    // With no entry there is nothing to tell who belongs to the group, which counts as shared.
    QTest::newRow("a space root, a group no entry names") << "=unnamed" << false << open;
    QTest::newRow("a space root, a group shared with another user") << "root,nobody" << false << open;
    QTest::newRow("a program folder, the user's private group")
        << "=own" << true << int(CFolderTrust::eTrusted);
    QTest::newRow("a program folder, a group that lists us alone") << "root" << true << open;
    QTest::newRow("a program folder, a group shared with another user") << "root,nobody" << true << open;
}

void TstFolderTrust::sharedGroup()
{
    QFETCH(QString, group);
    QFETCH(bool, programFolder);
    QFETCH(int, verdict);
    // Filled only where a row needs a new group. It stands first, so it is destroyed last, after
    // the effective group has been put back.
    std::unique_ptr<CTestGroup> made;
    gid_t gid = gid_t(-1);
    if (group == QLatin1String("=own")) {
        const struct passwd *user = ::getpwuid(::geteuid());
        const struct group *own = user ? ::getgrgid(user->pw_gid) : nullptr;
        // The same conditions under which a group counts as private: it has an entry, is named as
        // the user and lists no member. On a system without such a group the row has nothing to
        // show and is skipped.
        if (!own || std::strcmp(own->gr_name, user->pw_name) != 0 || (own->gr_mem && own->gr_mem[0]))
            QSKIP("the user has no private group of its own");
        gid = user->pw_gid;
    } else if (group == QLatin1String("=unnamed")) {
        gid = 54329;
        // The row needs an id no entry names, so it is skipped where the system happens to use
        // this one.
        if (::getgrgid(gid))
            QSKIP("the group id is named here");
    } else {
        made.reset(new CTestGroup(group));
        QVERIFY2(made->isValid(), "groupadd or gpasswd failed");
        gid = made->gid();
    }
    const QString folder = rowFolder();
    QVERIFY(!folder.isEmpty());
    const QString base = folder + QStringLiteral("/base");
    QVERIFY(QDir().mkpath(base));
    QVERIFY(::chown(QFile::encodeName(base).constData(), ::geteuid(), gid) == 0);
    // Others have no rights at all, so the group's write bit alone decides the verdict.
    QVERIFY(::chmod(QFile::encodeName(base).constData(), 0770) == 0);
    // Makes the folder's group our own effective group. A check that merely compared the two would
    // trust every row; the expected refusals show that more is asked.
    const CAsGroup as(gid);
    QVERIFY(as.isValid());
    // As a program's folder "base" is examined directly and is its own top; as a space's it is the
    // parent of a root that does not exist yet. In both cases it is the folder to be named.
    const CFolderTrust::SFinding finding = programFolder
        ? CFolderTrust::examineProgramFolder(base, base, true)
        : CFolderTrust::examineSpaceRoot(base + QStringLiteral("/Space"));
    QCOMPARE(int(finding.verdict), verdict);
    if (verdict != CFolderTrust::eTrusted)
        QCOMPARE(finding.folder, base);
}

QTEST_GUILESS_MAIN(TstFolderTrust)
#include "tst_foldertrust.moc"

/*
 * Checks how the database server is launched and shut down: the argument lists, the link to the
 * server program, the programs and option file that may be used, the environment and the file
 * modes. Tests with a _data function run once per row of its table, and the row's columns are
 * fetched by name. HOME is pointed at a private folder before the first test, so what is built
 * from the global data stays away from the person's own files. Files are laid out in temporary
 * folders, and rows that need a second owner are skipped unless root runs them. The final test
 * installs a data folder, starts a real server with the built lines and stops it again.
 */
#include "IniFile/CDatabaseIniFile.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "app/CDataBase_unix.h"
#include "system/CProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <climits>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared as a metatype so that QVariant can hold it, which addColumn<Input> and QFETCH(Input,
// ...) need. The declaration has to stand outside a namespace, hence its place above the anonymous
// one.
typedef CDataBasePrivate::_CommandLineInput_ Input;
Q_DECLARE_METATYPE(Input)

namespace {

// Used as user id and group id alike. It goes to the kernel as a number, so no account lookup
// takes part.
const uid_t cStranger = 65534;

// Uses lchown so that a link itself changes hands. With chown, a row whose link leads to /bin/true
// would give that system program away instead. Giving a file to another user needs root, so
// callers skip their rows beforehand.
bool giveToStranger(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), cStranger, cStranger) == 0;
}

// What stands at a path, looked at itself: its kind, owner, mode, and what a link leads to or a
// file holds.
QString standing(const QString &path)
{
    // With lstat a dangling link is still reported as a link. With stat it would read as
    // "nothing", and a refusal that removed it would go unnoticed.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    const QString kind = S_ISLNK(info.st_mode) ? QStringLiteral("link to ") + QFile::symLinkTarget(path)
        : S_ISDIR(info.st_mode)                ? QStringLiteral("folder")
                                               : QStringLiteral("file ") + TestSupport::readFile(path);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky;
    // the mode is printed in octal. A folder of root's with 0755 gives "folder uid 0 mode 755".
    return QStringLiteral("%1 uid %2 mode %3").arg(kind).arg(info.st_uid).arg(info.st_mode & 07777, 0, 8);
}

} // namespace

// The database server's command lines: a table of expected argument lists,
// the lines built from the global data of a private home folder, and one
// real start and stop of the server with them.
class tst_DbCommandLines : public QObject
{
    Q_OBJECT

private:
    // A member, not a local of initTestCase, because HOME names this folder for the rest of the
    // run.
    TestSupport::TempDir m_Home;

    // The starting point for the table rows, which then change single fields. Folders end in a
    // slash here, while the expected --ledir and --datadir have none. withPort, runAsRoot and
    // pluginFolder are not set, so the "socket only" row also checks what their defaults lead to.
    static Input baseInput(const QString &home)
    {
        Input in;
        in.programFolder = home + QStringLiteral("/.qv2/mysql/");
        in.serverName = QStringLiteral("Quorvex2Database");
        in.launcher = QStringLiteral("/usr/bin/mysqld_safe");
        in.adminProgram = QStringLiteral("/usr/bin/mariadb-admin");
        in.optionFile = home + QStringLiteral("/.qv2/mysql/qvstart.ini");
        in.dataFolder = home + QStringLiteral("/.qv2/mysql/data/");
        in.installBase = QStringLiteral("/usr");
        in.logFileName = QStringLiteral("Quorvex2DataBase.err");
        in.pidFile = home + QStringLiteral("/.qv2/mysql/data/Quorvex2Database.pid");
        in.socketName = QStringLiteral("mysql.sock");
        in.adminUser = QStringLiteral("root");
        // Set although withPort is not: a port number alone must not open networking, as "socket
        // only" still expects --skip-networking.
        in.port = 3333;
        return in;
    }

private slots:
    void initTestCase()
    {
        // The global data and the settings find everything below HOME.
        QVERIFY(m_Home.isValid());
        // Qt Test calls initTestCase once before the test functions, so HOME is in place before
        // fromGlobalData asks for the global data.
        qputenv("HOME", QFile::encodeName(m_Home.path()));
        // Set as well, because a value inherited from the session would take precedence over the
        // .config folder below HOME.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral(".config"))));
    }

    void table_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("adminParams");

        const QString h = QStringLiteral("/home/u");
        // Shared by the rows that keep the plain home folder: the shutdown goes through the
        // socket, so a port, a plug-in folder or running as root changes nothing in it.
        const QStringList admin = {QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("-S"),
            QStringLiteral("/home/u/.qv2/mysql/data/mysql.sock"), QStringLiteral("shutdown")};
        // The order counts, since the lists are compared element by element, and MariaDB's
        // programs accept --defaults-file only as the first argument. The rows below also rely on
        // positions: index 2 is the networking choice, 6 is --basedir and 7 is --pid-file.
        const QStringList socketOnly = {QStringLiteral("--defaults-file=/home/u/.qv2/mysql/qvstart.ini"),
            QStringLiteral("--mysqld=Quorvex2Database"), QStringLiteral("--skip-networking"),
            QStringLiteral("--log-error=Quorvex2DataBase.err"), QStringLiteral("--ledir=/home/u/.qv2/mysql"),
            QStringLiteral("--datadir=/home/u/.qv2/mysql/data"), QStringLiteral("--basedir=/usr"),
            QStringLiteral("--pid-file=/home/u/.qv2/mysql/data/Quorvex2Database.pid"),
            QStringLiteral("--socket=/home/u/.qv2/mysql/data/mysql.sock")};
        QTest::newRow("socket only") << baseInput(h) << socketOnly << admin;

        Input port = baseInput(h);
        port.withPort = true;
        QStringList withPort = socketOnly;
        // The port takes the place of --skip-networking at index 2; the socket argument stays, so
        // the server listens on both.
        withPort[2] = QStringLiteral("--port=3333");
        QTest::newRow("port") << port << withPort << admin;

        // The plug-ins come from the folder the start checked, whatever an option names.
        Input plugins = baseInput(h);
        plugins.pluginFolder = QStringLiteral("/usr/lib/mysql/plugin");
        QStringList withPlugins = socketOnly;
        // Goes in between --basedir at index 6 and --pid-file, which moves from 7 to 8.
        withPlugins.insert(7, QStringLiteral("--plugin-dir=/usr/lib/mysql/plugin"));
        QTest::newRow("plug-in folder") << plugins << withPlugins << admin;

        Input root = baseInput(h);
        root.runAsRoot = true;
        // Appended as the last element, to a copy because the shared list is const. The server
        // refuses to run as root unless it is told so with this option.
        QTest::newRow("as root") << root << (QStringList(socketOnly) << QStringLiteral("--user=root"))
                                 << admin;

        // Each argument is one element, blanks and quotes included.
        const QString odd = QStringLiteral("/home/Ann O'Neil \"x\"");
        // The folder holds a blank, an apostrophe and double quotes, and the expected arguments
        // carry them unescaped, because the list is meant for a process and not for a shell.
        Input blanks = baseInput(odd);
        // A user name that looks like an option with a value must stay one element behind -u and
        // not be split at its blank.
        blanks.adminUser = QStringLiteral("-p secret");
        QTest::newRow("blanks")
            << blanks
            << (QStringList() << QStringLiteral("--defaults-file=%1/.qv2/mysql/qvstart.ini").arg(odd)
                              << QStringLiteral("--mysqld=Quorvex2Database")
                              << QStringLiteral("--skip-networking")
                              << QStringLiteral("--log-error=Quorvex2DataBase.err")
                              << QStringLiteral("--ledir=%1/.qv2/mysql").arg(odd)
                              << QStringLiteral("--datadir=%1/.qv2/mysql/data").arg(odd)
                              << QStringLiteral("--basedir=/usr")
                              << QStringLiteral("--pid-file=%1/.qv2/mysql/data/Quorvex2Database.pid").arg(odd)
                              << QStringLiteral("--socket=%1/.qv2/mysql/data/mysql.sock").arg(odd))
            << (QStringList() << QStringLiteral("-u") << QStringLiteral("-p secret") << QStringLiteral("-S")
                              << QStringLiteral("%1/.qv2/mysql/data/mysql.sock").arg(odd)
                              << QStringLiteral("shutdown"));
    }
    void table()
    {
        QFETCH(Input, input);
        QFETCH(QStringList, params);
        QFETCH(QStringList, adminParams);
        // Building the object from an Input fills in the lines without a database object behind
        // it, which the null check confirms.
        CDataBasePrivate lines(input);
        QVERIFY(lines.m_DataBase == nullptr);
        QCOMPARE(lines.m_MysqlProgram, input.programFolder + QStringLiteral("Quorvex2Database"));
        // The launcher is the program that gets started; the server's own name reaches it through
        // --ledir and --mysqld, which together lead to m_MysqlProgram.
        QCOMPARE(lines.m_MysqlSafeProgram, input.launcher);
        QCOMPARE(lines.m_MysqlWorkingDir, input.programFolder);
        QCOMPARE(lines.m_MysqlParams, params);
        QCOMPARE(lines.m_MysqlAdminProgram, input.adminProgram);
        QCOMPARE(lines.m_MysqlAdminWorkingDir, input.programFolder);
        QVERIFY(lines.m_MysqlAdminWorkingDir.endsWith(QLatin1Char('/')));
        QCOMPARE(lines.m_MysqlAdminParams, adminParams);
    }

    // From the global data and the settings of the private home folder.
    void fromGlobalData()
    {
        CGlobalData *data = QV2GlobalData();
        const QString folder = data->getMysqlFolderUser(true);
        // A failed QVERIFY returns from the function, so the test ends here, before it writes
        // settings, if the folder is not below the private home.
        QVERIFY(folder.startsWith(m_Home.path()));
        const QString dataFolder = data->getMysqlDataPathUser(true);

        CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
        // Both passes write to the same settings instance, so the second also shows that a changed
        // setting replaces the earlier one. The lines are built anew after the write, since an
        // object made before it could not show the change.
        for (const bool withPort : {false, true}) {
            QMap<QString, QVariant> communication;
            communication.insert(QStringLiteral("startDBWithPort"), withPort);
            settings->writeUiSettings(QStringLiteral("communication"), communication);
            CDataBasePrivate lines;
            QCOMPARE(lines.m_MysqlProgram, folder + QStringLiteral("Quorvex2Database"));
            QCOMPARE(lines.m_MysqlWorkingDir, folder);
            // value() gives an empty string when the list is too short, so a missing argument
            // fails the comparison, where an index operator would run past the end.
            QCOMPARE(lines.m_MysqlParams.value(0),
                QStringLiteral("--defaults-file=") + data->getMysqlIniFileName(true));
            QCOMPARE(lines.m_MysqlParams.value(1), QStringLiteral("--mysqld=Quorvex2Database"));
            QCOMPARE(lines.m_MysqlParams.value(2),
                withPort ? QStringLiteral("--port=3333") : QStringLiteral("--skip-networking"));
            // The two arguments exclude each other: with a port, --skip-networking must be gone,
            // and without one, --port=3333 must be.
            QVERIFY(!lines.m_MysqlParams.contains(
                withPort ? QStringLiteral("--skip-networking") : QStringLiteral("--port=3333")));
            // The global data's folder ends in a slash and the argument does not: ".../mysql/" is
            // expected as "--ledir=.../mysql".
            QCOMPARE(
                lines.m_MysqlParams.value(4), QStringLiteral("--ledir=") + folder.left(folder.size() - 1));
            QCOMPARE(lines.m_MysqlParams.value(5),
                QStringLiteral("--datadir=") + dataFolder.left(dataFolder.size() - 1));
            // Compares two booleans, so it fails both when root lacks the argument and when an
            // ordinary user gets it.
            QCOMPARE(lines.m_MysqlParams.contains(QStringLiteral("--user=root")), ::geteuid() == 0);
            QCOMPARE(lines.m_MysqlAdminParams,
                QStringList() << QStringLiteral("-u") << QStringLiteral("root") << QStringLiteral("-S")
                              << dataFolder + QStringLiteral("mysql.sock") << QStringLiteral("shutdown"));

            // Without a server program on the machine there is nothing to link to, so the link is
            // checked only where one is found. It must then already stand at the server's name,
            // though the test itself does not ask for it.
            const QString server = CDataBasePrivate::findServerBinary();
            if (!server.isEmpty()) {
                const QFileInfo link(lines.m_MysqlProgram);
                QVERIFY(link.isSymLink());
                QCOMPARE(link.symLinkTarget(), server);
            }
        }
    }

    void serverLink()
    {
        TestSupport::TempDir dir;
        const QString link = dir.filePath(QStringLiteral("mysql/Quorvex2Database"));
        // The folder "mysql" does not exist yet, so this call also has to create it.
        QVERIFY(CDataBasePrivate::ensureServerLink(link, QStringLiteral("/bin/true")));
        QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/bin/true"));
        QVERIFY(CDataBasePrivate::ensureServerLink(link, QStringLiteral("/bin/false"))); // repaired
        QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/bin/false"));
        const QString file = dir.filePath(QStringLiteral("plain"));
        QVERIFY(TestSupport::writeFile(file, "mine"));
        QVERIFY(!CDataBasePrivate::ensureServerLink(file, QStringLiteral("/bin/true"))); // never replaced
        QCOMPARE(TestSupport::readFile(file), QByteArray("mine"));
        // An empty link path or an empty server path is refused, the second even though a good
        // link already stands there.
        QVERIFY(!CDataBasePrivate::ensureServerLink(QString(), QStringLiteral("/bin/true")));
        QVERIFY(!CDataBasePrivate::ensureServerLink(link, QString()));
    }

    // Only a link of ours is made anew; whatever else stands at the server's name is refused and
    // left as it is.
    void serverLinkRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("strangers");
        // "made" is both the expected return value and the choice between the two sets of checks
        // at the end of the test.
        QTest::addColumn<bool>("made");
        QTest::newRow("nothing there") << "none" << false << true;
        QTest::newRow("a dangling link of the user's") << "dangling" << false << true;
        QTest::newRow("a link of the user's to another program") << "other program" << false << true;
        QTest::newRow("a file of the user's") << "file" << false << false;
        QTest::newRow("a folder") << "folder" << false << false;
        QTest::newRow("a file of another user") << "file" << true << false;
        // The target would be right here, but the link's owner decides: whoever owns the link
        // could point it elsewhere later.
        QTest::newRow("a link of another user to the server") << "server" << true << false;
        QTest::newRow("a link of another user to another program") << "other program" << true << false;
    }
    void serverLinkRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(bool, strangers);
        QFETCH(bool, made);
        if (strangers && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        TestSupport::TempDir dir;
        const QString link = dir.filePath(QStringLiteral("mysql/Quorvex2Database"));
        const QString server = QStringLiteral("/bin/true");
        // symlink() creates no folders, so the parent has to be there before the row's object is
        // laid out.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("mysql"))));
        const QByteArray native = QFile::encodeName(link);
        // "none" matches no branch and leaves the name free. "gone" is not created, which makes
        // that link dangle.
        if (kind == QLatin1String("dangling"))
            QVERIFY(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("gone"))).constData(),
                        native.constData())
                == 0);
        else if (kind == QLatin1String("other program"))
            QVERIFY(::symlink("/bin/false", native.constData()) == 0);
        else if (kind == QLatin1String("server"))
            QVERIFY(::symlink("/bin/true", native.constData()) == 0);
        else if (kind == QLatin1String("file"))
            QVERIFY(TestSupport::writeFile(link, "#!/bin/sh\n"));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(link));
        // Comes after the object is made and before its state is recorded, so that the new owner
        // is part of what must stay unchanged.
        if (strangers)
            QVERIFY(giveToStranger(link));
        const QString before = standing(link);

        QCOMPARE(CDataBasePrivate::ensureServerLink(link, server), made);
        if (made) {
            struct stat info;
            // Looks at the link itself. A plain stat would report the owner of /bin/true, which
            // says nothing about who made the link.
            QVERIFY(::lstat(native.constData(), &info) == 0);
            QVERIFY(S_ISLNK(info.st_mode));
            QCOMPARE(info.st_uid, ::geteuid());
            QCOMPARE(QFile::symLinkTarget(link), server);
        } else {
            // A refusal must leave kind, target or content, owner and mode as they were, so
            // returning false is not enough.
            QCOMPARE(standing(link), before);
        }
    }

    // A program of the system's own: root's, in root's folders, through root's links, writable by no
    // one else. The tests run as root: "another user" is `nobody`, "others may write" a mode.
    void systemProgram_data()
    {
        QTest::addColumn<QString>("layout"); // what the row makes below its folder, or "-"
        QTest::addColumn<QString>("program"); // relative to the row's folder; "=" starts an absolute path
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("resolved"); // absolute, or relative to the row's folder; "-" unchecked

        QTest::newRow("the system's server program")
            << "-"
            << "=/usr/sbin/mariadbd" << true << "=/usr/sbin/mariadbd";
        // The resolved path is the file at the end of the link, not the name that was asked for.
        QTest::newRow("the launcher, through the system's link")
            << "-"
            << "=/usr/bin/mysqld_safe" << true << "=/usr/bin/mariadbd-safe";
        QTest::newRow("root's program in root's folder") << "root program"
                                                         << "bin/program" << true << "bin/program";
        QTest::newRow("a program of another user") << "strangers program"
                                                   << "bin/program" << false << "-";
        QTest::newRow("a folder of another user") << "strangers folder"
                                                  << "bin/program" << false << "-";
        // A shared sticky folder (/tmp) above root's folder lets no one else move it away.
        QTest::newRow("root's folder in a shared sticky folder") << "sticky above"
                                                                 << "bin/program" << true << "bin/program";
        QTest::newRow("a folder others may write") << "open folder"
                                                   << "bin/program" << false << "-";
        // Sticky keeps others from renaming or removing the program, but they can still put new
        // files beside it, so the folder that holds the program gets no exception. The row above
        // differs in that the sticky folder is a parent.
        QTest::newRow("a sticky folder others may write") << "sticky folder"
                                                          << "bin/program" << false << "-";
        QTest::newRow("a program others may write") << "open program"
                                                    << "bin/program" << false << "-";
        // The link leads to the program the first row accepts, so what differs is the owner of the
        // link.
        QTest::newRow("a link of another user to the server program") << "strangers link"
                                                                      << "bin/link" << false << "-";
        QTest::newRow("root's link into a folder of another user") << "link into strangers folder"
                                                                   << "bin/link" << false << "-";
        QTest::newRow("a file that is not executable") << "not executable"
                                                       << "bin/program" << false << "-";
        // A folder has execute bits too, so a check of the mode alone would let it through.
        QTest::newRow("a folder") << "root program"
                                  << "bin" << false << "-";
        QTest::newRow("missing") << "root program"
                                 << "bin/none" << false << "-";
        // The "=" is cut off and "usr/sbin/mariadbd" is passed on as it stands. Without the mark,
        // the row's folder would be put in front and the path would be absolute.
        QTest::newRow("relative") << "-"
                                  << "=usr/sbin/mariadbd" << false << "-";
    }
    void systemProgram()
    {
        QFETCH(QString, layout);
        QFETCH(QString, program);
        QFETCH(bool, accepted);
        QFETCH(QString, resolved);
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/mariadbd")))
            QSKIP("MariaDB is not installed");
        // Rows with the layout "-" look at installed programs and create nothing, so they run for
        // an ordinary user as well.
        if (layout != QLatin1String("-") && ::geteuid() != 0)
            QSKIP("root's and another user's files need root");
        TestSupport::TempDir dir;
        // Starts the row's folder at 0700, so that a refusal comes from what the layout changes
        // further down and not from the parent.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString file = bin + QStringLiteral("/program");
        const QString link = bin + QStringLiteral("/link");
        if (layout != QLatin1String("-")) {
            QVERIFY(QDir().mkpath(bin));
            // The modes are set explicitly because those of new folders and files depend on the
            // umask of whoever runs the tests.
            QVERIFY(::chmod(QFile::encodeName(bin).constData(), 0755) == 0);
            QVERIFY(TestSupport::writeFile(file, "#!/bin/sh\n"));
            QVERIFY(::chmod(QFile::encodeName(file).constData(),
                        layout == QLatin1String("not executable") ? 0644 : 0755)
                == 0);
        }
        // Starts from root's 0755 folder with a program in it and spoils or varies one thing per
        // layout. "root program" and "not executable" match no branch, as they are complete by
        // now. Mode 0757 lets others write but not the group, so the check has to look at the bits
        // for others too.
        if (layout == QLatin1String("strangers program"))
            QVERIFY(giveToStranger(file));
        else if (layout == QLatin1String("strangers folder"))
            QVERIFY(giveToStranger(bin));
        else if (layout == QLatin1String("open folder"))
            QVERIFY(::chmod(QFile::encodeName(bin).constData(), 0777) == 0);
        else if (layout == QLatin1String("sticky folder"))
            QVERIFY(::chmod(QFile::encodeName(bin).constData(), 01777) == 0);
        else if (layout == QLatin1String("sticky above"))
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 01777) == 0);
        else if (layout == QLatin1String("open program"))
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0757) == 0);
        else if (layout == QLatin1String("strangers link")) {
            QVERIFY(::symlink("/usr/sbin/mariadbd", QFile::encodeName(link).constData()) == 0);
            QVERIFY(giveToStranger(link));
        } else if (layout == QLatin1String("link into strangers folder")) {
            const QString strangers = dir.filePath(QStringLiteral("strangers"));
            QVERIFY(QDir().mkpath(strangers));
            QVERIFY(TestSupport::writeFile(strangers + QStringLiteral("/program"), "#!/bin/sh\n"));
            QVERIFY(
                ::chmod(QFile::encodeName(strangers + QStringLiteral("/program")).constData(), 0755) == 0);
            // Changes the folder alone; the program inside stays root's with mode 0755. The
            // refusal therefore has to come from checking the folders on the link's target side,
            // not just those around the link.
            QVERIFY(giveToStranger(strangers));
            QVERIFY(::symlink(QFile::encodeName(strangers + QStringLiteral("/program")).constData(),
                        QFile::encodeName(link).constData())
                == 0);
        }
        // Turns a table entry into a path: "=/usr/sbin/mariadbd" becomes "/usr/sbin/mariadbd",
        // while "bin/program" is looked for below the row's temporary folder.
        const auto path = [&dir](const QString &relative) {
            return relative.startsWith(QLatin1Char('=')) ? relative.mid(1)
                                                         : QDir(dir.path()).filePath(relative);
        };
        QString why;
        QString found;
        QCOMPARE(CDataBasePrivate::isSystemProgram(path(program), &why, &found), accepted);
        // A reason is given exactly when the program is refused; an accepted one must leave the
        // text empty.
        QCOMPARE(why.isEmpty(), accepted);
        if (resolved != QLatin1String("-"))
            QCOMPARE(found, path(resolved));
    }

    // What the launcher and the install tool get: the system's search path, nothing that names
    // other folders or programs for them, and the modes the server makes its files with.
    void serverEnvironment()
    {
        // Kept so that it can be put back: startAndStop later searches PATH for the install tool.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/tmp/anyones:/usr/bin");
        qputenv("MY_BASEDIR_VERSION", "/tmp/anyones");
        qputenv("MYSQLD_BOOTSTRAP", "/tmp/anyones/server");
        qputenv("LD_PRELOAD", "/tmp/anyones/library.so");
        qputenv("LANG", "de_DE.UTF-8");
        const QProcessEnvironment environment = CDataBasePrivate::serverEnvironment();
        // Put back before the first comparison, because a failing QCOMPARE returns at once and
        // would leave LD_PRELOAD and the others set for the tests that follow.
        qputenv("PATH", path);
        qunsetenv("MY_BASEDIR_VERSION");
        qunsetenv("MYSQLD_BOOTSTRAP");
        qunsetenv("LD_PRELOAD");
        // A fixed list is expected, not the caller's PATH with parts removed: "/tmp/anyones" is
        // gone, and /usr/sbin is there although the caller did not have it.
        QCOMPARE(environment.value(QStringLiteral("PATH")), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        for (const char *name : {"MY_BASEDIR_VERSION", "MYSQLD_BOOTSTRAP", "LD_PRELOAD"})
            QVERIFY2(!environment.contains(QLatin1String(name)), name);
        // HOME and LANG are passed through from the caller, so the environment is not simply
        // emptied.
        QCOMPARE(environment.value(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
        QCOMPARE(environment.value(QStringLiteral("LANG")), QStringLiteral("de_DE.UTF-8"));
        // Despite their names, the server takes these as the modes themselves, not as bits to
        // remove: files get 0600 and folders 0700. The leading zero marks them as octal.
        QCOMPARE(environment.value(QStringLiteral("UMASK")), QStringLiteral("0600"));
        QCOMPARE(environment.value(QStringLiteral("UMASK_DIR")), QStringLiteral("0700"));
    }

    // The option file is handed to the launcher only when it is the user's own file and names no
    // other option file and nothing the launcher would run or load.
    void optionFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        // The accepted content that the other rows add one line to, so that a refusal can be
        // traced to that line.
        const QByteArray own = "[mysqld]\nsocket='/home/u/.qv2/mysql/data/mysql.sock'\nbasedir='/usr'\n"
                               "tmpdir='/home/u/.qv2/mysql/tmp'\n";
        QTest::newRow("what the program writes") << "file" << own << true;
        QTest::newRow("a comment naming a library") << "file" << own + "# malloc-lib=/tmp/x.so\n" << true;
        // Option names must be compared whole: "mysqld_x" is accepted while "mysqld" is refused,
        // so a test for the beginning of the name would be wrong.
        QTest::newRow("an option of the server that starts alike") << "file" << own + "mysqld_x=1\n" << true;
        QTest::newRow("an include line") << "file" << own + "!include /tmp/anyones.cnf\n" << false;
        // Blanks before the "!" and a place ahead of the first section must not hide the line.
        QTest::newRow("an include folder line") << "file"
                                                << "  !includedir /tmp/anyones\n" + own << false;
        QTest::newRow("a library to preload") << "file" << own + "[mysqld_safe]\nmalloc-lib = /tmp/x.so\n"
                                              << false;
        // MariaDB reads "-" and "_" in option names alike and lets "loose" stand in front, so this
        // spelling has to be recognised as crash-script.
        QTest::newRow("a script after a crash, loose") << "file" << own + "loose_crash_script=/tmp/x\n"
                                                       << false;
        // Written in capitals to check that the name is matched whatever its case.
        QTest::newRow("the server program") << "file" << own + "MYSQLD=/tmp/x\n" << false;
        QTest::newRow("the server's folder") << "file" << own + "ledir=/tmp\n" << false;
        QTest::newRow("a link to the user's own file") << "link" << own << false;
        QTest::newRow("a file of another user") << "strangers" << own << false;
        // Owner, content and type are all fine here; what gives the file away is its link count of
        // 2.
        QTest::newRow("a file another name leads to") << "hardlink" << own << false;
        QTest::newRow("a folder") << "folder" << QByteArray() << false;
        QTest::newRow("missing") << "none" << QByteArray() << false;
    }
    void optionFile()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        if (kind == QLatin1String("strangers") && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        TestSupport::TempDir dir;
        const QString file = dir.filePath(QStringLiteral("qvstart.ini"));
        const QString real = dir.filePath(QStringLiteral("real.ini"));
        if (kind == QLatin1String("link")) {
            QVERIFY(TestSupport::writeFile(real, content));
            QVERIFY(QFile::link(real, file));
        } else if (kind == QLatin1String("hardlink")) {
            QVERIFY(TestSupport::writeFile(real, content));
            QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(file).constData()), 0);
        } else if (kind == QLatin1String("folder")) {
            // A folder stands at the file's own name, so the path exists but there is no regular
            // file to read.
            QVERIFY(QDir().mkpath(file));
        } else if (kind != QLatin1String("none")) {
            QVERIFY(TestSupport::writeFile(file, content));
            if (kind == QLatin1String("strangers"))
                QVERIFY(giveToStranger(file));
        }
        QString why;
        QCOMPARE(CDatabaseIniFile::checkOptionFile(file, &why), accepted);
        QCOMPARE(why.isEmpty(), accepted);
        // The reason has to name the file, so that whoever reads it knows which one to look at.
        if (!accepted)
            QVERIFY2(why.contains(file), qPrintable(why));
    }

    // The mend of the server's files works on what it opened: a file another name leads to (a hard
    // link another user planted while the folder stood open, to a file of the person's that it may
    // write) and what a link leads to keep their modes; the tree's own files are made private.
    void treeMadePrivate()
    {
        if (::geteuid() != 0)
            QSKIP("linking as another user needs root");
        TestSupport::TempDir dir;
        const QString tree = dir.filePath(QStringLiteral("mysql"));
        const QString outside = dir.filePath(QStringLiteral("person.txt"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/data")));
        QVERIFY(TestSupport::writeFile(outside, "the person's"));
        QVERIFY(TestSupport::writeFile(tree + QStringLiteral("/data/own.log"), "ours"));
        // The outside file is open to others on purpose: Linux may forbid a hard link to someone
        // else's file that the linking user cannot read and write, and the planting below would
        // then fail.
        for (const QString &path : {outside, tree + QStringLiteral("/data/own.log")})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        // The other user needs to pass through this folder to reach the tree, and write access in
        // "data" to create a name there.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(tree).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(tree + QStringLiteral("/data")).constData(), 0777) == 0);
        // Both paths are converted before the fork, so the child has nothing left to do but system
        // calls.
        const QByteArray from = QFile::encodeName(outside);
        const QByteArray linked = QFile::encodeName(tree + QStringLiteral("/data/planted.err"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed.
            if (::setgroups(0, nullptr) != 0 || ::setgid(cStranger) != 0 || ::setuid(cStranger) != 0)
                ::_exit(2);
            ::_exit(::link(from.constData(), linked.constData()) == 0 ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Gives the outside file a second way in, so the tree now leads to it by a hard link and
        // by a symbolic link.
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/data/pointer")));
        // The server's socket, open to all: mended as what it is, never by its name.
        const QString socketPath = tree + QStringLiteral("/data/s.sock");
        QVERIFY(TestSupport::bindSocketAt(socketPath));
        QCOMPARE(::chmod(QFile::encodeName(socketPath).constData(), 0777), 0);

        // At least four things have to be mended: the tree's folder, "data", own.log and the
        // socket.
        QVERIFY(CDataBasePrivate::makeTreePrivate(tree) >= 4);
        // Still 0666 although two names in the tree lead to it; a change made through either would
        // show here, since a hard link shares its mode with the file.
        QCOMPARE(TestSupport::fileMode(outside), 0666);
        QCOMPARE(TestSupport::readFile(outside), QByteArray("the person's"));
        QCOMPARE(TestSupport::fileMode(tree), 0700);
        QCOMPARE(TestSupport::fileMode(tree + QStringLiteral("/data")), 0700);
        QCOMPARE(TestSupport::fileMode(tree + QStringLiteral("/data/own.log")), 0600);
        // From 0777 to 0700: the socket keeps the owner's execute bit, unlike own.log, which ends
        // at 0600.
        QCOMPARE(TestSupport::fileMode(socketPath), 0700);
    }

    // The lines really start and stop the server, from a folder with a blank.
    void startAndStop()
    {
        const QString installDb = QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db"));
        if (CDataBasePrivate::findServerBinary().isEmpty() || installDb.isEmpty())
            QSKIP("MariaDB is not installed");
        TestSupport::TempDir dir;
        // Takes the launcher, the admin program and the install folder found on this machine, then
        // moves the files the server works with into the temporary folder.
        Input input = CDataBasePrivate::inputFromGlobalData();
        const QString base = dir.filePath(QStringLiteral("a b/"));
        input.programFolder = base + QStringLiteral("mysql/");
        input.optionFile = input.programFolder + QStringLiteral("qvstart.ini");
        // mariadb-install-db itself cannot take a blank in its data folder.
        input.dataFolder = dir.filePath(QStringLiteral("data/"));
        input.pidFile = input.dataFolder + QStringLiteral("Quorvex2Database.pid");
        input.withPort = false;
        // A Unix socket address holds about 108 bytes on Linux, so a deep temporary folder would
        // keep the server from starting. This fails early with a clear message.
        QVERIFY2((input.dataFolder + input.socketName).size() < 100, "socket path too long");
        // Comes before the option file is written, because it also creates the program folder that
        // the file goes into.
        QVERIFY(CDataBasePrivate::ensureServerLink(
            input.programFolder + input.serverName, CDataBasePrivate::findServerBinary()));
        QVERIFY(TestSupport::writeFile(input.optionFile, "[mysqld]\n"));
        QVERIFY(QDir().mkpath(input.dataFolder));

        QProcess install;
        // --no-defaults has to come first and keeps the machine's option files out of the install.
        // The "normal" method gives a root account without a password, which the admin program
        // needs, as its arguments carry none.
        QStringList installArgs
            = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + input.dataFolder,
                QStringLiteral("--auth-root-authentication-method=normal"),
                // never the shared /tmp: parallel installs clean up each other's files there
                QStringLiteral("--tmpdir=") + dir.path()};
        if (::geteuid() == 0)
            installArgs << QStringLiteral("--user=root");
        install.start(installDb, installArgs);
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        CDataBasePrivate lines(input);
        // This is the id of the launcher script, which starts the server as a process of its own;
        // the server's id comes from the pid file.
        qint64 launcherPid = 0;
        QVERIFY(CProcess::startProcessDetached(
            lines.m_MysqlSafeProgram, lines.m_MysqlParams, lines.m_MysqlWorkingDir, &launcherPid));
        // Waits for both files: the pid file tells which process to watch, and the shutdown
        // connects through the socket.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(input.pidFile) && QFile::exists(input.dataFolder + input.socketName), 30000);
        const qint64 serverPid = TestSupport::readFile(input.pidFile).trimmed().toLongLong();
        // toLongLong gives 0 for text that is no number, so an empty or half-written pid file is
        // caught here, before the number is used in a kill.
        QVERIFY(serverPid > 0);
        // The server has to run under the link's name and not that of the program behind it,
        // because processes are looked up by that name.
        QVERIFY(CProcess::isProcessRunning(serverPid, QStringLiteral("Quorvex2Database"), QString()));
        QList<qint64> found;
        QVERIFY(CProcess::findProcess(QStringLiteral("Quorvex2Database"), found));
        QVERIFY(found.contains(serverPid));

        qint64 adminPid = 0;
        const bool stopped = CProcess::startProcessDetached(
            lines.m_MysqlAdminProgram, lines.m_MysqlAdminParams, lines.m_MysqlAdminWorkingDir, &adminPid);
        // Waits for the server to end, since a started admin program does not yet mean a stopped
        // server. If it fails, both processes are killed before QFAIL leaves the function;
        // otherwise they would outlive the test.
        if (!stopped || !CProcess::waitForProcessFinished(serverPid, 30000)) {
            ::kill(static_cast<pid_t>(serverPid), SIGKILL);
            ::kill(static_cast<pid_t>(launcherPid), SIGKILL);
            QFAIL("the server did not stop");
        }
        // After an orderly shutdown the launcher has to end by itself and not start the server
        // again.
        QVERIFY(CProcess::waitForProcessFinished(launcherPid, 30000));
        // The log was named without a folder, and the server puts such a file into its data
        // folder.
        QVERIFY(QFile::exists(input.dataFolder + input.logFileName));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DbCommandLines)
#include "tst_dbcommandlines.moc"

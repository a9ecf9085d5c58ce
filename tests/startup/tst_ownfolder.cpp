// The user folder (~/.qv2) is the user's alone, after a real start of each program: one that
// another user made, or one in which another user's folder or file stands, or a link where the
// program keeps its own, is refused as settings of another user are: nothing of it is read (a
// planted start-up file or query-server file is never opened), written or run (a planted database
// server never runs), one line says which and why, and the program ends with 1. The user's own
// folders and files there that others may read or enter are mended, inside too, with one Warning.
// The other user is `nobody` (uid 65534): those rows need root and skip otherwise.

#include "StartUpSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using StartUpSupport::Installation;

namespace {

const uid_t cStranger = 65534;

bool chownTree(const QString &path, uid_t owner)
{
    if (::lchown(QFile::encodeName(path).constData(), owner, owner) != 0)
        return false;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lchown(QFile::encodeName(it.next()).constData(), owner, owner) != 0)
            return false;
    }
    return true;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Every path at and below `folder` with its owner, mode and size: what a refused start must leave
// as it found it.
QStringList treeState(const QString &folder)
{
    QStringList state;
    const auto add = [&state](const QString &path) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            state << QStringLiteral("%1 %2 %3 %4")
                         .arg(path)
                         .arg(info.st_uid)
                         .arg(info.st_mode & 07777, 0, 8)
                         .arg(qlonglong(S_ISDIR(info.st_mode) ? 0 : info.st_size));
    };
    add(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        add(it.next());
    state.sort();
    return state;
}

// Counts every opening of the watched files and folders (a folder's own listing and the files in
// it) from its construction on.
class COpenCounter
{
public:
    COpenCounter()
        : m_Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~COpenCounter()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    COpenCounter(const COpenCounter &) = delete;
    COpenCounter &operator=(const COpenCounter &) = delete;

    bool watch(const QString &path)
    {
        return m_Fd >= 0 && ::inotify_add_watch(m_Fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    // The openings since the last call.
    int openings()
    {
        int count = 0;
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_Fd, buffer, sizeof(buffer));
            if (got <= 0)
                return count;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++count;
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
    }

private:
    int m_Fd;
};

// A query-server file: the socket API would listen on the loopback with it.
const QByteArray cQueryServerFile = "socketType=tcp\nserverHostAddress=127.0.0.1\nserverPort=47123\n";

} // namespace

class TestOwnFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *name : {"QuorvexLocalAccount", "QuorvexAccessFile", "Quorvex"}) {
            const QString program = StartUpSupport::programFolder() + QLatin1Char('/') + QLatin1String(name);
            QVERIFY2(
                QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
        }
    }

    // Another user made the user folder, or put a folder or file of theirs, or a link, where the
    // program keeps its own: each program ends with 1 and one line naming it, and nothing of the
    // user folder is opened, changed, made or run.
    void foreignEntriesRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("asRoot");
        // Where the layout is planted, relative to the user folder ("" for the folder itself).
        QTest::addColumn<QString>("refused");
        const struct
        {
            const char *name;
            const char *layout;
            bool asRoot;
            const char *refused;
        } layouts[] = {
            {"the user folder of another user", "folder", true, ""},
            {"a user folder another user made before the first start", "made first", true, ""},
            {"a link as the user folder", "folder link", false, ""},
            {"a start-up file of another user", "startup", true, "startUp.xml"},
            {"a link as the start-up file", "startup link", false, "startUp.xml"},
            {"a database server folder of another user", "mysql", true, "mysql"},
            {"a database server folder of another user in a user folder left open", "open mysql", true,
                "mysql"},
            {"a query-server folder of another user", "api", true, "api"},
            {"a query-server file of another user in a folder left open", "open api", true, "api/query.ini"},
            {"a logs folder of another user", "logs", true, "logs"},
            {"a key folder of another user", "keys", true, "server_access_keys"},
            {"a runtime folder of another user", "run", true, "run"},
        };
        for (const auto &layout : layouts) {
            for (const char *program : {"Quorvex", "QuorvexLocalAccount", "QuorvexAccessFile"}) {
                // The tools in the layouts that differ for them: the folder, the start-up file.
                const QString kind = QLatin1String(layout.layout);
                if (QLatin1String(program) != QLatin1String("Quorvex") && kind != QLatin1String("folder")
                    && kind != QLatin1String("startup") && kind != QLatin1String("startup link")
                    && kind != QLatin1String("open api"))
                    continue;
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2").arg(QLatin1String(program), QLatin1String(layout.name))))
                    << QString::fromLatin1(program) << kind << layout.asRoot
                    << QString::fromLatin1(layout.refused);
            }
        }
    }
    void foreignEntriesRefused()
    {
        QFETCH(QString, program);
        QFETCH(QString, layout);
        QFETCH(bool, asRoot);
        QFETCH(QString, refused);
        if (asRoot && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        Installation inst;
        QVERIFY(inst.isValid());
        const QString folder = inst.userFolder();
        const QString top = folder.left(folder.size() - 1);
        QStringList planted;
        if (layout == QLatin1String("made first")) {
            // Before the user's first start: the stranger's own folder, start-up file and
            // query-server file.
            inst.keepServicesLocal();
            QVERIFY(TestSupport::writeFile(folder + QStringLiteral("startUp.xml"), "<startup/>\n"));
            QVERIFY(TestSupport::writeFile(folder + QStringLiteral("api/query.ini"), cQueryServerFile));
            QVERIFY(chownTree(top, cStranger));
            QVERIFY(setMode(top, 0755));
            planted << folder + QStringLiteral("startUp.xml") << folder + QStringLiteral("api/query.ini");
        } else {
            QVERIFY(inst.addLocalAccount());
            planted << folder + QStringLiteral("startUp.xml");
        }
        inst.setStartGUI(false);
        const QString elsewhere = inst.home() + QStringLiteral("/elsewhere");
        const QString marker = inst.home() + QStringLiteral("/server-ran");
        if (layout == QLatin1String("folder")) {
            QVERIFY(chownTree(top, cStranger));
        } else if (layout == QLatin1String("folder link")) {
            QVERIFY(QDir().rename(top, elsewhere));
            QVERIFY(QFile::link(elsewhere, top));
            planted = QStringList(elsewhere + QStringLiteral("/startUp.xml"));
        } else if (layout == QLatin1String("startup")) {
            QVERIFY(chownTree(folder + QStringLiteral("startUp.xml"), cStranger));
        } else if (layout == QLatin1String("startup link")) {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::rename(
                folder + QStringLiteral("startUp.xml"), elsewhere + QStringLiteral("/startUp.xml")));
            QVERIFY(QFile::link(
                elsewhere + QStringLiteral("/startUp.xml"), folder + QStringLiteral("startUp.xml")));
            planted = QStringList(elsewhere + QStringLiteral("/startUp.xml"));
        } else if (layout == QLatin1String("mysql") || layout == QLatin1String("open mysql")) {
            // The stranger's server program in the place of the user's own mysql folder: it would
            // leave a marker and run as the user.
            const QString mysql = folder + QStringLiteral("mysql");
            if (QFileInfo::exists(mysql))
                QVERIFY(QDir().rename(mysql, folder + QStringLiteral("mysql.aside")));
            const QString server = mysql + QStringLiteral("/Quorvex2Database");
            QVERIFY(TestSupport::writeFile(server, "#!/bin/sh\nid > " + QFile::encodeName(marker) + "\n"));
            QVERIFY(setMode(server, 0755));
            QVERIFY(chownTree(mysql, cStranger));
            if (layout == QLatin1String("open mysql"))
                QVERIFY(setMode(top, 0777));
            planted << server;
        } else if (layout == QLatin1String("api")) {
            const QString file = folder + QStringLiteral("api/query.ini");
            QVERIFY(TestSupport::writeFile(file, cQueryServerFile));
            QVERIFY(chownTree(folder + QStringLiteral("api"), cStranger));
            planted << file;
        } else if (layout == QLatin1String("open api")) {
            // The user's own folder, left open by an earlier umask; the stranger's file in it.
            const QString file = folder + QStringLiteral("api/query.ini");
            QVERIFY(TestSupport::writeFile(file, cQueryServerFile));
            QVERIFY(setMode(folder + QStringLiteral("api"), 0777));
            QVERIFY(chownTree(file, cStranger));
            planted << file;
        } else {
            const QString name
                = layout == QLatin1String("keys") ? QStringLiteral("server_access_keys") : layout;
            const QString planting = folder + name;
            QVERIFY(QDir().mkpath(planting));
            QVERIFY(TestSupport::writeFile(planting + QStringLiteral("/planted"), "the stranger's\n"));
            QVERIFY(chownTree(planting, cStranger));
            planted << planting + QStringLiteral("/planted");
        }
        const QString carried = inst.home() + QStringLiteral("/carried.pss");
        QVERIFY(TestSupport::writeFile(carried, "not read either\n"));
        QStringList arguments;
        if (program == QLatin1String("QuorvexAccessFile"))
            arguments << carried << inst.home() + QStringLiteral("/space");

        const QStringList before = treeState(top);
        QStringList contents;
        for (const QString &file : qAsConst(planted))
            contents << QString::fromLatin1(TestSupport::readFile(file).toHex());
        COpenCounter opened;
        for (const QString &file : qAsConst(planted))
            QVERIFY2(opened.watch(file), qPrintable(file));
        QVERIFY(opened.watch(carried));

        QCOMPARE(inst.run(program, arguments), 1);
        QCOMPARE(opened.openings(), 0);

        // One line says which and why.
        const QString said = QString::fromLocal8Bit(TestSupport::readFile(inst.outputFile()));
        const QString refusedPath = refused.isEmpty() ? top : folder + refused;
        QCOMPARE(said.count(QStringLiteral("is refused")), 1);
        QVERIFY2(said.contains(refusedPath), qPrintable(said.right(3000)));
        QVERIFY2(
            said.contains(QStringLiteral("another user")) || said.contains(QStringLiteral("symbolic link")),
            qPrintable(said.right(3000)));
        // Nothing of it was changed, made or run.
        QCOMPARE(treeState(top), before);
        for (int k = 0; k < planted.size(); ++k)
            QCOMPARE(QString::fromLatin1(TestSupport::readFile(planted.at(k)).toHex()), contents.at(k));
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(inst.serverProcesses().isEmpty());
        QVERIFY(
            QDir(inst.home()).entryList({QStringLiteral("quorvex-settings-*")}, QDir::AllEntries).isEmpty());
    }

    // The user's own folder, left open to other users by an earlier version or a umask: each
    // program makes it and what is in it the user's alone, all the way down, and says so once.
    void openFolderMended_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("exitCode");
        // The program without its window and without a user ends before the database starts.
        QTest::newRow("the program") << "Quorvex" << 1;
        QTest::newRow("local account tool") << "QuorvexLocalAccount" << 0;
    }
    void openFolderMended()
    {
        QFETCH(QString, program);
        QFETCH(int, exitCode);
        Installation inst;
        QVERIFY(inst.isValid());
        inst.keepServicesLocal();
        inst.setStartGUI(false);
        const QString folder = inst.userFolder();
        const QString top = folder.left(folder.size() - 1);
        const QStringList files
            = {folder + QStringLiteral("LAST_VERSION"), folder + QStringLiteral("logs_backup/old_1_logs.zip"),
                folder + QStringLiteral("pss/a.pss"), folder + QStringLiteral("transferOut/7/package"),
                folder + QStringLiteral("remote_server_access_keys/key")};
        for (const QString &file : files) {
            QVERIFY(TestSupport::writeFile(file, "kept\n"));
            QVERIFY(setMode(file, 0644));
        }
        QVERIFY(setMode(folder + QStringLiteral("transferOut/7/package"), 0666));
        const QStringList folders = {top, folder + QStringLiteral("logs_backup"),
            folder + QStringLiteral("pss"), folder + QStringLiteral("transferOut"),
            folder + QStringLiteral("transferOut/7"), folder + QStringLiteral("remote_server_access_keys")};
        for (const QString &open : folders)
            QVERIFY(setMode(open, 0777));
        QVERIFY(setMode(folder + QStringLiteral("pss"), 0755));

        QCOMPARE(inst.run(program, {}), exitCode);
        for (const QString &open : folders)
            QVERIFY2(TestSupport::fileMode(open) == 0700, qPrintable(open));
        for (const QString &file : files) {
            QVERIFY2(TestSupport::fileMode(file) == 0600, qPrintable(file));
            QCOMPARE(TestSupport::readFile(file), QByteArray("kept\n"));
        }
        const QString said = QString::fromLocal8Bit(TestSupport::readFile(inst.outputFile()));
        QCOMPARE(said.count(QStringLiteral("of its folders and files made the user's alone")), 1);
    }

    // In a user folder left open to other users' writes, another user renamed the user's own entries
    // (a rename keeps their owner: the user's). The program cannot tell what was changed: it ends
    // with 1 and one line naming the entry, the folder and how to close it, and nothing of the
    // folder is changed (the database is not emptied as old logs, and none is made anew).
    void renamedEntriesRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("refused"); // the entry the line names, relative to the user folder
        for (const char *program : {"Quorvex", "QuorvexLocalAccount"}) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1, mysql renamed to logs_old").arg(QLatin1String(program))))
                << QString::fromLatin1(program) << "mysql to logs_old"
                << "logs_old";
            QTest::newRow(
                qPrintable(QStringLiteral("%1, mysql and temp swapped").arg(QLatin1String(program))))
                << QString::fromLatin1(program) << "mysql and temp"
                << "temp";
            QTest::newRow(
                qPrintable(QStringLiteral("%1, a file under a folder's name").arg(QLatin1String(program))))
                << QString::fromLatin1(program) << "file as logs_backup"
                << "logs_backup";
        }
    }
    void renamedEntriesRefused()
    {
        QFETCH(QString, program);
        QFETCH(QString, layout);
        QFETCH(QString, refused);
        Installation inst;
        QVERIFY(inst.isValid());
        inst.keepServicesLocal();
        inst.setStartGUI(false);
        const QString folder = inst.userFolder();
        const QString top = folder.left(folder.size() - 1);
        // The user's database, as the server keeps it.
        const QStringList database
            = {QStringLiteral("mysql/data/ibdata1"), QStringLiteral("mysql/data/aria_log_control"),
                QStringLiteral("mysql/data/qv2/db.opt"), QStringLiteral("mysql/data/qv2/tbl_space.ibd")};
        for (const QString &file : database)
            QVERIFY(TestSupport::writeFile(folder + file, "the user's\n"));
        QVERIFY(TestSupport::writeFile(folder + QStringLiteral("temp/scratch"), "the user's\n"));
        QVERIFY(TestSupport::writeFile(folder + QStringLiteral("logs_backup/old_1_logs.zip"), "zip\n"));
        QVERIFY(setMode(top, 0777));
        QString moved;
        if (layout == QLatin1String("mysql to logs_old")) {
            QVERIFY(QDir().rename(folder + QStringLiteral("mysql"), folder + QStringLiteral("logs_old")));
            moved = QStringLiteral("logs_old/");
        } else if (layout == QLatin1String("mysql and temp")) {
            QVERIFY(QDir().rename(folder + QStringLiteral("mysql"), folder + QStringLiteral("swap")));
            QVERIFY(QDir().rename(folder + QStringLiteral("temp"), folder + QStringLiteral("mysql")));
            QVERIFY(QDir().rename(folder + QStringLiteral("swap"), folder + QStringLiteral("temp")));
            moved = QStringLiteral("temp/");
        } else {
            QVERIFY(QDir().rename(folder + QStringLiteral("logs_backup"), folder + QStringLiteral("aside")));
            QVERIFY(TestSupport::writeFile(folder + QStringLiteral("logs_backup"), "a file\n"));
            moved = QStringLiteral("mysql/");
        }
        const QStringList before = treeState(top);

        QCOMPARE(inst.run(program, {}), 1);
        const QString said = QString::fromLocal8Bit(TestSupport::readFile(inst.outputFile()));
        QCOMPARE(said.count(QStringLiteral("is refused")), 1);
        QVERIFY2(said.contains(folder + refused), qPrintable(said.right(3000)));
        QVERIFY2(said.contains(QStringLiteral("chmod 700 ") + top), qPrintable(said.right(3000)));
        QCOMPARE(treeState(top), before);
        for (const QString &file : database) {
            const QString at = folder + moved + file.mid(int(qstrlen("mysql/")));
            QCOMPARE(TestSupport::readFile(at), QByteArray("the user's\n"));
        }
        QVERIFY(inst.serverProcesses().isEmpty());
    }

    // The same renames in a user folder no other user could write: the names are the user's own
    // doing and are believed, but a clean-up still removes only what it recognises: old logs that
    // hold a database are kept whole.
    void oldLogsKeptWhenNotLogs()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        inst.keepServicesLocal();
        inst.setStartGUI(false);
        const QString folder = inst.userFolder();
        QVERIFY(inst.addLocalAccount());
        const QString kept = folder + QStringLiteral("logs_old/data/qv2/tbl_space.ibd");
        QVERIFY(TestSupport::writeFile(folder + QStringLiteral("logs_old/data/ibdata1"), "the user's\n"));
        QVERIFY(TestSupport::writeFile(kept, "the user's\n"));
        inst.run(QStringLiteral("Quorvex"), {});
        QCOMPARE(TestSupport::readFile(kept), QByteArray("the user's\n"));
        const QString said = QString::fromLocal8Bit(TestSupport::readFile(inst.outputFile()));
        QVERIFY2(said.contains(QStringLiteral("holds more than logs")), qPrintable(said.right(3000)));
    }
};

QTEST_GUILESS_MAIN(TestOwnFolder)
#include "tst_ownfolder.moc"

// The rule engine through the real rule files: notification sequences of one cycle become the
// archive jobs the archiver needs, in the fixed hand-over order, and hostile names stay data.

#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "TestSupport.h"
#include "jobs/CArchiveJob.h"
#include "ruleEngine/CFSRuleEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

struct N
{
    int type;
    quint64 fsid;
    QString path;
    QString name;
    QString newPath;
    QString newName;
    quint64 newFsid;
    // The birth time a removal report gives its item (0: none, as an older daemon reports it).
    qint64 birthNs = 0;
};

N n(int type, quint64 fsid, const QString &path, const QString &name, const QString &newPath = QString(),
    const QString &newName = QString(), quint64 newFsid = 0)
{
    return N {type, fsid, path, name, newPath, newName, newFsid};
}

N born(N note, qint64 birthNs)
{
    note.birthNs = birthNs;
    return note;
}

QString resourcesEngineFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/engine/");
}

// One job as "<type> <source path>|<source name>#<source id> > <target path>|<target name>#<target id>".
QString describe(const CArchiveJob *job)
{
    return QStringLiteral("%1 %2|%3#%4 > %5|%6#%7")
        .arg(job->m_JobType)
        .arg(job->getSourcePath(), job->getSourceName())
        .arg(job->getSourceFSID())
        .arg(job->getTargetPath(), job->getTargetName())
        .arg(job->getTargetFSID());
}

class JobSink : public QObject
{
    Q_OBJECT
public:
    QStringList jobs;
    QList<int> creators;
    QList<quint32> spaces;
    QList<qint64> sizes;
public slots:
    void onNewArchiveJob(CArchiveJob *job)
    {
        jobs << describe(job);
        creators << int(job->m_Creator);
        spaces << job->m_SpaceID;
        sizes << job->m_Size;
        IGuardedEmit::deleteEvent(job);
    }
};

struct SFile
{
    quint64 id;
    int content;
};

// The jobs applied as the archiver applies them against the folder as it stands (`disk`).
void applyJobs(const QStringList &jobs, const QMap<QString, SFile> &disk, QMap<QString, SFile> &archive,
    QStringList &trouble)
{
    static const QRegularExpression jobPattern(
        QStringLiteral("^(\\d+) [^|]*\\|([^#]*)#\\d+ > [^|]*\\|([^#]*)#\\d+$"));
    for (const QString &job : jobs) {
        const QRegularExpressionMatch m = jobPattern.match(job);
        const int type = m.captured(1).toInt();
        const QString from = m.captured(2);
        const QString to = m.captured(3);
        if (type == 10) {
            // A removal leaves an entry whose item still stands there.
            if (!archive.contains(from))
                trouble << QStringLiteral("removal of an unknown ") + from;
            else if (!disk.contains(from) || disk.value(from).id != archive.value(from).id)
                archive.remove(from);
        } else if (type == 11) {
            if (!archive.contains(from) || archive.contains(to))
                trouble << QStringLiteral("rename ") + from + QStringLiteral(" to ") + to;
            else
                archive.insert(to, archive.take(from));
        } else if ((type == 8 || type == 9) && disk.contains(to)) {
            archive.insert(to, disk.value(to));
        } else {
            trouble << QStringLiteral("job for nothing: ") + job;
        }
    }
}

} // namespace

Q_DECLARE_METATYPE(QList<N>)

class TestRuleEngine : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Dir;
    std::unique_ptr<CFSRuleEngine> m_Engine;
    JobSink m_Sink;

    SRuleEngineFiles files(const QString &folder) const
    {
        SRuleEngineFiles f;
        f.folder = folder;
        f.constructsFile = folder + QStringLiteral("constructs.clp");
        f.rulesFile = folder + QStringLiteral("rules.clp");
        f.binaryFile = m_Dir.filePath(QStringLiteral("data.bin"));
        f.encodedFile = m_Dir.filePath(QStringLiteral("data.b64c"));
        return f;
    }

    void feed(CFSRuleEngine *engine, const QList<N> &notifications, quint32 space = 7)
    {
        for (const N &item : notifications) {
            auto *notification = new CFSNotification;
            notification->type = static_cast<CFSJobTypes::TFSJobType>(item.type);
            notification->spaceId = space;
            notification->fsid = item.fsid;
            notification->newFsid = item.newFsid;
            notification->birthNs = item.birthNs;
            notification->path = item.path;
            notification->name = item.name;
            notification->newPath = item.newPath;
            notification->newName = item.newName;
            engine->onNewFSNotification(notification);
        }
    }

    QStringList cycle(const QList<N> &notifications)
    {
        m_Sink.jobs.clear();
        feed(m_Engine.get(), notifications);
        m_Engine->runTrigger(-1);
        return m_Sink.jobs;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        m_Engine.reset(new CFSRuleEngine(files(resourcesEngineFolder())));
        QVERIFY(m_Engine->hasRules());
        QVERIFY(CGuardedHandOver::connect(m_Engine.get(), &CFSRuleEngine::newArchiveJob, &m_Sink,
            &JobSink::onNewArchiveJob, Qt::DirectConnection));
    }

    void cleanupTestCase()
    {
        m_Engine.reset();
        QCOMPARE(IGuardedEmit::liveObjects(), 0);
    }

    void oneCycle_data()
    {
        QTest::addColumn<QList<N>>("notifications");
        QTest::addColumn<QStringList>("jobs");
        // File types: 8 create, 9 modify, 10 delete, 11 rename, 12 move, 13 move and rename.
        QTest::newRow("create file") << QList<N> {n(8, 5, "/a/", "x.txt")}
                                     << QStringList {"8 |#0 > /a/|x.txt#5"};
        QTest::newRow("modify file") << QList<N> {n(9, 5, "/a/", "x.txt", {}, {}, 6)}
                                     << QStringList {"9 /a/|x.txt#5 > /a/|x.txt#6"};
        QTest::newRow("modify file, no new id")
            << QList<N> {n(9, 5, "/a/", "x.txt")} << QStringList {"9 /a/|x.txt#5 > /a/|x.txt#5"};
        QTest::newRow("delete file") << QList<N> {n(10, 5, "/a/", "x.txt")}
                                     << QStringList {"10 /a/|x.txt#5 > |#0"};
        QTest::newRow("rename file") << QList<N> {n(11, 5, "/a/", "x.txt", {}, "y.txt")}
                                     << QStringList {"11 /a/|x.txt#5 > /a/|y.txt#5"};
        QTest::newRow("move file") << QList<N> {n(12, 5, "/a/", "x.txt", "/b/")}
                                   << QStringList {"12 /a/|x.txt#5 > /b/|x.txt#5"};
        QTest::newRow("move and rename file") << QList<N> {n(13, 5, "/a/", "x.txt", "/b/", "y.txt")}
                                              << QStringList {"13 /a/|x.txt#5 > /b/|y.txt#5"};
        QTest::newRow("rename then move") << QList<N> {n(11, 5, "/a/", "x", {}, "y"),
            n(12, 5, "/a/", "y", "/b/")} << QStringList {"13 /a/|x#5 > /b/|y#5"};
        QTest::newRow("rename back") << QList<N> {n(11, 5, "/a/", "x", {}, "y"),
            n(11, 5, "/a/", "y", {}, "x")}
                                     << QStringList {};
        QTest::newRow("create then delete")
            << QList<N> {n(8, 5, "/a/", "x"), n(10, 5, "/a/", "x")} << QStringList {};
        // A new file swapped in for the old one, the old one's removal reported after the new one's
        // creation (and edit): the place holds the new file, whose creation stays.
        QTest::newRow("swapped in, then the old one removed")
            << QList<N> {n(8, 9, "/a/", "x"), n(10, 5, "/a/", "x")} << QStringList {"8 |#0 > /a/|x#9"};
        QTest::newRow("swapped in, edited, then the old one removed") << QList<N> {n(8, 9, "/a/", "x"),
            n(9, 9, "/a/", "x"), n(10, 5, "/a/", "x")} << QStringList {"8 |#0 > /a/|x#9"};
        QTest::newRow("edited, then an older item removed") << QList<N> {n(9, 9, "/a/", "x", {}, {}, 9),
            n(10, 5, "/a/", "x")} << QStringList {"9 /a/|x#9 > /a/|x#9"};
        QTest::newRow("edited, then removed")
            << QList<N> {n(9, 5, "/a/", "x"), n(10, 5, "/a/", "x")} << QStringList {"10 /a/|x#5 > |#0"};
        QTest::newRow("create, modify") << QList<N> {n(8, 5, "/a/", "x"), n(9, 5, "/a/", "x", {}, {}, 6)}
                                        << QStringList {"8 |#0 > /a/|x#6"};
        QTest::newRow("create then rename") << QList<N> {n(8, 5, "/a/", "x"), n(11, 5, "/a/", "x", {}, "y")}
                                            << QStringList {"8 |#0 > /a/|y#5"};
        QTest::newRow("create then move")
            << QList<N> {n(8, 5, "/a/", "x"), n(12, 5, "/a/", "x", "/b/")} << QStringList {"8 |#0 > /b/|x#5"};
        // A file replaced in place: the old one goes, the new one comes.
        QTest::newRow("replace") << QList<N> {n(10, 5, "/a/", "x"), n(8, 9, "/a/", "x")}
                                 << QStringList {"10 /a/|x#5 > |#0", "8 |#0 > /a/|x#9"};
        // Save by rename: the temporary file takes the place of the old one.
        QTest::newRow("save by rename")
            << QList<N> {n(8, 9, "/a/", "x.tmp"), n(10, 5, "/a/", "x"), n(11, 9, "/a/", "x.tmp", {}, "x")}
            << QStringList {"10 /a/|x#5 > |#0", "8 |#0 > /a/|x#9"};
        QTest::newRow("modify then rename") << QList<N> {n(9, 5, "/a/", "x", {}, {}, 6),
            n(11, 5, "/a/", "x", {}, "y")} << QStringList {"11 /a/|x#5 > /a/|y#5", "9 /a/|y#5 > /a/|y#6"};
        QTest::newRow("modify then move") << QList<N> {n(9, 5, "/a/", "x", {}, {}, 6),
            n(12, 5, "/a/", "x", "/b/")} << QStringList {"12 /a/|x#5 > /b/|x#5", "9 /b/|x#5 > /b/|x#6"};
        QTest::newRow("move then modify")
            << QList<N> {n(12, 5, "/a/", "x", "/b/"), n(9, 5, "/b/", "x", {}, {}, 6)}
            << QStringList {"12 /a/|x#5 > /b/|x#5", "9 /b/|x#5 > /b/|x#6"};
        QTest::newRow("rename then delete") << QList<N> {n(11, 5, "/a/", "x", {}, "y"), n(10, 5, "/a/", "y")}
                                            << QStringList {"10 /a/|x#5 > |#0"};
        QTest::newRow("move out and back")
            << QList<N> {n(12, 5, "/a/", "x", "/b/"), n(12, 5, "/b/", "x", "/a/")} << QStringList {};
        // Directories: 1 create, 2 moved in, 4 delete, 5 rename, 6 move, 7 move and rename.
        QTest::newRow("create dir") << QList<N> {n(1, 3, "/a/", "d")} << QStringList {"1 |#0 > /a/|d#3"};
        QTest::newRow("delete dir") << QList<N> {n(4, 3, "/a/", "d")} << QStringList {"4 /a/|d#3 > |#0"};
        QTest::newRow("rename dir") << QList<N> {n(5, 3, "/a/", "d", {}, "e")}
                                    << QStringList {"5 /a/|d#3 > /a/|e#3"};
        QTest::newRow("move dir") << QList<N> {n(6, 3, "/a/", "d", "/b/")}
                                  << QStringList {"6 /a/|d#3 > /b/|d#3"};
        QTest::newRow("move and rename dir")
            << QList<N> {n(7, 3, "/a/", "d", "/b/", "e")} << QStringList {"7 /a/|d#3 > /b/|e#3"};
        QTest::newRow("modify dir") << QList<N> {n(3, 3, "/a/", "d")} << QStringList {};
        // A directory moved in from outside is created (its content comes with the scan).
        QTest::newRow("moved-in dir") << QList<N> {n(2, 3, "/a/", "d")} << QStringList {"1 |#0 > /a/|d#3"};
        QTest::newRow("create dir then file in it") << QList<N> {n(1, 3, "/", "d"), n(8, 5, "/d/", "x")}
                                                    << QStringList {"1 |#0 > /|d#3", "8 |#0 > /d/|x#5"};
        QTest::newRow("file created in a dir that is then renamed")
            << QList<N> {n(1, 3, "/", "d"), n(8, 5, "/d/", "x"), n(5, 3, "/", "d", {}, "e")}
            << QStringList {"1 |#0 > /|e#3", "8 |#0 > /e/|x#5"};
        QTest::newRow("children first, parents first out")
            << QList<N> {n(1, 4, "/p/c/", "g"), n(1, 3, "/p/", "c"), n(1, 2, "/", "p")}
            << QStringList {"1 |#0 > /|p#2", "1 |#0 > /p/|c#3", "1 |#0 > /p/c/|g#4"};
        // The fixed hand-over order, whatever the order of arrival.
        QTest::newRow("order") << QList<N> {n(9, 1, "/", "v", {}, {}, 11), n(8, 2, "/", "c"),
            n(1, 3, "/", "dc"), n(7, 4, "/", "dmr", "/x/", "dmr2"), n(6, 5, "/", "dm", "/x/"),
            n(5, 6, "/", "dr", {}, "dr2"), n(4, 7, "/", "dd"), n(13, 8, "/", "fmr", "/x/", "fmr2"),
            n(12, 9, "/", "fm", "/x/"), n(11, 10, "/", "fr", {}, "fr2"), n(10, 12, "/", "fd")}
                               << QStringList {"10 /|fd#12 > |#0", "11 /|fr#10 > /|fr2#10",
                                      "12 /|fm#9 > /x/|fm#9", "13 /|fmr#8 > /x/|fmr2#8", "4 /|dd#7 > |#0",
                                      "5 /|dr#6 > /|dr2#6", "6 /|dm#5 > /x/|dm#5", "7 /|dmr#4 > /x/|dmr2#4",
                                      "1 |#0 > /|dc#3", "8 |#0 > /|c#2", "9 /|v#1 > /|v#11"};
        // Several steps on one place within one cycle: the jobs bring the archive to what stands on
        // disk at the end (the file ids: 5 and 6 known to the archive, higher ones new).
        QTest::newRow("removed, made again, removed again")
            << QList<N> {n(10, 5, "/a/", "x"), n(8, 9, "/a/", "x"), n(9, 9, "/a/", "x"), n(10, 9, "/a/", "x")}
            << QStringList {"10 /a/|x#5 > |#0"};
        QTest::newRow("removed, made again with the same id, removed again")
            << QList<N> {n(10, 5, "/a/", "x"), n(8, 5, "/a/", "x"), n(10, 5, "/a/", "x")}
            << QStringList {"10 /a/|x#5 > |#0"};
        QTest::newRow("made, removed, made again") << QList<N> {n(8, 9, "/a/", "x"), n(10, 9, "/a/", "x"),
            n(8, 11, "/a/", "x")} << QStringList {"8 |#0 > /a/|x#11"};
        QTest::newRow("modified, removed, made again") << QList<N> {n(9, 5, "/a/", "x"), n(10, 5, "/a/", "x"),
            n(8, 9, "/a/", "x")} << QStringList {"10 /a/|x#5 > |#0", "8 |#0 > /a/|x#9"};
        QTest::newRow("renamed over another file, then removed")
            << QList<N> {n(10, 6, "/a/", "y"), n(11, 5, "/a/", "x", {}, "y"), n(10, 5, "/a/", "y")}
            << QStringList {"10 /a/|y#6 > |#0", "10 /a/|x#5 > |#0"};
        // A replaced item that then moves on: the known one is gone from its place, the new one is
        // new where it went.
        QTest::newRow("removed, made again, renamed") << QList<N> {n(10, 5, "/a/", "x"), n(8, 9, "/a/", "x"),
            n(9, 9, "/a/", "x"), n(11, 9, "/a/", "x", {}, "y")}
                                                      << QStringList {"10 /a/|x#5 > |#0", "8 |#0 > /a/|y#9"};
        QTest::newRow("removed, made again, renamed over another file")
            << QList<N> {n(10, 5, "/a/", "x"), n(8, 9, "/a/", "x"), n(10, 6, "/a/", "y"),
                   n(11, 9, "/a/", "x", {}, "y")}
            << QStringList {"10 /a/|x#5 > |#0", "10 /a/|y#6 > |#0", "8 |#0 > /a/|y#9"};
        QTest::newRow("removed, made again, moved, made again") << QList<N> {n(10, 5, "/a/", "x"),
            n(8, 9, "/a/", "x"), n(12, 9, "/a/", "x", "/b/"),
            n(8, 11, "/a/", "x")} << QStringList {"10 /a/|x#5 > |#0", "8 |#0 > /a/|x#11", "8 |#0 > /b/|x#9"};
        QTest::newRow("folder removed, made again, a file made again inside")
            << QList<N> {n(10, 5, "/d/", "x"), n(4, 3, "/", "d"), n(1, 4, "/", "d"), n(8, 9, "/d/", "x")}
            << QStringList {"10 /d/|x#5 > |#0", "4 /|d#3 > |#0", "1 |#0 > /|d#4", "8 |#0 > /d/|x#9"};
        QTest::newRow("folder removed, made again with a file, renamed")
            << QList<N> {n(10, 5, "/d/", "x"), n(4, 3, "/", "d"), n(1, 4, "/", "d"), n(8, 9, "/d/", "x"),
                   n(5, 4, "/", "d", {}, "e")}
            << QStringList {"10 /d/|x#5 > |#0", "4 /|d#3 > |#0", "1 |#0 > /|e#4", "8 |#0 > /e/|x#9"};
        QTest::newRow("folder removed, made again, its file made again and moved out")
            << QList<N> {n(10, 5, "/d/", "x"), n(4, 3, "/", "d"), n(1, 4, "/", "d"), n(8, 9, "/d/", "x"),
                   n(12, 9, "/d/", "x", "/")}
            << QStringList {"10 /d/|x#5 > |#0", "4 /|d#3 > |#0", "1 |#0 > /|d#4", "8 |#0 > /|x#9"};
        QTest::newRow("a file replaced in a known folder that is then renamed")
            << QList<N> {n(10, 5, "/d/", "x"), n(8, 9, "/d/", "x"), n(5, 3, "/", "d", {}, "e")}
            << QStringList {"10 /d/|x#5 > |#0", "5 /|d#3 > /|e#3", "8 |#0 > /e/|x#9"};
        // A folder moved out of the space is reported removed only once no partner came: a folder
        // made in its place meanwhile replaces it.
        QTest::newRow("folder moved out, made again with a file, its removal late")
            << QList<N> {n(1, 4, "/", "d"), n(8, 9, "/d/", "x"), n(4, 3, "/", "d")}
            << QStringList {"4 /|d#3 > |#0", "1 |#0 > /|d#4", "8 |#0 > /d/|x#9"};
        // A file renamed or moved (and changed), then its folder or one above it renamed or moved:
        // the file's own job goes first, at the folder's old place; its version where it is now.
        QTest::newRow("file renamed and changed, then its folder renamed")
            << QList<N> {n(9, 5, "/a/", "x"), n(11, 5, "/a/", "x", {}, "y"), n(5, 3, "/", "a", {}, "b")}
            << QStringList {"11 /a/|x#5 > /a/|y#5", "5 /|a#3 > /|b#3", "9 /b/|y#5 > /b/|y#5"};
        QTest::newRow("file moved in and changed, then the folder renamed")
            << QList<N> {n(12, 5, "/a/", "x", "/c/"), n(9, 5, "/c/", "x"), n(5, 4, "/", "c", {}, "d")}
            << QStringList {"12 /a/|x#5 > /c/|x#5", "5 /|c#4 > /|d#4", "9 /d/|x#5 > /d/|x#5"};
        QTest::newRow("file moved in under a new name, then the folder moved and renamed")
            << QList<N> {n(9, 5, "/a/", "x"), n(13, 5, "/a/", "x", "/c/", "z"), n(7, 4, "/", "c", "/e/", "f")}
            << QStringList {"13 /a/|x#5 > /c/|z#5", "7 /|c#4 > /e/|f#4", "9 /e/f/|z#5 > /e/f/|z#5"};
        QTest::newRow("file renamed, then the folder above its folder renamed")
            << QList<N> {n(9, 5, "/p/a/", "x"), n(11, 5, "/p/a/", "x", {}, "y"), n(5, 3, "/", "p", {}, "q")}
            << QStringList {"11 /p/a/|x#5 > /p/a/|y#5", "5 /|p#3 > /|q#3", "9 /q/a/|y#5 > /q/a/|y#5"};
        // Folder renames are handed on before folder moves: a move into a renamed folder follows it.
        QTest::newRow("folder moved into a folder renamed after it") << QList<N> {n(6, 5, "/", "s", "/a/"),
            n(5, 3, "/", "a", {}, "b")} << QStringList {"5 /|a#3 > /|b#3", "6 /|s#5 > /b/|s#5"};
        // Into a folder made where another one left in the same cycle: after it is made, and a
        // folder made inside the moved one after that.
        QTest::newRow("folder moved into a folder made where a renamed one stood")
            << QList<N> {n(5, 3, "/", "a", {}, "b"), n(1, 4, "/", "a"), n(6, 5, "/", "s", "/a/")}
            << QStringList {"5 /|a#3 > /|b#3", "1 |#0 > /|a#4", "6 /|s#5 > /a/|s#5"};
        QTest::newRow("folder moved in and renamed where a moved one stood")
            << QList<N> {n(6, 3, "/", "a", "/p/"), n(1, 4, "/", "a"), n(7, 5, "/", "s", "/a/", "t")}
            << QStringList {"6 /|a#3 > /p/|a#3", "1 |#0 > /|a#4", "7 /|s#5 > /a/|t#5"};
        QTest::newRow("folder moved into a new folder, a folder made inside it")
            << QList<N> {n(5, 3, "/", "a", {}, "b"), n(1, 4, "/", "a"), n(6, 5, "/", "s", "/a/"),
                   n(1, 6, "/a/s/", "new")}
            << QStringList {"5 /|a#3 > /|b#3", "1 |#0 > /|a#4", "6 /|s#5 > /a/|s#5", "1 |#0 > /a/s/|new#6"};
        QTest::newRow("file moved and changed in a folder made where a renamed one stood")
            << QList<N> {n(5, 3, "/", "a", {}, "b"), n(1, 4, "/", "a"), n(12, 5, "/", "f", "/a/"),
                   n(9, 5, "/a/", "f")}
            << QStringList {"5 /|a#3 > /|b#3", "1 |#0 > /|a#4", "12 /|f#5 > /a/|f#5", "9 /a/|f#5 > /a/|f#5"};
        // A job within the place a folder went to this cycle comes after that folder's job; one
        // within the place it left, before it.
        QTest::newRow("file renamed in a folder renamed before") << QList<N> {n(5, 3, "/", "a", {}, "b"),
            n(11, 5, "/b/", "x", {}, "y")} << QStringList {"5 /|a#3 > /|b#3", "11 /b/|x#5 > /b/|y#5"};
        QTest::newRow("file removed in a folder moved before") << QList<N> {n(6, 3, "/", "a", "/p/"),
            n(10, 5, "/p/a/", "x")} << QStringList {"6 /|a#3 > /p/|a#3", "10 /p/a/|x#5 > |#0"};
        QTest::newRow("file moved into a folder renamed before") << QList<N> {n(5, 3, "/", "a", {}, "b"),
            n(12, 5, "/", "x", "/b/")} << QStringList {"5 /|a#3 > /|b#3", "12 /|x#5 > /b/|x#5"};
        QTest::newRow("folder renamed in a folder moved before") << QList<N> {n(6, 3, "/", "a", "/p/"),
            n(5, 4, "/p/a/", "c", {}, "d")} << QStringList {"6 /|a#3 > /p/|a#3", "5 /p/a/|c#4 > /p/a/|d#4"};
        QTest::newRow("folder moved into a folder moved and renamed before")
            << QList<N> {n(7, 3, "/", "a", "/p/", "b"), n(6, 5, "/", "s", "/p/b/")}
            << QStringList {"7 /|a#3 > /p/|b#3", "6 /|s#5 > /p/b/|s#5"};
        QTest::newRow("folder moved and renamed into a folder moved after")
            << QList<N> {n(7, 5, "/", "s", "/a/", "t"), n(6, 3, "/", "a", "/p/")}
            << QStringList {"7 /|s#5 > /a/|t#5", "6 /|a#3 > /p/|a#3"};
        // A folder that goes to the place another one left in the same cycle goes after it; a job
        // named inside that place belongs to the folder that stood there when it happened.
        QTest::newRow("folder renamed into the place a renamed one left")
            << QList<N> {n(5, 3, "/", "a", {}, "b"), n(5, 4, "/", "c", {}, "a")}
            << QStringList {"5 /|a#3 > /|b#3", "5 /|c#4 > /|a#4"};
        QTest::newRow("folder renamed into the place a moved one left") << QList<N> {n(6, 3, "/", "a", "/p/"),
            n(5, 4, "/", "c", {}, "a")} << QStringList {"6 /|a#3 > /p/|a#3", "5 /|c#4 > /|a#4"};
        QTest::newRow("folder renamed into a vacated place, a file removed in each")
            << QList<N> {n(10, 5, "/a/", "x"), n(5, 3, "/", "a", {}, "b"), n(5, 4, "/", "c", {}, "a"),
                   n(10, 6, "/a/", "y")}
            << QStringList {"10 /a/|x#5 > |#0", "5 /|a#3 > /|b#3", "5 /|c#4 > /|a#4", "10 /a/|y#6 > |#0"};
        QTest::newRow("folder renamed into a vacated place, a file renamed in each")
            << QList<N> {n(11, 5, "/a/", "x", {}, "x2"), n(6, 3, "/", "a", "/p/"), n(5, 4, "/", "c", {}, "a"),
                   n(11, 6, "/a/", "y", {}, "y2")}
            << QStringList {
                   "11 /a/|x#5 > /a/|x2#5", "6 /|a#3 > /p/|a#3", "5 /|c#4 > /|a#4", "11 /a/|y#6 > /a/|y2#6"};
        QTest::newRow("folder renamed into a vacated place, a file changed and renamed in each")
            << QList<N> {n(9, 5, "/a/", "x"), n(11, 5, "/a/", "x", {}, "x2"), n(6, 3, "/", "a", "/p/"),
                   n(5, 4, "/", "c", {}, "a"), n(9, 6, "/a/", "y"), n(11, 6, "/a/", "y", {}, "y2")}
            << QStringList {"11 /a/|x#5 > /a/|x2#5", "6 /|a#3 > /p/|a#3", "5 /|c#4 > /|a#4",
                   "11 /a/|y#6 > /a/|y2#6", "9 /p/a/|x2#5 > /p/a/|x2#5", "9 /a/|y2#6 > /a/|y2#6"};
        QTest::newRow("folder renamed into a vacated place, a folder moved into each")
            << QList<N> {n(6, 7, "/", "s", "/a/"), n(6, 3, "/", "a", "/p/"), n(5, 4, "/", "c", {}, "a"),
                   n(6, 8, "/", "t", "/a/")}
            << QStringList {"6 /|s#7 > /a/|s#7", "6 /|a#3 > /p/|a#3", "5 /|c#4 > /|a#4", "6 /|t#8 > /a/|t#8"};
        // Types outside the table make nothing.
        QTest::newRow("invalid type") << QList<N> {n(0, 1, "/", "x"), n(14, 1, "/", "x")} << QStringList {};
    }

    // The synchroniser's own parking moves, reported by the file system as a removal at the place
    // and a creation there (of the item moved, by its id), make no job; each expected report is
    // taken once, only as the kind of report the move gives, and one that came too late (the entry
    // expired) is a change like any other.
    void ownParkingMovesMakeNoJob_data()
    {
        QTest::addColumn<QString>("parkedFolder");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<int>("report");
        QTest::addColumn<quint64>("itemId");
        QTest::addColumn<qint64>("lateMs");
        QTest::addColumn<QList<N>>("notifications");
        QTest::addColumn<QStringList>("jobs");
        const int left = CParkingMoves::eLeft;
        const int back = CParkingMoves::eCameBack;
        const qint64 inTime = 0;
        const quint64 file = 5;
        const quint64 folder = 3;
        QTest::newRow("file parked") << "/a/" << false << left << file << inTime
                                     << QList<N> {n(10, 5, "/a/", "x")} << QStringList {};
        QTest::newRow("file put back")
            << "/a/" << false << back << file << inTime << QList<N> {n(8, 5, "/a/", "x")} << QStringList {};
        QTest::newRow("folder parked")
            << "/a/" << true << left << folder << inTime << QList<N> {n(4, 3, "/a/", "x")} << QStringList {};
        QTest::newRow("folder put back")
            << "/" << true << back << folder << inTime << QList<N> {n(2, 3, "/", "x")} << QStringList {};
        QTest::newRow("taken once") << "/a/" << false << left << file << inTime
                                    << QList<N> {n(10, 5, "/a/", "x"), n(10, 5, "/a/", "x")}
                                    << QStringList {"10 /a/|x#5 > |#0"};
        QTest::newRow("another place") << "/a/" << false << left << file << inTime
                                       << QList<N> {n(10, 5, "/b/", "x")} << QStringList {"10 /b/|x#5 > |#0"};
        QTest::newRow("a file where a folder was parked")
            << "/" << true << left << file << inTime << QList<N> {n(10, 5, "/", "x")}
            << QStringList {"10 /|x#5 > |#0"};
        QTest::newRow("a creation where the removal was expected")
            << "/a/" << false << left << file << inTime << QList<N> {n(8, 5, "/a/", "x")}
            << QStringList {"8 |#0 > /a/|x#5"};
        QTest::newRow("too late") << "/a/" << false << left << file << qint64(CParkingMoves::cLifeMs)
                                  << QList<N> {n(10, 5, "/a/", "x")} << QStringList {"10 /a/|x#5 > |#0"};
        // What the user does at such a place meanwhile is no move of ours: another item removed or
        // saved there (another id), a folder made there (a creation, not a folder moved in).
        QTest::newRow("another item removed at the parked place")
            << "/a/" << false << left << file << inTime << QList<N> {n(10, 9, "/a/", "x")}
            << QStringList {"10 /a/|x#9 > |#0"};
        QTest::newRow("another item saved at the place of a put-back")
            << "/a/" << false << back << file << inTime << QList<N> {n(8, 9, "/a/", "x")}
            << QStringList {"8 |#0 > /a/|x#9"};
        QTest::newRow("a folder made at the place of a put-back")
            << "/" << true << back << folder << inTime << QList<N> {n(1, 3, "/", "x")}
            << QStringList {"1 |#0 > /|x#3"};
        QTest::newRow("an item without an id")
            << "/a/" << false << left << quint64(0) << inTime << QList<N> {n(10, 0, "/a/", "x")}
            << QStringList {"10 /a/|x#0 > |#0"};
        // A park not followed by a put-back took the item away from the place: a removal there of
        // that number is the park's report, however late (ownMovesJudgedByWhatStandsThere has the
        // put-back).
        QTest::newRow("the park reported late")
            << "/a/" << false << left << file << qint64(CParkingMoves::cLifeMs - 1)
            << QList<N> {n(10, 5, "/a/", "x")} << QStringList {};
    }

    void ownParkingMovesMakeNoJob()
    {
        QFETCH(QString, parkedFolder);
        QFETCH(bool, directory);
        QFETCH(int, report);
        QFETCH(quint64, itemId);
        QFETCH(qint64, lateMs);
        QFETCH(QList<N>, notifications);
        QFETCH(QStringList, jobs);
        CParkingMoves &moves = CParkingMoves::shared();
        qint64 clock = 1000;
        moves.setClockForTests([&clock]() { return clock; });
        moves.clear();
        moves.expect(7, parkedFolder, QStringLiteral("x"), directory, CParkingMoves::EReport(report),
            CParkingMoves::SItem {itemId, 0}, QString());
        clock += lateMs;
        const QStringList made = cycle(notifications);
        moves.clear();
        moves.setClockForTests(nullptr);
        QCOMPARE(made, jobs);
    }

    // The registry stays bounded: past its bound the entries closest to expiry go first.
    void parkingMovesAreBounded()
    {
        CParkingMoves moves;
        qint64 clock = 0;
        moves.setClockForTests([&clock]() { return clock; });
        for (int i = 0; i < CParkingMoves::cMaxEntries + 10; ++i, ++clock)
            moves.expect(
                1, QStringLiteral("/a/"), QString::number(i), false, CParkingMoves::eLeft, {1, 0}, QString());
        QCOMPARE(moves.size(), int(CParkingMoves::cMaxEntries));
        QVERIFY(!moves.take(1, QStringLiteral("/a/"), QStringLiteral("0"), false, CParkingMoves::eLeft, 1));
        QVERIFY(moves.take(1, QStringLiteral("a"), QString::number(CParkingMoves::cMaxEntries + 9), false,
            CParkingMoves::eLeft, 1));
        clock += CParkingMoves::cLifeMs;
        QVERIFY(!moves.take(1, QStringLiteral("/a/"), QStringLiteral("20"), false, CParkingMoves::eLeft, 1));
    }

    // Whether an expected move is ours is decided by what stands at the place when its report
    // comes: the item put back is the user's to remove, an item born anew with the same number is
    // not the one moved, and a move made before the space's watch started never gets a report.
    // Steps on the file a/x of a folder of its own: "park" and "back" (our move of it out to a
    // parking place and back), "park as another" and "back as another" (the same, the item we moved
    // born at another time than what stands there), "gone" (we remove the parked item), "remove" (the user
    // removes a/x), "watch <space>" (that space's watch starts). In the reports, id 1 stands for the file's
    // number, birth time 1 for the file's and 2 for that of an item born later; every report is a cycle of
    // its own.
    void ownMovesJudgedByWhatStandsThere_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<N>>("notifications");
        QTest::addColumn<QStringList>("jobs");
        const QString removed = QStringLiteral("10 /a/|x#X > |#0");
        const QString made = QStringLiteral("8 |#0 > /a/|x#X");
        const N left = n(10, 1, "/a/", "x");
        const N came = n(8, 1, "/a/", "x");
        QTest::newRow("parked and removed, the park reported")
            << QStringList {"park", "gone"} << QList<N> {left} << QStringList {};
        QTest::newRow("put back, both reported")
            << QStringList {"park", "back"} << QList<N> {left, came} << QStringList {};
        QTest::newRow("put back, the park reported alone")
            << QStringList {"park", "back"} << QList<N> {left} << QStringList {};
        QTest::newRow("put back, never reported, removed by the user")
            << QStringList {"park", "back", "remove"} << QList<N> {left} << QStringList {removed};
        QTest::newRow("put back, only its arrival reported, removed by the user")
            << QStringList {"park", "back", "remove"} << QList<N> {came, left} << QStringList {removed};
        // Looked at after the user's removal, the park's own report is taken for a removal too:
        // the removal is asked for twice, never missed.
        QTest::newRow("put back, both reported, removed by the user") << QStringList {
            "park", "back", "remove"} << QList<N> {left, came, left} << QStringList {removed, removed};
        QTest::newRow("another item born with the number where ours was put back")
            << QStringList {"park", "back as another"} << QList<N> {came} << QStringList {made};
        QTest::newRow("another item born with the number, its removal and arrival reported") << QStringList {
            "park as another", "back as another"} << QList<N> {left, came} << QStringList {removed, made};
        // A park not put back leaves nothing at the place to look at: the removal report's birth time
        // tells the parked item from a new one given the freed number there.
        QTest::newRow("the parked number given to a new item there, then removed")
            << QStringList {"park", "gone"} << QList<N> {came, born(left, 2)} << QStringList {made, removed};
        QTest::newRow("parked and removed, the park reported with its birth time")
            << QStringList {"park", "gone"} << QList<N> {born(left, 1)} << QStringList {};
        QTest::newRow("a new item's removal first, then the park's own report") << QStringList {
            "park", "gone"} << QList<N> {came, born(left, 2), born(left, 1)} << QStringList {made, removed};
        // What is left where the report gives no birth time (an older daemon, a file system that
        // keeps none): the number alone decides, and the new item's removal is taken for the park.
        QTest::newRow("the parked number given to a new item there, removed, no birth time reported")
            << QStringList {"park", "gone"} << QList<N> {came, left} << QStringList {made};
        // The start puts back what an earlier run kept before the folder is watched: the user's
        // move of the file out of the space and in again is a change like any other.
        QTest::newRow("put back before the watch started") << QStringList {"park", "back",
            "watch 7"} << QList<N> {left, came} << QStringList {removed, made};
        QTest::newRow("put back after the watch started")
            << QStringList {"watch 7", "park", "back"} << QList<N> {left, came} << QStringList {};
        QTest::newRow("another space's watch started")
            << QStringList {"park", "back", "watch 8"} << QList<N> {left, came} << QStringList {};
    }

    void ownMovesJudgedByWhatStandsThere()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<N>, notifications);
        QFETCH(QStringList, jobs);
        TestSupport::TempDir dir;
        QVERIFY(dir.isValid());
        const QString place = dir.filePath(QStringLiteral("a/x"));
        const QString parked = dir.filePath(QStringLiteral("parked"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
        QVERIFY(TestSupport::writeFile(place, "content"));
        const quint64 number = CParkingMoves::itemAt(place).ino;
        QVERIFY(number != 0);
        const qint64 birth = CParkingMoves::itemAt(place).birthNs;
        CParkingMoves &moves = CParkingMoves::shared();
        moves.clear();
        for (const QString &step : qAsConst(steps)) {
            const auto move = [&](const QString &from, const QString &to, CParkingMoves::EReport report,
                                  qint64 birthShift) {
                CParkingMoves::SItem item = CParkingMoves::itemAt(from);
                QVERIFY(item.birthNs != 0);
                item.birthNs += birthShift;
                moves.expect(7, QStringLiteral("/a/"), QStringLiteral("x"), false, report, item, place);
                QVERIFY(QFile::rename(from, to));
            };
            if (step == QLatin1String("park"))
                move(place, parked, CParkingMoves::eLeft, 0);
            else if (step == QLatin1String("park as another"))
                move(place, parked, CParkingMoves::eLeft, -1);
            else if (step == QLatin1String("back"))
                move(parked, place, CParkingMoves::eCameBack, 0);
            else if (step == QLatin1String("back as another"))
                move(parked, place, CParkingMoves::eCameBack, -1);
            else if (step == QLatin1String("gone"))
                QVERIFY(QFile::remove(parked));
            else if (step == QLatin1String("remove"))
                QVERIFY(QFile::remove(place));
            else if (step.startsWith(QLatin1String("watch ")))
                moves.watchStarting(step.mid(6).toUInt());
            else
                QFAIL(qPrintable(step));
        }
        QStringList made;
        for (N note : qAsConst(notifications)) {
            if (note.fsid == 1)
                note.fsid = number;
            if (note.birthNs != 0)
                note.birthNs = birth + note.birthNs - 1;
            made += cycle({note});
        }
        moves.clear();
        for (QString &job : jobs)
            job.replace(QStringLiteral("#X"), QLatin1Char('#') + QString::number(number));
        QCOMPARE(made, jobs);
    }

    void oneCycle()
    {
        QFETCH(QList<N>, notifications);
        QFETCH(QStringList, jobs);
        m_Sink.creators.clear();
        m_Sink.sizes.clear();
        QCOMPARE(cycle(notifications), jobs);
        for (int creator : m_Sink.creators)
            QCOMPARE(creator, int(CModuleTypes::eRuleEngine));
        for (quint32 space : m_Sink.spaces)
            QCOMPARE(space, quint32(7));
    }

    // Every sequence of up to four steps (make, change, remove, rename onto the other name) on two
    // names of one folder, as the file-system daemon reports them, with one or both names known to
    // the archive at the start and with or without a freed file id taken again: the cycle's jobs,
    // applied as the archiver applies them against the folder at the end, leave the archive
    // holding exactly what stands there, each file with its last content. The same when a cycle
    // ends between two of the notifications.
    void sequencesReachTheEndState()
    {
        const QStringList names {QStringLiteral("x"), QStringLiteral("y")};
        QStringList failures;
        for (int bothKnown = 0; bothKnown < 2; ++bothKnown)
            for (int reuse = 0; reuse < 2; ++reuse)
                for (int length = 1, total = 8; length <= 4; ++length, total *= 8)
                    for (int code = 0; code < total; ++code) {
                        QMap<QString, SFile> disk {{QStringLiteral("x"), SFile {5, 0}}};
                        if (bothKnown)
                            disk.insert(QStringLiteral("y"), SFile {6, 0});
                        const QMap<QString, SFile> known = disk;
                        QList<N> notes;
                        // The folder as it stands once the step of each notification is done.
                        QList<QMap<QString, SFile>> diskAt;
                        // Numbers of notifications that the next one always comes with.
                        QSet<int> atomicAfter;
                        QStringList steps;
                        quint64 nextId = 20;
                        quint64 freed = 0;
                        bool possible = true;
                        for (int i = 0, c = code; i < length && possible; ++i, c /= 8) {
                            const QString p = names[c % 2];
                            const QString q = names[1 - c % 2];
                            const int step = (c % 8) / 2;
                            possible = (step == 0) != disk.contains(p);
                            if (!possible)
                                break;
                            if (step == 0) {
                                const quint64 id = reuse && freed ? freed : nextId++;
                                freed = 0;
                                disk.insert(p, SFile {id, 100 + i});
                                notes << n(8, id, "/a/", p) << n(9, id, "/a/", p);
                                steps << QStringLiteral("make ") + p;
                            } else if (step == 1) {
                                disk[p].content = 100 + i;
                                notes << n(9, disk[p].id, "/a/", p);
                                steps << QStringLiteral("change ") + p;
                            } else if (step == 2) {
                                freed = disk.take(p).id;
                                notes << n(10, freed, "/a/", p);
                                steps << QStringLiteral("remove ") + p;
                            } else {
                                // A rename over a file reports that file's removal first.
                                if (disk.contains(q)) {
                                    freed = disk.value(q).id;
                                    notes << n(10, freed, "/a/", q);
                                    // Both come out of the daemon together, from one event.
                                    atomicAfter << notes.size();
                                }
                                notes << n(11, disk.value(p).id, "/a/", p, {}, q);
                                disk.insert(q, disk.take(p));
                                steps << QStringLiteral("rename ") + p + QStringLiteral(" to ") + q;
                            }
                            while (diskAt.size() < notes.size())
                                diskAt << disk;
                        }
                        if (!possible)
                            continue;
                        // One cycle, and (for up to three steps) the same notifications parted
                        // between two cycles at every place, each cycle's jobs applied to the
                        // folder as it stood at the cycle's end: a cycle of the rule engine may end
                        // between any two notifications.
                        const int splits = length <= 3 ? notes.size() : 1;
                        for (int split = 0; split < splits; ++split) {
                            if (atomicAfter.contains(split))
                                continue;
                            QMap<QString, SFile> archive = known;
                            QStringList trouble;
                            QStringList jobs;
                            if (split == 0) {
                                jobs = cycle(notes);
                                applyJobs(jobs, disk, archive, trouble);
                            } else {
                                jobs = cycle(notes.mid(0, split));
                                applyJobs(jobs, diskAt.at(split - 1), archive, trouble);
                                const QStringList second = cycle(notes.mid(split));
                                applyJobs(second, disk, archive, trouble);
                                jobs << QStringLiteral("|") << second;
                            }
                            bool same = archive.keys() == disk.keys();
                            for (auto it = disk.cbegin(); same && it != disk.cend(); ++it)
                                same = archive.value(it.key()).id == it->id
                                    && archive.value(it.key()).content == it->content;
                            if (!same || !trouble.isEmpty())
                                failures
                                    << QStringLiteral("%1%2%6: %3 -> %4 %5")
                                           .arg(bothKnown ? "x, y known" : "x known",
                                               reuse ? ", ids reused" : "", steps.join(QStringLiteral(", ")),
                                               jobs.join(QStringLiteral("; ")),
                                               trouble.join(QStringLiteral(", ")),
                                               split == 0
                                                   ? QString()
                                                   : QStringLiteral(", cycle ends after %1").arg(split));
                        }
                    }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 10).join(QLatin1Char('\n'))));
    }

    // Each cycle sees only what arrived since the last one.
    void acrossCycles()
    {
        QCOMPARE(cycle({n(8, 5, "/a/", "x")}), QStringList {"8 |#0 > /a/|x#5"});
        QCOMPARE(cycle({n(10, 5, "/a/", "x")}), QStringList {"10 /a/|x#5 > |#0"});
        QCOMPARE(cycle({n(11, 6, "/a/", "p", {}, "q")}), QStringList {"11 /a/|p#6 > /a/|q#6"});
        QCOMPARE(cycle({n(12, 6, "/a/", "q", "/b/")}), QStringList {"12 /a/|q#6 > /b/|q#6"});
        // A folder moved out of the space, made again with a file, its removal (reported once no
        // partner came) in the next cycle: the removal names the folder that went, by its id, so
        // that the archiver can tell it from the folder standing there.
        QCOMPARE(cycle({n(1, 4, "/", "d"), n(8, 9, "/d/", "x"), n(9, 9, "/d/", "x")}),
            (QStringList {"1 |#0 > /|d#4", "8 |#0 > /d/|x#9"}));
        QCOMPARE(cycle({n(4, 3, "/", "d")}), QStringList {"4 /|d#3 > |#0"});
    }

    void heldNotificationsRunAtShutDown_data()
    {
        QTest::addColumn<QList<N>>("notifications");
        QTest::addColumn<QStringList>("jobs");
        QTest::newRow("a new file") << QList<N> {n(8, 5, "/a/", "x"), n(9, 5, "/a/", "x")}
                                    << QStringList {"8 |#0 > /a/|x#5"};
        QTest::newRow("a rename") << QList<N> {n(11, 6, "/a/", "p", {}, "q")}
                                  << QStringList {"11 /a/|p#6 > /a/|q#6"};
        QTest::newRow("nothing held") << QList<N> {} << QStringList {};
    }

    // Notifications that arrived after the last cycle go through one more at the shut-down, before
    // the engine reports down; nothing of them is left for a later cycle.
    void heldNotificationsRunAtShutDown()
    {
        QFETCH(QList<N>, notifications);
        QFETCH(QStringList, jobs);
        m_Sink.jobs.clear();
        feed(m_Engine.get(), notifications);
        QStringList atDown;
        QSignalSpy down(m_Engine.get(), SIGNAL(shutDown(quint32, quint32)));
        QMetaObject::Connection seen = connect(m_Engine.get(),
            qOverload<quint32, quint32>(&CFSRuleEngine::shutDown), this, [&] { atDown = m_Sink.jobs; });
        m_Engine->shutDown();
        disconnect(seen);
        QCOMPARE(down.count(), 1);
        QCOMPARE(atDown, jobs);
        QVERIFY(!m_Engine->runTrigger(-1));
        QCOMPARE(m_Sink.jobs, jobs);
    }

    // A folder made at the place another folder left in the same cycle holds the file moved into
    // it: its version stays there, where the file stands.
    void versionStaysInAFolderMadeAtTheVacatedPlace()
    {
        const QString root = m_Dir.filePath(QStringLiteral("space-vacated"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/c")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/d")));
        QFile file(root + QStringLiteral("/c/x"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("new") == 3);
        file.close();
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(file.fileName()).constData(), &info) == 0);
        const quint64 ino = quint64(info.st_ino);
        m_Engine->setSpaceFolderLookup([root](quint32 space) { return space == 7 ? root : QString(); });
        const QStringList jobs = cycle({n(5, 4, "/", "c", {}, "d"), n(1, 6, "/", "c"),
            n(12, ino, "/a/", "x", "/c/"), n(9, ino, "/c/", "x")});
        m_Engine->setSpaceFolderLookup(nullptr);
        QVERIFY2(
            jobs.contains(QStringLiteral("9 /c/|x#%1 > /c/|x#%1").arg(ino)), qPrintable(jobs.join("; ")));
    }

    // A folder moved into a folder of that name before the folder left (renamed away): it went
    // along, so its move goes into the renamed folder; the folder made at the vacated place stays
    // empty of it.
    void moveBeforeItsFolderLeftStaysFirst()
    {
        const QString root = m_Dir.filePath(QStringLiteral("space-left"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/b/s")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/a")));
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(root + QStringLiteral("/b/s")).constData(), &info) == 0);
        const quint64 ino = quint64(info.st_ino);
        m_Engine->setSpaceFolderLookup([root](quint32 space) { return space == 7 ? root : QString(); });
        const QStringList jobs
            = cycle({n(6, ino, "/", "s", "/a/"), n(5, 3, "/", "a", {}, "b"), n(1, 4, "/", "a")});
        m_Engine->setSpaceFolderLookup(nullptr);
        QCOMPARE(jobs,
            (QStringList {QStringLiteral("5 /|a#3 > /|b#3"), QStringLiteral("6 /|s#%1 > /b/|s#%1").arg(ino),
                QStringLiteral("1 |#0 > /|a#4")}));
    }

    // A removal is judged by what stands at its place when the cycle runs. The daemon reports a
    // file taken out of its place and put straight back (the program setting its time through a
    // parked copy) as a creation at once and as a removal once no partner came; a save between the
    // two is a change of the file standing there and makes its job. In the reports, id 1 stands
    // for the number of the file /a/x (or the folder /d), birth time 1 for its birth time and 2
    // for that of another item born with the number; "gone" removes the item before the cycle.
    void removalOfAnItemThatStands_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QList<N>>("notifications");
        QTest::addColumn<QStringList>("jobs");
        const N made = n(8, 1, "/a/", "x");
        const N saved = n(9, 1, "/a/", "x");
        const N left = n(10, 1, "/a/", "x");
        QTest::newRow("put back, saved, its removal late")
            << false << false << QList<N> {made, saved, left} << QStringList {"8 |#0 > /a/|x#X"};
        QTest::newRow("put back, saved, its removal late with its birth time")
            << false << false << QList<N> {made, saved, born(left, 1)} << QStringList {"8 |#0 > /a/|x#X"};
        QTest::newRow("saved, then put back, its removal late")
            << false << false << QList<N> {saved, made, left} << QStringList {"9 /a/|x#X > /a/|x#X"};
        QTest::newRow("put back alone, its removal late")
            << false << false << QList<N> {made, left} << QStringList {"8 |#0 > /a/|x#X"};
        QTest::newRow("its removal first, saved, put back")
            << false << false << QList<N> {left, saved, made} << QStringList {"9 /a/|x#X > /a/|x#X"};
        QTest::newRow("a folder put back, its removal late")
            << true << false << QList<N> {n(2, 1, "/", "d"), n(4, 1, "/", "d")}
            << QStringList {"1 |#0 > /|d#X"};
        // What went away, and another item given the number, still go.
        QTest::newRow("made, saved and gone")
            << false << true << QList<N> {made, saved, left} << QStringList {};
        QTest::newRow("known and gone")
            << false << true << QList<N> {left} << QStringList {"10 /a/|x#X > |#0"};
        QTest::newRow("the removal of an earlier item born with the number")
            << false << false << QList<N> {born(left, 2)} << QStringList {"10 /a/|x#X > |#0"};
    }

    void removalOfAnItemThatStands()
    {
        QFETCH(bool, directory);
        QFETCH(bool, gone);
        QFETCH(QList<N>, notifications);
        QFETCH(QStringList, jobs);
        TestSupport::TempDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        const QString place
            = directory ? dir.filePath(QStringLiteral("d")) : dir.filePath(QStringLiteral("a/x"));
        QVERIFY(QDir(root).mkpath(directory ? QStringLiteral("d") : QStringLiteral("a")));
        if (!directory)
            QVERIFY(TestSupport::writeFile(place, "the person's save"));
        const CParkingMoves::SItem item = CParkingMoves::itemAt(place);
        QVERIFY(item.ino != 0);
        for (const N &note : qAsConst(notifications)) {
            if (note.birthNs != 0 && item.birthNs == 0)
                QSKIP("the file system keeps no birth time");
        }
        for (N &note : notifications) {
            note.fsid = item.ino;
            if (note.birthNs != 0)
                note.birthNs = item.birthNs + note.birthNs - 1;
        }
        if (gone)
            QVERIFY(directory ? QDir(place).removeRecursively() : QFile::remove(place));
        m_Engine->setSpaceFolderLookup([root](quint32 space) { return space == 7 ? root : QString(); });
        const QStringList made = cycle(notifications);
        m_Engine->setSpaceFolderLookup(nullptr);
        for (QString &job : jobs)
            job.replace(QStringLiteral("#X"), QLatin1Char('#') + QString::number(item.ino));
        QCOMPARE(made, jobs);
    }

    void idleTriggerDoesNothing()
    {
        QSignalSpy busy(m_Engine.get(), SIGNAL(busy(quint32, quint32)));
        m_Sink.jobs.clear();
        QVERIFY(!m_Engine->runTrigger(-1));
        QCOMPARE(busy.count(), 0);
        QVERIFY(m_Sink.jobs.isEmpty());
        // Only unknown types since the last cycle: still nothing to run.
        feed(m_Engine.get(), {n(0, 1, "/", "x")});
        QVERIFY(!m_Engine->runTrigger(-1));
        QCOMPARE(busy.count(), 0);
    }

    void busyAndReady()
    {
        QSignalSpy busy(m_Engine.get(), SIGNAL(busy(quint32, quint32)));
        QSignalSpy ready(m_Engine.get(), SIGNAL(ready(quint32, quint32)));
        cycle({n(8, 5, "/a/", "x")});
        QCOMPARE(busy.count(), 1);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(busy.at(0).at(0).toUInt(), 32u);
        QCOMPARE(busy.at(0).at(1).toUInt(), 0u);
    }

    void instanceCommand()
    {
        auto *notification = new CFSNotification;
        notification->type = CFSJobTypes::eCreateFile;
        notification->spaceId = 7;
        notification->fsid = (quint64(5) << 32) | 9;
        notification->path = QStringLiteral("/a/b/");
        notification->name = QStringLiteral("c.txt");
        const QList<QByteArray> commands = m_Engine->formatNotification(notification);
        IGuardedEmit::deleteEvent(notification);
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0),
            QByteArray("(of Create (_spaceID 7)(_dir FALSE)(_index 1)(_fsIDh 5)(_fsIDl 9)"
                       "(_path \"/a/b/\")(_name \"c.txt\"))"));
        // The count was raised: run the (empty-handed) cycle to bring it back.
        m_Engine->runTrigger(-1);
    }

    // Quotes, backslashes, parentheses and markers in a name reach the rules as one string: the
    // rest of the name is never read as a command.
    void hostileNamesStayData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote and command")
            << QStringLiteral("x\")(_spaceID 99)) (of Remove (_path \"/\")(_name \"y");
        QTest::newRow("backslash at the end") << QStringLiteral("x\\");
        QTest::newRow("backslash quote") << QStringLiteral("a\\\"b");
        QTest::newRow("marker text") << QStringLiteral("?::Y? ?::Z?");
        QTest::newRow("module separator") << QStringLiteral("::x:%c:");
        QTest::newRow("utf-8") << QStringLiteral("\u00e4\u00f6\u00fc \u65e5\u672c \U0001F600");
        QTest::newRow("semicolon and braces") << QStringLiteral("; (exit) ${x} $?y");
    }

    void hostileNamesStayData()
    {
        QFETCH(QString, name);
        QCOMPARE(cycle({n(8, 5, "/a \"q\"/", name)}), QStringList {"8 |#0 > /a \"q\"/|" + name + "#5"});
        QCOMPARE(cycle({n(11, 5, "/a/", name, {}, name + "2")}),
            QStringList {"11 /a/|" + name + "#5 > /a/|" + name + "2#5"});
    }

    // A directory moved in from outside: its whole tree becomes creation jobs, parents first,
    // symbolic links not followed, nothing created twice.
    void movedInDirectoryIsWalked()
    {
        const QString root = m_Dir.filePath(QStringLiteral("space"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/a/d/sub")));
        QVERIFY(QDir().mkpath(m_Dir.filePath(QStringLiteral("outside"))));
        auto touch = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
        };
        QVERIFY(touch(root + QStringLiteral("/a/d/f1")));
        QVERIFY(touch(root + QStringLiteral("/a/d/f2")));
        QVERIFY(touch(root + QStringLiteral("/a/d/sub/g")));
        QVERIFY(touch(m_Dir.filePath(QStringLiteral("outside/secret"))));
        QVERIFY(QFile::link(m_Dir.filePath(QStringLiteral("outside")), root + QStringLiteral("/a/d/link")));
        m_Engine->setSpaceFolderLookup([root](quint32 space) { return space == 7 ? root : QString(); });
        m_Sink.sizes.clear();
        // The file f1 also has a fact of its own in this cycle: one job for it.
        QStringList jobs = cycle({n(2, 3, "/a/", "d"), n(8, 5, "/a/d/", "f1")});
        m_Engine->setSpaceFolderLookup(nullptr);
        for (QString &job : jobs)
            job.remove(QRegularExpression(QStringLiteral("#\\d+")));
        QCOMPARE(jobs.mid(0, 2), (QStringList {"1 | > /a/|d", "1 | > /a/d/|sub"}));
        QStringList fileJobs = jobs.mid(2);
        fileJobs.sort();
        QCOMPARE(fileJobs, (QStringList {"8 | > /a/d/sub/|g", "8 | > /a/d/|f1", "8 | > /a/d/|f2"}));
        for (int i = 0; i < jobs.size(); ++i) {
            if (jobs.at(i).startsWith(QLatin1String("8 ")))
                QCOMPARE(m_Sink.sizes.at(i), qint64(-1));
        }
    }

    // A moved-in path that leaves the space is not walked.
    void movedInOutsideTheSpaceIsNotWalked()
    {
        const QString root = m_Dir.filePath(QStringLiteral("space2"));
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QDir().mkpath(m_Dir.filePath(QStringLiteral("elsewhere/d"))));
        QFile file(m_Dir.filePath(QStringLiteral("elsewhere/d/private")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_Engine->setSpaceFolderLookup([root](quint32) { return root; });
        TestSupport::LogCapture log;
        const QStringList jobs = cycle({n(2, 3, "/../elsewhere/", "d")});
        m_Engine->setSpaceFolderLookup(nullptr);
        QCOMPARE(jobs.size(), 1);
        QVERIFY(!jobs.at(0).contains(QLatin1String("private")));
        // A path that leaves the space is refused with a Warning.
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("outside its space")).size(), 1);
    }

    // A moved-in directory that moved on (renamed again) before the walk: nothing is there to
    // walk, its next place comes with its own report, and it is no path outside the space.
    void movedInDirectoryGoneBeforeTheWalk()
    {
        const QString root = m_Dir.filePath(QStringLiteral("space3"));
        QVERIFY(QDir().mkpath(root));
        m_Engine->setSpaceFolderLookup([root](quint32) { return root; });
        TestSupport::LogCapture log;
        const QStringList jobs = cycle({n(2, 3, "/", "gone.qvmove-1")});
        m_Engine->setSpaceFolderLookup(nullptr);
        QCOMPARE(jobs.size(), 1);
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    }

    void ruleLoading()
    {
        // Loaded from text, the encoded image was made once, and no binary image is left.
        QVERIFY(QFileInfo::exists(m_Dir.filePath(QStringLiteral("data.b64c"))));
        QVERIFY(!QFileInfo::exists(m_Dir.filePath(QStringLiteral("data.bin"))));

        // Without the rules file the text is not used: the rules come from the encoded image, and a
        // leftover binary image is deleted first.
        TestSupport::TempDir folder;
        QVERIFY(QFile::copy(resourcesEngineFolder() + QStringLiteral("constructs.clp"),
            folder.filePath(QStringLiteral("constructs.clp"))));
        SRuleEngineFiles f = files(folder.path() + QStringLiteral("/"));
        QFile stale(f.binaryFile);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        {
            CFSRuleEngine engine(f);
            QVERIFY(engine.hasRules());
            QVERIFY(!QFileInfo::exists(f.binaryFile));
            JobSink sink;
            QVERIFY(CGuardedHandOver::connect(&engine, &CFSRuleEngine::newArchiveJob, &sink,
                &JobSink::onNewArchiveJob, Qt::DirectConnection));
            feed(&engine, {n(8, 5, "/a/", "x")});
            QVERIFY(engine.runTrigger(-1));
            QCOMPARE(sink.jobs, QStringList {"8 |#0 > /a/|x#5"});
        }
        // No text and an image that does not decode: no rules, and the engine still runs.
        SRuleEngineFiles broken = files(folder.path() + QStringLiteral("/"));
        broken.constructsFile = folder.filePath(QStringLiteral("missing.clp"));
        broken.encodedFile = folder.filePath(QStringLiteral("broken.b64c"));
        QFile garbage(broken.encodedFile);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not an image");
        garbage.close();
        {
            CFSRuleEngine engine(broken);
            QVERIFY(!engine.hasRules());
            feed(&engine, {n(8, 5, "/a/", "x")});
            QVERIFY(engine.runTrigger(-1));
        }
        // Nothing at all.
        broken.encodedFile = folder.filePath(QStringLiteral("none.b64c"));
        {
            CFSRuleEngine engine(broken);
            QVERIFY(!engine.hasRules());
        }
        // A folder that does not exist, given with a trailing "/".
        broken.folder = folder.filePath(QStringLiteral("nowhere/"));
        {
            CFSRuleEngine engine(broken);
            QVERIFY(!engine.hasRules());
        }
    }
};

QTEST_GUILESS_MAIN(TestRuleEngine)
#include "tst_ruleengine.moc"

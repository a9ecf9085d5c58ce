// Recording local creations on the real server: folders (alone and with their
// missing ancestors) and files with their first version; the rows, the queued
// folder events (decoded from tbl_eventout) and the handed-back file event;
// the refusals; the frame inside a caller's transaction and under injected
// faults; and two workers recording the same entry at the same time.
#include "LocalCreateSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBExceptions.h"
#include "misc/CPathOperations.h"

#include <QSqlError>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace DBAPITest;
using namespace LocalCreateTest;
using TestSupport::thrown;

namespace {

const QByteArray cCreator("DEV-LOCAL-1");
// Creation and modification time differ in every part and carry odd milliseconds, so swapped times
// or a cut to whole seconds show up in the comparisons.
const QDateTime cCreated(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
const QDateTime cModified(QDate(2021, 3, 5), QTime(6, 7, 8, 90), Qt::UTC);
// Needs 37 bits, so an id squeezed into 32 bits anywhere on the way to the row would no longer
// match.
const quint64 cFSID = 0x1234567890ULL;

// The number is handed over as the native error code, the place where a real server error carries
// it. The tests find it again as the secondary error code of the exception.
QSqlError injected(int code)
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"), QSqlError::StatementError,
        QString::number(code));
}

QString ms(const QDateTime &time)
{
    return QString::number(time.toMSecsSinceEpoch());
}

enum EOperation
{
    eDirectory,
    eFile
};

} // namespace

// Lets QtTest carry the enum in a data column. It has to stand at global scope and ahead of the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(EOperation)

class TestLocalCreate : public QObject
{
    Q_OBJECT

private:
    // The fixture owns the database the access object works on, so it is declared first and
    // destroyed last; cleanupTestCase releases them in the same order.
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Fs;

    CDBFileSystemAPI &fs() { return *m_Fs; }
    // The refusals name the connection in square brackets, so the expected messages need it too.
    QString connection() { return fs().connectionName(); }

    // Entries as "path|name" (a folder) or "path|name|file"; "noroot" drops
    // the root row of the new space.
    SSeeded seedTree(const QStringList &entries)
    {
        // An entry such as "/|f|file" becomes a file "f" in the root with the global id "E1". With
        // only two parts, value(2) is empty and the entry becomes a folder. Parents are not added
        // by themselves: a nested folder must be listed after the one that holds it.
        QList<SSeed> rows;
        int n = 0;
        for (const QString &entry : entries) {
            if (entry == QLatin1String("noroot"))
                continue;
            const QStringList parts = entry.split(QLatin1Char('|'));
            const QByteArray gid = "E" + QByteArray::number(++n);
            rows << (parts.value(2) == QLatin1String("file") ? file(parts.at(0), parts.at(1), gid)
                                                             : dir(parts.at(0), parts.at(1), gid));
        }
        // Seeding always creates the space with its root row, so a space without a root is made by
        // deleting that row afterwards.
        SSeeded seeded = m_Fixture->seed(rows);
        if (entries.contains(QStringLiteral("noroot")))
            m_Fixture->exec(QStringLiteral("DELETE FROM tbl_file WHERE ID = %1").arg(seeded.rootId));
        return seeded;
    }
    // Taken after seeding and before the call under test, this marks the boundary for newRows:
    // whatever has a greater id was added by the call. IFNULL gives 0 for an empty table, where
    // MAX alone would give NULL.
    unsigned int lastFileID()
    {
        return uint(m_Fixture->count(QStringLiteral("SELECT IFNULL(MAX(ID), 0) FROM tbl_file")));
    }
    // The rows a recording added, with every column it sets.
    QStringList newRows(unsigned int spaceID, unsigned int after)
    {
        // NULL is shown as "N" so that it stays distinct from an empty text, which matters for the
        // folder recorded with an empty name. Ordering by id gives the order of insertion, so an
        // ancestor that was recorded after its child would be noticed.
        return m_Fixture->rows(QStringLiteral(
            "SELECT IFNULL(Path,'N'), IFNULL(Name,'N'), FSID, Flags, NameConfirmed, "
            "IFNULL(CurrentVersionID,'N'), IFNULL(CurrentVersionInFSID,'N'), IFNULL(GlobalID,'N'), "
            "IFNULL(TrashTime,'N'), CAST(Created AS SIGNED), CreatorID, Permissions "
            "FROM tbl_file WHERE SpaceID = %1 AND ID > %2 ORDER BY ID")
                                   .arg(spaceID)
                                   .arg(after));
    }
    // The columns follow newRows: flags 1, a confirmed name, no current version, no global id, not
    // trashed, permissions 0. Folder "b" in "/a/" with id 0 and cCreated reads
    // "/a/|b|0|1|1|N|4294967295|N|N|1614834367089|DEV-LOCAL-1|0".
    static QString folderRow(const QString &path, const QString &name, quint64 fsid, const QDateTime &created)
    {
        return QStringLiteral("%1|%2|%3|1|1|N|4294967295|N|N|%4|%5|0")
            .arg(path, name)
            .arg(fsid)
            .arg(ms(created), QString::fromLatin1(cCreator));
    }
    // The list of flags leaves out a trashed row (flags 2), so a trashed file of the same name is
    // not mistaken for the new one. Without a match the count helper gives -1, which turns into
    // 4294967295 here and not into 0.
    unsigned int idOf(unsigned int spaceID, const QString &path, const QString &name)
    {
        return uint(m_Fixture->count(QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Path = "
                                                    "'%2' AND Name = '%3' AND Flags IN (0,1,4,5)")
                                         .arg(spaceID)
                                         .arg(path, name)));
    }
    unsigned int containingID(unsigned int spaceID, const QString &path)
    {
        QString parentPath;
        QString parentName;
        // For "/a/b/" the containing folder is the entry "b" in "/a/". For "/" it is the root row,
        // stored with an empty path and the name "/".
        CPathOperations::splitPath(path, parentPath, parentName, false, true);
        return idOf(spaceID, parentPath, parentName);
    }
    // Each event of `events` from `from` on is the queued folder event of the
    // expected "path|name", in order, and the queue holds exactly these.
    void checkFolderEvents(unsigned int spaceID, const QList<AEvent *> &events, const QStringList &expected)
    {
        // A failed check only leaves this helper; the calling test is marked as failed but runs
        // on.
        const std::vector<SQueued> queued = queuedEvents(*m_Fixture, spaceID);
        QCOMPARE(int(queued.size()), expected.size());
        // The list may be longer than the expected folders, because createFile appends its file
        // event behind them. The queue, compared above, may not.
        QVERIFY(events.size() >= expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // "/a/|b" splits into "/a/" and "b"; "/|" gives an empty name, as the row with the
            // empty name needs.
            const QString path = expected.at(i).section(QLatin1Char('|'), 0, 0);
            const QString name = expected.at(i).section(QLatin1Char('|'), 1, 1);
            auto *event = qobject_cast<CEventFolderCreated *>(events.at(i));
            // An event of another type gives null here, and the check stops before it is used.
            QVERIFY(event);
            QCOMPARE(event->getSpaceID(), spaceID);
            QCOMPARE(event->getGlobalSpaceID(), globalSpaceID(spaceID));
            // The user id comes from the creator passed to the call, while the creator id below is
            // this device's own global id. The two must not be mixed up.
            QCOMPARE(event->getGlobalUserID(), QString::fromLatin1(cCreator));
            QCOMPARE(event->getGlobalCreatorID(), QV2GlobalData()->getGlobalDeviceID());
            QCOMPARE(int(event->getCreatorType()), 2);
            // Both ids are looked up in the table by path and name, so an event that points to the
            // wrong row or the wrong parent fails even if its text is right.
            QCOMPARE(event->getLocalID(), idOf(spaceID, path, name));
            QCOMPARE(event->getLocalParentID(), containingID(spaceID, path));
            QVERIFY(event->getGlobalID().isEmpty());
            QVERIFY(event->getFileInfo());
            QCOMPARE(event->getFileInfo()->getFilePath(), path);
            QCOMPARE(event->getFileInfo()->getFileName(), name);
            // Ancestors recorded on the way carry the creation time of the entry that was asked
            // for.
            QCOMPARE(event->getFileInfo()->getFileTimeStamp(), cCreated);
            // The queued row is this event: its id, status 1 and its bytes.
            QCOMPARE(event->getEventID(), queued.at(i).id);
            QCOMPARE(queued.at(i).status, 1u);
            QVERIFY(queued.at(i).event);
            // The stored bytes are decoded and compared with the event handed back. The event id
            // is left out of this comparison because it was already matched with the queue row
            // above.
            QCOMPARE(describeWithoutEventID(queued.at(i).event.get()), describeWithoutEventID(event));
        }
    }
    // Checks a failure against a row of failures_data. "exists" wants the class for a folder
    // already there, "fs" any other file system refusal, and everything else the general database
    // class.
    void checkFailure(CException *e, const QString &cls, const QString &message, const QByteArray &subText)
    {
        QVERIFY(e);
        if (cls == QLatin1String("exists")) {
            QVERIFY(dynamic_cast<Exceptions::CDBDirectoryExists *>(e));
        } else if (cls == QLatin1String("fs")) {
            QVERIFY(dynamic_cast<Exceptions::CDBFileSystemException *>(e));
            // Keeps the two kinds of refusal apart even where one class derives from the other.
            QVERIFY(!dynamic_cast<Exceptions::CDBDirectoryExists *>(e));
        } else {
            QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e));
        }
        // For the general class only the type and the sub text are compared, so the message in
        // such a row stays empty. The file system refusals must carry -1 for both codes, since no
        // server error lies behind them.
        if (cls != QLatin1String("api")) {
            QCOMPARE(QString::fromLatin1(e->getExceptionMessage()), message);
            QCOMPARE(e->getPrimaryErrorCode(), -1);
            QCOMPARE(e->getSecondaryErrorCode(), -1);
        }
        QCOMPARE(QByteArray(e->getSubException()), subText);
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("localcreate");
        QVERIFY(m_Fixture->isValid());
        // The events are expected to name their space by its global id, so the lookup has to be in
        // place before the first recording.
        installSpaceGlobalIDLookup();
        m_Fs = newFileSystemAPI(*m_Fixture, QStringLiteral("localcreate"));
    }
    // Runs before each data row, not just once per test. Checks that count whole tables, such as
    // the single version in times or the four queued events in twoWorkers, rely on this clean
    // start.
    void init() { QVERIFY(m_Fixture->clear()); }
    // A test that stopped half-way inside its own transaction leaves no locks.
    void cleanup()
    {
        // The fixture reads and clears over a connection of its own, so a transaction left open
        // here could block the clearing before the next row. The condition is needed because most
        // tests end with none open.
        if (fs().dbConnection().isInTransaction())
            fs().dbConnection().rollbackTransaction();
    }
    void cleanupTestCase()
    {
        m_Fs.reset();
        m_Fixture.reset();
    }

    void createDirectory_data()
    {
        QTest::addColumn<QStringList>("seeded");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("force");
        // The folders expected as new rows, in the order of recording. The last one is always the
        // folder asked for, those before it are missing ancestors.
        QTest::addColumn<QStringList>("recorded");
        QTest::newRow("top level") << QStringList() << "/"
                                   << "x" << false << QStringList {"/|x"};
        QTest::newRow("in a recorded folder") << QStringList {"/|a", "/a/|b"} << "/a/b/"
                                              << "c" << false << QStringList {"/a/b/|c"};
        QTest::newRow("forced from the root") << QStringList() << "/a/b/"
                                              << "c" << true << QStringList {"/|a", "/a/|b", "/a/b/|c"};
        QTest::newRow("forced below a recorded folder") << QStringList {"/|a"} << "/a/b/"
                                                        << "c" << true << QStringList {"/a/|b", "/a/b/|c"};
        // With the parent recorded, force has nothing to do: one row, one event and no warning.
        QTest::newRow("force unused") << QStringList {"/|a"} << "/a/"
                                      << "b" << true << QStringList {"/a/|b"};
        // An empty name is accepted and stored as empty text, not as NULL.
        QTest::newRow("empty name") << QStringList() << "/"
                                    << "" << false << QStringList {"/|"};
        // Names are told apart by case, so "Doc" does not stand in the way of "doc".
        QTest::newRow("a name differing in case only") << QStringList {"/|Doc"} << "/"
                                                       << "doc" << false << QStringList {"/|doc"};
    }
    void createDirectory()
    {
        QFETCH(QStringList, seeded);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, force);
        QFETCH(QStringList, recorded);
        const SSeeded tree = seedTree(seeded);
        const unsigned int before = lastFileID();
        QList<AEvent *> events;
        // Set up before the call, so that the message about a forced creation is caught.
        TestSupport::LogCapture log({QtDebugMsg});
        QV_VERIFY_RECORDED(
            fs().createDirectory(tree.spaceId, path, name, cFSID, cCreator, cCreated, events, force));
        // The call opened its own transaction and must have closed it by the time it returns.
        QVERIFY(!fs().dbConnection().isInTransaction());

        QStringList expectedRows;
        // Only the requested folder gets the id on disk; ancestors are stored with 0. For "c"
        // forced in "/a/b/" the rows of "a" and "b" hold 0 and only that of "c" holds cFSID.
        for (int i = 0; i < recorded.size(); ++i)
            expectedRows << folderRow(recorded.at(i).section('|', 0, 0), recorded.at(i).section('|', 1, 1),
                i + 1 == recorded.size() ? cFSID : 0, cCreated);
        QCOMPARE(newRows(tree.spaceId, before), expectedRows);
        QCOMPARE(events.size(), recorded.size());
        checkFolderEvents(tree.spaceId, events, recorded);
        // One warning for the folder the creation was forced in.
        QCOMPARE(
            log.lines().filter(QStringLiteral("forcing creation in")).size(), recorded.size() > 1 ? 1 : 0);
        // The events handed back belong to the caller, which has to release them.
        releaseAll(events);
    }

    void createFile_data()
    {
        QTest::addColumn<QStringList>("seeded");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("force");
        // Only the folders recorded on the way; the file itself is not listed and is checked
        // separately.
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("top level") << QStringList() << "/"
                                   << "f.txt" << false << QStringList();
        QTest::newRow("in a recorded folder") << QStringList {"/|a"} << "/a/"
                                              << "f.txt" << false << QStringList();
        QTest::newRow("forced from the root") << QStringList() << "/a/b/"
                                              << "c.txt" << true << QStringList {"/|a", "/a/|b"};
        QTest::newRow("forced below a recorded folder") << QStringList {"/|a"} << "/a/b/"
                                                        << "c.txt" << true << QStringList {"/a/|b"};
        // A trashed file does not occupy its name, so the new file is recorded beside it.
        QTest::newRow("beside a trashed file of the name") << QStringList() << "/"
                                                           << "t.txt" << false << QStringList();
    }
    void createFile()
    {
        QFETCH(QStringList, seeded);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, force);
        QFETCH(QStringList, folders);
        const SSeeded tree = seedTree(seeded);
        // The trashed row is added to the space that already exists and before the boundary is
        // read, so it does not count as new.
        if (name == QLatin1String("t.txt"))
            m_Fixture->seed({DBAPITest::file("/", "t.txt", "TRASHED", 2)}, tree.spaceId);
        const unsigned int before = lastFileID();
        QList<AEvent *> events;
        // Together with the time taken after the call this encloses the moment the version was
        // added, which cannot be predicted exactly.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QV_VERIFY_RECORDED(fs().createFile(
            tree.spaceId, path, name, cFSID, cCreator, cCreated, cModified, 4711, events, force));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(!fs().dbConnection().isInTransaction());

        // The folders recorded on the way, then the file.
        const unsigned int fileID = idOf(tree.spaceId, path, name);
        const unsigned int versionID = uint(
            m_Fixture->count(QStringLiteral("SELECT ID FROM tbl_version WHERE FileID = %1").arg(fileID)));
        QStringList expectedRows;
        for (const QString &folder : folders)
            expectedRows << folderRow(folder.section('|', 0, 0), folder.section('|', 1, 1), 0, cCreated);
        // Unlike a folder, a file has flags 0 and a current version. The same placeholder fills
        // both version columns, since the first version is the current one in the database and on
        // disk alike.
        expectedRows << QStringLiteral("%1|%2|%3|0|1|%4|%4|N|N|%5|%6|0")
                            .arg(path, name)
                            .arg(cFSID)
                            .arg(versionID)
                            .arg(ms(cCreated), QString::fromLatin1(cCreator));
        QCOMPARE(newRows(tree.spaceId, before), expectedRows);
        // The version's creation time is the file's modification time, not its creation time; the
        // two constants differ so that a mix-up shows. Archive size and version number stay at -1
        // for a version just recorded.
        QCOMPARE(m_Fixture->rows(QStringLiteral(
                     "SELECT SpaceID, FileID, CreatorID, IFNULL(GlobalID,'N'), IFNULL(DeleterID,'N'), "
                     "IFNULL(TrashTime,'N'), IFNULL(ArchiveTime,'N'), IFNULL(Fingerprint,'N'), "
                     "CAST(Created AS SIGNED), Size, ArchiveSize, VersionNo, Flags "
                     "FROM tbl_version WHERE FileID = %1")
                                     .arg(fileID)),
            QStringList {QStringLiteral("%1|%2|%3|N|N|N|N|N|%4|4711|-1|-1|4")
                             .arg(tree.spaceId)
                             .arg(fileID)
                             .arg(QString::fromLatin1(cCreator), ms(cModified))});
        const qint64 added = m_Fixture->count(
            QStringLiteral("SELECT CAST(AddedToSpace AS SIGNED) FROM tbl_version WHERE ID = %1")
                .arg(versionID));
        QVERIFY(added >= now && added <= after);
        // A first version has no predecessor, so no parent link may be written.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion")), qlonglong(0));

        // Folder events queued; the file event handed back only.
        QCOMPARE(events.size(), folders.size() + 1);
        checkFolderEvents(tree.spaceId, events, folders);
        auto *event = dynamic_cast<CEventFirstFileCreated *>(events.last());
        QVERIFY(event);
        // The type number pins the exact event class, where the cast above would also accept a
        // derived one.
        QCOMPARE(int(event->getClassTypeID()), 23);
        // The id stays 0 because this event was not put in the queue, which is what gives the
        // folder events theirs.
        QCOMPARE(event->getEventID(), 0u);
        // The event carries the very moment stored with the version, to the millisecond, and not a
        // second reading of the clock.
        QCOMPARE(event->getEventTimeStamp().toMSecsSinceEpoch(), added);
        QCOMPARE(event->getSpaceID(), tree.spaceId);
        QCOMPARE(event->getGlobalSpaceID(), globalSpaceID(tree.spaceId));
        QCOMPARE(event->getGlobalUserID(), QString::fromLatin1(cCreator));
        QCOMPARE(event->getGlobalCreatorID(), QV2GlobalData()->getGlobalDeviceID());
        QCOMPARE(int(event->getCreatorType()), 2);
        QCOMPARE(event->getLocalID(), fileID);
        QCOMPARE(event->getLocalParentID(), containingID(tree.spaceId, path));
        QCOMPARE(event->getRelatedVersionLocalID(), versionID);
        CEventFileInfo *info = event->getFileInfo();
        QVERIFY(info);
        QCOMPARE(info->getFilePath(), path);
        QCOMPARE(info->getFileName(), name);
        QCOMPARE(info->getFileTimeStamp(), cCreated);
        // The file information keeps both times, while the version row holds only this one.
        QCOMPARE(info->getModifiactionTimeStamp(), cModified);
        QCOMPARE(info->getFileSize(), qint64(4711));
        QVERIFY(info->isCompressed());
        releaseAll(events);
    }

    // Times the database cannot hold are cut to its range, never wrapped.
    void times_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("ordinary") << cCreated << cCreated.toMSecsSinceEpoch();
        QTest::newRow("the epoch") << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC) << qint64(0);
        QTest::newRow("before 1970") << QDateTime(QDate(1969, 7, 20), QTime(20, 17), Qt::UTC) << qint64(0);
        // An invalid time is stored like the epoch and does not make the recording fail.
        QTest::newRow("invalid") << QDateTime() << qint64(0);
        // The upper limit is 4294967295 seconds, the largest unsigned 32-bit number, plus 999
        // milliseconds. It falls in February 2106, so a date in 2200 is stored as 4294967295999.
        QTest::newRow("after 2106") << QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC)
                                    << qint64(4294967295999LL);
    }
    void times()
    {
        QFETCH(QDateTime, time);
        QFETCH(qint64, stored);
        const SSeeded tree = seedTree({});
        QList<AEvent *> events;
        // Forcing the file into a missing folder sends the time through both ways of recording at
        // once. It is passed as creation and as modification time, so the folder row, the file row
        // and the version must all hold the same stored value.
        QV_VERIFY_RECORDED(
            fs().createFile(tree.spaceId, "/d/", "f", 1, cCreator, time, time, 1, events, true));
        // The root row is left out because seeding wrote it, with a time of its own. The two
        // values left are the folder and the file.
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT CAST(Created AS SIGNED) FROM tbl_file WHERE SpaceID = %1 "
                                           "AND ID <> %2 ORDER BY ID")
                                .arg(tree.spaceId)
                                .arg(tree.rootId)),
            QStringList({QString::number(stored), QString::number(stored)}));
        // Can be read without a condition because the table holds just the one version from this
        // row.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT CAST(Created AS SIGNED) FROM tbl_version")), stored);
        releaseAll(events);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("seeded");
        QTest::addColumn<EOperation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("cls");
        // %C and %S stand for the connection name and the space id. Neither is known while the
        // table is built, so failures fills them in after seeding.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("subText");
        // This text appears for two different refusals: a parent folder that is not recorded, and
        // a file whose name is held by a folder. Only the message tells them apart.
        const QByteArray creating("The specified File is a Directory in Database");
        const QByteArray dirIsFile("The specified Directory is a File in Database");
        // Force only supplies missing ancestors. It does not turn a folder that is already
        // recorded into a success.
        QTest::newRow("folder recorded") << QStringList {"/|a"} << eDirectory << "/"
                                         << "a" << true << "exists"
                                         << "Error: Directory /a already exists. [%C]" << QByteArray();
        QTest::newRow("folder name held by a file") << QStringList {"/|f|file"} << eDirectory << "/"
                                                    << "f" << true << "fs"
                                                    << "Error: Directory /f is a file. [%C]" << dirIsFile;
        QTest::newRow("folder without its parent") << QStringList() << eDirectory << "/a/b/"
                                                   << "c" << false << "fs"
                                                   << "Error creating path /a/b/c. [%C]" << creating;
        // The message names "/f", the entry in the way, and not the folder that was asked for.
        QTest::newRow("folder in a file") << QStringList {"/|f|file"} << eDirectory << "/f/"
                                          << "x" << true << "fs"
                                          << "Error: Directory /f is a file. [%C]" << dirIsFile;
        // The missing folder "/f/g" would have to be recorded first, and that step meets the file
        // "/f". The refusal names this file, however deep the requested entry lies.
        QTest::newRow("folder below a file, forced") << QStringList {"/|f|file"} << eDirectory << "/f/g/"
                                                     << "x" << true << "fs"
                                                     << "Error: Directory /f is a file. [%C]" << dirIsFile;
        QTest::newRow("folder with an empty path") << QStringList() << eDirectory << ""
                                                   << "x" << true << "fs"
                                                   << "Error splitting path . [%C]" << QByteArray();
        QTest::newRow("folder without a root")
            << QStringList {"noroot"} << eDirectory << "/"
            << "x" << true << "fs"
            << "Error: Space root for space with localID %S does not exist. [%C]"
            << QByteArray("Space Root does not exist in Database");
        // Two live rows at one place are neither "exists" nor "missing". The look-up itself fails,
        // so the general database class arrives with its own sub text.
        QTest::newRow("folder held twice") << QStringList {"/|d", "/|d"} << eDirectory << "/"
                                           << "d" << true << "api"
                                           << "" << QByteArray("Multiple entries found.");
        QTest::newRow("file recorded")
            << QStringList {"/|f|file"} << eFile << "/"
            << "f" << true << "fs"
            << "Error: File /f already exists. [%C]" << QByteArray("File already exists in Database");
        QTest::newRow("file name held by a folder")
            << QStringList {"/|d"} << eFile << "/"
            << "d" << true << "fs"
            << "Error: File /d is a directory. [%C]"
            << QByteArray("The specified File is a Directory in Database");
        QTest::newRow("file without its folder") << QStringList() << eFile << "/a/"
                                                 << "f" << false << "fs"
                                                 << "Error creating path /a/f. [%C]" << creating;
        QTest::newRow("file with an empty path") << QStringList() << eFile << ""
                                                 << "f" << true << "fs"
                                                 << "Error splitting path . [%C]" << QByteArray();
        QTest::newRow("file in a file, forced") << QStringList {"/|f|file"} << eFile << "/f/"
                                                << "x" << true << "fs"
                                                << "Error: Directory /f is a file. [%C]" << dirIsFile;
        // The path leads through a missing folder, so the recording has to climb to the root
        // before it can notice that there is none.
        QTest::newRow("file without a root")
            << QStringList {"noroot"} << eFile << "/a/"
            << "f" << true << "fs"
            << "Error: Space root for space with localID %S does not exist. [%C]"
            << QByteArray("Space Root does not exist in Database");
    }
    void failures()
    {
        QFETCH(QStringList, seeded);
        QFETCH(EOperation, operation);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, force);
        QFETCH(QString, cls);
        QFETCH(QString, message);
        QFETCH(QByteArray, subText);
        const SSeeded tree = seedTree(seeded);
        // Taken after seeding, so the comparison at the end proves that the refused call left
        // neither rows nor queued events.
        const QStringList before = treeSnapshot(*m_Fixture);
        QList<AEvent *> events;
        auto e = thrown([&] {
            if (operation == eDirectory)
                fs().createDirectory(tree.spaceId, path, name, cFSID, cCreator, cCreated, events, force);
            else
                fs().createFile(
                    tree.spaceId, path, name, cFSID, cCreator, cCreated, cModified, 1, events, force);
        });
        // replace changes the string in place, so it works on a copy of the fetched message.
        checkFailure(e.get(), cls,
            QString(message).replace("%C", connection()).replace("%S", QString::number(tree.spaceId)),
            subText);
        QVERIFY(events.isEmpty());
        QVERIFY(!fs().dbConnection().isInTransaction());
        QCOMPARE(treeSnapshot(*m_Fixture), before);
    }

    // The helper works inside its caller's transaction: it appends to the
    // list as it is, and after a failure empties it and leaves the
    // transaction to its owner.
    void helperInsideTheCallersTransaction()
    {
        const SSeeded tree = seedTree({"/|a"});
        const QStringList before = treeSnapshot(*m_Fixture);
        CDBConnection &c = fs().dbConnection();
        c.startTransaction();
        // The helper is meant to be called repeatedly with one growing list, so unlike
        // createDirectory it accepts a list that already holds an event.
        QList<AEvent *> events {new CEventFolderCreated()};
        QV_VERIFY_RECORDED(fs().createDirectoryHelper(tree.spaceId, "/a/", "b", cCreator, cCreated, events));
        QVERIFY(c.isInTransaction());
        QCOMPARE(events.size(), 2);
        auto *event = qobject_cast<CEventFolderCreated *>(events.last());
        QVERIFY(event);
        const unsigned int folderID = event->getLocalID();
        // The parent was committed by the seeding, so the fixture can look it up although the new
        // folder is still hidden from it.
        QCOMPARE(event->getLocalParentID(), idOf(tree.spaceId, "/", "a"));
        // -1 is what the count helper gives when the query finds no row.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT FSID FROM tbl_file WHERE ID = %1").arg(folderID)),
            qlonglong(-1)); // not visible outside the transaction
        // Two refusals in one open transaction: a folder whose parent "/x/" is missing, and the
        // empty path with the name "/". The second reports a missing space root even though the
        // seeded space has one.
        for (const char *path : {"/x/", ""}) {
            auto e = thrown([&] {
                fs().createDirectoryHelper(tree.spaceId, path, *path ? "y" : "/", cCreator, cCreated, events);
            });
            checkFailure(e.get(), "fs",
                *path ? QStringLiteral("Error creating path /x/y. [%1]").arg(connection())
                      : QStringLiteral("Error: Space root for space with localID %1 does not exist. [%2]")
                            .arg(tree.spaceId)
                            .arg(connection()),
                *path ? QByteArray("The specified File is a Directory in Database")
                      : QByteArray("Space Root does not exist in Database"));
            // The first round has two events to drop; the second starts from a list that is
            // already empty.
            QVERIFY(events.isEmpty());
            QVERIFY(c.isInTransaction());
        }
        // The folder recorded before the two failures must survive them: the commit makes it
        // visible under the id its event named. A helper that rolled back by itself would have
        // lost it.
        c.commitTransaction();
        QCOMPARE(idOf(tree.spaceId, "/a/", "b"), folderID);
        // The helper takes no id on disk, so the folder is stored with 0.
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT FSID FROM tbl_file WHERE SpaceID = %1 AND Path = '/a/' AND "
                                    "Name = 'b'")
                         .arg(tree.spaceId)),
            qlonglong(0));
        QCOMPARE(treeSnapshot(*m_Fixture).size(), before.size() + 2); // the folder and its queued event
    }

    // The creator id is stored as given; the events' user id is its text up
    // to the first zero byte.
    void creatorIDWithAZeroByte()
    {
        const SSeeded tree = seedTree({});
        // The length has to be given, because the constructor would otherwise stop at the zero
        // byte and keep only "DEV". The hexadecimal number in the queries below spells out all
        // eight bytes.
        const QByteArray creator("DEV\0TAIL", 8);
        QList<AEvent *> events;
        QV_VERIFY_RECORDED(
            fs().createFile(tree.spaceId, "/a/", "f", 1, creator, cCreated, cModified, 1, events, true));
        QCOMPARE(events.size(), 2);
        for (AEvent *event : events)
            QCOMPARE(event->getGlobalUserID(), QStringLiteral("DEV"));
        // The folder and the file; both rows keep the bytes after the zero.
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE CreatorID = 0x444556005441494C")),
            qlonglong(2));
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE CreatorID = 0x444556005441494C")),
            qlonglong(1));
        releaseAll(events);
    }

    // A space the facade does not know: the events carry no global space id.
    void unknownSpace()
    {
        // The space is entered by hand, under a number for which no global space id can be found.
        const unsigned int spaceID = cUnknownSpace + 1;
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_space (ID, SpaceName, GlobalID, SpaceRoot) VALUES "
                           "(%1, 'unknown', 'UNKNOWN', '/tmp/unknown')")
                .arg(spaceID)));
        // A forced creation needs the root to start from, so its row is entered too, with an empty
        // path and the name "/".
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, Created, "
                           "Flags, NameConfirmed, Permissions) VALUES (%1, 'D', '/', '', 0, 0, 1, "
                           "0, 0)")
                .arg(spaceID)));
        QList<AEvent *> events;
        QV_VERIFY_RECORDED(
            fs().createFile(spaceID, "/a/", "f", 1, cCreator, cCreated, cModified, 1, events, true));
        QCOMPARE(events.size(), 2);
        for (AEvent *event : events)
            QCOMPARE(event->getGlobalSpaceID(), QString());
        releaseAll(events);
    }

    // A list that is not empty stops the call before it touches anything.
    void eventListMustBeEmpty()
    {
        const SSeeded tree = seedTree({});
        const QStringList before = treeSnapshot(*m_Fixture);
        for (EOperation operation : {eDirectory, eFile}) {
            QList<AEvent *> events {new CEventFolderCreated()};
            auto e = thrown([&] {
                if (operation == eDirectory)
                    fs().createDirectory(tree.spaceId, "/", "x", 1, cCreator, cCreated, events, true);
                else
                    fs().createFile(
                        tree.spaceId, "/", "x", 1, cCreator, cCreated, cModified, 1, events, true);
            });
            QVERIFY(e);
            // The message quotes the condition that was broken, which tells this refusal apart
            // from any failure of the recording itself.
            QVERIFY(e->getExceptionMessage().contains("events.isEmpty()"));
            // The refused call leaves the list alone, so the event in it still belongs to the
            // caller and is released below.
            QCOMPARE(events.size(), 1);
            QVERIFY(!fs().dbConnection().isInTransaction());
            releaseAll(events);
        }
        QCOMPARE(treeSnapshot(*m_Fixture), before);
    }

    // Inside a caller's transaction nothing is committed or rolled back here.
    void joinsTheCallersTransaction()
    {
        const SSeeded tree = seedTree({});
        const QStringList before = treeSnapshot(*m_Fixture);
        CDBConnection &c = fs().dbConnection();
        c.startTransaction();
        QList<AEvent *> events;
        QV_VERIFY_RECORDED(
            fs().createFile(tree.spaceId, "/a/", "f", 1, cCreator, cCreated, cModified, 1, events, true));
        QVERIFY(c.isInTransaction());
        QCOMPARE(events.size(), 2);
        QCOMPARE(treeSnapshot(*m_Fixture), before); // not committed: invisible to others
        // The same list is used for the next call, which would be refused for a list that is not
        // empty and would then fail for the wrong reason.
        releaseAll(events);
        // The second recording sees the uncommitted file of the first, because both run in the
        // same transaction, and fails on it.
        auto e = thrown([&] {
            fs().createFile(tree.spaceId, "/a/", "f", 1, cCreator, cCreated, cModified, 1, events, true);
        });
        QVERIFY(e);
        QVERIFY(events.isEmpty());
        // Even a failing call leaves the decision to the owner of the transaction; only the
        // rollback below removes the rows of the first call.
        QVERIFY(c.isInTransaction());
        c.rollbackTransaction();
        QCOMPARE(treeSnapshot(*m_Fixture), before);
    }

    // Every statement failing in turn: the failure is reported, nothing is
    // left behind, no event is handed back; the run without a fault succeeds.
    void faultSweep_data()
    {
        QTest::addColumn<EOperation>("operation");
        QTest::addColumn<QString>("path");
        // The exact number of statements in one recording. A change that adds or saves a query
        // changes it, and the number has to be adapted here.
        QTest::addColumn<int>("statements");
        // start, look-ups, inserts, read-backs, own-change rows, queue rows, updates, commit (a
        // file's two current versions are set in one update)
        QTest::newRow("folder") << eDirectory << "/" << 8;
        // The two ancestors add 14 statements to the 8 of a single folder.
        QTest::newRow("folder with two ancestors") << eDirectory << "/a/b/" << 22;
        QTest::newRow("file") << eFile << "/" << 9;
        QTest::newRow("file with two folders") << eFile << "/a/b/" << 24;
    }
    void faultSweep()
    {
        QFETCH(EOperation, operation);
        QFETCH(QString, path);
        QFETCH(int, statements);
        const SSeeded tree = seedTree({});
        QList<AEvent *> events;
        DBAPITest::SFaultPlan plan;
        // The code used by concurrentDuplicate for a failure that is no deadlock, so the sweep
        // does not depend on how deadlocks are treated.
        plan.code = 1105;
        const SFaultSweep sweep = DBAPITest::faultSweep(
            fs().dbConnection(), [&] { return treeSnapshot(*m_Fixture); },
            [&] {
                // The sweep runs this once for each fault and once without, and each run must
                // begin with an empty list or the call is refused before its first statement.
                releaseAll(events);
                if (operation == eDirectory)
                    fs().createDirectory(tree.spaceId, path, "x", 1, cCreator, cCreated, events, true);
                else
                    fs().createFile(
                        tree.spaceId, path, "x", 1, cCreator, cCreated, cModified, 1, events, true);
            },
            [&](const CException &e) { return faultLeftovers(e, events); }, plan);
        releaseAll(events);
        // The sweep collects what went wrong as text, which is shown here in place of a bare
        // failure.
        QVERIFY2(sweep.problem.isEmpty(), qPrintable(sweep.problem));
        QVERIFY(sweep.completed);
        const int faults = sweep.faults;
        // Proves that each statement was reached: a sweep that ended early would report fewer
        // faults than the recording has statements.
        QCOMPARE(faults, statements);
    }

    // A second row for the place appearing between the insert and the
    // read-back (another worker's), or the two read-backs deadlocking, is a
    // concurrent duplicate: 30/301 with the cause, everything rolled back.
    // Any other failure of the read-back passes as it is.
    void concurrentDuplicate_data()
    {
        QTest::addColumn<EOperation>("operation");
        // Either "row", for a rival entry that is really inserted, or the number of the error to
        // inject into the read-back.
        QTest::addColumn<QString>("race");
        // The secondary code expected in the cause. 0 marks the rows where the failure must arrive
        // without being wrapped as a duplicate.
        QTest::addColumn<int>("causeCode");
        QTest::newRow("folder, second row") << eDirectory << "row" << 203;
        QTest::newRow("folder, deadlock") << eDirectory << "1213" << 1213;
        QTest::newRow("folder, other failure") << eDirectory << "1105" << 0;
        QTest::newRow("file, second row") << eFile << "row" << 203;
        QTest::newRow("file, deadlock") << eFile << "1213" << 1213;
        QTest::newRow("file, other failure") << eFile << "1105" << 0;
    }
    void concurrentDuplicate()
    {
        QFETCH(EOperation, operation);
        QFETCH(QString, race);
        QFETCH(int, causeCode);
        const SSeeded tree = seedTree({});
        const bool folder = operation == eDirectory;
        CDBConnection &c = fs().dbConnection();
        bool inserted = false;
        // The hook sees the text of the statements on this connection; an empty QSqlError lets a
        // statement run as usual. It holds references to local variables, so it must be gone
        // before this function ends.
        c.setFaultHook([&](const QString &text, int) {
            if (text.startsWith(QLatin1String("INSERT INTO tbl_file"))) {
                inserted = true;
                // The fixture writes over its own connection, outside the transaction under test,
                // so the rival row stays when the recording is rolled back.
                if (race == QLatin1String("row"))
                    m_Fixture->seed(
                        {folder ? dir("/", "n", "RIVAL") : DBAPITest::file("/", "n", "RIVAL")}, tree.spaceId);
                return QSqlError();
            }
            // The first SELECT after the insert is the read-back. Clearing the flag limits the
            // fault to this one statement, so whatever follows runs undisturbed.
            if (inserted && text.startsWith(QLatin1String("SELECT")) && race != QLatin1String("row")) {
                inserted = false;
                return injected(race.toInt());
            }
            return QSqlError();
        });
        const QStringList before = treeSnapshot(*m_Fixture);
        QList<AEvent *> events;
        auto e = thrown([&] {
            if (folder)
                fs().createDirectory(tree.spaceId, "/", "n", 1, cCreator, cCreated, events, false);
            else
                fs().createFile(tree.spaceId, "/", "n", 1, cCreator, cCreated, cModified, 1, events, false);
        });
        // Removed before the first check, since a failing check returns at once and would leave a
        // hook with references to variables that no longer exist.
        c.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(events.isEmpty());
        QVERIFY(!c.isInTransaction());
        // An ordinary failure keeps its own code, without the 30/301 of a duplicate and without a
        // rival row to account for.
        if (causeCode == 0) {
            QCOMPARE(e->getSecondaryErrorCode(), 1105);
            QCOMPARE(treeSnapshot(*m_Fixture), before);
            return;
        }
        QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
        QCOMPARE(e->getPrimaryErrorCode(), 30);
        QCOMPARE(e->getSecondaryErrorCode(), 301);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("Concurrent duplicate insertion."));
        QVERIFY(e->getCause());
        // The wrapping must not hide the reason: 203 for the second row, 1213 for the deadlock.
        QCOMPARE(e->getCause()->getSecondaryErrorCode(), causeCode);
        // Only the rival's row is left.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = 'n'")
                                 .arg(tree.spaceId)),
            qlonglong(race == QLatin1String("row") ? 1 : 0));
        // Holds for the rival's file as well, because the fixture seeds its row without a version.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_version")), qlonglong(0));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), qlonglong(0));
    }

    // Two workers, each with its own access object, record the same new
    // folder, or the same new file in the same missing folder, at once. Which
    // one wins is the server's business: one records, the other fails as a
    // concurrent duplicate or finds the entry recorded, and the tree holds
    // each entry once with one queued event per folder.
    void twoWorkers_data()
    {
        QTest::addColumn<EOperation>("operation");
        QTest::newRow("folder") << eDirectory;
        QTest::newRow("file in a new folder") << eFile;
    }
    void twoWorkers()
    {
        QFETCH(EOperation, operation);
        const SSeeded tree = seedTree({});
        // Each round uses a new name, n0 to n3, so the rounds do not meet each other's entries,
        // and the race gets four chances to fall out differently.
        for (int round = 0; round < 4; ++round) {
            const QString folder = QStringLiteral("n%1").arg(round);
            // Each thread writes only its own element and the results are read after the join, so
            // no lock is needed. The checks wait until then too, because they have to run in the
            // test's own thread.
            struct SOutcome
            {
                bool ok = false;
                std::unique_ptr<CException> e;
                int events = -1;
            } outcomes[2];
            std::mutex mutex;
            std::condition_variable started;
            int ready = 0;
            std::vector<std::thread> pool;
            for (int i = 0; i < 2; ++i) {
                // The index is copied because the loop changes it while the threads run.
                // Everything else is taken by reference and outlives the threads, which are joined
                // within the round.
                pool.emplace_back([&, i] {
                    auto api = newFileSystemAPI(*m_Fixture, QStringLiteral("worker%1").arg(i));
                    // Connects before the meeting point, so that the time this takes does not pull
                    // the two recordings apart.
                    api->dbConnection().getConnection();
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        ++ready;
                        started.notify_all();
                        // The worker arriving second raises the count to 2 and wakes the first.
                        // The condition is tested again after each wake-up, so a spurious one does
                        // not let a worker start early.
                        started.wait(lock, [&] { return ready == 2; });
                    }
                    QList<AEvent *> events;
                    outcomes[i].e = thrown([&] {
                        outcomes[i].ok = operation == eDirectory
                            ? api->createDirectory(
                                tree.spaceId, "/", folder, 1, cCreator, cCreated, events, true)
                            : api->createFile(tree.spaceId, "/" + folder + "/", "f", 1, cCreator, cCreated,
                                cModified, 1, events, true);
                    });
                    outcomes[i].events = events.size();
                    releaseAll(events);
                });
            }
            // Both threads are joined before any check, since a failing check returns from the
            // function and destroying a thread that was not joined ends the program.
            for (std::thread &t : pool)
                t.join();
            int winners = 0;
            for (const SOutcome &o : outcomes) {
                if (!o.e) {
                    QVERIFY(o.ok);
                    // The folder alone gives one event; the file gives two, one for its new folder
                    // and one for itself.
                    QCOMPARE(o.events, operation == eDirectory ? 1 : 2);
                    ++winners;
                    continue;
                }
                QCOMPARE(o.events, 0);
                const bool duplicate
                    = o.e->getPrimaryErrorCode() == 30 && o.e->getSecondaryErrorCode() == 301;
                // A worker that starts its look-up after the other's commit finds the entry and
                // gets the ordinary refusal, for example "Directory /n0 already exists".
                const bool recorded = QByteArray(o.e->getExceptionMessage()).contains("already exists");
                // The server may also pick one insert as a deadlock victim;
                // it reaches the caller unretried.
                const bool deadlock = o.e->getPrimaryErrorCode() == 3 && o.e->getSecondaryErrorCode() == 1213;
                QVERIFY2(duplicate || recorded || deadlock, o.e->what());
            }
            QCOMPARE(winners, 1);
            QCOMPARE(
                m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = "
                                                "'/' AND Name = '%2'")
                                     .arg(tree.spaceId)
                                     .arg(folder)),
                qlonglong(1));
            // Entries inside the new folder: none when only the folder was recorded, and one file
            // otherwise, even though two workers tried.
            QCOMPARE(
                m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = "
                                                "'/%2/'")
                                     .arg(tree.spaceId)
                                     .arg(folder)),
                qlonglong(operation == eDirectory ? 0 : 1));
        }
        // Four rounds with one new folder each. This holds for files too, as their own events are
        // not queued, and it shows that the losers' folder events were rolled back.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), qlonglong(4));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_version")),
            qlonglong(operation == eDirectory ? 0 : 4));
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestLocalCreate)
#include "tst_localcreate.moc"

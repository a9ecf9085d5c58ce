// Received renames of files on real space folders and the real database: the file, or its
// placeholder, takes its new name on disk and then in its row; names that cannot stand on disk
// make the file go or come back as a placeholder; a name taken in the folder is resolved by the
// clash rule and never overwritten; a changed file is never deleted for a name too long; hostile
// names and linked folders change nothing outside the space; the user's own rename is recorded;
// and every event ends exactly once, also under injected faults.
#include "FrameSupport.h"
#include "MoveSupport.h"
#include "OptionsSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSynchronizer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <algorithm>

#include <memory>
#include <sys/stat.h>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

// Fixed UTC instant given to the files that seedFile writes and to the file info that rename()
// sends, so a file on disk and an event's description agree on time and no check depends on the
// clock.
const QDateTime cVersionTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
// Seven bytes long, which is where the "(7)" in the expected tree entries comes from. The changed
// variant appends "more" and so shows as "(11)". Changing this text means changing those numbers.
const QByteArray cContent = "content";

// Uses lstat, so a symbolic link reports its own node and not that of its target. A path that
// cannot be examined gives 0, which seedFile reads as "no such file".
quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

// QObject has to stay the first base for moc. The fixture, worker, queue and recorder members used
// below are not declared here; they come from the bench. QtTest runs init() and cleanup() around
// each data row, so every row starts with a freshly opened space and no row can lean on what an
// earlier one left.
class TstSyncRename : public QObject, private MoveTest::CMoveBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvent();
    void renamed_data();
    void renamed();
    void nameInPlace_data();
    void nameInPlace();
    void trashedRowOnlyInDataBase();
    void nameClash_data();
    void nameClash();
    void hostile_data();
    void hostile();
    void symlinkedParent();
    void unavailableRootKeepsRow();
    void parentMissingDelays();
    void mountPointKeepsRow();
    void ownGuiRename();
    void faultSweep();
    void exitSweep();

private:
    // A file /docs/<name> with one version of cContent's size, in the folder or not, and on disk as
    // `disk` says: "same", "size", "placeholder", "none". A real file's row records its node.
    void seedFile(const QString &name, const QByteArray &globalID, bool inFolder, const QString &disk);
    // Builds a stored event as if another member had sent it; tests that need this device or its
    // GUI as the creator change the fields afterwards. The path is only what the event claims and
    // need not match where the row is.
    CEventFileRenamed *rename(const QString &globalID, const QString &name, const QString &newName,
        const QString &path = QStringLiteral("/docs/"));
    // The return value is the verdict on the hand-over itself, which the tests expect to be true
    // even for a refused rename. What the worker returned goes to *result.
    bool apply(CEventFileRenamed *event, bool *result);
    QString rowName(const QByteArray &globalID) const;
    qlonglong inFolderID(const QByteArray &globalID) const;
};

void TstSyncRename::initTestCase()
{
    QVERIFY(openBench("syncrename"));
}

// Gives each test a space whose /docs/ folder exists both as a row and on disk. Tests that want
// the two to disagree break one side themselves.
void TstSyncRename::init()
{
    QVERIFY(openSpace(QStringLiteral("rn"), QStringLiteral("RNSPACE")));
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "DOCS-1")}, m_Space)
                .fileId("DOCS-1"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString()));
    // Runs before a test seeds any file, so only rows already present are touched. The non-zero
    // value makes the folder's row count as present in the space folder; seedFile uses 0 for the
    // opposite.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
}

void TstSyncRename::cleanup()
{
    QVERIFY(closeSpace());
}

void TstSyncRename::cleanupTestCase()
{
    closeBench();
}

// Returns nothing because QVERIFY leaves the function with a plain return, which needs a void
// function. The row and the disk are set up independently, so a test can combine, for example, a
// row marked as in the folder with no file on disk.
void TstSyncRename::seedFile(
    const QString &name, const QByteArray &globalID, bool inFolder, const QString &disk)
{
    const QByteArray versionID = globalID + "-V1";
    // Three entries belong together: the file, one version of it and the link that makes this
    // version current. For "A-1" the version is "A-1-V1", with the size and MD5 of cContent. The
    // closing fileId() check fails if the row was not created.
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::file(QStringLiteral("/docs/"), name, globalID),
                          DBAPITest::version(globalID, versionID, 1, 0, cContent.size(),
                              QCryptographicHash::hash(cContent, QCryptographicHash::Md5)),
                          DBAPITest::current(globalID, versionID)},
                    m_Space)
                .fileId(globalID));
    // With 0 here the row says that the current version is not in the folder, which is the state
    // that goes with a placeholder.
    if (!inFolder)
        QVERIFY(m_Fixture->db().exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = 0 WHERE SpaceID = %1 AND GlobalID = '%2'")
                                         .arg(m_Space)
                                         .arg(QString::fromLatin1(globalID))));
    // "same" matches the recorded version. "size" has the same time but 11 bytes against the
    // recorded 7, so it stands for a file the user has changed. "placeholder" writes an empty file
    // under the name that placeholderName() derives. Any other text, such as "none", leaves the
    // disk alone.
    if (disk == QLatin1String("same"))
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), name, cContent, cVersionTime));
    else if (disk == QLatin1String("size"))
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), name, cContent + "more", cVersionTime));
    else if (disk == QLatin1String("placeholder"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), CPathOperations::placeholderName(name), QByteArray()));
    // Looks for the real name only. With "placeholder" or "none" nothing stands there, inodeOf
    // gives 0 and the row's FSID stays as seeded. With a real file the node is recorded, which
    // lets nameClash prove later that the row still points at the same file.
    const quint64 node = inodeOf(root() + QStringLiteral("docs/") + name);
    if (node)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET FSID = %1 WHERE SpaceID = %2 AND GlobalID = '%3'")
                .arg(node)
                .arg(m_Space)
                .arg(QString::fromLatin1(globalID))));
}

CEventFileRenamed *TstSyncRename::rename(
    const QString &globalID, const QString &name, const QString &newName, const QString &path)
{
    // Another device as creator, together with type 0, makes this a received event. The tests turn
    // it into this device's own with setGlobalCreatorID, and into a GUI event with creator type 6.
    CEventFileRenamed *event = new CEventFileRenamed();
    event->setSpaceID(m_Space);
    event->setGlobalSpaceID(globalSpaceID());
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(0);
    event->setGlobalID(globalID);
    // The sender's idea of the parent is replaced by the database's.
    event->setParentGlobalID(QStringLiteral("ELSEWHERE-1"));
    CEventFileInfo *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    info->setFileTimeStamp(cVersionTime);
    event->setFileInfo(info);
    event->setNewFileName(newName);
    // Storing comes last, when every field is filled in, and gives the event the row and ID that
    // the tests follow through eventInStatus.
    storeEventIn(*m_Fixture, event);
    return event;
}

bool TstSyncRename::apply(CEventFileRenamed *event, bool *result)
{
    // The worker's method is wrapped in a lambda so that the shared helper can watch the event
    // while it is processed.
    return SyncTest::handOver(
        event, result, [this](CEventFileRenamed *e) { return m_Worker->processRenameFileEvent(e); });
}

// Finds the row by its global ID and gives its name, or a null string when no row matches. Each
// row arrives as text split at '|', with the name in field 1 and the ID in field 2, so names used
// in these tests must not contain that character. value() yields an empty string for a missing
// field instead of failing.
QString TstSyncRename::rowName(const QByteArray &globalID) const
{
    for (const QString &row : fileRows(*m_Fixture, m_Space)) {
        const QStringList parts = row.split(QLatin1Char('|'));
        if (parts.value(2) == QString::fromLatin1(globalID))
            return parts.value(1);
    }
    return QString();
}

// NULL and 0 both come back as 0, so callers can treat them alike and test for "in the folder"
// with != 0.
qlonglong TstSyncRename::inFolderID(const QByteArray &globalID) const
{
    return m_Fixture->db().count(QStringLiteral(
        "SELECT IFNULL(CurrentVersionInFSID, 0) FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
                                     .arg(m_Space)
                                     .arg(QString::fromLatin1(globalID)));
}

// A null event must be refused before anything is read from it: the call returns false and the
// rows stay as they were.
void TstSyncRename::nullEvent()
{
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    QVERIFY(!m_Worker->processRenameFileEvent(nullptr));
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
}

void TstSyncRename::renamed_data()
{
    // The lengths are chosen around the usual limit of 255 bytes for a file name. 250 and 252 fit
    // by themselves, but the eight characters of ".quorvex" bring them to 258 and 260, so their
    // placeholders need a shortened name. 256 does not fit even without the suffix.
    const QString l250(250, QLatin1Char('l'));
    const QString m252(252, QLatin1Char('m'));
    const QString x256(256, QLatin1Char('x'));
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("newName");
    // Expected listing of /docs/, one entry per file in the form "f name (size)". The size shows
    // which content survived, and 0 marks a placeholder.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("stillInFolder");
    QTest::addColumn<bool>("scanOfFolder");
    QTest::newRow("content: safe rename")
        << true << "a.txt"
        << "same"
        << "b.txt" << QStringList {QStringLiteral("f b.txt (7)")} << true << false;
    // Old and new name differ only in case, so a comparison that ignores case would take this for
    // a rename to the same name, or for a clash of the file with itself.
    QTest::newRow("content: letter case only")
        << true << "a.txt"
        << "same"
        << "A.txt" << QStringList {QStringLiteral("f A.txt (7)")} << true << false;
    // The disk step has nothing to move, yet the rename still succeeds: the row takes the new name
    // and keeps its mark of being in the folder.
    QTest::newRow("content: not on disk") << true << "a.txt"
                                          << "none"
                                          << "b.txt" << QStringList() << true << false;
    // The unchanged copy can go because its content is the recorded version. The row still takes
    // the 256-character name, but no longer counts as in the folder.
    QTest::newRow("content: new name too long, deleted") << true << "a.txt"
                                                         << "same" << x256 << QStringList() << false << false;
    // The same name as above, but the file has 11 bytes where 7 are recorded. Its content exists
    // nowhere else, so it stays as a.txt, detached from the row, and a scan of the folder is asked
    // for so that it can be picked up.
    QTest::newRow("content changed: new name too long, kept")
        << true << "a.txt"
        << "size" << x256 << QStringList {QStringLiteral("f a.txt (11)")} << false << true;
    QTest::newRow("placeholder renamed with its file")
        << false << "a.txt"
        << "placeholder"
        << "b.txt" << QStringList {QStringLiteral("f b.txt.quorvex (0)")} << false << false;
    // A name without room for the suffix has its placeholder under the shortened form.
    QTest::newRow("placeholder: to a name whose placeholder is shortened")
        << false << "a.txt"
        << "placeholder" << l250
        << QStringList {QStringLiteral("f %1 (0)").arg(CPathOperations::placeholderName(l250))} << false
        << false;
    // seedFile also goes through placeholderName(), so this row starts with the shortened name on
    // disk. A rename that just appended the suffix to the old name would not find that file.
    QTest::newRow("placeholder: from a shortened placeholder to a plain one")
        << false << l250 << "placeholder"
        << "b.txt" << QStringList {QStringLiteral("f b.txt.quorvex (0)")} << false << false;
    QTest::newRow("placeholder: shortened on both sides")
        << false << l250 << "placeholder" << m252
        << QStringList {QStringLiteral("f %1 (0)").arg(CPathOperations::placeholderName(m252))} << false
        << false;
    // No placeholder can be made for this name, so the old one goes and nothing takes its place.
    // The row is renamed all the same.
    QTest::newRow("placeholder: new name too long")
        << false << "a.txt"
        << "placeholder" << x256 << QStringList() << false << false;
}

// Runs one row of the table and compares every trace a rename leaves: the folder, the exchange
// folders, the row, the stored event, the history, the refresh signal and the requested scans.
void TstSyncRename::renamed()
{
    QFETCH(bool, inFolder);
    QFETCH(QString, name);
    QFETCH(QString, disk);
    QFETCH(QString, newName);
    QFETCH(QStringList, after);
    QFETCH(bool, stillInFolder);
    QFETCH(bool, scanOfFolder);
    seedFile(name, "A-1", inFolder, disk);
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    // The event claims "/elsewhere/", although the file is in /docs/. The rename has to work from
    // the location in the database, which the refresh signal checked below confirms by naming
    // "/docs/".
    CEventFileRenamed *event = rename(QStringLiteral("A-1"), name, newName, QStringLiteral("/elsewhere/"));
    // The ID is read before the hand-over; afterwards the tests work with the number alone and do
    // not touch the event again.
    const quint32 eventID = event->getEventID();
    // Preset to the opposite of the expected outcome, so a result that is never written fails the
    // test. The other tests do the same.
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), after);
    // Files may pass through the exchange folders on their way, but nothing may be left there once
    // the event has ended.
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    QCOMPARE(rowName("A-1"), newName);
    QCOMPARE(inFolderID("A-1") != 0, stillInFolder);
    // -1 is the value for an event that has ended, while 1 means that its row is kept for another
    // attempt.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_History.classTypes, QList<int> {4});
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(refresh.first().at(1).toString(), QStringLiteral("/docs/"));
    // Scans requested after a failure do not count, since only the kept changed file should cause
    // one here. The directory is compared by its ending, so the part in front of /docs/ does not
    // matter.
    bool scanned = false;
    for (const auto &scan : m_Scans->scans)
        scanned = scanned || (!scan.afterFailure && scan.directory.endsWith(QStringLiteral("/docs/")));
    QCOMPARE(scanned, scanOfFolder);
}

void TstSyncRename::nameInPlace_data()
{
    QTest::addColumn<bool>("ownDevice");
    QTest::addColumn<bool>("gui");
    QTest::addColumn<bool>("expected");
    // The value NameConfirmed should have afterwards. It starts at 2, and only this device's own
    // rename coming back lowers it to 1.
    QTest::addColumn<int>("confirmed");
    QTest::newRow("another member") << false << false << true << 2;
    QTest::newRow("this device's own, coming back") << true << false << true << 1;
    // A GUI event belongs to processGuiRenameFileEvent, as in ownGuiRename. On the road for
    // received events it is refused, leaves no history entry and still ends.
    QTest::newRow("own GUI") << true << true << false << 2;
}

// The new name equals the current one, so nothing may move on disk. What differs between the rows
// is who sent the event, and with it the confirmation, the result and the history entry.
void TstSyncRename::nameInPlace()
{
    QFETCH(bool, ownDevice);
    QFETCH(bool, gui);
    QFETCH(bool, expected);
    QFETCH(int, confirmed);
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    // Set to 2 by hand so that the change to 1 in the second row can be told from a value that was
    // simply left alone.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET NameConfirmed = 2 WHERE SpaceID = %1 AND GlobalID = 'A-1'")
            .arg(m_Space)));
    const QStringList before = tree(root());
    CEventFileRenamed *event
        = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("a.txt"));
    if (ownDevice)
        event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    if (gui)
        event->setCreatorType(6);
    const quint32 eventID = event->getEventID();
    bool result = !expected;
    QVERIFY(apply(event, &result));
    QCOMPARE(result, expected);
    QCOMPARE(tree(root()), before);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE SpaceID = %1 AND GlobalID = 'A-1'")
                     .arg(m_Space)),
        qlonglong(confirmed));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_History.classTypes.size(), gui ? 0 : 1);
}

// With flag bit 2 set, the row is renamed but the file on disk is not, even though a.txt is there
// and unchanged. No history entry is written either.
void TstSyncRename::trashedRowOnlyInDataBase()
{
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE SpaceID = %1 AND GlobalID = 'A-1'")
            .arg(m_Space)));
    const QStringList before = tree(root());
    CEventFileRenamed *event
        = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(rowName("A-1"), QStringLiteral("b.txt"));
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncRename::nameClash_data()
{
    QTest::addColumn<bool>("inDataBase");
    QTest::newRow("a row holds the new name") << true;
    QTest::newRow("an unknown file holds the new name") << false;
}

// The two files have different sizes, 7 bytes for the renamed one and 11 or 4 for the one already
// there, so the listing shows which of them holds b.txt afterwards. The test accepts either
// outcome of the clash rule but not the loss of a file.
void TstSyncRename::nameClash()
{
    QFETCH(bool, inDataBase);
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    if (inDataBase)
        seedFile(QStringLiteral("b.txt"), "B-1", true, QStringLiteral("size"));
    else
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), QStringLiteral("b.txt"), "mine"));
    CEventFileRenamed *event
        = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    // Nothing is overwritten: whichever of the two yields by the clash rule takes a clash name,
    // and both stay in the folder.
    const QStringList after = tree(root() + QStringLiteral("docs"));
    QCOMPARE(after.size(), 2);
    QVERIFY(after.contains(QStringLiteral("f b.txt (7)"))
        || after.contains(inDataBase ? QStringLiteral("f b.txt (11)") : QStringLiteral("f b.txt (4)")));
    QVERIFY(!after.contains(QStringLiteral("f a.txt (7)")));
    // The database and the disk agree on every name: the renamed file is where its row says.
    const QString renamedName = rowName("A-1");
    // The renamed file has either b.txt itself or a clash name, which begins with the wanted name.
    QVERIFY(renamedName.startsWith(QStringLiteral("b.txt")));
    // The node recorded by seedFile must be found under the row's new name. This proves that the
    // same file was moved and that the row did not end up pointing at the other one.
    QCOMPARE(inodeOf(root() + QStringLiteral("docs/") + renamedName), storedFSID(*m_Fixture, m_Space, "A-1"));
    // Only this case has a second row. Its name must differ from the renamed file's and must exist
    // on disk, whichever of the two had to yield.
    if (inDataBase) {
        QVERIFY(rowName("B-1") != renamedName);
        QVERIFY(QFileInfo::exists(root() + QStringLiteral("docs/") + rowName("B-1")));
    }
}

// Each row spoils one part of an otherwise valid event, so a refusal can be traced to that part.
// For instance, "../../b.txt" taken from /docs/ would land beside the space folder.
void TstSyncRename::hostile_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("newName");
    QTest::newRow("id with separator") << "../A-1"
                                       << "/docs/"
                                       << "b.txt";
    QTest::newRow("new name dot-dot") << "A-1"
                                      << "/docs/"
                                      << "..";
    QTest::newRow("new name with separator") << "A-1"
                                             << "/docs/"
                                             << "../../b.txt";
    QTest::newRow("new name empty") << "A-1"
                                    << "/docs/"
                                    << "";
    QTest::newRow("reserved root name") << "A-1"
                                        << "/"
                                        << ".quorvex";
    QTest::newRow("path leaving the space") << "A-1"
                                            << "/../"
                                            << "b.txt";
}

// A hostile event is refused and ended in one go: result false, nothing changed, and status -1, so
// it does not come back for a retry.
void TstSyncRename::hostile()
{
    QFETCH(QString, globalID);
    QFETCH(QString, path);
    QFETCH(QString, newName);
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // Lists the whole temporary directory and not only the space, so that a file written or moved
    // outside the space would show up as well.
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    CEventFileRenamed *event = rename(globalID, QStringLiteral("a.txt"), newName, path);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// A rename below a linked folder would act on files outside the space, so it has to be refused
// although the database knows both the folder and the file.
void TstSyncRename::symlinkedParent()
{
    // The database knows /docs/link/ as a folder, but on disk it is a link out of the space.
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("link"), "LINK-1"),
                             DBAPITest::file(QStringLiteral("/docs/link/"), QStringLiteral("x.txt"), "X-1")},
        m_Space);
    // No flag filter here, unlike in init(): x.txt must count as in the folder too, or there would
    // be no file on disk for the rename to go after.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1")
            .arg(m_Space)));
    const QString outsideFolder = m_Fixture->tempPath(QStringLiteral("outside"));
    QFile x(outsideFolder + QStringLiteral("/x.txt"));
    QVERIFY(x.open(QIODevice::WriteOnly));
    x.write(cContent);
    x.close();
    // The link is made after x.txt has been written, and the target really holds that file, so a
    // rename that followed the link would succeed and be noticed in outside().
    QVERIFY(QFile::link(outsideFolder, root() + QStringLiteral("docs/link")));
    const QStringList outsideBefore = outside();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFileRenamed *event = rename(QStringLiteral("X-1"), QStringLiteral("x.txt"), QStringLiteral("y.txt"),
        QStringLiteral("/docs/link/"));
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(outside(), outsideBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // QFile::remove takes away the link and leaves its target alone. The outside folder is then
    // emptied by deleting and recreating it, so later tests find it without x.txt.
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
    QVERIFY(QDir(outsideFolder).removeRecursively());
    QVERIFY(QDir().mkpath(outsideFolder));
}

// Without its .quorvex folder the space root does not count as available. A missing file then says
// nothing about the user's wishes, so neither rows nor disk may change, and the event has to be
// kept.
void TstSyncRename::unavailableRootKeepsRow()
{
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    QVERIFY(QDir(root() + QStringLiteral(".quorvex")).removeRecursively());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList before = tree(root());
    CEventFileRenamed *event
        = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Status 1 together with an ID unknown to the queue means that the event survives in the
    // database alone and is not held in memory.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

// The rows say that /docs/ is in the folder, but it is gone from the disk. The rename must not
// recreate the folder or touch the row; it is put off and a scan is requested.
void TstSyncRename::parentMissingDelays()
{
    QVERIFY(QDir(root() + QStringLiteral("docs")).removeRecursively());
    m_Fixture->db().seed(
        {DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1")}, m_Space);
    // Runs before c.txt is seeded, so it marks the folder and a.txt; c.txt keeps the value that
    // seedFile leaves.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1")
            .arg(m_Space)));
    seedFile(QStringLiteral("c.txt"), "C-1", true, QStringLiteral("none"));
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFileRenamed *event
        = rename(QStringLiteral("C-1"), QStringLiteral("c.txt"), QStringLiteral("d.txt"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Delayed: the row stays for the delay's retry.
    QVERIFY(eventInStatus(*m_Fixture, eventID) > 0);
    QVERIFY(!m_Scans->scans.isEmpty());
}

// The worker's switch simulates a mount in the path. The first delivery must change nothing and
// keep its event, and the second, with the switch off, must complete the rename.
void TstSyncRename::mountPointKeepsRow()
{
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    m_Worker->mountInTheWay = true;
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList before = tree(root());
    CEventFileRenamed *event
        = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(tree(root()), before);
    // Kept for this run's retry; the space is not held up.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
    // Once nothing is in the way, the next delivery applies it.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
    m_Worker->mountInTheWay = false;
    event = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f b.txt (7)")});
    m_History.classTypes.clear();
}

// The user's own rename takes the GUI road directly, without apply(). Besides moving the file and
// renaming the row it must leave exactly one outgoing event, and no history entry, which received
// renames do get.
void TstSyncRename::ownGuiRename()
{
    seedFile(QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    CEventFileRenamed *event
        = rename(QStringLiteral("A-1"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    // Stored again now that the creator fields have changed. The ID checked below is the one
    // returned by this call.
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    QVERIFY(m_Worker->processGuiRenameFileEvent(event));
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f b.txt (7)")});
    QCOMPARE(rowName("A-1"), QStringLiteral("b.txt"));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncRename::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; a second delivery
    // reaches the end state of a run without faults, also when the disk step was done already.
    int faults = 0;
    bool completed = false;
    // Round n makes statement n fail, counted from 0, until a round has no such statement left. If
    // a rename ran 5 statements, rounds 0 to 4 would each hit a fault and round 5 would run clean
    // and end the loop. The limit of 80 stops a sweep that never gets that far.
    for (int n = 0; n < 80 && !completed; ++n) {
        // Each round has its own file, names and ID, so what a failed round leaves behind cannot
        // affect the next.
        const QString name = QStringLiteral("sweep%1").arg(n);
        const QString newName = QStringLiteral("swept%1").arg(n);
        const QByteArray id = QStringLiteral("SWEEP-%1").arg(n).toLatin1();
        const QString where = QStringLiteral("statement %1").arg(n);
        seedFile(name, id, true, QStringLiteral("same"));
        // Shared pointers, because the hooks are copied into the worker and its connection while
        // the test still has to read the same counter and flag.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        {
            // A new worker for each round, so that the hook is in place before its database is
            // used and the count starts with this rename.
            openWorker();
            m_Worker->setDataBaseHook([n, calls, fired](CDBFileSystemAPI *db) {
                db->dbConnection().setFaultHook([n, calls, fired](const QString &, int) {
                    // An empty QSqlError lets the statement through. The counter moves on every
                    // call, so just one statement fails and the later ones, including those that
                    // clean up, work again.
                    if ((*calls)++ != n)
                        return QSqlError();
                    *fired = true;
                    return SyncTest::injectedFault();
                });
            });
            CEventFileRenamed *event = rename(QString::fromLatin1(id), name, newName);
            const quint32 eventID = event->getEventID();
            bool result = false;
            QVERIFY2(apply(event, &result), qPrintable(where));
            // The hook never fired, so the rename has fewer than n + 1 statements and this was a
            // run without faults, which has to succeed. After a fault either result is accepted.
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = eventInStatus(*m_Fixture, eventID);
            QVERIFY2(
                status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            // A kept row is removed before the second delivery, so that only the new event is
            // stored for this file.
            if (status == 1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        // Delivers the same rename again through a worker without the hook. The file may already
        // have its new name while the row still has the old one, and the rename must finish from
        // there too.
        if (*fired) {
            ++faults;
            openWorker();
            CEventFileRenamed *event = rename(QString::fromLatin1(id), name, newName);
            const quint32 eventID = event->getEventID();
            bool result = false;
            QVERIFY2(apply(event, &result), qPrintable(where));
            QVERIFY2(result, qPrintable(where));
            QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
        }
        // Checked in every round, with or without a fault: the old name is gone, the new one
        // exists, the row agrees and nothing is left in the exchange folder.
        QVERIFY2(!QFileInfo::exists(root() + QStringLiteral("docs/") + name), qPrintable(where));
        QVERIFY2(QFileInfo::exists(root() + QStringLiteral("docs/") + newName), qPrintable(where));
        QCOMPARE(rowName(id), newName);
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
    }
    QVERIFY(completed);
    // Guards the sweep itself. If the hook were never called, round 0 would count as clean and the
    // test would pass without having injected anything.
    QVERIFY(faults >= 3);
    m_History.classTypes.clear();
}

void TstSyncRename::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    seedFile(QStringLiteral("one.txt"), "ONE-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("two.txt"), "TWO-1", false, QStringLiteral("placeholder"));
    // In order: a real file, a placeholder, an ID without a row, a folder sent as a file rename, a
    // repeat of the first event, and an impossible new name. The repeat finds the row already
    // called uno.txt and must leave it so.
    QList<AEvent *> events {
        rename(QStringLiteral("ONE-1"), QStringLiteral("one.txt"), QStringLiteral("uno.txt")),
        rename(QStringLiteral("TWO-1"), QStringLiteral("two.txt"), QStringLiteral("dos.txt")),
        rename(QStringLiteral("NONE-1"), QStringLiteral("x"), QStringLiteral("y")),
        rename(
            QStringLiteral("DOCS-1"), QStringLiteral("docs"), QStringLiteral("papers"), QStringLiteral("/")),
        rename(QStringLiteral("ONE-1"), QStringLiteral("one.txt"), QStringLiteral("uno.txt")),
        rename(QStringLiteral("ONE-1"), QStringLiteral("uno.txt"), QStringLiteral("..")),
    };
    QList<quint32> ids;
    // All IDs are collected as the events go into the queue, because the events are not used again
    // once the job loop has run.
    for (AEvent *event : events) {
        ids.append(event->getEventID());
        m_Queue->onNewEvent(event);
    }
    QCOMPARE(m_Worker->startProcessing(), 0);
    // The change of an entry whose own event has not come waits for it, its row kept; every other
    // ends.
    QCOMPARE(int(std::count_if(
                 ids.cbegin(), ids.cend(), [this](quint32 id) { return m_Queue->isWaitingForEarlier(id); })),
        1);
    // Ties the two views together: the one event the queue reports as waiting has status 1, and
    // the other five have -1.
    for (quint32 id : ids)
        QCOMPARE(eventInStatus(*m_Fixture, id), m_Queue->isWaitingForEarlier(id) ? 1 : -1);
    QCOMPARE(tree(root() + QStringLiteral("docs")),
        (QStringList {QStringLiteral("f dos.txt.quorvex (0)"), QStringLiteral("f uno.txt (7)")}));
    QCOMPARE(rowName("ONE-1"), QStringLiteral("uno.txt"));
    QCOMPARE(rowName("TWO-1"), QStringLiteral("dos.txt"));
    // The event for DOCS-1 asked for "papers", but a file rename must not rename a folder, so its
    // row is unchanged.
    QCOMPARE(rowName("DOCS-1"), QStringLiteral("docs"));
    // No space is left with work queued, so the waiting event does not keep the job loop busy.
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
    m_History.classTypes.clear();
}

// Runs with a QCoreApplication, so the tests need no display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncRename)
#include "tst_syncrename.moc"

// Received file moves, with and without a new name, on real space folders and the real database:
// the file or its placeholder follows its row (moved, deleted, or created at the target as the
// lengths and the trash demand); a taken name turns a move into a move with a clash-free name; a
// changed file is never deleted; hostile ids and linked folders change nothing; a mount point in
// the way keeps the row; and every event ends exactly once, also under injected faults.
#include "FrameSupport.h"
#include "MoveSupport.h"
#include "OptionsSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <algorithm>

#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

// One fixed UTC time serves both the seeded versions and the file info of the events built in
// move(), so a file seeded as "same" and the event that names it carry the same time stamp
// whatever the clock or zone of the machine.
const QDateTime cVersionTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
// These seven bytes are why an unchanged file shows as "(7)" in the expected trees. A file seeded
// as "size" shows as "(11)", and nameClash() writes "content" plus "more", again 11 bytes, so the
// size alone tells the two files of a clash apart.
const QByteArray cContent = "content";

} // namespace

// QObject has to be the first base, because moc requires it. The bench is a private base: its
// fixture, worker, queue and recorders are used here as plain members, and they are shared by
// every test function of the class.
class TstSyncFileMove : public QObject, private MoveTest::CMoveBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row, not just around each test function,
    // so the fixed IDs such as A-1 and DST-1 can be seeded again in every row.
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvents();
    void optionCases_data();
    void optionCases();
    void pathLengths_data();
    void pathLengths();
    void renameInSameFolder();
    void nameClash_data();
    void nameClash();
    void alreadyInPlace_data();
    void alreadyInPlace();
    void hostileEvents_data();
    void hostileEvents();
    void symlinkedParent_data();
    void symlinkedParent();
    void mountPointKeepsRow();
    void unavailableRootKeepsRow();
    void sameRefusalHeldBack();
    void ownGuiMove_data();
    void ownGuiMove();
    void faultSweep();
    void exitSweep();

private:
    // A file <folder><name> with one version in the folder (or none); on disk as `disk` says:
    // "same", "size", "placeholder", "none".
    void seedFile(const QString &folder, const QString &name, const QByteArray &globalID, bool inFolder,
        const QString &disk, unsigned int flags = 0);
    // A move (or, with a new name, a move with a new name) as another member sends it; stored.
    CEventFileMoved *move(const QString &globalID, const QString &targetID,
        const QString &newName = QString(), const QString &path = QStringLiteral("/docs/"),
        const QString &name = QStringLiteral("a.txt"));
    // Hands the event to its handler with one extra hold of the test's; checks that the handler let
    // go of exactly its own reference (or kept it for a GUI success).
    bool apply(CEventFileMoved *event, bool *result);
    // Gives path and name as one string, such as "/docs/a.txt", with " trashed" behind it for a
    // row in the trash. An ID without a row gives an empty string, and several rows with one ID
    // are joined by commas, so a duplicate fails a comparison with a single path.
    QString row(const QByteArray &globalID) const;
    // Gives the CurrentVersionInFSID of the file's row. The tests compare it with 0 only: anything
    // else means that the current version is in the folder.
    int inFolder(const QByteArray &globalID) const;
    // Tells whether a scan was asked for in a folder whose path ends with the suffix. Scans marked
    // as coming after a failure do not count.
    bool scannedFolder(const QString &suffix) const;
};

void TstSyncFileMove::initTestCase()
{
    QVERIFY(openBench("syncfilemove"));
}

void TstSyncFileMove::init()
{
    QVERIFY(openSpace(QStringLiteral("fm"), QStringLiteral("FMSPACE")));
    // The folders must be seeded in every row, before any file: the tests address them by fixed
    // IDs (DOCS-1, DST-1, BIN-1) and never create them themselves.
    QVERIFY(seedFolders(true));
}

void TstSyncFileMove::cleanup()
{
    // A failed check here counts against the row that has just run, so a test that leaves
    // something behind is named by its own data tag.
    QVERIFY(closeSpace());
}

void TstSyncFileMove::cleanupTestCase()
{
    closeBench();
}

void TstSyncFileMove::seedFile(const QString &folder, const QString &name, const QByteArray &globalID,
    bool inFolderNow, const QString &disk, unsigned int flags)
{
    // The content and the time are the same for every seeded file. What differs between the rows
    // is the state on disk, the mark that the version is in the folder, and the flags, of which 2
    // puts the row in the trash.
    SyncTest::seedFileWithVersion(
        *m_Fixture, m_Space, folder, name, globalID, true, inFolderNow, disk, cContent, cVersionTime, flags);
}

CEventFileMoved *TstSyncFileMove::move(const QString &globalID, const QString &targetID,
    const QString &newName, const QString &path, const QString &name)
{
    CEventFileMoved *event = nullptr;
    // The test is for a null name, not an empty one: the default QString() gives a plain move,
    // while a name that is empty but not null would still build the event with a new name. Data
    // rows therefore write QString() where they want a plain move.
    if (newName.isNull()) {
        event = new CEventFileMoved();
    } else {
        auto *renamed = new CEventFileMovedAndRenamed();
        renamed->setNewName(newName);
        event = renamed;
    }
    event->setSpaceID(m_Space);
    event->setGlobalSpaceID(globalSpaceID());
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    // Another device's ID and type 0 make this a received event. A test that needs an event of
    // this device overwrites the creator afterwards, and ownGuiMove() the type as well.
    event->setCreatorType(0);
    event->setGlobalID(globalID);
    // The source parent is DOCS-1 for every event, also when a caller passes another path, as
    // symlinkedParent() does with /docs/link/.
    event->setParentGlobalID(QStringLiteral("DOCS-1"));
    // The sender's idea of the target path is replaced by the database's.
    event->setNewPath(QStringLiteral("/elsewhere/"));
    event->setTargetParentGlobalID(targetID);
    CEventFileInfo *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    info->setFileTimeStamp(cVersionTime);
    event->setFileInfo(info);
    // The event already has its row and its ID when it is returned, so callers can read
    // getEventID() at once. It also means that each call adds a row, which tests delivering one
    // row repeatedly must delete again.
    storeEventIn(*m_Fixture, event);
    return event;
}

bool TstSyncFileMove::apply(CEventFileMoved *event, bool *result)
{
    // Two outcomes are kept apart here: the return value says whether the handing over itself went
    // by the rules, and *result receives what the handler answered. A refused move is thus a true
    // return with a false result.
    return SyncTest::handOver(event, result, [this](CEventFileMoved *held) {
        // The derived type is asked for first. A move with a new name is also a CEventFileMoved,
        // so without this cast it would go to the plain handler and its new name would not be
        // looked at.
        if (auto *renamed = dynamic_cast<CEventFileMovedAndRenamed *>(held))
            return m_Worker->processMoveAndRenameFileEvent(renamed);
        return m_Worker->processMoveFileEvent(held);
    });
}

QString TstSyncFileMove::row(const QByteArray &globalID) const
{
    QStringList found;
    // A row is text with its fields split by "|": path, name, global ID, flags. For example
    // "/docs/", "a.txt", "A-1" and 2 become "/docs/a.txt trashed", because 2 & 2 is set.
    for (const QString &line : fileRows(*m_Fixture, m_Space)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        // value() gives an empty string for a field that is not there, so a short line is passed
        // over instead of stopping the test with an index out of range.
        if (parts.value(2) == QString::fromLatin1(globalID))
            found.append(parts.value(0) + parts.value(1) + ((parts.value(3).toInt() & 2) ? " trashed" : ""));
    }
    return found.join(QLatin1Char(','));
}

int TstSyncFileMove::inFolder(const QByteArray &globalID) const
{
    // count() is used to read the single number that the statement selects, not to count rows.
    // alreadyInPlace() reads NameConfirmed the same way.
    return int(m_Fixture->db().count(
        QStringLiteral("SELECT CurrentVersionInFSID FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(m_Space)
            .arg(QString::fromLatin1(globalID))));
}

bool TstSyncFileMove::scannedFolder(const QString &suffix) const
{
    // The folder is compared by its end, since the recorded directory starts with the temporary
    // root, which differs from run to run.
    for (const auto &scan : m_Scans->scans)
        if (!scan.afterFailure && scan.directory.endsWith(suffix))
            return true;
    return false;
}

void TstSyncFileMove::nullEvents()
{
    // Called directly and not through apply(), which would need an event to hold. A null event is
    // answered with false.
    QVERIFY(!m_Worker->processMoveFileEvent(nullptr));
    QVERIFY(!m_Worker->processMoveAndRenameFileEvent(nullptr));
}

void TstSyncFileMove::optionCases_data()
{
    // The first four columns set the scene and the rest is the expected end. Entries of docs and
    // dst are written as tree() gives them, for example "f a.txt (7)" for a file of seven bytes.
    QTest::addColumn<bool>("inFolderBefore");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("rowTrashed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("docs");
    QTest::addColumn<QStringList>("dst");
    QTest::addColumn<QString>("rowAfter");
    QTest::addColumn<bool>("inFolderAfter");
    const QStringList none;
    QTest::newRow("file moved (safe form)")
        << true << "same" << false << "DST-1" << none << QStringList {"f a.txt (7)"} << "/dst/a.txt" << true;
    // A local change is no reason to refuse the move: the 11 changed bytes arrive at the target,
    // and the version still counts as in the folder.
    QTest::newRow("changed file moved with its change")
        << true << "size" << false << "DST-1" << none << QStringList {"f a.txt (11)"} << "/dst/a.txt" << true;
    // A placeholder is an empty file with ".quorvex" behind the name. The suffix is on disk only;
    // the row keeps the plain name "a.txt".
    QTest::newRow("placeholder moved (plain form)")
        << false << "placeholder" << false << "DST-1" << none << QStringList {"f a.txt.quorvex (0)"}
        << "/dst/a.txt" << false;
    // With nothing on disk to move, the row still goes to the target and its mark stays set. No
    // placeholder is made in place of the missing file.
    QTest::newRow("file missing on disk")
        << true << "none" << false << "DST-1" << none << none << "/dst/a.txt" << true;
    // A trashed target has no place on disk, so an unchanged file is deleted from /docs/ and its
    // mark cleared, while the row lives on as trashed in /bin/.
    QTest::newRow("file into a trashed folder")
        << true << "same" << false << "BIN-1" << none << none << "/bin/a.txt trashed" << false;
    QTest::newRow("placeholder into a trashed folder")
        << false << "placeholder" << false << "BIN-1" << none << none << "/bin/a.txt trashed" << false;
    // Here row and disk part on purpose: the row goes to the trash, but the changed 11 bytes stay
    // in /docs/, because deleting them would lose the user's change.
    QTest::newRow("changed file into a trashed folder kept")
        << true << "size" << false << "BIN-1" << QStringList {"f a.txt (11)"} << none << "/bin/a.txt trashed"
        << false;
    // Coming out of the trash creates a placeholder and not the content, so the version is still
    // not in the folder afterwards.
    QTest::newRow("trashed file into a live folder")
        << false << "none" << true << "DST-1" << none << QStringList {"f a.txt.quorvex (0)"} << "/dst/a.txt"
        << false;
    QTest::newRow("trashed file into a trashed folder")
        << false << "none" << true << "BIN-1" << none << none << "/bin/a.txt trashed" << false;
}

void TstSyncFileMove::optionCases()
{
    QFETCH(bool, inFolderBefore);
    QFETCH(QString, disk);
    QFETCH(bool, rowTrashed);
    QFETCH(QString, target);
    QFETCH(QStringList, docs);
    QFETCH(QStringList, dst);
    QFETCH(QString, rowAfter);
    QFETCH(bool, inFolderAfter);
    seedFile(
        QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", inFolderBefore, disk, rowTrashed ? 2 : 0);
    // The spy must exist before the event is applied, since it counts only the signals sent after
    // it was connected.
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    CEventFileMoved *event = move(QStringLiteral("A-1"), target);
    // The ID is read before apply(), because the handler lets go of its reference there. The
    // checks below work from the ID and do not touch the event again.
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), docs);
    QCOMPARE(tree(root() + QStringLiteral("dst")), dst);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    QCOMPARE(row("A-1"), rowAfter);
    QCOMPARE(inFolder("A-1") != 0, inFolderAfter);
    // Status -1 stands for an event that has ended, and 1 for one whose row is kept for another
    // delivery. The whole suite tells the two fates apart by these values.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // A move of a row that was already in the trash leaves no history entry and asks for no
    // refresh, even when it brings the file back into a live folder. Any other move here leaves
    // one entry and two refreshes.
    QCOMPARE(m_History.classTypes, rowTrashed ? QList<int>() : QList<int> {6});
    QCOMPARE(refresh.count(), rowTrashed ? 0 : 2);
    // A kept file is recorded by a scan of its folder.
    QCOMPARE(scannedFolder(QStringLiteral("/docs/")), !docs.isEmpty());
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
}

void TstSyncFileMove::pathLengths_data()
{
    QTest::addColumn<bool>("inFolderBefore");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("docs");
    QTest::addColumn<QStringList>("dst");
    QTest::addColumn<bool>("inFolderAfter");
    // The three lengths sit around the usual limit of 255 bytes for a name. 240 plus the 8 of
    // ".quorvex" is 248 and fits; 250 fits alone but makes 258 with the suffix, so its placeholder
    // is shortened; 256 does not fit even alone.
    const QString fits(240, QLatin1Char('n'));
    const QString shortened(250, QLatin1Char('p'));
    const QString tooLong(256, QLatin1Char('t'));
    // The move still succeeds and the row takes the 256-byte name, as the database has no trouble
    // with it. Only the file, which could not bear that name on disk, goes, and the mark with it.
    QTest::newRow("file whose new name is too long is deleted")
        << true << "a.txt" << tooLong << QStringList() << QStringList() << false;
    QTest::newRow("placeholder whose new name is too long is deleted")
        << false << fits << tooLong << QStringList() << QStringList() << false;
    // A name without room for the suffix has its placeholder under the shortened form.
    QTest::newRow("placeholder moved to a name whose placeholder is shortened")
        << false << fits << shortened << QStringList()
        << QStringList {QStringLiteral("f %1 (0)").arg(CPathOperations::placeholderName(shortened))} << false;
    // The way back: the source placeholder has to be found under its shortened name, and once the
    // name is short the full "short.txt.quorvex" is used again.
    QTest::newRow("shortened placeholder moved to a short name")
        << false << shortened << "short.txt" << QStringList() << QStringList {"f short.txt.quorvex (0)"}
        << false;
    QTest::newRow("file from a long name to a short one")
        << true << fits << "short.txt" << QStringList() << QStringList {"f short.txt (7)"} << true;
}

void TstSyncFileMove::pathLengths()
{
    QFETCH(bool, inFolderBefore);
    QFETCH(QString, name);
    QFETCH(QString, newName);
    QFETCH(QStringList, docs);
    QFETCH(QStringList, dst);
    QFETCH(bool, inFolderAfter);
    // The limit counts bytes and not characters, so the name is measured in its local 8-bit form.
    // A name with accents can be too long at fewer than 255 characters.
    const bool placeholderFits = name.toLocal8Bit().size() <= int(CPathOperations::cMaxNameBytes);
    seedFile(QStringLiteral("/docs/"), name, "A-1", inFolderBefore,
        inFolderBefore ? QStringLiteral("same")
                       : (placeholderFits ? QStringLiteral("placeholder") : QStringLiteral("none")));
    CEventFileMoved *event
        = move(QStringLiteral("A-1"), QStringLiteral("DST-1"), newName, QStringLiteral("/docs/"), name);
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), docs);
    QCOMPARE(tree(root() + QStringLiteral("dst")), dst);
    // Checked for every row, also for those whose file was deleted: the length of a name decides
    // what is on disk, never what the database records.
    QCOMPARE(row("A-1"), QStringLiteral("/dst/") + newName);
    QCOMPARE(inFolder("A-1") != 0, inFolderAfter);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
}

void TstSyncFileMove::renameInSameFolder()
{
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("p.txt"), "P-1", false, QStringLiteral("placeholder"));
    bool result = false;
    // The target is the file's own parent, so only the name changes. "a.txt" to "A.txt" is the
    // hard case: treating the two as equal would end as a move already in place, or as a clash of
    // the file with itself.
    QVERIFY(apply(move(QStringLiteral("A-1"), QStringLiteral("DOCS-1"), QStringLiteral("A.txt")), &result));
    QVERIFY(result);
    QVERIFY(apply(move(QStringLiteral("P-1"), QStringLiteral("DOCS-1"), QStringLiteral("q.txt"),
                      QStringLiteral("/docs/"), QStringLiteral("p.txt")),
        &result));
    QVERIFY(result);
    // Names that differ only in case are two names.
    QCOMPARE(tree(root() + QStringLiteral("docs")),
        (QStringList {QStringLiteral("f A.txt (7)"), QStringLiteral("f q.txt.quorvex (0)")}));
    QCOMPARE(row("A-1"), QStringLiteral("/docs/A.txt"));
    QCOMPARE(row("P-1"), QStringLiteral("/docs/q.txt"));
}

void TstSyncFileMove::nameClash_data()
{
    // "known" says whether the file in the way has a row of its own (B-1) or lies on disk without
    // one. The two take different roads, and the handler's answer differs with them.
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("withName");
    QTest::newRow("move onto a known file") << true << false;
    QTest::newRow("move onto a file only on disk") << false << false;
    QTest::newRow("move with a new name onto a known file") << true << true;
}

void TstSyncFileMove::nameClash()
{
    QFETCH(bool, known);
    QFETCH(bool, withName);
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    // Both branches put an 11-byte a.txt into /dst/, against the 7 bytes of the file being moved.
    // The sizes identify the files afterwards, when it no longer matters which of them kept the
    // name.
    if (known)
        seedFile(QStringLiteral("/dst/"), QStringLiteral("a.txt"), "B-1", true, QStringLiteral("size"));
    else
        QVERIFY(
            m_Fixture->writeFile(m_Space, QStringLiteral("dst"), QStringLiteral("a.txt"), cContent + "more"));
    CEventFileMoved *event = move(
        QStringLiteral("A-1"), QStringLiteral("DST-1"), withName ? QStringLiteral("a.txt") : QString());
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    // A plain move onto a known name hands over to the move with a new name and reports nothing
    // itself; an entry only on disk moves aside, and the move goes on under its own name.
    QCOMPARE(result, withName || !known);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // The queue must have forgotten the ID too. In the handed-over case this shows that the first
    // event was finished along with its successor and not left pending.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    QVERIFY(tree(root() + QStringLiteral("docs")).isEmpty());
    // Both files are in the target folder, neither replaced.
    const QStringList dst = tree(root() + QStringLiteral("dst"));
    QCOMPARE(dst.size(), 2);
    // One of the two still has the name a.txt. Which one depends on the road taken, so either size
    // is accepted.
    QVERIFY(dst.contains(QStringLiteral("f a.txt (7)")) || dst.contains(QStringLiteral("f a.txt (11)")));
    int sevens = 0;
    int elevens = 0;
    // endsWith() adds 1 or 0. Together with the size of 2 above, exactly one 7 and one 11 prove
    // that neither file was overwritten and neither was copied twice.
    for (const QString &entry : dst) {
        sevens += entry.endsWith(QStringLiteral("(7)"));
        elevens += entry.endsWith(QStringLiteral("(11)"));
    }
    QCOMPARE(sevens, 1);
    QCOMPARE(elevens, 1);
    QVERIFY(row("A-1").startsWith(QStringLiteral("/dst/")));
    // The database and the disk agree on every name in the target folder.
    for (const QByteArray &id : {QByteArray("A-1"), QByteArray("B-1")}) {
        // In the row where the file is only on disk there is no B-1, so row() gives an empty
        // string and the ID is passed over.
        const QString place = row(id);
        if (place.isEmpty())
            continue;
        // mid(1) drops the leading slash of the database path, since root() already ends with one:
        // "/dst/a.txt" becomes "dst/a.txt" below the root.
        QVERIFY2(QFileInfo::exists(root() + place.mid(1)), qPrintable(place));
    }
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
}

void TstSyncFileMove::alreadyInPlace_data()
{
    QTest::addColumn<QString>("creator");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("nameConfirmed");
    // The last column is NameConfirmed after the event. Another member's event leaves the 1 that
    // was set, while an event of this device brings it to 0.
    QTest::newRow("another member") << "other" << true << 1;
    QTest::newRow("this device") << "own" << true << 0;
}

void TstSyncFileMove::alreadyInPlace()
{
    QFETCH(QString, creator);
    QFETCH(bool, result);
    QFETCH(int, nameConfirmed);
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    // The value is set to 1 first, so that both outcomes show: the 1 that stays and the 0 that the
    // handler writes.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET NameConfirmed = 1 WHERE SpaceID = %1 AND GlobalID = 'A-1'")
            .arg(m_Space)));
    const QStringList before = tree(root());
    CEventFileMoved *event = move(QStringLiteral("A-1"), QStringLiteral("DOCS-1"));
    if (creator == QLatin1String("own"))
        event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    const quint32 eventID = event->getEventID();
    // Starts as the opposite of what is expected, so a handler answer that never arrives cannot
    // pass for the right one.
    bool outcome = !result;
    QVERIFY(apply(event, &outcome));
    QCOMPARE(outcome, result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(row("A-1"), QStringLiteral("/docs/a.txt"));
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE SpaceID = %1 AND GlobalID = 'A-1'")
                     .arg(m_Space)),
        qlonglong(nameConfirmed));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // A move that changes nothing on disk is still recorded in the history once, whoever sent it.
    QCOMPARE(m_History.classTypes, QList<int> {6});
}

void TstSyncFileMove::hostileEvents_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("name");
    QTest::newRow("file id with separator") << "../A-1"
                                            << "DST-1" << QString() << "a.txt";
    QTest::newRow("target id with separator") << "A-1"
                                              << "../DST-1" << QString() << "a.txt";
    QTest::newRow("target id empty") << "A-1"
                                     << "" << QString() << "a.txt";
    QTest::newRow("new name dot-dot") << "A-1"
                                      << "DST-1"
                                      << ".."
                                      << "a.txt";
    QTest::newRow("new name with separator") << "A-1"
                                             << "DST-1"
                                             << "../../x"
                                             << "a.txt";
    QTest::newRow("new name reserved at the root") << "A-1"
                                                   << "ROOT"
                                                   << ".quorvex"
                                                   << "a.txt";
    QTest::newRow("name dot-dot") << "A-1"
                                  << "DST-1" << QString() << "..";
    // The file is named as its own target. An ID that exists is not enough: it has to belong to a
    // folder.
    QTest::newRow("target names a file") << "A-1"
                                         << "A-1" << QString() << "a.txt";
    QTest::newRow("target unknown") << "A-1"
                                    << "NOWHERE-1" << QString() << "a.txt";
    QTest::newRow("file unknown") << "NONE-1"
                                  << "DST-1" << QString() << "a.txt";
}

void TstSyncFileMove::hostileEvents()
{
    QFETCH(QString, globalID);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QString, name);
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    // "ROOT" in the data is a marker, since the real ID is known only once the space is open. The
    // global ID of the first file row takes its place, before the rows are recorded for
    // comparison.
    if (target == QLatin1String("ROOT"))
        target = fileRows(*m_Fixture, m_Space).first().split(QLatin1Char('|')).value(2);
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // The tree is taken from the temporary folder above the space and not from root(), so a name
    // such as "../../x" that led out of the space would show up as a new entry.
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    CEventFileMoved *event = move(globalID, target, newName, QStringLiteral("/docs/"), name);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    // A file or a target folder not known yet may still come: its move waits for it.
    const bool waits = QByteArray(QTest::currentDataTag()) == "file unknown"
        || QByteArray(QTest::currentDataTag()) == "target unknown";
    QCOMPARE(m_Queue->isWaitingForEarlier(eventID), waits);
    // An ill-formed event can never become right, so it ends at once (-1). An unknown ID can, so
    // that row stays (1) and the queue knows it is waiting.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), waits ? 1 : -1);
}

void TstSyncFileMove::symlinkedParent_data()
{
    QTest::addColumn<bool>("fromLink");
    QTest::newRow("into a linked folder") << false;
    QTest::newRow("out of a linked folder") << true;
}

void TstSyncFileMove::symlinkedParent()
{
    QFETCH(bool, fromLink);
    // The database knows /docs/link/ as a folder, but on disk it is a link out of the space.
    m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("link"), "LINK-1")}, m_Space);
    // The update reaches every row of the space with flag 1, not LINK-1 alone.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    const QString outsideFolder = m_Fixture->tempPath(QStringLiteral("outside"));
    if (fromLink) {
        // Seeded without a file on disk, as the link is not there yet. The content is written
        // straight into the outside folder and becomes reachable as /docs/link/x.txt once the link
        // is made.
        seedFile(QStringLiteral("/docs/link/"), QStringLiteral("x.txt"), "X-1", true, QStringLiteral("none"));
        QFile x(outsideFolder + QStringLiteral("/x.txt"));
        QVERIFY(x.open(QIODevice::WriteOnly));
        x.write(cContent);
        x.close();
    } else {
        seedFile(QStringLiteral("/docs/"), QStringLiteral("x.txt"), "X-1", true, QStringLiteral("same"));
    }
    // The link comes after the seeding, and the listings for comparison after the link, so that
    // they show the state that the handler meets.
    QVERIFY(QFile::link(outsideFolder, root() + QStringLiteral("docs/link")));
    const QStringList outsideBefore = outside();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFileMoved *event = fromLink ? move(QStringLiteral("X-1"), QStringLiteral("DST-1"), QString(),
                                 QStringLiteral("/docs/link/"), QStringLiteral("x.txt"))
                                      : move(QStringLiteral("X-1"), QStringLiteral("LINK-1"), QString(),
                                          QStringLiteral("/docs/"), QStringLiteral("x.txt"));
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    // Covers both directions: nothing may be written through the link into the outside folder, and
    // nothing may be taken out of it.
    QCOMPARE(outside(), outsideBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QVERIFY(tree(root() + QStringLiteral("dst")).isEmpty());
    // The link goes first, which removes the link itself and not what it points to. The outside
    // folder is then emptied and made again, because it lies beside the space and x.txt would
    // otherwise still be there for the next row.
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
    QVERIFY(QDir(outsideFolder).removeRecursively());
    QVERIFY(QDir().mkpath(outsideFolder));
}

void TstSyncFileMove::mountPointKeepsRow()
{
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    m_Worker->mountInTheWay = true;
    const QStringList before = tree(root());
    CEventFileMoved *event = move(QStringLiteral("A-1"), QStringLiteral("DST-1"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(row("A-1"), QStringLiteral("/docs/a.txt"));
    // The move is refused but not ended: its row stays with status 1, and since the queue has
    // dropped the ID, the row can be delivered again.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    // Not a delay: the space's other events go on.
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));

    // Once the way is clear, the kept row is applied.
    m_Worker->mountInTheWay = false;
    // move() stores a new event with its own row, so the kept one is removed first. Otherwise two
    // rows would stand for the same move.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
    QVERIFY(apply(move(QStringLiteral("A-1"), QStringLiteral("DST-1")), &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("dst")), QStringList {QStringLiteral("f a.txt (7)")});
    m_History.classTypes.clear();
}

void TstSyncFileMove::unavailableRootKeepsRow()
{
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    // Without its .quorvex folder the root counts as not available. The files are still there, and
    // the point is that they stay untouched and the move is not thrown away.
    QVERIFY(QDir(root() + QStringLiteral(".quorvex")).removeRecursively());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList before = tree(root());
    CEventFileMoved *event = move(QStringLiteral("A-1"), QStringLiteral("DST-1"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

void TstSyncFileMove::sameRefusalHeldBack()
{
    // The rows disagree with the disk (a file in the folder whose row is in the trash): the row is
    // kept and a scan asked for. Refused the same way again and again, it is held back with one
    // Warning rather than fed again for the whole run.
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"), 2);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    quint32 eventID = 0;
    for (int attempt = 1; attempt <= CSynchronizer::C_KEPT_SAME_FAILURES; ++attempt) {
        CEventFileMoved *event = move(QStringLiteral("A-1"), QStringLiteral("DST-1"));
        // The first round keeps the ID that move() gave. Later rounds delete the row just stored
        // and put the first ID on the new event, so that the queue counts all the refusals against
        // one event; with a fresh ID each time none would ever be held back.
        if (eventID == 0) {
            eventID = event->getEventID();
        } else {
            // The same row delivered again.
            QVERIFY(m_Fixture->db().exec(
                QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(event->getEventID())));
            event->setEventID(eventID);
        }
        bool result = true;
        QVERIFY(apply(event, &result));
        QVERIFY(!result);
        QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
        // Held back exactly at the last attempt. Being true in an earlier round fails just as
        // being false in the last one does.
        QCOMPARE(m_Queue->isEventHeldBack(eventID), attempt == CSynchronizer::C_KEPT_SAME_FAILURES);
    }
    // Every refusal logs its own Warning, one per attempt, while the holding back is told once for
    // the event.
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("failed to checkFileMoveAndRenameOptions")).size(),
        CSynchronizer::C_KEPT_SAME_FAILURES);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("held back")).size(), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QCOMPARE(row("A-1"), QStringLiteral("/docs/a.txt trashed"));
    // The row and the queue's memory of the event are cleared by hand, because a held-back event
    // is not ended by any handler.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
    m_Queue->removeEventIDFromList(eventID);
}

void TstSyncFileMove::ownGuiMove_data()
{
    QTest::addColumn<bool>("withName");
    QTest::addColumn<bool>("clash");
    QTest::addColumn<QString>("expected");
    QTest::newRow("move") << false << false << "/dst/a.txt";
    QTest::newRow("move with a new name") << true << false << "/dst/b.txt";
    // The empty expectation means that the name is not fixed: the clash-free name is the handler's
    // choice, so only the folder /dst/ is checked for this row.
    QTest::newRow("move onto a taken name") << false << true << "";
}

void TstSyncFileMove::ownGuiMove()
{
    QFETCH(bool, withName);
    QFETCH(bool, clash);
    QFETCH(QString, expected);
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    if (clash)
        seedFile(QStringLiteral("/dst/"), QStringLiteral("a.txt"), "B-1", true, QStringLiteral("size"));
    CEventFileMoved *event = move(
        QStringLiteral("A-1"), QStringLiteral("DST-1"), withName ? QStringLiteral("b.txt") : QString());
    // The creator is changed after move() has stored the event, so it is stored once more, and the
    // ID used below is the one from that second call.
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    auto *renamed = dynamic_cast<CEventFileMovedAndRenamed *>(event);
    // Called directly, since apply() knows only the handlers for received events.
    const bool recorded = renamed ? m_Worker->processGuiMoveAndRenameFileEvent(renamed)
                                  : m_Worker->processGuiMoveFileEvent(event);
    // A taken name: the move with the clash-free name is recorded in place of the move.
    QCOMPARE(recorded, !clash);
    if (!expected.isEmpty())
        QCOMPARE(row("A-1"), expected);
    QVERIFY(row("A-1").startsWith(QStringLiteral("/dst/")));
    QVERIFY(tree(root() + QStringLiteral("docs")).isEmpty());
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // One outgoing event in every row. With a taken name the plain move must not be sent as well,
    // or the other members would get two moves for one action.
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncFileMove::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; a second delivery
    // (from its kept row, or again from the log) reaches the end state of a run without faults.
    int faults = 0;
    bool completed = false;
    // Round n lets statement n fail. A road of k statements needs k + 1 rounds: n = 0 to k - 1
    // each hit one, and at n = k nothing fires, which ends the loop. The bound of 80 only stops a
    // sweep that would never end.
    for (int n = 0; n < 80 && !completed; ++n) {
        // Each round has its own file and ID, because the files moved in earlier rounds stay in
        // /dst/ and the same name would turn the move into a clash.
        const QString name = QStringLiteral("sweep%1").arg(n);
        const QByteArray id = QStringLiteral("SWEEP-%1").arg(n).toLatin1();
        const QString where = QStringLiteral("statement %1").arg(n);
        seedFile(QStringLiteral("/docs/"), name, id, true, QStringLiteral("same"));
        // The counters are shared pointers since the hooks capture by value and are copied. Every
        // copy must count in the same place, and the test reads the result after the handler is
        // done.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        auto makeEvent = [&]() {
            return move(
                QString::fromLatin1(id), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"), name);
        };
        {
            // A new worker for each round, so that its hook starts with a count of 0 and no hook
            // of the round before is left.
            openWorker();
            m_Worker->setDataBaseHook([n, calls, fired](CDBFileSystemAPI *db) {
                db->dbConnection().setFaultHook([n, calls, fired](const QString &, int) {
                    // The old value is compared, so n = 2 lets calls 0 and 1 pass and fails the
                    // third. Later calls pass again: one single fault per round, including for
                    // whatever the handler does to recover. An empty QSqlError means no fault.
                    if ((*calls)++ != n)
                        return QSqlError();
                    *fired = true;
                    return SyncTest::injectedFault();
                });
            });
            CEventFileMoved *event = makeEvent();
            const quint32 eventID = event->getEventID();
            bool result = false;
            QVERIFY2(apply(event, &result), qPrintable(where));
            // No statement was left to fail, so this was a clean run and must have succeeded. With
            // a fault either answer is allowed, as some faults can be recovered from.
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = eventInStatus(*m_Fixture, eventID);
            QVERIFY2(
                status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            // A kept row is removed, because the second delivery below comes with a row of its
            // own.
            if (status == 1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        // Nothing is ever lost: the file is in one of the two folders.
        QVERIFY2(QFileInfo::exists(root() + QStringLiteral("docs/") + name)
                != QFileInfo::exists(root() + QStringLiteral("dst/") + name),
            qPrintable(where));
        if (*fired) {
            ++faults;
            // A fault may have left the space deactivated. It is activated again, and a worker
            // without the fault hook takes over for the second delivery.
            m_Queue->activateSpace(m_Space);
            openWorker();
            // Delivered again only while row and file are both still in /docs/. If either has
            // reached the target, the first run got past that point and there is no whole move
            // left to repeat.
            if (row(id).startsWith(QStringLiteral("/docs/"))
                && QFileInfo::exists(root() + QStringLiteral("docs/") + name)) {
                CEventFileMoved *event = makeEvent();
                const quint32 eventID = event->getEventID();
                bool result = false;
                QVERIFY2(apply(event, &result), qPrintable(where));
                QVERIFY2(result, qPrintable(where));
                QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
            }
        }
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(), qPrintable(where));
    }
    // Fails if 80 rounds were not enough to get past the last statement, in which case the end of
    // the road would have gone untested.
    QVERIFY(completed);
    // Guards the sweep itself: if the hook were no longer reached, the first round would count as
    // complete and the test would pass without one fault.
    QVERIFY(faults >= 3);
    m_History.classTypes.clear();
}

void TstSyncFileMove::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    seedFile(QStringLiteral("/docs/"), QStringLiteral("one.txt"), "ONE-1", true, QStringLiteral("same"));
    seedFile(
        QStringLiteral("/docs/"), QStringLiteral("two.txt"), "TWO-1", false, QStringLiteral("placeholder"));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("three.txt"), "THREE-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("/dst/"), QStringLiteral("three.txt"), "OTHER-1", true, QStringLiteral("size"));
    // In order: a plain move, a placeholder with a new name, a move onto a taken name, an unknown
    // file, a file as its own target, and the first move once more, which by then finds its file
    // in place.
    QList<AEvent *> events {
        move(QStringLiteral("ONE-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("one.txt")),
        move(QStringLiteral("TWO-1"), QStringLiteral("DST-1"), QStringLiteral("zwei.txt"),
            QStringLiteral("/docs/"), QStringLiteral("two.txt")),
        move(QStringLiteral("THREE-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("three.txt")),
        move(QStringLiteral("NONE-1"), QStringLiteral("DST-1")),
        move(QStringLiteral("ONE-1"), QStringLiteral("ONE-1")),
        move(QStringLiteral("ONE-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("one.txt")),
    };
    QList<quint32> ids;
    for (AEvent *event : events) {
        // The ID is noted before the event goes to the queue, since from then on the job loop
        // decides how long the event lives.
        ids.append(event->getEventID());
        m_Queue->onNewEvent(event);
    }
    QCOMPARE(m_Worker->startProcessing(), 0);
    // The change of an entry whose own event has not come waits for it, its row kept; every other
    // ends.
    QCOMPARE(int(std::count_if(
                 ids.cbegin(), ids.cend(), [this](quint32 id) { return m_Queue->isWaitingForEarlier(id); })),
        1);
    for (quint32 id : ids)
        QCOMPARE(eventInStatus(*m_Fixture, id), m_Queue->isWaitingForEarlier(id) ? 1 : -1);
    QVERIFY(tree(root() + QStringLiteral("docs")).isEmpty());
    const QStringList dst = tree(root() + QStringLiteral("dst"));
    // Four entries: one.txt, the placeholder of zwei.txt, and the two files that both wanted the
    // name three.txt. The repeated move of ONE-1 adds none.
    QCOMPARE(dst.size(), 4);
    QVERIFY(dst.contains(QStringLiteral("f one.txt (7)")));
    QVERIFY(dst.contains(QStringLiteral("f zwei.txt.quorvex (0)")));
    // No space may still be counted as having a job, which would mean that an event on one of the
    // roads above was not let go.
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
    m_History.classTypes.clear();
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file
// has to be included after it because the class with Q_OBJECT is defined in this source and not in
// a header.
QTEST_GUILESS_MAIN(TstSyncFileMove)
#include "tst_syncfilemove.moc"

// This device's own changes read back from the space's log, in log order, after later own changes
// of the same entry: each read-back only confirms. The space folder and the rows keep the newest
// state all the way through (never the name, place or trash state of an older change), the
// name-confirmed counter ends at zero, every incoming row goes, nothing is sent again and nothing
// is downloaded again. An own change that never comes back holds nothing: another member's
// change after it is applied, and a later own change read back is applied on top of it.
#include "FrameSupport.h"
#include "MoveSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"

#include <QSignalSpy>
#include <QtTest>

using namespace FrameTest;

namespace {

const QDateTime cVersionTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
const QByteArray cContent = "content";

QString folderPath(const QString &folderID)
{
    return folderID == QLatin1String("DST-1") ? QStringLiteral("/dst/") : QStringLiteral("/docs/");
}

} // namespace

class TstSyncReadBack : public QObject, private MoveTest::CMoveBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ownChangesReadBackInLogOrder_data();
    void ownChangesReadBackInLogOrder();
    void lostOwnChangeHoldsNothing_data();
    void lostOwnChangeHoldsNothing();
    void lostPackageEndsAtALaterOwnReadBack_data();
    void lostPackageEndsAtALaterOwnReadBack();
    void historyNamesThePlaceBeforeAndAfter_data();
    void historyNamesThePlaceBeforeAndAfter();

private:
    // The entry's row: "Path|Name|Flags|NameConfirmed".
    QString row(const QString &globalID) const;
    // What the space folder shows outside the hidden folder.
    QStringList folders() const;
    // One own change `step` of the entry `entry` (of the file a restore names) as this program's
    // GUI makes it (creator type 6) or as it comes back from the space's log (type 3), from the
    // entry's place now; a read-back carries the time stamp of the change it brings back
    // (`ownTime`). With `member`, the change as another member sends it.
    AEvent *change(const QString &entry, const QString &step, bool readBack,
        const QDateTime &ownTime = QDateTime(), bool member = false);
    // The entry's pending own changes (tbl_ownchange rows).
    qlonglong pendingRows(const QString &globalID) const;
    // Runs the event through its handler: the GUI road, or the received one.
    bool apply(AEvent *event, bool readBack);
};

void TstSyncReadBack::initTestCase()
{
    QVERIFY(openBench("syncreadback"));
}

void TstSyncReadBack::init()
{
    QVERIFY(openSpace(QStringLiteral("rb"), QStringLiteral("RBSPACE")));
    QVERIFY(seedFolders(false));
    SyncTest::seedFileWithVersion(*m_Fixture, m_Space, QStringLiteral("/docs/"), QStringLiteral("a.txt"),
        "A-1", true, true, QStringLiteral("same"), cContent, cVersionTime);
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space)
                .fileId("SUB-1"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QStringLiteral("sub")));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND GlobalID = 'SUB-1'")
                                     .arg(m_Space)));
    SyncTest::seedFileWithVersion(*m_Fixture, m_Space, QStringLiteral("/docs/sub/"), QStringLiteral("in.txt"),
        "IN-1", true, true, QStringLiteral("same"), cContent, cVersionTime);
}

void TstSyncReadBack::cleanup()
{
    QVERIFY(closeSpace());
}

void TstSyncReadBack::cleanupTestCase()
{
    closeBench();
}

QString TstSyncReadBack::row(const QString &globalID) const
{
    const QStringList rows = m_Fixture->db().rows(QStringLiteral(
        "SELECT Path, Name, Flags, NameConfirmed FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
                                                      .arg(m_Space)
                                                      .arg(globalID));
    return rows.value(0);
}

QStringList TstSyncReadBack::folders() const
{
    QStringList shown;
    for (const QString &entry : tree(root()))
        if (!entry.contains(QLatin1String(".quorvex")))
            shown.append(entry);
    return shown;
}

qlonglong TstSyncReadBack::pendingRows(const QString &globalID) const
{
    return m_Fixture->db().count(QStringLiteral(
        "SELECT COUNT(*) FROM tbl_ownchange o JOIN tbl_file f ON f.ID = o.FileID AND f.SpaceID = "
        "o.SpaceID WHERE f.SpaceID = %1 AND f.GlobalID = '%2'")
                                     .arg(m_Space)
                                     .arg(globalID));
}

AEvent *TstSyncReadBack::change(
    const QString &entry, const QString &step, bool readBack, const QDateTime &ownTime, bool member)
{
    const QStringList words = step.split(QLatin1Char(' '));
    const QString kind = words.value(0);
    // A restore names the file it takes out of the trash and the folders it brings back with it.
    const QString globalID = kind == QLatin1String("rec") ? words.value(1) : entry;
    const QStringList now = row(globalID).split(QLatin1Char('|'));
    CEventsFile *event = nullptr;
    if (kind == QLatin1String("rec")) {
        auto *recovered = new CEventFileRecoveredFromTrash();
        recovered->addTargetParentGlobalIDs(words.mid(2));
        event = recovered;
    } else if (kind == QLatin1String("ren")) {
        auto *renamed = new CEventFileRenamed();
        renamed->setNewFileName(words.value(1));
        event = renamed;
    } else if (kind == QLatin1String("fren")) {
        auto *renamed = new CEventFolderRenamed();
        renamed->setNewFileName(words.value(1));
        event = renamed;
    } else if (kind == QLatin1String("mv") || kind == QLatin1String("mvren")) {
        CEventFileMoved *moved = nullptr;
        if (kind == QLatin1String("mvren")) {
            auto *both = new CEventFileMovedAndRenamed();
            both->setNewName(words.value(2));
            moved = both;
        } else {
            moved = new CEventFileMoved();
        }
        moved->setTargetParentGlobalID(words.value(1));
        moved->setNewPath(folderPath(words.value(1)));
        event = moved;
    } else if (kind == QLatin1String("fmv") || kind == QLatin1String("fmvren")) {
        CEventFolderMoved *moved = nullptr;
        if (kind == QLatin1String("fmvren")) {
            auto *both = new CEventFolderMovedAndRenamed();
            both->setNewName(words.value(2));
            moved = both;
        } else {
            moved = new CEventFolderMoved();
        }
        moved->setTargetParentGlobalID(words.value(1));
        moved->setNewPath(folderPath(words.value(1)));
        event = moved;
    } else if (kind == QLatin1String("del")) {
        auto *deleted = new CEventFileDeleted();
        deleted->setDeleteTimeStamp(cVersionTime.addSecs(60));
        event = deleted;
    } else if (kind == QLatin1String("fdel")) {
        auto *deleted = new CEventFolderDeleted();
        deleted->setDeleteTimeStamp(cVersionTime.addSecs(60));
        event = deleted;
    } else if (kind == QLatin1String("undel")) {
        auto *undeleted = new CEventFileUndeleted();
        undeleted->setTargetParentGlobalID(words.value(1));
        undeleted->setNewPath(folderPath(words.value(1)));
        undeleted->setNewName(words.value(2));
        event = undeleted;
    } else {
        return nullptr;
    }
    fillReceived(event, m_Space, globalSpaceID(), globalID, QStringLiteral("DOCS-1"), now.value(0),
        now.value(1), cVersionTime);
    if (member) {
        event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
        event->setCreatorType(0);
    } else {
        event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
        event->setCreatorType(readBack ? 3 : 6);
    }
    if (ownTime.isValid())
        event->setEventTimeStamp(ownTime);
    storeEventIn(*m_Fixture, event);
    return event;
}

bool TstSyncReadBack::apply(AEvent *event, bool readBack)
{
    MoveTest::CMountWorker *w = m_Worker.get();
    if (!readBack) {
        if (auto *e = dynamic_cast<CEventFileMovedAndRenamed *>(event))
            return w->processGuiMoveAndRenameFileEvent(e);
        if (auto *e = dynamic_cast<CEventFileMoved *>(event))
            return w->processGuiMoveFileEvent(e);
        if (auto *e = dynamic_cast<CEventFileRenamed *>(event))
            return w->processGuiRenameFileEvent(e);
        if (auto *e = dynamic_cast<CEventFileDeleted *>(event))
            return w->processGuiDeleteFileEvent(e);
        if (auto *e = dynamic_cast<CEventFileUndeleted *>(event))
            return w->processGuiUndeleteFileEvent(e);
        if (auto *e = dynamic_cast<CEventFileRecoveredFromTrash *>(event))
            return w->processGuiRecoverFileFromTrashEvent(e);
        if (auto *e = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
            return w->processGuiMoveAndRenameDirectoryEvent(e);
        if (auto *e = dynamic_cast<CEventFolderMoved *>(event))
            return w->processGuiMoveDirectoryEvent(e);
        if (auto *e = dynamic_cast<CEventFolderRenamed *>(event))
            return w->processGuiRenameDirectoryEvent(e);
        if (auto *e = dynamic_cast<CEventFolderDeleted *>(event))
            return w->processGuiDeleteDirectoryEvent(e);
        return false;
    }
    bool result = false;
    bool released = false;
    if (auto *e = dynamic_cast<CEventFileMovedAndRenamed *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFileMovedAndRenamed *h) { return w->processMoveAndRenameFileEvent(h); });
    else if (auto *e = dynamic_cast<CEventFileMoved *>(event))
        released
            = SyncTest::handOver(e, &result, [w](CEventFileMoved *h) { return w->processMoveFileEvent(h); });
    else if (auto *e = dynamic_cast<CEventFileRenamed *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFileRenamed *h) { return w->processRenameFileEvent(h); });
    else if (auto *e = dynamic_cast<CEventFileDeleted *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFileDeleted *h) { return w->processDeleteFileEvent(h); });
    else if (auto *e = dynamic_cast<CEventFileUndeleted *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFileUndeleted *h) { return w->processUndeleteFileEvent(h); });
    else if (auto *e = dynamic_cast<CEventFileRecoveredFromTrash *>(event))
        released = SyncTest::handOver(e, &result,
            [w](CEventFileRecoveredFromTrash *h) { return w->processRecoverFileFromTrashEvent(h); });
    else if (auto *e = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
        released = SyncTest::handOver(e, &result,
            [w](CEventFolderMovedAndRenamed *h) { return w->processMoveAndRenameDirectoryEvent(h); });
    else if (auto *e = dynamic_cast<CEventFolderMoved *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFolderMoved *h) { return w->processMoveDirectoryEvent(h); });
    else if (auto *e = dynamic_cast<CEventFolderRenamed *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFolderRenamed *h) { return w->processRenameDirectoryEvent(h); });
    else if (auto *e = dynamic_cast<CEventFolderDeleted *>(event))
        released = SyncTest::handOver(
            e, &result, [w](CEventFolderDeleted *h) { return w->processDeleteDirectoryEvent(h); });
    return released && result;
}

void TstSyncReadBack::ownChangesReadBackInLogOrder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("file renamed twice") << "A-1" << QStringList {"ren b.txt", "ren c.txt"};
    QTest::newRow("file renamed back to its first name")
        << "A-1" << QStringList {"ren b.txt", "ren c.txt", "ren a.txt"};
    QTest::newRow("file moved, then renamed") << "A-1" << QStringList {"mv DST-1", "ren b.txt"};
    QTest::newRow("file moved and renamed, then moved back")
        << "A-1" << QStringList {"mvren DST-1 b.txt", "mv DOCS-1"};
    QTest::newRow("file renamed, then trashed") << "A-1" << QStringList {"ren b.txt", "del"};
    QTest::newRow("file trashed, then restored") << "A-1" << QStringList {"del", "undel DOCS-1 a.txt"};
    QTest::newRow("file trashed, restored, trashed")
        << "A-1" << QStringList {"del", "undel DST-1 a.txt", "del"};
    QTest::newRow("file restored, then renamed")
        << "A-1" << QStringList {"del", "undel DOCS-1 a.txt", "ren b.txt"};
    QTest::newRow("folder renamed twice") << "SUB-1" << QStringList {"fren e", "fren f"};
    QTest::newRow("folder moved, then renamed") << "SUB-1" << QStringList {"fmv DST-1", "fren e"};
    QTest::newRow("folder moved and renamed, then moved back")
        << "SUB-1" << QStringList {"fmvren DST-1 e", "fmv DOCS-1"};
    QTest::newRow("folder renamed, then trashed") << "SUB-1" << QStringList {"fren e", "fdel"};
    // A file in the trashed folder restored: the folder comes back with it.
    QTest::newRow("folder trashed, then a file in it restored")
        << "SUB-1" << QStringList {"fdel", "rec IN-1 SUB-1"};
}

void TstSyncReadBack::ownChangesReadBackInLogOrder()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, steps);

    // The own changes, each applied here at once; their read-backs wait in log order.
    QList<AEvent *> readBacks;
    QList<quint32> readBackIDs;
    for (const QString &step : qAsConst(steps)) {
        AEvent *own = change(entry, step, false);
        QVERIFY2(own, qPrintable(step));
        AEvent *readBack = change(entry, step, true, own->getEventTimeStamp());
        QVERIFY2(readBack, qPrintable(step));
        readBacks.append(readBack);
        readBackIDs.append(readBack->getEventID());
        QVERIFY2(apply(own, false), qPrintable(step));
    }
    const QStringList newest = folders();
    const QString newestRow = row(entry);
    const QString sent = QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space);
    const qlonglong sentBefore = m_Fixture->db().count(sent);
    QCOMPARE(sentBefore, qlonglong(steps.size()));
    QSignalSpy reDownloads(m_Worker.get(), &CFSJobSynchronizer::doReDownloadBlob);

    for (int n = 0; n < readBacks.size(); ++n) {
        const QString where = QStringLiteral("read-back of ") + steps.at(n);
        QVERIFY2(apply(readBacks.at(n), true), qPrintable(where));
        // Never an older state, not even for one read-back.
        QCOMPARE(folders(), newest);
        QCOMPARE(row(entry).section(QLatin1Char('|'), 0, 2), newestRow.section(QLatin1Char('|'), 0, 2));
        QCOMPARE(eventInStatus(*m_Fixture, readBackIDs.at(n)), -1);
    }
    // Every own change confirmed once; nothing sent or asked for again.
    QCOMPARE(row(entry).section(QLatin1Char('|'), 3), QStringLiteral("0"));
    QCOMPARE(pendingRows(entry), 0);
    QCOMPARE(m_Fixture->db().count(sent), sentBefore);
    QCOMPARE(reDownloads.count(), 0);
}

void TstSyncReadBack::lostOwnChangeHoldsNothing_data()
{
    QTest::addColumn<QString>("entry");
    // "own <change>" (applied here, read back later), "lost <change>" (applied here, never read
    // back: its message lost or never sent), "member <change>" (another member's, received),
    // "back <n>" (the read-back of the n-th own change, counting from 1).
    QTest::addColumn<QStringList>("steps");
    // Path and name of the entry after each step.
    QTest::addColumn<QStringList>("places");

    QTest::newRow("file: lost rename, member's rename, later rename read back")
        << "A-1" << QStringList {"lost ren b.txt", "own ren c.txt", "member ren m.txt", "back 2"}
        << QStringList {"/docs/|b.txt", "/docs/|c.txt", "/docs/|m.txt", "/docs/|c.txt"};
    QTest::newRow("file: lost move, move back, member's move, the move back read back")
        << "A-1" << QStringList {"lost mv DST-1", "own mv DOCS-1", "member mv DST-1", "back 2"}
        << QStringList {"/dst/|a.txt", "/docs/|a.txt", "/dst/|a.txt", "/docs/|a.txt"};
    QTest::newRow("file: read back, lost rename, member's rename, later rename read back")
        << "A-1"
        << QStringList {"own ren b.txt", "lost ren c.txt", "own ren d.txt", "back 1", "member ren m.txt",
               "back 3"}
        << QStringList {"/docs/|b.txt", "/docs/|c.txt", "/docs/|d.txt", "/docs/|d.txt", "/docs/|m.txt",
               "/docs/|d.txt"};
    QTest::newRow("folder: lost rename, member's rename, later rename read back")
        << "SUB-1" << QStringList {"lost fren e", "own fren f", "member fren m", "back 2"}
        << QStringList {"/docs/|e", "/docs/|f", "/docs/|m", "/docs/|f"};
}

void TstSyncReadBack::lostOwnChangeHoldsNothing()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, places);
    QCOMPARE(places.size(), steps.size());

    QList<AEvent *> owns;
    QList<AEvent *> readBacks;
    for (int n = 0; n < steps.size(); ++n) {
        const QString step = steps.at(n);
        const QString kind = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        if (kind == QLatin1String("back")) {
            AEvent *readBack = readBacks.value(what.toInt() - 1);
            QVERIFY2(readBack, qPrintable(step));
            readBacks[what.toInt() - 1] = nullptr;
            QVERIFY2(apply(readBack, true), qPrintable(step));
        } else if (kind == QLatin1String("member")) {
            AEvent *received = change(entry, what, true, QDateTime(), true);
            QVERIFY2(received, qPrintable(step));
            QVERIFY2(apply(received, true), qPrintable(step));
        } else {
            AEvent *own = change(entry, what, false);
            QVERIFY2(own, qPrintable(step));
            // A lost change's read-back never comes.
            AEvent *readBack = kind == QLatin1String("lost")
                ? nullptr
                : change(entry, what, true, own->getEventTimeStamp());
            QVERIFY2(readBack || kind == QLatin1String("lost"), qPrintable(step));
            readBacks.append(readBack);
            QVERIFY2(apply(own, false), qPrintable(step));
        }
        QCOMPARE(row(entry).section(QLatin1Char('|'), 0, 1), places.at(n));
        // The space folder shows the entry where its row says.
        const QString shown
            = places.at(n).section(QLatin1Char('|'), 0, 0).mid(1) + places.at(n).section(QLatin1Char('|'), 1);
        int found = 0;
        for (const QString &item : folders())
            found += item == QLatin1String("d ") + shown + QLatin1Char('/')
                || item.startsWith(QLatin1String("f ") + shown + QLatin1String(" ("));
        QVERIFY2(found == 1, qPrintable(step + QLatin1String(": ") + folders().join(QLatin1String(", "))));
    }
    // The lost own change went with the later read-back: nothing is pending any more.
    QCOMPARE(row(entry).section(QLatin1Char('|'), 3), QStringLiteral("0"));
    QCOMPARE(pendingRows(entry), 0);
    for (AEvent *left : qAsConst(readBacks))
        QVERIFY(!left);
}

// The history entry of a rename or move names the place the entry had before it and the one it
// has after it, however the change arrives: another member's, this device's own read back from
// the space's log (its row holds the new place already), or read back after a newer own change.
void TstSyncReadBack::historyNamesThePlaceBeforeAndAfter_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("step");
    // "member", "read back", or "read back after <a newer own change>".
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("named"); // "<before> > <after>"
    const struct
    {
        const char *name;
        const char *entry;
        const char *step;
        const char *newer;
        const char *named;
    } changes[] = {{"file renamed", "A-1", "ren b.txt", "ren c.txt", "/docs/a.txt > /docs/b.txt"},
        {"file moved", "A-1", "mv DST-1", "ren c.txt", "/docs/a.txt > /dst/a.txt"},
        {"file moved and renamed", "A-1", "mvren DST-1 b.txt", "ren c.txt", "/docs/a.txt > /dst/b.txt"},
        {"folder renamed", "SUB-1", "fren e", "fren f", "/docs/sub > /docs/e"},
        {"folder moved", "SUB-1", "fmv DST-1", "fren f", "/docs/sub > /dst/sub"},
        {"folder moved and renamed", "SUB-1", "fmvren DST-1 e", "fren f", "/docs/sub > /dst/e"}};
    for (const auto &c : changes) {
        for (const QString &road : {QStringLiteral("member"), QStringLiteral("read back"),
                 QStringLiteral("read back after ") + QLatin1String(c.newer)})
            QTest::newRow(qPrintable(QLatin1String(c.name) + QStringLiteral(", ") + road))
                << c.entry << c.step << road << c.named;
    }
}

void TstSyncReadBack::historyNamesThePlaceBeforeAndAfter()
{
    QFETCH(QString, entry);
    QFETCH(QString, step);
    QFETCH(QString, road);
    QFETCH(QString, named);
    AEvent *arriving = nullptr;
    if (road == QLatin1String("member")) {
        arriving = change(entry, step, true, QDateTime(), true);
    } else {
        AEvent *own = change(entry, step, false);
        QVERIFY(own);
        arriving = change(entry, step, true, own->getEventTimeStamp());
        QVERIFY(apply(own, false));
        const QString newer = road.section(QStringLiteral("after "), 1);
        if (!newer.isEmpty()) {
            AEvent *later = change(entry, newer, false);
            QVERIFY(later);
            QVERIFY(apply(later, false));
        }
    }
    QVERIFY(arriving);
    m_History.relocations.clear();
    QVERIFY(apply(arriving, true));
    QCOMPARE(m_History.relocations, QStringList {named});
}

void TstSyncReadBack::lostPackageEndsAtALaterOwnReadBack_data()
{
    // "<kind> <entry> <change>": "lost" an own change whose package never comes back, "own" one
    // whose package does ("back <n>": the read-back of the n-th own change), "member" another
    // member's change. Each own change goes out in a package of its own, in this order.
    QTest::addColumn<QStringList>("steps");
    // After the last step: "<entry>=<Path>|<Name>|<NameConfirmed>|<rows pending>".
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("file's package lost, a folder's later package read back")
        << QStringList {"lost A-1 ren b.txt", "own SUB-1 fren e", "member A-1 ren m.txt", "back 2"}
        << QStringList {"A-1=/docs/|m.txt|0|0", "SUB-1=/docs/|e|0|0"};
    QTest::newRow("folder's package lost, a file's later package read back")
        << QStringList {"lost SUB-1 fren e", "member SUB-1 fren m", "own A-1 mv DST-1", "back 2"}
        << QStringList {"A-1=/dst/|a.txt|0|0", "SUB-1=/docs/|m|0|0"};
    QTest::newRow("two packages lost, then a member's rename, the third read back") << QStringList {
        "lost A-1 ren b.txt", "lost A-1 ren c.txt", "member A-1 ren m.txt", "own SUB-1 fren e",
        "back 3"} << QStringList {"A-1=/docs/|m.txt|0|0", "SUB-1=/docs/|e|0|0"};
    // A package that is not yet out keeps its change pending.
    QTest::newRow("a change packaged after the one read back stays")
        << QStringList {"lost A-1 ren b.txt", "own SUB-1 fren e", "own A-1 ren c.txt", "back 2"}
        << QStringList {"A-1=/docs/|c.txt|1|1", "SUB-1=/docs/|e|0|0"};
}

void TstSyncReadBack::lostPackageEndsAtALaterOwnReadBack()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, entries);

    QList<AEvent *> readBacks;
    unsigned int package = 0;
    for (const QString &step : qAsConst(steps)) {
        const QString kind = step.section(QLatin1Char(' '), 0, 0);
        const QString entry = step.section(QLatin1Char(' '), 1, 1);
        const QString what = step.section(QLatin1Char(' '), 2);
        if (kind == QLatin1String("back")) {
            AEvent *readBack = readBacks.value(entry.toInt() - 1);
            QVERIFY2(readBack, qPrintable(step));
            readBacks[entry.toInt() - 1] = nullptr;
            QVERIFY2(apply(readBack, true), qPrintable(step));
        } else if (kind == QLatin1String("member")) {
            AEvent *received = change(entry, what, true, QDateTime(), true);
            QVERIFY2(received, qPrintable(step));
            QVERIFY2(apply(received, true), qPrintable(step));
        } else {
            AEvent *own = change(entry, what, false);
            QVERIFY2(own, qPrintable(step));
            const QDateTime stamp = own->getEventTimeStamp();
            AEvent *readBack = kind == QLatin1String("lost") ? nullptr : change(entry, what, true, stamp);
            readBacks.append(readBack);
            QVERIFY2(apply(own, false), qPrintable(step));
            // Its package is made and recorded.
            const unsigned int fileID = unsigned(m_Fixture->db().count(
                QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
                    .arg(m_Space)
                    .arg(entry)));
            QVERIFY(m_Fixture->db().api().markOwnChangesPackaged(
                m_Space, ++package, {CDBAPI::ownChangeKey(fileID, stamp)}));
        }
    }
    for (const QString &expected : qAsConst(entries)) {
        const QString entry = expected.section(QLatin1Char('='), 0, 0);
        const QString now = row(entry);
        QCOMPARE(entry + QLatin1Char('=') + now.section(QLatin1Char('|'), 0, 1) + QLatin1Char('|')
                + now.section(QLatin1Char('|'), 3) + QLatin1Char('|') + QString::number(pendingRows(entry)),
            expected);
    }
    // A read-back still to come (of a package not out yet) is never run.
    for (AEvent *left : qAsConst(readBacks))
        IGuardedEmit::deleteEvent(left);
}

QTEST_MAIN(TstSyncReadBack)
#include "tst_syncreadback.moc"

// Local data comes first, on real space folders and the real database: whatever of the user's
// stands where a received deletion, rename, move, move into the trash or final deletion acts
// (a placeholder with content, a changed file, a name the filter hides, an unknown file, a link, a
// FIFO, a file saved at the moment between the comparison and the removal) is still in the space
// folder afterwards, the rows follow the event, and a scan is asked for; a name too long for its
// placeholder never makes a handler act on the real name; a received folder move carries the whole
// folder; and the user's own actions run in the order they were made.
#include "FrameSupport.h"
#include "LiveReportsSupport.h"
#include "MoveSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

const QDateTime cVersionTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
const QByteArray cContent = "content";
const QByteArray cUserBytes = "the user's own bytes";
const QByteArray cRacingBytes = "saved at the racing moment";

// Everything below `folder` that holds the user's data, links not followed: "bytes:<content>" for
// each regular file, "link:<name>" and "fifo:<name>" for links and FIFOs.
void collect(const QString &folder, QStringList &found)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    QStringList names;
    while (dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    for (const QString &name : qAsConst(names)) {
        // The space's own cookie is no data of the user's.
        if (name == QLatin1String(".quorvex.spacecookie"))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            collect(path, found);
        else if (S_ISLNK(st.st_mode))
            found.append(QStringLiteral("link:") + name);
        else if (S_ISFIFO(st.st_mode))
            found.append(QStringLiteral("fifo:") + name);
        else if (S_ISREG(st.st_mode))
            found.append(QStringLiteral("bytes:") + QString::fromUtf8(SyncTest::readBytes(path)));
    }
}

QStringList survivors(const QString &root)
{
    QStringList found;
    collect(QDir::cleanPath(root), found);
    return found;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

class TstSyncLocalFirst : public QObject, private MoveTest::CMoveBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void userDataSurvivesFileEvents_data();
    void userDataSurvivesFileEvents();
    void ownParkingMovesAreExpected_data();
    void ownParkingMovesAreExpected();
    void userDataSurvivesFolderEvents_data();
    void userDataSurvivesFolderEvents();
    void keptEntriesGoBackIntoTheRecreatedPlace_data();
    void keptEntriesGoBackIntoTheRecreatedPlace();
    void longPlaceholderNameNeverActsOnTheRealName_data();
    void longPlaceholderNameNeverActsOnTheRealName();
    void receivedFolderMoveCarriesEverything();
    void ownRenamesRunInTheirOrder();

private:
    void seedFile(const QString &folder, const QString &name, const QByteArray &globalID, bool inFolder,
        const QString &disk);
    void seedSubFolder();
    // A received event of `kind` for the row `globalID` at path/name.
    AEvent *received(const QString &kind, const QString &globalID, const QString &path, const QString &name);
    bool apply(const QString &kind, AEvent *event, bool *result);
    // Sends the received event of `kind` for the row and hands it to its handler, which must apply
    // it and remove its incoming row.
    void deliver(const QString &kind, const QString &globalID, const QString &path, const QString &name);
    int flags(const QByteArray &globalID) const;
    QString rowPlace(const QByteArray &globalID) const;
};

void TstSyncLocalFirst::initTestCase()
{
    QVERIFY(openBench("synclocalfirst"));
}

void TstSyncLocalFirst::init()
{
    QVERIFY(openSpace(QStringLiteral("lf"), QStringLiteral("LFSPACE")));
    QVERIFY(seedFolders(false));
}

void TstSyncLocalFirst::cleanup()
{
    QVERIFY(closeSpace(true));
}

void TstSyncLocalFirst::cleanupTestCase()
{
    closeBench();
}

void TstSyncLocalFirst::seedFile(const QString &folder, const QString &name, const QByteArray &globalID,
    bool inFolder, const QString &disk)
{
    SyncTest::seedFileWithVersion(
        *m_Fixture, m_Space, folder, name, globalID, true, inFolder, disk, cContent, cVersionTime);
}

void TstSyncLocalFirst::seedSubFolder()
{
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space)
                .fileId("SUB-1"));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND GlobalID = 'SUB-1'")
                                     .arg(m_Space)));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
}

AEvent *TstSyncLocalFirst::received(
    const QString &kind, const QString &globalID, const QString &path, const QString &name)
{
    CEventsFile *event = nullptr;
    if (kind == QLatin1String("file deletion")) {
        auto *deleted = new CEventFileDeleted();
        deleted->setDeleteTimeStamp(cVersionTime);
        event = deleted;
    } else if (kind == QLatin1String("folder deletion")) {
        auto *deleted = new CEventFolderDeleted();
        deleted->setDeleteTimeStamp(cVersionTime);
        event = deleted;
    } else if (kind == QLatin1String("file rename")) {
        auto *renamed = new CEventFileRenamed();
        renamed->setNewFileName(QStringLiteral("renamed.txt"));
        event = renamed;
    } else if (kind == QLatin1String("file move") || kind == QLatin1String("file into the trash")) {
        auto *moved = new CEventFileMoved();
        moved->setNewPath(QStringLiteral("/elsewhere/"));
        moved->setTargetParentGlobalID(
            kind == QLatin1String("file move") ? QStringLiteral("DST-1") : QStringLiteral("BIN-1"));
        event = moved;
    } else if (kind == QLatin1String("folder move") || kind == QLatin1String("folder into the trash")) {
        auto *moved = new CEventFolderMoved();
        moved->setNewPath(QStringLiteral("/elsewhere/"));
        moved->setTargetParentGlobalID(
            kind == QLatin1String("folder move") ? QStringLiteral("DST-1") : QStringLiteral("BIN-1"));
        event = moved;
    } else if (kind == QLatin1String("final deletion")) {
        auto *finally = new CEventFileDeletedFinally();
        finally->setGlobalVersionIDs({globalID + QStringLiteral("-V1")});
        event = finally;
    }
    if (!event)
        return nullptr;
    fillReceived(
        event, m_Space, globalSpaceID(), globalID, QStringLiteral("DOCS-1"), path, name, cVersionTime);
    storeEventIn(*m_Fixture, event);
    return event;
}

bool TstSyncLocalFirst::apply(const QString &kind, AEvent *event, bool *result)
{
    return SyncTest::handOver(event, result, [&](AEvent *held) {
        if (kind == QLatin1String("file deletion"))
            return m_Worker->processDeleteFileEvent(static_cast<CEventFileDeleted *>(held));
        if (kind == QLatin1String("folder deletion"))
            return m_Worker->processDeleteDirectoryEvent(static_cast<CEventFolderDeleted *>(held));
        if (kind == QLatin1String("file rename"))
            return m_Worker->processRenameFileEvent(static_cast<CEventFileRenamed *>(held));
        if (kind == QLatin1String("file move") || kind == QLatin1String("file into the trash"))
            return m_Worker->processMoveFileEvent(static_cast<CEventFileMoved *>(held));
        if (kind == QLatin1String("folder move") || kind == QLatin1String("folder into the trash"))
            return m_Worker->processMoveDirectoryEvent(static_cast<CEventFolderMoved *>(held));
        return m_Worker->processDeleteFileFinallyEvent(static_cast<CEventFileDeletedFinally *>(held));
    });
}

void TstSyncLocalFirst::deliver(
    const QString &kind, const QString &globalID, const QString &path, const QString &name)
{
    AEvent *sent = received(kind, globalID, path, name);
    QVERIFY(sent);
    const quint32 eventID = sent->getEventID();
    bool result = false;
    QVERIFY(apply(kind, sent, &result));
    QVERIFY(result);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

int TstSyncLocalFirst::flags(const QByteArray &globalID) const
{
    return int(m_Fixture->db().count(
        QStringLiteral("SELECT IFNULL(MAX(Flags), -1) FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(m_Space)
            .arg(QString::fromLatin1(globalID))));
}

QString TstSyncLocalFirst::rowPlace(const QByteArray &globalID) const
{
    for (const QString &row : fileRows(*m_Fixture, m_Space)) {
        const QStringList parts = row.split(QLatin1Char('|'));
        if (parts.value(2) == QString::fromLatin1(globalID))
            return parts.value(0) + parts.value(1);
    }
    return QString();
}

void TstSyncLocalFirst::userDataSurvivesFileEvents_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("stands");
    // What of the user's must be found in the space afterwards ("" for nothing).
    QTest::addColumn<QString>("survivor");
    // The row afterwards: "trashed", "gone", or the path and name it must have.
    QTest::addColumn<QString>("row");
    // Whether a scan must record what stayed.
    QTest::addColumn<bool>("scan");
    const QStringList removals {QStringLiteral("file deletion"), QStringLiteral("file into the trash"),
        QStringLiteral("final deletion")};
    const QString userBytes = QStringLiteral("bytes:") + QString::fromLatin1(cUserBytes);
    for (const QString &event : removals) {
        const QString row
            = event == QLatin1String("final deletion") ? QStringLiteral("gone") : QStringLiteral("trashed");
        const QByteArray name = event.toLatin1();
        QTest::newRow((name + ": empty placeholder").constData()) << event << "empty placeholder"
                                                                  << "" << row << false;
        QTest::newRow((name + ": placeholder with content").constData())
            << event << "placeholder with content" << userBytes << row << true;
        QTest::newRow((name + ": recorded version").constData()) << event << "recorded version"
                                                                 << "" << row << false;
        QTest::newRow((name + ": changed version").constData())
            << event << "changed version" << userBytes << row << true;
        QTest::newRow((name + ": link").constData()) << event << "link"
                                                     << "link:a.txt" << row << true;
        QTest::newRow((name + ": FIFO").constData()) << event << "FIFO"
                                                     << "fifo:a.txt" << row << true;
        QTest::newRow((name + ": saved at the racing moment").constData())
            << event << "racing save" << QStringLiteral("bytes:") + QString::fromLatin1(cRacingBytes) << row
            << true;
    }
    // A rename or a move destroys nothing; a placeholder with content keeps its name.
    QTest::newRow("file rename: empty placeholder") << "file rename"
                                                    << "empty placeholder"
                                                    << ""
                                                    << "/docs/renamed.txt" << false;
    QTest::newRow("file rename: placeholder with content")
        << "file rename"
        << "placeholder with content" << userBytes << "/docs/renamed.txt" << true;
    QTest::newRow("file rename: changed version")
        << "file rename"
        << "changed version" << userBytes << "/docs/renamed.txt" << false;
    QTest::newRow("file move: empty placeholder") << "file move"
                                                  << "empty placeholder"
                                                  << ""
                                                  << "/dst/a.txt" << false;
    QTest::newRow("file move: placeholder with content")
        << "file move"
        << "placeholder with content" << userBytes << "/dst/a.txt" << true;
    QTest::newRow("file move: changed version") << "file move"
                                                << "changed version" << userBytes << "/dst/a.txt" << false;
}

void TstSyncLocalFirst::userDataSurvivesFileEvents()
{
    QFETCH(QString, event);
    QFETCH(QString, stands);
    QFETCH(QString, survivor);
    QFETCH(QString, row);
    QFETCH(bool, scan);
    const QString docs = root() + QStringLiteral("docs/");
    const bool inFolder
        = stands != QLatin1String("empty placeholder") && stands != QLatin1String("placeholder with content");
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", inFolder,
        inFolder && stands != QLatin1String("link") && stands != QLatin1String("FIFO")
            ? QStringLiteral("same")
            : QStringLiteral("none"));
    if (stands == QLatin1String("empty placeholder"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), QStringLiteral("a.txt.quorvex"), QByteArray()));
    if (stands == QLatin1String("placeholder with content"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), QStringLiteral("a.txt.quorvex"), cUserBytes));
    if (stands == QLatin1String("changed version"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), QStringLiteral("a.txt"), cUserBytes, cVersionTime));
    if (stands == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("../dst"), docs + QStringLiteral("a.txt")));
    if (stands == QLatin1String("FIFO"))
        QVERIFY(makeFifo(docs + QStringLiteral("a.txt")));
    int hooked = 0;
    if (stands == QLatin1String("racing save")) {
        // The user saves anew where the file was, right between the comparison and the removal.
        m_Worker->setDiskStepHook(
            [&](CSyncParking::EDiskStep step, const QString &original, const QString &) {
                if (step == CSyncParking::eDiskStepCompared && ++hooked == 1)
                    QVERIFY(TestSupport::writeFile(original, cRacingBytes));
            });
    }

    deliver(event, QStringLiteral("A-1"), QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    if (QTest::currentTestFailed())
        return;

    const QStringList left = survivors(root());
    if (!survivor.isEmpty())
        QVERIFY2(left.contains(survivor), qPrintable(left.join(QLatin1Char(','))));
    // A removal leaves nothing of ours behind: no placeholder, no content of the version.
    if (survivor.isEmpty() && row.at(0) != QLatin1Char('/'))
        QVERIFY2(!left.contains(QStringLiteral("bytes:"))
                && !left.contains(QStringLiteral("bytes:") + QString::fromLatin1(cContent)),
            qPrintable(left.join(QLatin1Char(','))));
    if (row == QLatin1String("trashed"))
        QCOMPARE(flags("A-1") & 2, 2);
    else if (row == QLatin1String("gone"))
        QCOMPARE(flags("A-1"), -1);
    else
        QCOMPARE(rowPlace("A-1"), row);
    QCOMPARE(m_Scans->recordingScanAsked(), scan);
    if (stands == QLatin1String("racing save"))
        QCOMPARE(hooked, 1);
    if (stands == QLatin1String("link") || stands == QLatin1String("FIFO"))
        QVERIFY(QFile::remove(docs + QStringLiteral("a.txt")));
}

void TstSyncLocalFirst::ownParkingMovesAreExpected_data()
{
    QTest::addColumn<QString>("stands");
    // Whether the reports of the item leaving its place and of it coming back are expected.
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("cameBack");
    QTest::newRow("recorded version removed") << "recorded version" << true << false;
    QTest::newRow("changed version put back") << "changed version" << true << true;
    QTest::newRow("nothing there") << "nothing" << false << false;
}

// A received removal parks the file (and puts the user's back): the rule engine is told that the
// file system's reports of those moves are the synchroniser's own, once each.
void TstSyncLocalFirst::ownParkingMovesAreExpected()
{
    QFETCH(QString, stands);
    QFETCH(bool, left);
    QFETCH(bool, cameBack);
    CParkingMoves &moves = CParkingMoves::shared();
    moves.clear();
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true,
        stands == QLatin1String("nothing") ? QStringLiteral("none") : QStringLiteral("same"));
    if (stands == QLatin1String("changed version"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), QStringLiteral("a.txt"), cUserBytes, cVersionTime));
    // The reports name the file by its id, which the moves keep.
    struct stat before = {};
    ::lstat(QFile::encodeName(root() + QStringLiteral("docs/a.txt")).constData(), &before);
    deliver(QStringLiteral("file deletion"), QStringLiteral("A-1"), QStringLiteral("/docs/"),
        QStringLiteral("a.txt"));
    if (QTest::currentTestFailed())
        return;
    const QString docs = QStringLiteral("/docs/");
    const QString name = QStringLiteral("a.txt");
    const quint64 id = quint64(before.st_ino);
    QCOMPARE(moves.take(m_Space, docs, name, false, CParkingMoves::eLeft, id), left);
    QCOMPARE(moves.take(m_Space, docs, name, false, CParkingMoves::eCameBack, id), cameBack);
    QCOMPARE(moves.size(), 0);
}

void TstSyncLocalFirst::userDataSurvivesFolderEvents_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("stands");
    QTest::addColumn<QString>("survivor");
    const QString userBytes = QStringLiteral("bytes:") + QString::fromLatin1(cUserBytes);
    const QString racing = QStringLiteral("bytes:") + QString::fromLatin1(cRacingBytes);
    for (const QString &event :
        {QStringLiteral("folder deletion"), QStringLiteral("folder into the trash")}) {
        const QByteArray name = event.toLatin1();
        QTest::newRow((name + ": recorded versions").constData()) << event << "recorded versions"
                                                                  << "";
        QTest::newRow((name + ": empty placeholder").constData()) << event << "empty placeholder"
                                                                  << "";
        QTest::newRow((name + ": changed version").constData()) << event << "changed version" << userBytes;
        QTest::newRow((name + ": placeholder with content").constData())
            << event << "placeholder with content" << userBytes;
        // The placeholder of a name without room for the suffix, under its shortened form.
        QTest::newRow((name + ": shortened placeholder").constData()) << event << "shortened placeholder"
                                                                      << "";
        QTest::newRow((name + ": shortened placeholder with content").constData())
            << event << "shortened placeholder with content" << userBytes;
        QTest::newRow((name + ": file the filter hides").constData())
            << event << "filtered file" << userBytes;
        QTest::newRow((name + ": folder the filter hides").constData())
            << event << "filtered folder" << userBytes;
        QTest::newRow((name + ": unknown file").constData()) << event << "unknown file" << userBytes;
        QTest::newRow((name + ": link").constData()) << event << "link"
                                                     << "link:out";
        QTest::newRow((name + ": FIFO").constData()) << event << "FIFO"
                                                     << "fifo:pipe";
        QTest::newRow((name + ": saved into the folder at the racing moment").constData())
            << event << "racing save in the folder" << racing;
        QTest::newRow((name + ": saved at the old place at the racing moment").constData())
            << event << "racing save at the old place" << racing;
    }
}

void TstSyncLocalFirst::userDataSurvivesFolderEvents()
{
    QFETCH(QString, event);
    QFETCH(QString, stands);
    QFETCH(QString, survivor);
    seedSubFolder();
    const QString sub = root() + QStringLiteral("docs/sub/");
    seedFile(QStringLiteral("/docs/sub/"), QStringLiteral("s.txt"), "S-1", true,
        stands == QLatin1String("changed version") ? QStringLiteral("none") : QStringLiteral("same"));
    seedFile(
        QStringLiteral("/docs/sub/"), QStringLiteral("p.txt"), "P-1", false, QStringLiteral("placeholder"));
    if (stands == QLatin1String("changed version"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs/sub"), QStringLiteral("s.txt"), cUserBytes, cVersionTime));
    if (stands == QLatin1String("placeholder with content")) {
        QVERIFY(QFile::remove(sub + QStringLiteral("p.txt.quorvex")));
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("p.txt.quorvex"), cUserBytes));
    }
    if (stands.startsWith(QLatin1String("shortened placeholder"))) {
        const QString longName(250, QLatin1Char('l'));
        seedFile(QStringLiteral("/docs/sub/"), longName, "L-1", false, QStringLiteral("placeholder"));
        const QString placeholder = sub + CPathOperations::placeholderName(longName);
        QVERIFY(QFileInfo(placeholder).isFile());
        if (stands.endsWith(QLatin1String("with content"))) {
            QVERIFY(QFile::remove(placeholder));
            QVERIFY(TestSupport::writeFile(placeholder, cUserBytes));
        }
    }
    if (stands == QLatin1String("filtered file"))
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("thumbs.db"), cUserBytes));
    if (stands == QLatin1String("filtered folder")) {
        QVERIFY(QDir().mkpath(sub + QStringLiteral("~")));
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("~/draft"), cUserBytes));
    }
    if (stands == QLatin1String("unknown file"))
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("mine.txt"), cUserBytes));
    if (stands == QLatin1String("link"))
        QVERIFY(QFile::link(m_Fixture->tempPath(QStringLiteral("outside")), sub + QStringLiteral("out")));
    if (stands == QLatin1String("FIFO"))
        QVERIFY(makeFifo(sub + QStringLiteral("pipe")));
    int hooked = 0;
    if (stands.startsWith(QLatin1String("racing save"))) {
        const bool inFolder = stands == QLatin1String("racing save in the folder");
        m_Worker->setDiskStepHook(
            [&, inFolder](CSyncParking::EDiskStep step, const QString &original, const QString &parked) {
                if (step != CSyncParking::eDiskStepCompared || ++hooked != 1)
                    return;
                // A program that holds the folder open saves into it; or one saves anew at the
                // folder's old place.
                if (inFolder) {
                    QVERIFY(TestSupport::writeFile(parked + QStringLiteral("/late.txt"), cRacingBytes));
                } else {
                    QVERIFY(QDir().mkpath(original));
                    QVERIFY(TestSupport::writeFile(original + QStringLiteral("/late.txt"), cRacingBytes));
                }
            });
    }

    deliver(event, QStringLiteral("SUB-1"), QStringLiteral("/docs/"), QStringLiteral("sub"));
    if (QTest::currentTestFailed())
        return;

    const QStringList left = survivors(root());
    if (!survivor.isEmpty()) {
        QVERIFY2(left.contains(survivor), qPrintable(left.join(QLatin1Char(','))));
        QVERIFY(m_Scans->recordingScanAsked());
    } else {
        // Everything in it was ours: the folder is gone, nothing parked is left.
        QVERIFY(!QFileInfo::exists(sub));
        QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    }
    // What was ours left the disk in every case: the recorded version and the empty placeholder.
    if (stands != QLatin1String("changed version"))
        QVERIFY2(!left.contains(QStringLiteral("bytes:") + QString::fromLatin1(cContent)),
            qPrintable(left.join(QLatin1Char(','))));
    // The rows follow the event all the same.
    QCOMPARE(flags("SUB-1") & 2, 2);
    QCOMPARE(flags("S-1") & 2, 2);
    if (stands.startsWith(QLatin1String("racing save")))
        QCOMPARE(hooked, 1);
    // Nothing of the user's stays hidden in the program's own folder.
    QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(),
        qPrintable(tree(root() + QStringLiteral(".quorvex/.xchgOut")).join(QLatin1Char(','))));
    if (stands == QLatin1String("link"))
        QVERIFY(QFile::remove(sub + QStringLiteral("out")));
}

void TstSyncLocalFirst::keptEntriesGoBackIntoTheRecreatedPlace_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("folder deletion") << "folder deletion";
    QTest::newRow("folder into the trash") << "folder into the trash";
    QTest::newRow("file deletion") << "file deletion";
    QTest::newRow("final deletion") << "final deletion";
}

// A removal that keeps the user's entries, whose place a save takes anew between the comparison
// and the put-back: every kept entry goes back into the space folder at that place (into the
// folder made anew, a clash name where a name is taken), nothing stays in the exchange folder, and
// a scan records them. The save makes its archive jobs; the moves of the kept entries back are our
// own and make none.
void TstSyncLocalFirst::keptEntriesGoBackIntoTheRecreatedPlace()
{
    QFETCH(QString, event);
    const bool folder = event.startsWith(QLatin1String("folder"));
    const QString docs = root() + QStringLiteral("docs/");
    const QString sub = docs + QStringLiteral("sub/");
    if (folder) {
        seedSubFolder();
        // Changed, unknown, hidden by the filter, in a folder the database does not know.
        seedFile(QStringLiteral("/docs/sub/"), QStringLiteral("s.txt"), "S-1", true, QStringLiteral("none"));
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs/sub"), QStringLiteral("s.txt"), cUserBytes, cVersionTime));
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("mine.txt"), "kept mine"));
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("~/draft"), "kept draft"));
        QVERIFY(TestSupport::writeFile(sub + QStringLiteral("notes/n.txt"), "kept note"));
    } else {
        seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("none"));
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), QStringLiteral("a.txt"), cUserBytes, cVersionTime));
    }
    SyncTest::CLiveReports live(m_Space, root());
    QVERIFY(live.isValid());
    QStringList saved;
    int hooked = 0;
    m_Worker->setDiskStepHook([&](CSyncParking::EDiskStep step, const QString &original, const QString &) {
        if (step != CSyncParking::eDiskStepCompared || ++hooked != 1)
            return;
        // A program saves anew at the old place: the folder made again, with a name of the kept
        // ones and a folder of the same name; or the file itself.
        if (folder) {
            QVERIFY(TestSupport::writeFile(original + QStringLiteral("/mine.txt"), cRacingBytes));
            QVERIFY(TestSupport::writeFile(original + QStringLiteral("/notes/late.txt"), "late note"));
        } else {
            QVERIFY(TestSupport::writeFile(original, cRacingBytes));
        }
        // The daemon has read the save (and the park before it) when the kept entries come back.
        saved = live.jobs();
    });

    deliver(event, folder ? QStringLiteral("SUB-1") : QStringLiteral("A-1"), QStringLiteral("/docs/"),
        folder ? QStringLiteral("sub") : QStringLiteral("a.txt"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(hooked, 1);
    // The files of a folder made anew come in the order its read finds them.
    saved.sort();
    const QStringList savedJobs = folder
        ? QStringList {QStringLiteral("1 | > /docs/sub/|notes"), QStringLiteral("1 | > /docs/|sub"),
            QStringLiteral("8 | > /docs/sub/notes/|late.txt"), QStringLiteral("8 | > /docs/sub/|mine.txt")}
        : QStringList {QStringLiteral("8 | > /docs/|a.txt")};
    QCOMPARE(saved, savedJobs);
    QCOMPARE(live.jobs(), QStringList());

    QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(),
        qPrintable(tree(root() + QStringLiteral(".quorvex/.xchgOut")).join(QLatin1Char(','))));
    const QStringList left
        = survivors(root() + (folder ? QStringLiteral("docs/sub") : QStringLiteral("docs")));
    QVERIFY2(left.contains(QStringLiteral("bytes:") + QString::fromLatin1(cRacingBytes)),
        qPrintable(left.join(QLatin1Char(','))));
    QVERIFY2(left.contains(QStringLiteral("bytes:") + QString::fromLatin1(cUserBytes)),
        qPrintable(left.join(QLatin1Char(','))));
    if (folder) {
        for (const char *kept : {"kept mine", "kept draft", "kept note", "late note"})
            QVERIFY2(left.contains(QStringLiteral("bytes:") + QLatin1String(kept)),
                qPrintable(left.join(QLatin1Char(','))));
        QCOMPARE(left.size(), 6);
        // Where names met, the save keeps its name and the kept entry goes beside it.
        QCOMPARE(SyncTest::readBytes(sub + QStringLiteral("mine.txt")), cRacingBytes);
        QCOMPARE(SyncTest::readBytes(sub + QStringLiteral("s.txt")), cUserBytes);
        QCOMPARE(SyncTest::readBytes(sub + QStringLiteral("~/draft")), QByteArray("kept draft"));
        QCOMPARE(SyncTest::readBytes(sub + QStringLiteral("notes/n.txt")), QByteArray("kept note"));
        QCOMPARE(SyncTest::readBytes(sub + QStringLiteral("notes/late.txt")), QByteArray("late note"));
    } else {
        QCOMPARE(SyncTest::readBytes(docs + QStringLiteral("a.txt")), cRacingBytes);
        QCOMPARE(QDir(docs).entryList(QDir::Files).size(), 2);
    }
    QVERIFY(m_Scans->recordingScanAsked());
}

void TstSyncLocalFirst::longPlaceholderNameNeverActsOnTheRealName_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("length");
    for (const QString &event : {QStringLiteral("file deletion"), QStringLiteral("final deletion"),
             QStringLiteral("file into the trash"), QStringLiteral("file rename")}) {
        for (int length : {248, 251, 255}) {
            const QByteArray name = event.toLatin1() + ", " + QByteArray::number(length) + " bytes";
            QTest::newRow(name.constData()) << event << length;
        }
    }
}

void TstSyncLocalFirst::longPlaceholderNameNeverActsOnTheRealName()
{
    QFETCH(QString, event);
    QFETCH(int, length);
    const QString name(length, QLatin1Char('n'));
    // No version of the file is in the folder, and its placeholder's name cannot stand on disk:
    // the file under the real name is the user's.
    seedFile(QStringLiteral("/docs/"), name, "LONG-1", false, QStringLiteral("none"));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), name, cUserBytes));
    deliver(event, QStringLiteral("LONG-1"), QStringLiteral("/docs/"), name);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(SyncTest::readBytes(root() + QStringLiteral("docs/") + name), cUserBytes);
}

void TstSyncLocalFirst::receivedFolderMoveCarriesEverything()
{
    seedSubFolder();
    const QString sub = root() + QStringLiteral("docs/sub/");
    seedFile(QStringLiteral("/docs/sub/"), QStringLiteral("s.txt"), "S-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("/docs/sub/"), QStringLiteral("c.txt"), "C-1", true, QStringLiteral("none"));
    QVERIFY(
        m_Fixture->writeFile(m_Space, QStringLiteral("docs/sub"), QStringLiteral("c.txt"), "changed here"));
    QVERIFY(TestSupport::writeFile(sub + QStringLiteral("mine.txt"), cUserBytes));
    QVERIFY(TestSupport::writeFile(sub + QStringLiteral("thumbs.db"), "hidden by the filter"));
    const QStringList before = tree(sub);

    deliver(QStringLiteral("folder move"), QStringLiteral("SUB-1"), QStringLiteral("/docs/"),
        QStringLiteral("sub"));
    if (QTest::currentTestFailed())
        return;
    // The whole folder went, and a scan of its new place records what the database does not know.
    QVERIFY(!QFileInfo::exists(sub));
    QCOMPARE(tree(root() + QStringLiteral("dst/sub")), before);
    QCOMPARE(rowPlace("SUB-1"), QStringLiteral("/dst/sub"));
    QCOMPARE(rowPlace("S-1"), QStringLiteral("/dst/sub/s.txt"));
    QCOMPARE(rowPlace("C-1"), QStringLiteral("/dst/sub/c.txt"));
    QVERIFY(m_Scans->recordingScanAsked());
}

void TstSyncLocalFirst::ownRenamesRunInTheirOrder()
{
    // Two quick renames a -> b, b -> c of the user's, queued together, end as the second says.
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    const QString device = QString::fromLatin1(C_TEST_DEVICE_ID);
    auto rename = [&](const QString &from, const QString &to) {
        auto *event = new CEventFileRenamed();
        fillReceived(event, m_Space, globalSpaceID(), QStringLiteral("A-1"), QStringLiteral("DOCS-1"),
            QStringLiteral("/docs/"), from, cVersionTime);
        event->setCreatorType(6);
        event->setGlobalCreatorID(device);
        event->setNewFileName(to);
        storeEventIn(*m_Fixture, event);
        return event;
    };
    CSynchronizer queue(false);
    queue.onNewEvent(rename(QStringLiteral("a.txt"), QStringLiteral("b.txt")));
    queue.onNewEvent(rename(QStringLiteral("b.txt"), QStringLiteral("c.txt")));
    MoveTest::CMountWorker worker(*m_Fixture, &queue);
    SyncTest::CWorkerSink sink;
    SyncTest::connectSink(worker, sink, true);
    AEvent *next = nullptr;
    int applied = 0;
    while (queue.getNextSynchronizerJob(&next) && next) {
        worker.processEvent(next);
        ++applied;
    }
    QCOMPARE(applied, 2);
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f c.txt (7)")});
    QCOMPARE(rowPlace("A-1"), QStringLiteral("/docs/c.txt"));
    QCOMPARE(sink.sent, 2);
}

QTEST_GUILESS_MAIN(TstSyncLocalFirst)
#include "tst_synclocalfirst.moc"

// The archive job: what each factory records, the job's text, equality and service order, the
// delay bookkeeping, copies, path order and retyping (with the file's ID read from the disk).
#include "DBAPITestSupport.h"
#include "JobsSupport.h"
#include "TestSupport.h"
#include "jobs/CArchiveJob.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

using namespace JobsTest;
// Turns SJob descriptions into real jobs through make() or makeRaw() and checks their fields,
// texts and log lines against expected values, mostly taken from data tables. A table sets only
// what differs from a default SJob, whose values (space 7, docs/a, x.txt, FS ID 11, second side
// docs/b, y.txt) therefore show up in many expected texts. Two jobs are usually compared in both
// directions, so a rule that holds one way only is noticed. Apart from the last test, which needs
// a database fixture, a registered space and a real file, the jobs describe paths that need not
// exist.
typedef CFSJobTypes T;

namespace {

// The side of a job as one comparable text: "path|name|fsid".
QString side(const QString &path, const QString &name, quint64 fsID)
{
    // The two-string arg() fills %1 and %2 in one pass, so a marker inside the path is not
    // replaced by the name; the number then takes %3. For example docs/a, x.txt and 11 give
    // "docs/a|x.txt|11", and an unset side gives "||0" whether its strings are null or empty.
    return QStringLiteral("%1|%2|%3").arg(path, name).arg(fsID);
}

// Reads the inode without following a symbolic link, so a link would report its own number and not
// that of its target. A failed lstat gives 0, which the caller has to rule out before using the
// result as an expected ID.
quint64 inodeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return static_cast<quint64>(st.st_ino);
}

} // namespace

// QtTest runs the private slots in the order declared here and calls a slot once per row of the
// slot with the same name plus _data. A new table slot must keep that naming, or its test finds no
// rows to fetch.
class TstArchiveJob : public QObject
{
    Q_OBJECT

private slots:
    void factories_data();
    void factories();
    void liveCount();
    void text_data();
    void text();
    void equality_data();
    void equality();
    void serviceOrder_data();
    void serviceOrder();
    void delayKeepsSnapshots();
    void copyIsWholeAndIndependent();
    void pathOrder_data();
    void pathOrder();
    void retyping_data();
    void retyping();
    void versionOfMovedFileReadsDisk();
};

// Each row names a type and what its factory must leave in the job. The sides are given as side()
// texts, so one column checks path, name and FS ID together.
void TstArchiveJob::factories_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("hasCreated");
    QTest::addColumn<bool>("deletedStamp");
    QTest::addColumn<qint64>("size");

    // The text of a side the factory leaves unset, "||0": creations have no source and deletions
    // have no target.
    const QString none = side(QString(), QString(), 0);
    QTest::newRow("CreateDirectory") << int(T::eCreateDirectory) << none << side("docs/a", "x.txt", 11)
                                     << true << false << qint64(0);
    QTest::newRow("CreateMovedDirectory")
        << int(T::eCreateMovedDirectory) << none << side("docs/a", "x.txt", 11) << true << false << qint64(0);
    // A size beyond 32 bits travels whole.
    QTest::newRow("CreateFile") << int(T::eCreateFile) << none << side("docs/a", "x.txt", 11) << true << false
                                << qint64(5000000000LL);
    // Modification is the one type here whose sides carry different IDs, 11 before and 12 after.
    // The test gives every row a new ID of 12, so the other rows also show that their factories do
    // not take it up.
    QTest::newRow("ModifyFile") << int(T::eModifyFile) << side("docs/a", "x.txt", 11)
                                << side("docs/a", "x.txt", 12) << true << false << qint64(5000000000LL);
    // A deletion has no creation time, and its time stamp is the given deletion time instead of
    // the moment the job was made.
    QTest::newRow("DeleteDirectory") << int(T::eDeleteDirectory) << side("docs/a", "x.txt", 11) << none
                                     << false << true << qint64(0);
    QTest::newRow("DeleteFile") << int(T::eDeleteFile) << side("docs/a", "x.txt", 11) << none << false << true
                                << qint64(0);
    QTest::newRow("RenameDirectory") << int(T::eRenameDirectory) << side("docs/a", "x.txt", 11)
                                     << side("docs/a", "y.txt", 11) << false << false << qint64(0);
    QTest::newRow("MoveDirectory") << int(T::eMoveDirectory) << side("docs/a", "x.txt", 11)
                                   << side("docs/b", "x.txt", 11) << false << false << qint64(0);
    QTest::newRow("MoveAndRenameDirectory") << int(T::eMoveAndRenameDirectory) << side("docs/a", "x.txt", 11)
                                            << side("docs/b", "y.txt", 11) << false << false << qint64(0);
    QTest::newRow("RenameFile") << int(T::eRenameFile) << side("docs/a", "x.txt", 11)
                                << side("docs/a", "y.txt", 11) << false << false << qint64(0);
    QTest::newRow("MoveFile") << int(T::eMoveFile) << side("docs/a", "x.txt", 11)
                              << side("docs/b", "x.txt", 11) << false << false << qint64(0);
    QTest::newRow("MoveAndRenameFile") << int(T::eMoveAndRenameFile) << side("docs/a", "x.txt", 11)
                                       << side("docs/b", "y.txt", 11) << false << false << qint64(0);
}

// The same description goes through every factory with only the type changed. A row with size 0
// thus proves that the factory ignores the 5000000000 it was offered.
void TstArchiveJob::factories()
{
    QFETCH(int, type);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, hasCreated);
    QFETCH(bool, deletedStamp);
    QFETCH(qint64, size);

    SJob spec;
    spec.type = type;
    spec.newFsID = 12;
    spec.size = 5000000000LL;
    // The clock is read on both sides of make(), because a stamp taken inside can only be checked
    // against a range. Both ends are inclusive, as all three readings may fall in the same
    // millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    JobPtr job = make(spec);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QCOMPARE(int(job->m_JobType), type);
    QCOMPARE(int(job->m_Creator), int(CModuleTypes::eWatcher));
    QCOMPARE(job->m_SpaceID, 7u);
    QCOMPARE(side(job->getSourcePath(), job->getSourceName(), job->getSourceFSID()), source);
    QCOMPARE(side(job->getTargetPath(), job->getTargetName(), job->getTargetFSID()), target);
    // A default QDateTime is null, so for rows without a creation time this demands that the field
    // was never set.
    QCOMPARE(job->m_Created, hasCreated ? createdTime() : QDateTime());
    if (deletedStamp) {
        QCOMPARE(job->m_TimeStamp, deletedTime());
    } else {
        QVERIFY(job->m_TimeStamp >= before && job->m_TimeStamp <= after);
        // QDateTime compares instants, so a stamp kept in local time would pass the range check
        // above. The time specification has to be checked on its own.
        QCOMPARE(job->m_TimeStamp.timeSpec(), Qt::UTC);
    }
    QCOMPARE(job->m_Size, size);
    // What every factory leaves for the callers and the archiver to fill.
    QCOMPARE(job->m_Force, false);
    QVERIFY(job->m_LastModified.isNull());
    QCOMPARE(job->m_FileID, 0u);
    QVERIFY(job->m_DelayedCreated.isNull() && job->m_DelayedLastModified.isNull());
    QCOMPARE(job->m_DelayedSize, qint64(0));
    QVERIFY(job->m_DelayedUntil.isNull());
    QCOMPARE(job->m_DelayCount, 0);
    QCOMPARE(job->m_IsScanAfterFailure, false);
    // A new job starts with one holder, its maker. The release counting in the other tests builds
    // on this.
    QCOMPARE(job->getConnectionCount(), 1);
}

// Checks the count of living jobs against the hold count: a job leaves the total only when its
// last holder releases it.
void TstArchiveJob::liveCount()
{
    // Counts are taken relative to this value, so jobs that are alive for other reasons do not
    // disturb the result.
    const int base = CArchiveJob::getCount();
    // A raw pointer is used because the test releases the holds itself; a JobPtr would add a
    // release of its own at the end of the scope.
    CArchiveJob *job = makeRaw(SJob());
    CArchiveJob *copy = job->copyEvent();
    QCOMPARE(CArchiveJob::getCount(), base + 2);
    // A second holder keeps the job alive through one release.
    job->onEmitting(1);
    // The hold count goes from 2 to 1 here, so the total stays at base + 2. The next release
    // brings it to 0 and the job is gone, after which the pointer must not be used.
    IGuardedEmit::deleteEvent(job);
    QCOMPARE(CArchiveJob::getCount(), base + 2);
    IGuardedEmit::deleteEvent(job);
    IGuardedEmit::deleteEvent(copy);
    QCOMPARE(CArchiveJob::getCount(), base);
}

// The rows fix the layout of the text, down to the blank at its end. A value equal on both sides
// is printed once without a prefix, differing values get Source and Target prefixes, and empty
// paths and names are dropped while the FS IDs are still printed when 0.
void TstArchiveJob::text_data()
{
    QTest::addColumn<SJob>("spec");
    QTest::addColumn<QString>("expected");

    const SJob base;
    QTest::newRow("delete: source only, both FS IDs")
        << base.withType(T::eDeleteFile)
        << "spaceID:7 JobType:DeleteFile Creator:Watcher SourcePath:docs/a SourceName:x.txt SourceFSID:11 "
           "TargetFSID:0 FileID:0 Size:0 Force:0 ";
    // No size was set in the description, and the text shows -1 for it. The types that carry no
    // size, such as the deletion above, show 0.
    QTest::newRow("modify with the same FS ID: no prefixes")
        << base.withType(T::eModifyFile)
        << "spaceID:7 JobType:ModifyFile Creator:Watcher Path:docs/a Name:x.txt FSID:11 FileID:0 Size:-1 "
           "Force:0 ";
    // Three values leave their defaults at once: a creator that is printed as Undefined, a file
    // ID, and a size that would be cut if it passed through 32 bits.
    SJob generated = base.forced();
    generated.creator = 8192;
    generated.fileID = 3;
    generated.size = 5000000000LL;
    QTest::newRow("generated, forced, 64-bit size")
        << generated
        << "spaceID:7 JobType:CreateFile Creator:Undefined TargetPath:docs/a TargetName:x.txt SourceFSID:0 "
           "TargetFSID:11 FileID:3 Size:5000000000 Force:1 ";
    QTest::newRow("rename: one path, two names")
        << base.withType(T::eRenameDirectory)
        << "spaceID:7 JobType:RenameDirectory Creator:Watcher Path:docs/a SourceName:x.txt TargetName:y.txt "
           "FSID:11 FileID:0 Size:0 Force:0 ";
    // Only the path is emptied. The name and both FS IDs must still appear, so the text goes from
    // the creator straight to TargetName.
    SJob rootFolder = base.withType(T::eCreateDirectory).at(QString());
    rootFolder.creator = CModuleTypes::eScanner;
    QTest::newRow("empty path is left out")
        << rootFolder
        << "spaceID:7 JobType:CreateDirectory Creator:Scanner TargetName:x.txt SourceFSID:0 TargetFSID:11 "
           "FileID:0 Size:0 Force:0 ";
}

void TstArchiveJob::text()
{
    QFETCH(SJob, spec);
    QFETCH(QString, expected);
    QCOMPARE(make(spec)->toString(), expected);
}

// The rows spell out what makes two jobs the same. Creations compare the space and the target
// place, deletions the source place, modifications the target FS ID, and moves and renames both
// sides. A value missing from what is compared makes jobs unequal, even to an identical one.
void TstArchiveJob::equality_data()
{
    QTest::addColumn<SJob>("a");
    QTest::addColumn<SJob>("b");
    QTest::addColumn<bool>("equal");

    const SJob file;
    // FS ID, creator and size all differ from the first job, yet the two must be equal, since a
    // creation is recognised by its place alone.
    SJob other = file.fsIDs(99, 99);
    other.creator = CModuleTypes::eScanner;
    other.size = 3;
    QTest::newRow("CreateFile: same place, other FS ID and creator") << file << other << true;
    QTest::newRow("CreateFile: other space") << file << file.inSpace(8) << false;
    QTest::newRow("CreateFile: name differs in case only") << file << file.named("X.txt") << false;
    QTest::newRow("CreateFile: both names empty") << file.named(QString()) << file.named(QString()) << false;
    QTest::newRow("CreateDirectory: same place")
        << file.withType(T::eCreateDirectory) << file.withType(T::eCreateDirectory) << true;
    QTest::newRow("CreateFile vs DeleteFile") << file << file.withType(T::eDeleteFile) << false;
    QTest::newRow("DeleteFile: same place, other FS ID")
        << file.withType(T::eDeleteFile) << file.withType(T::eDeleteFile).fsIDs(5, 5) << true;
    QTest::newRow("DeleteDirectory: other folder")
        << file.withType(T::eDeleteDirectory) << file.withType(T::eDeleteDirectory).at("docs/c") << false;
    // The source ID may differ, as in 11 to 12 against 10 to 12: both describe the same resulting
    // version. A target ID of 0 identifies nothing and matches nothing.
    const SJob modify = file.withType(T::eModifyFile).fsIDs(11, 12);
    QTest::newRow("ModifyFile: same target FS ID") << modify << modify.fsIDs(10, 12) << true;
    QTest::newRow("ModifyFile: other target FS ID") << modify << modify.fsIDs(11, 13) << false;
    QTest::newRow("ModifyFile: no target FS ID") << modify.fsIDs(11, 0) << modify.fsIDs(11, 0) << false;
    const SJob move = file.withType(T::eMoveAndRenameFile);
    QTest::newRow("MoveAndRenameFile: same sides") << move << move << true;
    SJob otherTarget = move;
    otherTarget.name2 = QStringLiteral("z.txt");
    QTest::newRow("MoveAndRenameFile: other target name") << move << otherTarget << false;
    SJob otherFolder = file.withType(T::eMoveDirectory);
    otherFolder.path2 = QStringLiteral("docs/c");
    QTest::newRow("MoveDirectory: other target folder")
        << file.withType(T::eMoveDirectory) << otherFolder << false;
    QTest::newRow("CreateFile: both folders empty") << file.at(QString()) << file.at(QString()) << false;
    SJob noTarget = move;
    noTarget.name2 = QString();
    QTest::newRow("MoveAndRenameFile: both target names empty") << noTarget << noTarget << false;
    QTest::newRow("RenameFile: same sides")
        << file.withType(T::eRenameFile) << file.withType(T::eRenameFile) << true;
    // The last two types have no comparison rule. They are unequal to themselves and, unlike the
    // other rows, must leave a log line.
    QTest::newRow("Invalid") << file.withType(T::eInvalid) << file.withType(T::eInvalid) << false;
    QTest::newRow("ModifyDirectory") << file.withType(T::eModifyDirectory)
                                     << file.withType(T::eModifyDirectory) << false;
}

// Checks operator== and the match key against the same expected answer, so the two ways of finding
// equal jobs cannot drift apart.
void TstArchiveJob::equality()
{
    QFETCH(SJob, a);
    QFETCH(SJob, b);
    QFETCH(bool, equal);

    JobPtr first = make(a);
    JobPtr second = make(b);
    // Starts after both jobs are built, so that only what the comparisons and key calls write is
    // searched below.
    TestSupport::LogCapture log;
    QCOMPARE(*first == *second, equal);
    QCOMPARE(*second == *first, equal);
    // The queues find equal jobs by their match keys: a key each, and the same key, exactly when equal.
    CArchiveJob::SMatchKey firstKey;
    CArchiveJob::SMatchKey secondKey;
    // The second key is not asked for when the first job has none, and may then be left unfilled.
    // The keys are therefore compared only when both calls succeeded.
    const bool keyed = first->getMatchKey(firstKey) && second->getMatchKey(secondKey);
    QCOMPARE(keyed && firstKey == secondKey, equal);
    // Equal keys must hash alike or a hash lookup would miss the job. Nothing is asked of unequal
    // keys, since different keys may share a hash.
    if (equal)
        QCOMPARE(qHash(firstKey), qHash(secondKey));
    // Looking at the first job is enough, because the rows with these types use the same type on
    // both sides.
    const bool noRule = a.type == T::eInvalid || a.type == T::eModifyDirectory;
    QCOMPARE(log.contains(QStringLiteral("not implemented")), noRule);
}

// Rows where neither job comes first matter as much as the others: they let a queue keep such jobs
// in arrival order.
void TstArchiveJob::serviceOrder_data()
{
    QTest::addColumn<SJob>("a");
    QTest::addColumn<SJob>("b");
    QTest::addColumn<bool>("aFirst");
    QTest::addColumn<bool>("bFirst");

    const QDateTime t10 = createdTime().addSecs(10);
    const QDateTime t20 = createdTime().addSecs(20);
    const SJob job;
    // Force outranks the due time: the forced job due at 20 seconds goes before the unforced one
    // due at 10.
    QTest::newRow("forced before unforced due earlier")
        << job.forced().dueAt(t20) << job.dueAt(t10) << true << false;
    QTest::newRow("earlier due first") << job.dueAt(t10) << job.dueAt(t20) << true << false;
    QTest::newRow("same due time: neither") << job.dueAt(t20) << job.dueAt(t20) << false << false;
    QTest::newRow("never delayed: arrival order") << job << job << false << false;
    // A job that was never delayed has a null due time, which must sort before any real one;
    // otherwise new jobs would wait behind delayed ones.
    QTest::newRow("never delayed before delayed") << job << job.dueAt(t10) << true << false;
    QTest::newRow("both forced, due times decide")
        << job.forced().dueAt(t10) << job.forced().dueAt(t20) << true << false;
}

// Both directions are checked because a sort needs a strict order: the two answers may both be
// false but never both be true.
void TstArchiveJob::serviceOrder()
{
    QFETCH(SJob, a);
    QFETCH(SJob, b);
    QFETCH(bool, aFirst);
    QFETCH(bool, bFirst);
    JobPtr first = make(a);
    JobPtr second = make(b);
    QCOMPARE(*first < *second, aFirst);
    QCOMPARE(*second < *first, bFirst);
}

// Follows one job through two delays. Each delay() copies the current times and size into the
// delayed fields, sets the new due time and raises the counter, so a later look at the file can be
// compared with the previous one.
void TstArchiveJob::delayKeepsSnapshots()
{
    JobPtr job = make(SJob());
    const QDateTime modified = createdTime().addSecs(60);
    job->m_LastModified = modified;
    job->m_Size = 100;
    job->delay(createdTime().addSecs(2));
    // The file changes after the first delay; the snapshot keeps what was seen then.
    job->m_LastModified = modified.addSecs(5);
    job->m_Size = 200;
    QCOMPARE(job->m_DelayedLastModified, modified);
    QCOMPARE(job->m_DelayedSize, qint64(100));
    QCOMPARE(job->m_DelayedCreated, createdTime());
    QCOMPARE(job->m_DelayCount, 1);
    // The second delay replaces the snapshot: the size goes from 100 to 200, the due time from 2
    // to 6 seconds after creation, and the counter from 1 to 2.
    job->delay(createdTime().addSecs(6));
    QCOMPARE(job->m_DelayedUntil, createdTime().addSecs(6));
    QCOMPARE(job->m_DelayedLastModified, modified.addSecs(5));
    QCOMPARE(job->m_DelayedSize, qint64(200));
    QCOMPARE(job->m_DelayCount, 2);
}

// Fills as many fields as possible with values other than their defaults before copying, since a
// field left at its default would look copied even if it were not.
void TstArchiveJob::copyIsWholeAndIndependent()
{
    SJob spec = SJob().withType(T::eModifyFile).fsIDs(11, 12).forced();
    spec.fileID = 9;
    spec.size = 5000000000LL;
    JobPtr job = make(spec);
    job->m_LastModified = createdTime().addSecs(1);
    job->m_IsScanAfterFailure = true;
    job->delay(createdTime().addSecs(30));
    // Raises the job's hold count to 3. The copy must still start at 1, as holders belong to the
    // object and not to its content.
    job->onEmitting(2);

    JobPtr copy(job->copyEvent());
    QCOMPARE(copy->getConnectionCount(), 1);
    // The text covers type, space, sides, IDs, size and force. The comparisons after it cover what
    // the text does not show, and the creator, which the text gives only as a name.
    QCOMPARE(copy->toString(), job->toString());
    QCOMPARE(copy->m_Creator, job->m_Creator);
    QCOMPARE(copy->m_Created, job->m_Created);
    QCOMPARE(copy->m_LastModified, job->m_LastModified);
    QCOMPARE(copy->m_TimeStamp, job->m_TimeStamp);
    QCOMPARE(copy->m_DelayedCreated, job->m_DelayedCreated);
    QCOMPARE(copy->m_DelayedLastModified, job->m_DelayedLastModified);
    // The size was set before delay() ran, so the snapshot holds it too and shows that the delayed
    // field is also copied in 64 bits.
    QCOMPARE(copy->m_DelayedSize, qint64(5000000000LL));
    QCOMPARE(copy->m_DelayedUntil, createdTime().addSecs(30));
    QCOMPARE(copy->m_DelayCount, 1);
    QCOMPARE(copy->m_IsScanAfterFailure, true);
    // Changing the copy leaves the shared job alone.
    copy->m_TargetName = QStringLiteral("other");
    copy->m_Force = false;
    QCOMPARE(job->getTargetName(), QStringLiteral("x.txt"));
    QCOMPARE(job->m_Force, true);
    // Gives back the two holds taken by onEmitting(2) and leaves the first one to the JobPtr. With
    // one release fewer the job would outlive the test and stay in the live count.
    IGuardedEmit::deleteEvent(job.get());
    IGuardedEmit::deleteEvent(job.get());
}

// Only two creations of directories or two deletions of directories can be ordered by path. Other
// pairs get false in both directions and a log line.
void TstArchiveJob::pathOrder_data()
{
    QTest::addColumn<SJob>("a");
    QTest::addColumn<SJob>("b");
    QTest::addColumn<bool>("aFirst");
    QTest::addColumn<bool>("bFirst");
    QTest::addColumn<QString>("logged");

    const SJob create = SJob().withType(T::eCreateDirectory);
    const SJob remove = SJob().withType(T::eDeleteDirectory);
    // Compared in upper case, A/X comes before B. A plain comparison would turn this round,
    // because capital letters have lower codes than small ones.
    QTest::newRow("create: by target path, upper case")
        << create.at("a/x") << create.at("B") << true << false << QString();
    QTest::newRow("create: case alone does not order")
        << create.at("docs") << create.at("DOCS") << false << false << QString();
    // A deletion has only a source side, so that path decides: Y/A comes before Z and the second
    // job goes first.
    QTest::newRow("delete: by source path")
        << remove.at("z") << remove.at("Y/a") << false << true << QString();
    QTest::newRow("create and delete")
        << create.at("a") << remove.at("b") << false << false << QStringLiteral("Not Implemented");
    QTest::newRow("two file jobs") << SJob() << SJob().at("b") << false << false
                                   << QStringLiteral("Not Implemented");
}

void TstArchiveJob::pathOrder()
{
    QFETCH(SJob, a);
    QFETCH(SJob, b);
    QFETCH(bool, aFirst);
    QFETCH(bool, bFirst);
    QFETCH(QString, logged);

    JobPtr first = make(a);
    JobPtr second = make(b);
    TestSupport::LogCapture log;
    QCOMPARE(CArchiveJob::pathSortLessThan(first.get(), second.get()), aFirst);
    QCOMPARE(CArchiveJob::pathSortLessThan(second.get(), first.get()), bFirst);
    if (logged.isEmpty()) {
        // An ordered pair must be silent; on failure the captured text is printed to show what was
        // logged.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    } else {
        // The function was called twice, once per direction, and each refusal writes one line.
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.contains(logged));
        // Both jobs' texts, quoted.
        QVERIFY(log.contains(QLatin1Char('"') + first->toString() + QLatin1Char('"')));
    }
    // Drops the lines of the pair above, so that the null message can only come from the next
    // call.
    log.clear();
    QCOMPARE(CArchiveJob::pathSortLessThan(nullptr, first.get()), false);
    QVERIFY(log.contains(QStringLiteral("Null-Job:")));
}

// Expected texts show which side survives. Turning into a creation keeps the target and clears the
// source, while turning into a deletion keeps the source, or moves a creation's target there.
// Pairs without a rule still change type and creator but keep their sides.
void TstArchiveJob::retyping_data()
{
    QTest::addColumn<SJob>("spec");
    QTest::addColumn<int>("to");
    // The job's text after retyping, and which refusals were logged.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("notImplemented");
    QTest::addColumn<bool>("failed");

    const SJob job;
    const QString tail = QStringLiteral("FileID:0 Size:0 Force:0 ");
    // Retyping leaves the size alone, so the original type decides it: jobs that began as
    // CreateFile or ModifyFile keep -1, all others 0. That is why a CreateFile turned into
    // DeleteFile ends with this text.
    const QString fileTail = QStringLiteral("FileID:0 Size:-1 Force:0 ");
    QTest::newRow("same type: nothing, not even the creator")
        << job << int(T::eCreateFile)
        << "spaceID:7 JobType:CreateFile Creator:Watcher TargetPath:docs/a TargetName:x.txt SourceFSID:0 "
           "TargetFSID:11 "
            + fileTail
        << false << false;
    QTest::newRow("CreateDirectory to CreateMovedDirectory: retyped, sides kept")
        << job.withType(T::eCreateDirectory) << int(T::eCreateMovedDirectory)
        << "spaceID:7 JobType:CreateMovedDirectory Creator:Archiver TargetPath:docs/a TargetName:x.txt "
           "SourceFSID:0 TargetFSID:11 "
            + tail
        << true << true;
    QTest::newRow("RenameDirectory to CreateDirectory")
        << job.withType(T::eRenameDirectory) << int(T::eCreateDirectory)
        << "spaceID:7 JobType:CreateDirectory Creator:Archiver TargetPath:docs/a TargetName:y.txt "
           "SourceFSID:0 "
           "TargetFSID:11 "
            + tail
        << false << false;
    QTest::newRow("MoveDirectory to CreateDirectory") << job.withType(T::eMoveDirectory)
                                                      << int(T::eCreateDirectory)
                                                      << "spaceID:7 JobType:CreateDirectory Creator:Archiver "
                                                         "TargetPath:docs/b TargetName:x.txt SourceFSID:0 "
                                                         "TargetFSID:11 "
            + tail << false << false;
    QTest::newRow("CreateDirectory to DeleteDirectory")
        << job.withType(T::eCreateDirectory) << int(T::eDeleteDirectory)
        << "spaceID:7 JobType:DeleteDirectory Creator:Archiver SourcePath:docs/a SourceName:x.txt "
           "SourceFSID:11 "
           "TargetFSID:0 "
            + tail
        << false << false;
    QTest::newRow("MoveAndRenameDirectory to DeleteDirectory")
        << job.withType(T::eMoveAndRenameDirectory) << int(T::eDeleteDirectory)
        << "spaceID:7 JobType:DeleteDirectory Creator:Archiver SourcePath:docs/a SourceName:x.txt "
           "SourceFSID:11 "
           "TargetFSID:0 "
            + tail
        << false << false;
    QTest::newRow("DeleteDirectory to CreateDirectory: no rule")
        << job.withType(T::eDeleteDirectory) << int(T::eCreateDirectory)
        << "spaceID:7 JobType:CreateDirectory Creator:Archiver SourcePath:docs/a SourceName:x.txt "
           "SourceFSID:11 "
           "TargetFSID:0 "
            + tail
        << true << true;
    // The target ID 12 survives and the old 11 goes with the source: the new job creates the
    // current version of the file.
    QTest::newRow("ModifyFile to CreateFile")
        << job.withType(T::eModifyFile).fsIDs(11, 12) << int(T::eCreateFile)
        << "spaceID:7 JobType:CreateFile Creator:Archiver TargetPath:docs/a TargetName:x.txt SourceFSID:0 "
           "TargetFSID:12 "
            + fileTail
        << false << false;
    QTest::newRow("MoveFile to CreateFile")
        << job.withType(T::eMoveFile) << int(T::eCreateFile)
        << "spaceID:7 JobType:CreateFile Creator:Archiver TargetPath:docs/b TargetName:x.txt SourceFSID:0 "
           "TargetFSID:11 "
            + tail
        << false << false;
    // The one row where the two flags differ: the failure to convert is logged, but no missing
    // rule is reported.
    QTest::newRow("DeleteFile to CreateFile: fails without a line of its own")
        << job.withType(T::eDeleteFile) << int(T::eCreateFile)
        << "spaceID:7 JobType:CreateFile Creator:Archiver SourcePath:docs/a SourceName:x.txt SourceFSID:11 "
           "TargetFSID:0 "
            + tail
        << false << true;
    // The target is copied to the source side, which the text shows by printing path, name and ID
    // once and without prefixes.
    QTest::newRow("CreateFile to ModifyFile")
        << job << int(T::eModifyFile)
        << "spaceID:7 JobType:ModifyFile Creator:Archiver Path:docs/a Name:x.txt FSID:11 " + fileTail << false
        << false;
    QTest::newRow("CreateFile to DeleteFile")
        << job << int(T::eDeleteFile)
        << "spaceID:7 JobType:DeleteFile Creator:Archiver SourcePath:docs/a SourceName:x.txt SourceFSID:11 "
           "TargetFSID:0 "
            + fileTail
        << false << false;
    QTest::newRow("RenameFile to DeleteFile")
        << job.withType(T::eRenameFile) << int(T::eDeleteFile)
        << "spaceID:7 JobType:DeleteFile Creator:Archiver SourcePath:docs/a SourceName:x.txt SourceFSID:11 "
           "TargetFSID:0 "
            + tail
        << false << false;
    // With the sides untouched, the renamed type still carries two different paths, docs/a and
    // docs/b, and one common name.
    QTest::newRow("MoveFile to RenameFile: no rule")
        << job.withType(T::eMoveFile) << int(T::eRenameFile)
        << "spaceID:7 JobType:RenameFile Creator:Archiver SourcePath:docs/a TargetPath:docs/b Name:x.txt "
           "FSID:11 "
            + tail
        << true << true;
    QTest::newRow("CreateFile to Invalid: no rule")
        << job << int(T::eInvalid)
        << "spaceID:7 JobType:Invalid Creator:Archiver TargetPath:docs/a TargetName:x.txt SourceFSID:0 "
           "TargetFSID:11 "
            + fileTail
        << true << true;
    // A job only ever carries a known type.
    QTest::newRow("a value beyond the types: refused whole")
        << job << 14
        << "spaceID:7 JobType:CreateFile Creator:Watcher TargetPath:docs/a TargetName:x.txt SourceFSID:0 "
           "TargetFSID:11 "
            + fileTail
        << true << true;
}

// Checks the outcome of toJob() three ways: the returned pointer, the whole text of the job, and
// the two kinds of log line.
void TstArchiveJob::retyping()
{
    QFETCH(SJob, spec);
    QFETCH(int, to);
    QFETCH(QString, expected);
    QFETCH(bool, notImplemented);
    QFETCH(bool, failed);

    JobPtr job = make(spec);
    // Read before the conversion, because toJob() overwrites the type while the log line names the
    // old one.
    const int from = job->m_JobType;
    TestSupport::LogCapture log;
    // The cast lets the table pass a number outside the enumeration, which the last row needs.
    CArchiveJob *result = job->toJob(static_cast<CFSJobTypes::_TFSJobType_>(to), CModuleTypes::eArchiver);
    // The job is changed in place and returned. The result is no second object, so it must not be
    // released separately.
    QCOMPARE(result, job.get());
    QCOMPARE(job->toString(), expected);
    QCOMPARE(log.contains(QStringLiteral("not implemented")), notImplemented);
    QCOMPARE(log.contains(QStringLiteral("faild to convert type %1 to %2").arg(from).arg(to)), failed);
}

// Takes three jobs to ModifyFile: one whose target exists, one whose target does not, and one in a
// space with no known root. Only the first can get its FS ID from the disk.
void TstArchiveJob::versionOfMovedFileReadsDisk()
{
    // A space the facade knows, with a real root folder.
    DBAPITest::CFixture fixture("archivejob");
    QVERIFY(fixture.isValid());
    TestSupport::TempDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const unsigned int spaceID = fixture.addSpace(QStringLiteral("jobs"), "GJOBS", root);
    QVERIFY(spaceID);
    CExternalSpaceController *reader = CExternalSpaceController::instance();
    // The reader is a shared instance and has to be pointed at the fixture's database before it is
    // asked for the space.
    reader->getModel()->setDataBaseName(fixture.dataBaseName());
    CSpaceController controller;
    controller.onInitModel();
    QString known;
    // Confirms that the root can be looked up. Without this check a space missing from the reader
    // would surface later as a puzzling wrong FS ID.
    QVERIFY(reader->getSpacePathForSpace(spaceID, known));
    QCOMPARE(known, root);

    // This is the target of a default MoveAndRenameFile job, docs/b/y.txt below the root. The
    // MoveFile job further down points to docs/b/x.txt, which is never written.
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("/docs/b/y.txt"), "content"));
    const quint64 inode = inodeOf(root + QStringLiteral("/docs/b/y.txt"));
    QVERIFY(inode != 0);

    // The file at the target is now a new version under the ID it has on disk.
    JobPtr moved = make(SJob().withType(T::eMoveAndRenameFile).inSpace(spaceID));
    TestSupport::LogCapture log;
    moved->toJob(T::eModifyFile, CModuleTypes::eArchiver);
    // The source is cleared, so the job no longer refers to docs/a/x.txt, and the inode read from
    // the disk replaces the 11 the job was made with.
    QCOMPARE(side(moved->getSourcePath(), moved->getSourceName(), moved->getSourceFSID()),
        side(QString(), QString(), 0));
    QCOMPARE(side(moved->getTargetPath(), moved->getTargetName(), moved->getTargetFSID()),
        side("docs/b", "y.txt", inode));
    QCOMPARE(int(moved->m_JobType), int(T::eModifyFile));
    QVERIFY2(!log.contains(QStringLiteral("faild")), qPrintable(log.text()));

    // The target has vanished: retyped all the same, the sides stay.
    JobPtr vanished = make(SJob().withType(T::eMoveFile).inSpace(spaceID));
    log.clear();
    vanished->toJob(T::eModifyFile, CModuleTypes::eArchiver);
    QVERIFY(log.contains(QStringLiteral("error retrieving fsid ...")));
    // The numbers are the old and the new type, here MoveFile and ModifyFile. The type changes
    // although the conversion is reported as failed.
    QVERIFY(log.contains(QStringLiteral("faild to convert type 12 to 9")));
    QCOMPARE(int(vanished->m_JobType), int(T::eModifyFile));
    QCOMPARE(side(vanished->getSourcePath(), vanished->getSourceName(), vanished->getSourceFSID()),
        side("docs/a", "x.txt", 11));
    QCOMPARE(vanished->getTargetFSID(), quint64(11));

    // A space without a root: the target names the version, on both sides.
    JobPtr unknown = make(SJob().withType(T::eRenameFile).inSpace(spaceID + 1000));
    // No ID can be read without a root, so the job keeps 11 and its target is copied to the
    // source. Equal sides print once, as Path, Name and FSID.
    unknown->toJob(T::eModifyFile, CModuleTypes::eArchiver);
    QCOMPARE(unknown->toString(),
        QStringLiteral(
            "spaceID:%1 JobType:ModifyFile Creator:Archiver Path:docs/a Name:y.txt FSID:11 FileID:0 "
            "Size:0 Force:0 ")
            .arg(spaceID + 1000));
    controller.finalize();
}

// The application object is created before the tests and outlives them. qExec() returns 0 only
// when no test failed, and that becomes the exit code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstArchiveJob test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archivejob.moc"

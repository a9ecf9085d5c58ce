// Restoring an archived version: into the restored-versions folder and into a space folder, under
// names that came from other members (refused unless they are one safe name), never over another
// file (a clash gets the next free name), and never leaving a partial file when the blob is bad.
#include "ArchiverSupport.h"
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "archiveManager/CFileVersionControler.h"
#include "core/CWatchDog.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/SyncVersionOnDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

// Names the space in the database and its folder under archiv/ alike, so the blobs written here
// are found when a version of that space is restored.
const QByteArray cSpace("2A1B2C3D4E5F60718293A4B5C6D7E8F");

// A file that is missing or cannot be opened reads as empty, so a comparison with some text also
// proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders as needed and replaces what the file held. A short write counts as a
// failure.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(data) == data.size();
}

void setModified(const QString &path, const QDateTime &when)
{
    // The time can only be set on an open file, and ReadWrite opens it without truncating it. A
    // failure is not reported.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Every entry below folder, hidden ones included, relative to it.
QStringList entriesBelow(const QString &folder)
{
    QStringList out;
    // Links are listed but not entered, and with the System filter one that leads nowhere is
    // listed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order; sorted lists can be compared directly.
    out.sort();
    return out;
}

} // namespace

// One space with its files and versions is seeded once and shared by the tests, so those that
// rename a file row or record a version in the folder undo that at their end. Two paths are
// exercised: decoding an archived blob into a new file, and copying a plain file over a version's
// place in the space. Both are judged by the complete listing of a folder before and after, which
// also shows leftovers.
class TstVersionRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void intoTheRestoreFolder();
    void intoASpaceFolderBesideTheUsersFile();
    void hostileNamesAreRefused_data();
    void hostileNamesAreRefused();
    void aBadBlobLeavesNoFile();
    void aListOfVersions();
    void aListStopsAtTheFirstFailure();
    void aListMustStartEmpty();
    void copyIntoTheSpaceReplacesTheFile();
    void copyIntoTheSpaceKeepsTheUsersChange_data();
    void copyIntoTheSpaceKeepsTheUsersChange();
    void copyIntoTheSpaceRefuses_data();
    void copyIntoTheSpaceRefuses();
    void restoredVersionsFolderIsEmptied();
    void defaultRestorePath();

private:
    bool writeBlob(const QByteArray &globalVersionID, const QByteArray &content);
    bool restore(const QByteArray &version, const QByteArray &file, QString &restored, const QString &folder,
        const QString &name, bool versioned);
    bool recordInFolder(const QString &path);
    bool forgetInFolder();

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_DataBase;
    quint32 m_Space = 0;
    DBAPITest::SSeeded m_Seeded;
    // Creation time of GV1 in UTC, which its restored copy has to carry.
    QDateTime m_VersionCreated;
};

void TstVersionRestore::initTestCase()
{
    m_Fixture = std::make_unique<ArchiverTest::CArchiverFixture>("versionrestore");
    QVERIFY(m_Fixture->isValid());
    ArchiverTest::SSpace space;
    space.name = QStringLiteral("restore");
    space.globalId = cSpace;
    m_Space = m_Fixture->addSpace(space);
    QVERIFY(m_Space);
    using namespace DBAPITest;
    // GF1 has two good versions, GF3 one whose blob cannot be decrypted, and GF4 is the file that
    // gets overwritten in the space. GF5 has no version, and its folder /gone/ is not made in the
    // space.
    m_Seeded = m_Fixture->db().seed(
        {file("/", "report.final.txt", "GF1"), version("GF1", "GV1", 1, 8), version("GF1", "GV2", 2, 8),
            file("/", "bad.txt", "GF3"), version("GF3", "GV3", 1, 8), file("/", "place.txt", "GF4"),
            version("GF4", "GV4", 1, 8), file("/gone/", "lost.txt", "GF5")},
        m_Space);
    QVERIFY(m_Seeded.versionId("GV2"));
    // Blobs are written after the seeding, since writeBlob() may have to update the row of its
    // version.
    QVERIFY(writeBlob("GV1", "first version\n"));
    QVERIFY(writeBlob("GV2", "second version, longer\n"));
    // Not a blob of this space's key: decryption fails.
    QVERIFY(writeAll(CArchiveManager::getPathToBlobInArchive(QString::fromLatin1(cSpace), "GV3", true),
        QByteArray(64, 'z')));
    m_DataBase
        = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("versionrestore"), m_Fixture->dataBaseName());
    CDBVersionEntry row;
    QVERIFY(m_DataBase->getVersionEntryByLocalID(m_Space, m_Seeded.versionId("GV1"), row));
    m_VersionCreated = row.getCreated().toUTC();
    QVERIFY(m_VersionCreated.isValid());
}

void TstVersionRestore::cleanupTestCase()
{
    // The connection is closed before the fixture, whose database it uses.
    m_DataBase.reset();
    m_Fixture.reset();
}

void TstVersionRestore::init()
{
    const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, true);
    // Only files directly in the folder are removed, hidden ones included; subfolders stay.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + name);
        // Versioned copies lack the owner's write permission. Giving it back first allows the
        // removal also on platforms that refuse to delete a read-only file.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
}

// Runs the content through the real converter with the space's own key, so a restore has to
// decrypt it. The version must be seeded already: its row is found by the global id.
bool TstVersionRestore::writeBlob(const QByteArray &globalVersionID, const QByteArray &content)
{
    const QString plain
        = m_Fixture->tempPath(QStringLiteral("plain-") + QString::fromLatin1(globalVersionID));
    if (!writeAll(plain, content))
        return false;
    CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray key = m_Fixture->spaceKey(m_Space);
    QByteArray iv;
    bool compressed = false;
    qint64 size = 0;
    const QString blob = CArchiveManager::getPathToBlobInArchive(
        QString::fromLatin1(cSpace), QString::fromLatin1(globalVersionID), true);
    if (!converter.fileToBlob(plain, blob, key, iv, compressed, size, true))
        return false;
    // Where the converter reports compression, the row has to say so too. The OR sets one bit and
    // keeps the others: Flags 1 becomes 5. An uncompressed blob leaves the row alone.
    return !compressed
        || m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_version SET Flags = Flags | 4 WHERE GlobalID = '%1'")
                .arg(QString::fromLatin1(globalVersionID)));
}

// Records the file at path as the version of "place.txt" in the folder: its size, time and
// content, as the archiver records them.
bool TstVersionRestore::recordInFolder(const QString &path)
{
    // Taken first, so a file that cannot be read leaves both rows unchanged.
    QByteArray fingerprint;
    if (!SyncVersionOnDisk::contentFingerprint(path, fingerprint))
        return false;
    const QFileInfo info(path);
    // Two steps: the version row takes size, time in milliseconds and fingerprint, then the file
    // row names that version as the one in the folder. The second runs only if the first
    // succeeded. The fingerprint goes in as an SQL blob literal, so the bytes 0A FF are written as
    // X'0aff'.
    return m_Fixture->db().exec(
               QStringLiteral("UPDATE tbl_version SET Size = %1, Created = %2, Fingerprint = X'%3' "
                              "WHERE ID = %4")
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(fingerprint.toHex()))
                   .arg(m_Seeded.versionId("GV4")))
        && m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                    .arg(m_Seeded.versionId("GV4"))
                                    .arg(m_Seeded.fileId("GF4")));
}

// With NULL the file has no recorded version in the folder. The values in the version row stay,
// but the file no longer refers to them.
bool TstVersionRestore::forgetInFolder()
{
    return m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1")
            .arg(m_Seeded.fileId("GF4")));
}

// An empty folder stands for the restored-versions folder and an empty name for the one in the
// database. The versioned flag is passed twice: it puts the version number into the name and takes
// away the write permission. On a refusal the restored path stays empty.
bool TstVersionRestore::restore(const QByteArray &version, const QByteArray &file, QString &restored,
    const QString &folder, const QString &name, bool versioned)
{
    CFileVersionControler controler(m_DataBase.get());
    return controler.restoreFileVersionFromArchive(m_Space, m_Seeded.versionId(version),
        m_Seeded.fileId(file), QString::fromLatin1(cSpace), restored, folder, name, versioned, versioned);
}

void TstVersionRestore::intoTheRestoreFolder()
{
    const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, false);
    QString restored;
    QVERIFY(restore("GV1", "GF1", restored, QString(), QString(), true));
    // The number goes before the first dot, not the last: report.final.txt becomes
    // report[1].final.txt.
    QCOMPARE(restored, folder + "report[1].final.txt");
    QCOMPARE(readAll(restored), QByteArray("first version\n"));
    QVERIFY(!(QFileInfo(restored).permissions() & QFileDevice::WriteOwner));
    // The copy carries the version's time.
    QCOMPARE(QFileInfo(restored).lastModified().toUTC(), m_VersionCreated);
    // The same copy again is that copy: one file.
    QVERIFY(restore("GV1", "GF1", restored, QString(), QString(), true));
    QCOMPARE(restored, folder + "report[1].final.txt");
    // Two different versions to one name: distinct names, neither replaced.
    QString second;
    // Without the versioned flag nothing in the name tells the two versions apart, so the second
    // one has to give way.
    QVERIFY(restore("GV2", "GF1", second, QString(), QStringLiteral("same.txt"), false));
    QString third;
    QVERIFY(restore("GV1", "GF1", third, QString(), QStringLiteral("same.txt"), false));
    QCOMPARE(second, folder + "same.txt");
    // Counting starts at 2, as the plain name is the first.
    QCOMPARE(third, folder + "same (2).txt");
    QCOMPARE(readAll(second), QByteArray("second version, longer\n"));
    QCOMPARE(readAll(third), QByteArray("first version\n"));
    // The repeated restore of GV1 has added no entry. A space sorts before a dot, so same (2).txt
    // precedes same.txt.
    QCOMPARE(entriesBelow(folder), QStringList({"report[1].final.txt", "same (2).txt", "same.txt"}));
}

void TstVersionRestore::intoASpaceFolderBesideTheUsersFile()
{
    const QString root = m_Fixture->spaceRoot(m_Space);
    const QString folder = root + QStringLiteral("restored/");
    // Has the very name that GF1 carries in the database, so the restore meets a clash at once.
    QVERIFY(writeAll(folder + "report.final.txt", "the user's own text"));
    QString restored;
    QVERIFY(restore("GV2", "GF1", restored, folder, QString(), false));
    QCOMPARE(restored, folder + "report (2).final.txt");
    QCOMPARE(readAll(restored), QByteArray("second version, longer\n"));
    QCOMPARE(readAll(folder + "report.final.txt"), QByteArray("the user's own text"));
    // A link of that name is not followed or replaced either.
    QVERIFY(QFile::link(m_Fixture->tempPath(QStringLiteral("elsewhere")), folder + "report (3).final.txt"));
    QString next;
    QVERIFY(restore("GV1", "GF1", next, folder, QString(), false));
    QCOMPARE(next, folder + "report (4).final.txt");
    // Had the restore written through the link, its target would exist now.
    QVERIFY(!QFileInfo::exists(m_Fixture->tempPath(QStringLiteral("elsewhere"))));
    QCOMPARE(entriesBelow(folder),
        QStringList(
            {"report (2).final.txt", "report (3).final.txt", "report (4).final.txt", "report.final.txt"}));
}

void TstVersionRestore::hostileNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    // Whether the name can stand in the database too (a NUL does not survive a text column).
    QTest::addColumn<bool>("stored");
    // Each name is tried as the caller's argument and, where a text column can hold it, also as
    // the stored file name.
    QTest::newRow("parent folder") << ".." << true;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("climbing") << "../../escaped.txt" << true;
    QTest::newRow("separator") << "sub/escaped.txt" << true;
    QTest::newRow("absolute") << "/tmp/escaped.txt" << true;
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
}

void TstVersionRestore::hostileNamesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, stored);
    const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, true);
    // Taken over the whole group path, so a file that lands in another archive folder is noticed
    // as well.
    const QStringList before = entriesBelow(CArchiveManager::getLocalArchiveGroupPath(false));
    QString restored;
    if (stored) {
        // The name as the database holds it, from another member.
        QVERIFY(m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET Name = '%1' WHERE ID = %2")
                                         .arg(name)
                                         .arg(m_Seeded.fileId("GF1"))));
        // No name is passed, so the restore has to fall back on the one just stored.
        QVERIFY(!restore("GV1", "GF1", restored, QString(), QString(), false));
    }
    // In the NUL row the database still holds its good name, so only the passed one can be the
    // cause of the refusal.
    QVERIFY(!restore("GV1", "GF1", restored, folder, name, false));
    QVERIFY(restored.isEmpty());
    QCOMPARE(entriesBelow(CArchiveManager::getLocalArchiveGroupPath(false)), before);
    // From restoredVersions/ two steps up lead out of the group folder, which the listing above
    // does not cover; the place is therefore looked at by itself. The same goes for the absolute
    // path below.
    QVERIFY(!QFileInfo::exists(QFileInfo(folder + "../../escaped.txt").absoluteFilePath()));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped.txt")));
    // The row is shared with the later tests, which expect the old name.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET Name = 'report.final.txt' WHERE ID = %1")
                                     .arg(m_Seeded.fileId("GF1"))));
}

void TstVersionRestore::aBadBlobLeavesNoFile()
{
    const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, true);
    // The same name as GF3 has in the database. The failed restore must neither replace this file
    // nor leave a numbered one beside it.
    QVERIFY(writeAll(folder + "bad.txt", "kept"));
    QString restored;
    QVERIFY(!restore("GV3", "GF3", restored, QString(), QString(), false));
    // Hidden entries are listed too, so a partial file under a hidden name would also show.
    QCOMPARE(entriesBelow(folder), QStringList({"bad.txt"}));
    QCOMPARE(readAll(folder + "bad.txt"), QByteArray("kept"));
}

void TstVersionRestore::aListOfVersions()
{
    const QString folder = m_Fixture->tempPath(QStringLiteral("list/"));
    CFileVersionControler controler(m_DataBase.get());
    QList<QString> paths;
    // Asked for in the order 2, 1, so the returned paths cannot come from sorting by number.
    QVERIFY(controler.restoreFileVersionsFromArchive(m_Space,
        {m_Seeded.versionId("GV2"), m_Seeded.versionId("GV1")}, m_Seeded.fileId("GF1"),
        QString::fromLatin1(cSpace), paths, folder, QString(), true));
    // Every copy carries its number, in the order asked for.
    QCOMPARE(paths, QList<QString>({folder + "report[2].final.txt", folder + "report[1].final.txt"}));
    QCOMPARE(readAll(paths.at(0)), QByteArray("second version, longer\n"));
    QCOMPARE(readAll(paths.at(1)), QByteArray("first version\n"));
    QVERIFY(!(QFileInfo(paths.at(0)).permissions() & QFileDevice::WriteOwner));
    QCOMPARE(entriesBelow(folder), QStringList({"report[1].final.txt", "report[2].final.txt"}));
    // Nothing to restore: false, and nothing written.
    QList<QString> none;
    // An empty list of versions counts as a failure, not as a success with nothing to do.
    QVERIFY(!controler.restoreFileVersionsFromArchive(
        m_Space, {}, m_Seeded.fileId("GF1"), QString::fromLatin1(cSpace), none, folder, QString(), true));
    QVERIFY(none.isEmpty());
    QCOMPARE(entriesBelow(folder).size(), 2);
}

void TstVersionRestore::aListStopsAtTheFirstFailure()
{
    const QString folder = m_Fixture->tempPath(QStringLiteral("list-bad/"));
    CFileVersionControler controler(m_DataBase.get());
    QList<QString> paths;
    // The bad version stands in the middle, with a good one on either side. The number is part of
    // the name here although the last flag is false; in a list it does not depend on that flag.
    QVERIFY(!controler.restoreFileVersionsFromArchive(m_Space,
        {m_Seeded.versionId("GV1"), m_Seeded.versionId("GV3"), m_Seeded.versionId("GV2")},
        m_Seeded.fileId("GF1"), QString::fromLatin1(cSpace), paths, folder, QStringLiteral("named.txt"),
        false));
    // The first copy stays, listed; the bad blob leaves nothing; the third is not begun.
    QCOMPARE(paths, QList<QString>({folder + "named[1].txt"}));
    QCOMPARE(entriesBelow(folder), QStringList({"named[1].txt"}));
    QCOMPARE(readAll(paths.at(0)), QByteArray("first version\n"));
}

void TstVersionRestore::aListMustStartEmpty()
{
    const QString folder = m_Fixture->tempPath(QStringLiteral("list-filled/"));
    CFileVersionControler controler(m_DataBase.get());
    // The caller's list must be empty at the start; then whatever it holds afterwards, even after
    // a failure, was restored by that one call.
    QList<QString> paths({QStringLiteral("earlier")});
    QVERIFY(!controler.restoreFileVersionsFromArchive(m_Space, {m_Seeded.versionId("GV1")},
        m_Seeded.fileId("GF1"), QString::fromLatin1(cSpace), paths, folder, QString(), false));
    QCOMPARE(paths, QList<QString>({QStringLiteral("earlier")}));
    // The refusal comes before the target folder is made.
    QVERIFY(!QFileInfo::exists(folder));
}

void TstVersionRestore::copyIntoTheSpaceReplacesTheFile()
{
    const QString root = m_Fixture->spaceRoot(m_Space);
    const QString source = m_Fixture->tempPath(QStringLiteral("restored-copy.txt"));
    QVERIFY(writeAll(source, "the version put back"));
    QVERIFY(writeAll(root + "place.txt", "the current text"));
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    // The time has to be set before the file is recorded, because the record takes the time from
    // the file.
    setModified(root + "place.txt", old);
    QVERIFY(recordInFolder(root + "place.txt"));
    const QStringList before = entriesBelow(root);
    CFileVersionControler controler(m_DataBase.get());
    // The last flag false leaves the copy unstamped; the second round below passes true and checks
    // the new time.
    QVERIFY(controler.archiveFileVersion(m_Space, m_Seeded.fileId("GF4"), source, false));
    QCOMPARE(readAll(root + "place.txt"), QByteArray("the version put back"));
    QCOMPARE(entriesBelow(root), before);
    // Stamped: the copy is the file's newest change.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-2);
    QVERIFY(writeAll(source, "once more"));
    // The scanner has recorded the copy meanwhile.
    QVERIFY(recordInFolder(root + "place.txt"));
    QVERIFY(controler.archiveFileVersion(m_Space, m_Seeded.fileId("GF4"), source, true));
    QCOMPARE(readAll(root + "place.txt"), QByteArray("once more"));
    QVERIFY(QFileInfo(root + "place.txt").lastModified().toUTC() >= start);
    // The source is copied, not moved.
    QCOMPARE(readAll(source), QByteArray("once more"));
    // The same entries as before: no backup and no temporary file stay in the space.
    QCOMPARE(entriesBelow(root), before);
    QVERIFY(forgetInFolder());
    QFile::remove(root + "place.txt");
}

void TstVersionRestore::copyIntoTheSpaceKeepsTheUsersChange_data()
{
    // What happens to the place after "the recorded text" was recorded there, and whether the
    // restore may write it.
    // Whether the space is handed to the supervisor for a scan afterwards: the restored copy and
    // the user's kept change are recorded at once; a link at the place is nothing to record.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("scanned");
    // The value "none" matches no branch of the test, so the file stays exactly as recorded.
    QTest::newRow("file is the recorded version") << "none" << true << true;
    QTest::newRow("edited after the record, same size and second") << "same size" << false << true;
    QTest::newRow("edited after the record, longer") << "longer" << false << true;
    QTest::newRow("never recorded") << "unrecorded" << false << true;
    // With nothing at the place there is no change to lose, so the copy may be written.
    QTest::newRow("file removed") << "removed" << true << true;
    // What the link leads to matches the record in full, so the link itself has to be the reason
    // for the refusal.
    QTest::newRow("link to the recorded version") << "link" << false << false;
}

void TstVersionRestore::copyIntoTheSpaceKeepsTheUsersChange()
{
    QFETCH(QString, change);
    QFETCH(bool, written);
    QFETCH(bool, scanned);
    const QString root = m_Fixture->spaceRoot(m_Space);
    const QString place = root + "place.txt";
    const QString source = m_Fixture->tempPath(QStringLiteral("guarded-copy.txt"));
    QVERIFY(writeAll(source, "the version put back"));
    // The recorded version; a link points at a file holding exactly it.
    const QString elsewhere = m_Fixture->tempPath(QStringLiteral("recorded-elsewhere.txt"));
    // In the link case the record is made from the file elsewhere, and the place stays empty until
    // the link is put there.
    const QString recorded = change == "link" ? elsewhere : place;
    QFile::remove(place);
    QVERIFY(writeAll(recorded, "the recorded text"));
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3).addMSecs(-500);
    setModified(recorded, old);
    // Recorded before the change below is made, so that the change happens behind the record's
    // back.
    QVERIFY(change == "unrecorded" ? forgetInFolder() : recordInFolder(recorded));
    QByteArray expected = "the recorded text";
    if (change == "same size") {
        // Only the content tells this edit: size and second are those of the record.
        expected = "the recorded TEXT";
        QVERIFY(writeAll(place, expected));
        // Writing has set a new time; putting the old one back leaves the fingerprint as the only
        // difference.
        setModified(place, old);
    } else if (change == "longer") {
        expected = "the recorded text, and the user's own lines";
        QVERIFY(writeAll(place, expected));
    } else if (change == "removed") {
        QVERIFY(QFile::remove(place));
    } else if (change == "link") {
        QVERIFY(QFile::link(elsewhere, place));
    }
    // Taken after the change, so it shows the place as the restore finds it.
    const QStringList before = entriesBelow(root);
    TestSupport::LogCapture log;
    // Requests of earlier restores are delivered before this one is watched.
    QCoreApplication::processEvents();
    QSignalSpy scans(CWatchDog::instance(), &CWatchDog::doExecuteScanJob);
    CFileVersionControler controler(m_DataBase.get());
    QCOMPARE(controler.archiveFileVersion(m_Space, m_Seeded.fileId("GF4"), source, false), written);
    // The request is queued to the supervisor, in this thread: delivered by the next events run.
    QCoreApplication::processEvents();
    // An expected count of 0 is met at the first look, so the events have to be run before this
    // line for an unwanted request to show.
    QTRY_COMPARE_WITH_TIMEOUT(scans.count(), scanned ? 1 : 0, 10000);
    if (scanned) {
        QCOMPARE(scans.first().at(0).toUInt(), m_Space);
        QCOMPARE(scans.first().at(1).toString(), root);
    }
    if (written) {
        QCOMPARE(readAll(place), QByteArray("the version put back"));
        QVERIFY(!QFileInfo(place).isSymLink());
        // When the file had been removed, the restore adds an entry that was not there before;
        // otherwise the listing stays the same.
        QStringList after = before;
        if (!after.contains(QStringLiteral("place.txt")))
            after << QStringLiteral("place.txt");
        after.sort();
        QCOMPARE(entriesBelow(root), after);
    } else {
        // The user's entry is left as it was, and nothing is put beside it.
        QCOMPARE(entriesBelow(root), before);
        QCOMPARE(QFileInfo(place).isSymLink(), change == "link");
        // Reading follows a link, so in that case this sees the text of the file elsewhere, which
        // is also the expected one.
        QCOMPARE(readAll(place), expected);
        // The message belongs to a file that differs from its record; the link is refused without
        // it being asked for here.
        if (change != "link")
            QVERIFY(log.contains(QStringLiteral("not the recorded version")));
    }
    QCOMPARE(readAll(source), QByteArray("the version put back"));
    // Writing through the link would have changed this file.
    if (change == "link")
        QCOMPARE(readAll(elsewhere), QByteArray("the recorded text"));
    QVERIFY(forgetInFolder());
    QFile::remove(place);
}

void TstVersionRestore::copyIntoTheSpaceRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // The kind says what the test sets up: "missing" passes a source that does not exist, "link"
    // and "folder" occupy the place, and "row" relies on the name and path stored in the file row.
    QTest::newRow("no such source") << "missing"
                                    << "place.txt"
                                    << "/";
    QTest::newRow("folder gone") << "row"
                                 << "lost.txt"
                                 << "/gone/";
    QTest::newRow("name climbs") << "row"
                                 << ".."
                                 << "/";
    QTest::newRow("name with separator") << "row"
                                         << "../outside.txt"
                                         << "/";
    QTest::newRow("path climbs") << "row"
                                 << "outside.txt"
                                 << "/../../";
    QTest::newRow("link at the place") << "link"
                                       << "place.txt"
                                       << "/";
    QTest::newRow("folder at the place") << "folder"
                                         << "place.txt"
                                         << "/";
}

void TstVersionRestore::copyIntoTheSpaceRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, path);
    const QString root = m_Fixture->spaceRoot(m_Space);
    const QString source = m_Fixture->tempPath(QStringLiteral("refused-copy.txt"));
    QVERIFY(writeAll(source, "must not arrive"));
    const QString elsewhere = m_Fixture->tempPath(QStringLiteral("elsewhere.txt"));
    QVERIFY(writeAll(elsewhere, "not ours"));
    // An earlier row may have left a file, a link or a folder at this place, and each of the two
    // calls handles what the other does not.
    QFile::remove(root + "place.txt");
    QDir(root + "place.txt").removeRecursively();
    if (kind == "link")
        QVERIFY(QFile::link(elsewhere, root + "place.txt"));
    // The folder is not empty, so it could not be replaced by simply removing it.
    if (kind == "folder")
        QVERIFY(QDir().mkpath(root + "place.txt/inner"));
    // Only lost.txt belongs to GF5; the other rows borrow GF4 and give it the name and path under
    // test.
    const quint32 fileID = name == "lost.txt" ? m_Seeded.fileId("GF5") : m_Seeded.fileId("GF4");
    QVERIFY(m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET Name = '%1', Path = '%2' WHERE ID = %3")
                                     .arg(name, path)
                                     .arg(fileID)));
    // Covers the fixture's temporary folder and not just the space root, since a climbing name or
    // path would put its file outside that root.
    const QStringList before = entriesBelow(m_Fixture->tempPath(QString()));
    TestSupport::LogCapture log;
    CFileVersionControler controler(m_DataBase.get());
    QVERIFY(!controler.archiveFileVersion(m_Space, fileID,
        kind == "missing" ? m_Fixture->tempPath(QStringLiteral("nothing.txt")) : source, true));
    if (kind == "missing")
        QVERIFY(log.contains(QStringLiteral("file does not exist:")));
    QCOMPARE(entriesBelow(m_Fixture->tempPath(QString())), before);
    QCOMPARE(readAll(elsewhere), QByteArray("not ours"));
    // Only GF4 has to be put back; GF5 was written with the values it already had.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET Name = 'place.txt', Path = '/' WHERE ID = %1")
            .arg(m_Seeded.fileId("GF4"))));
    QFile::remove(root + "place.txt");
    QDir(root + "place.txt").removeRecursively();
}

void TstVersionRestore::restoredVersionsFolderIsEmptied()
{
    const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, true);
    // Passed to the clean-up as its present time, so the ages do not depend on how long the test
    // takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(writeAll(folder + "plain.txt", "a"));
    QVERIFY(writeAll(folder + "sub/deeper/inner.txt", "b"));
    QVERIFY(writeAll(folder + "readonly.txt", "c"));
    // Read-only files have to go as well, since versioned copies are left that way.
    QVERIFY(QFile(folder + "readonly.txt").setPermissions(QFileDevice::ReadOwner));
    const QString outside = m_Fixture->tempPath(QStringLiteral("kept-outside/file.txt"));
    QVERIFY(writeAll(outside, "d"));
    // The link itself must be removed but not entered, or the clean-up would delete the file
    // outside.
    QVERIFY(QFile::link(QFileInfo(outside).path(), folder + "linked-folder"));
    // A restore writing now, and one a crash left long ago.
    QVERIFY(writeAll(folder + ".restore-GV9-fresh", "being written"));
    QVERIFY(writeAll(folder + ".restore-GV9-stale", "left"));
    // Differs from the fresh one only in its age of one day, so the name alone does not decide.
    setModified(folder + ".restore-GV9-stale", now.addDays(-1));
    QVERIFY(CFileVersionControler::cleanUpLocalRestoredVersionsFolder(now));
    QCOMPARE(entriesBelow(folder), QStringList({".restore-GV9-fresh"}));
    QCOMPARE(readAll(outside), QByteArray("d"));
    QVERIFY(QFile::remove(folder + ".restore-GV9-fresh"));
    // A missing folder is made, with nothing to delete.
    QVERIFY(QDir(folder).removeRecursively());
    // Called without a time, which leaves the default in use.
    QVERIFY(CFileVersionControler::cleanUpLocalRestoredVersionsFolder());
    QVERIFY(QFileInfo(folder).isDir());
}

void TstVersionRestore::defaultRestorePath()
{
    CFileVersionControler controler(m_DataBase.get());
    // No path is set at first, and the empty string says so.
    QCOMPARE(controler.getDefaultRestorePath(), QString());
    controler.setDefaultRestorePath(QStringLiteral("/somewhere/"));
    // The path comes back exactly as given, although no such folder was made by the test.
    QCOMPARE(controler.getDefaultRestorePath(), QStringLiteral("/somewhere/"));
}

// Makes the application object before the tests run; the queued scan requests are delivered
// through its events.
QTEST_MAIN(TstVersionRestore)
#include "tst_versionrestore.moc"

// The archive folder layout: every folder's name and place, the folders made at once, the blob
// and space-store paths built from global ids that come from other members (refused unless safe),
// and the names of temporary blobs that the crash clean-up recognises.
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "archiveManager/CArchiveManager.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Lets one table drive the folder getters of CArchiveManager. The first flag asks for the absolute
// path under the group path instead of the bare relative name; the second asks for the folder to
// be made too, which must have no effect on a relative name.
typedef std::function<QString(bool, bool)> TGetter;

} // namespace

// Columns and QFETCH carry their values through the meta-type system, so the function type has to
// be declared to it before folders_data() uses it. The macro specialises a Qt template and
// therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(TGetter)

class TstArchiveLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void folders_data();
    void folders();
    void refreshMakesEveryFolder();
    void blobPaths_data();
    void blobPaths();
    void hostileIdsAreRefused_data();
    void hostileIdsAreRefused();
    void temporaryBlobNames_data();
    void temporaryBlobNames();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Group path of the running row. It ends in a slash, so a relative folder can be appended
    // directly.
    QString m_Group;
    // Counted up before each row, so no row meets folders that an earlier one made.
    int m_Round = 0;
};

void TstArchiveLayout::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
}

void TstArchiveLayout::init()
{
    // Qt Test calls init() before every data row: the first gets group1/, the next group2/. The
    // folder is only named here, which lets the rows check that a getter has not made it.
    m_Group = m_Dir->filePath(QStringLiteral("group%1/").arg(++m_Round));
    CIniFileSettings::instance()->setDefaultArchivGroupPath(m_Group);
}

void TstArchiveLayout::folders_data()
{
    QTest::addColumn<TGetter>("getter");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("absolute");
    QTest::newRow("archive") << TGetter(&CArchiveManager::getLocalArchiveFolder) << "archiv/"
                             << "archiv/";
    // temp/ and update/ lie inside archiv/ although their relative names do not say so. Joining
    // the group path and the relative name would give group1/temp/ instead of group1/archiv/temp/.
    QTest::newRow("temporary downloads") << TGetter(&CArchiveManager::getLocalTempArchiveFolder) << "temp/"
                                         << "archiv/temp/";
    QTest::newRow("update") << TGetter(&CArchiveManager::getLocalTempUpdateFolder) << "update/"
                            << "archiv/update/";
    QTest::newRow("pre-archives") << TGetter(&CArchiveManager::getLocalPreArchiveFolder) << "preArchiv/"
                                  << "preArchiv/";
    QTest::newRow("publish") << TGetter(&CArchiveManager::getLocalPublishFolder) << "publish/"
                             << "publish/";
    QTest::newRow("restored versions")
        << TGetter(&CArchiveManager::getLocalRestoredVersionsFolder) << "restoredVersions/"
        << "restoredVersions/";
    QTest::newRow("to delete") << TGetter(&CArchiveManager::getLocalToDeleteFolder) << "toDelete/"
                               << "toDelete/";
    QTest::newRow("compare") << TGetter(&CArchiveManager::getLocalTempCompareFolder) << "tmpCompare/"
                             << "tmpCompare/";
}

void TstArchiveLayout::folders()
{
    QFETCH(TGetter, getter);
    QFETCH(QString, relative);
    QFETCH(QString, absolute);
    // A relative name only names the folder: nothing is made for it.
    QCOMPARE(getter(false, true), relative);
    QVERIFY(!QFileInfo::exists(m_Group + absolute));
    QCOMPARE(getter(true, false), m_Group + absolute);
    // Only archiv/ may be there already at this point; any other folder must still be missing
    // after a call that did not ask for it.
    QVERIFY(!QFileInfo::exists(m_Group + absolute) || absolute == QLatin1String("archiv/"));
    // This call has to come last: once the folder is made, the two checks for its absence above
    // would mean nothing.
    QCOMPARE(getter(true, true), m_Group + absolute);
    QVERIFY(QFileInfo(m_Group + absolute).isDir());
}

void TstArchiveLayout::refreshMakesEveryFolder()
{
    CArchiveManager::refreshPaths();
    for (const char *folder : {"archiv/", "archiv/temp/", "archiv/update/", "preArchiv/", "publish/",
             "restoredVersions/", "toDelete/", "tmpCompare/"})
        QVERIFY2(QFileInfo(m_Group + QLatin1String(folder)).isDir(), folder);
    QVERIFY(!QFileInfo::exists(m_Group + "archiv/download"));
    // A changed group setting holds at once: nothing stale is kept.
    const QString other = m_Dir->filePath(QStringLiteral("moved%1/").arg(m_Round));
    CIniFileSettings::instance()->setDefaultArchivGroupPath(other);
    // Asked without making anything, so the answer can only come from the setting now in force and
    // not from a folder found on disk.
    QCOMPARE(CArchiveManager::getLocalTempArchiveFolder(true, false), other + "archiv/temp/");
}

// A blob lies under archiv/, then the space id in upper case, then the first two characters of the
// version id in upper case, then the version id as it came. Both expected columns are relative to
// the group path.
void TstArchiveLayout::blobPaths_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("blob");
    QTest::newRow("generated ids")
        << "0A1B2C3D4E5F60718293A4B5C6D7E8F"
        << "F0E1D2C3B4A5968778695A4B3C2D1E0"
        << "archiv/0A1B2C3D4E5F60718293A4B5C6D7E8F/"
        << "archiv/0A1B2C3D4E5F60718293A4B5C6D7E8F/F0/F0E1D2C3B4A5968778695A4B3C2D1E0";
    QTest::newRow("lower case: folders upper, blob its own case") << "ab12"
                                                                  << "cd34"
                                                                  << "archiv/AB12/"
                                                                  << "archiv/AB12/CD/cd34";
    // A version id shorter than two characters gives a shorter middle folder: v becomes V/v.
    QTest::newRow("one character") << "s"
                                   << "v"
                                   << "archiv/S/"
                                   << "archiv/S/V/v";
}

void TstArchiveLayout::blobPaths()
{
    QFETCH(QString, space);
    QFETCH(QString, version);
    QFETCH(QString, store);
    QFETCH(QString, blob);
    QCOMPARE(CArchiveManager::getSpaceArchiveFolder(space, false, false), store);
    QCOMPARE(CArchiveManager::getSpaceArchiveFolder(space, true, false), m_Group + store);
    QVERIFY(!QFileInfo::exists(m_Group + store));
    QCOMPARE(CArchiveManager::getPathToBlobInArchive(space, version, false), m_Group + blob);
    // Looks at the folder that would hold the blob, since asking for the path alone must not make
    // it.
    QVERIFY(!QFileInfo::exists(QFileInfo(m_Group + blob).path()));
    QCOMPARE(CArchiveManager::getPathToBlobInArchive(space, version, true), m_Group + blob);
    QVERIFY(QFileInfo(QFileInfo(m_Group + blob).path()).isDir());
    // With the flag set only the folders are made; the blob file itself is left for the caller to
    // write.
    QVERIFY(!QFileInfo::exists(m_Group + blob));
}

// Each row pairs one unusable id with a good one, so a single bad id must be enough to refuse the
// blob path.
void TstArchiveLayout::hostileIdsAreRefused_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("version");
    const QString good = QStringLiteral("AB12");
    QTest::newRow("empty version id") << good << "";
    QTest::newRow("empty space id") << "" << good;
    QTest::newRow("dot") << "." << good;
    QTest::newRow("parent folder as version") << good << "..";
    QTest::newRow("parent folder as space") << ".." << good;
    QTest::newRow("climbing version") << good << "../../x";
    QTest::newRow("climbing space") << "../../etc" << good;
    QTest::newRow("separator in space") << "ab/cd" << good;
    QTest::newRow("backslash in version") << good << "ab\\cd";
    QTest::newRow("absolute version") << good << "/etc/passwd";
    // Converted from a plain char literal, the text would end at the NUL and arrive as ab. Joined
    // around QChar(0) it keeps all five characters.
    QTest::newRow("NUL in space") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << good;
    QTest::newRow("non-ASCII") << good << QStringLiteral("\u00e9t\u00e9");
    // The letter itself is acceptable in an id, so the length alone has to be the reason for the
    // refusal.
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << good;
}

void TstArchiveLayout::hostileIdsAreRefused()
{
    QFETCH(QString, space);
    QFETCH(QString, version);
    TestSupport::LogCapture log;
    // A refusal shows as an empty string, whether or not folders were to be made, so callers have
    // to test for it before using the path.
    QCOMPARE(CArchiveManager::getPathToBlobInArchive(space, version, true), QString());
    QCOMPARE(CArchiveManager::getPathToBlobInArchive(space, version, false), QString());
    // Where only the version id is bad, this call succeeds and makes the space's folder, which is
    // why archiv is taken out of the listing below.
    const bool spaceSafe = !CArchiveManager::getSpaceArchiveFolder(space, true, true).isEmpty();
    // Only the unsafe one of the two is refused; the space folder of a safe space id is the
    // space's own.
    if (spaceSafe)
        QCOMPARE(CArchiveManager::getSpaceArchiveFolder(space, true, false),
            m_Group + "archiv/" + space.toUpper() + "/");
    // One line at least for each of the two refused blob paths; a bad space id may add another
    // from the space folder call.
    QVERIFY(log.lines().filter(QStringLiteral("refusing unsafe global")).size() >= 2);
    // Nothing was made outside the archive folder.
    QDir group(m_Group);
    QStringList made = group.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    made.removeAll(QStringLiteral("archiv"));
    QCOMPARE(made, QStringList());
    // Joined in unchecked, with its first two characters as a folder, the version ../../x would
    // give archiv/AB12/../../../x, which ends up as x beside the group folder.
    QVERIFY(!QFileInfo::exists(m_Dir->filePath(QStringLiteral("x"))));
    QVERIFY(!QFileInfo::exists(m_Dir->filePath(QStringLiteral("etc"))));
}

// A temporary name is one from newTemporaryBlobName(), alone or followed by .qvtmp. and at least
// one hex digit.
void TstArchiveLayout::temporaryBlobNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("made here") << CArchiveManager::newTemporaryBlobName() << true;
    QTest::newRow("converter file of one")
        << CArchiveManager::newTemporaryBlobName() + ".qvtmp.0a1b2c3d4e5f" << true;
    QTest::newRow("converter mark without hex")
        << CArchiveManager::newTemporaryBlobName() + ".qvtmp." << false;
    QTest::newRow("converter mark with other letters")
        << CArchiveManager::newTemporaryBlobName() + ".qvtmp.xyz" << false;
    QTest::newRow("a version's blob") << "F0E1D2C3B4A5968778695A4B3C2D1E0" << false;
    QTest::newRow("a pre-archived version") << "12" << false;
    // The beginning of a generated name is not enough, and in the next row the converter ending is
    // not enough either: the whole name has to fit.
    QTest::newRow("prefix only") << "incoming-x" << false;
    QTest::newRow("converter file of a version blob") << "12.qvtmp.0a1b" << false;
}

void TstArchiveLayout::temporaryBlobNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(CArchiveManager::isTemporaryBlobName(name), temporary);
}

QTEST_GUILESS_MAIN(TstArchiveLayout)
#include "tst_archivelayout.moc"

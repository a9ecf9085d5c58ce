// Space access files over the real crypter in the user folder of the shared
// test server: round trip, older files, look-ups, file modes, file names made
// safe, and files on disk that are no space access files.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "WatchDogSupport.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CPassPhraseSeal.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test starts from these values and changes the few it is about. Fields of one type hold
// different values, so two that change places on the way through a file show up in the
// comparisons.
struct SFields
{
    QString spaceName = QStringLiteral("Project");
    QString url = QStringLiteral("https://depot.example/spaces/p/");
    // Empty until a test sets it with gid(). noFileYetReadsTrue leaves it empty, because nothing
    // is looked up by id there.
    QString globalID;
    QByteArray key = "0123456789abcdef0123456789ABCDEF";
    QString ownerID = QStringLiteral("OWNER-1");
    QString password = QStringLiteral("s3cret-pw");
    quint32 versionRegular = 7;
    QString type = QStringLiteral("standard");
    // Three separate bits, 1089 in all, so a lost or added bit changes the number that the round
    // trip compares.
    quint32 rights = 1 | 64 | 1024;
    QString originalName = QStringLiteral("Original");
    QString ownerName = QStringLiteral("owner@reg");
    QString path = QStringLiteral("/home/u/Project");
    // The two flags differ on purpose: with equal values, a mix-up of them would go unnoticed.
    bool onlyMeta = true;
    bool onlyCurrent = false;
    QByteArray depotID = "DEPOT-42";
    quint32 versionCount = 10;
    quint32 authentication = 3;
    quint32 logPageSize = 500;
};

// The constructor takes its arguments by position and many neighbours share a type, so the
// compiler does not notice a swapped pair. The fixed 5 and "memory only" are values that a file
// does not give back: roundTripPrivateAndEncrypted expects 1000 and an empty text for them.
CPSSFile record(const QString &path, const SFields &f)
{
    return CPSSFile(path, f.spaceName, f.url, f.globalID, f.key, f.ownerID, f.password, f.versionRegular, 5,
        f.type, f.rights, f.originalName, f.ownerName, QStringLiteral("memory only"), f.path, f.onlyMeta,
        f.onlyCurrent, f.depotID, f.versionCount, f.authentication, f.logPageSize);
}

// A record with nothing filled in, as a reader starts.
CPSSFile emptyRecord(const QString &path)
{
    // Empty strings and zero numbers are what readFromFile() takes for not filled in. The two
    // flags have no such state, so false here says nothing about whether they were set.
    return CPSSFile(path, QString(), QString(), QString(), QByteArray(), QString(), QString(), 0, 0,
        QString(), 0, QString(), QString(), QString(), QString(), false, false, QByteArray(), 0, 0, 0);
}

// The element texts of a complete current file, by name, in file order.
QList<QPair<QString, QString>> currentElements(const QString &globalID)
{
    // The two version elements differ (3 and 4) so that a test can tell which one was used, and
    // the rights are -1 to cover a number written with a sign.
    return {{"SpaceName", "Old"}, {"OriginalName", "OldOrig"}, {"SpaceURL", "https://d/old/"},
        {"GlobalSpaceID", globalID}, {"GlobalOwnerID", "O"}, {"GlobalOwnerName", "on"},
        {"SpaceKey", "KEYKEYKEY"}, {"SpacePassword", "pw"}, {"SpaceType", "t"}, {"SpaceRights", "-1"},
        {"SpaceVersion", "3"}, {"SpaceVersionRegular", "4"}, {"GlobalDepotID", "DEP"}, {"OnlyCurrent", "1"},
        {"OnlyMeta", "0"}, {"SpacePath", "/p"}, {"VersionCount", "9"}, {"Authentication", "2"},
        {"LogPageSize", "100"}};
}

// Builds the plain XML by hand instead of through CPSSFile, so that tests can produce documents
// saveToFile() would not write: missing elements, other versions, texts that are no numbers.
QByteArray documentText(const QList<QPair<QString, QString>> &elements, const QString &version)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("document"));
    w.writeAttribute(QStringLiteral("distributor"), QStringLiteral("Zek"));
    // An empty version leaves the attribute out altogether, which is the case of the row "no
    // version attribute" and not the same as an attribute with an empty value.
    if (!version.isEmpty())
        w.writeAttribute(QStringLiteral("version"), version);
    for (const auto &e : elements)
        w.writeTextElement(e.first, e.second);
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Puts the bytes on disk as they are, without encryption. The file is closed, and so flushed, when
// f goes out of scope, which lets the caller read it back at once.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array; a caller that must tell
// them apart has to check that the file exists.
QByteArray readRaw(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test calls the private slots itself: initTestCase once at the start, init before each test
// function and again before each of its data rows, cleanupTestCase once at the end. A slot ending
// in _data fills the table for the slot of the same name. The tests share the fixture, the
// controller and the user name, and leave files in one folder, so none may count on what an
// earlier one left there.
class TstPSSManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fileNames_data();
    void fileNames();
    void badArgumentsGiveNoPath_data();
    void badArgumentsGiveNoPath();
    void roundTripPrivateAndEncrypted();
    void readingCompletesOnlyEmptyFields();
    void noFileYetReadsTrue();
    void readingAMissingFileFails_data();
    void readingAMissingFileFails();
    void olderFiles_data();
    void olderFiles();
    void zeroCountsAreNotWritten();
    void hostileTextIsNotWritten();
    void malformedFilesRefused_data();
    void malformedFilesRefused();
    void loadSkipsWhatIsNoSpaceAccessFile();
    void findUpdateDelete();
    void updateOfUnknownSpaceKeepsTheFile();
    void backupCopiesArePrivateAndKept();
    void builtInSecretsAreSettings();

private:
    // The path ends with a slash: ownPath() appends the file name directly, and fileNames() adds a
    // slash to the folder of a path before comparing the two.
    QString pssFolder() const { return QV2GlobalData()->localPSSFileFolder(true); }
    // The process number keeps ids of parallel test runs apart. In process 4711, gid("round") is
    // PSS-4711-round, and gid("") is PSS-4711-, the prefix by which
    // loadSkipsWhatIsNoSpaceAccessFile picks its own records.
    QString gid(const char *suffix) const
    {
        return QStringLiteral("PSS-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(suffix));
    }
    // A path in the space access folder for this test process alone.
    QString ownPath(const QString &name) const { return pssFolder() + m_User + QLatin1Char('_') + name; }
    bool writeEncrypted(const QString &path, const QByteArray &xml, const QString &userName);
    QList<const CPSSFile *> ownRecords(const CPSSManager &manager) const;

    // Declared before the controller, so it is destroyed after it; cleanupTestCase resets the two
    // in the same order.
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    // Every test process has its own user name: the folder is shared.
    QString m_User;
};

// Points the model of the external space controller at the data base of the fixture before
// CSpaceController is made. The user name set last is the one the access files are encrypted for,
// so it has to match the name passed to writeEncrypted() for files that are meant to open.
void TstPSSManager::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("pssmanager");
    QVERIFY(m_Fixture->isValid());
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    m_User = QStringLiteral("psstester%1").arg(QCoreApplication::applicationPid());
    QV2GlobalData()->setLocalUserName(m_User);
}

void TstPSSManager::init()
{
    // QDir::System is needed for the pipe made by the row "fifo", which a listing of plain files
    // leaves out. Removing a link takes away the link itself and not the file it points to.
    const QFileInfoList own
        = QDir(pssFolder())
              .entryInfoList({m_User + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : own)
        QFile::remove(f.absoluteFilePath());
    // roundTripPrivateAndEncrypted ends with another user name in place. Without this line the
    // tests after it would write and read under that name while writeEncrypted() is still given
    // m_User.
    QV2GlobalData()->setLocalUserName(m_User);
}

void TstPSSManager::cleanupTestCase()
{
    init();
    // The controller is null when initTestCase stopped before making it.
    if (m_Controller)
        m_Controller->finalize();
    // The controller goes first, while the data base of the fixture is still there.
    m_Controller.reset();
    m_Fixture.reset();
}

// Encrypts any bytes the way an access file is encrypted, with a crypter made from the user name
// and the master pass phrase. The bytes go straight to the device below the XML writer, so nothing
// checks or completes them and a document that is too old or incomplete arrives unchanged. Another
// userName gives a file that is sound but closed to the local user.
bool TstPSSManager::writeEncrypted(const QString &path, const QByteArray &xml, const QString &userName)
{
    CUserSpecificDataCrypter crypter(userName, QV2GlobalData()->getQuorvexMasterPassPhrase());
    CEncryptedXMLWriter writer(&crypter);
    writer.m_XmlStreamWriter.device()->write(xml);
    return writer.writeFileEncrypted(path);
}

// The folder is shared, so the manager may also have loaded files of other processes; the file
// name tells them apart. The pointers are borrowed from the manager: do not delete them, and do
// not use them once it is gone.
QList<const CPSSFile *> TstPSSManager::ownRecords(const CPSSManager &manager) const
{
    QList<const CPSSFile *> own;
    for (const CPSSFile *f : manager.files()) {
        if (QFileInfo(f->m_FilePath).fileName().startsWith(m_User))
            own.append(f);
    }
    return own;
}

void TstPSSManager::fileNames_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("fileName");
    // The date QDate(2012, 3, 5) as it appears in a file name: day, month, year, the first two
    // padded to two digits. Each expected name is the user, an underscore, the space name and this
    // ending.
    const QString d = QStringLiteral("_05.03.2012.pss");
    QTest::newRow("plain") << "alice"
                           << "Project" << QString("alice_Project" + d);
    // Names that are safe already stay as they are, so existing files are still found.
    QTest::newRow("single dots, spaces") << "a.b"
                                         << "v1.2 final." << QString("a.b_v1.2 final." + d);
    // Letters and signs outside ASCII are no reason for a replacement.
    QTest::newRow("non-ascii") << "\u00e4nne"
                               << "Pr\u00fcfung \u00a7" << QString("\u00e4nne_Pr\u00fcfung \u00a7" + d);
    // Names that look like the place markers of QString::arg must come out untouched. If the parts
    // were filled in by one arg() call after the other, the marker %2 inside the user name would
    // itself be replaced by the next value.
    QTest::newRow("placeholders") << "%2"
                                  << "%1%3" << QString("%2_%1%3" + d);
    QTest::newRow("single dot") << "."
                                << "x" << QString("._x" + d);
    // Hostile names.
    QTest::newRow("parent path") << "alice"
                                 << "../../etc/passwd" << QString("alice_______etc_passwd" + d);
    // Each slash becomes one underscore, and the one between user and space name comes on top,
    // hence two after alice. The single dot in cron.d stays.
    QTest::newRow("absolute") << "alice"
                              << "/etc/cron.d/x" << QString("alice__etc_cron.d_x" + d);
    // A backslash is treated like a slash. Traced: two dots, backslash, two dots, backslash give 2
    // + 1 + 2 + 1 = 6 underscores, and with the joining one there are 7 before win.
    QTest::newRow("backslash") << "alice"
                               << "..\\..\\win" << QString("alice_______win" + d);
    // Every dot in a run of two or more is replaced: two from the user, one joining, three from
    // the space name make six underscores.
    QTest::newRow("dot dot only") << ".."
                                  << "..." << QString("______" + d);
    QTest::newRow("inner dots") << "alice"
                                << "a..b" << QString("alice_a__b" + d);
    // The user name is cleaned by the same rules as the space name, here with 1 + 2 + 1 + 2 + 1 =
    // 7 underscores between bob and x.
    QTest::newRow("user with separator") << "bob/../../x"
                                         << "S" << QString("bob_______x_S" + d);
    // One underscore for each control character, so the two at the end of the space name give two.
    // The delete character 0x7F counts as one of them.
    QTest::newRow("control characters")
        << "al\tice" << QString("new\nline\x01\x7f") << QString("al_ice_new_line__" + d);
    // Put together from parts because a plain string literal would end at the NUL and the test
    // would see just the "a".
    QTest::newRow("nul") << "alice" << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                         << QString("alice_a_b" + d);
    // U+0085 lies in the second block of control characters, above ASCII, so a test for codes
    // below 0x20 alone would let it through.
    QTest::newRow("c1 control") << "alice"
                                << "a\u0085b" << QString("alice_a_b" + d);
}

void TstPSSManager::fileNames()
{
    QFETCH(QString, user);
    QFETCH(QString, space);
    QFETCH(QString, fileName);
    const QString path = CPSSFile::createPssFilePath(user, space, QDate(2012, 3, 5));
    QCOMPARE(QFileInfo(path).fileName(), fileName);
    // The file must lie directly in the access folder. A separator that got through would move it
    // to another folder even where the last part of the path looks right.
    QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'), pssFolder());
    // Cleaning a name that is clean already changes nothing, so it does no harm when a name passes
    // through safeFileNamePart() twice.
    QCOMPARE(
        CPSSFile::safeFileNamePart(CPSSFile::safeFileNamePart(space)), CPSSFile::safeFileNamePart(space));
}

// The first row has all three arguments bad and expects the message about the user name; each
// later row makes one more argument good, so the next check is the one that speaks.
void TstPSSManager::badArgumentsGiveNoPath_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("space");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("assertion");
    QTest::newRow("no user") << ""
                             << "" << QDate() << "!userName.isEmpty()";
    QTest::newRow("no space") << "alice"
                              << "" << QDate(2012, 3, 5) << "!spaceName.isEmpty()";
    QTest::newRow("no date") << "alice"
                             << "Project" << QDate() << "date.isValid()";
}

void TstPSSManager::badArgumentsGiveNoPath()
{
    QFETCH(QString, user);
    QFETCH(QString, space);
    QFETCH(QDate, date);
    QFETCH(QString, assertion);
    // This has to come before the call: the test fails if the announced message does not arrive.
    // The assertion text holds brackets and dots, so it is escaped to be matched literally. The
    // assertion logs and the call goes on to return an empty path.
    QTest::ignoreMessage(QtCriticalMsg,
        QRegularExpression(QStringLiteral("ASSERT: \"%1\"").arg(QRegularExpression::escape(assertion))));
    QVERIFY(CPSSFile::createPssFilePath(user, space, date).isEmpty());
}

void TstPSSManager::roundTripPrivateAndEncrypted()
{
    SFields f;
    f.globalID = gid("round");
    const QString path = CPSSFile::createPssFilePath(m_User, f.spaceName, QDate::currentDate());
    CPSSFile written = record(path, f);
    QVERIFY(written.readFromFile()); // no file yet
    QVERIFY(written.saveToFile());

    QCOMPARE(TestSupport::fileMode(path), 0600);
    QCOMPARE(TestSupport::fileMode(pssFolder()), 0700);
    const QByteArray raw = readRaw(path);
    // Neither the XML header nor the password or the key may be found in the bytes on disk.
    QVERIFY(!raw.contains("<?xml"));
    QVERIFY(!raw.contains(f.password.toUtf8()));
    QVERIFY(!raw.contains(f.key));

    // The static overload makes a new record from the file and hands it to the caller, or gives
    // null when the file is refused. The overload without arguments used above completes an
    // existing record instead and answers with a bool.
    std::unique_ptr<CPSSFile> read(CPSSFile::readFromFile(path));
    QVERIFY(read);
    QCOMPARE(read->m_FilePath, path);
    QCOMPARE(read->m_SpaceName, f.spaceName);
    QCOMPARE(read->m_SpaceURL, f.url);
    QCOMPARE(read->m_GlobalSpaceID, f.globalID);
    QCOMPARE(read->m_SpaceKey, f.key);
    QCOMPARE(read->m_SpacePassword, f.password);
    QCOMPARE(read->m_SpaceVersionRegular, f.versionRegular);
    QCOMPARE(read->m_SpaceType, f.type);
    QCOMPARE(read->m_SpaceRights, f.rights);
    QCOMPARE(read->m_OriginalName, f.originalName);
    QCOMPARE(read->m_GlobalOwnerName, f.ownerName);
    QCOMPARE(read->m_SpacePath, f.path);
    QCOMPARE(read->m_OnlyMeta, f.onlyMeta);
    QCOMPARE(read->m_OnlyCurrent, f.onlyCurrent);
    QCOMPARE(read->m_GlobalDepotID, f.depotID);
    QCOMPARE(read->m_VersionCount, f.versionCount);
    QCOMPARE(read->m_Authentication, f.authentication);
    QCOMPARE(read->m_LogPageSize, f.logPageSize);
    // Written but never read back, and kept in memory only.
    QVERIFY(read->m_GlobalOwnerID.isEmpty());
    // record() passed 5 here, yet a record read from a file holds 1000, so a caller cannot take
    // this field for what was saved.
    QCOMPARE(read->m_SpaceVersion, 1000u);
    QVERIFY(read->m_Info.isEmpty());

    // Rewriting keeps the file private, even when someone had opened it up.
    QVERIFY(QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // The folder is now 0705 and the file 0604. Saving has to bring both back to 0700 and 0600,
    // not just leave the modes as it finds them.
    QVERIFY(QFile::setPermissions(pssFolder(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    QVERIFY(read->saveToFile());
    QCOMPARE(TestSupport::fileMode(path), 0600);
    QCOMPARE(TestSupport::fileMode(pssFolder()), 0700);

    // Only the same user name opens it.
    QV2GlobalData()->setLocalUserName(m_User + QStringLiteral("x"));
    // The same file was readable a moment ago, so the refusal comes from the user name. The
    // unique_ptr frees a record that is returned against expectation.
    QVERIFY(!std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(path)));
}

void TstPSSManager::readingCompletesOnlyEmptyFields()
{
    SFields f;
    f.globalID = gid("complete");
    const QString path = ownPath(QStringLiteral("complete.pss"));
    QVERIFY(record(path, f).saveToFile());

    // Starts empty and sets a few fields to values other than those in the file, so that each
    // check tells whether the value held before or the one in the file won.
    CPSSFile mine = emptyRecord(path);
    mine.m_SpaceName = QStringLiteral("Renamed");
    mine.m_SpaceURL = QStringLiteral("https://new/");
    // The rights are kept as a whole: the result stays 1 and is not joined with the 1089 in the
    // file.
    mine.m_SpaceRights = 1;
    // Both flags are set to the opposite of what the file holds, so the checks at the end fail if
    // the file does not win.
    mine.m_OnlyMeta = false;
    mine.m_OnlyCurrent = true;
    mine.m_LogPageSize = 42;
    QVERIFY(mine.readFromFile());
    QCOMPARE(mine.m_SpaceName, QStringLiteral("Renamed"));
    QCOMPARE(mine.m_SpaceURL, QStringLiteral("https://new/"));
    QCOMPARE(mine.m_SpaceRights, 1u);
    QCOMPARE(mine.m_LogPageSize, 42u);
    // Filled from the file.
    QCOMPARE(mine.m_SpacePassword, f.password);
    QCOMPARE(mine.m_SpaceKey, f.key);
    QCOMPARE(mine.m_GlobalDepotID, f.depotID);
    QCOMPARE(mine.m_VersionCount, f.versionCount);
    // The download mode always comes from the file.
    QCOMPARE(mine.m_OnlyMeta, true);
    QCOMPARE(mine.m_OnlyCurrent, false);
}

// For a record that is being put together, a missing file is no error: readFromFile() answers true
// and leaves the fields as they were. The static overload gives null in the same case, as the next
// test shows.
void TstPSSManager::noFileYetReadsTrue()
{
    SFields f;
    CPSSFile mine = record(ownPath(QStringLiteral("missing.pss")), f);
    QVERIFY(mine.readFromFile());
    QCOMPARE(mine.m_SpaceName, f.spaceName);
    QCOMPARE(mine.m_OnlyMeta, f.onlyMeta);
    QCOMPARE(mine.m_VersionCount, f.versionCount);
}

void TstPSSManager::readingAMissingFileFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << ownPath(QStringLiteral("missing.pss"));
    QTest::newRow("no such folder") << ownPath(QStringLiteral("gone/missing.pss"));
    QTest::newRow("empty path") << QString();
    QTest::newRow("a folder") << pssFolder();
}

void TstPSSManager::readingAMissingFileFails()
{
    // Whoever reads a space access file by its name gets nothing for a name that is no file.
    QFETCH(QString, path);
    // Makes sure the folder exists, so that the row "a folder" meets a real folder even when this
    // test runs alone and nothing has been saved yet.
    QDir().mkpath(pssFolder());
    QVERIFY(!std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(path)));
}

void TstPSSManager::olderFiles_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QByteArray>("depotID");
    QTest::addColumn<quint32>("spaceVersion");
    QTest::addColumn<quint32>("versionCount");
    QTest::addColumn<quint32>("authentication");
    QTest::addColumn<quint32>("logPageSize");

    QTest::newRow("current") << QStringList() << "2.0" << QStringList() << QByteArray("DEP") << 4u << 9u << 2u
                             << 100u;
    // The document still contains the GlobalDepotID element. It is the version attribute that
    // decides, so the element is passed over and the id stays empty.
    QTest::newRow("version 1.0 has no depot id")
        << QStringList() << "1.0" << QStringList {"Old PSS! No GlobalDepotID!"} << QByteArray() << 4u << 9u
        << 2u << 100u;
    // Gives the same empty depot id as version 1.0, but no warning is listed for it.
    QTest::newRow("no version attribute")
        << QStringList() << "" << QStringList() << QByteArray() << 4u << 9u << 2u << 100u;
    // The values that stand in for missing elements: 0xFFFFFFFF for the version count, 1 for the
    // authentication and 2000 for the log page size.
    QTest::newRow("no newer elements")
        << QStringList {"VersionCount", "Authentication", "LogPageSize"} << "2.0"
        << QStringList {"Old PSS! No VersionCount!", "Old PSS! No Authentication!",
               "Old PSS! No LogPageSize!"}
        << QByteArray("DEP") << 4u << 0xFFFFFFFFu << 1u << 2000u;
    // With SpaceVersion alone the file is still accepted, but its 3 is not taken over: the regular
    // version is 0. A file with neither element is refused, see the row "no version at all".
    QTest::newRow("old version element only") << QStringList {"SpaceVersionRegular"} << "2.0" << QStringList()
                                              << QByteArray("DEP") << 0u << 9u << 2u << 100u;
}

void TstPSSManager::olderFiles()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, version);
    QFETCH(QStringList, warnings);
    QFETCH(QByteArray, depotID);
    QFETCH(quint32, spaceVersion);
    QFETCH(quint32, versionCount);
    QFETCH(quint32, authentication);
    QFETCH(quint32, logPageSize);

    QList<QPair<QString, QString>> elements;
    for (const auto &e : currentElements(gid("old")))
        if (!dropped.contains(e.first))
            elements.append(e);
    const QString path = ownPath(QStringLiteral("old.pss"));
    QVERIFY(writeEncrypted(path, documentText(elements, version), m_User));

    // Each expected warning is announced before the read, because one that does not come fails the
    // test.
    for (const QString &w : warnings)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(w)));
    std::unique_ptr<CPSSFile> read(CPSSFile::readFromFile(path));
    QVERIFY(read);
    QCOMPARE(read->m_GlobalSpaceID, gid("old"));
    // The text -1 held in 32 unsigned bits is 0xFFFFFFFF, that is, all rights bits set.
    QCOMPARE(read->m_SpaceRights, 0xFFFFFFFFu); // written signed
    QCOMPARE(read->m_OnlyCurrent, true);
    QCOMPARE(read->m_OnlyMeta, false);
    QCOMPARE(read->m_GlobalDepotID, depotID);
    QCOMPARE(read->m_SpaceVersionRegular, spaceVersion);
    QCOMPARE(read->m_VersionCount, versionCount);
    QCOMPARE(read->m_Authentication, authentication);
    QCOMPARE(read->m_LogPageSize, logPageSize);
}

// Zero counts as not set, so saving leaves the element out and reading treats the file like an
// older one. A zero therefore does not survive the round trip: it comes back as 0xFFFFFFFF for the
// version count and 2000 for the log page size. The authentication of 3 is written and read as
// usual.
void TstPSSManager::zeroCountsAreNotWritten()
{
    SFields f;
    f.globalID = gid("zero");
    f.versionCount = 0;
    f.logPageSize = 0;
    const QString path = ownPath(QStringLiteral("zero.pss"));
    QVERIFY(record(path, f).saveToFile());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Old PSS! No VersionCount!")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Old PSS! No LogPageSize!")));
    std::unique_ptr<CPSSFile> read(CPSSFile::readFromFile(path));
    QVERIFY(read);
    QCOMPARE(read->m_VersionCount, 0xFFFFFFFFu);
    QCOMPARE(read->m_LogPageSize, 2000u);
    QCOMPARE(read->m_Authentication, f.authentication);
}

void TstPSSManager::hostileTextIsNotWritten()
{
    // A name XML cannot carry would give a file that never reads back.
    SFields f;
    f.globalID = gid("hostile");
    // XML 1.0 does not allow the character U+0007, not even in escaped form.
    f.spaceName = QStringLiteral("bell\x07");
    const QString path = ownPath(QStringLiteral("hostile.pss"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to encrypt pss-file")));
    QVERIFY(!record(path, f).saveToFile());
    // A save that fails must not leave an empty or half-written file behind.
    QVERIFY(!QFileInfo::exists(path));
}

void TstPSSManager::malformedFilesRefused_data()
{
    // Names the way malformedFilesRefused() makes the bad file. The column after it holds a part
    // of the warning that the reader has to log for it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("empty") << "empty"
                           << "empty file";
    QTest::newRow("zero bytes") << "zeros"
                                << "null values";
    // The rows for damaged encrypted data ask for nothing closer than "failed to", since the
    // damage may be noticed at different steps of decrypting.
    QTest::newRow("garbage") << "garbage"
                             << "failed to";
    QTest::newRow("truncated") << "truncated"
                               << "failed to";
    QTest::newRow("huge length prefix") << "prefix"
                                        << "failed to";
    QTest::newRow("other user") << "otherUser"
                                << "failed to";
    // The program writes them encrypted only: plain XML is no space access file, whole or not.
    QTest::newRow("plain, not well-formed") << "badXml"
                                            << "not encrypted";
    QTest::newRow("plain, complete") << "plainXml"
                                     << "not encrypted";
    QTest::newRow("no SpaceName") << "drop:SpaceName"
                                  << "pss-file without \"SpaceName\"";
    QTest::newRow("no SpaceKey") << "drop:SpaceKey"
                                 << "pss-file without \"SpaceKey\"";
    QTest::newRow("no SpacePassword") << "drop:SpacePassword"
                                      << "pss-file without \"SpacePassword\"";
    // Both version elements have to go, because a file with one of them is still read.
    QTest::newRow("no version at all") << "drop:SpaceVersionRegular,SpaceVersion"
                                       << "pss-file without \"SpaceVersionRegular\"";
    QTest::newRow("no SpaceRights") << "drop:SpaceRights"
                                    << "pss-file without \"SpaceRights\"";
    QTest::newRow("rights not a number") << "bad:SpaceRights"
                                         << "malformed \"SpaceRights\"";
    QTest::newRow("count not a number") << "bad:VersionCount"
                                        << "malformed \"VersionCount\"";
    // A sealed copy of the backup folder put in the own folder: the person's mistake, refused.
    QTest::newRow("sealed copy") << "sealed"
                                 << "sealed under a pass phrase, none given";
    QTest::newRow("too large") << "large"
                               << "too large";
    QTest::newRow("fifo") << "fifo"
                          << "no regular file";
}

void TstPSSManager::malformedFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    const QString path = ownPath(QStringLiteral("bad.pss"));
    // A complete document that would be accepted if encrypted for m_User. The branches that use it
    // spoil one thing, so the refusal can be traced to that.
    const QByteArray good = documentText(currentElements(gid("bad")), QStringLiteral("2.0"));

    if (kind == QLatin1String("empty")) {
        QVERIFY(writeRaw(path, QByteArray()));
    } else if (kind == QLatin1String("zeros")) {
        QVERIFY(writeRaw(path, QByteArray(64, '\0')));
    } else if (kind == QLatin1String("garbage")) {
        QByteArray bytes;
        // A fixed sequence instead of random bytes, so a failure can be repeated: 11, 48, 85 and
        // so on, cut to eight bits, which makes the eighth 270 - 256 = 14.
        for (int i = 0; i < 300; ++i)
            bytes.append(char((i * 37 + 11) & 0xFF));
        QVERIFY(writeRaw(path, bytes));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(writeEncrypted(path, good, m_User));
        const QByteArray whole = readRaw(path);
        QVERIFY(writeRaw(path, whole.left(whole.size() / 2)));
    } else if (kind == QLatin1String("prefix")) {
        // Read as a big-endian length, the four bytes say 2147483632, while just 40 bytes follow.
        // The reader must refuse this and not believe the length.
        QVERIFY(writeRaw(path, QByteArray("\x7f\xff\xff\xf0", 4) + QByteArray(40, 'A')));
    } else if (kind == QLatin1String("otherUser")) {
        // Properly encrypted, but for another user name, so nothing but the crypter's own result
        // can give it away.
        QVERIFY(writeEncrypted(path, good, QStringLiteral("somebody")));
    } else if (kind == QLatin1String("badXml")) {
        // Cutting the last 20 bytes takes away the closing document tag.
        QVERIFY(writeRaw(path, good.left(good.size() - 20)));
    } else if (kind == QLatin1String("plainXml")) {
        QVERIFY(writeRaw(path, good));
    } else if (kind.startsWith(QLatin1String("drop:")) || kind.startsWith(QLatin1String("bad:"))) {
        // The part after the colon is a list of element names:
        // "drop:SpaceVersionRegular,SpaceVersion" gives two, "bad:SpaceRights" gives one.
        const QStringList tags = kind.mid(kind.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(','));
        QList<QPair<QString, QString>> elements;
        for (auto e : currentElements(gid("bad"))) {
            // Elements not named are kept. A named one is left out for "drop:" and gets the text
            // 12abc for "bad:", which begins with digits, so a reader content with a leading
            // number would accept it.
            if (!tags.contains(e.first))
                elements.append(e);
            else if (kind.startsWith(QLatin1String("bad:")))
                elements.append({e.first, QStringLiteral("12abc")});
        }
        QVERIFY(writeEncrypted(path, documentText(elements, QStringLiteral("2.0")), m_User));
    } else if (kind == QLatin1String("sealed")) {
        SFields sealed;
        sealed.globalID = gid("bad");
        QVERIFY(record(path, sealed)
                    .saveSealedTo(path,
                        CPassPhraseSeal::newKey(
                            QStringLiteral("a phrase"), CPassPhraseSeal::cMinimumIterations)));
    } else if (kind == QLatin1String("large")) {
        // The added spaces alone reach the limit, so the document in front of them puts the file
        // over it. The text is not encrypted either, yet the size is what gets reported.
        QVERIFY(writeRaw(path, good + QByteArray(int(CPSSFile::cMaximumFileSize), ' ')));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading normally waits until somebody opens it for writing, and
        // nobody does here. The kind of file has to be noticed first, or the reader would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    {
        // A file on disk that is none is refused with a Warning: the reader goes on.
        TestSupport::LogCapture log;
        QVERIFY(!std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(path)));
        QVERIFY2(!log.lines(QtWarningMsg).filter(logged).isEmpty(), qPrintable(log.text()));
        // Bad input from disk is a matter for a warning. A critical message from CPSSManager would
        // mean that the file was treated as an error in the program.
        QVERIFY2(
            log.lines(QtCriticalMsg).filter(QStringLiteral("CPSSManager")).isEmpty(), qPrintable(log.text()));
    }

    // The manager skips it and still loads the others.
    SFields f;
    // A sound file next to the bad one, with an id of its own, so the record that is found can be
    // told from the refused one.
    f.globalID = gid("good");
    QVERIFY(record(ownPath(QStringLiteral("good.pss")), f).saveToFile());
    CPSSManager manager;
    // Loading as a whole succeeds although one of the files was refused.
    QVERIFY(manager.loadInPSSFiles());
    const QList<const CPSSFile *> own = ownRecords(manager);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first()->m_GlobalSpaceID, f.globalID);
}

void TstPSSManager::loadSkipsWhatIsNoSpaceAccessFile()
{
    SFields f;
    f.globalID = gid("target");
    const QString target = ownPath(QStringLiteral("target.pss"));
    // The target is saved first so that the link made next leads to a valid file: it is then
    // skipped for being a link and not for pointing nowhere.
    QVERIFY(record(target, f).saveToFile());
    // A link to a valid file and a folder holding one are not walked into.
    QVERIFY(QFile::link(target, ownPath(QStringLiteral("link.pss"))));
    const QString sub = ownPath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(sub));
    f.globalID = gid("nested");
    QVERIFY(record(sub + QStringLiteral("/nested.pss"), f).saveToFile());
    // Any name is a candidate, hidden ones too.
    f.globalID = gid("hidden");
    // The name begins with a dot and has no .pss ending, so neither of these keeps a file from
    // being loaded.
    const QString hidden = pssFolder() + QLatin1Char('.') + m_User + QStringLiteral("hidden");
    QVERIFY(record(hidden, f).saveToFile());

    CPSSManager manager;
    QVERIFY(manager.loadInPSSFiles());
    // ownRecords() cannot be used here: it goes by file names that begin with the user name, and
    // the hidden one begins with a dot. The ids are compared instead.
    QStringList ids;
    for (const CPSSFile *file : manager.files())
        if (file->m_GlobalSpaceID.startsWith(gid("")))
            ids << file->m_GlobalSpaceID;
    ids.sort();
    // The list also shows that nothing was loaded twice: following the link would add the target
    // id a second time, and walking into the folder would add the nested one.
    QCOMPARE(ids, QStringList({gid("hidden"), gid("target")}));
    // init() removes files whose names begin with the user name, so the folder and the file with
    // the leading dot have to be removed here.
    QVERIFY(QDir(sub).removeRecursively());
    QVERIFY(QFile::remove(hidden));
}

void TstPSSManager::findUpdateDelete()
{
    QVERIFY(m_Fixture->clear());
    WatchDogTest::SSpace s;
    s.name = QStringLiteral("pssspace");
    s.globalId = gid("space").toLatin1();
    s.columns.insert(QStringLiteral("URL"), QStringLiteral("depot.example/moved/"));
    s.columns.insert(QStringLiteral("DepotType"), 3);
    QVERIFY(WatchDogTest::addSpace(*m_Fixture, s));
    m_Controller->onInitModel();
    unsigned int spaceID = 0;
    QString url;
    QVERIFY(CExternalSpaceController::instance()->getSpaceIDByGlobalID(gid("space"), spaceID));
    // The address is asked from the controller and not written out by hand, so the later
    // comparison follows whatever form the controller gives it.
    QVERIFY(CExternalSpaceController::instance()->getSpaceURLForSpace(spaceID, url));

    SFields f;
    f.globalID = gid("space");
    const QString spacePath = ownPath(QStringLiteral("a.pss"));
    QVERIFY(record(spacePath, f).saveToFile());
    f.globalID = gid("other");
    const QString otherPath = ownPath(QStringLiteral("b.pss"));
    QVERIFY(record(otherPath, f).saveToFile());

    CPSSManager manager;
    QString found;
    QVERIFY(!manager.findPSSForSpace(gid("space"), found)); // nothing loaded yet
    QVERIFY(manager.loadInPSSFiles());

    // Global ids match without regard to letter case.
    QVERIFY(manager.findPSSForSpace(gid("space").toLower(), found));
    QCOMPARE(found, spacePath);
    QVERIFY(manager.findPSSForSpace(gid("other"), found));
    QCOMPARE(found, otherPath);
    // A look-up that fails must leave the output argument as it was, hence a value that can be
    // recognised.
    found = QStringLiteral("unchanged");
    QVERIFY(!manager.findPSSForSpace(gid("none"), found));
    QCOMPARE(found, QStringLiteral("unchanged"));

    // Finds the record by its id, takes the current address of that space from the controller and
    // rewrites the file. The checks below see to it that the password is still there and the file
    // is still private.
    QVERIFY(manager.updateSpaceURLByGlobalSpaceID(gid("space").toLower()));
    std::unique_ptr<CPSSFile> updated(CPSSFile::readFromFile(spacePath));
    QVERIFY(updated);
    QCOMPARE(updated->m_SpaceURL, url);
    QCOMPARE(updated->m_SpacePassword, f.password);
    QCOMPARE(TestSupport::fileMode(spacePath), 0600);
    QVERIFY(!manager.updateSpaceURLByGlobalSpaceID(gid("none")));

    QVERIFY(!manager.deletePSSFileByGlobalSpaceID(gid("none")));
    QVERIFY(manager.deletePSSFileByGlobalSpaceID(gid("other").toLower()));
    QVERIFY(!QFileInfo::exists(otherPath));
    QVERIFY(QFileInfo::exists(spacePath));
    // The record stays; deleting its file again fails with a log.
    QVERIFY(manager.findPSSForSpace(gid("other"), found));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not delete")));
    QVERIFY(!manager.deletePSSFileByGlobalSpaceID(gid("other")));
}

// The record is known to the manager, but the emptied data base has no space with that id. The
// update then has no address to write: it gives false, and the file must stay the same byte for
// byte.
void TstPSSManager::updateOfUnknownSpaceKeepsTheFile()
{
    QVERIFY(m_Fixture->clear());
    m_Controller->onInitModel();
    SFields f;
    f.globalID = gid("gone");
    const QString path = ownPath(QStringLiteral("gone.pss"));
    QVERIFY(record(path, f).saveToFile());
    const QByteArray before = readRaw(path);

    CPSSManager manager;
    QVERIFY(manager.loadInPSSFiles());
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("no space for the space access file")));
    QVERIFY(!manager.updateSpaceURLByGlobalSpaceID(gid("gone")));
    QCOMPARE(readRaw(path), before);
}

void TstPSSManager::backupCopiesArePrivateAndKept()
{
    // The settings file is the shared one of the test server's user folder:
    // the backup paths are set for this test alone and removed again.
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    // The test relies on no backup being set up in the shared settings. This check comes before
    // anything is changed, so stopping here leaves them alone.
    QVERIFY(!settings->doBackupSpaceFiles());
    TestSupport::TempDir dir;
    const QString backup = dir.filePath(QStringLiteral("pssbackup"));
    QVERIFY(QDir().mkpath(backup));
    // Gives the folder mode 0750, so that the 0700 found later is known to come from saving.
    QVERIFY(QFile::setPermissions(backup,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup));
    settings->setDepotFilesPath(dir.filePath(QStringLiteral("depots")));
    settings->setPSSFilesPath(backup);
    // A failing QVERIFY returns from the function at once, so the paths are put back in a
    // destructor that runs on every way out. It is declared after dir and therefore runs before
    // the temporary folder is removed.
    struct SRestore
    {
        CIniFileSettings *settings;
        ~SRestore()
        {
            settings->setPSSFilesPath(QString());
            settings->setDepotFilesPath(QString());
            settings->flushSettings();
        }
    } restore {settings};
    QVERIFY(settings->doBackupSpaceFiles());

    SFields f;
    f.globalID = gid("backup");
    const QString path = ownPath(QStringLiteral("backup.pss"));
    const QString copy = backup + QLatin1Char('/') + QFileInfo(path).fileName();
    // Without the key of a pass phrase chosen for the folder nothing is carried there at all.
    QVERIFY(record(path, f).saveToFile());
    QVERIFY(!QFileInfo::exists(copy));

    // With one, the copy is sealed under it: the built-in secrets and the user name do not open it.
    const QString phrase = QStringLiteral("a phrase of mine");
    settings->setPSSBackupKey(CPassPhraseSeal::newKey(phrase, CPassPhraseSeal::cMinimumIterations));
    QVERIFY(record(path, f).saveToFile());
    QCOMPARE(TestSupport::fileMode(copy), 0600);
    QCOMPARE(TestSupport::fileMode(backup), 0700);
    QVERIFY(CPassPhraseSeal::isSealed(readRaw(copy)));
    QVERIFY(!std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(copy)));
    QByteArray content;
    // A wrong pass phrase has a result of its own, so a caller can tell it from other reasons for
    // not opening.
    QCOMPARE(CPassPhraseSeal::open(readRaw(copy), QStringLiteral("another phrase"), 1 << 20, content),
        CPassPhraseSeal::eWrongPassPhrase);
    QCOMPARE(CPassPhraseSeal::open(readRaw(copy), phrase, 1 << 20, content), CPassPhraseSeal::eOpened);
    CPSSFile::TReadFailure failure;
    // The opened content is ordinary access file XML, so a copy can be read back with the pass
    // phrase alone, without the user name it was saved under.
    std::unique_ptr<CPSSFile> carried(CPSSFile::fromXml(copy, content, failure));
    QVERIFY(carried);
    QCOMPARE(carried->m_GlobalSpaceID, f.globalID);
    QCOMPARE(carried->m_SpaceKey, f.key);
    QCOMPARE(carried->m_SpacePassword, f.password);

    // An earlier copy made as it was (this device's own format) gives way to the sealed one.
    QVERIFY(writeRaw(copy, readRaw(path)));
    QVERIFY(record(path, f).saveToFile());
    QVERIFY(CPassPhraseSeal::isSealed(readRaw(copy)));

    // A file of that name that is no copy of an access file is kept as it is.
    QVERIFY(writeRaw(copy, "kept"));
    // Changes what would be written, so a copy that was replaced after all could not look the same
    // by chance. Saving still succeeds when the copy is held back.
    f.spaceName = QStringLiteral("Changed");
    QVERIFY(record(path, f).saveToFile());
    QCOMPARE(readRaw(copy), QByteArray("kept"));

    // A missing backup folder does not fail the write.
    QVERIFY(QDir(backup).removeRecursively());
    // The access file itself comes first: a backup that cannot be made is logged and the save
    // still gives true.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("space access folder missing")));
    QVERIFY(record(path, f).saveToFile());
}

void TstPSSManager::builtInSecretsAreSettings()
{
    const CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    // The salt must be exactly ten lower-case letters; the anchors at both ends rule out anything
    // longer.
    QVERIFY(QRegularExpression(QStringLiteral("^[a-z]{10}$"))
                .match(QString::fromLatin1(settings->getPasswordSalt()))
                .hasMatch());
    QCOMPARE(QV2GlobalData()->getQuorvexMasterPassPhrase().toLatin1(), settings->getMasterPassPhrase());
    // Needed beside the comparison above, which two empty values would pass as well.
    QVERIFY(!settings->getMasterPassPhrase().isEmpty());
}

// Makes the main function that runs the slots. The include after it is needed because the class
// with Q_OBJECT is defined in a source file, so its generated code has to be compiled in here.
QTEST_MAIN(TstPSSManager)
#include "tst_pssmanager.moc"

// The start-up file on its own: named accessors, the document's keys, and the
// main file with its backup (damaged, missing, not writable, newer backup).
#include "IniFile/CXMLStartupReaderWriter.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <memory>

// Pointers to the named accessors, so that accessors() can run one test body over a table of
// getter and setter pairs.
typedef QString (CXMLStartupReaderWriter::*StartupGetter)() const;
typedef void (CXMLStartupReaderWriter::*StartupSetter)(const QString &);
// QTest passes row values between the _data slot and the test through the meta-type system.
// Without these two declarations, addColumn() and QFETCH would not compile for the pointer types.
Q_DECLARE_METATYPE(StartupGetter)
Q_DECLARE_METATYPE(StartupSetter)

namespace {

// Builds a hash with an entry for every key the class lists. Each value is derived from its key,
// for example "value of DEVICEID" under DEVICEID, so a value that ends up under the wrong key is
// noticed. The email is the caller's choice and is the marker by which the tests tell one saved
// set from another.
QHash<QString, QString> fullSettings(const QString &email)
{
    QHash<QString, QString> settings;
    const QStringList keys = CXMLStartupReaderWriter::keys();
    for (const QString &key : keys)
        settings.insert(key, QStringLiteral("value of ") + key);
    // Replaces the value the loop generated for this key, so the hash still has one entry per key.
    settings.insert(QStringLiteral("USEREMAIL"), email);
    return settings;
}

} // namespace

// All tests work on one shared instance and one pair of paths. initTestCase() sets the paths once,
// and init() brings files and settings back to empty before each test, so the tests do not depend
// on each other's results.
class TestStartupFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void accessors_data();
    void accessors();
    void roundTripWithBackup();
    void documentKeys();
    void handWrittenPlainFile();
    void mainMissing();
    void mainDamaged();
    void mainDamagedNoBackup();
    void neitherPresent();
    void mainNotWritable();

private:
    CXMLStartupReaderWriter *rw() const { return CXMLStartupReaderWriter::instance(); }
    QString m_Main;
    QString m_Backup;
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestStartupFile::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    m_Main = m_Dir->filePath(QStringLiteral("user/startUp.xml"));
    m_Backup = m_Dir->filePath(QStringLiteral("user/startUp.xml.old"));
    // Makes just the folder. The two files must stay absent, since the tests decide for themselves
    // which of them exists.
    QVERIFY(QDir().mkpath(QFileInfo(m_Main).path()));
    rw()->setFileName(m_Main);
    rw()->setBackupFileName(m_Backup);
    QCOMPARE(rw()->getFileName(), m_Main);
    QCOMPARE(rw()->getBackupFileName(), m_Backup);
}

// Runs before every test function and every data row. The results of remove() are ignored because
// a file that is already absent is the wanted state.
void TestStartupFile::init()
{
    QFile::remove(m_Main);
    QFile::remove(m_Backup);
    // The instance outlives a test. Without this, the values of one accessors() row would still be
    // there in the next and its first check for an empty answer would fail.
    rw()->setSettings(QHash<QString, QString>());
}

// One row per named accessor, named after its key so that a failure points at the accessor. A new
// accessor needs a row here and its key in documentKeys().
void TestStartupFile::accessors_data()
{
    QTest::addColumn<StartupGetter>("getter");
    QTest::addColumn<StartupSetter>("setter");
    QTest::addColumn<QString>("key");
    typedef CXMLStartupReaderWriter R;
    const QList<std::tuple<StartupGetter, StartupSetter, const char *>> rows = {
        {&R::getDeviceName, &R::setDeviceName, "DEVICENAME"}, {&R::getDeviceID, &R::setDeviceID, "DEVICEID"},
        {&R::getUserName, &R::setUserName, "USERNAME"}, {&R::getUserEmail, &R::setUserEmail, "USEREMAIL"},
        {&R::getUserID, &R::setUserID, "USERID"}, {&R::getMD5Passwd, &R::setMD5Passwd, "MD5PASSWD"},
        {&R::getSHA256Passwd, &R::setSHA256Passwd, "SHA256PASSWD"},
        {&R::getGlobalDeviceID, &R::setGlobalDeviceID, "GlobalDeviceID"},
        {&R::getRegServerName, &R::setRegServerName, "REGSERVERNAME"},
        {&R::getRegServerUrl, &R::setRegServerUrl, "REGSERVERURL"},
        {&R::getRegServerPath, &R::setRegServerPath, "REGSERVERPATH"},
        {&R::getUpdateAvailable, &R::setUpdateAvailable, "UPDATEAVAILABLE"},
        {&R::getDistributor, &R::setDistributor, "DISTRIBUTOR"}};
    for (const auto &row : rows)
        QTest::addRow("%s", std::get<2>(row))
            << std::get<0>(row) << std::get<1>(row) << QString::fromLatin1(std::get<2>(row));
}

void TestStartupFile::accessors()
{
    QFETCH(StartupGetter, getter);
    QFETCH(StartupSetter, setter);
    QFETCH(QString, key);

    // init() has just emptied the settings, so a key that is absent must be answered with an empty
    // string.
    QCOMPARE((rw()->*getter)(), QString());
    // Every key is filled before the setter runs, so that a write to the wrong key would overwrite
    // a known value and show up below.
    rw()->setSettings(fullSettings(QStringLiteral("mail")));
    (rw()->*setter)(QStringLiteral("  new value\t"));
    // Stored as given, answered without the white space around it.
    QCOMPARE(rw()->getSettings().value(key), QStringLiteral("  new value\t"));
    QCOMPARE((rw()->*getter)(), QStringLiteral("new value"));
    // No other key is touched.
    const QHash<QString, QString> after = rw()->getSettings();
    const QHash<QString, QString> before = fullSettings(QStringLiteral("mail"));
    for (auto i = before.constBegin(); i != before.constEnd(); ++i) {
        if (i.key() != key)
            QCOMPARE(after.value(i.key()), i.value());
    }
    // The key used by the accessor must be one of the document's keys, and must be listed once: 0
    // would mean it is not part of the document, 2 a duplicate.
    QCOMPARE(CXMLStartupReaderWriter::keys().count(key), 1);
}

// Saves a set that differs from the key list on purpose, with blanks around the email, one unknown
// key and one key missing, and checks what a load makes of it.
void TestStartupFile::roundTripWithBackup()
{
    QHash<QString, QString> settings = fullSettings(QStringLiteral("  anna@example.org  "));
    settings.insert(QStringLiteral("NOTAKEY"), QStringLiteral("dropped"));
    settings.remove(QStringLiteral("REGSERVERPATH"));
    rw()->setSettings(settings);
    QVERIFY(rw()->saveData());
    QCOMPARE(TestSupport::fileMode(m_Main), 0600);
    const QByteArray bytes = TestSupport::readFile(m_Main);
    // Neither a value nor a key name can be read in the saved bytes, so the file is not written as
    // plain XML, although handWrittenPlainFile() shows that plain XML is accepted on loading.
    QVERIFY(!bytes.contains("anna@example.org"));
    QVERIFY(!bytes.contains("MD5PASSWD"));
    // An older backup is replaced by a copy of the main file.
    QVERIFY(TestSupport::writeFile(m_Backup, QByteArray("older backup")));

    // Memory is emptied so that the values checked below must come from the file.
    rw()->setSettings(QHash<QString, QString>());
    QVERIFY(rw()->loadData());
    QCOMPARE(rw()->getUserEmail(), QStringLiteral("anna@example.org"));
    // The setters keep surrounding white space in the hash, but after a save and a load the stored
    // value itself is trimmed, not just the getter's answer.
    QCOMPARE(rw()->getSettings().value(QStringLiteral("USEREMAIL")), QStringLiteral("anna@example.org"));
    QCOMPARE(rw()->getRegServerPath(), QString());
    // A key missing at save time comes back with an empty value, while an unknown key is dropped.
    // The saved hash also had 13 entries (13 + 1 - 1), so the size alone would not show the
    // difference.
    QVERIFY(rw()->getSettings().contains(QStringLiteral("REGSERVERPATH")));
    QVERIFY(!rw()->getSettings().contains(QStringLiteral("NOTAKEY")));
    QCOMPARE(rw()->getSettings().size(), 13);
    // The backup was overwritten with other text after saveData(), so it is the successful load
    // that copies the main file to it, with the same file mode.
    QCOMPARE(TestSupport::readFile(m_Backup), bytes);
    QCOMPARE(TestSupport::fileMode(m_Backup), 0600);
}

void TestStartupFile::documentKeys()
{
    // QStringList compares item by item, so a changed order fails here as well as a missing or
    // additional key.
    QCOMPARE(CXMLStartupReaderWriter::keys(),
        QStringList({QStringLiteral("DEVICENAME"), QStringLiteral("DEVICEID"), QStringLiteral("USERNAME"),
            QStringLiteral("USEREMAIL"), QStringLiteral("USERID"), QStringLiteral("MD5PASSWD"),
            QStringLiteral("SHA256PASSWD"), QStringLiteral("GlobalDeviceID"), QStringLiteral("REGSERVERNAME"),
            QStringLiteral("REGSERVERURL"), QStringLiteral("REGSERVERPATH"),
            QStringLiteral("UPDATEAVAILABLE"), QStringLiteral("DISTRIBUTOR")}));
}

void TestStartupFile::handWrittenPlainFile()
{
    // An older file: no DISTRIBUTOR element, and one the program never wrote.
    QVERIFY(TestSupport::writeFile(m_Main,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><anything>"
                   "<USERNAME> anna </USERNAME><USERID>7</USERID>"
                   "<EXTRA>x</EXTRA></anything>")));
    // An announced message that does not appear fails the test, so this line also checks that the
    // warning is given. A missing element is no reason to refuse the file: the load below still
    // succeeds.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tag \"DISTRIBUTOR\" not found")));
    QVERIFY(rw()->loadData());
    QCOMPARE(rw()->getUserName(), QStringLiteral("anna"));
    QCOMPARE(rw()->getUserID(), QStringLiteral("7"));
    QCOMPARE(rw()->getDistributor(), QString());
    QVERIFY(!rw()->getSettings().contains(QStringLiteral("EXTRA")));
}

void TestStartupFile::mainMissing()
{
    rw()->setSettings(fullSettings(QStringLiteral("backup@example.org")));
    QVERIFY(rw()->saveData());
    // Leaves a valid backup and no main file. The rename needs the target name to be free, which
    // init() has seen to.
    QVERIFY(QFile::rename(m_Main, m_Backup));
    rw()->setSettings(QHash<QString, QString>());
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("no startup settings found, trying to load backup ...")));
    // This is the init() of the settings object, not the test slot of that name. It reads the
    // backup and also writes the main file anew from it.
    QVERIFY(rw()->init());
    QCOMPARE(rw()->getUserEmail(), QStringLiteral("backup@example.org"));
    QCOMPARE(TestSupport::readFile(m_Main), TestSupport::readFile(m_Backup));
    QCOMPARE(TestSupport::fileMode(m_Main), 0600);
}

void TestStartupFile::mainDamaged()
{
    rw()->setSettings(fullSettings(QStringLiteral("good@example.org")));
    QVERIFY(rw()->saveData());
    // The load is what creates the backup, as in roundTripWithBackup(). Without it there would be
    // nothing to recover from below.
    QVERIFY(rw()->loadData());
    const QByteArray good = TestSupport::readFile(m_Main);
    QVERIFY(TestSupport::writeFile(m_Main, good.left(good.size() / 2)));

    // Memory gets a different email, so finding the good one afterwards proves that it was read
    // from the backup.
    rw()->setSettings(fullSettings(QStringLiteral("memory@example.org")));
    QVERIFY(rw()->loadData());
    QCOMPARE(rw()->getUserEmail(), QStringLiteral("good@example.org"));
    QCOMPARE(TestSupport::readFile(m_Main), good);
    QCOMPARE(TestSupport::readFile(m_Backup), good);
}

void TestStartupFile::mainDamagedNoBackup()
{
    QVERIFY(TestSupport::writeFile(m_Main, QByteArray(64, '\x7f')));
    rw()->setSettings(fullSettings(QStringLiteral("memory@example.org")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to load file:")));
    QVERIFY(!rw()->loadData());
    // A file that is present but cannot be read empties the settings, whereas neitherPresent()
    // shows that they are kept when there is no file. The damaged file is not copied to the backup
    // either.
    QVERIFY(rw()->getSettings().isEmpty());
    QVERIFY(!QFileInfo::exists(m_Backup));
}

void TestStartupFile::neitherPresent()
{
    rw()->setSettings(fullSettings(QStringLiteral("kept@example.org")));
    QVERIFY(!rw()->loadData());
    QCOMPARE(rw()->getUserEmail(), QStringLiteral("kept@example.org"));
}

void TestStartupFile::mainNotWritable()
{
    rw()->setSettings(fullSettings(QStringLiteral("old@example.org")));
    QVERIFY(rw()->saveData());
    // Gives the backup the older content, so that the comparison after the failed save shows
    // whether the backup was rewritten.
    QVERIFY(rw()->loadData());
    const QByteArray older = TestSupport::readFile(m_Main);

    // A folder stands where the main file goes that cannot be set aside either (a mount point): the
    // save lands in the backup file and still reports failure.
    QVERIFY(QFile::remove(m_Main));
    {
        // Lives in a block of its own so that the obstacle is gone before the main file is put
        // back.
        TestSupport::SmallDisk obstacle(m_Main, 1024 * 1024);
        if (!obstacle.isValid())
            QSKIP(qPrintable(obstacle.skipReason()));
        rw()->setSettings(fullSettings(QStringLiteral("new@example.org")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("error saving file: \".*startUp.xml\"")));
        QVERIFY(!rw()->saveData());
    }
    QVERIFY(TestSupport::readFile(m_Backup) != older);

    // The older main file is back (dated before the backup): the newer backup
    // wins and the main file becomes its copy.
    QVERIFY(QDir(m_Main).removeRecursively());
    QVERIFY(TestSupport::writeFile(m_Main, older));
    QFile main(m_Main);
    QVERIFY(main.open(QIODevice::ReadWrite));
    // The main file was written after the backup and would count as the newer one. Setting it 60
    // seconds back makes the order clear even where file times are coarse. The file has to be open
    // for setFileTime().
    QVERIFY(
        main.setFileTime(QFileInfo(m_Backup).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    main.close();
    rw()->setSettings(QHash<QString, QString>());
    QVERIFY(rw()->loadData());
    QCOMPARE(rw()->getUserEmail(), QStringLiteral("new@example.org"));
    QCOMPARE(TestSupport::readFile(m_Main), TestSupport::readFile(m_Backup));

    // Loaded again, nothing changes.
    QVERIFY(rw()->loadData());
    QCOMPARE(rw()->getUserEmail(), QStringLiteral("new@example.org"));
}

QTEST_GUILESS_MAIN(TestStartupFile)
#include "tst_startupfile.moc"

// Global data objects on resources folders of their own: portable layouts,
// marker and distributor files, version file, and the language choice while
// no language source is registered.
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"

#include <QtTest>

#include <memory>

// Builds a separate object for each case instead of using the process-wide one, because the layout
// is decided during construction and could not be tried out several times on a single object.
class TestGlobalDataPortable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // init() and cleanup() run around each data row as well, so marker files of one row cannot
    // influence the next.
    void init();
    void cleanup();

    void layouts_data();
    void layouts();
    void markersInWorkingDirectoryIgnored();
    void distributor_data();
    void distributor();
    void installTypeAndVersion();
    void languageWithoutSource();

private:
    std::unique_ptr<CGlobalData> make();

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Ends in a slash, so that marker names can be appended directly.
    QString m_Resources;
};

void TestGlobalDataPortable::initTestCase()
{
    // The shared settings file lives in a private home folder.
    static TestSupport::TempDir home;
    // The folder object is static and so outlasts this function; objects without a portable marker
    // still put their user folder there. HOME has to be set before the first object is made.
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void TestGlobalDataPortable::init()
{
    m_Dir.reset(new TestSupport::TempDir);
    // Deep enough for "../../Data/" to stay inside the temporary folder: from
    // stick/Quorvex/Resources/ it leads to stick/Data/.
    m_Resources = m_Dir->filePath(QStringLiteral("stick/Quorvex/Resources/"));
    QVERIFY(QDir().mkpath(m_Resources));
}

void TestGlobalDataPortable::cleanup()
{
    m_Dir.reset();
}

// The constructor reads the marker files, so a test has to write them before calling this.
std::unique_ptr<CGlobalData> TestGlobalDataPortable::make()
{
    CGlobalDataOptions options;
    options.resourcesDirectory = m_Resources;
    return std::unique_ptr<CGlobalData>(new CGlobalData(options));
}

void TestGlobalDataPortable::layouts_data()
{
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QString>("userRelative"); // to the resources folder
    QTest::newRow("portable apps") << QStringList {QStringLiteral("PORTABLE_APPS")} << "../../Data/";
    // With both markers present PORTABLE_APPS decides, so the data goes to ../../Data/ and not
    // into the resources folder.
    QTest::newRow("both: portable apps wins")
        << QStringList {QStringLiteral("PORTABLE_APPS"), QStringLiteral("USB")} << "../../Data/";
    // Nothing is appended, so user folder and resources folder are the same.
    QTest::newRow("usb") << QStringList {QStringLiteral("USB")} << "";
}

void TestGlobalDataPortable::layouts()
{
    QFETCH(QStringList, markers);
    QFETCH(QString, userRelative);
    // The files are empty: only their presence counts.
    for (const QString &m : markers)
        QVERIFY(TestSupport::writeFile(m_Resources + m, QByteArray()));

    auto data = make();
    const QString user = m_Resources + userRelative;
    QVERIFY(data->runsOnRemovableDevice());
    QCOMPARE(data->workingDirectory(), m_Resources);
    QCOMPARE(data->getUserAppPath(), user); // kept as composed, "../" and all
    QCOMPARE(data->dataDirectory(), user);
    QCOMPARE(data->localLogsFolder(true), user + QStringLiteral("logs/"));
    QCOMPARE(data->localPidFolder(true), user + QStringLiteral("pid/"));
    // Asking for the full path must not create the folder either; the check for "mysql" further
    // down comes after this call.
    QCOMPARE(data->getMysqlDataPathUser(true), user + QStringLiteral("mysql/data/"));
    QCOMPARE(data->localMediaFileFolder(true), user + QStringLiteral("media/LEER/"));
    QCOMPARE(data->localCompressionFilterFile(true), m_Resources + QStringLiteral("compFilters.txt"));
    // Of these only the logs and media folders were asked for above, so the others must come from
    // construction.
    for (const char *folder :
        {"logs", "temp", "logsForSend", "pss", "transferOut", "transferIn", "dbBackup", "media/LEER"})
        QVERIFY2(QFileInfo(user + QLatin1String(folder)).isDir(), folder);
    // The database server makes its own folders.
    QVERIFY(!QFileInfo::exists(user + QStringLiteral("mysql")));

    // The start-up file goes with the portable user folder.
    data->setLocalUserName(QStringLiteral("stick"));
    QVERIFY(data->saveStartupSettings());
    QVERIFY(QFileInfo::exists(user + QStringLiteral("startUp.xml")));
}

void TestGlobalDataPortable::markersInWorkingDirectoryIgnored()
{
    const QString cwd = QDir::currentPath();
    const QString decoy = m_Dir->filePath(QStringLiteral("decoy"));
    QVERIFY(TestSupport::writeFile(decoy + QStringLiteral("/PORTABLE_APPS"), QByteArray()));
    QVERIFY(TestSupport::writeFile(decoy + QStringLiteral("/USB"), QByteArray()));
    // The decoy is the current folder only while the object is built. It is left again before the
    // checks, so that a failure cannot leave the process in a folder that cleanup() removes.
    QVERIFY(QDir::setCurrent(decoy));
    auto data = make();
    QVERIFY(QDir::setCurrent(cwd));
    QVERIFY(!data->runsOnRemovableDevice());
    QCOMPARE(data->getUserAppPath(), QDir::homePath() + QStringLiteral("/.qv2/"));
}

// The content is trimmed and put in upper case, and is used if it then has at most five characters
// and cannot change the path. Otherwise the code is LEER.
void TestGlobalDataPortable::distributor_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code");
    QTest::newRow("missing") << false << QByteArray() << "LEER";
    QTest::newRow("lower case with blanks") << true << QByteArray("  abc \n") << "ABC";
    QTest::newRow("five") << true << QByteArray("abcde") << "ABCDE";
    // One character too many rejects the whole code; it is not cut to ABCDE.
    QTest::newRow("six letters") << true << QByteArray("abcdef") << "LEER";
    QTest::newRow("empty") << true << QByteArray() << "LEER";
    // The size is given because the array would otherwise end at the zero byte: 2 letters, the
    // zero and 8 more make 11. Only the part before the zero counts, so the length limit is
    // applied to "xy".
    QTest::newRow("cut at zero byte") << true << QByteArray("xy\0zzzzzzzz", 11) << "XY";
    // Exactly five characters, so the length limit lets it through and only the check of the
    // content stops it.
    QTest::newRow("leaves the media folder") << true << QByteArray("../..") << "LEER";
    QTest::newRow("separator") << true << QByteArray("a/b") << "LEER";
}

void TestGlobalDataPortable::distributor()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    // Makes the resources folder the user folder too, which is why the media folder is looked for
    // below m_Resources at the end.
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("USB"), QByteArray()));
    if (present)
        QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("DISTRIBUTOR"), content));
    auto data = make();
    QCOMPARE(data->getDistributor(), code);
    QCOMPARE(data->localMediaFileFolder(false), QStringLiteral("media/%1/").arg(code));
    QVERIFY(QFileInfo(m_Resources + QStringLiteral("media/") + code).isDir());
}

void TestGlobalDataPortable::installTypeAndVersion()
{
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("USB"), QByteArray()));
    {
        auto data = make();
        QCOMPARE(data->getLinuxInstallType(), QString());
        QCOMPARE(data->getProgramVersion(), QStringLiteral("xxx"));
    }
    // Written only after the first object is gone, so the same folder shows both cases: without
    // the files an empty type and the version "xxx", with them the values below.
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("INSTALLTYPE"), QByteArray(" deb \n")));
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("VERSION"), QByteArray("3.1.7\n")));
    auto data = make();
    QCOMPARE(data->getLinuxInstallType(), QStringLiteral("deb"));
    // The last part is filled up to three digits, so 3.1.7 becomes 3.1.007; the line break at the
    // end of the file is dropped.
    QCOMPARE(data->getProgramVersion(), QStringLiteral("3.1.007"));
    // Read once: a later change of the file is not seen.
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("VERSION"), QByteArray("4.0.0")));
    QCOMPARE(data->getProgramVersion(), QStringLiteral("3.1.007"));
}

void TestGlobalDataPortable::languageWithoutSource()
{
    // The settings layer knows no translations of its own: English, and no
    // list, whatever marker the user folder holds.
    auto data = make();
    // There is no portable marker here, so this is ~/.qv2/ in the private home folder. The file
    // named "de" must not switch the language by itself.
    QVERIFY(TestSupport::writeFile(data->getUserAppPath() + QStringLiteral("de"), QByteArray()));
    QCOMPARE(data->getSelectedLanguage(), QStringLiteral("en"));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    QCOMPARE(CGlobalData::getLanguages(), (QMap<QString, QString>()));
}

QTEST_GUILESS_MAIN(TestGlobalDataPortable)
#include "tst_globaldata_portable.moc"

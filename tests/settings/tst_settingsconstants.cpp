// The fixed texts of the settings classes: INI group and key names, the file
// and folder names of the global data.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <memory>

// Pins down texts that stored data depends on: a renamed INI key or file name would compile
// without complaint, but values already written under the old one would no longer be found.
class TestSettingsConstants : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void texts_data();
    void texts();
    void socketApiFolders();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestSettingsConstants::initTestCase()
{
    // QtTest runs this before texts_data(), which already asks the global data for names, so the
    // home is redirected by then.
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
}

void TestSettingsConstants::texts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    typedef CIniFileSettings S;
    const CGlobalData *data = QV2GlobalData();
    // Each row holds the row name, the actual text and the expected one. The last three rows take
    // their text from getters of the global data; false yields the bare "logs_backup/" without a
    // folder in front.
    const QList<std::tuple<const char *, QString, const char *>> rows = {
        {"C_QUORVEX_APP_PATH", S::C_QUORVEX_APP_PATH, "Quorvex"},
        {"C_QUORVEX_USB_APPDATA_PATH", S::C_QUORVEX_USB_APPDATA_PATH, "QuorvexData"},
        {"C_GROUP_PROXY_SETTINGS", S::C_GROUP_PROXY_SETTINGS, "ProxySettings"},
        {"C_GROUP_PROXY_SETTINGS_HOST", S::C_GROUP_PROXY_SETTINGS_HOST, "Host"},
        {"C_GROUP_PROXY_SETTINGS_PASSW", S::C_GROUP_PROXY_SETTINGS_PASSW, "PassW"},
        {"C_GROUP_PROXY_SETTINGS_PORT", S::C_GROUP_PROXY_SETTINGS_PORT, "Port"},
        {"C_GROUP_PROXY_SETTINGS_TYPE", S::C_GROUP_PROXY_SETTINGS_TYPE, "Type"},
        {"C_GROUP_PROXY_SETTINGS_NAME", S::C_GROUP_PROXY_SETTINGS_NAME, "UserName"},
        {"C_GROUP_USER_PROFILE_SETTINGS", S::C_GROUP_USER_PROFILE_SETTINGS, "UserProfile"},
        {"C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME", S::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, "Firstname"},
        {"C_GROUP_USER_PROFILE_SETTINGS_LASTNAME", S::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME, "Lastname"},
        {"C_GROUP_USER_PROFILE_SETTINGS_EMAIL", S::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, "Email"},
        {"C_GROUP_USER_PROFILE_SETTINGS_PHONE", S::C_GROUP_USER_PROFILE_SETTINGS_PHONE, "Phone"},
        {"C_GROUP_USER_PROFILE_SETTINGS_MOBILE", S::C_GROUP_USER_PROFILE_SETTINGS_MOBILE, "Mobile"},
        {"C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS", S::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS,
            "Miscellaneous"},
        {"C_LOG_BACKUP_FOLDER", data->getLogsBackupFolder(false), "logs_backup/"},
        {"C_WEBDAV_XML_FILENAME", data->getWebDAVXMLFileName(), "WebDAVSettings.xml"},
        {"C_WEBDAV_USER_XML_FILENAME", data->getWebDAVUserXMLFileName(), "WebDAVUserSettings.xml"}};
    // The name goes through "%s" because addRow() expects a format string. Each row is reported on
    // its own, so one wrong text does not hide the others.
    for (const auto &row : rows)
        QTest::addRow("%s", std::get<0>(row)) << std::get<1>(row) << QString::fromLatin1(std::get<2>(row));
}

void TestSettingsConstants::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestSettingsConstants::socketApiFolders()
{
    const QSet<QString> dirs = QV2GlobalData()->getSocketApiConfigDirs();
    // Needed before the loop, which would pass without a single check on an empty set.
    QVERIFY(!dirs.isEmpty());
    // The folders depend on the system and a QSet has no fixed order, so only the common ending is
    // compared.
    for (const QString &dir : dirs)
        QVERIFY2(dir.endsWith(QLatin1String("/api")), qPrintable(dir));
}

QTEST_GUILESS_MAIN(TestSettingsConstants)
#include "tst_settingsconstants.moc"

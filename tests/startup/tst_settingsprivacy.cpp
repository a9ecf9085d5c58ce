// The settings file and what opens the sealed backups, after a real start of each program: the
// settings file and its folder are the user's alone (0600 in 0700), also when an earlier version
// left them readable by everybody with the backup's key inside; the key is moved into the user
// folder (0600 there) and taken out of the settings file, so that a copy of the settings file
// alone opens no sealed copy.

#include "StartUpSupport.h"
#include "UserHome.h"

#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSettingsSecret.h"
#include "cryptography/CPassPhraseSeal.h"

#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

using StartUpSupport::Installation;

namespace {

const char cPhrase[] = "the person's own pass phrase";
const QByteArray cContent = "<?xml version=\"1.0\"?><document><SpaceKey>KEY</SpaceKey></document>\n";
const int cLimit = 1 << 20;

// The master pass phrase of a settings file that sets none: the build's own.
QByteArray builtInMasterPassPhrase(const QString &resources)
{
    return CIniFileSettings(resources).getMasterPassPhrase();
}

// The backup key as an earlier version wrote it into the settings file.
QByteArray earlierKeyValue(const CPassPhraseSeal::TKey &key, const QByteArray &master)
{
    return CSettingsSecret::protect(QString::fromLatin1(CPassPhraseSeal::keyToBytes(key).toBase64()), master)
        .toLatin1();
}

// Whether any protected value of a settings file opens the sealed copy, with a wrong pass phrase:
// what a stranger holding the file alone could do.
bool settingsOpen(const QString &file, const QByteArray &sealed, const QByteArray &master)
{
    QSettings settings(file, QSettings::IniFormat);
    for (const QString &key : settings.allKeys()) {
        const QByteArray stored = settings.value(key).toByteArray();
        if (!CSettingsSecret::isProtected(stored))
            continue;
        const QByteArray bytes
            = QByteArray::fromBase64(CSettingsSecret::unprotect(stored, master).toLatin1());
        CPassPhraseSeal::TKey known;
        if (!CPassPhraseSeal::keyFromBytes(bytes, known))
            continue;
        QByteArray content;
        if (CPassPhraseSeal::open(sealed, QStringLiteral("not the phrase"), cLimit, content, &known)
            == CPassPhraseSeal::eOpened)
            return true;
    }
    return false;
}

} // namespace

class TestSettingsPrivacy : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Resources;

private slots:
    void initTestCase()
    {
        for (const char *name : {"QuorvexLocalAccount", "Quorvex"}) {
            const QString program = StartUpSupport::programFolder() + QLatin1Char('/') + QLatin1String(name);
            QVERIFY2(
                QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
        }
        QVERIFY(m_Resources.isValid());
        // The test's own settings object reads the build's master pass phrase in a home of its own.
        TestSupport::redirectHome(m_Resources);
    }

    // Both programs write the settings file; an earlier version's files are mended at the start.
    // The program runs here without its window (it ends before its database starts, having no
    // user): that start needs a settings file the test writes, so it is always an earlier one.
    void afterAStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("local account tool, a new installation") << "QuorvexLocalAccount" << false;
        QTest::newRow("local account tool, an earlier version's files") << "QuorvexLocalAccount" << true;
        QTest::newRow("the program, an earlier version's files") << "Quorvex" << true;
    }
    void afterAStart()
    {
        QFETCH(QString, program);
        QFETCH(bool, earlier);
        Installation inst;
        QVERIFY(inst.isValid());
        const QString folder = QFileInfo(inst.settingsFile()).absolutePath();
        const QByteArray master = builtInMasterPassPhrase(m_Resources.path());
        const CPassPhraseSeal::TKey key
            = CPassPhraseSeal::newKey(QLatin1String(cPhrase), CPassPhraseSeal::cMinimumIterations);
        QVERIFY(key.isValid());
        QByteArray sealed;
        QVERIFY(CPassPhraseSeal::seal(cContent, key, sealed));

        // The program without its window and without a user ends before the database starts.
        QByteArray settings
            = QByteArray("[%67eneral]\nstartGUI=false\n") + TestSupport::closedServiceLines({});
        if (earlier) {
            settings += "\n[paths]\nPSSFilesPath=/media/stick/carry/\nPSSBackupKey="
                + earlierKeyValue(key, master) + "\n";
            // As an earlier version left them: readable by every local user.
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY(TestSupport::writeFile(inst.settingsFile(), settings));
            QVERIFY(::chmod(QFile::encodeName(inst.settingsFile()).constData(), 0644) == 0);
            QVERIFY(settingsOpen(inst.settingsFile(), sealed, master));
        }
        const int exitCode = inst.run(program, {});
        QVERIFY2(exitCode == 0 || (program == QLatin1String("Quorvex") && exitCode == 1),
            qPrintable(QStringLiteral("exit %1").arg(exitCode)));
        QCOMPARE(TestSupport::fileMode(inst.settingsFile()), 0600);
        QCOMPARE(TestSupport::fileMode(folder), 0700);
        if (!earlier)
            return;
        // The key left the settings file for the user folder, the user's alone there.
        const QByteArray text = TestSupport::readFile(inst.settingsFile());
        QVERIFY2(!text.contains("PSSBackupKey"), text.constData());
        QVERIFY(text.contains("PSSFilesPath"));
        QVERIFY(!settingsOpen(inst.settingsFile(), sealed, master));
        const QString keyFile = inst.userFolder() + QStringLiteral("backup_seal.key");
        QCOMPARE(TestSupport::fileMode(keyFile), 0600);
        QCOMPARE(TestSupport::fileMode(inst.userFolder()), 0700);
        // This device still seals and opens with it.
        const QByteArray bytes = QByteArray::fromBase64(
            CSettingsSecret::unprotect(TestSupport::readFile(keyFile).trimmed(), master).toLatin1());
        CPassPhraseSeal::TKey moved;
        QVERIFY(CPassPhraseSeal::keyFromBytes(bytes, moved));
        QCOMPARE(moved.key, key.key);
        QCOMPARE(moved.salt, key.salt);
    }
};

QTEST_GUILESS_MAIN(TestSettingsPrivacy)
#include "tst_settingsprivacy.moc"

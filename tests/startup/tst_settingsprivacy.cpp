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
#include <unistd.h>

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
    // The umask is the one the program runs under: that of a usual login, or none at all.
    void afterAStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<int>("mask");
        QTest::newRow("local account tool, a new installation") << "QuorvexLocalAccount" << false << 022;
        QTest::newRow("local account tool, a new installation, umask 000")
            << "QuorvexLocalAccount" << false << 0;
        QTest::newRow("local account tool, an earlier version's files")
            << "QuorvexLocalAccount" << true << 022;
        QTest::newRow("the program, an earlier version's files") << "Quorvex" << true << 022;
        QTest::newRow("the program, an earlier version's files, umask 000") << "Quorvex" << true << 0;
    }
    void afterAStart()
    {
        QFETCH(QString, program);
        QFETCH(bool, earlier);
        QFETCH(int, mask);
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
        const mode_t before = ::umask(mode_t(mask));
        const int exitCode = inst.run(program, {});
        ::umask(before);
        QVERIFY2(exitCode == 0 || (program == QLatin1String("Quorvex") && exitCode == 1),
            qPrintable(QStringLiteral("exit %1").arg(exitCode)));
        QCOMPARE(TestSupport::fileMode(inst.settingsFile()), 0600);
        QCOMPARE(TestSupport::fileMode(folder), 0700);
        // What the program made above and beside the settings is the user's alone too.
        if (!earlier)
            QCOMPARE(TestSupport::fileMode(QFileInfo(folder).absolutePath()), 0700);
        QCOMPARE(TestSupport::fileMode(inst.userFolder()), 0700);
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

    // Another user moved the settings folder aside and planted one of theirs with a master pass
    // phrase of their choice, or put a link where the file was: neither program starts with it,
    // nothing of it is read or written, and the account's start-up file stays as it was.
    void plantedSettingsRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asRoot");
        for (const char *name : {"Quorvex", "QuorvexLocalAccount"}) {
            const QString program = QLatin1String(name);
            QTest::newRow(qPrintable(program + QStringLiteral(", a folder of another user")))
                << program << "folder" << true;
            QTest::newRow(qPrintable(program + QStringLiteral(", a file of another user")))
                << program << "file" << true;
            QTest::newRow(qPrintable(program + QStringLiteral(", a symbolic link as the file")))
                << program << "link" << false;
        }
    }
    void plantedSettingsRefused()
    {
        QFETCH(QString, program);
        QFETCH(QString, kind);
        QFETCH(bool, asRoot);
        if (asRoot && ::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        Installation inst;
        QVERIFY(inst.isValid());
        QVERIFY(inst.addLocalAccount());
        const QString startUpFile = inst.userFolder() + QStringLiteral("startUp.xml");
        const QByteArray startUp = TestSupport::readFile(startUpFile);
        QVERIFY(!startUp.isEmpty());

        const QString folder = QFileInfo(inst.settingsFile()).absolutePath();
        const QByteArray planted = QByteArray("[%67eneral]\nstartGUI=false\n[security]\n"
                                              "masterPassPhrase=the stranger's phrase\n")
            + TestSupport::closedServiceLines({});
        QString planting;
        if (kind == QLatin1String("link")) {
            planting = inst.home() + QStringLiteral("/elsewhere.ini");
            QVERIFY(TestSupport::writeFile(planting, planted));
            QVERIFY(QFile::remove(inst.settingsFile()));
            QVERIFY(QFile::link(planting, inst.settingsFile()));
        } else {
            QVERIFY(QDir().rename(folder, folder + QStringLiteral(".aside")));
            planting = inst.settingsFile();
            QVERIFY(TestSupport::writeFile(planting, planted));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
            QVERIFY(::chmod(QFile::encodeName(planting).constData(), 0600) == 0);
            const uid_t stranger = 65534;
            QCOMPARE(::chown(QFile::encodeName(planting).constData(), stranger, stranger), 0);
            if (kind == QLatin1String("folder"))
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), stranger, stranger), 0);
        }
        const QStringList folderBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);
        const QDateTime plantedTime = QFileInfo(planting).lastModified();

        QCOMPARE(inst.run(program, {}), 1);
        const QString said = program == QLatin1String("Quorvex")
            ? inst.logText()
            : QString::fromLocal8Bit(TestSupport::readFile(inst.outputFile()));
        QVERIFY2(said.contains(QStringLiteral("are refused")), qPrintable(said.right(3000)));
        QCOMPARE(TestSupport::readFile(planting), planted);
        QCOMPARE(QFileInfo(planting).lastModified(), plantedTime);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), folderBefore);
        QCOMPARE(TestSupport::readFile(startUpFile), startUp);
        QVERIFY(inst.serverProcesses().isEmpty());
        QVERIFY(!QFileInfo::exists(inst.dataFolder()));
        // Where this run kept its values is gone with it (the temporary folder is the home here).
        const QStringList left = QDir(inst.home())
                                     .entryList({QStringLiteral("quorvex-settings-*")},
                                         QDir::AllEntries | QDir::Hidden | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPrivacy)
#include "tst_settingsprivacy.moc"

#include "TestSupport.h"
#include "system/linux/CAutoStartLinux.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

// The XDG autostart entry, written and removed under a private config folder.
class tst_AutoStart : public QObject
{
    Q_OBJECT

private:
    static QString execLine(const QString &path)
    {
        const QList<QByteArray> lines = TestSupport::readFile(path).split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        }
        return QString();
    }

private slots:
    void entryPath()
    {
        TestSupport::TempDir dir;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cfg"))));
        QCOMPARE(CAutoStartLinux::autostartEntryPath(),
            dir.filePath(QStringLiteral("cfg/autostart/quorvex.desktop")));
        // Unset, empty or relative: the home folder's .config.
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", "relative/cfg");
        QCOMPARE(CAutoStartLinux::autostartEntryPath(),
            dir.filePath(QStringLiteral(".config/autostart/quorvex.desktop")));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(CAutoStartLinux::autostartEntryPath(),
            dir.filePath(QStringLiteral(".config/autostart/quorvex.desktop")));
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void onAndOff()
    {
        TestSupport::TempDir dir;
        const QString entry = dir.filePath(QStringLiteral("config/autostart/quorvex.desktop"));
        CAutoStartLinux autoStart;
        QVERIFY(autoStart.setAutostart(entry, false)); // nothing to remove
        QVERIFY(!QFile::exists(entry));

        QVERIFY(autoStart.setAutostart(entry, true)); // folder created as needed
        QVERIFY(QFile::exists(entry));
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Quorvex"));
        QCOMPARE(execLine(entry),
            CAutoStartLinux::quoteExecArgument(QCoreApplication::applicationFilePath())
                + QStringLiteral(" autostart"));

        QVERIFY(autoStart.setAutostart(entry, false));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(QDir(dir.filePath(QStringLiteral("config/autostart"))).exists());
    }

    // On leaves an existing entry alone; the start-up's off-then-on refreshes it.
    void existingEntryAndRefresh()
    {
        TestSupport::TempDir dir;
        const QString entry = dir.filePath(QStringLiteral("autostart/quorvex.desktop"));
        QVERIFY(TestSupport::writeFile(entry, "[Desktop Entry]\nExec=/old/place/Quorvex autostart\n"));
        CAutoStartLinux autoStart;
        QVERIFY(autoStart.setAutostart(entry, true, QStringLiteral("/new/Quorvex")));
        QCOMPARE(execLine(entry), QStringLiteral("/old/place/Quorvex autostart"));
        QVERIFY(autoStart.setAutostart(entry, false));
        QVERIFY(autoStart.setAutostart(entry, true, QStringLiteral("/new/Quorvex")));
        QCOMPARE(execLine(entry), QStringLiteral("/new/Quorvex autostart"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("autostart"))).entryList(QDir::Files),
            QStringList() << QStringLiteral("quorvex.desktop"));
    }

    // The program path stays one argument, whatever characters it has.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/quorvex/bin/Quorvex")
                               << QStringLiteral("/opt/quorvex/bin/Quorvex autostart");
        QTest::newRow("blank") << QStringLiteral("/opt/my apps/Quorvex")
                               << QStringLiteral("\"/opt/my apps/Quorvex\" autostart");
        QTest::newRow("shell characters") << QStringLiteral(
            "/opt/a;b$(x)`y`/Quorvex") << QStringLiteral("\"/opt/a;b\\\\$(x)\\\\`y\\\\`/Quorvex\" autostart");
        QTest::newRow("quote") << QStringLiteral("/opt/\"q\"/Quorvex")
                               << QStringLiteral("\"/opt/\\\\\"q\\\\\"/Quorvex\" autostart");
        QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/Quorvex")
                                   << QStringLiteral("\"/opt/a\\\\\\\\b/Quorvex\" autostart");
        QTest::newRow("percent") << QStringLiteral("/opt/100%/Quorvex")
                                 << QStringLiteral("/opt/100%%/Quorvex autostart");
        QTest::newRow("non-ascii") << QStringLiteral("/opt/b\u00fcro/Quorvex")
                                   << QStringLiteral("/opt/b\u00fcro/Quorvex autostart");
    }
    void execQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        TestSupport::TempDir dir;
        const QString entry = dir.filePath(QStringLiteral("quorvex.desktop"));
        QVERIFY(CAutoStartLinux().setAutostart(entry, true, program));
        QCOMPARE(execLine(entry), exec);
    }

    void failures()
    {
        TestSupport::TempDir dir;
        CAutoStartLinux autoStart;
        QVERIFY(!autoStart.setAutostart(QString(), true));
        QVERIFY(!autoStart.setAutostart(QString(), false));
        // The autostart "folder" is a file: the entry cannot be written.
        QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("autostart")), "x"));
        QVERIFY(!autoStart.setAutostart(dir.filePath(QStringLiteral("autostart/quorvex.desktop")), true));
        QVERIFY(
            !autoStart.setAutostart(dir.filePath(QStringLiteral("other/quorvex.desktop")), true, QString()));
    }
};

QTEST_GUILESS_MAIN(tst_AutoStart)
#include "tst_autostart.moc"

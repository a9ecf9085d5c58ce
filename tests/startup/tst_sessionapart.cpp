// A test program never meets the session the suite was started from, where the person's own
// Quorvex may run: its runtime folder (the instance channel, the daemon's socket and pid file),
// its settings, data and cache folders, its session bus and display, and its language. Each is the
// test's own, or absent as on CI, whatever the session that started the suite holds.

#include "IniFile/CGlobalData.h"
#include "app/CTranslationChoose.h"

#include <QDBusConnection>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

class TstSessionApart : public QObject
{
    Q_OBJECT

private slots:
    void ownPlaces_data();
    void ownPlaces();
    void noSessionServices();
    void sourceLanguage();
};

namespace {

QString home()
{
    return QDir::cleanPath(QDir::homePath()) + QLatin1Char('/');
}

bool below(const QString &path, const QString &folder)
{
    return (QDir::cleanPath(path) + QLatin1Char('/')).startsWith(folder);
}

} // namespace

void TstSessionApart::ownPlaces_data()
{
    QTest::addColumn<QString>("path");
    // The instance channel, the daemon's socket and pid file lie there: without a session runtime
    // folder, below the user folder or in a folder of /tmp made for this user folder alone.
    const QString runtime = QV2GlobalData()->getQuorvexApplicationSupportFolder();
    QTest::newRow("runtime folder") << runtime;
    QTest::newRow("settings") << QSettings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
                                     .fileName();
    QTest::newRow("data") << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QTest::newRow("cache") << QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

void TstSessionApart::ownPlaces()
{
    QFETCH(QString, path);
    QVERIFY(!path.isEmpty());
    // The suite gives each test a HOME below the build tree.
    QVERIFY2(home().contains(QLatin1String("/testhomes/")), qPrintable(home()));
    const QString ownTmp = QStringLiteral("/tmp/quorvex-%1-").arg(::geteuid());
    QVERIFY2(below(path, home()) || path.startsWith(ownTmp),
        qPrintable(QStringLiteral("%1 is not below %2").arg(path, home())));
}

void TstSessionApart::noSessionServices()
{
    // The person's session bus carries the person's notifications and file manager; the person's
    // display the person's windows. A test that needs either starts its own.
    QVERIFY2(!QDBusConnection::sessionBus().isConnected(), "connected to a session bus");
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
        QVERIFY2(qEnvironmentVariableIsEmpty(name), name);
}

void TstSessionApart::sourceLanguage()
{
    // The windows speak the source language whatever the person's: a test that shows another
    // language chooses it itself.
    QCOMPARE(CTranslationChoose::getSelectedLanguage(QString()), QStringLiteral("en"));
    QCOMPARE(QLocale::system().language(), QLocale::C);
}

QTEST_GUILESS_MAIN(TstSessionApart)
#include "tst_sessionapart.moc"

// The start-up object in this process, on a private user folder: log level
// markers, setting the previous run's logs aside and their backup, the
// to-delete folder, the WebDAV settings file, the start-up file of a first
// start, upgrade failure texts, the start-up event and stop requests.

#include "AsStranger.h"
#include "StartUpSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLStartupReaderWriter.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "app/CStartUp.h"
#include "app/CStartUpEvent.h"
#include "app/CStartUpQuitRequest.h"
#include "archiveManager/CArchiveManager.h"

#include <QDialog>
#include <QMessageBox>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder, relative to it, sorted.
QStringList tree(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The receiver of an orderly quit.
class QuitTarget : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public slots:
    void quit() { ++calls; }
};

void signalToQuitRequest(int)
{
    CStartUpQuitRequest::postFromSignalHandler();
}

// SIGUSR1 reaches the quit request, as the program's stop signals do, until restore() or the end
// of this object puts the handler before it back.
class CSignalToQuitRequest
{
public:
    CSignalToQuitRequest()
    {
        struct sigaction action = {};
        action.sa_handler = signalToQuitRequest;
        sigemptyset(&action.sa_mask);
        m_Installed = ::sigaction(SIGUSR1, &action, &m_Previous) == 0;
    }
    ~CSignalToQuitRequest() { restore(); }
    CSignalToQuitRequest(const CSignalToQuitRequest &) = delete;
    CSignalToQuitRequest &operator=(const CSignalToQuitRequest &) = delete;

    bool isInstalled() const { return m_Installed; }
    void restore()
    {
        if (m_Installed)
            ::sigaction(SIGUSR1, &m_Previous, nullptr);
        m_Installed = false;
    }

private:
    struct sigaction m_Previous = {};
    bool m_Installed = false;
};

} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Dir;
    QString m_UserFolder;

    CGlobalData *data() { return QV2GlobalData(); }
    QString oldLogs() { return data()->getUserAppPath() + QStringLiteral("logs_old"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        m_UserFolder = TestSupport::redirectHome(m_Dir);
        QCOMPARE(data()->getUserAppPath(), m_UserFolder);
    }

    void logLevelFromMarkers_data()
    {
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<int>("level");
        QTest::newRow("none: as asked") << QStringList() << int(CLog::eLogCritical);
        QTest::newRow("warning") << QStringList {QStringLiteral("loglevel_warning")}
                                 << int(CLog::eLogWarning);
        QTest::newRow("debug wins over none") << QStringList {QStringLiteral("loglevel_none"),
            QStringLiteral("loglevel_debug")} << int(CLog::eLogDebug);
        QTest::newRow("critical wins over fatal") << QStringList {QStringLiteral("loglevel_fatal"),
            QStringLiteral("loglevel_critical")} << int(CLog::eLogCritical);
        QTest::newRow("none") << QStringList {QStringLiteral("loglevel_none")} << int(CLog::eLogNone);
    }
    void logLevelFromMarkers()
    {
        QFETCH(QStringList, markers);
        QFETCH(int, level);
        TestSupport::TempDir folder;
        for (const QString &marker : markers)
            writeFile(folder.filePath(marker), QByteArray());
        QCOMPARE(int(CStartUp::logLevelFromMarkers(folder.path(), CLog::eLogCritical)), level);
    }

    void updateErrorText_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("phrase");
        const QString support
            = QStringLiteral("ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support!");
        QTest::newRow("1 restart") << 1 << QStringLiteral("fuer ein erneutes Update noch einmal");
        QTest::newRow("2 support") << 2 << support;
        QTest::newRow("3 is not a value: support") << 3 << support;
        QTest::newRow("4 duplicate depot files") << 4 << QStringLiteral("doppelten SAKH-Files");
        QTest::newRow("8 database") << 8 << QStringLiteral("Die Datenbank konnte nicht gestartet werden.");
        QTest::newRow("16 too old") << 16 << QStringLiteral("Version 2.1.xxx!");
        QTest::newRow("32 corrupted") << 32 << QStringLiteral("Ihre Datenbank ist beschädigt.");
        QTest::newRow("-1 untouched: support") << -1 << support;
    }
    void updateErrorText()
    {
        QFETCH(int, value);
        QFETCH(QString, phrase);
        QVERIFY2(
            CStartUp::updateErrorText(value).contains(phrase), qPrintable(CStartUp::updateErrorText(value)));
    }

    // The start-up event reaches the listener after the events of normal
    // priority that were posted before it; other events are not its own.
    void startUpEventAfterQueuedEvents()
    {
        CStartUp startUp;
        CStartUpEventListener *listener = startUp.getStartupEventListener();
        QVERIFY(listener);
        QStringList order;
        connect(listener, &CStartUpEventListener::receivedStartUpEvent, this,
            [&]() { order << QStringLiteral("start-up event"); });
        QCoreApplication::postEvent(listener, new CStartUpEvent(), Qt::LowEventPriority);
        QMetaObject::invokeMethod(
            this, [&]() { order << QStringLiteral("queued call"); }, Qt::QueuedConnection);
        QVERIFY(StartUpSupport::waitFor([&]() { return order.size() == 2; }, 10000));
        QCOMPARE(order, QStringList() << QStringLiteral("queued call") << QStringLiteral("start-up event"));

        QEvent other(QEvent::User);
        QVERIFY(!listener->event(&other));
        QVERIFY(!listener->event(nullptr));
        QCOMPARE(CStartUpEvent().type(), QEvent::Type(5757));
    }

    // The previous run's logs go to "logs_old" with copies of the database
    // server's error log and the daemon's logs; an older "logs_old" goes.
    void saveOldLogs_data()
    {
        QTest::addColumn<bool>("serverLog");
        QTest::addColumn<bool>("daemonLogs");
        QTest::addColumn<bool>("staleOldLogs");
        QTest::newRow("first start") << false << false << false;
        QTest::newRow("server error log") << true << false << false;
        QTest::newRow("daemon logs") << false << true << false;
        QTest::newRow("aborted backup left logs_old") << true << true << true;
    }
    void saveOldLogs()
    {
        QFETCH(bool, serverLog);
        QFETCH(bool, daemonLogs);
        QFETCH(bool, staleOldLogs);
        const QString logs = data()->localLogsFolder(true);
        QDir(logs).removeRecursively();
        QDir(oldLogs()).removeRecursively();
        const QString serverLogFile = data()->getMysqlDataBaseServerLogFilePath(true);
        const QString daemonFolder = data()->getQuorvexApplicationSupportFolder() + QStringLiteral("logs");
        QFile::remove(serverLogFile);
        QDir(daemonFolder).removeRecursively();

        QStringList expected;
        // Asking for the folder makes it, as on a first start.
        QDir().mkpath(data()->localLogsFolder(true));
        if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "first start") {
            writeFile(logs + QStringLiteral("MainThread_log.log"), "last run");
            expected << QStringLiteral("MainThread_log.log");
        }
        if (serverLog) {
            writeFile(serverLogFile, "server said");
            expected << QStringLiteral("Quorvex2DataBase.err");
        }
        if (daemonLogs) {
            writeFile(daemonFolder + QStringLiteral("/daemon.log"), "daemon said");
            writeFile(logs + QStringLiteral("daemon_logs/stale.log"), "an older copy");
            expected << QStringLiteral("daemon_logs/daemon.log");
        }
        if (staleOldLogs)
            writeFile(oldLogs() + QStringLiteral("/unzipped.log"), "never backed up");
        expected.sort();

        CStartUp startUp;
        QVERIFY(startUp.saveOldLogs());
        QCOMPARE(tree(oldLogs()), expected);
        QVERIFY(!QFileInfo::exists(logs));
        // The originals stay where their programs write them.
        QCOMPARE(QFileInfo::exists(serverLogFile), serverLog);
        QCOMPARE(QFileInfo::exists(daemonFolder + QStringLiteral("/daemon.log")), daemonLogs);
    }

    // What stands among the logs and is no log or folder of ours (a pipe, a link, another user's
    // folder, as they are left where the folder stood open) is not carried along to "logs_old", where
    // it would keep every later clean-up from running: a pipe and a link are removed, another
    // user's folder that holds something stays aside in "logs", and the logs go as always.
    void saveOldLogsLeavesWhatIsNotOurs()
    {
        const QString logs = data()->localLogsFolder(true);
        QDir(logs).removeRecursively();
        QDir(oldLogs()).removeRecursively();
        QFile::remove(data()->getMysqlDataBaseServerLogFilePath(true));
        QDir(data()->getQuorvexApplicationSupportFolder() + QStringLiteral("logs")).removeRecursively();
        QDir().mkpath(logs);
        const QString target = data()->getUserAppPath() + QStringLiteral("notes.txt");
        writeFile(target, "the person's own");
        writeFile(logs + QStringLiteral("MainThread_log.log"), "last run");
        QVERIFY(::mkfifo(QFile::encodeName(logs + QStringLiteral("log.log")).constData(), 0666) == 0);
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                    QFile::encodeName(logs + QStringLiteral("Worker_log.log")).constData())
            == 0);
        const bool root = ::geteuid() == 0;
        const QString foreign = logs + QStringLiteral("Other_log.log");
        if (root) {
            // The way down to the folder is open to the other user for the while, and the folder too.
            QVector<QPair<QByteArray, mode_t>> opened;
            for (QString folder = QDir::cleanPath(logs); folder != QLatin1String("/");
                 folder = QFileInfo(folder).path()) {
                struct stat info;
                QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
                opened.append(qMakePair(QFile::encodeName(folder), mode_t(info.st_mode & 07777)));
                QVERIFY(
                    ::chmod(opened.last().first.constData(), opened.size() == 1 ? 0777 : info.st_mode | 0001)
                    == 0);
            }
            const bool planted = AsStranger::run([&]() {
                return ::mkdir(QFile::encodeName(foreign).constData(), 0755) == 0
                    && TestSupport::writeFile(foreign + QStringLiteral("/planted.txt"), "planted");
            });
            for (const auto &folder : qAsConst(opened))
                QVERIFY(::chmod(folder.first.constData(), folder.second) == 0);
            QVERIFY(planted);
        }
        const auto entries = [](const QString &folder) {
            return QDir(folder).entryList(
                QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        };

        for (int start = 1; start <= 2; ++start) {
            CStartUp startUp;
            QVERIFY(startUp.saveOldLogs());
            QCOMPARE(entries(oldLogs()), QStringList {QStringLiteral("MainThread_log.log")});
            struct stat info;
            QVERIFY(::lstat(QFile::encodeName(oldLogs() + QStringLiteral("/MainThread_log.log")).constData(),
                        &info)
                == 0);
            QVERIFY(S_ISREG(info.st_mode));
            const QStringList left = entries(logs);
            if (root) {
                QCOMPARE(left.size(), 1);
                QVERIFY(left.first().startsWith(QStringLiteral("Other_log.log.set-aside-")));
            } else {
                QVERIFY(left.isEmpty());
            }
            // The next run's log, as the logger begins it.
            QDir().mkpath(logs);
            writeFile(logs + QStringLiteral("MainThread_log.log"), "last run");
        }
        QCOMPARE(readFile(target), QByteArray("the person's own"));
    }

    // Starting the log sets the last run's logs aside and zips them in the
    // backup thread; at most five archives remain.
    void logBackupKeepsFive()
    {
        const QString logs = data()->localLogsFolder(true);
        const QString backups = data()->getLogsBackupFolder(true);
        QDir(backups).removeRecursively();
        QDir(oldLogs()).removeRecursively();
        QDir().mkpath(backups);
        for (int day = 1; day <= 6; ++day)
            writeFile(backups + QStringLiteral("old_2020010%1_120000_logs.zip").arg(day), "old archive");
        writeFile(logs + QStringLiteral("MainThread_log.log"), "last run");

        const auto archiveList = [&]() {
            return QDir(backups).entryList(
                QStringList() << QStringLiteral("old_*_logs.zip"), QDir::Files, QDir::Name);
        };
        CStartUp startUp;
        QVERIFY(
            startUp.startLogging(logs, CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));
        // The backup is through once the packed folder is gone and the
        // archives are pruned.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(oldLogs()) && archiveList().size() == 5, 60000);
        startUp.stopLogging();
        QVERIFY(!QFileInfo::exists(oldLogs()));
        const QStringList archives = archiveList();
        QCOMPARE(archives.size(), 5);
        // The oldest went; this run's archive is among those kept.
        QVERIFY(!archives.contains(QStringLiteral("old_20200101_120000_logs.zip")));
        QVERIFY(!archives.last().startsWith(QStringLiteral("old_2020")));
    }

    // The to-delete folder is emptied at every start and stays.
    void cleanUpFragments()
    {
        const QString toDelete = CArchiveManager::getLocalToDeleteFolder(true, true);
        writeFile(toDelete + QStringLiteral("space_a/deep/folder/file.txt"), "left behind");
        writeFile(toDelete + QStringLiteral("space_b/.hidden"), "left behind");
        writeFile(toDelete + QStringLiteral("loose file"), "left behind");
        CStartUp startUp;
        startUp.cleanUpFragments();
        QVERIFY(QFileInfo(toDelete).isDir());
        QCOMPARE(
            QDir(toDelete).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // An empty folder is fine as well.
        startUp.cleanUpFragments();
        QVERIFY(QFileInfo(toDelete).isDir());
    }

    // A new device: the network settings are made before start-up provides
    // the shipped WebDAV settings file. The missing files are no critical
    // matter, and the step that provides the file fills the official white
    // list from it. (The first test here to make the network settings.)
    void webDAVSettingsOfNewDevice()
    {
        const QString userFile = data()->getUserAppPath() + data()->getWebDAVXMLFileName();
        QFile::remove(userFile);
        QFile::remove(data()->getUserAppPath() + data()->getWebDAVUserXMLFileName());
        TestSupport::LogCapture log;
        CNetworkSettings *network = CNetworkSettings::instance();
        QVERIFY(!network->reload());
        QVERIFY(!network->reloadUserSettings());
        QVERIFY(!network->isInOfficialWhiteList(QStringLiteral("webdav.provider-one.example")));
        QVERIFY(log.contains(QStringLiteral("WebDAV-Settings not loaded!")));
        QVERIFY(log.contains(QStringLiteral("WebDAV-User-Settings not loaded!")));
        CStartUp startUp;
        QVERIFY(startUp.checkWebDAVSettings());
        QVERIFY(network->isInOfficialWhiteList(QStringLiteral("webdav.provider-one.example")));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        // A file that is there but cannot be read is refused with a warning (a file on disk, which
        // start-up replaces by the shipped one), no fault of the program.
        writeFile(userFile, QByteArray(16, '\x01'));
        QVERIFY(!network->reload());
        QVERIFY(!log.lines(QtWarningMsg).filter(QStringLiteral("WebDAV-Settings not loaded!")).isEmpty());
        QVERIFY(log.lines(QtCriticalMsg).filter(QStringLiteral("WebDAV-Settings not loaded!")).isEmpty());
        QVERIFY(network->isInOfficialWhiteList(QStringLiteral("webdav.provider-one.example")));
        QFile::remove(userFile);
    }

    // The user's WebDAV settings file is the shipped template: made when
    // missing, replaced when it differs by one byte, left alone when equal.
    void webDAVSettings()
    {
        const QString userFile = data()->getUserAppPath() + data()->getWebDAVXMLFileName();
        const QByteArray shipped
            = readFile(data()->workingDirectory() + QStringLiteral("WebDAVSettings_template.xml"));
        QVERIFY(!shipped.isEmpty());
        CStartUp startUp;

        QFile::remove(userFile);
        QVERIFY(startUp.checkWebDAVSettings());
        QCOMPARE(readFile(userFile), shipped);

        QByteArray changed = shipped;
        changed[changed.size() - 1] = 'x';
        writeFile(userFile, changed);
        QVERIFY(startUp.checkWebDAVSettings());
        QCOMPARE(readFile(userFile), shipped);

        const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(startUp.checkWebDAVSettings());
        QCOMPARE(QFileInfo(userFile).lastModified().toUTC().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    }

    // A first start without a start-up file writes a default one; that is how every device begins,
    // no fault.
    void firstStartWritesStartupFile()
    {
        QVERIFY(!QFileInfo::exists(m_UserFolder + QStringLiteral("startUp.xml")));
        CStartUp startUp;
        {
            TestSupport::LogCapture log;
            QVERIFY(startUp.checkStartupSettings());
            QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
            QVERIFY(log.contains(QStringLiteral("startup.xml not loaded, creating default ...")));
        }
        QVERIFY(QFileInfo::exists(m_UserFolder + QStringLiteral("startUp.xml")));
        QCOMPARE(data()->getRegServerName(), QStringLiteral("QuorvexMaster"));
        QCOMPARE(data()->getRegServerPath(), QStringLiteral("/kvas/qv2as/reg/"));
    }

    // A local account made by an earlier version was given the built-in registration host: the start
    // drops it (or takes the one the user set), and writes the file again; a registered account and
    // a file without a user (the registration wizard comes next) keep theirs.
    void localAccountOfAnEarlierVersionAsksNoBuiltInHost_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<uint>("device");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        const QString builtIn = QStringLiteral("https://reg.quorvex.net");
        const QString builtInPath = QStringLiteral("/kvas/qv2as/reg/");
        QTest::newRow("local account") << "newcomer" << 0u << ""
                                       << ""
                                       << "";
        QTest::newRow("local account, a host of the user's own") << "newcomer" << 0u << "reg.example.org"
                                                                 << "reg.example.org" << builtInPath;
        QTest::newRow("registered") << "anna" << 23u << "" << builtIn << builtInPath;
        QTest::newRow("registered, a host of the user's own")
            << "anna" << 23u << "reg.example.org" << builtIn << builtInPath;
        QTest::newRow("no user yet") << "" << 0u << "" << builtIn << builtInPath;
    }
    void localAccountOfAnEarlierVersionAsksNoBuiltInHost()
    {
        QFETCH(QString, user);
        QFETCH(uint, device);
        QFETCH(QString, own);
        QFETCH(QString, host);
        QFETCH(QString, path);
        const QString key = QStringLiteral("communication/defaultRegServerUrl");
        // The settings file as the user edits it.
        const auto setOwnHost = [&key](const QVariant &value) {
            {
                QSettings file(CIniFileSettings::instance()->fileName(), QSettings::IniFormat);
                if (value.isValid())
                    file.setValue(key, value);
                else
                    file.remove(key);
            }
            CIniFileSettings::instance()->flushSettings();
        };
        const QVariant ownBefore
            = QSettings(CIniFileSettings::instance()->fileName(), QSettings::IniFormat).value(key);
        setOwnHost(QVariant());
        // The file as an earlier version wrote it.
        data()->setLocalUserName(user);
        data()->setRegServerDeviceID(device);
        data()->setRegServerName(QStringLiteral("QuorvexMaster"));
        data()->setRegServerUrl(QStringLiteral("https://reg.quorvex.net"));
        data()->setRegServerPath(QStringLiteral("/kvas/qv2as/reg/"));
        QVERIFY(data()->saveStartupSettings());
        if (!own.isEmpty())
            setOwnHost(own);
        QVERIFY(data()->loadStartupSettings());

        CStartUp startUp;
        QVERIFY(startUp.checkStartupSettings());
        QCOMPARE(data()->getRegServerUrl(), host);
        QCOMPARE(data()->getRegServerPath(), path);
        QCOMPARE(data()->getRegServerName(), QStringLiteral("QuorvexMaster"));
        QCOMPARE(data()->getLocalUserName(), user);
        // What the next start reads.
        CXMLStartupReaderWriter file;
        QVERIFY(file.loadDataFile(m_UserFolder + QStringLiteral("startUp.xml")));
        QCOMPARE(file.getSettings().value(QStringLiteral("REGSERVERURL")), host);
        QCOMPARE(file.getSettings().value(QStringLiteral("USERNAME")), user);

        setOwnHost(ownBefore);
        data()->setLocalUserName(QString());
        data()->setRegServerDeviceID(0);
        QFile::remove(m_UserFolder + QStringLiteral("startUp.xml"));
        QFile::remove(m_UserFolder + QStringLiteral("startUp.xml.old"));
    }

    // The client and server versions must be equal as cut at their first "-".
    void clientAndServerVersion_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QStringLiteral("10.11.6") << QStringLiteral("10.11.6") << true;
        QTest::newRow("newer server") << QStringLiteral("10.11.6") << QStringLiteral("10.11.7") << false;
    }
    void clientAndServerVersion()
    {
        QFETCH(QString, client);
        QFETCH(QString, server);
        QFETCH(bool, equal);
        CStartUp startUp;
        startUp.setClientVersion(client);
        startUp.setServerVersion(server);
        QCOMPARE(startUp.checkClientAndServerVersion(), equal);
    }

    // A stop asked for before the event loop runs is kept, not lost, and
    // reaches the orderly quit once the loop runs; a later request changes
    // nothing more.
    void quitRequestBeforeLoopIsKept()
    {
        CStartUpQuitRequest request;
        QVERIFY(request.open());
        QuitTarget target;
        request.setQuitTarget(&target);

        request.requestQuit();
        QCoreApplication::processEvents();
        QVERIFY(request.isPending());
        QCOMPARE(target.calls, 0);

        request.armForEventLoop();
        QVERIFY(StartUpSupport::waitFor([&]() { return target.calls > 0; }, 10000));
        request.requestQuit();
        QCoreApplication::processEvents();
        QCOMPARE(target.calls, 1);
        QVERIFY(!request.isPending());
    }

    // A signal reaches the quit through the pipe; one that comes while a
    // start-up dialog waits for the user closes the dialog.
    void signalClosesStartUpDialog()
    {
        CStartUpQuitRequest request;
        QVERIFY(request.open());
        QuitTarget target;
        request.setQuitTarget(&target);
        CSignalToQuitRequest toQuit;
        QVERIFY(toQuit.isInstalled());

        QDialog dialog;
        dialog.setModal(true);
        QTimer::singleShot(0, this, []() { ::raise(SIGUSR1); });
        // The bound: should the signal not close it, the dialog ends anyway.
        QTimer::singleShot(30000, &dialog, &QDialog::accept);
        const int result = dialog.exec();
        toQuit.restore();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(request.isPending());

        request.armForEventLoop();
        QVERIFY(StartUpSupport::waitFor([&]() { return target.calls > 0; }, 10000));
        QCOMPARE(target.calls, 1);
    }

    // Whatever dialog waits when the stop comes, or opens after it, its loop ends: one that
    // refuses a close (a message box with no button that cancels), one shown before its exec() (never
    // the toolkit's active modal widget), one that opens while the stop is kept, and one open
    // while the program's loop runs.
    void stopEndsEveryDialog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a message box without a cancel button") << "box";
        QTest::newRow("a dialog shown before its exec") << "shown first";
        QTest::newRow("a dialog opened after the stop") << "after";
        QTest::newRow("a dialog open while the loop runs") << "running";
    }
    void stopEndsEveryDialog()
    {
        QFETCH(QString, kind);
        CStartUpQuitRequest request;
        QVERIFY(request.open());
        QuitTarget target;
        request.setQuitTarget(&target);
        CSignalToQuitRequest toQuit;
        QVERIFY(toQuit.isInstalled());
        if (kind == QLatin1String("running")) {
            request.armForEventLoop();
            QVERIFY(StartUpSupport::waitFor([&]() { return request.isEventLoopRunning(); }, 10000));
        } else if (kind == QLatin1String("after")) {
            ::raise(SIGUSR1);
            QVERIFY(StartUpSupport::waitFor([&]() { return request.isPending(); }, 10000));
        }

        std::unique_ptr<QDialog> dialog;
        if (kind == QLatin1String("box")) {
            dialog.reset(new QMessageBox(QMessageBox::Question, QStringLiteral("Question"),
                QStringLiteral("Go on?"), QMessageBox::Yes | QMessageBox::Save));
        } else {
            dialog.reset(new QDialog);
            if (kind == QLatin1String("shown first"))
                dialog->show();
        }
        if (kind != QLatin1String("after"))
            QTimer::singleShot(0, this, []() { ::raise(SIGUSR1); });
        // The bound: should the stop not end it, the dialog ends anyway, as accepted.
        QTimer::singleShot(30000, dialog.get(), &QDialog::accept);
        const int result = dialog->exec();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        if (kind == QLatin1String("running")) {
            QVERIFY(StartUpSupport::waitFor([&]() { return target.calls > 0; }, 10000));
        } else {
            QVERIFY(request.isPending());
            request.armForEventLoop();
            QVERIFY(StartUpSupport::waitFor([&]() { return target.calls > 0; }, 10000));
        }
        QCOMPARE(target.calls, 1);
    }
};

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"

#include "TestSupport.h"
#include "UserHome.h"
#include "app/CQuorvexLauncher.h"
#include "app/QVSingleApplication.h"
#include "system/linux/CQuorvexLauncherLinuxPrivate.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// One instance per user: launchers on private folders in this process (the
// senders run in a thread of their own, since the admitted side answers from
// this thread's event loop), and the real program path through this test
// program started again as a second instance, or as an instance that dies
// while holding the instance.
class tst_SingleInstance : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Dir;
    QString m_Channel;
    uint m_Uid = uint(::geteuid());

    QString pidFolder(const QString &name) const { return m_Dir.filePath(name + QStringLiteral("/pid")); }

    // Runs `work` in a thread of its own and waits for it without running
    // this thread's event loop; answers its result.
    static bool inThread(std::function<bool()> work)
    {
        bool result = false;
        std::unique_ptr<QThread> thread(QThread::create([&]() { result = work(); }));
        thread->start();
        thread->wait();
        return result;
    }

    // Starts `work` in a thread of its own and waits for its end while this
    // thread's event loop runs (so that the admitted side can answer).
    static bool inThreadServing(std::function<bool()> work)
    {
        bool result = false;
        std::unique_ptr<QThread> thread(QThread::create([&]() { result = work(); }));
        QSignalSpy finished(thread.get(), &QThread::finished);
        thread->start();
        if (!thread->isFinished() && !finished.wait(TestSupport::cLoadedMachineMs))
            return false;
        thread->wait();
        return result;
    }

    static QProcess *startSelf(const QStringList &arguments)
    {
        auto *process = new QProcess();
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        return process;
    }

    static int modeOf(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    static uint nobody()
    {
        const struct passwd *entry = ::getpwnam("nobody");
        return entry ? uint(entry->pw_uid) : 65534u;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        // The process-wide launcher of the application object uses the global
        // data's folders: put them here before anything creates them.
        TestSupport::redirectHome(m_Dir);
        m_Channel = m_Dir.filePath(QStringLiteral("chan"));
    }

    void uniqueNames_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("expected");
        const QString guid = CQuorvexLauncher::cQuorvexApplicationGUID;
        QTest::newRow("system") << 0 << guid;
        QTest::newRow("desktop") << 1 << guid;
        QTest::newRow("session") << 2 << guid;
        QTest::newRow("trustee") << 3 << guid;
        QTest::newRow("unknown scope keeps the output") << 7 << QStringLiteral("untouched");
    }
    void uniqueNames()
    {
        QFETCH(int, option);
        QFETCH(QString, expected);
        QCOMPARE(CQuorvexLauncher::cQuorvexApplicationGUID,
            QStringLiteral("Quorvex-{0D18050A-C15E-481c-8134-C6EE4A0B8160}"));
        CQuorvexLauncher launcher(pidFolder(QStringLiteral("names")), m_Channel, m_Uid);
        QString out = QStringLiteral("untouched");
        QVERIFY(launcher.createUniqueName(
            CQuorvexLauncher::cQuorvexApplicationGUID, CQuorvexLauncher::TUniqueOption(option), out));
        QCOMPARE(out, expected);
        QVERIFY(!launcher.searchAndQuitInstance());
    }

    void firstIsAdmittedSecondWakesIt()
    {
        CQuorvexLauncher first(pidFolder(QStringLiteral("one")), m_Channel, m_Uid);
        CQuorvexLauncher second(pidFolder(QStringLiteral("one")), m_Channel, m_Uid);
        QSignalSpy received(&first, &CQuorvexLauncher::messageReceived);

        QVERIFY(!first.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(first.isAdmitted());
        QVERIFY(first.isListening());
        // Asking again does not refuse the instance itself.
        QVERIFY(!first.isInstanceRunning(CQuorvexLauncher::eTrustee));

        QVERIFY(second.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(!second.isAdmitted());
        // Every scope names the same instance here.
        QVERIFY(second.isInstanceRunning(CQuorvexLauncher::eSystem));

        QVERIFY(inThreadServing(
            [&]() { return second.sendMessage(QVSingleApplication::cWakeUpMessage, 20000); }));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("Wake up!"));
    }

    // The running instance is busy (its event loop does not run): the sender
    // gives up after its time-out, and the message is taken up later.
    void unconfirmedMessageIsNotDelivered()
    {
        CQuorvexLauncher first(pidFolder(QStringLiteral("busy")), m_Channel, m_Uid);
        CQuorvexLauncher second(pidFolder(QStringLiteral("busy")), m_Channel, m_Uid);
        QSignalSpy received(&first, &CQuorvexLauncher::messageReceived);
        QVERIFY(!first.isInstanceRunning(CQuorvexLauncher::eTrustee));

        QVERIFY(!inThread([&]() {
            return second.sendMessage(
                QVSingleApplication::cWakeUpMessage, QVSingleApplication::cWakeUpTimeout);
        }));
        QVERIFY(received.wait(TestSupport::cLoadedMachineMs));
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("Wake up!"));
    }

    void nobodyToWake()
    {
        CQuorvexLauncher lone(pidFolder(QStringLiteral("lone")), m_Channel, m_Uid);
        QVERIFY(!inThread([&]() { return lone.sendMessage(QStringLiteral("Wake up!"), 20000); }));
    }

    // A socket file whose listener is gone (the process died without closing
    // it) and a lock file nobody holds do not keep a new start out.
    // The channel folder is used only when it is, itself, a folder of ours with mode 0700: a link
    // put in its place (the /tmp fallback is open to every user) is never followed, neither to
    // change the mode of what it points at nor to put the socket there.
    void channelFolderRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder of ours") << "link-ours";
        QTest::newRow("link of another user to a folder of ours") << "link-ours-foreign";
        QTest::newRow("link to a folder of another user") << "link-foreign";
        QTest::newRow("folder of another user") << "foreign";
        QTest::newRow("folder of ours, mode 0755") << "open";
        QTest::newRow("a file") << "file";
    }
    void channelFolderRefused()
    {
        QFETCH(QString, kind);
        static int round = 0;
        const QString base = m_Dir.filePath(QStringLiteral("refused%1").arg(++round));
        QVERIFY(QDir().mkpath(base));
        const QString channel = base + QStringLiteral("/chan");
        const QString target = base + QStringLiteral("/target");
        const bool foreign = kind.contains(QLatin1String("foreign"));
        if (foreign && ::geteuid() != 0)
            QSKIP("giving a file another owner needs root");
        const QByteArray nativeChannel = QFile::encodeName(channel);
        const QByteArray nativeTarget = QFile::encodeName(target);
        int targetMode = -1;
        if (kind.startsWith(QLatin1String("link"))) {
            QCOMPARE(::mkdir(nativeTarget.constData(), 0700), 0);
            QCOMPARE(::chmod(nativeTarget.constData(), 0755), 0);
            if (kind == QLatin1String("link-foreign"))
                QCOMPARE(::chown(nativeTarget.constData(), nobody(), nobody()), 0);
            QCOMPARE(::symlink(nativeTarget.constData(), nativeChannel.constData()), 0);
            if (kind == QLatin1String("link-ours-foreign"))
                QCOMPARE(::lchown(nativeChannel.constData(), nobody(), nobody()), 0);
            targetMode = modeOf(target);
        } else if (kind == QLatin1String("file")) {
            QVERIFY(TestSupport::writeFile(channel, "x"));
        } else {
            QCOMPARE(::mkdir(nativeChannel.constData(), 0700), 0);
            QCOMPARE(::chmod(nativeChannel.constData(), kind == QLatin1String("open") ? 0755 : 0700), 0);
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(nativeChannel.constData(), nobody(), nobody()), 0);
        }
        const int channelMode = modeOf(channel);

        const QString guid = CQuorvexLauncher::cQuorvexApplicationGUID;
        // The launcher is given the folder with a trailing separator, as the global data names it.
        CQuorvexLauncherLinuxPrivate launcher(
            pidFolder(QStringLiteral("refused%1").arg(round)), channel + QLatin1Char('/'), m_Uid);
        TestSupport::LogCapture log;
        QVERIFY(!launcher.isInstanceRunning(guid));
        QVERIFY(!launcher.isListening());
        QVERIFY(log.contains(QStringLiteral("instance channel folder refused")));
        QCOMPARE(modeOf(channel), channelMode);
        if (targetMode >= 0) {
            QCOMPARE(modeOf(target), targetMode);
            QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
        }
        launcher.release();
    }

    // Another user's lock file in the user's own private pid folder, held by that user: it is set
    // aside and the lock made anew, so the stranger neither locks the user's start out nor decides
    // it, and the instance holds a lock of its own that keeps a second start out.
    void foreignLockRefused()
    {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const QString guid = CQuorvexLauncher::cQuorvexApplicationGUID;
        const QString pids = pidFolder(QStringLiteral("foreignlock"));
        QVERIFY(QDir().mkpath(pids));
        QVERIFY(QFile::setPermissions(
            pids, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString lock = pids + QStringLiteral("/qv2_instance.lock");
        QVERIFY(TestSupport::writeFile(lock, QByteArray()));
        QCOMPARE(::chown(QFile::encodeName(lock).constData(), nobody(), nobody()), 0);
        // The stranger holds it (a lock of another open file is another holder's).
        const int held = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

        CQuorvexLauncherLinuxPrivate launcher(pids, m_Channel, m_Uid);
        TestSupport::LogCapture log;
        QVERIFY(!launcher.isInstanceRunning(guid));
        QVERIFY(log.contains(QStringLiteral("qv2_instance.lock")));
        QVERIFY(log.contains(QStringLiteral("belongs to another user")));
        QVERIFY(!log.contains(QStringLiteral("no instance lock")));
        const TestSupport::SEntry made = TestSupport::entryAt(lock);
        QVERIFY(made.plainFile);
        QCOMPARE(made.owner, ::geteuid());
        QCOMPARE(made.links, nlink_t(1));
        // The lock of the user's own is held: it alone keeps a second start out.
        const int probe = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(probe >= 0);
        QCOMPARE(::flock(probe, LOCK_EX | LOCK_NB), -1);
        ::close(probe);
        launcher.release();
        ::close(held);
    }

    void staleServerNameIsRecovered()
    {
        const QString guid = CQuorvexLauncher::cQuorvexApplicationGUID;
        const QString pids = pidFolder(QStringLiteral("stale"));
        CQuorvexLauncherLinuxPrivate first(pids, m_Channel, m_Uid);
        const QString name = first.serverName(guid);
        // The channel folder as the launcher makes it: only then is it used.
        QVERIFY(QDir().mkpath(m_Channel));
        QVERIFY(QFile::setPermissions(
            m_Channel, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(QDir().mkpath(pids));
        QVERIFY(TestSupport::writeFile(pids + QStringLiteral("/qv2_instance.lock"), QByteArray()));
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            struct sockaddr_un address;
            std::memset(&address, 0, sizeof(address));
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(name);
            QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)), 0);
            ::close(fd);
        }
        QVERIFY(QFileInfo::exists(name));

        QStringList received;
        first.setMessageHandler([&received](const QString &message) { received << message; });
        QVERIFY(!first.isInstanceRunning(guid));
        QVERIFY(first.isListening());

        CQuorvexLauncherLinuxPrivate second(pids, m_Channel, m_Uid);
        QVERIFY(second.isInstanceRunning(guid));
        QVERIFY(
            inThreadServing([&]() { return second.sendMessage(guid, QStringLiteral("Wake up!"), 20000); }));
        QCOMPARE(received, QStringList() << QStringLiteral("Wake up!"));

        // Ending cleanly frees the instance for the next start at once.
        first.release();
        QVERIFY(!QFileInfo::exists(name));
        QVERIFY(!second.isInstanceRunning(guid));
    }

    // An instance that is killed while it holds the instance: the kernel
    // frees its lock, its socket file stays, and the next start is admitted.
    void crashedInstanceDoesNotBlock()
    {
        const QString pids = pidFolder(QStringLiteral("crash"));
        std::unique_ptr<QProcess> holder(
            startSelf(QStringList() << QStringLiteral("--hold") << pids << m_Channel));
        QVERIFY(holder->waitForStarted(20000));
        while (!holder->canReadLine())
            QVERIFY2(holder->waitForReadyRead(20000), "the holder did not claim");
        QCOMPARE(holder->readLine(), QByteArray("claimed\n"));

        CQuorvexLauncher next(pids, m_Channel, m_Uid);
        QVERIFY(next.isInstanceRunning(CQuorvexLauncher::eTrustee));

        QCOMPARE(::kill(pid_t(holder->processId()), SIGKILL), 0);
        QVERIFY(holder->waitForFinished(20000));
        const QString name = CQuorvexLauncherLinuxPrivate(pids, m_Channel, m_Uid)
                                 .serverName(CQuorvexLauncher::cQuorvexApplicationGUID);
        QVERIFY(QFileInfo::exists(name));

        QSignalSpy received(&next, &CQuorvexLauncher::messageReceived);
        QVERIFY(!next.isInstanceRunning(CQuorvexLauncher::eTrustee));
        CQuorvexLauncher later(pids, m_Channel, m_Uid);
        QVERIFY(later.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(inThreadServing([&]() { return later.sendMessage(QStringLiteral("Wake up!"), 20000); }));
        QCOMPARE(received.count(), 1);
    }

    // Two users on one machine (each with a data folder of their own) run one
    // instance each; a message reaches only its own user's instance.
    void otherUserIdDoesNotCollide()
    {
        CQuorvexLauncher mine(pidFolder(QStringLiteral("userA")), m_Channel, m_Uid);
        CQuorvexLauncher theirs(pidFolder(QStringLiteral("userB")), m_Channel, m_Uid + 1);
        const QString guid = CQuorvexLauncher::cQuorvexApplicationGUID;
        const QString myName
            = CQuorvexLauncherLinuxPrivate(pidFolder(QStringLiteral("userA")), m_Channel, m_Uid)
                  .serverName(guid);
        const QString theirName
            = CQuorvexLauncherLinuxPrivate(pidFolder(QStringLiteral("userB")), m_Channel, m_Uid + 1)
                  .serverName(guid);
        QVERIFY(myName != theirName);
        QVERIFY(QFileInfo(myName).fileName().startsWith(QStringLiteral("qv2_%1_").arg(m_Uid)));
        QVERIFY(QFileInfo(theirName).fileName().startsWith(QStringLiteral("qv2_%1_").arg(m_Uid + 1)));

        QSignalSpy mineReceived(&mine, &CQuorvexLauncher::messageReceived);
        QSignalSpy theirsReceived(&theirs, &CQuorvexLauncher::messageReceived);
        QVERIFY(!theirs.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(!mine.isInstanceRunning(CQuorvexLauncher::eTrustee));

        CQuorvexLauncher theirSecond(pidFolder(QStringLiteral("userB")), m_Channel, m_Uid + 1);
        CQuorvexLauncher mySecond(pidFolder(QStringLiteral("userA")), m_Channel, m_Uid);
        QVERIFY(theirSecond.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(inThreadServing([&]() { return theirSecond.sendMessage(QStringLiteral("to B"), 20000); }));
        QVERIFY(mySecond.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(inThreadServing([&]() { return mySecond.sendMessage(QStringLiteral("to A"), 20000); }));
        QCOMPARE(theirsReceived.count(), 1);
        QCOMPARE(theirsReceived.at(0).at(0).toString(), QStringLiteral("to B"));
        QCOMPARE(mineReceived.count(), 1);
        QCOMPARE(mineReceived.at(0).at(0).toString(), QStringLiteral("to A"));
    }

    // Whatever a local peer sends, only a whole, well-formed message counts.
    void malformedMessagesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray tooLong;
        {
            QDataStream out(&tooLong, QIODevice::WriteOnly);
            out << quint32(CQuorvexLauncherLinuxPrivate::cMaxMessageSize + 1);
        }
        tooLong.append(QByteArray(64, 'x'));
        QByteArray trailing;
        {
            QDataStream out(&trailing, QIODevice::WriteOnly);
            out << quint32(2);
        }
        trailing.append("ab-and-more");
        QTest::newRow("length over the limit") << tooLong;
        QTest::newRow("bytes after the message") << trailing;
        QTest::newRow("cut short") << QByteArray("\0\0", 2);
    }
    void malformedMessagesAreDropped()
    {
        QFETCH(QByteArray, bytes);
        const QString pids = pidFolder(QStringLiteral("malformed"));
        CQuorvexLauncher first(pids, m_Channel, m_Uid);
        QSignalSpy received(&first, &CQuorvexLauncher::messageReceived);
        QVERIFY(!first.isInstanceRunning(CQuorvexLauncher::eTrustee));

        QLocalSocket raw;
        raw.connectToServer(CQuorvexLauncherLinuxPrivate(pids, m_Channel, m_Uid)
                                .serverName(CQuorvexLauncher::cQuorvexApplicationGUID));
        QVERIFY(raw.waitForConnected(20000));
        raw.write(bytes);
        QVERIFY(raw.waitForBytesWritten(20000));
        raw.disconnectFromServer();

        // A well-formed message after it is the first and only one received.
        CQuorvexLauncher second(pids, m_Channel, m_Uid);
        QVERIFY(second.isInstanceRunning(CQuorvexLauncher::eTrustee));
        QVERIFY(inThreadServing([&]() { return second.sendMessage(QStringLiteral("Wake up!"), 20000); }));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("Wake up!"));
    }

    void applicationSignalsAndFlag()
    {
        auto *app = qobject_cast<QVSingleApplication *>(qApp);
        QVERIFY(app);
        QCOMPARE(app->id(), QStringLiteral("Quorvex2"));
        QVERIFY(!app->searchAndQuitInstance());
        QVERIFY(!app->isShutDownDisallowed());
        app->dissallowShutDown();
        QVERIFY(app->isShutDownDisallowed());
        app->allowShutDown();
        QVERIFY(!app->isShutDownDisallowed());
    }

    // The program's own path: this process is the admitted instance, this
    // program started again is the second start, which sends "Wake up!" and
    // ends with 1 when it was received (the window comes to the front) and 0
    // when the running instance did not confirm in time.
    void secondStartWakesTheApplication()
    {
        auto *app = qobject_cast<QVSingleApplication *>(qApp);
        QVERIFY(app);
        QVERIFY(app->launchTrusteeSingleInstance());
        QVERIFY(app->initialize(true));
        QWidget window;
        app->setActivationWindow(&window);
        QCOMPARE(app->activationWindow(), &window);
        QVERIFY(!window.isVisible());
        QSignalSpy received(app, &QVSingleApplication::messageReceived);

        std::unique_ptr<QProcess> second(
            startSelf(QStringList() << QStringLiteral("--second") << QStringLiteral("20000")));
        QVERIFY(second->waitForStarted(20000));
        QVERIFY(received.wait(TestSupport::cLoadedMachineMs));
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("Wake up!"));
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);

        // With its 200 ms, while this instance does not serve its event loop.
        std::unique_ptr<QProcess> busy(startSelf(QStringList() << QStringLiteral("--second")));
        QVERIFY(busy->waitForFinished(30000));
        QCOMPARE(busy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(busy->exitCode(), 0);
        QVERIFY(received.count() > 1 || received.wait(TestSupport::cLoadedMachineMs));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--second") == 0) {
        // A second start of the program: refused, wakes the running instance.
        QVSingleApplication app(QStringLiteral("Quorvex2"), argc, argv, QVSingleApplication::GuiClient);
        if (app.launchTrusteeSingleInstance())
            return 3;
        const int timeout = argc >= 3 ? std::atoi(argv[2]) : QVSingleApplication::cWakeUpTimeout;
        return app.wakeUpRunningInstance(timeout);
    }
    if (argc >= 4 && std::strcmp(argv[1], "--hold") == 0) {
        // Holds the instance until it is killed.
        QVSingleApplication app(QStringLiteral("Quorvex2"), argc, argv, QVSingleApplication::Tty);
        CQuorvexLauncher launcher(
            QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), uint(::geteuid()));
        if (launcher.isInstanceRunning(CQuorvexLauncher::eTrustee) || !launcher.isListening())
            return 3;
        std::fputs("claimed\n", stdout);
        std::fflush(stdout);
        return app.exec();
    }
    QVSingleApplication app(QStringLiteral("Quorvex2"), argc, argv, QVSingleApplication::GuiClient);
    tst_SingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"

// The core's system-state and account slots: log-level marker files, the server's log level,
// online state and the registration-server threads, version expiry, a device the server no
// longer knows, an unconfirmed account, a wrong password, the list filters, the login step of a
// server-side space deletion, and the balanced registration server over real HTTP.
#include "CoreSlotsSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegClientSupport.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const int cWait = 10000;

struct SBox
{
    QString title;
    QString text;
    int type = -1;
    int buttons = 0;
};

QStringList markerFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("loglevel_*")}, QDir::Files, QDir::Name);
    return names;
}

QByteArray saltedMD5(const QString &password, const QByteArray &salt)
{
    return QCryptographicHash::hash(password.toUtf8() + salt, QCryptographicHash::Md5);
}

} // namespace

class TstCoreSystemState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void logLevelMarkers_data();
    void logLevelMarkers();
    void serverLogLevel_data();
    void serverLogLevel();
    void onlineStateStartsAndEndsThreads();
    void onlineWithExpiredVersion();
    void versionExpired_data();
    void versionExpired();
    void stopSyncOnFailure();
    void remoteSupportTool();
    void historyPattern_data();
    void historyPattern();
    void deviceNotFound();
    void accountNotActive_data();
    void accountNotActive();
    void wrongPasswords();
    void passwordHash();
    void loginKeyCode_data();
    void loginKeyCode();
    void balanceReply_data();
    void balanceReply();
    void balanceRepollLimit();

private:
    // Boxes asked for while the core runs, and the answers the test gives in order.
    void answerBoxes(const QList<int> &answers);
    // Takes back the application quit the core's quit() queues.
    void dropQueuedQuit();

    TestSupport::TempDir m_Dir;
    QString m_UserFolder;
    std::unique_ptr<CCore> m_Core;
    CScriptedRegServerCom m_RegClient;
    std::unique_ptr<CTestHttpServer> m_Server;
    QList<SBox> m_Boxes;
    QList<int> m_Answers;
};

void TstCoreSystemState::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // A home of its own: these slots write and delete files in the user's data folder.
    m_UserFolder = TestSupport::redirectHome(m_Dir);
    QCOMPARE(QV2GlobalData()->getUserAppPath(), m_UserFolder);
    m_Server = std::make_unique<CTestHttpServer>();
    QVERIFY(m_Server->start());
    CTestHttpProtocol::install(m_Server->port());
    // One core for the whole run, as in the program.
    m_Core = CCoreTestAccess::makeCore();
    // The core's requests go to a scripted client: no registration server is reached.
    m_Core->setRegServerCom(&m_RegClient);
    connect(m_Core.get(), &CCore::doShowMessageBox, this,
        [this](QString title, QString msg, int type, int buttons) -> int {
            m_Boxes.append({title, msg, type, buttons});
            return m_Answers.isEmpty() ? 0 : m_Answers.takeFirst();
        });
}

void TstCoreSystemState::cleanupTestCase()
{
    m_Core.reset();
    dropQueuedQuit();
    m_Server.reset();
}

void TstCoreSystemState::init()
{
    m_RegClient.calls.clear();
    m_Boxes.clear();
    m_Answers.clear();
}

void TstCoreSystemState::cleanup()
{
    if (CCoreTestAccess::regServerThreads(m_Core.get())->isRunning())
        m_Core->stopApplication();
    dropQueuedQuit();
    CIniFileSettings::instance()->setVersionExpired(false);
}

void TstCoreSystemState::answerBoxes(const QList<int> &answers)
{
    m_Answers = answers;
}

void TstCoreSystemState::dropQueuedQuit()
{
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

// ---- Log level ---------------------------------------------------------------------------

void TstCoreSystemState::logLevelMarkers_data()
{
    QTest::addColumn<quint32>("previous");
    QTest::addColumn<quint32>("level");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("debug to warning")
        << 4u << 3u << QStringList {"loglevel_debug"} << QStringList {"loglevel_warning"};
    QTest::newRow("same level again")
        << 2u << 2u << QStringList {"loglevel_critical"} << QStringList {"loglevel_critical"};
    QTest::newRow("missing old marker") << 1u << 0u << QStringList() << QStringList {"loglevel_none"};
    QTest::newRow("level above 4 has none") << 1u << 7u << QStringList {"loglevel_fatal"} << QStringList();
    QTest::newRow("from a level without marker")
        << 9u << 4u << QStringList() << QStringList {"loglevel_debug"};
    QTest::newRow("other markers stay") << 4u << 3u << QStringList {"loglevel_debug", "loglevel_fatal"}
                                        << QStringList {"loglevel_fatal", "loglevel_warning"};
}

void TstCoreSystemState::logLevelMarkers()
{
    QFETCH(quint32, previous);
    QFETCH(quint32, level);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    for (const QString &name : markerFiles(m_UserFolder))
        QVERIFY(QFile::remove(m_UserFolder + name));
    for (const QString &name : before)
        QVERIFY(TestSupport::writeFile(m_UserFolder + name, QByteArray()));
    CCoreTestAccess::setLogLevel(m_Core.get(), previous);

    m_Core->onLogLevelChanged(level);

    QCOMPARE(markerFiles(m_UserFolder), after);
    QCOMPARE(CCoreTestAccess::logLevel(m_Core.get()), level);
    for (const QString &name : markerFiles(m_UserFolder))
        QVERIFY(QFile::remove(m_UserFolder + name));
}

void TstCoreSystemState::serverLogLevel_data()
{
    QTest::addColumn<quint32>("current");
    QTest::addColumn<quint32>("server");
    QTest::addColumn<bool>("changes");

    QTest::newRow("same level") << 4u << 4u << false;
    QTest::newRow("lower level") << 4u << 2u << true;
    QTest::newRow("higher level") << 1u << 3u << true;
}

void TstCoreSystemState::serverLogLevel()
{
    QFETCH(quint32, current);
    QFETCH(quint32, server);
    QFETCH(bool, changes);

    CCoreTestAccess::setLogLevel(m_Core.get(), current);
    QSignalSpy change(m_Core.get(), &CCore::doChangeLogLevel);
    TestSupport::LogCapture log;
    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onDebugLevelChanged", Q_ARG(quint32, server)));

    QCOMPARE(change.count(), changes ? 1 : 0);
    QCOMPARE(log.contains(QStringLiteral("LOG-LEVEL CHANGED ON SERVER TO")), changes);
    if (changes)
        QCOMPARE(change.first().first().value<quint32>(), server);
    // The log answers a change itself; the level stays until it does.
    QCOMPARE(CCoreTestAccess::logLevel(m_Core.get()), current);
}

// ---- Online state and version ------------------------------------------------------------------

void TstCoreSystemState::onlineStateStartsAndEndsThreads()
{
    CRegServerThreads *threads = CCoreTestAccess::regServerThreads(m_Core.get());
    QVERIFY(!threads->isRunning());

    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onSyncStateChanged", Q_ARG(CNetworkState::ESyncState, CNetworkState::eOnline)));
    QVERIFY(threads->isRunning());
    // Online again while they run: nothing more.
    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onSyncStateChanged", Q_ARG(CNetworkState::ESyncState, CNetworkState::eOnline)));
    QVERIFY(threads->isRunning());

    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onSyncStateChanged", Q_ARG(CNetworkState::ESyncState, CNetworkState::eStopped)));
    QVERIFY(!threads->isRunning());
}

void TstCoreSystemState::onlineWithExpiredVersion()
{
    CIniFileSettings::instance()->setVersionExpired(true);
    QSignalSpy expired(m_Core.get(), &CCore::doSystemVersionExpired);

    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onSyncStateChanged", Q_ARG(CNetworkState::ESyncState, CNetworkState::eOnline)));

    QCOMPARE(expired.count(), 1);
    QCOMPARE(expired.first().first().toBool(), true);
    QVERIFY(!CCoreTestAccess::regServerThreads(m_Core.get())->isRunning());
}

void TstCoreSystemState::versionExpired_data()
{
    QTest::addColumn<bool>("isExpired");
    QTest::addColumn<QString>("updateUrl");
    QTest::addColumn<QString>("storedUrl");

    QTest::newRow("expired") << true << QStringLiteral("https://update.example/quorvex")
                             << QStringLiteral("https://update.example/quorvex");
    QTest::newRow("valid again") << false << QStringLiteral("https://update.example/ignored") << QString();
}

void TstCoreSystemState::versionExpired()
{
    QFETCH(bool, isExpired);
    QFETCH(QString, updateUrl);
    QFETCH(QString, storedUrl);

    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setVersionExpired(!isExpired);
    QSignalSpy notice(m_Core.get(), &CCore::doSystemVersionExpired);

    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onSystemVersionExpired", Q_ARG(bool, isExpired), Q_ARG(QString, updateUrl)));

    QCOMPARE(settings->isVersionExpired(), isExpired);
    QCOMPARE(settings->getVersionUpdateURL(), storedUrl);
    QCOMPARE(CNetworkState::instance()->getSyncState(),
        isExpired ? CNetworkState::eStopped : CNetworkState::eOnline);
    QCOMPARE(settings->getOnlineState(), !isExpired);
    QCOMPARE(CCoreTestAccess::regServerThreads(m_Core.get())->isRunning(), !isExpired);
    QCOMPARE(notice.count(), 1);
    QCOMPARE(notice.first().first().toBool(), isExpired);
}

void TstCoreSystemState::stopSyncOnFailure()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onStopSyncOnFailure", Q_ARG(bool, true), Q_ARG(bool, false)));
    QCOMPARE(settings->syncStopOnFailure(), true);
    QCOMPARE(settings->showDlgStopAtPathToLong(), false);

    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onStopSyncOnFailure", Q_ARG(bool, false), Q_ARG(bool, true)));
    QCOMPARE(settings->syncStopOnFailure(), false);
    QCOMPARE(settings->showDlgStopAtPathToLong(), true);
}

// ---- Remote-support tool -------------------------------------------------------------------

void TstCoreSystemState::remoteSupportTool()
{
    // None ships for this platform: without a configured one nothing starts.
    TestSupport::LogCapture log({QtWarningMsg});
    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onOne2OneSupport"));
    QVERIFY(log.contains(QStringLiteral("no remote-support tool configured")));

    // A configured tool starts detached, in the resources folder.
    const QString tool = m_Dir.filePath(QStringLiteral("support.sh"));
    const QString out = m_Dir.filePath(QStringLiteral("support.out"));
    QVERIFY(TestSupport::writeFile(tool, "#!/bin/sh\npwd > \"" + QFile::encodeName(out) + "\"\n"));
    QVERIFY(QFile::setPermissions(
        tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    CIniFileSettings::instance()->writeUiSettings(
        QStringLiteral("paths"), {{QStringLiteral("one2OneTool"), tool}});
    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onOne2OneSupport"));
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::readFile(out).isEmpty(), cWait);
    QCOMPARE(QDir(QString::fromLocal8Bit(TestSupport::readFile(out).trimmed())).canonicalPath(),
        QDir(QV2GlobalData()->workingDirectory()).canonicalPath());
    CIniFileSettings::instance()->removeSection(QStringLiteral("paths"));
}

// ---- List filters --------------------------------------------------------------------------

void TstCoreSystemState::historyPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<quint32>("index");
    // Patterns of the file, user and history list after the call.
    QTest::addColumn<QStringList>("after");

    const QString old = QStringLiteral("old");
    QTest::newRow("empty clears all") << QString() << 5u << QStringList {QString(), QString(), QString()};
    QTest::newRow("files") << QStringLiteral("abc") << 0u << QStringList {"abc", old, old};
    QTest::newRow("members") << QStringLiteral("abc") << 1u << QStringList {old, "abc", old};
    QTest::newRow("history") << QStringLiteral("abc") << 2u << QStringList {old, old, "abc"};
    QTest::newRow("unknown list") << QStringLiteral("abc") << 3u << QStringList {old, old, old};
}

void TstCoreSystemState::historyPattern()
{
    QFETCH(QString, pattern);
    QFETCH(quint32, index);
    QFETCH(QStringList, after);

    CFileModelController *files = CCoreTestAccess::fileModelController(m_Core.get());
    CUserModelController *users = CCoreTestAccess::userModelController(m_Core.get());
    CHistoryModelController *history = CCoreTestAccess::historyModelController(m_Core.get());
    files->setProxyPattern(QStringLiteral("old"));
    users->setProxyPattern(QStringLiteral("old"));
    history->setProxyPattern(QStringLiteral("old"));

    QVERIFY(QMetaObject::invokeMethod(
        m_Core.get(), "onHistoryPatternChanged", Q_ARG(QString, pattern), Q_ARG(quint32, index)));

    const QStringList seen {files->getProxyPattern(), users->getProxyPattern(), history->getProxyPattern()};
    QCOMPARE(seen, after);
}

// ---- Registration server's reports ---------------------------------------------------------

void TstCoreSystemState::deviceNotFound()
{
    const QStringList registration {"startUp.xml", "startUp.xml.old", "KVLM.Keys"};
    for (const QString &name : registration)
        QVERIFY(TestSupport::writeFile(m_UserFolder + name, "x"));
    QVERIFY(TestSupport::writeFile(m_UserFolder + QStringLiteral("keep.me"), "x"));

    QStringList order;
    connect(m_Core.get(), &CCore::doSystemDeviceNotFound, this, [&]() {
        // Announced while the registration files are still there.
        order << (QFileInfo::exists(m_UserFolder + QStringLiteral("startUp.xml")) ? "notice" : "notice late");
    });
    connect(m_Core.get(), &CCore::doExit, this, [&]() { order << QStringLiteral("exit"); });

    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onSystemDeviceNotFound"));

    QCOMPARE(order, (QStringList {"notice", "exit"}));
    for (const QString &name : registration)
        QVERIFY2(!QFileInfo::exists(m_UserFolder + name), qPrintable(name));
    QVERIFY(QFileInfo::exists(m_UserFolder + QStringLiteral("keep.me")));
    QVERIFY(QFile::remove(m_UserFolder + QStringLiteral("keep.me")));
}

void TstCoreSystemState::accountNotActive_data()
{
    QTest::addColumn<bool>("notActive");
    QTest::addColumn<QList<int>>("answers");
    // Texts of the boxes shown, in order (their start is enough).
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("quits");
    // The requests the core made, by command word.
    QTest::addColumn<QStringList>("calls");

    const QString ask = QStringLiteral("Ihre Quorvex Installation wurde noch nicht aktiviert.");
    const QString cancelled = QStringLiteral("Sie haben die Aktivierung abgebrochen!");
    // The scripted registration client answers every request as failed.
    const QString mailFailed = QStringLiteral("Zusendung an Ihre Email schlug fehl.");
    const QString notYet = QStringLiteral("Ihre Quorvex Installation ist noch nicht aktiviert!");

    QTest::newRow("confirmed report") << false << QList<int>() << QStringList() << false << QStringList();
    QTest::newRow("cancel") << true << QList<int> {int(QMessageBox::Cancel)} << QStringList {ask, cancelled}
                            << true << QStringList();
    QTest::newRow("box closed") << true << QList<int> {0} << QStringList {ask, cancelled} << true
                                << QStringList();
    QTest::newRow("help then cancel")
        << true << QList<int> {int(QMessageBox::Help), int(QMessageBox::Ok), int(QMessageBox::Cancel)}
        << QStringList {ask, mailFailed, ask, cancelled} << true << QStringList {"getactivation"};
    QTest::newRow("ok, not confirmed yet")
        << true << QList<int> {int(QMessageBox::Ok), int(QMessageBox::Ok)} << QStringList {ask, notYet}
        << false << QStringList {"isActivated"};
}

void TstCoreSystemState::accountNotActive()
{
    QFETCH(bool, notActive);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(bool, quits);
    QFETCH(QStringList, calls);

    QV2GlobalData()->setAccountActive(true);
    answerBoxes(answers);
    QSignalSpy end(m_Core.get(), &CCore::doEnd);

    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onSystemAccountNotActive", Q_ARG(bool, notActive)));
    dropQueuedQuit();

    QCOMPARE(m_Boxes.size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY2(m_Boxes.at(i).text.startsWith(boxes.at(i)), qPrintable(m_Boxes.at(i).text));
        QCOMPARE(m_Boxes.at(i).title, QStringLiteral("Aktivierung"));
    }
    if (notActive) {
        QCOMPARE(m_Boxes.first().type, 1);
        QCOMPARE(m_Boxes.first().buttons, int(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Help));
    }
    QCOMPARE(end.count(), quits ? 1 : 0);
    QCOMPARE(QV2GlobalData()->isAccountActive(), !notActive);
    QVERIFY(!CCoreTestAccess::regServerThreads(m_Core.get())->isRunning());
    QCOMPARE(m_RegClient.calls, calls);
    QV2GlobalData()->setAccountActive(true);
}

void TstCoreSystemState::wrongPasswords()
{
    // The retry count lives for the whole run: the four reports go in order here.
    CGlobalData *global = QV2GlobalData();
    QCOMPARE(global->getPasswordRetryCount(), 0u);
    global->setLocalUserName(QStringLiteral("alice"));
    const QString oldHash = global->getLocalUserPasswordMD5();

    QStringList prompts;
    QList<QPair<QString, bool>> replies;
    connect(m_Core.get(), &CCore::doGetPassword, this, [&](QString text, bool &ok) -> QString {
        prompts << text;
        const QPair<QString, bool> reply
            = replies.isEmpty() ? qMakePair(QString(), false) : replies.takeFirst();
        ok = reply.second;
        return reply.first;
    });
    QSignalSpy tray(m_Core.get(), &CCore::doShowMessage);
    QSignalSpy end(m_Core.get(), &CCore::doEnd);
    auto report = [&](bool wrong) {
        QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onSystemPasswordIncorrect", Q_ARG(bool, wrong)));
        dropQueuedQuit();
    };

    // The server accepts the password again.
    report(false);
    QCOMPARE(tray.count(), 1);
    QCOMPARE(tray.first().at(0).value<quint32>(), 1u);
    QVERIFY(tray.first().at(1).toString().startsWith(QStringLiteral("Neues Passwort erfolgreich geprueft!")));
    QCOMPARE(tray.first().at(2).value<quint32>(), 0u);
    QCOMPARE(tray.first().at(3).value<quint32>(), 10000u);
    QVERIFY(!global->isPasswordWrong());

    // First wrong report: the password was changed on the server; the new one is stored.
    tray.clear();
    replies << qMakePair(QStringLiteral("s3cret"), true);
    report(true);
    QCOMPARE(prompts.size(), 1);
    QVERIFY(prompts.last().contains(QStringLiteral("Bitte geben Sie das rcihtige Passwort ein")));
    QVERIFY(prompts.last().endsWith(QStringLiteral("Versuch 1 von 3")));
    QByteArray expected;
    m_Core->getCryptedPW(QStringLiteral("s3cret"), expected);
    QCOMPARE(global->getLocalUserPasswordMD5(), QString::fromLatin1(expected.toHex()));
    QVERIFY(global->getLocalUserPasswordMD5() != oldHash);
    QCOMPARE(tray.count(), 1);
    QVERIFY(tray.first().at(1).toString().startsWith(QStringLiteral("Neues Passwort wird ueberprueft!")));
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eOnline);
    QCOMPARE(end.count(), 0);

    // Second: no password given ends the program.
    report(true);
    QCOMPARE(prompts.size(), 2);
    QVERIFY(prompts.last().startsWith(QStringLiteral("Das eingebene Passwort stimmt nicht")));
    QVERIFY(prompts.last().endsWith(QStringLiteral("Versuch 2 von 3")));
    QCOMPARE(m_Boxes.size(), 1);
    QCOMPARE(m_Boxes.last().title, QStringLiteral("Falsches Passwort"));
    QVERIFY(m_Boxes.last().text.startsWith(QStringLiteral("Sie haben kein Passwort eingegeben!")));
    QCOMPARE(m_Boxes.last().type, 2);
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eStopped);
    QCOMPARE(end.count(), 1);

    // Third: an empty confirmed password counts as none.
    replies << qMakePair(QString(), true);
    report(true);
    QCOMPARE(prompts.size(), 3);
    QVERIFY(prompts.last().endsWith(QStringLiteral("Versuch 3 von 3")));
    QCOMPARE(end.count(), 2);

    // Fourth: no more prompts.
    report(true);
    QCOMPARE(prompts.size(), 3);
    QVERIFY(
        m_Boxes.last().text.startsWith(QStringLiteral("Sie haben das Passwort 3 mal falsch eingegeben!")));
    QCOMPARE(end.count(), 3);
    QCOMPARE(global->getPasswordRetryCount(), 4u);
}

void TstCoreSystemState::passwordHash()
{
    QByteArray out;
    m_Core->getCryptedPW(QStringLiteral("p\u00e4ss"), out);
    QCOMPARE(out.size(), 16);
    // Salted: not the hash of the password alone.
    QVERIFY(out != saltedMD5(QStringLiteral("p\u00e4ss"), QByteArray()));

    // A salt set in the settings replaces the built-in one.
    CIniFileSettings::instance()->writeUiSettings(
        QStringLiteral("security"), {{QStringLiteral("md5Extension"), QStringLiteral("0123456789")}});
    m_Core->getCryptedPW(QStringLiteral("p\u00e4ss"), out);
    QCOMPARE(out, saltedMD5(QStringLiteral("p\u00e4ss"), "0123456789"));
    CIniFileSettings::instance()->removeSection(QStringLiteral("security"));
}

// ---- Login step of a server-side deletion -------------------------------------------------

void TstCoreSystemState::loginKeyCode_data()
{
    QTest::addColumn<QString>("spaceUrl");
    QTest::addColumn<QByteArray>("code");
    // Empty: refused, nothing sent.
    QTest::addColumn<QByteArray>("combined");

    // Depot password "ABC" as hexadecimal text in the URL.
    const QString url = QStringLiteral("qv2://depot:414243@host.example/spaces/s1");
    QTest::newRow("equal bytes give 1") << url << QByteArray("ABD") << QByteArray("\x01\x01\x07", 3);
    QTest::newRow("longer code") << url << QByteArray("abcXYZ") << QByteArray("\x20\x20\x20", 3);
    QTest::newRow("shorter code") << url << QByteArray("AB") << QByteArray();
    QTest::newRow("no space URL") << QString() << QByteArray("ABC") << QByteArray();
    QTest::newRow("WebDAV depot") << QStringLiteral("davs://depot:414243@dav.example/s1") << QByteArray("ABC")
                                  << QByteArray();
}

void TstCoreSystemState::loginKeyCode()
{
    QFETCH(QString, spaceUrl);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, combined);

    // Owned by the test: each row replaces the core's protocol member with its own.
    auto *protocol = new CTestHttpProtocol(m_Server->port(), this);
    CCoreTestAccess::addServerDeletion(m_Core.get(), protocol, spaceUrl);
    auto *data = new CHostServerTransferData;
    data->setKeyCode(code);
    TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});

    // The login answer of that deletion's own protocol object.
    emit protocol->doLoginSuccessful(data);

    if (combined.isEmpty()) {
        QCOMPARE(protocol->deleteCalls(), 0);
    } else {
        QCOMPARE(protocol->deleteCalls(), 1);
        QCOMPARE(protocol->deletedKeyCode(),
            QCryptographicHash::hash(combined, QCryptographicHash::Md5).toHex().toUpper());
        QVERIFY(CCoreTestAccess::serverDeletionURL(m_Core.get(), protocol).isEmpty());
    }
    // The depot password never reaches the log.
    QVERIFY2(!log.contains(QStringLiteral("414243")), qPrintable(log.text()));
}

// ---- Balanced registration server ----------------------------------------------------------

void TstCoreSystemState::balanceReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("distributor");

    const QString oldUrl = QStringLiteral("https://reg-old.example/reg");
    const QString newUrl = QStringLiteral("https://reg2.example/reg");
    const QString oldCode = QStringLiteral("ABCD");
    auto reply = [](const char *url, const char *distributor) {
        return QByteArray("<?xml version=\"1.0\"?><server><url>") + url + "</url><distributor>" + distributor
            + "</distributor></server>";
    };

    QTest::newRow("new server and distributor")
        << reply("https://reg2.example/reg", "WXYZ") << newUrl << QStringLiteral("WXYZ");
    QTest::newRow("distributor of 3") << reply("https://reg2.example/reg", "WXY") << newUrl << oldCode;
    QTest::newRow("distributor of 5") << reply("https://reg2.example/reg", "VWXYZ") << newUrl << oldCode;
    QTest::newRow("same distributor other case")
        << reply("https://reg2.example/reg", "abcd") << newUrl << oldCode;
    QTest::newRow("plain http refused") << reply("http://reg2.example/reg", "WXYZ") << oldUrl << oldCode;
    QTest::newRow("other scheme refused") << reply("ftp://reg2.example/reg", "WXYZ") << oldUrl << oldCode;
    QTest::newRow("credentials refused")
        << reply("https://u:pw@reg2.example/reg", "WXYZ") << oldUrl << oldCode;
    QTest::newRow("no host refused") << reply("https:///reg", "WXYZ") << oldUrl << oldCode;
    QTest::newRow("no url element") << QByteArray("<server><distributor>WXYZ</distributor></server>")
                                    << oldUrl << oldCode;
    QTest::newRow("empty reply") << QByteArray() << oldUrl << oldCode;
    QTest::newRow("not XML") << QByteArray("<server><url>https://reg2.example/reg</url") << oldUrl << oldCode;
}

namespace {

// A spy on a guarded signal counts as one of its receivers and holds a share of
// each datum, which it releases here like any receiver.
void releaseSpied(const QSignalSpy &spy)
{
    for (const QList<QVariant> &arguments : spy)
        IGuardedEmit::deleteEvent(arguments.first().value<ITransferData *>());
}

} // namespace

void TstCoreSystemState::balanceReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, url);
    QFETCH(QString, distributor);

    CGlobalData *global = QV2GlobalData();
    global->setRegServerUrl(QStringLiteral("https://reg-old.example/reg"));
    global->setDistributor(QStringLiteral("ABCD"));
    global->setRegServerDeviceID(77);
    m_Server->setReply(reply);
    m_Server->clearTargets();
    QSignalSpy poll(m_Core.get(), &CCore::doSendInvitationPollNowToThread);
    TestSupport::LogCapture log({QtWarningMsg});

    const quint32 count = CCoreTestAccess::balanceRequestCount(m_Core.get()) + 1;

    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onSendTransferManagerInitialized"));
    AProtocol *protocol = CCoreTestAccess::balanceProtocol(m_Core.get(), false);
    QVERIFY(protocol);
    QSignalSpy done(protocol, &AProtocol::doDownloadComplete);
    QVERIFY(done.wait(cWait));
    releaseSpied(done);

    QCOMPARE(m_Server->targets(),
        QList<QByteArray> {"/balance/server.xml?c=" + QByteArray::number(count) + "&d=77"});
    QCOMPARE(global->getRegServerUrl(), url);
    QCOMPARE(global->getDistributor(), distributor);
    // Only the repoll request asks for an invitation poll.
    QCOMPARE(poll.count(), 0);
    QVERIFY2(!log.contains(QStringLiteral(":pw@")), qPrintable(log.text()));
}

void TstCoreSystemState::balanceRepollLimit()
{
    QV2GlobalData()->setRegServerDeviceID(5);
    m_Server->setReply("<server><url>https://reg3.example/</url></server>");
    m_Server->clearTargets();
    // Sync-now starts the count again; its online gate wants a good password and an active
    // account, which the tests before may have left otherwise.
    CIniFileSettings::instance()->setOnlineState(true);
    QV2GlobalData()->setPasswordWrong(false);
    QV2GlobalData()->setAccountActive(true);
    QSignalSpy retry(m_Core.get(), &CCore::doRetrySync);
    QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onSyncNow", Q_ARG(bool, true)));
    QCOMPARE(retry.count(), 1);
    QCOMPARE(CCoreTestAccess::balanceRequestCount(m_Core.get()), 0u);
    QSignalSpy poll(m_Core.get(), &CCore::doSendInvitationPollNowToThread);

    // Five requests get through; the sixth is not sent.
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(QMetaObject::invokeMethod(m_Core.get(), "onGetNewBalancedRegServerURL"));
        if (i <= 5) {
            QSignalSpy done(
                CCoreTestAccess::balanceProtocol(m_Core.get(), true), &AProtocol::doDownloadComplete);
            QVERIFY(done.wait(cWait));
            releaseSpied(done);
        }
    }
    QCOMPARE(CCoreTestAccess::balanceRequestCount(m_Core.get()), 5u);
    QCOMPARE(m_Server->targets(),
        (QList<QByteArray> {"/balance/server.xml?c=1&d=5", "/balance/server.xml?c=2&d=5",
            "/balance/server.xml?c=3&d=5", "/balance/server.xml?c=4&d=5", "/balance/server.xml?c=5&d=5"}));
    QCOMPARE(poll.count(), 5);
    QCOMPARE(poll.first().first().toBool(), true);
    QCOMPARE(QV2GlobalData()->getRegServerUrl(), QStringLiteral("https://reg3.example/"));
}

QTEST_MAIN(TstCoreSystemState)
#include "tst_coresystemstate.moc"

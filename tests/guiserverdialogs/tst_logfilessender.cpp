// The log files sender in its own thread against a loopback multipart receiver: "info.txt" and
// the logs are packed, the request is posted with every part in order and the archive attached;
// neither the archive (read back with QuaZip) nor the form holds a password or an address with
// credentials; a request without logs posts the form alone; a missing archive fails cleanly.
#include "GuiServerDialogsSupport.h"
#include "TestSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "app/CQVLogFilesSender.h"

#include <QSignalSpy>
#include <QtTest>

#include <quazip.h>
#include <quazipfile.h>

#include <memory>

namespace {

// Planted in the log and in one space address, then searched for in the form and in each unpacked
// archive entry.
const char *const cSecret = "Pa55-w0rd-9f3e";

// The bytes of the file part of a multipart body.
QByteArray filePart(const QByteArray &body)
{
    // The part's own headers end at the first blank line after its name; the archive's bytes start
    // right behind it. A body without a file part gives an empty array.
    const int head = body.indexOf("name=\"fileUpload_1\"");
    if (head < 0)
        return QByteArray();
    const int start = body.indexOf("\r\n\r\n", head) + 4;
    // The closing delimiter is the boundary with two hyphens before and two after it. It is
    // searched from the end, so bytes inside the archive cannot be mistaken for it.
    const int end = body.lastIndexOf("\r\n-----------------------------7da292a20dc--");
    return body.mid(start, end - start);
}

} // namespace

// Counts a signal of the sender in the test's thread: the sender emits in its own thread, and
// the count is read here only (no spy appended to from two threads).
class CCount : public QObject
{
public:
    template <typename Signal> CCount(CQVLogFilesSender *sender, Signal signal)
    {
        // The lambda takes no arguments, so signals with differing parameters all fit. The count
        // rises only while the test's event loop runs, which the QTRY macros see to, and a counter
        // has to exist before the step whose signal it counts.
        connect(
            sender, signal, this, [this]() { ++count; }, Qt::QueuedConnection);
    }
    int count = 0;
};

// The temporary home and the server serve the whole run, while the sender and its thread are made
// anew for each test. A test fills the sender, starts the thread and then drives the sender
// through queued calls only.
class TstLogFilesSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void packsAndPosts();
    void formWithoutLogs();
    void missingArchiveFails();
    void credentialsTakenOut_data();
    void credentialsTakenOut();
    void noServerSendsNothing_data();
    void noServerSendsNothing();

private:
    void fill(bool attach);
    void start();

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CLoopbackHttpServer m_Server;
    std::unique_ptr<CQVLogFilesSender> m_Sender;
    std::unique_ptr<CQVLogFilesSenderThread> m_Thread;
    QString m_Archive;
};

void TstLogFilesSender::initTestCase()
{
    QVERIFY(startLogUploadBed(m_Dir, m_Server));
}

void TstLogFilesSender::init()
{
    // The server outlives the single test, so requests of the previous one would spoil the counts.
    m_Server.clearRequests();
    QVERIFY(writeLogWithSecret(cSecret));
    m_Archive = QV2GlobalData()->localLogsForSend(true) + QStringLiteral("quorvex-logs_test.zip");
    // An archive left by an earlier test would let missingArchiveFails find a file to send.
    QFile::remove(m_Archive);
    m_Sender.reset(new CQVLogFilesSender);
    m_Thread.reset(new CQVLogFilesSenderThread);
}

void TstLogFilesSender::cleanup()
{
    // The order matters: work under way is ended first, then the thread is left and waited for,
    // and only then are the objects deleted. Deleting the sender earlier could pull it away from a
    // slot still running in the thread.
    m_Sender->abortZipper();
    m_Sender->releaseTransport();
    m_Thread->exitThread(0, 10000, false);
    // This has to hold as well for tests that never start the thread, such as credentialsTakenOut.
    QVERIFY(m_Thread->wait(10000));
    m_Thread.reset();
    m_Sender.reset();
}

// Puts the same support request into the sender each time; only `attach` varies, which decides
// between a form with the archive and a form alone.
void TstLogFilesSender::fill(bool attach)
{
    m_Sender->reset();
    m_Sender->setFileName(m_Archive);
    m_Sender->setPlatform(QStringLiteral("Linux"));
    m_Sender->setVersionNumber(QStringLiteral("2.0.000"));
    m_Sender->setLocalUserName(QStringLiteral("anna"));
    m_Sender->setLocalDeviceName(QStringLiteral("laptop"));
    m_Sender->setRegistrationEmail(QStringLiteral("anna@example.org"));
    // One address with credentials and one without: info.txt must list the first without its user
    // part and the second unchanged.
    m_Sender->setSpaceUrls(
        {QStringLiteral("davs://anna:%1@dav.example/webdav/space/").arg(QLatin1String(cSecret)),
            QStringLiteral("qv2://files.example/space2")});
    // The markup characters show how the form treats them: the name must arrive as "Anna &lt;&amp;
    // Co&gt;", the e-mail address as entered.
    m_Sender->setContactName(QStringLiteral("Anna <& Co>"));
    m_Sender->setContactEmail(QStringLiteral("a<b>@example.org"));
    m_Sender->setDescription(QStringLiteral("Sync stops & waits"));
    m_Sender->setAttachLogFiles(attach);
}

void TstLogFilesSender::start()
{
    // The counter is connected before the thread starts, so the signal cannot be missed. Returning
    // only after it has come means that onStart has done its work before a test queues the next
    // step.
    CCount started(m_Sender.get(), &CQVLogFilesSender::started);
    QVERIFY(
        connect(m_Thread.get(), &CBasicThread::threadStarted, m_Sender.get(), &CQVLogFilesSender::onStart));
    QVERIFY(m_Thread->startThread(m_Sender.get()));
    QTRY_COMPARE_WITH_TIMEOUT(started.count, 1, 10000);
}

void TstLogFilesSender::packsAndPosts()
{
    fill(true);
    start();
    CCount zipped(m_Sender.get(), &CQVLogFilesSender::zipFinished);
    CCount done(m_Sender.get(), &CQVLogFilesSender::allFinished);
    // A queued call runs in the thread the sender lives in; a direct call would run the slot in
    // the test's thread.
    QMetaObject::invokeMethod(m_Sender.get(), "onProcess", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(zipped.count, 1, 20000);
    QVERIFY(QFile::exists(m_Archive));
    // Sending waits for zipFinished, since the archive has to be complete on disk before it is
    // attached.
    QMetaObject::invokeMethod(m_Sender.get(), "onSend", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(done.count, 1, 20000);

    QCOMPARE(m_Server.requests().size(), 1);
    const CLoopbackRequest request = m_Server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/upload.php"));
    QCOMPARE(request.header("Content-Type"),
        QByteArray("multipart/form-data; boundary=---------------------------7da292a20dc"));
    const QByteArray body = request.body;
    QByteArrayList names;
    const QByteArray key = "form-data; name=\"";
    // Takes the text between the key and the next quote. For form-data; name="OS" found at 0, the
    // key is 17 characters long and the closing quote is at 19, so mid(17, 2) gives OS. The
    // "filename" of the file part does not match, as the key does not precede it.
    for (int at = body.indexOf(key); at >= 0; at = body.indexOf(key, at + 1))
        names << body.mid(at + key.size(), body.indexOf('"', at + key.size()) - at - key.size());
    QCOMPARE(names,
        (QByteArrayList {"OS", "version", "lastVersion", "userName", "deviceName", "registrationEmail",
            "contactPerson", "contactEmail", "contactTel", "language", "usb", "description", "sentByQVClient",
            "fileUpload_1"}));
    QVERIFY(body.contains("\r\n\r\nAnna &lt;&amp; Co&gt;\r\n"));
    QVERIFY(body.contains("\r\n\r\na<b>@example.org\r\n"));
    QVERIFY(body.contains("filename=\"quorvex-logs.zip\"\r\nContent-Type: application/zip\r\n\r\n"));
    // This covers the plain form fields only: text in the compressed archive would not show up
    // here, which is why the archive is unpacked below.
    QVERIFY(!body.contains(cSecret));

    // The archive: info.txt and the log, read back; no secret in any entry.
    QTemporaryFile zip;
    QVERIFY(zip.open());
    zip.write(filePart(body));
    // Closing flushes the bytes so that QuaZip can read them by name; the file itself stays until
    // `zip` goes out of scope.
    zip.close();
    QuaZip archive(zip.fileName());
    QVERIFY(archive.open(QuaZip::mdUnzip));
    QStringList entries;
    QByteArray info;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        const QString name = archive.getCurrentFileName();
        entries << name;
        // A QuaZipFile reads the entry the archive currently stands on. It is made inside the loop
        // so that it is closed before goToNextFile() moves on.
        QuaZipFile entry(&archive);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray content = entry.readAll();
        QVERIFY2(!content.contains(cSecret), qPrintable(name));
        // Catches an address that lost its password but kept the user name.
        QVERIFY2(!content.contains("anna:"), qPrintable(name));
        if (name == QLatin1String("info.txt"))
            info = content;
    }
    QVERIFY2(entries.contains(QStringLiteral("quorvex.log")), qPrintable(entries.join(QLatin1Char(','))));
    QVERIFY(!info.isEmpty());
    QVERIFY(info.startsWith("-------------------------------------\nQuorvex Support Request Information\n"));
    QVERIFY(info.contains(
        "Space URLS:        \t\n\tdavs://dav.example/webdav/space/\n\tqv2://files.example/space2\n"));
    QVERIFY(info.contains("USB:               \tfalse\n"));
    // The contact person belongs to the form only. The comparison minds case, so the local user
    // name "anna" would not trip it.
    QVERIFY(!info.contains("Anna"));
}

void TstLogFilesSender::formWithoutLogs()
{
    fill(false);
    start();
    CCount zipStarted(m_Sender.get(), &CQVLogFilesSender::zipStarted);
    CCount done(m_Sender.get(), &CQVLogFilesSender::allFinished);
    QMetaObject::invokeMethod(m_Sender.get(), "onProcess", Qt::QueuedConnection);
    // Both calls can be queued at once, as there is no archive to wait for: the sender's thread
    // runs them in the order they were posted.
    QMetaObject::invokeMethod(m_Sender.get(), "onSend", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(done.count, 1, 20000);
    QCOMPARE(zipStarted.count, 0);
    // value(0) gives an empty request when none came, so the checks fail instead of reading past
    // the list.
    const QByteArray body = m_Server.requests().value(0).body;
    QVERIFY(body.endsWith("\r\n\r\nyes\r\n-----------------------------7da292a20dc--"));
    QVERIFY(!body.contains("fileUpload_1"));
}

void TstLogFilesSender::missingArchiveFails()
{
    fill(true);
    start();
    CCount failed(m_Sender.get(), &CQVLogFilesSender::sendLogsFailed);
    CCount sending(m_Sender.get(), &CQVLogFilesSender::sending);
    // onProcess is left out on purpose: init() removed the archive and nothing packs a new one.
    QMetaObject::invokeMethod(m_Sender.get(), "onSend", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count, 1, 20000);
    // Queued signals arrive in the order they were emitted, so a `sending` before the failure
    // would have been counted by now.
    QCOMPARE(sending.count, 0);
    QCOMPARE(m_Server.requests().size(), 0);
}

void TstLogFilesSender::credentialsTakenOut_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("clean");
    QTest::newRow("https") << "get https://u:p@h.example/x done"
                           << "get https://h.example/x done";
    QTest::newRow("user only") << "dav://u@h.example/"
                               << "dav://h.example/";
    // Each address is treated by itself: a match reaching from the first "://" to the last "@"
    // would swallow "a.example b" as well.
    QTest::newRow("two") << "a http://x:y@a.example b davs://z:w@b.example"
                         << "a http://a.example b davs://b.example";
    // An "@" without a scheme in front is an ordinary mail address and must survive.
    QTest::newRow("no credentials") << "mail me at anna@example.org"
                                    << "mail me at anna@example.org";
}

void TstLogFilesSender::credentialsTakenOut()
{
    QFETCH(QString, line);
    QFETCH(QString, clean);
    QCOMPARE(CQVLogFilesSender::withoutCredentials(line), clean);
    m_Thread.reset(new CQVLogFilesSenderThread);
}

void TstLogFilesSender::noServerSendsNothing_data()
{
    QTest::addColumn<uint>("device");
    QTest::addColumn<QString>("server");
    // A local account asks no built-in log server; no address is no server for anybody.
    QTest::newRow("local account, built-in server") << 0u << QString();
    QTest::newRow("local account, no address") << 0u << QStringLiteral(" ");
    QTest::newRow("registered, no address") << 17u << QStringLiteral(" ");
}

void TstLogFilesSender::noServerSendsNothing()
{
    QFETCH(uint, device);
    QFETCH(QString, server);
    CIniFileSettings::instance()->setLogUploadServerURL(server);
    QV2GlobalData()->setRegServerDeviceID(device);
    fill(false);
    start();
    CCount failed(m_Sender.get(), &CQVLogFilesSender::sendLogsFailed);
    // The request has to be refused before any transport is tried, so sendLogsFailed comes without
    // an internalError.
    CCount transport(m_Sender.get(), &CQVLogFilesSender::internalError);
    QMetaObject::invokeMethod(m_Sender.get(), "onSend", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count, 1, 20000);
    // Put back before the last comparisons, because a failing one leaves the function at once and
    // later tests would inherit the changed device and server.
    QV2GlobalData()->setRegServerDeviceID(0);
    CIniFileSettings::instance()->setLogUploadServerURL(m_Server.baseUrl());
    QCOMPARE(transport.count, 0);
    QCOMPARE(m_Server.requests().size(), 0);
}

QTEST_MAIN(TstLogFilesSender)
#include "tst_logfilessender.moc"

// The WebDAV physical protocol against Apache mod_dav through the fault proxy:
// made by the factory from the URL's scheme, one AProtocol signal per operation,
// failures mapped by status, log slots refused.
#include "WebDavSupport.h"

#include "ReaderWriter/HostServerCom/CWebDAV.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "ReaderWriter/HostServerCom/CWebDAVServerTransferData.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Every outcome signal of a protocol, by name, with its arguments.
class CProtocolRecorder : public QObject
{
public:
    explicit CProtocolRecorder(AProtocol *protocol)
    {
        connect(protocol, &AProtocol::doDownloadComplete, this, [this](ITransferData *d) {
            // Read the way the framework's download reads any reply.
            content = d && d->getType() == ITransferData::eWebDAVServer ? d->getReplyBody() : QByteArray();
            size = d ? d->getReplyLength() : QByteArray();
            IGuardedEmit::deleteEvent(d);
            add(QStringLiteral("downloaded"));
        });
        connect(protocol, &AProtocol::doLoginSuccessful, this, [this](ITransferData *d) {
            loginType = d ? int(d->getType()) : -1;
            IGuardedEmit::deleteEvent(d);
            add(QStringLiteral("login"));
        });
        connect(protocol, &AProtocol::doUploadAllComplete, this, [this] { add(QStringLiteral("uploaded")); });
        connect(protocol, &AProtocol::doInternalError, this,
            [this](AProtocol::TInternalErrorType e) { add(QStringLiteral("error %1").arg(int(e))); });
        connect(protocol, &AProtocol::doTimeOut, this, [this] { add(QStringLiteral("timeout")); });
        connect(protocol, &AProtocol::doProxyAuthenticationFailed, this, [this] { add(QStringLiteral("proxy")); });
        connect(protocol, &AProtocol::doMoveFinished, this, [this] { add(QStringLiteral("moved")); });
        connect(protocol, &AProtocol::doMoveFailed, this, [this] { add(QStringLiteral("move failed")); });
        connect(protocol, &AProtocol::doDirectoryCreated, this,
            [this](bool ok) { add(QStringLiteral("created %1").arg(ok)); });
        connect(protocol, &AProtocol::doDirectoryExists, this,
            [this](bool ok) { add(QStringLiteral("folder %1").arg(ok)); });
        connect(protocol, &AProtocol::doFileExists, this,
            [this](bool ok, qint64 s) { add(QStringLiteral("file %1 %2").arg(ok).arg(s)); });
        connect(protocol, &AProtocol::doDeleted, this, [this] { add(QStringLiteral("deleted")); });
    }
    void add(const QString &outcome) { outcomes << outcome; }
    QStringList outcomes;
    QByteArray content;
    QByteArray size;
    int loginType = -2;
};

} // namespace

class tst_WebDavProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void madeByScheme_data();
    void madeByScheme();
    void loginAtOnce();
    void operations_data();
    void operations();
    void abortIsATimeOut();
    void logSlotsAreRefused();
    void nullDeviceIsAReadingError();

private:
    CTransferUrl2 url(const QString &relative) const;
    QString folder() const { return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/sp"); }
    // Runs one operation and waits until one outcome came (and no second one follows).
    QStringList run(AProtocol &protocol, CProtocolRecorder &recorder, const std::function<void()> &operation);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
};

void tst_WebDavProtocol::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
}

void tst_WebDavProtocol::init()
{
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Apache->clean();
    QVERIFY(TestSupport::writeFile(folder() + QStringLiteral("/f.bin"), QByteArray(3000, 'f')));
    QVERIFY(TestSupport::writeFile(folder() + QStringLiteral("/dir/g.bin"), "g"));
    QVERIFY(m_Apache->handOver(folder()));
}

CTransferUrl2 tst_WebDavProtocol::url(const QString &relative) const
{
    QUrl u = m_Proxy->url(QStringLiteral("open"));
    u.setScheme(QStringLiteral("dav"));
    u.setPath(u.path() + QStringLiteral("sp/") + relative);
    return CTransferUrl2(u.toString());
}

QStringList tst_WebDavProtocol::run(
    AProtocol &protocol, CProtocolRecorder &recorder, const std::function<void()> &operation)
{
    recorder.outcomes.clear();
    operation();
    if (!QTest::qWaitFor([&] { return !recorder.outcomes.isEmpty(); }, 30000))
        return {QStringLiteral("none")};
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Q_UNUSED(protocol);
    return recorder.outcomes;
}

void tst_WebDavProtocol::madeByScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("id");
    QTest::newRow("dav") << "dav://u:p@dav.example/space/" << 1;
    QTest::newRow("davs") << "davs://u:p@dav.example/space/" << 2;
}

void tst_WebDavProtocol::madeByScheme()
{
    QFETCH(QString, address);
    QFETCH(int, id);
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(CTransferUrl2(address)));
    QVERIFY(protocol);
    QCOMPARE(protocol->getPrototypeType(), id);
    QVERIFY(protocol->isDAV());
    QVERIFY(protocol->isInitialized());
    QVERIFY(!protocol->hostDontSupportRangeRequest(QStringLiteral("dav.example"), QStringLiteral("https")));
}

void tst_WebDavProtocol::loginAtOnce()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    protocol->login(url(QString()));
    QCOMPARE(recorder.outcomes, QStringList{QStringLiteral("login")});
    QCOMPARE(recorder.loginType, int(ITransferData::eWebDAVServer));
    QCOMPARE(m_Proxy->requests().size(), 0);
}

void tst_WebDavProtocol::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("faultMethod");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QByteArray>("faultBody");
    QTest::addColumn<QString>("outcome");
    const QByteArray none;
    QTest::newRow("ranged download") << "download" << none << 0 << none << "downloaded";
    QTest::newRow("download missing") << "download missing" << none << 0 << none
                                      << QStringLiteral("error %1").arg(int(AProtocol::eNotFound));
    QTest::newRow("file exists") << "file" << none << 0 << none << "file 1 3000";
    QTest::newRow("file missing") << "file missing" << none << 0 << none << "file 0 0";
    QTest::newRow("folder exists") << "folder" << none << 0 << none << "folder 1";
    QTest::newRow("folder missing") << "folder missing" << none << 0 << none << "folder 0";
    QTest::newRow("create folder") << "mkcol" << none << 0 << none << "created 1";
    QTest::newRow("create existing folder") << "mkcol existing" << none << 0 << none << "created 0";
    QTest::newRow("move") << "move" << none << 0 << none << "moved";
    QTest::newRow("move onto existing") << "move existing" << none << 0 << none << "move failed";
    QTest::newRow("move conflict") << "move" << QByteArray("MOVE") << 409 << none
                                   << QStringLiteral("error %1").arg(int(AProtocol::eConflict));
    QTest::newRow("upload") << "upload" << none << 0 << none << "uploaded";
    QTest::newRow("upload quota") << "upload" << QByteArray("PUT") << 507 << none
                                  << QStringLiteral("error %1").arg(int(AProtocol::eRepositoryDiskLimitReached));
    QTest::newRow("upload traffic") << "upload" << QByteArray("PUT") << 403 << QByteArray("monthly traffic used up")
                                    << QStringLiteral("error %1").arg(int(AProtocol::eRepositoryTrafficLimitReached));
    QTest::newRow("upload forbidden") << "upload" << QByteArray("PUT") << 403 << none
                                      << QStringLiteral("error %1").arg(int(AProtocol::eForbidden));
    QTest::newRow("proxy authentication") << "file" << QByteArray("PROPFIND") << 407 << none << "proxy";
    QTest::newRow("delete") << "delete" << none << 0 << none << "deleted";
    QTest::newRow("ping refused") << "ping" << none << 0 << none
                                  << QStringLiteral("error %1").arg(int(AProtocol::eMethodNotAllowed));
}

void tst_WebDavProtocol::operations()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, faultMethod);
    QFETCH(int, faultStatus);
    QFETCH(QByteArray, faultBody);
    QFETCH(QString, outcome);
    if (!faultMethod.isEmpty()) {
        CFaultRule rule;
        rule.method = faultMethod;
        rule.status = faultStatus;
        rule.to = faultBody;
        m_Proxy->addRule(rule);
    }
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    QVERIFY(protocol);
    static_cast<CWebDAV *>(protocol.get())->engine()->setSleepInterval(1);
    CProtocolRecorder recorder(protocol.get());
    const QByteArray blob(2000, 'b');
    QByteArray body = blob;
    const QStringList outcomes = run(*protocol, recorder, [&] {
        if (operation == QLatin1String("download"))
            protocol->download(100, 50, url(QStringLiteral("f.bin")), false);
        else if (operation == QLatin1String("download missing"))
            protocol->download(0, 0, url(QStringLiteral("none.bin")), false);
        else if (operation == QLatin1String("file"))
            protocol->fileExists(url(QStringLiteral("f.bin")));
        else if (operation == QLatin1String("file missing"))
            protocol->fileExists(url(QStringLiteral("none.bin")));
        else if (operation == QLatin1String("folder"))
            protocol->directoryExists(url(QStringLiteral("dir")));
        else if (operation == QLatin1String("folder missing"))
            protocol->directoryExists(url(QStringLiteral("nodir")));
        else if (operation == QLatin1String("mkcol"))
            protocol->createDirectory(url(QStringLiteral("new/")));
        else if (operation == QLatin1String("mkcol existing"))
            protocol->createDirectory(url(QStringLiteral("dir/")));
        else if (operation == QLatin1String("move"))
            protocol->move(url(QStringLiteral("f.bin")), url(QStringLiteral("moved.bin")), false, false, nullptr);
        else if (operation == QLatin1String("move existing"))
            protocol->move(url(QStringLiteral("f.bin")), url(QStringLiteral("dir/g.bin")), false, false, nullptr);
        else if (operation == QLatin1String("upload"))
            protocol->upload(0, 0, url(CWebDAVLayout::blobPath(QStringLiteral("0123456789ABCDEFGHIJ_9")).toString()),
                nullptr, body, true, true);
        else if (operation == QLatin1String("delete"))
            protocol->del(url(QStringLiteral("f.bin")), nullptr);
        else if (operation == QLatin1String("ping")) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not offered")));
            protocol->ping(url(QString()), QByteArray("x"));
        }
    });
    QCOMPARE(outcomes, QStringList{outcome});
    if (operation == QLatin1String("download")) {
        QCOMPARE(recorder.content, QByteArray(50, 'f'));
        QCOMPARE(recorder.size, QByteArray("3000"));
    }
}

void tst_WebDavProtocol::abortIsATimeOut()
{
    CFaultRule stall;
    stall.method = "GET";
    stall.action = CFaultRule::eStall;
    m_Proxy->addRule(stall);
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    const QStringList outcomes = run(*protocol, recorder, [&] {
        protocol->download(0, 0, url(QStringLiteral("f.bin")), false);
        QTRY_COMPARE(m_Proxy->count("GET"), 1);
        protocol->abort();
    });
    QCOMPARE(outcomes, QStringList{QStringLiteral("timeout")});
}

void tst_WebDavProtocol::logSlotsAreRefused()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    QByteArray body("message");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("log/0L")));
    const QStringList outcomes = run(*protocol, recorder,
        [&] { protocol->upload(0, 0, url(QStringLiteral("log/3L/7M")), nullptr, body, true, true); });
    QCOMPARE(outcomes, QStringList{QStringLiteral("error %1").arg(int(AProtocol::eBadRequest))});
    QCOMPARE(m_Proxy->requests().size(), 0);
    // A space folder that merely has "log" in its path is not a log slot.
    QVERIFY(QDir().mkpath(folder() + QStringLiteral("/log")));
    QVERIFY(m_Apache->handOver(folder()));
    QUrl inLog = m_Proxy->url(QStringLiteral("open"));
    inLog.setScheme(QStringLiteral("dav"));
    inLog.setPath(inLog.path() + QStringLiteral("sp/log/data/ABC/0123456789ABCDEFABC_1"));
    const QStringList blob = run(*protocol, recorder, [&] {
        static_cast<CWebDAV *>(protocol.get())->engine()->setSleepInterval(1);
        protocol->upload(0, 0, CTransferUrl2(inLog.toString()), nullptr, body, true, true);
    });
    QCOMPARE(blob, QStringList{QStringLiteral("uploaded")});
}

void tst_WebDavProtocol::nullDeviceIsAReadingError()
{
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url(QString())));
    CProtocolRecorder recorder(protocol.get());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("unable to upload anything to")));
    const QStringList outcomes = run(*protocol, recorder, [&] {
        protocol->upload(0, 0, url(QStringLiteral("x.bin")), nullptr, QSharedPointer<QIODevice>(), true, true);
    });
    QCOMPARE(outcomes, QStringList{QStringLiteral("error %1").arg(int(AProtocol::eReadingSource))});
}

QTEST_MAIN(tst_WebDavProtocol)
#include "tst_webdavprotocol.moc"

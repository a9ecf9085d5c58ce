#include "IniFile/CGlobalData.h"
#include "QueryProtocolSupport.h"
#include "QuerySceneSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "dbapi/CDBAPI.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"
#include "socketApi/CAuthenticationProtocol.h"
#include "socketApi/CChannelServer.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

const char cUser[] = "alice";
const char cPassword[] = "s3cret pass";

// The program's server of the socket API, its queries answered from the scene's database.
class TServer : public CChannelServer
{
    Q_OBJECT

public:
    TServer(CApiConfig *config, const QString &dataBaseName)
        : CChannelServer(1, config, nullptr)
    {
        m_DataBase = new CDBAPI(QStringLiteral("QueryOverChannel"), dataBaseName);
    }
};

QByteArray authReplyValue(const QByteArray &reply)
{
    QXmlStreamReader reader(reply);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("auth-reply"))
            return reader.attributes().value(QStringLiteral("value")).toLatin1();
    }
    return QByteArray("<none>");
}

} // namespace

// The socket API end to end: the program's server of the query group, set up from its ".ini"
// file, listening on a local socket; a client channel that logs in as a client must (the salted
// digest of the local user's password, in the request the client's login handler writes), then
// asks a query and reads the answer. A wrong login is refused and gets no answer to a query.
class TstQueryOverChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginThenQuery_data();
    void loginThenQuery();

private:
    QString writeConfig(const QByteArray &content);
    // Sends one frame and takes the next one the server sends; false when none comes or the
    // channel goes first.
    bool ask(CChannel *channel, const QByteArray &frame, QByteArray *reply);

    std::unique_ptr<QueryScene::CScene> m_Scene;
    TestDatabase::ShortTempDir m_Dir;
};

void TstQueryOverChannel::initTestCase()
{
    m_Scene = std::make_unique<QueryScene::CScene>("queryoverchannel");
    QVERIFY(m_Scene->isValid());
    QVERIFY(m_Dir.isValid());
    QByteArray digest;
    CAuthenticationProtocol::getCryptedPW(QString::fromLatin1(cPassword), digest);
    QV2GlobalData()->setLocalUserName(QString::fromLatin1(cUser));
    QV2GlobalData()->setLocalUserPasswordMD5(QString::fromLatin1(digest.toHex()));
}

void TstQueryOverChannel::cleanupTestCase()
{
    m_Scene.reset();
}

QString TstQueryOverChannel::writeConfig(const QByteArray &content)
{
    // A file of its own each time: the settings reader keeps what it read of a path.
    static int count = 0;
    const QString path = m_Dir.path() + QStringLiteral("/api%1.ini").arg(++count);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

bool TstQueryOverChannel::ask(CChannel *channel, const QByteArray &frame, QByteArray *reply)
{
    QSignalSpy received(channel, &CChannel::dataReceived);
    QSignalSpy closed(channel, &CChannel::closed);
    if (!channel->sendData(frame))
        return false;
    while (channel->getNumReceivedData() == 0) {
        if (!closed.isEmpty() || !received.wait(10000))
            return false;
    }
    std::unique_ptr<QByteArray> taken(channel->getReceivedData());
    if (!taken)
        return false;
    *reply = *taken;
    return true;
}

void TstQueryOverChannel::loginThenQuery_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the local user") << QString::fromLatin1(cUser) << QString::fromLatin1(cPassword) << true;
    QTest::newRow("wrong password") << QString::fromLatin1(cUser) << QStringLiteral("guess") << false;
    QTest::newRow("another user") << QStringLiteral("mallory") << QString::fromLatin1(cPassword) << false;
}

void TstQueryOverChannel::loginThenQuery()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const QByteArray socket = QFile::encodeName(m_Dir.path() + QStringLiteral("/api.sock"));
    CApiConfig serverConfig(writeConfig("socketType=local\nlocalPipeName=" + socket
        + "\n[queries]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=query\n"));
    QVERIFY(serverConfig.readConfig());
    TServer server(&serverConfig, m_Scene->fixture().dataBaseName());
    QSignalSpy started(&server, &AChannelPeer::started);
    server.onStartUp();
    QCOMPARE(started.count(), 1);

    // The client's login carries the digest of the password, never the password.
    QByteArray digest;
    CAuthenticationProtocol::getCryptedPW(password, digest);
    CApiConfig clientConfig(
        writeConfig("quorvex=client\nsocketType=local\nclientName=tool\nclientVersion=1.0\n"
                    "clientIdentifier=org.example.tool\nprotocolVersion=1.0\nusername="
            + user.toUtf8() + "\npassword=" + digest.toHex()
            + "\n[queries]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=query\n"));
    QVERIFY(clientConfig.readConfig());
    CAuthenticationProtocol login(
        clientConfig.channelConfig(QStringLiteral("queries")), &clientConfig, nullptr);
    QByteArray loginRequest;
    login.process(loginRequest);
    QVERIFY(!loginRequest.contains(cPassword));

    CChannelFilterManagement filters;
    auto *base = new CSocketBase(new QLocalSocket, CSocketBase::eLocalSocket);
    CChannel channel(nullptr, base, true, &filters, QIODevice::ReadWrite, 5000);
    base->setParent(&channel);
    QSignalSpy opened(&channel, &CChannel::opened);
    channel.open(QString::fromLocal8Bit(socket), 0);
    QVERIFY(!opened.isEmpty() || opened.wait(TestSupport::cLoadedMachineMs));

    QSignalSpy closed(&channel, &CChannel::closed);
    QByteArray reply;
    if (!accepted) {
        // Refused: the server ends the channel without a word, before any query is read.
        QVERIFY(!ask(&channel, loginRequest, &reply));
        QVERIFY(!closed.isEmpty() || closed.wait(TestSupport::cLoadedMachineMs));
        QTRY_COMPARE_WITH_TIMEOUT(server.channelCount(), 0, 10000);
        return;
    }
    QVERIFY(ask(&channel, loginRequest, &reply));
    QCOMPARE(authReplyValue(reply), QByteArray("ok"));
    const QByteArray query = QueryProtocol::request(
        QStringLiteral("getspace-request"), {{QStringLiteral("spaceId"), QStringLiteral("SPACEA")}});
    QCOMPARE(server.unauthenticatedChannelCount(), 0);
    QVERIFY(ask(&channel, query, &reply));
    QCOMPARE(QueryProtocol::describeReply(reply),
        (QStringList {QStringLiteral("getspace-reply"),
            QStringLiteral(
                "  space spaceId=SPACEA LocalUserId=UA ownerId=UA name=A localName=A originalName=A "
                "url=https://depot.example/a root=/tmp/qvt-A rootId=SPACEA-SPACEA versionCount=10")}));
}

QTEST_GUILESS_MAIN(TstQueryOverChannel)
#include "tst_queryoverchannel.moc"

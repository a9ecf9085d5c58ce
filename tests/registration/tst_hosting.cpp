// Requests to the hosting service of a hosting server and to the notification and
// media services of the registration host.

#include "RegServerSupport.h"
#include "TestSupport.h"

#include "RegServerCom/CHosting.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/KVLM.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const QString cHostingHash = QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");

QByteArray withoutRequestTime(const QByteArray &document)
{
    static const QRegularExpression time(QStringLiteral("<requesttime>[^<]*</requesttime>"));
    return QString::fromUtf8(document).remove(time).toUtf8();
}

} // namespace

class TstHosting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void statisticOfAPlainServer();
    void statisticWithoutServerName();
    void statisticEncryptedForTheReportedServer();
    void newSpace_data();
    void newSpace();
    void notification();
    void media();
    void mediaServerNotReachable();

private:
    TestSupport::TempDir m_Dir;
    CFakeRegServer m_Registration;
    CFakeRegServer m_Hosting;
    std::unique_ptr<CRegistration> m_Client;
};

void TstHosting::initTestCase()
{
    QVERIFY(RegTest::prepareProcess(m_Dir.path(), 1500));
    QVERIFY(m_Registration.start());
    m_Hosting.setServerKeyName(QStringLiteral("hostA"));
    QVERIFY(m_Hosting.start());
    RegTest::setSetting(
        QStringLiteral("security/regServerMasterKey"), m_Registration.serverKey().publicBlock());
    RegTest::pointClientsAt(m_Registration);
    m_Client.reset(new CRegistration);
}

void TstHosting::init()
{
    m_Registration.clearRequests();
    m_Hosting.clearRequests();
}

void TstHosting::statisticOfAPlainServer()
{
    const QString answer = m_Client->getSpaceStatistic(
        7, QStringLiteral("qv2://") + m_Hosting.host(), QStringLiteral("1"), QStringLiteral("A;B"));
    QVERIFY2(answer.contains(QLatin1String("<spaceid>1</spaceid>")), qPrintable(answer));
    QCOMPARE(m_Hosting.requestCount(), 1);
    const CFakeRegServer::SRequest request = m_Hosting.lastRequest();
    QVERIFY(request.target.startsWith("/kvas/k1_as/k1a//.htm"));
    QVERIFY(!request.encrypted);
    QCOMPARE(withoutRequestTime(request.document),
        QByteArray("<?xml version='1.0' encoding='UTF-8' ?><quorvex><version>1000</version>"
                   "<command>GetSpaceStatistik</command><space><version>1</version><list>A;B</list></space></"
                   "quorvex>"));
}

void TstHosting::statisticWithoutServerName()
{
    m_Hosting.setHostingServerName(QByteArray());
    QCOMPARE(m_Client->getSpaceStatistic(
                 7, QStringLiteral("qvp://") + m_Hosting.host(), QStringLiteral("1"), QStringLiteral("A")),
        QStringLiteral("<quorvex><spacelist><space><spaceid>-1</spaceid></space></spacelist></quorvex>"));
    QCOMPARE(m_Hosting.requestCount(), 1);
    QCOMPARE(m_Hosting.lastRequest().command, QStringLiteral("getServerName"));
}

void TstHosting::statisticEncryptedForTheReportedServer()
{
    KVLM().deleteKey("hostA");
    m_Hosting.setHostingServerName("hostA");
    const QString answer = m_Client->getSpaceStatistic(
        7, QStringLiteral("qvp://") + m_Hosting.host(), QStringLiteral("1"), QStringLiteral("A"));
    QVERIFY2(answer.contains(QLatin1String("<spaceid>2</spaceid>")), qPrintable(answer));
    const QList<CFakeRegServer::SRequest> requests = m_Hosting.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(1).page, QStringLiteral("serverkey.htm"));
    QVERIFY(requests.at(2).encrypted);
    QCOMPARE(requests.at(2).command, QStringLiteral("getSpaceStatistic"));
    QVERIFY(KVLM().keyExist("hostA"));
}

void TstHosting::newSpace_data()
{
    QTest::addColumn<bool>("ownKey");
    QTest::newRow("device without a key") << false;
    QTest::newRow("device with its key") << true;
}

void TstHosting::newSpace()
{
    QFETCH(bool, ownKey);
    const unsigned device = ownKey ? 151 : 150;
    KVLM().deleteKey(QByteArray::number(device).append("::QuorvexMaster").constData());
    if (ownKey)
        QVERIFY(!m_Client->getMyPublicKey(int(device), true).isEmpty());
    m_Hosting.setHostingServerName("hostA");
    QString answer;
    const int result = m_Client->createSpace(device,
        QStringLiteral("http://") + m_Hosting.host() + QString::fromLatin1(CHosting::cHostingServicePath),
        QString(), 3, QStringLiteral("C1"), QStringLiteral("pw&"), QStringLiteral("Ab"), 100,
        QStringLiteral("2"), QStringLiteral("hostA"), QStringLiteral("alice"), QStringLiteral("a@x"),
        QStringLiteral("de"), 815, &answer);
    QCOMPARE(result, 0);
    QVERIFY(answer.endsWith(QLatin1String("</quorvex>")));
    const CFakeRegServer::SRequest request = m_Hosting.lastRequest();
    QVERIFY(request.encrypted);
    QByteArray document = withoutRequestTime(request.document);
    if (ownKey) {
        QVERIFY(KVLM().samePublicKey(QByteArray::number(device).append("::QuorvexMaster").constData(),
            request.value(QStringLiteral("publickey")).toUtf8().constData()));
        document = QString::fromUtf8(document)
                       .replace(QRegularExpression(QStringLiteral("<publickey>[^<]+</publickey>")),
                           QStringLiteral("<publickey></publickey>"))
                       .toUtf8();
    }
    QCOMPARE(document,
        "<?xml version='1.0' encoding='UTF-8' ?><quorvex><version>1000</version><command>newspace</command>"
        "<enduser><deviceid>"
            + QByteArray::number(device)
            + "</deviceid><email>a@x</email><language>de</language><username>alice</username>"
              "<firstname></firstname><lastname></lastname><birthday></birthday><gender></gender><id>815</id>"
              "<publickey></publickey></enduser><repository><id>3</id><contract>C1</"
              "contract><password>pw&amp;</password>"
              "</repository><space><title>\\u0041\\u0062</title><sizeestimate>100</sizeestimate><version>2</"
              "version>"
              "</space></quorvex>");
}

void TstHosting::notification()
{
    const QString answer
        = m_Client->sendNotification(7, cHostingHash, QStringLiteral("2.1"), QStringLiteral("LEER"),
            m_Registration.host(), 2, QStringLiteral("b@x;c@x"), QString(QChar(0xc4)), QStringLiteral("Hi"));
    QCOMPARE(answer,
        QStringLiteral("<?xml version='1.0' encoding='UTF-8' ?><quorvex><status>1</status>"
                       "<failurelist>x@y</failurelist></quorvex>"));
    const CFakeRegServer::SRequest request = m_Registration.lastRequest();
    QVERIFY(request.encrypted);
    QVERIFY(!request.raw.contains(cHostingHash.toLatin1()));
    QVERIFY2(
        request.document.contains("<message><type>2</type><recievers>b@x;c@x</recievers>"
                                  "<subject>=?UTF-8?B?w4Q=?=</subject><text>\\u0048\\u0069</text></message>"),
        request.document.constData());
}

void TstHosting::media()
{
    TestSupport::TempDir folder;
    const QString media = folder.path() + QLatin1Char('/');
    m_Registration.setMediaAnswer("<main><name>banner.png</name><file>" + QByteArray("PNG").toBase64()
        + "</file><html>" + QByteArray("<b>x</b>").toBase64()
        + "</html></main><wizard><name>../escape.png</name><file>" + QByteArray("bad").toBase64()
        + "</file></wizard>");
    QCOMPARE(m_Client->getMediaUpdate(7, m_Registration.host(), QStringLiteral("2.1"), media,
                 QStringLiteral("LEER"), QStringLiteral("de")),
        0);
    QCOMPARE(TestSupport::readFile(media + QStringLiteral("banner.png")), QByteArray("PNG"));
    QCOMPARE(TestSupport::readFile(media + QStringLiteral("banner.html")), QByteArray("<b>x</b>"));
    QVERIFY(!QFileInfo::exists(folder.path() + QStringLiteral("/../escape.png")));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    QCOMPARE(m_Registration.lastRequest().command, QStringLiteral("getMediaUpdate"));
    m_Registration.setMediaAnswer(QByteArray());
}

void TstHosting::mediaServerNotReachable()
{
    TestSupport::TempDir folder;
    QCOMPARE(m_Client->getMediaUpdate(7, QStringLiteral("127.0.0.1:1"), QStringLiteral("2.1"),
                 folder.path() + QLatin1Char('/'), QStringLiteral("LEER"), QStringLiteral("de")),
        1);
}

QTEST_MAIN(TstHosting)
#include "tst_hosting.moc"

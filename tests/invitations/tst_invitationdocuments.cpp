// The invitation document and every message body, as golden texts worked out by
// hand with the clock fixed, the encrypted values decrypted back, the space hash,
// and the reader of the receiver taking exactly the form the writer makes.

#include "InvitationSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CXMLReader.h"
#include "RegServerCom/CInvitationSender.h"
#include "RegServerCom/CReciever.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CSpaceEntry.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

const char cDocAdmin[] = "invdocs-admin";
const QDateTime cDocClock(QDate(2011, 3, 4), QTime(17, 5, 9), Qt::UTC);
const char cLineEnd[] = "\\r\\n";

// The XML text inside a document.
QString xmlOf(const QString &document)
{
    const QString lineEnd = QString::fromLatin1(cLineEnd);
    const int start = document.indexOf(lineEnd + lineEnd) + 2 * lineEnd.size();
    const int end = document.indexOf(lineEnd, start);
    return QString::fromUtf8(QByteArray::fromHex(document.mid(start, end - start).toLatin1()));
}

QString decrypted(const QString &hex, const QString &passPhrase, const CEncryptionSettings &settings)
{
    CStaticDataCrypter crypter(passPhrase, settings);
    QByteArray plain;
    if (!crypter.decrypt(QByteArray::fromHex(hex.toLatin1()), plain))
        return QStringLiteral("<not decryptable>");
    return QString::fromUtf8(plain);
}

QByteArray storedCredential(const QByteArray &clear)
{
    CUserSpecificDataCrypter crypter(QStringLiteral("bob"), QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray stored;
    crypter.encrypt(clear, stored);
    return stored;
}

} // namespace

class TstInvitationDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void armour_data();
    void armour();
    void spaceHash_data();
    void spaceHash();
    void noticeBodies_data();
    void noticeBodies();
    void depotNoticeForUnknownSpace();
    void invitationMessage();
    void encryptedInvitation_data();
    void encryptedInvitation();
    void webDAVSpaceKeepsItsURL();
    void unknownSpaceIsNoInvitation();
    void readerTakesExactlyTheWrittenForm_data();
    void readerTakesExactlyTheWrittenForm();
    void readerHonoursTheDocumentsDecoding();

private:
    void useSpace(const CSpaceEntry &space, bool webDAV = false, unsigned long long pageSize = 2000);

    TestDatabase::ShortTempDir m_Home;
    CFakeRegServer m_Server;
    QString m_DataBaseName;
    std::unique_ptr<CInvitationSender> m_Sender;
    CSpaceEntry m_Space;
};

void TstInvitationDocuments::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(InvTest::prepareAccount(m_Home, m_Server));
    m_DataBaseName = QStringLiteral("qvt_invdocs_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(InvTest::createDataBase(QString::fromLatin1(cDocAdmin), m_DataBaseName));
    const QString admin = QString::fromLatin1(cDocAdmin);
    QVERIFY(InvTest::exec(admin,
        QStringLiteral("INSERT INTO tbl_space (ID, SpaceName, GlobalID) VALUES (3, 'Fotos', 'GSID1')")));
    QVERIFY(InvTest::exec(admin,
        QStringLiteral("INSERT INTO tbl_user (ID, SpaceID, UserName, RegServerName, UserType, UserStatus) "
                       "VALUES (7, 3, 'carol', 'OtherReg', 7, 4)")));

    m_Sender.reset(new CInvitationSender(m_DataBaseName));
    m_Sender->setClock([] { return cDocClock; });

    m_Space.setSpaceID(3);
    m_Space.setSpaceName(QStringLiteral("Fotos & \"more\""));
    m_Space.setOrignalName(QStringLiteral("Photos"));
    m_Space.setDepotType(2);
    m_Space.setURL(QStringLiteral("h.example/qv/p/s/"));
    m_Space.setDepotUserName(storedCredential("du"));
    m_Space.setDepotPassword(storedCredential("dp"));
    m_Space.setGlobalSpaceID(QStringLiteral("GSID1"));
    m_Space.setSpacekey(QByteArray("k3y-secret"));
    m_Space.setVersionCount(5);
    m_Space.setSpaceOwnerName(QStringLiteral("dave::QuorvexMaster"));
}

void TstInvitationDocuments::cleanupTestCase()
{
    m_Sender.reset();
    InvTest::dropDataBase(QString::fromLatin1(cDocAdmin), m_DataBaseName);
}

void TstInvitationDocuments::useSpace(const CSpaceEntry &space, bool webDAV, unsigned long long pageSize)
{
    CInvitationSender::SSpaceAccess access;
    access.entry = [space](unsigned int id, CSpaceEntry &entry) {
        if (id != space.getSpaceID())
            return false;
        entry = space;
        return true;
    };
    access.isWebDAV = [webDAV](unsigned int) { return webDAV; };
    access.logPageSize = [pageSize](unsigned int, unsigned long long &size) {
        size = pageSize;
        return pageSize != 0;
    };
    access.invitationData = [space](unsigned int id, QString &name, QString &globalID) {
        if (id != space.getSpaceID())
            return false;
        name = space.getSpaceName();
        globalID = space.getGlobalSpaceID();
        return true;
    };
    m_Sender->setSpaceAccess(access);
}

void TstInvitationDocuments::armour_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("document");
    QTest::newRow("empty") << QString()
                           << "-----BEGIN INVITATION DOCUMENT-----\\r\\nVersion: 1.0\\r\\n\\r\\n\\r\\n"
                              "-----END INVITATION DOCUMENT-----\\r\\n";
    QTest::newRow("umlaut as its UTF-8 bytes")
        << QStringLiteral("<a>\u00e4</a>")
        << "-----BEGIN INVITATION DOCUMENT-----\\r\\nVersion: 1.0\\r\\n\\r\\n"
           "3c613ec3a43c2f613e\\r\\n-----END INVITATION DOCUMENT-----\\r\\n";
}

void TstInvitationDocuments::armour()
{
    QFETCH(QString, xml);
    QFETCH(QString, document);
    QString out = QStringLiteral("old content");
    QVERIFY(m_Sender->createInvitationDocument(xml, out));
    QCOMPARE(out, document);
    QVERIFY(!out.contains(QLatin1Char('\r')) && !out.contains(QLatin1Char('\n')));
}

void TstInvitationDocuments::spaceHash_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("hash");
    QTest::newRow("qualified user") << "anna::QuorvexMaster"
                                    << "939f1cb1d4492c7ceadfbcad1ea59073";
    QTest::newRow("address") << "ann@example.org"
                             << "273ebc0bec025b92e587f50d9c775f46";
    QTest::newRow("non-ASCII name as UTF-8")
        << QStringLiteral("J\u00fcrgen::QuorvexMaster") << "9268df78e8d767fe9401646d38eb60c6";
}

void TstInvitationDocuments::spaceHash()
{
    QFETCH(QString, second);
    QFETCH(QString, hash);
    QString out;
    CInvitationSender::getSpaceHash(QStringLiteral("GSID1"), second, out);
    QCOMPARE(out, hash);
}

void TstInvitationDocuments::noticeBodies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("xml");
    const QString versions
        = QStringLiteral("<SpaceVersion>1000</SpaceVersion><SpaceVersionRegular>1001</SpaceVersionRegular>");
    QTest::newRow("refusal")
        << 2
        << "<UserName>bob::QuorvexMaster</UserName><SpaceTitle>Fotos &lt;&amp;&gt;</SpaceTitle>"
           "<GlobalSpaceID>GSID9</GlobalSpaceID><Command>2</Command>"
            + versions;
    QTest::newRow("kick") << 3
                          << "<UserName>bob::QuorvexMaster</UserName><SpaceTitle>Kicked</SpaceTitle>"
                             "<GlobalSpaceID>GSID2</GlobalSpaceID><Command>3</Command>"
            + versions;
    QTest::newRow("space deleted")
        << 7
        << "<UserName>bob::QuorvexMaster</UserName><SpaceTitle>Gone</SpaceTitle><GlobalSpaceID>GSID4</"
           "GlobalSpaceID>"
           "<Command>7</Command><GlobalDeviceID>DEVICE0000000000000000000000001</GlobalDeviceID>"
            + versions;
    QTest::newRow("e-mail changed")
        << 9
        << "<OldEmail>bob@example.org</OldEmail><NewEmail>new@example.org</NewEmail>"
           "<UserName>bob::QuorvexMaster</UserName><Command>9</Command>"
            + versions;
    QTest::newRow("depot changed")
        << 11
        << "<UserName>bob::QuorvexMaster</UserName><SpaceTitle>Fotos &amp; &quot;more&quot;</SpaceTitle>"
           "<GlobalSpaceID>GSID1</GlobalSpaceID><Command>11</Command><SpaceURL>https://dav.example/s</"
           "SpaceURL>"
           "<DepotType>4</DepotType><DepotUserName>du</DepotUserName><DepotPassword>p&amp;w</DepotPassword>"
            + versions + "<Authentication>-1</Authentication><LogPageSize>500</LogPageSize>";
}

void TstInvitationDocuments::noticeBodies()
{
    QFETCH(int, kind);
    QFETCH(QString, xml);
    useSpace(m_Space);
    QString document;
    bool built = false;
    switch (kind) {
    case 2: {
        std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> info(new InvitationInfo);
        info->spaceName = QStringLiteral("Fotos <&>");
        info->globalSpaceID = QStringLiteral("GSID9");
        built = m_Sender->createRefuseMessage(info.get(), document);
        break;
    }
    case 3: {
        CInvitationData data(INV_TYPE_KICK);
        data.setSpaceName(QStringLiteral("Kicked"));
        data.setGlobalSpaceID(QStringLiteral("GSID2"));
        built = m_Sender->createUserKickMessage(data, document);
        break;
    }
    case 7:
        built = m_Sender->createSpaceDeletedMessage(
            3, document, QStringLiteral("Gone"), QStringLiteral("GSID4"));
        break;
    case 9:
        built = m_Sender->createNotifyEMailChange(QStringLiteral("new@example.org"), document);
        break;
    case 11:
        built = m_Sender->createDepotDataChangedMessage(3, 4, QStringLiteral("https://dav.example/s"),
            QStringLiteral("du"), QStringLiteral("p&w"), CNetworkSettings::_EAuthentication_(-1), 500,
            document);
        break;
    }
    QVERIFY(built);
    QCOMPARE(xmlOf(document), xml);
    QCOMPARE(document, CInvitationSender::invitationDocument(xml));
}

void TstInvitationDocuments::depotNoticeForUnknownSpace()
{
    useSpace(m_Space);
    QString document = QStringLiteral("untouched");
    QVERIFY(!m_Sender->createDepotDataChangedMessage(99, 4, QStringLiteral("u"), QStringLiteral("n"),
        QStringLiteral("p"), CNetworkSettings::_EAuthentication_(1), 500, document));
    QCOMPARE(document, QStringLiteral("untouched"));
}

void TstInvitationDocuments::invitationMessage()
{
    // The owner row of the database names the owner; the URL is that of the folder above.
    CSpaceEntry space = m_Space;
    space.setSpaceOwner(7);
    useSpace(space);
    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(3);
    data.setMessage(QStringLiteral("hi \"you\" <3 \u65e5\u672c"));
    QString document;
    QVERIFY(m_Sender->createInvitationMessage(data, CRightMap::ERightFlags(5), false, document));
    QCOMPARE(xmlOf(document),
        QStringLiteral(
            "<?xml version=\"1.0\"?><UserName>bob::QuorvexMaster</UserName><SpaceTitle>Fotos &amp; "
            "&quot;more&quot;"
            "</SpaceTitle><Comment>hi &quot;you&quot; &lt;3 \u65e5\u672c</Comment><DirCount>0</DirCount>"
            "<FileCount>0</FileCount><ArchSize>0</ArchSize><Command>1</Command><HasPassword>false</"
            "HasPassword>"
            "<Password></Password><INVITATIONDATE>2011-03-04T17:05:09</INVITATIONDATE><Keydata>"
            "<SpaceName>Fotos &amp; &quot;more&quot;</SpaceName><OriginalName>Photos</OriginalName>"
            "<SpaceURL>qv2://du:dp@h.example/qv/p/</SpaceURL><GlobalSpaceID>GSID1</GlobalSpaceID>"
            "<SpaceKey>k3y-secret</SpaceKey><SpacePassword></SpacePassword><SpaceType>STD</SpaceType>"
            "<SpaceRights>5</SpaceRights><VersionCount>5</VersionCount>"
            "<GlobalOwnerName>carol::OtherReg</GlobalOwnerName><SpaceVersion>1000</SpaceVersion>"
            "<SpaceVersionRegular>1001</SpaceVersionRegular><RegServerDeviceID>41</RegServerDeviceID>"
            "<Authentication>1</Authentication><LogPageSize>2000</LogPageSize></Keydata>"));
}

void TstInvitationDocuments::encryptedInvitation_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("storeForward");
    QTest::addColumn<int>("command");
    QTest::newRow("password") << "s3cret" << false << 15;
    QTest::newRow("store-forward without password") << QString() << true << 10;
    QTest::newRow("store-forward with password") << "s3cret" << true << 10;
}

void TstInvitationDocuments::encryptedInvitation()
{
    QFETCH(QString, password);
    QFETCH(bool, storeForward);
    QFETCH(int, command);
    useSpace(m_Space);
    CInvitationData data(password.isEmpty() ? INV_TYPE_INVITE : INV_TYPE_INVITE_ENCRYPTED);
    data.setLocalSpaceID(3);
    data.setPassword(password);
    QString document;
    QVERIFY(m_Sender->createInvitationMessage(data, CRightMap::ERightFlags(3), storeForward, document));
    CXMLReader reader;
    QString stored;
    QVERIFY(CReciever::getInvitationMessageText(document, stored, 1000));
    QVERIFY(reader.loadInXMLByString(stored));
    QCOMPARE(reader.getValue(QStringLiteral("Command")), QString::number(command));
    QCOMPARE(reader.getValue(QStringLiteral("HasPassword")),
        password.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"));
    QCOMPARE(reader.getValue(QStringLiteral("Password")), QString());
    QVERIFY(!xmlOf(document).contains(QStringLiteral("k3y-secret")));
    const CEncryptionSettings defaults;
    if (password.isEmpty()) {
        QCOMPARE(reader.getValue(QStringLiteral("SpaceURL")), QStringLiteral("qv2://du:dp@h.example/qv/p/"));
        QCOMPARE(reader.getValue(QStringLiteral("SpaceRights")), QStringLiteral("3"));
    } else {
        QVERIFY(!xmlOf(document).contains(password));
        QCOMPARE(decrypted(reader.getValue(QStringLiteral("SpaceURL")), password, defaults),
            QStringLiteral("qv2://du:dp@h.example/qv/p/"));
        QCOMPARE(decrypted(reader.getValue(QStringLiteral("SpaceRights")), password, defaults),
            QStringLiteral("3"));
    }
    const QString key = reader.getValue(QStringLiteral("SpaceKey"));
    if (storeForward)
        QCOMPARE(decrypted(key, QString::fromLatin1(InvTest::cPasswordSHA256),
                     CEncryptionSettings(CEncryptionSettings::eAES256, CEncryptionSettings::eCBC,
                         CEncryptionSettings::ePKCS7)),
            QStringLiteral("k3y-secret"));
    else
        QCOMPARE(decrypted(key, password, defaults), QStringLiteral("k3y-secret"));
}

void TstInvitationDocuments::webDAVSpaceKeepsItsURL()
{
    CSpaceEntry space = m_Space;
    space.setDepotType(4);
    space.setURL(QStringLiteral("dav.example/a/b"));
    useSpace(space, true, 750);
    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(3);
    QString document;
    QVERIFY(m_Sender->createInvitationMessage(data, CRightMap::ERightFlags(1), false, document));
    QVERIFY(xmlOf(document).contains(QStringLiteral("<SpaceURL>davs://du:dp@dav.example/a/b</SpaceURL>")));
    QVERIFY(xmlOf(document).contains(QStringLiteral("<LogPageSize>750</LogPageSize>")));
    // Its owner name is the one the space holds (no owner id).
    QVERIFY(
        xmlOf(document).contains(QStringLiteral("<GlobalOwnerName>dave::QuorvexMaster</GlobalOwnerName>")));

    useSpace(space, true, 0);
    TestSupport::LogCapture log;
    document = QStringLiteral("untouched");
    QVERIFY(!m_Sender->createInvitationMessage(data, CRightMap::ERightFlags(1), false, document));
    QCOMPARE(document, QStringLiteral("untouched"));
    QVERIFY(log.contains(QStringLiteral("Could not get LogPageSize for Space")));
}

void TstInvitationDocuments::unknownSpaceIsNoInvitation()
{
    useSpace(m_Space);
    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(12);
    TestSupport::LogCapture log;
    QString document;
    QVERIFY(!m_Sender->createInvitationMessage(data, CRightMap::ERightFlags(1), false, document));
    QVERIFY(document.isEmpty());
    QVERIFY(log.contains(QStringLiteral("unable to get SpaceEntry for space")));
}

void TstInvitationDocuments::readerTakesExactlyTheWrittenForm_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("taken");
    const QString written
        = CInvitationSender::invitationDocument(QStringLiteral("<SpaceVersion>1000</SpaceVersion><A>x</A>"));
    QTest::newRow("as written") << written << true;
    const QByteArray hex = QByteArray("<SpaceVersion>1000</SpaceVersion><A>x</A>").toHex().toUpper();
    QTest::newRow("upper-case hex")
        << QStringLiteral("-----BEGIN INVITATION DOCUMENT-----\\r\\nVersion: 1.0\\r\\n\\r\\n")
            + QString::fromLatin1(hex) + QStringLiteral("\\r\\n-----END INVITATION DOCUMENT-----\\r\\n")
        << true;
    QTest::newRow("trailing line feed") << written + QLatin1Char('\n') << false;
    QTest::newRow("leading blank") << QLatin1Char(' ') + written << false;
    QTest::newRow("real line breaks")
        << QString(written).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")) << false;
    QTest::newRow("other version digits")
        << QString(written).replace(QStringLiteral("Version: 1.0"), QStringLiteral("Version: 2.7")) << true;
}

void TstInvitationDocuments::readerTakesExactlyTheWrittenForm()
{
    QFETCH(QString, document);
    QFETCH(bool, taken);
    QString text;
    QCOMPARE(CReciever::getInvitationMessageText(document, text, 1000), taken);
    if (taken)
        QCOMPARE(text,
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><document distributor=\"Zek\" "
                           "version=\"1.0\"><SpaceVersion>1000</SpaceVersion><A>x</A></document>"));
}

void TstInvitationDocuments::readerHonoursTheDocumentsDecoding()
{
    // A document of single-byte text names version 1: read again with that decoding.
    const QByteArray latin1 = QByteArray("<SpaceVersion>1</SpaceVersion><T>") + char(0xe4) + "</T>";
    const QString document
        = QStringLiteral("-----BEGIN INVITATION DOCUMENT-----\\r\\nVersion: 1.0\\r\\n\\r\\n")
        + QString::fromLatin1(latin1.toHex())
        + QStringLiteral("\\r\\n-----END INVITATION DOCUMENT-----\\r\\n");
    QString text;
    QVERIFY(CReciever::getInvitationMessageText(document, text, 1000));
    CXMLReader reader;
    QVERIFY(reader.loadInXMLByString(text));
    QCOMPARE(reader.getValue(QStringLiteral("T")), QStringLiteral("\u00e4"));

    // A document naming ever another decoding is read again once only.
    const QString wandering
        = CInvitationSender::invitationDocument(QStringLiteral("<SpaceVersion>7</SpaceVersion>"));
    QVERIFY(!CReciever::getInvitationMessageText(wandering, text, 1000));
}

QTEST_GUILESS_MAIN(TstInvitationDocuments)
#include "tst_invitationdocuments.moc"

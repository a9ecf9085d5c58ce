// What a password-protected invitation opens to: the forms of the depot's address, the space key
// and the rights, and thousands of wrong passwords against one sealed invitation, none of them
// taken, though a bare decryption passes its padding for some of them.

#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CInvitationSeal.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CSpaceEntry.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

const QString cPassword = QStringLiteral("correct horse");
const QByteArray cKey = "K0123456789ABCDEF0123456789ABCDE";
const QString cUrl = QStringLiteral("davs://anna:s3cret@dav.example:8443/spaces/fotos/");
const int cWrongPasswords = 5000;
// A fixed IV: the sealed bytes, and so which wrong passwords pass a bare padding check, are the
// same on every run.
const QByteArray cIV = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

CEncryptionSettings invitationSettings()
{
    return CEncryptionSettings(
        CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7);
}

QString sealed(const QByteArray &value, const QString &password)
{
    CStaticDataCrypter crypter(password, invitationSettings());
    QByteArray out;
    QByteArray key;
    QByteArray iv = cIV;
    if (!crypter.encrypt(value, out, key, iv))
        return QString();
    return QString::fromLatin1(out.toHex());
}

QString invitation(const QString &password)
{
    return QStringLiteral("<document distributor=\"quorvex\" version=\"1\"><Comment>Welcome</Comment>"
                          "<Keydata><SpaceName>Fotos</SpaceName><SpaceURL>%1</SpaceURL>"
                          "<GlobalSpaceID>G1</GlobalSpaceID><SpaceKey>%2</SpaceKey>"
                          "<SpaceRights>%3</SpaceRights></Keydata></document>")
        .arg(sealed(cUrl.toUtf8(), password), sealed(cKey, password), sealed("1025", password));
}

// Near misses of the right password and unrelated ones, the same list on every run.
QStringList wrongPasswords()
{
    QStringList wrong;
    for (int i = 0; wrong.size() < cWrongPasswords; ++i) {
        QString guess;
        switch (i % 4) {
        case 0:
            guess = cPassword + QString::number(i);
            break;
        case 1: {
            guess = cPassword;
            const int at = (i / 4) % guess.size();
            guess[at] = QChar(ushort(0x21 + (i / 4) % 0x5E));
            break;
        }
        case 2:
            guess = cPassword.left((i / 4) % cPassword.size()) + QString::number(i, 16);
            break;
        default:
            guess = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1)
                    .toBase64()
                    .left(12));
        }
        if (guess != cPassword && !guess.isEmpty())
            wrong << guess;
    }
    return wrong;
}

// How the dialog decided before: the address element's padding. One crypter for every guess:
// setting one up costs more than the decryption.
bool paddingPasses(CStaticDataCrypter &crypter, const QString &document, const QString &password)
{
    CEncryptedXMLReader reader;
    QString value;
    if (!reader.loadInUnencryptedXMLByString(document) || !reader.getValue(QStringLiteral("SpaceURL"), value))
        return false;
    QByteArray plain;
    return crypter.setPassPhrase(password) && crypter.decrypt(QByteArray::fromHex(value.toLatin1()), plain);
}

} // namespace

class TstInvitationSeal : public QObject
{
    Q_OBJECT

private slots:
    void forms_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("refused");
        const QString ok;
        const QString url = QStringLiteral("SpaceURL");
        const QString key = QStringLiteral("SpaceKey");
        const QString rights = QStringLiteral("SpaceRights");
        QTest::newRow("webdav") << cUrl << cKey << "1025" << ok;
        QTest::newRow("webdav without credentials") << "dav://h/a" << cKey << "0" << ok;
        QTest::newRow("own protocol") << "qv2://user:pw@127.0.0.1:8080/spaces/" << cKey << "2047" << ok;
        QTest::newRow("own protocol over https") << "qvps://u:p@host.example/x/" << cKey << "1" << ok;
        QTest::newRow("http") << "http://host.example/a" << cKey << "3" << ok;
        QTest::newRow("no host") << "dav:///spaces/" << cKey << "1025" << url;
        QTest::newRow("no scheme") << "127.0.0.1/spaces" << cKey << "1025" << url;
        QTest::newRow("a scheme this version does not speak") << "ftp://h/a" << cKey << "1025" << url;
        QTest::newRow("a control character") << "dav://h/a\x01" << cKey << "1025" << url;
        QTest::newRow("a line break") << "dav://h/a\nb" << cKey << "1025" << url;
        QTest::newRow("a bad port") << "dav://h:99999/a" << cKey << "1025" << url;
        QTest::newRow("empty") << QString() << cKey << "1025" << url;
        QTest::newRow("key too short") << cUrl << QByteArray("K0123") << "1025" << key;
        QTest::newRow("key of binary bytes")
            << cUrl << QByteArray("K0123456789ABCDEF0123456789ABC\x01\xff") << "1025" << key;
        QTest::newRow("key with a space")
            << cUrl << QByteArray("K0123456789ABCDEF 123456789ABCDE") << "1025" << key;
        QTest::newRow("no key") << cUrl << QByteArray() << "1025" << key;
        QTest::newRow("rights no number") << cUrl << cKey << "10x5" << rights;
        QTest::newRow("rights negative") << cUrl << cKey << "-1" << rights;
        QTest::newRow("rights beyond the flags") << cUrl << cKey << "4096" << rights;
        QTest::newRow("rights beyond 32 bits") << cUrl << cKey << "99999999999" << rights;
        QTest::newRow("no rights") << cUrl << cKey << "" << rights;
    }
    void forms()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, key);
        QFETCH(QString, rights);
        QFETCH(QString, refused);
        QString named = QStringLiteral("unset");
        QCOMPARE(CInvitationSeal::holdsAccess(url, key, rights, &named), refused.isEmpty());
        QCOMPARE(named, refused);
    }

    // Every address the sender writes for a space of each depot type is one, whatever its
    // credentials hold.
    void senderAddresses_data()
    {
        QTest::addColumn<uint>("depotType");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address");
        QTest::newRow("webdav") << 3u << "anna"
                                << "pw"
                                << "dav.example/spaces/fotos/";
        QTest::newRow("webdav over https") << 4u << "anna"
                                           << "p:w/x"
                                           << "dav.example:8443/s/";
        QTest::newRow("own protocol") << 2u << "u"
                                      << ""
                                      << "127.0.0.1:8080/spaces/";
        QTest::newRow("own protocol, unicode credentials")
            << 5u << QStringLiteral("j\u00fcrgen") << QStringLiteral("gr\u00fc\u00df") << "h.example/a/";
        QTest::newRow("http") << 1u << ""
                              << ""
                              << "host.example/repository/";
    }
    void senderAddresses()
    {
        QFETCH(uint, depotType);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, address);
        // As the sender writes it from the space's record.
        const QString url = QStringLiteral("%1://%2:%3@%4")
                                .arg(CSpaceEntry::schemeForDepotType(depotType), user, password, address);
        QVERIFY2(CInvitationSeal::isDepotAddress(url.toUtf8()), qPrintable(url));
    }

    void rightPasswordOpens()
    {
        CEncryptedXMLReader reader;
        QVERIFY(reader.loadInUnencryptedXMLByString(invitation(cPassword)));
        QVERIFY(CInvitationSeal::open(reader, cPassword));
        QString value;
        QVERIFY(reader.getValue(QStringLiteral("SpaceURL"), value));
        QCOMPARE(value, cUrl);
        QVERIFY(reader.getValue(QStringLiteral("SpaceKey"), value));
        QCOMPARE(value.toLatin1(), cKey);
        QVERIFY(reader.getValue(QStringLiteral("SpaceRights"), value));
        QCOMPARE(value, QStringLiteral("1025"));
        QVERIFY(reader.getValue(QStringLiteral("SpaceName"), value));
        QCOMPARE(value, QStringLiteral("Fotos"));
    }

    // None of thousands of wrong passwords is taken, though the padding alone passes for some:
    // what used to make a password right.
    void noWrongPasswordOpens()
    {
        const QString document = invitation(cPassword);
        const QStringList wrong = wrongPasswords();
        QCOMPARE(wrong.size(), cWrongPasswords);
        QStringList padded;
        QStringList taken;
        CStaticDataCrypter crypter(cPassword, invitationSettings());
        // Thousands of refused decryptions: kept out of the output, none of them a fault.
        const TestSupport::LogCapture log;
        for (const QString &guess : wrong) {
            if (paddingPasses(crypter, document, guess))
                padded << guess;
            CEncryptedXMLReader reader;
            QVERIFY(reader.loadInUnencryptedXMLByString(document));
            if (CInvitationSeal::open(reader, guess))
                taken << guess;
            // A refused password leaves the document sealed.
            QString value;
            QVERIFY(reader.getValue(QStringLiteral("SpaceKey"), value));
            QCOMPARE(value, sealed(cKey, cPassword));
        }
        QVERIFY2(!padded.isEmpty(), "the list holds no password that passes the padding");
        QCOMPARE(taken, QStringList());
        QCOMPARE(log.lines(QtCriticalMsg), QStringList());
        QVERIFY(CInvitationSeal::opens(document, cPassword));
    }

    // A store-forward invitation's key, sealed under the hash of the account's password: a wrong
    // hash opens no key.
    void noWrongAccountHashOpensTheKey()
    {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash("account password", QCryptographicHash::Sha256).toHex());
        const QByteArray sealedKey = QByteArray::fromHex(sealed(cKey, hash).toLatin1());
        int padded = 0;
        int taken = 0;
        CStaticDataCrypter crypter(hash, invitationSettings());
        // Thousands of refused decryptions: kept out of the output, none of them a fault.
        const TestSupport::LogCapture log;
        for (int i = 0; i < cWrongPasswords; ++i) {
            const QString guess = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex());
            QByteArray plain;
            if (!crypter.setPassPhrase(guess) || !crypter.decrypt(sealedKey, plain))
                continue;
            ++padded;
            const int zero = plain.indexOf('\0');
            if (zero >= 0)
                plain.truncate(zero);
            if (CInvitationSeal::isSpaceKey(plain))
                ++taken;
        }
        QVERIFY(padded > 0);
        QCOMPARE(taken, 0);
        QCOMPARE(log.lines(QtCriticalMsg), QStringList());
        CStaticDataCrypter right(hash, invitationSettings());
        QByteArray plain;
        QVERIFY(right.decrypt(sealedKey, plain));
        QVERIFY(CInvitationSeal::isSpaceKey(plain));
    }
};

QTEST_GUILESS_MAIN(TstInvitationSeal)
#include "tst_invitationseal.moc"

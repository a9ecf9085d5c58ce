// The space record: defaults, the byte fields read as Latin-1, the depot
// address in its clear and masked forms, host replacement, the debug text
// (never a secret), and the depot credentials decrypted by the one shared
// crypter, keyed once with the local user name.
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CCrypter.h"
#include "cryptography/CEncryptedArray.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CSpaceEntry.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using TestSupport::LogCapture;

namespace {

const QString cUser = QStringLiteral("anna");

CEncryptionSettings depotSettings()
{
    return CEncryptionSettings(
        CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7);
}

// The stored form of a credential, made by a crypter of our own keyed like
// the program's.
QByteArray storedForm(const QByteArray &clear, const QString &user = cUser)
{
    CUserSpecificDataCrypter crypter(user, QV2GlobalData()->getQuorvexMasterPassPhrase(), depotSettings());
    QByteArray out;
    if (!clear.isEmpty()) {
        if (!crypter.encrypt(clear, out))
            return QByteArray();
        return out;
    }
    // The crypter refuses empty input: encrypt the empty array with its key.
    QByteArray key;
    QByteArray iv;
    if (!crypter.encrypt(QByteArray("x"), out, key, iv))
        return QByteArray();
    CCrypter cipher(depotSettings());
    QByteArray freshIv;
    if (!CEncryptedArray::encrypt(cipher, key, freshIv, QByteArray(), out))
        return QByteArray();
    return out;
}

// A credential stored under another user's key that our key cannot read. The stored form
// carries no check of its own: a wrong key passes the padding check now and then (about one
// time in 256) and yields some other bytes, so a sample that happens to pass is skipped.
QByteArray otherUsersForm(const QByteArray &clear, const QString &otherUser)
{
    CUserSpecificDataCrypter ours(cUser, QV2GlobalData()->getQuorvexMasterPassPhrase(), depotSettings());
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray stored = storedForm(clear, otherUser);
        QByteArray readable;
        if (!stored.isEmpty() && !ours.decrypt(stored, readable))
            return stored;
    }
    return QByteArray();
}

} // namespace

class TestSpaceRecords : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;

    // A record with both credentials set through the decrypting setters.
    static CSpaceEntry withCredentials(
        unsigned int depotType, const QByteArray &user, const QByteArray &password, const QString &url)
    {
        CSpaceEntry space;
        space.setDepotType(depotType);
        space.setDepotUserName(storedForm(user));
        space.setDepotPassword(storedForm(password));
        space.setURL(url);
        return space;
    }

private slots:
    void initTestCase()
    {
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        TestSupport::redirectHome(*m_Dir);
        QV2GlobalData()->setLocalUserName(QString());
    }

    // Runs first: nothing may key the crypter before the user is known.
    void crypterWaitsForTheLocalUserName()
    {
        QV2GlobalData()->setLocalUserName(QString());
        CSpaceEntry space;
        {
            LogCapture log;
            space.setDepotPassword(storedForm("secret"));
            QVERIFY(log.contains(QStringLiteral("Could not decrypt!")));
            QVERIFY(!log.text().contains(QStringLiteral("secret")));
        }
        QVERIFY(space.getDepotPasswordBytes().isEmpty());
        QVERIFY(CSpaceEntry::sharedCrypter() == nullptr);

        QV2GlobalData()->setLocalUserName(cUser);
        space.setDepotPassword(storedForm("secret"));
        QCOMPARE(space.getDepotPassword(), QStringLiteral("secret"));
        QVERIFY(CSpaceEntry::sharedCrypter() != nullptr);
    }

    void defaults()
    {
        const CSpaceEntry space;
        QCOMPARE(space.getSpaceID(), 0u);
        QCOMPARE(space.getLocID(), 0u);
        QCOMPARE(space.getLocalUser(), 0u);
        QCOMPARE(space.getSpaceOwner(), 0u);
        QCOMPARE(space.getPollInterval(), 30u);
        QCOMPARE(space.getPriority(), 1);
        QCOMPARE(space.getSpaceVersion(), 1u);
        QCOMPARE(space.getLastSuccess(), 0);
        QCOMPARE(space.getLastFailure(), 0);
        QCOMPARE(int(space.getTransferEnabled()), 1);
        QCOMPARE(int(space.getDownloadContent()), 4);
        QCOMPARE(int(space.getSyncStatus()), 1);
        QCOMPARE(space.getSpaceStatus(), 0u);
        QCOMPARE(space.getSpaceError(), 0u);
        QCOMPARE(int(space.getDeleted()), 0);
        QCOMPARE(space.getRestoreID(), quint64(0));
        QCOMPARE(space.getVersionCount(), 4294967295u);
        QCOMPARE(space.getDepotType(), 0u);
        for (const QString &text : {space.getSpaceType(), space.getSpacePassword(), space.getGlobalSpaceID(),
                 space.getDepotGlobalID(), space.getURL(), space.getSpaceName(), space.getOrignalName(),
                 space.getLocalName(), space.getSpaceRoot(), space.getSpaceOwnerName()})
            QVERIFY(text.isNull());
        QVERIFY(space.getSpacekeyBytes().isEmpty());
        QVERIFY(space.getDepotUserNameBytes().isEmpty());
        QVERIFY(space.getDepotPasswordBytes().isEmpty());
        QCOMPARE(space.getLocalSpaceRootFileID(), 0u);
        QCOMPARE(int(space.getLocalUserRights()), 0);
        QCOMPARE(space.getDepotStatus(), 0);
        QCOMPARE(space.getDepotTrafficLimit(), quint64(0));
        QCOMPARE(space.getDepotTrafficAct(), quint64(0));
        QCOMPARE(space.getDepotVolumeLimit(), quint64(0));
        QCOMPARE(space.getDepotVolumeAct(), quint64(0));
        QVERIFY(!space.activatedAtStartUp());
        QCOMPARE(space.getInternalState(), 0u);
    }

    void narrowFieldsAndCopies()
    {
        CSpaceEntry space;
        space.setSpaceID(7);
        space.setDownloadContent(260);
        QCOMPARE(int(space.getDownloadContent()), 4);
        space.setRestoreID(Q_UINT64_C(5000000000));
        space.setLocalUserRights(CRightMap::eSeeMembers | CRightMap::eFileChange);
        space.activate();
        space.setInternalState(3);

        const CSpaceEntry copy = space;
        QCOMPARE(copy.getSpaceID(), 7u);
        QCOMPARE(int(copy.getDownloadContent()), 4);
        QCOMPARE(copy.getRestoreID(), Q_UINT64_C(5000000000));
        QCOMPARE(int(copy.getLocalUserRights()), 1025);
        QVERIFY(copy.activatedAtStartUp());
        QCOMPARE(copy.getInternalState(), 3u);
        space.deactivate();
        QVERIFY(!space.activatedAtStartUp());
        QVERIFY(copy.activatedAtStartUp());
    }

    void spacekeyAsLatin1_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("k3y") << QStringLiteral("k3y");
        // Every byte one character: UTF-8 would turn these into replacement characters.
        QTest::newRow("high bytes") << QByteArray("\xe9\xff\x80", 3)
                                    << QString::fromLatin1("\xe9\xff\x80", 3);
        QTest::newRow("zero inside") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
        QTest::newRow("zero first") << QByteArray("\0cd", 3) << QString();
    }
    void spacekeyAsLatin1()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, text);
        CSpaceEntry space;
        space.setSpacekey(key);
        QCOMPARE(space.getSpacekey(), text);
        QVERIFY(space.getSpacekey().isEmpty() == text.isEmpty());
        QCOMPARE(space.getSpacekeyBytes(), key);
    }

    void credentialsDecrypt_data()
    {
        QTest::addColumn<QByteArray>("clear");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("dav-user") << QStringLiteral("dav-user");
        QTest::newRow("latin-1") << QByteArray("p\xe4ss\xff", 5) << QString::fromLatin1("p\xe4ss\xff", 5);
        QTest::newRow("zero inside") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    }
    void credentialsDecrypt()
    {
        QFETCH(QByteArray, clear);
        QFETCH(QString, text);
        CSpaceEntry space;
        space.setDepotUserName(storedForm(clear));
        space.setDepotPassword(storedForm(clear + "!"));
        QCOMPARE(space.getDepotUserNameBytes(), clear);
        QCOMPARE(space.getDepotUserName(), text);
        QCOMPARE(space.getDepotPasswordBytes(), clear + "!");
    }

    void credentialEdgeCases()
    {
        CSpaceEntry space;
        space.setDepotUserName(storedForm("user"));
        space.setDepotPassword(storedForm("pw"));
        {
            // An empty stored value changes nothing and says nothing.
            LogCapture log;
            space.setDepotUserName(QByteArray());
            space.setDepotPassword(QByteArray());
            QVERIFY(log.lines().isEmpty());
        }
        QCOMPARE(space.getDepotUserName(), QStringLiteral("user"));
        QCOMPARE(space.getDepotPassword(), QStringLiteral("pw"));
        {
            // Not the crypter's form, or another user's key: kept as it was.
            const QByteArray othersPassword = otherUsersForm("other", QStringLiteral("bob"));
            QVERIFY(!othersPassword.isEmpty());
            LogCapture log;
            space.setDepotUserName(QByteArray("not encrypted at all"));
            space.setDepotPassword(othersPassword);
            QCOMPARE(log.text().count(QStringLiteral("Could not decrypt!")), 2);
            QVERIFY(log.contains(QStringLiteral("setDepotUserName")));
            QVERIFY(log.contains(QStringLiteral("setDepotPassword")));
        }
        QCOMPARE(space.getDepotUserName(), QStringLiteral("user"));
        QCOMPARE(space.getDepotPassword(), QStringLiteral("pw"));
        // A value that decrypts to nothing empties the credential.
        const QByteArray empty = storedForm(QByteArray());
        QVERIFY(!empty.isEmpty());
        space.setDepotPassword(empty);
        QVERIFY(space.getDepotPasswordBytes().isEmpty());
    }

    void crypterKeyedOnce()
    {
        CSpaceEntry first;
        first.setDepotUserName(storedForm("one"));
        IEncryption *const crypter = CSpaceEntry::sharedCrypter();
        QVERIFY(crypter);
        // A later change of the local user name does not re-key it.
        QV2GlobalData()->setLocalUserName(QStringLiteral("bob"));
        CSpaceEntry second;
        second.setDepotUserName(storedForm("two"));
        QV2GlobalData()->setLocalUserName(cUser);
        QCOMPARE(second.getDepotUserName(), QStringLiteral("two"));
        QCOMPARE(CSpaceEntry::sharedCrypter(), crypter);
    }

    void decryptionsFromSeveralThreads()
    {
        const int threads = 8;
        const int perThread = 25;
        std::vector<QByteArray> stored;
        for (int i = 0; i < threads * perThread; ++i)
            stored.push_back(storedForm(QByteArray("value-") + QByteArray::number(i)));
        std::atomic<int> wrong {0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t, perThread, &stored, &wrong]() {
                for (int i = t * perThread; i < (t + 1) * perThread; ++i) {
                    CSpaceEntry space;
                    space.setDepotPassword(stored[size_t(i)]);
                    if (space.getDepotPasswordBytes() != QByteArray("value-") + QByteArray::number(i))
                        ++wrong;
                }
            });
        }
        for (std::thread &w : workers)
            w.join();
        QCOMPARE(wrong.load(), 0);
    }

    void completeURL_data()
    {
        QTest::addColumn<unsigned int>("type");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("masked");
        const QString url = QStringLiteral("dav.example.org/spaces/one/");
        QTest::newRow("no type, no credentials")
            << 0u << QByteArray() << QByteArray() << url << QStringLiteral("://:@") + url
            << QStringLiteral("://<not set>:<not set>@") + url;
        QTest::newRow("http") << 1u << QByteArray("u") << QByteArray("p") << url
                              << QStringLiteral("http://u:p@") + url
                              << QStringLiteral("http://<set>:<set>@") + url;
        QTest::newRow("qv2") << 2u << QByteArray("u") << QByteArray() << url
                             << QStringLiteral("qv2://u:@") + url
                             << QStringLiteral("qv2://<set>:<not set>@") + url;
        QTest::newRow("dav") << 3u << QByteArray("u") << QByteArray("p") << url
                             << QStringLiteral("dav://u:p@") + url
                             << QStringLiteral("dav://<set>:<set>@") + url;
        QTest::newRow("davs") << 4u << QByteArray("anna") << QByteArray("s3cr3t") << url
                              << QStringLiteral("davs://anna:s3cr3t@") + url
                              << QStringLiteral("davs://<set>:<set>@") + url;
        QTest::newRow("qvp") << 5u << QByteArray("u") << QByteArray("p") << url
                             << QStringLiteral("qvp://u:p@") + url
                             << QStringLiteral("qvp://<set>:<set>@") + url;
        QTest::newRow("unknown type")
            << 6u << QByteArray("u") << QByteArray("p") << url << QStringLiteral("://u:p@") + url
            << QStringLiteral("://<set>:<set>@") + url;
        // Markers inside a credential stay as they are: nothing is substituted twice.
        QTest::newRow("markers in credentials")
            << 4u << QByteArray("%3") << QByteArray("a%4b") << url << QStringLiteral("davs://%3:a%4b@") + url
            << QStringLiteral("davs://<set>:<set>@") + url;
    }
    void completeURL()
    {
        QFETCH(unsigned int, type);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QFETCH(QString, masked);
        const CSpaceEntry space = withCredentials(type, user, password, url);
        QCOMPARE(space.getCompleteURL(), expected);
        QCOMPARE(space.getCompleteURLMasked(), masked);
        QCOMPARE(CSpaceEntry::maskURLCredentials(space.getCompleteURL()), masked);
    }

    void maskURLCredentials_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("masked");
        QTest::newRow("no credentials")
            << QStringLiteral("https://host/path") << QStringLiteral("https://host/path");
        QTest::newRow("no scheme") << QStringLiteral("u:p@host/x") << QStringLiteral("<set>:<set>@host/x");
        QTest::newRow("user only") << QStringLiteral("dav://u@host") << QStringLiteral("dav://<set>@host");
        QTest::newRow("at and slash in the password")
            << QStringLiteral("dav://u:p/a@b@host/x") << QStringLiteral("dav://<set>:<set>@host/x");
        QTest::newRow("empty") << QString() << QString();
    }
    void maskURLCredentials()
    {
        QFETCH(QString, url);
        QFETCH(QString, masked);
        QCOMPARE(CSpaceEntry::maskURLCredentials(url), masked);
    }

    void replaceURLHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host and path")
            << QStringLiteral("old.example/spaces/old.example/") << QStringLiteral("new.example")
            << QStringLiteral("new.example/spaces/old.example/");
        QTest::newRow("host alone") << QStringLiteral("old") << QStringLiteral("new")
                                    << QStringLiteral("new");
        QTest::newRow("port kept") << QStringLiteral("old:8443/p") << QStringLiteral("new")
                                   << QStringLiteral("new:8443/p");
        QTest::newRow("port replaced")
            << QStringLiteral("old:8443/p") << QStringLiteral("new:9000") << QStringLiteral("new:9000/p");
        QTest::newRow("scheme and credentials kept")
            << QStringLiteral("qvp://u:p@old/x/old") << QStringLiteral("new")
            << QStringLiteral("qvp://u:p@new/x/old");
        QTest::newRow("bracketed address")
            << QStringLiteral("[::1]:80/x") << QStringLiteral("[::2]") << QStringLiteral("[::2]:80/x");
        QTest::newRow("case of the path kept") << QStringLiteral("OLD.example/Old.Example")
                                               << QStringLiteral("new") << QStringLiteral("new/Old.Example");
    }
    void replaceURLHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(CSpaceEntry::replaceURLHost(url, host), expected);
    }

    void debugTextLayout()
    {
        CSpaceEntry space;
        const QString text = space.toString();
        QVERIFY(text.startsWith(QStringLiteral("\n\t\n\t ID: 0\n\tLocalUser: 0\n\tSpaceOwner: 0\n\t")));
        QVERIFY(text.contains(QStringLiteral("\n\tPollInterval: 30\n\tPriority: 1\n\tSpaceVersion: 1\n\t")));
        QVERIFY(text.contains(QStringLiteral("\n\tDownloadContent: 4\n\tSyncState: 1\n\t")));
        QVERIFY(text.contains(
            QStringLiteral("\n\tVersionCount: 4294967295\n\tDepotType: 0\n\tRestoreID: 0\n\t")));
        QVERIFY(text.contains(
            QStringLiteral("\n\tSpaceType: \n\tSpacePassword: <not set>\n\tGlobalSpaceID: \n\t")));
        QVERIFY(text.endsWith(QStringLiteral(
            "\n\tSpacekey: <not set>\n\tDepotUserName: <not set>\n\tDepotPassword: <not set>\n\t")));
        QCOMPARE(text.count(QStringLiteral("\n\t")), 31);

        space.setSpaceID(12);
        space.setLastSuccess(-1);
        space.setDownloadContent(260);
        space.setURL(QStringLiteral("dav.example/one/"));
        space.setSpaceName(QStringLiteral("Fotos"));
        const QString filled = space.toString();
        QVERIFY(filled.startsWith(QStringLiteral("\n\t\n\t ID: 12\n\tLocalUser: ")));
        QVERIFY(filled.contains(QStringLiteral("\n\tLastSuccess: 4294967295\n\t")));
        QVERIFY(filled.contains(QStringLiteral("\n\tDownloadContent: 4\n\t")));
        QVERIFY(filled.contains(QStringLiteral("\n\tURL: dav.example/one/\n\tSpaceName: Fotos\n\t")));
    }

    void debugTextShowsNoSecret()
    {
        CSpaceEntry space
            = withCredentials(4, "depot-login", "depot-secret", QStringLiteral("u:inline-pw@h/x"));
        space.setSpacePassword(QStringLiteral("space-secret"));
        space.setSpacekey(QByteArray("key-bytes"));
        const QString text = space.toString();
        for (const char *secret : {"depot-login", "depot-secret", "space-secret", "key-bytes", "inline-pw"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
        QVERIFY(text.contains(QStringLiteral("\n\tSpacePassword: <set>\n\t")));
        QVERIFY(text.contains(QStringLiteral("\n\tURL: <set>:<set>@h/x\n\t")));
        QVERIFY(text.endsWith(
            QStringLiteral("\n\tSpacekey: <set>\n\tDepotUserName: <set>\n\tDepotPassword: <set>\n\t")));
        // The virtual reaches the same text through the base.
        const CFileTreeEntry &base = space;
        QCOMPARE(base.toString(), text);
        QCOMPARE(base.getLocID(), 0u);
    }
};

QTEST_GUILESS_MAIN(TestSpaceRecords)
#include "tst_spacerecords.moc"

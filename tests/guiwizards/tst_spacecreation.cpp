// Creating a space on its depot and handing it to the core: the WebDAV road against Apache with
// mod_dav (the folders it makes, the refusals for an existing folder or twin, 401, 409 when the
// start folder is missing), the personal hosting server's road against a small fake of it, the
// space key's shape and randomness, and the access file as the core reads it back. The creator's
// side alone, with a fake of the network side it is handed: the requests of each road and what it
// makes of each answer.
#include "CoreSpacesSupport.h"
#include "FakeNetworkAccess.h"
#include "PersonalServerSupport.h"
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "SettingsServices.h"
#include "TestSupport.h"
#include "app/CHostingSpaceRequest.h"
#include "core/CCore.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceWizard/CSpaceCreator.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Builds the WebDAV depot key that the tests share. It comes back as a raw pointer: the tests that
// only compute an address wrap it in a unique_ptr, the others pass it on to setData. The depot id
// and the log page size are fixed because webDavCreatesFoldersAndSpace looks for exactly these
// values in the access file afterwards.
CServerAccessKeyFile *davKey(
    const QUrl &host, const QString &startDir, const QString &user, const QString &password)
{
    auto *key = new CServerAccessKeyFile;
    key->setType(CServerAccessKeyFile::eWebDav);
    key->setHostUrl(host.toString());
    key->setStartDir(startDir);
    key->setUserName(user);
    key->setPassword(password);
    key->setGlobalDepotID("DEPOT-WIZ-1");
    key->setAuthentication(1);
    key->setLogPageSize(500);
    return key;
}

// The result of one creation: success and text, empty "none" when nothing came in time.
QPair<bool, QString> waitForResult(QSignalSpy &spy)
{
    // QSignalSpy::wait answers true only for a signal that arrives while it waits, so a result
    // already recorded has to be looked for first, or the call would sit out the full 30 seconds
    // and report "none".
    if (spy.isEmpty() && !spy.wait(30000))
        return {false, QStringLiteral("none")};
    // Taking the entry out empties the spy again. That lets one spy serve two creations in a row,
    // and lets a test read a later count of 0 as "no further result".
    const QList<QVariant> args = spy.takeFirst();
    return {args.at(0).toBool(), args.at(1).toString()};
}

using TRoadAnswer = std::function<void(CFakeProbe &)>;

} // namespace

// QFETCH and addColumn store values in a QVariant, which needs the function type declared to the
// meta-type system. The macro specialises a Qt template, so it has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(TRoadAnswer)

class TstSpaceCreation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void keyShape();
    void keysAreRandom();
    void webDavCreatesFoldersAndSpace();
    void webDavRefusals_data();
    void webDavRefusals();
    void webDavPasswordWithSpecialCharacters();
    void databaseUrl_data();
    void databaseUrl();
    void secondCreationWaitsForTheFirst();
    void missingOrUnknownKey_data();
    void missingOrUnknownKey();
    void personalServer_data();
    void personalServer();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    // Requests go through the proxy, which records them, while davFolder names the same share on
    // disk. Tests can so prepare and inspect the server's folders without sending a request of
    // their own.
    QUrl davBase() const { return m_Proxy->url(QStringLiteral("basic")); }
    QString davFolder() const { return m_Apache->folder(QStringLiteral("basic")); }
    // Hands the creation to the real core and answers its id.
    void toCore(CSpaceCreator &creator);

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    // Declared ahead of the server and the proxy, so it is destroyed after them: members go in
    // reverse order, and cleanupTestCase does not reset this one.
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<CPersonalServerFake> m_Personal;
    QStringList m_Boxes;
};

// Starts everything the tests share: the signed-in core, the Apache bed with its proxy and the
// fake personal server. A failed check here keeps Qt Test from running any test function, so the
// tests use these members without checking them for null.
void TstSpaceCreation::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("spacecreation");
    QVERIFY(m_F->isValid());
    m_F->signInAnna(QStringLiteral("DEVICE-WIZARD-1"));
    m_F->reloadModel();
    m_F->recordBoxes(m_Boxes);
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
    // The same secret is set as the key's password in personalServer. With a different one the
    // fake could not decrypt the request whose text that test reads back.
    m_Personal = std::make_unique<CPersonalServerFake>(QStringLiteral("qvp-secret"));
    QVERIFY(m_Personal->start());
    QVERIFY2(
        QFileInfo::exists(QV2GlobalData()->getVersionFile()), qPrintable(QV2GlobalData()->getVersionFile()));
}

// Stops the servers before the core fixture goes. It also runs when initTestCase failed half way,
// where resetting an empty unique_ptr does nothing.
void TstSpaceCreation::cleanupTestCase()
{
    m_Personal.reset();
    m_Proxy.reset();
    m_Apache.reset();
    m_F.reset();
}

// Qt Test calls this before each test function and also before each data row. A folder left by an
// earlier row could turn a new name into an existing one, and serviceAnswers relies on the emptied
// request list when it expects no request at the proxy.
void TstSpaceCreation::init()
{
    m_Boxes.clear();
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Apache->clean();
}

// The connection must be direct: the core writes the new id through the quint32 reference, and the
// creator can read it only if the slot has run by the time the emit returns. The signatures are
// compared as text at run time, so a change to either side shows up as a false from connect and
// not as a build error.
void TstSpaceCreation::toCore(CSpaceCreator &creator)
{
    CCore *core = m_F->core();
    // The slot is the core's own, reached by the main controller's relay as here.
    QVERIFY(connect(&creator, SIGNAL(doCreateNewSpace(QString, bool, QString, bool, quint32 &, bool, bool)),
        core, SLOT(onCreateNewSpace(QString, bool, QString, bool, quint32 &, bool, bool)),
        Qt::DirectConnection));
}

void TstSpaceCreation::keyShape()
{
    QByteArray key;
    QVERIFY(CSpaceCreator::createSpaceKey(key));
    QCOMPARE(key.size(), 32);
    // One "K" and 31 upper-case hex digits make the 32 characters. The size check above is needed
    // as well, because "$" in the pattern would also match in front of a trailing line break.
    QVERIFY2(QRegularExpression(QStringLiteral("^K[0-9A-F]{31}$")).match(QString::fromLatin1(key)).hasMatch(),
        key.constData());
}

void TstSpaceCreation::keysAreRandom()
{
    // No two alike, and no digit position that stays fixed or merely counts up, as a time stamp
    // or a counter inside the key would.
    QSet<QByteArray> seen;
    // One set of seen characters for each position in the key. Set 0 stays empty, since that
    // position is the fixed "K", and so both loops over positions start at 1.
    QVector<QSet<char>> digitsAt(32);
    QByteArray previous;
    int ascending = 0;
    for (int n = 0; n < 10000; ++n) {
        QByteArray key;
        QVERIFY(CSpaceCreator::createSpaceKey(key));
        QVERIFY(!seen.contains(key));
        seen.insert(key);
        for (int i = 1; i < key.size(); ++i)
            digitsAt[i].insert(key.at(i));
        // The first round has no predecessor, which leaves 9999 comparisons. In ASCII the digits
        // sort before the upper-case letters, so comparing bytes gives the same order as comparing
        // the numbers.
        if (!previous.isEmpty() && key > previous)
            ++ascending;
        previous = key;
    }
    // With 10000 keys a random position shows all 16 hex digits for practical purposes. A position
    // that is fixed, or that draws from fewer values, gives a smaller set.
    for (int i = 1; i < 32; ++i)
        QCOMPARE(digitsAt[i].size(), 16);
    // Random keys rise about half the time; a counter or clock in front makes them rise always.
    QVERIFY2(ascending > 4000 && ascending < 6000, qPrintable(QString::number(ascending)));
}

// Runs the whole WebDAV road with the real core at its end: folders on the server, access file on
// disk, row in the core. It then asks for the same name again to see the refusal.
void TstSpaceCreation::webDavCreatesFoldersAndSpace()
{
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    toCore(creator);
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    const QString local = m_F->dir().filePath(QStringLiteral("spaces"));
    QVERIFY(QDir().mkpath(local));
    // The start folder "/" has to count as none: the stored path is expected to be the base path
    // plus "Fotos/", with no doubled slash. The 25 is the version count that the access file must
    // show further down.
    creator.setData(QStringLiteral("Fotos"), local,
        davKey(davBase(), QStringLiteral("/"), QLatin1String(CDavServer::cUser),
            QLatin1String(CDavServer::cPassword)),
        false, 25, false);
    creator.onCreateNewSpace();
    QCOMPARE(waitForResult(result), qMakePair(true, QString()));
    QVERIFY(QFileInfo(davFolder() + QStringLiteral("/Fotos/data")).isDir());
    QVERIFY(QFileInfo(davFolder() + QStringLiteral("/Fotos/log")).isDir());
    // The twin's name is only asked for during a creation. A folder left under that name would
    // block the next creation of "Fotos", as the "deleted twin" row shows.
    QVERIFY(!QFileInfo::exists(davFolder() + QStringLiteral("/Fotos_deleted")));
    QVERIFY(creator.spaceData().m_SpaceID != 0);
    QVERIFY(!creator.isBusy());

    // The access file as the core read it.
    std::unique_ptr<CPSSFile> pss(CPSSFile::readFromFile(creator.lastSpaceFile()));
    QVERIFY(pss);
    QCOMPARE(pss->m_SpaceName, QStringLiteral("Fotos"));
    QCOMPARE(pss->m_OriginalName, QStringLiteral("Fotos"));
    QVERIFY(QRegularExpression(QStringLiteral("^K[0-9A-F]{31}$"))
                .match(QString::fromLatin1(pss->m_SpaceKey))
                .hasMatch());
    // 2047 is 0x7FF, the eleven lowest bits all set.
    QCOMPARE(pss->m_SpaceRights, 2047u);
    QCOMPARE(pss->m_SpaceType, QStringLiteral("STD"));
    QCOMPARE(pss->m_GlobalOwnerName, QStringLiteral("anna::reg"));
    QCOMPARE(pss->m_VersionCount, 25u);
    QCOMPARE(pss->m_LogPageSize, 500u);
    QCOMPARE(pss->m_GlobalDepotID, QByteArray("DEPOT-WIZ-1"));
    // Taken apart with the class that also parses stored addresses elsewhere in these tests, so
    // user, password and path are compared one by one and not as one escaped string.
    const CTransferUrl2 stored(pss->m_SpaceURL);
    QCOMPARE(stored.getUserName(), QLatin1String(CDavServer::cUser));
    QCOMPARE(stored.getPassword(), QLatin1String(CDavServer::cPassword));
    QCOMPARE(stored.getPathText(), davBase().path() + QStringLiteral("Fotos/"));
    // The core's row holds the same global id.
    unsigned int id = 0;
    // Looks the row up by the global id from the file and compares it with the id the creator
    // holds. A file and a row that belong to different spaces would fail here.
    QVERIFY(CExternalSpaceController::instance()->getSpaceIDByGlobalID(pss->m_GlobalSpaceID, id));
    QCOMPARE(id, creator.spaceData().m_SpaceID);

    // The same name again: the folder exists now.
    creator.setData(QStringLiteral("Fotos"), local,
        davKey(davBase(), QString(), QLatin1String(CDavServer::cUser), QLatin1String(CDavServer::cPassword)),
        false, 0, false);
    creator.onCreateNewSpace();
    QCOMPARE(waitForResult(result), qMakePair(false, QStringLiteral("Space already exists.")));
}

// "prepare" is a folder put on the server beforehand, and "absent" lists paths, relative to the
// share, that must not exist afterwards. An empty "text" means that the creation has to succeed.
void TstSpaceCreation::webDavRefusals_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("deleted twin") << "Docs_deleted"
                                  << "" << QString::fromLatin1(CDavServer::cPassword) << "Docs"
                                  << "Space already exists." << QStringList {"Docs"};
    QTest::newRow("wrong password 401") << ""
                                        << ""
                                        << "wrong"
                                        << "Docs"
                                        << "Authentication failed!" << QStringList {"Docs"};
    // WebDAV answers 409 when the parent of a new folder is missing. The creator must report that
    // and not build the start folder itself, which is why "missing" has to stay absent.
    QTest::newRow("start folder missing 409")
        << ""
        << "missing/inner" << QString::fromLatin1(CDavServer::cPassword) << "Docs"
        << "Space create failed, could not create Path!" << QStringList {"missing", "Docs"};
    // The name itself ends in "_deleted". It must be created as it stands, neither refused as
    // somebody's twin nor shortened to "old".
    QTest::newRow("a name ending like the twin")
        << ""
        << "" << QString::fromLatin1(CDavServer::cPassword) << "old_deleted"
        << "" << QStringList {"old"};
    // The start folder has the same name as a space's own data folder. The log folder belongs in
    // data/Docs/log; code that looked for "data" in the path to find the space's folder could put
    // it in log or data/log.
    QTest::newRow("a start folder named data")
        << "data"
        << "data" << QString::fromLatin1(CDavServer::cPassword) << "Docs"
        << "" << QStringList {"log", "data/log"};
    // With the slash let through, "a/b" would mean a folder b inside a. The name is refused as a
    // whole, so not even "a" may appear.
    QTest::newRow("separator in the name") << ""
                                           << "" << QString::fromLatin1(CDavServer::cPassword) << "a/b"
                                           << "Error creating space." << QStringList {"a"};
}

void TstSpaceCreation::webDavRefusals()
{
    QFETCH(QString, prepare);
    QFETCH(QString, startDir);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QStringList, absent);
    if (!prepare.isEmpty()) {
        QVERIFY(QDir().mkpath(davFolder() + QLatin1Char('/') + prepare));
        QVERIFY(m_Apache->handOver(davFolder() + QLatin1Char('/') + prepare));
    }
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    toCore(creator);
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    // Each row gets its own local folder, named after its tag. Several rows create a space called
    // "Docs" and would otherwise share one place for their files.
    const QString local
        = m_F->dir().filePath(QStringLiteral("refusals/") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(local));
    creator.setData(name, local, davKey(davBase(), startDir, QLatin1String(CDavServer::cUser), password),
        false, 0, false);
    // ignoreMessage has to be registered before the message is logged, and the test fails if the
    // message never comes. It is therefore set only for the row that logs it.
    if (text == QLatin1String("Error creating space."))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused space name")));
    creator.onCreateNewSpace();
    const QPair<bool, QString> got = waitForResult(result);
    // The text is compared before the flag so that a failure prints the reason. A creation that
    // never answered gives "none", which matches no row.
    QCOMPARE(got.second, text);
    QCOMPARE(got.first, text.isEmpty());
    for (const QString &path : absent)
        QVERIFY2(!QFileInfo::exists(davFolder() + QLatin1Char('/') + path), qPrintable(path));
    if (text.isEmpty()) {
        // For the row with the start folder "data" this gives data/Docs/log below the share; with
        // an empty start folder it is just the name and "/log".
        const QString made = davFolder() + QLatin1Char('/')
            + (startDir.isEmpty() ? QString() : startDir + QLatin1Char('/')) + name + QStringLiteral("/log");
        QVERIFY2(QFileInfo(made).isDir(), qPrintable(made));
    }
}

// Needs no server, as only the address is built and parsed. An unescaped "/" in the password would
// end the host part early, and an unescaped "%41" would come back as "A".
void TstSpaceCreation::webDavPasswordWithSpecialCharacters()
{
    // "@", "/", ":" and "%" in the credentials: the stored address keeps user and password apart
    // from the host, and the core's parse gives them back as typed.
    const QString password = QStringLiteral("p@ss/w:rd%41");
    std::unique_ptr<CServerAccessKeyFile> key(
        davKey(davBase(), QStringLiteral("st"), QStringLiteral("an@na:x"), password));
    const QString stored = CSpaceCreator::databaseWebDavUrl(*key, QStringLiteral("Sp"));
    const CTransferUrl2 url(stored);
    QCOMPARE(url.getUserName(), QStringLiteral("an@na:x"));
    QCOMPARE(url.getPassword(), password);
    QCOMPARE(url.getHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(url.getPort(), int(davBase().port()));
    QCOMPARE(url.getPathText(), davBase().path() + QStringLiteral("st/Sp/"));
    QVERIFY(url.isValidSpaceUrl());
}

// The expected addresses fix three rules: http and dav become dav while https and davs become
// davs, an explicit port is kept, and parts are joined by exactly one slash with one at the end.
// For example "/x/", "/s/" and "Fo tos" give /x/s/Fo%20tos/.
void TstSpaceCreation::databaseUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("startDir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("https") << "https://dav.example/base"
                           << "spaces"
                           << "Fotos"
                           << "davs://u:p@dav.example/base/spaces/Fotos/";
    QTest::newRow("http, no start folder") << "http://dav.example:81/"
                                           << ""
                                           << "Fotos"
                                           << "dav://u:p@dav.example:81/Fotos/";
    QTest::newRow("dav scheme, start with slashes") << "dav://dav.example/x/"
                                                    << "/s/"
                                                    << "Fo tos"
                                                    << "dav://u:p@dav.example/x/s/Fo%20tos/";
    QTest::newRow("davs scheme") << "davs://dav.example"
                                 << ""
                                 << "F"
                                 << "davs://u:p@dav.example/F/";
}

void TstSpaceCreation::databaseUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, startDir);
    QFETCH(QString, name);
    QFETCH(QString, url);
    std::unique_ptr<CServerAccessKeyFile> key(
        davKey(QUrl(host), startDir, QStringLiteral("u"), QStringLiteral("p")));
    // davKey passes the host through QUrl, which may write it differently. Setting the row's text
    // again lets the function see the address exactly as given.
    key->setHostUrl(host);
    QCOMPARE(CSpaceCreator::databaseWebDavUrl(*key, name), url);
}

// A second start while the first is still running must be dropped with a warning, not queued: one
// result and one hand-over in total. A counting lambda stands in for the core and gives a non-zero
// id.
void TstSpaceCreation::secondCreationWaitsForTheFirst()
{
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    int handOvers = 0;
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [&handOvers](QString, bool, QString, bool, quint32 &id, bool, bool) { id = quint32(++handOvers); });
    creator.setData(QStringLiteral("Once"), m_F->dir().path(),
        davKey(davBase(), QString(), QLatin1String(CDavServer::cUser), QLatin1String(CDavServer::cPassword)),
        false, 0, false);
    creator.onCreateNewSpace();
    QVERIFY(creator.isBusy());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("running already")));
    creator.onCreateNewSpace();
    QCOMPARE(waitForResult(result), qMakePair(true, QString()));
    // Lets pending events run, so that a second result already on its way would be in the spy
    // before the count. The count is 0 and not 1 because waitForResult took the only entry.
    QTest::qWait(0);
    QCOMPARE(result.count(), 0);
    QCOMPARE(handOvers, 1);
}

void TstSpaceCreation::missingOrUnknownKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // -1 is no key type; the test turns it into a null pointer. The next row has a key object, but
    // one of type eNone, and expects a different text.
    QTest::newRow("no key") << -1 << "Error creating space ...";
    QTest::newRow("type none") << int(CServerAccessKeyFile::eNone)
                               << "Error invalid server access key file ...";
}

void TstSpaceCreation::missingOrUnknownKey()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    CServerAccessKeyFile *key = nullptr;
    if (type >= 0) {
        key = new CServerAccessKeyFile;
        key->setType(CServerAccessKeyFile::_SpaceServerType_(type));
    } else {
        // Registered ahead of both calls, so it does not matter whether setData or
        // onCreateNewSpace logs the missing key.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("no server access key")));
    }
    creator.setData(QStringLiteral("X"), m_F->dir().path(), key, false, 0, false);
    creator.onCreateNewSpace();
    // Even a failure known at once must be reported later, from the event loop and not from inside
    // onCreateNewSpace. That is also why the plain wait below cannot miss the signal.
    QCOMPARE(result.count(), 0);
    QVERIFY(result.wait(5000));
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(1).toString(), text);
    QVERIFY(!creator.isBusy());
}

// "encrypted" tells the fake how to send the answer, and "url" is the address expected in the
// access file. An empty "url" also means that no space may be handed over.
void TstSpaceCreation::personalServer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("created") << QByteArray("<quorvex><spaceurl>qvp://127.0.0.1:1/s/9</spaceurl></quorvex>")
                             << true << true << ""
                             << "qvp://127.0.0.1:1/s/9";
    QTest::newRow("created, no address") << QByteArray("<quorvex><spaceurl></spaceurl></quorvex>") << true
                                         << false << "Failed to create space."
                                         << "";
    // This failure comes from the prepared answer alone. The key and the fake hold the same
    // password in every row, or the request could not be read back.
    QTest::newRow("password mismatch")
        << QByteArray(
               "<?xml version='1.0'?><quorvex><status>0</status><errorcode>-25104</errorcode></quorvex>")
        << false << false << "The password in your SAKP file does not match the server password!"
        << "";
    QTest::newRow("other status") << QByteArray("<?xml version='1.0'?><quorvex><status>3</status></quorvex>")
                                  << false << false << "Unkwown status returned: 3"
                                  << "";
    // Plain XML by its first five characters in any case, but no document the parser takes.
    QTest::newRow("upper-case declaration")
        << QByteArray("<?XML version='1.0'?><quorvex><status>3</status></quorvex>") << false << false
        << "XML error: Failed to read XML reply from QVPS server!"
        << "";
    // The entities are decoded once, so the reason contains real angle brackets: &lt;b&gt; arrives
    // as <b>. Whoever displays the text has to escape it.
    QTest::newRow("unknown code, message escaped later")
        << QByteArray("<?xml version='1.0'?><quorvex><status>0</status><errorcode>-1</errorcode>"
                      "<message>&lt;b&gt;full&lt;/b&gt;</message></quorvex>")
        << false << false << "Unkwown error occured: <b>full</b>"
        << "";
    QTest::newRow("not decryptable") << QByteArray("garbage that is no stream of ours at all") << false
                                     << false
                                     << "Decryption error: Failed to decrypt request from the QVPS server!"
                                     << "";
    QTest::newRow("empty") << QByteArray() << false << false << "Failed to create space."
                           << "";
}

void TstSpaceCreation::personalServer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, encrypted);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(QString, url);
    m_Personal->setAnswer(answer, encrypted);
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    // Stays empty unless the creator hands a space over. One comparison with "url" thus covers
    // both the stored address and the absence of a hand-over after a failure.
    QString stored;
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [&stored](QString file, bool, QString, bool, quint32 &id, bool, bool) {
            // The access file is read inside the slot, so it must be complete on disk before
            // doCreateNewSpace is emitted.
            std::unique_ptr<CPSSFile> pss(CPSSFile::readFromFile(file));
            stored = pss ? pss->m_SpaceURL : QString();
            id = 5;
        });
    auto *key = new CServerAccessKeyFile;
    key->setType(CServerAccessKeyFile::eQVP);
    key->setHostUrl(m_Personal->url());
    key->setPassword(QStringLiteral("qvp-secret"));
    // A name outside ASCII, with a character XML must escape.
    const QString name = QStringLiteral("B\u00fccher & \u65e5\u672c");
    creator.setData(name, m_F->dir().path(), key, false, 0, false);
    if (text.startsWith(QLatin1String("Decryption")))
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("decryption of the newspace reply")));
    if (!url.isEmpty() || text == QLatin1String("Failed to create space.")) {
        // Only the answer with an empty address element logs this warning. The "empty" row ends
        // with the same text but does not, and an expected message that never comes would fail it.
        if (answer.contains("<spaceurl></spaceurl>"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no usable space address")));
    }
    creator.onCreateNewSpace();
    QCOMPARE(waitForResult(result), qMakePair(success, text));
    QCOMPARE(stored, url);
    // The request the server decrypted: the command and the title, escaped, intact.
    const QByteArray request = m_Personal->lastRequest();
    QVERIFY2(request.contains("<command>newspace</command>"), request.constData());
    QVERIFY2(request.contains(QStringLiteral("<title>B\u00fccher &amp; \u65e5\u672c</title>").toUtf8()),
        request.constData());
}

// Each "answer" plays the network's part by emitting the probe's signals in order, and "asked"
// lists the requests the creator should have made by the end.
void TstSpaceCreation::serviceAnswers_data()
{
    QTest::addColumn<int>("type"); // of the depot's key
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("makes"); // the network side has the transport
    QTest::addColumn<TRoadAnswer>("answer");
    QTest::addColumn<QStringList>("asked"); // of the probe, the kinds of request
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    const int dav = int(CServerAccessKeyFile::eWebDav);
    const int personal = int(CServerAccessKeyFile::eQVP);
    const QString plain = QStringLiteral("http://dav.example/");
    const QString tls = QStringLiteral("https://dav.example/");
    const QString server = QStringLiteral("http://qvps.example:8080");
    // The two checks are for the folder and its twin, both not there. The three makes that follow
    // are for the space's folder and the data and log folders inside it. Each emit answers the
    // request that the one before it set off.
    QTest::newRow("folders made") << dav << plain << true << TRoadAnswer([](CFakeProbe &p) {
        emit p.folderChecked(false);
        emit p.folderChecked(false);
        emit p.folderMade(true);
        emit p.folderMade(true);
        emit p.folderMade(true);
    }) << QStringList {"check", "check", "make", "make", "make"}
                                  << true << "";
    // An existing folder ends the road after the first check: the twin is not asked for and
    // nothing is made.
    QTest::newRow("folder there") << dav << plain << true
                                  << TRoadAnswer([](CFakeProbe &p) { emit p.folderChecked(true); })
                                  << QStringList {"check"} << false << "Space already exists.";
    QTest::newRow("twin there") << dav << tls << true << TRoadAnswer([](CFakeProbe &p) {
        emit p.folderChecked(false);
        emit p.folderChecked(true);
    }) << QStringList {"check", "check"}
                                << false << "Space already exists.";
    QTest::newRow("refused login") << dav << plain << true << TRoadAnswer([](CFakeProbe &p) {
        emit p.transferError(int(AProtocol::eAuthenticationFailed));
    }) << QStringList {"check"} << false
                                   << "Authentication failed!";
    QTest::newRow("timed out") << dav << tls << true << TRoadAnswer([](CFakeProbe &p) { emit p.timeOut(); })
                               << QStringList {"check"} << false << "Error timed out.";
    // The function is left empty, and calling an empty std::function throws. The test calls it
    // only when "makes" is true.
    QTest::newRow("no WebDAV transport")
        << dav << plain << false << TRoadAnswer() << QStringList() << false << "Failed to create space.";
    QTest::newRow("server gave nothing usable")
        << personal << server << true << TRoadAnswer([](CFakeProbe &p) { emit p.spaceRequested(false, {}); })
        << QStringList {"newspace"} << false << "Failed to create space.";
    // 407 is HTTP's status for a proxy that wants a login. The expected text is taken from
    // CDepotFailure and not written out, so rewording it there does not break this row.
    QTest::newRow("server's proxy refused") << personal << server << true << TRoadAnswer([](CFakeProbe &p) {
        emit p.proxyAuthenticationFailed();
    }) << QStringList {"newspace"} << false << CDepotFailure(CDepotFailure::eProxyAsksLogin, 407).causeText();
    // A request reported as successful but with an empty body must still fail, with the same text
    // as one reported as failed.
    QTest::newRow("server answered empty")
        << personal << server << true << TRoadAnswer([](CFakeProbe &p) { emit p.spaceRequested(true, {}); })
        << QStringList {"newspace"} << false << "Failed to create space.";
}

// Each road asks the network side the creator was handed (WebDAV as the address says, the own
// protocol's transport for the personal server) and ends with the answer: the space handed to
// the core, or the reason shown.
void TstSpaceCreation::serviceAnswers()
{
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(bool, makes);
    QFETCH(TRoadAnswer, answer);
    QFETCH(QStringList, asked);
    QFETCH(bool, success);
    QFETCH(QString, text);
    // Declared before the creator and so destroyed after it, which keeps the network side and its
    // probe there for as long as the creator lives.
    CFakeNetworkAccess network;
    network.makes = makes;
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), network);
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    int handOvers = 0;
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [&handOvers](
            QString, bool, QString, bool, quint32 &id, bool, bool) { id = quint32(30 + ++handOvers); });
    CServerAccessKeyFile *key = type == int(CServerAccessKeyFile::eWebDav)
        ? davKey(QUrl(host), QStringLiteral("base"), QStringLiteral("u"), QStringLiteral("p"))
        : new CServerAccessKeyFile;
    if (type != int(CServerAccessKeyFile::eWebDav)) {
        key->setType(CServerAccessKeyFile::eQVP);
        key->setHostUrl(host);
        key->setPassword(QStringLiteral("qvp-secret"));
    }
    creator.setData(QStringLiteral("Faked"), m_F->dir().path(), key, false, 0, false);
    if (!makes) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("nicht unterstuetzt")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("no WebDAV protocol")));
    }
    // A transport failure is logged with its number.
    if (text == QLatin1String("Authentication failed!"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("protocol error")));
    creator.onCreateNewSpace();
    const INetworkAccess::ETransport transport = type != int(CServerAccessKeyFile::eWebDav)
        ? INetworkAccess::eHttp
        : host.startsWith(QLatin1String("https")) ? INetworkAccess::eWebDavs
                                                  : INetworkAccess::eWebDav;
    // Exactly one transport is asked for, and that before onCreateNewSpace returns. This holds for
    // the row without a transport too, where the request is made and refused.
    QCOMPARE(network.transports, QList<INetworkAccess::ETransport> {transport});
    if (makes) {
        QVERIFY(network.probe);
        answer(*network.probe);
        // The first word of each recorded request is its kind. The rest is dropped here, and only
        // the first WebDAV request has its target compared, below.
        QStringList kinds;
        for (const QString &request : qAsConst(network.probe->asked))
            kinds << request.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(kinds, asked);
        // The host, the start folder "base" and the name "Faked" must join to
        // dav.example/base/Faked/. For the personal server the command must not be readable in the
        // body, since that request travels encrypted.
        if (type == int(CServerAccessKeyFile::eWebDav))
            QVERIFY2(network.probe->asked.first().endsWith(QLatin1String("dav.example/base/Faked/")),
                qPrintable(network.probe->asked.first()));
        else
            QVERIFY(!network.probe->lastBody.contains("newspace"));
    }
    QCOMPARE(waitForResult(result), qMakePair(success, text));
    QCOMPARE(handOvers, success ? 1 : 0);
    QVERIFY(!creator.isBusy());
    // init emptied the proxy's list before this row, so a count of 0 shows that the creator used
    // only the network side it was given and did not reach the Apache bed.
    QCOMPARE(m_Proxy->requests().size(), 0);
}

QTEST_MAIN(TstSpaceCreation)
#include "tst_spacecreation.moc"

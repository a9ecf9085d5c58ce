// Creating and joining a space from its access file: the row, the model record, the folders with
// cookie and archive folder, the member's announcement; the refusals before anything is written
// (version, address, unsafe global id, a space already here); the depot's key (a remote key for
// another member's WebDAV space, the user's own key for his own depot); hostile and clashing
// names; a failure after the row removes the row.
#include "CoreSpacesSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "system/linux/CFolderTrust.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SAccess
{
    QString name = QStringLiteral("Projects");
    QString url = QStringLiteral("qv2://user:pw@127.0.0.1:8080/spaces/");
    QString globalID;
    QString owner = QStringLiteral("anna::reg");
    quint32 version = 1001;
    QByteArray depotID;
    bool onlyMeta = false;
    // The folder the file names for the space (the device that wrote it chose it).
    QString spacePath;
    // A key of the space cipher (AES-256: 32 bytes).
    QByteArray key = QByteArrayLiteral("space-key-of-thirty-two-bytes-32");
};

// The user folder (archive and key folders) is shared with other runs: ids of this process.
QString gid(const char *name)
{
    return QString::fromLatin1(name) + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

} // namespace

class TstCoreSpaceCreate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void createOnOwnProtocol();
    void joinForeignWebDav();
    void joinTwiceIsRefusedBeforeAnythingIsWritten();
    void refusals_data();
    void refusals();
    void hostileNames_data();
    void hostileNames();
    void clashingNamesAreExtended();
    void spaceFolders_data();
    void spaceFolders();
    void ownWebDavDepotUsesOwnKey_data();
    void ownWebDavDepotUsesOwnKey();
    void ownPersonalServerNamedDifferently();
    void failureAfterTheRowRemovesTheRow();
    void failedStatementLeavesNothing_data();
    void failedStatementLeavesNothing();

private:
    QString writeAccess(const SAccess &access);
    // One of the local user's own key files (user "anna", password "current"), loaded; its path.
    static QString writeOwnKey(const QString &name, CServerAccessKeyFile::_SpaceServerType_ type,
        const QByteArray &depotID, const QString &hostUrl, const QString &startDir,
        const QString &user = QStringLiteral("anna"), const QString &password = QStringLiteral("current"));
    QString base() const { return m_F->dir().filePath(QStringLiteral("base")); }
    qlonglong spaceRows() const { return m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")); }

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    int m_Files = 0;
    QStringList m_Boxes;
};

void TstCoreSpaceCreate::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacecreate");
    QVERIFY(m_F->isValid());
    m_F->signInAnna(QStringLiteral("DEVICE-CREATE-1"));
    m_F->reloadModel();
    // Loads the key files; none is there yet.
    CNetworkSettings::instance()->reinit();
    m_F->recordBoxes(m_Boxes);
}

void TstCoreSpaceCreate::cleanupTestCase()
{
    // What the spaces of this run left in the shared user folder.
    QStringList globalIDs = m_F->db().rows(QStringLiteral("SELECT GlobalID FROM tbl_space"));
    globalIDs << gid("GSPACE-MISSING");
    for (int n = 0; n < 8; ++n)
        globalIDs << gid("GSPACE-FAULT") + QString::number(n);
    for (const QString &globalID : qAsConst(globalIDs)) {
        QDir(CArchiveManager::getLocalArchiveFolder(true, false) + globalID).removeRecursively();
        QFile::remove(
            QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + globalID + QStringLiteral(".sakw"));
    }
    m_F.reset();
}

void TstCoreSpaceCreate::init()
{
    m_Boxes.clear();
    QDir(base()).removeRecursively();
    QVERIFY(QDir().mkpath(base()));
    const QString defaults = m_F->dir().filePath(QStringLiteral("default/"));
    QVERIFY(QDir().mkpath(defaults));
    CIniFileSettings::instance()->setDefaultSpacesPath(defaults);
}

QString TstCoreSpaceCreate::writeAccess(const SAccess &access)
{
    const QString path = m_F->dir().filePath(QStringLiteral("access%1.pss").arg(++m_Files));
    CPSSFile pss(path, access.name, access.url, access.globalID, access.key, QString(),
        QStringLiteral("space-password"), access.version, 1000, QStringLiteral("1"), 0x7ff, access.name,
        access.owner, QString(), access.spacePath, access.onlyMeta, false, access.depotID, 10, 1, 2000);
    return pss.saveToFile() ? path : QString();
}

QString TstCoreSpaceCreate::writeOwnKey(const QString &name, CServerAccessKeyFile::_SpaceServerType_ type,
    const QByteArray &depotID, const QString &hostUrl, const QString &startDir, const QString &user,
    const QString &password)
{
    CGlobalData *global = QV2GlobalData();
    const QString extension = type == CServerAccessKeyFile::eQVP ? global->getQVPSSAKFileExtension()
                                                                 : global->getWebDavSAKFileExtension();
    CServerAccessKeyFile key(global->getLocalSAKFileFolder(true) + name + extension);
    key.setType(type);
    key.setVersion(global->getSAKFileVersion());
    key.setGlobalDepotID(depotID);
    key.setSakhType(CServerAccessKeyFile::eLocalDepot);
    key.setHostUrl(hostUrl);
    key.setHostName(name);
    key.setUserName(user);
    key.setPassword(password);
    key.setStartDir(startDir);
    key.setCryptUserName(QStringLiteral("anna"));
    key.setCryptPassPhrase(global->getQuorvexMasterPassPhrase());
    if (!key.save(true, true))
        return QString();
    CServerAccessKeyManager::instance()->loadFiles();
    return key.getFilePath();
}

void TstCoreSpaceCreate::createOnOwnProtocol()
{
    SAccess access;
    access.globalID = gid("GSPACE-CREATE-1");
    const QString file = writeAccess(access);
    QVERIFY(!file.isEmpty());
    QSignalSpy added(m_F->core(), SIGNAL(doSpacesAdd(quint32)));
    QSignalSpy activated(m_F->core(), SIGNAL(doActivateSpace(quint32)));
    QSignalSpy joinMessages(m_F->core(), SIGNAL(doJoinMessage(AEvent *)));
    QSignalSpy rights(m_F->core(), SIGNAL(giveRightForSpace(quint32, CRightMap::ERightFlags)));

    const quint32 id = m_F->core()->createNewSpace(file, true, base(), false, {{"Firstname", "Anna"}});
    QVERIFY(id);
    QCOMPARE(m_Boxes, QStringList());

    const QString root = base() + QStringLiteral("/Projects/");
    QCOMPARE(
        m_F->db().rows(QStringLiteral("SELECT SpaceName, LocalName, URL, SpaceRoot, DepotType, MarkerID, "
                                      "SyncStatus, DownloadContent FROM tbl_space WHERE ID = %1")
                           .arg(id)),
        QStringList {QStringLiteral("Projects|Projects|127.0.0.1:8080/spaces/user/|%1|2||0|4").arg(root)});
    // The depot credentials are stored encrypted for the local user.
    const QByteArray storedUser
        = m_F->db()
              .rows(QStringLiteral("SELECT HEX(DepotUserName) FROM tbl_space WHERE ID = %1").arg(id))
              .value(0)
              .toLatin1();
    QByteArray plain;
    CUserSpecificDataCrypter crypter(QStringLiteral("anna"), QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(crypter.decrypt(QByteArray::fromHex(storedUser), plain));
    QCOMPARE(plain, QByteArray("user"));

    for (const char *folder : {".quorvex", ".quorvex/.xchgIn", ".quorvex/.xchgOut"})
        QVERIFY2(QFileInfo(root + QLatin1String(folder)).isDir(), folder);
    CSpaceCookieFile cookies(root + QStringLiteral(".quorvex/.quorvex.spacecookie"));
    QVERIFY(cookies.loadFile());
    quint32 cookieID = 0;
    QVERIFY(cookies.cookieExistsByGlobalSpaceID(access.globalID, cookieID));
    QVERIFY(cookies.cookieExistsByGlobalDeviceID(QStringLiteral("DEVICE-CREATE-1"), cookieID));
    QVERIFY(QFileInfo(CArchiveManager::getLocalArchiveFolder(true, false) + access.globalID).isDir());
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_spacemeta WHERE SpaceID = %1 AND "
                                            "Type = 'QV2_INTERNAL_FILESYSTEM' AND Name = 'SPACE_FS'")
                                 .arg(id)),
        1);

    // In the model, active, and announced: the own join and the profile.
    unsigned int found = 0;
    QVERIFY(CExternalSpaceController::instance()->getSpaceIDByGlobalID(access.globalID, found));
    QCOMPARE(found, id);
    QCOMPARE(added.count(), 1);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(joinMessages.count(), 2);
    for (const QList<QVariant> &args : joinMessages)
        IGuardedEmit::deleteEvent(args.at(0).value<AEvent *>());
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(id)), 2);
    QCOMPARE(
        m_F->db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'anna'").arg(id)),
        1);
    // The creator is the owner and the local member, with this device.
    const QString member
        = m_F->db().rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1").arg(id)).value(0);
    QCOMPARE(
        m_F->db().rows(QStringLiteral("SELECT SpaceOwner, LocalUser FROM tbl_space WHERE ID = %1").arg(id)),
        QStringList {member + QLatin1Char('|') + member});
    QCOMPARE(
        m_F->db().rows(QStringLiteral("SELECT UserID, GlobalID FROM tbl_device WHERE SpaceID = %1").arg(id)),
        QStringList {member + QStringLiteral("|DEVICE-CREATE-1")});
    QCOMPARE(rights.count(), 1);
}

void TstCoreSpaceCreate::joinForeignWebDav()
{
    SAccess access;
    access.name = QStringLiteral("Shared");
    access.url = QStringLiteral("dav://bob:pw@dav.example/depot/Shared/");
    access.globalID = gid("GSPACE-JOIN-1");
    access.owner = QStringLiteral("bob::reg");
    access.depotID = "BOBS-DEPOT";
    const QString file = writeAccess(access);
    QSignalSpy abort(m_F->core(), SIGNAL(doAbortTransfers()));
    QSignalSpy tryJoin(m_F->core(), SIGNAL(doTryJoinSpace(quint32)));
    QSignalSpy joinMessages(m_F->core(), SIGNAL(doJoinMessage(AEvent *)));

    const quint32 id = m_F->core()->createNewSpace(file, false, base(), false, {});
    QVERIFY(id);
    QCOMPARE(abort.count(), 1);
    const QString remoteKey = QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + access.globalID + ".sakw";
    QVERIFY(QFileInfo::exists(remoteKey));
    // The depot is another member's: no depot id of ours, and the space waits for its marker.
    const QStringList row = m_F->db().rows(QStringLiteral(
        "SELECT DepotGlobalID, SyncStatus, MarkerID, URL, DepotType FROM tbl_space WHERE ID = %1")
                                               .arg(id));
    QCOMPARE(row.size(), 1);
    const QStringList fields = row.first().split(QLatin1Char('|'));
    QCOMPARE(fields.at(0), QString());
    QCOMPARE(fields.at(1), QStringLiteral("1"));
    QVERIFY(!fields.at(2).isEmpty());
    QCOMPARE(fields.at(3), QStringLiteral("dav.example/depot/Shared/"));
    QCOMPARE(fields.at(4), QStringLiteral("3"));
    // The queued marker carries the row's marker id.
    const QStringList events
        = m_F->db().rows(QStringLiteral("SELECT HEX(Event) FROM tbl_eventout WHERE SpaceID = %1").arg(id));
    QCOMPARE(events.size(), 1);
    const QByteArray markerUtf16
        = QByteArray(reinterpret_cast<const char *>(fields.at(2).utf16()), fields.at(2).size() * 2);
    QByteArray bigEndian;
    for (int i = 0; i + 1 < markerUtf16.size(); i += 2)
        bigEndian += markerUtf16.mid(i + 1, 1) + markerUtf16.mid(i, 1);
    QVERIFY(QByteArray::fromHex(events.first().toLatin1()).contains(bigEndian));
    QCOMPARE(tryJoin.count(), 1);
    QCOMPARE(joinMessages.count(), 1);
    for (const QList<QVariant> &args : joinMessages)
        IGuardedEmit::deleteEvent(args.at(0).value<AEvent *>());
}

void TstCoreSpaceCreate::joinTwiceIsRefusedBeforeAnythingIsWritten()
{
    SAccess access;
    access.name = QStringLiteral("Twice");
    access.url = QStringLiteral("dav://bob:pw@dav.example/depot/Twice/");
    access.globalID = gid("GSPACE-TWICE");
    access.owner = QStringLiteral("bob::reg");
    const QString file = writeAccess(access);
    QVERIFY(m_F->core()->createNewSpace(file, false, base(), false, {}));
    const QString remoteKey = QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + access.globalID + ".sakw";
    QVERIFY(QFile::remove(remoteKey));
    const QByteArray accessBefore = TestSupport::readFile(file);
    const qlonglong rows = spaceRows();
    m_Boxes.clear();
    QSignalSpy abort(m_F->core(), SIGNAL(doAbortTransfers()));

    QCOMPARE(m_F->core()->createNewSpace(file, false, base(), false, {}), 0u);
    QCOMPARE(m_Boxes, QStringList {"Fehler|Der Space existiert bereits!|1"});
    QCOMPARE(abort.count(), 0);
    QVERIFY(!QFileInfo::exists(remoteKey));
    QCOMPARE(TestSupport::readFile(file), accessBefore);
    QCOMPARE(spaceRows(), rows);
}

void TstCoreSpaceCreate::refusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<uint>("version");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QStringList>("boxes");

    const QString good = QStringLiteral("qv2://user:pw@127.0.0.1:8080/spaces/");
    const QByteArray key = SAccess().key;
    QTest::newRow("too new a space version")
        << good << gid("GSPACE-R1") << 1002u << key
        << QStringList {
               "Space incompatible|Your QV-Client is too old for this Space! To use this space you have to "
               "update your QV-Client and rejoin with the pss file!|1"};
    QTest::newRow("not an address") << "::nothing" << gid("GSPACE-R2") << 1000u << key << QStringList();
    QTest::newRow("no depot type") << "ftp://host.example/spaces/" << gid("GSPACE-R3") << 1000u << key
                                   << QStringList();
    // Global ids name folders and key files.
    QTest::newRow("global id with a path") << good << "../../evil" << 1000u << key << QStringList();
    QTest::newRow("global id too long")
        << good << QString(65, QLatin1Char('A')) << 1000u << key << QStringList();
    // Nothing of the space could ever be encrypted: refused before anything is written.
    QTest::newRow("key too short") << good << gid("GSPACE-R4") << 1000u << QByteArray("space-key")
                                   << QStringList();
    QTest::newRow("key too long") << good << gid("GSPACE-R5") << 1000u << QByteArray(64, 'k')
                                  << QStringList();
    QTest::newRow("no key") << good << gid("GSPACE-R6") << 1000u << QByteArray() << QStringList();
}

void TstCoreSpaceCreate::refusals()
{
    QFETCH(QString, url);
    QFETCH(QString, globalID);
    QFETCH(uint, version);
    QFETCH(QByteArray, key);
    QFETCH(QStringList, boxes);

    SAccess access;
    access.url = url;
    access.globalID = globalID;
    access.version = version;
    access.key = key;
    const QString file = writeAccess(access);
    const qlonglong rows = spaceRows();
    QCOMPARE(m_F->core()->createNewSpace(file, false, base(), false, {}), 0u);
    QCOMPARE(m_Boxes, boxes);
    QCOMPARE(spaceRows(), rows);
    QCOMPARE(QDir(base()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TstCoreSpaceCreate::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");

    QTest::newRow("parent steps") << "../../outside"
                                  << "bob::reg";
    QTest::newRow("absolute") << "/etc"
                              << "bob::reg";
    QTest::newRow("dot dot") << ".."
                             << "bob::reg";
    QTest::newRow("dot") << "."
                         << "bob::reg";
    QTest::newRow("empty") << ""
                           << "bob::reg";
    QTest::newRow("very long") << QString(250, QLatin1Char('x')) << "bob::reg";
}

void TstCoreSpaceCreate::hostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    static int run = 0;
    SAccess access;
    access.name = name;
    access.owner = owner;
    access.globalID = gid("GSPACE-HOSTILE") + QString::number(++run);
    const quint32 id = m_F->core()->createNewSpace(writeAccess(access), false, base(), false, {});
    QVERIFY(id);
    QString root;
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(id, root));
    // One folder directly in the base folder, nothing outside it.
    QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
    QCOMPARE(QFileInfo(QDir::cleanPath(root)).absolutePath(), QDir::cleanPath(base()));
    QVERIFY(QFileInfo(root).fileName().toUtf8().size() <= 255);
    QCOMPARE(QDir(base()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void TstCoreSpaceCreate::clashingNamesAreExtended()
{
    QVERIFY(QDir().mkpath(base() + QStringLiteral("/Clash")));
    QStringList roots;
    for (int i = 0; i < 3; ++i) {
        SAccess access;
        access.name = QStringLiteral("Clash");
        access.globalID = gid("GSPACE-CLASH") + QString::number(i);
        const quint32 id = m_F->core()->createNewSpace(writeAccess(access), false, base(), false, {});
        QVERIFY(id);
        QString root;
        QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(id, root));
        roots << QDir(base()).relativeFilePath(root);
    }
    QCOMPARE(roots, (QStringList {"Clash_anna", "Clash_anna_", "Clash_anna__"}));
    // An existing folder keeps its name and is used as it is.
    SAccess existing;
    existing.name = QStringLiteral("Clash");
    existing.globalID = gid("GSPACE-CLASH-EXISTING");
    const quint32 id = m_F->core()->createNewSpace(writeAccess(existing), false, base(), true, {});
    QVERIFY(id);
    QString root;
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(id, root));
    QCOMPARE(QDir(base()).relativeFilePath(root), QStringLiteral("Clash"));
    QVERIFY(QFileInfo(root + QStringLiteral(".quorvex/.xchgIn")).isDir());
    // It lies outside the default folder: a link to it there.
    QCOMPARE(QFileInfo(CIniFileSettings::instance()->getDefaultSpacesPath() + QStringLiteral("Clash"))
                 .symLinkTarget(),
        QDir::cleanPath(root));
}

namespace {

const uint cStranger = 54321;

// One step of a row's layout, under the row's folder: "d <path> <mode> [uid]", a folder.
bool buildFolder(const QString &base, const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const uint mode = words.value(2).toUInt(&ok, 8);
    const QString path = base + QLatin1Char('/') + words.value(1);
    const QByteArray native = QFile::encodeName(path);
    const uid_t uid = words.size() > 3 ? words.at(3).toUInt() : ::geteuid();
    return words.value(0) == QLatin1String("d") && ok && QDir().mkpath(path)
        && ::chown(native.constData(), uid, ::getegid()) == 0 && ::chmod(native.constData(), mode) == 0;
}

} // namespace

void TstCoreSpaceCreate::spaceFolders_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("named"); // the file's folder: "@x" under the row's folder, else as it is
    QTest::addColumn<QString>("confirmed"); // the caller's folder, alike
    QTest::addColumn<bool>("existing"); // the space folder is an existing folder kept as it is
    QTest::addColumn<QString>("root"); // the space root made, under the row's folder; empty: refused
    QTest::addColumn<QString>("box"); // the refusal's reason, "@" standing for the row's folder

    const QString stranger = QString::number(cStranger);
    QTest::newRow("the confirmed folder, not the one the file names")
        << QStringList {"d named 755", "d confirmed 755"} << "@named"
        << "@confirmed" << false << "confirmed/Projects/"
        << "";
    QTest::newRow("the file's folder when none was confirmed") << QStringList {"d named 755"} << "@named"
                                                               << "" << false << "named/Projects/"
                                                               << "";
    QTest::newRow("a relative folder from the file") << QStringList() << "relative-space-folder/"
                                                     << "" << false << ""
                                                     << "The path relative-space-folder/ is not absolute.";
    QTest::newRow("another user's 0777 folder named by the file")
        << QStringList {"d shared 777 " + stranger} << "@shared"
        << "" << false << ""
        << "The folder @/shared belongs to another user.";
    QTest::newRow("a folder others may write (0757)") << QStringList {"d open 757"} << ""
                                                      << "@open" << false << ""
                                                      << "Other users may write in the folder @/open.";
    QTest::newRow("a folder others may write above the confirmed one")
        << QStringList {"d open 777", "d open/mine 755"} << ""
        << "@open/mine" << false << ""
        << "Other users may write in the folder @/open.";
    // As /tmp: the sticky bit keeps other users from renaming the root; the root itself is ours.
    QTest::newRow("a sticky shared folder") << QStringList {"d tmp 1777"} << ""
                                            << "@tmp" << false << "tmp/Projects/"
                                            << "";
    QTest::newRow("a sticky shared folder where another user made the root first")
        << QStringList {"d tmp 1777", "d tmp/Projects 755 " + stranger} << ""
        << "@tmp" << true << ""
        << "The folder @/tmp/Projects belongs to another user.";
    QTest::newRow("an existing root others may write")
        << QStringList {"d base 755", "d base/Projects 777"} << ""
        << "@base" << true << ""
        << "Other users may write in the folder @/base/Projects.";
}

void TstCoreSpaceCreate::spaceFolders()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, named);
    QFETCH(QString, confirmed);
    QFETCH(bool, existing);
    QFETCH(QString, root);
    QFETCH(QString, box);
    if (::geteuid() != 0)
        QSKIP("handing a folder to another user needs root");
    static int run = 0;
    const QString folder = QDir(m_F->dir().filePath(QStringLiteral("folders%1").arg(++run))).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    for (const QString &step : layout)
        QVERIFY2(buildFolder(folder, step), qPrintable(step));
    const auto place = [&](const QString &text) {
        return text.startsWith(QLatin1Char('@')) ? folder + QLatin1Char('/') + text.mid(1) : text;
    };
    SAccess access;
    access.globalID = gid("GSPACE-FOLDERS") + QString::number(run);
    access.spacePath = place(named);
    const QString file = writeAccess(access);
    QVERIFY(!file.isEmpty());
    const qlonglong rows = spaceRows();
    const auto listing = [](const QString &top) {
        QStringList entries;
        QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    };
    const QStringList before = listing(folder);

    const quint32 id = m_F->core()->createNewSpace(file, false, place(confirmed), existing, {});
    if (root.isEmpty()) {
        QCOMPARE(id, 0u);
        QCOMPARE(m_Boxes,
            QStringList {
                QStringLiteral("Space folder refused|<p>Quorvex does not put the space there: %1</p>|1")
                    .arg(QString(box).replace(QLatin1Char('@'), folder))});
        QCOMPARE(spaceRows(), rows);
        // Nothing was made for it, neither where the file pointed nor beside the program.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative-space-folder"))));
        QCOMPARE(listing(folder), before);
        return;
    }
    QVERIFY(id);
    QCOMPARE(m_Boxes, QStringList());
    QString made;
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(id, made));
    QCOMPARE(made, folder + QLatin1Char('/') + root);
    QVERIFY(QFileInfo(made + QStringLiteral(".quorvex/.xchgIn")).isDir());
    QCOMPARE(QFileInfo(made).ownerId(), uint(::geteuid()));
    QVERIFY(CFolderTrust::examineSpaceRoot(made).trusted());
}

void TstCoreSpaceCreate::ownWebDavDepotUsesOwnKey_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("accessURL");
    QTest::addColumn<QString>("savedURL");
    QTest::newRow("with credentials") << "anna"
                                      << "current"
                                      << "dav://anna:old@dav.example/depot/Mine/"
                                      << "dav://anna:current@dav.example/depot/Mine/";
    // A depot the server serves without authentication.
    QTest::newRow("without credentials") << ""
                                         << ""
                                         << "dav://dav.example/depot/Open/"
                                         << "dav://:@dav.example/depot/Open/";
}

void TstCoreSpaceCreate::ownWebDavDepotUsesOwnKey()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, accessURL);
    QFETCH(QString, savedURL);
    const QString key = writeOwnKey(QStringLiteral("mine"), CServerAccessKeyFile::eWebDav, "ANNAS-DEPOT",
        QStringLiteral("http://dav.example"), QStringLiteral("/depot"), user, password);
    QVERIFY(!key.isEmpty());

    SAccess access;
    access.name = user.isEmpty() ? QStringLiteral("Open") : QStringLiteral("Mine");
    access.url = accessURL;
    access.globalID = gid(user.isEmpty() ? "GSPACE-OWN-DAV-OPEN" : "GSPACE-OWN-DAV");
    const QString file = writeAccess(access);
    QSignalSpy abort(m_F->core(), SIGNAL(doAbortTransfers()));
    TestSupport::LogCapture log;
    const quint32 id = m_F->core()->createNewSpace(file, true, base(), false, {});
    QVERIFY2(id, qPrintable(log.text()));
    QVERIFY2(!log.contains(QStringLiteral("isValidSpaceUrl")), qPrintable(log.text()));
    QCOMPARE(abort.count(), 0);
    QCOMPARE(m_F->db().rows(QStringLiteral("SELECT DepotGlobalID, URL FROM tbl_space WHERE ID = %1").arg(id)),
        QStringList {"ANNAS-DEPOT|dav.example/depot/" + access.name + '/'});
    // The transfers reach the space at the address its row makes, credentials and all.
    QString complete;
    QVERIFY(CExternalSpaceController::instance()->getSpaceURLForSpace(id, complete));
    QCOMPARE(complete, savedURL);
    QVERIFY(CTransferUrl2(complete).isValidSpaceUrl());
    // The access file now names the depot and carries the key's credentials.
    std::unique_ptr<CPSSFile> saved(CPSSFile::readFromFile(file));
    QVERIFY(saved);
    QCOMPARE(saved->m_GlobalDepotID, QByteArray("ANNAS-DEPOT"));
    QCOMPARE(saved->m_SpaceURL, savedURL);
    QVERIFY(
        !QFileInfo::exists(QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + access.globalID + ".sakw"));
    QVERIFY(QFile::remove(key));
    CServerAccessKeyManager::instance()->loadFiles();
}

void TstCoreSpaceCreate::ownPersonalServerNamedDifferently()
{
    const QString key = writeOwnKey(QStringLiteral("server"), CServerAccessKeyFile::eQVP, "ANNAS-SERVER",
        QStringLiteral("http://127.0.0.1:4711"), QString());
    QVERIFY(!key.isEmpty());

    // The access file names the server by another name than the user's key does.
    SAccess access;
    access.name = QStringLiteral("Server");
    access.url = QStringLiteral("qvp://anna:pw@localhost:4711/spaces/");
    access.globalID = gid("GSPACE-OWN-QVP");
    access.depotID = "ANNAS-SERVER";
    const QString file = writeAccess(access);
    const quint32 id = m_F->core()->createNewSpace(file, true, base(), false, {});
    QVERIFY(id);
    QCOMPARE(m_Boxes.size(), 1);
    QVERIFY(m_Boxes.first().startsWith(QLatin1String("Warnung|Sie haben auf Ihrem QVPS die IP-Adresse/Namen: "
                                                     "localhost:4711 eingetragen, Ihr SAKP aber mit der "
                                                     "IP-Adresse/Namen: 127.0.0.1:4711 angelegt! ")));
    QVERIFY(
        m_Boxes.first().endsWith(QLatin1String("Es wird die IP-Adresse/Name: 127.0.0.1:4711 verwendet.|2")));
    // The key's host and port, the space's own credentials and path.
    std::unique_ptr<CPSSFile> saved(CPSSFile::readFromFile(file));
    QVERIFY(saved);
    QCOMPARE(saved->m_SpaceURL, QStringLiteral("qvp://anna:pw@127.0.0.1:4711/spaces/"));
    QCOMPARE(m_F->db().rows(
                 QStringLiteral("SELECT DepotType, DepotGlobalID, URL FROM tbl_space WHERE ID = %1").arg(id)),
        QStringList {"5|ANNAS-SERVER|127.0.0.1:4711/spaces/anna/"});
    QVERIFY(QFile::remove(key));
    CServerAccessKeyManager::instance()->loadFiles();
}

void TstCoreSpaceCreate::failureAfterTheRowRemovesTheRow()
{
    // An existing folder that is not there: its exchange folders cannot be made.
    SAccess access;
    access.name = QStringLiteral("Missing");
    access.globalID = gid("GSPACE-MISSING");
    const qlonglong rows = spaceRows();
    QCOMPARE(m_F->core()->createNewSpace(writeAccess(access), false, base(), true, {}), 0u);
    QCOMPARE(m_Boxes,
        QStringList {"Fehler beim Erstellen der Space-Ordner!|Fehler beim Erstellen der Space-Ordner!|1"});
    QCOMPARE(spaceRows(), rows);
    QCOMPARE(m_F->db().count(QStringLiteral(
                 "SELECT COUNT(*) FROM tbl_file WHERE SpaceID NOT IN (SELECT ID FROM tbl_space)")),
        0);
    unsigned int found = 0;
    CExternalSpaceController::instance()->getSpaceIDByGlobalID(access.globalID, found);
    QCOMPARE(found, 0u);
}

void TstCoreSpaceCreate::failedStatementLeavesNothing_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("box");
    const QString folders
        = QStringLiteral("Fehler beim Erstellen der Space-Ordner!|Fehler beim Erstellen der Space-Ordner!|1");
    const QString join = QStringLiteral(
        "Fehler|Der Beitritt zum Space konnte nicht gespeichert werden; der Space wurde nicht angelegt.|1");
    QTest::newRow("root folder row") << "INSERT INTO tbl_file" << QString();
    QTest::newRow("file system meta") << "INSERT INTO tbl_spacemeta" << folders;
    QTest::newRow("member clean-up") << "DELETE FROM tbl_user" << join;
    QTest::newRow("member") << "INSERT INTO tbl_user" << join;
    QTest::newRow("owner") << "UPDATE tbl_space SET SpaceOwner" << join;
    QTest::newRow("device") << "INSERT INTO tbl_device" << join;
    QTest::newRow("local member") << "UPDATE tbl_space SET LocalUser" << join;
    QTest::newRow("outgoing join") << "INSERT INTO tbl_eventout" << join;
}

void TstCoreSpaceCreate::failedStatementLeavesNothing()
{
    // Any statement of the creation that fails takes the rows written before it along: no space,
    // member, device, meta or outgoing row, nothing in the model, nothing counted or announced.
    QFETCH(QString, statement);
    QFETCH(QString, box);
    SAccess access;
    access.name = QStringLiteral("Fault %1").arg(QTest::currentDataTag());
    access.globalID = gid("GSPACE-FAULT") + QString::number(m_Files);
    const QString file = writeAccess(access);
    const QStringList tables
        = {"tbl_space", "tbl_file", "tbl_spacemeta", "tbl_user", "tbl_device", "tbl_eventout"};
    QStringList before;
    for (const QString &table : tables)
        before << QString::number(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
    QSignalSpy counted(m_F->core(), SIGNAL(doEventOutStarted(quint32)));
    QSignalSpy joinMessages(m_F->core(), SIGNAL(doJoinMessage(AEvent *)));
    QSignalSpy added(m_F->core(), SIGNAL(doSpacesAdd(quint32)));
    bool fired = false;
    CDBConnection &connection = m_F->core()->dataBase()->dbConnection();
    connection.setFaultHook([&](const QString &text, int) {
        if (fired || !text.simplified().startsWith(statement))
            return QSqlError();
        fired = true;
        return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
            QSqlError::StatementError, QStringLiteral("1064"));
    });
    const quint32 id = m_F->core()->createNewSpace(file, true, base(), false, {});
    connection.setFaultHook({});
    QVERIFY(fired);
    QCOMPARE(id, 0u);
    QCOMPARE(m_Boxes, box.isEmpty() ? QStringList() : QStringList {box});
    QStringList after;
    for (const QString &table : tables)
        after << QString::number(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
    QCOMPARE(after, before);
    QCOMPARE(counted.count(), 0);
    QCOMPARE(joinMessages.count(), 0);
    QCOMPARE(added.count(), 0);
    unsigned int found = 0;
    CExternalSpaceController::instance()->getSpaceIDByGlobalID(access.globalID, found);
    QCOMPARE(found, 0u);

    // The same access file makes the space once the fault is gone.
    const quint32 made = m_F->core()->createNewSpace(file, true, base(), false, {});
    QVERIFY(made);
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(made)), 1);
    QCOMPARE(counted.count(), 1);
    for (const QList<QVariant> &args : joinMessages)
        IGuardedEmit::deleteEvent(args.at(0).value<AEvent *>());
}

QTEST_MAIN(TstCoreSpaceCreate)
#include "tst_corespacecreate.moc"

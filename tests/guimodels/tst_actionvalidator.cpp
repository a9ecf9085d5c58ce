// The action validator as a table: action × item × local rights × space state → result and text,
// over spaces of the private database read through the live space facade.
#include "DBAPITestSupport.h"
#include "SpaceFacadeTestSupport.h"
#include "dbapi/CPathEntry.h"
#include "spaceFacts/CActionValidator.h"
#include "spaceFacts/CSpaceController.h"

#include <QtTest>

#include <memory>

using V = CActionValidator;

namespace {

// The files model's items as the validator finds them.
QHash<quint32, CPathEntry *> s_Items;
CPathEntry *lookUp(quint32 id)
{
    return s_Items.value(id);
}

CPathEntry *item(bool isFile, bool archived, unsigned int inFS, const QString &name)
{
    auto *e = new CPathEntry;
    e->setIsFile(isFile);
    e->setArchived(archived);
    e->setCurrentInFSVID(inFS);
    e->setName(name);
    e->setPath(QStringLiteral("/docs/"));
    return e;
}

enum EItem : quint32
{
    eNoItem = 0,
    eFileInFS = 1,
    eFileArchived = 2,
    eFileNeither = 3,
    eFolder255 = 4,
    eFileArchivedInFS = 5,
    eMissing = 99
};

} // namespace

class TstActionValidator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void table_data();
    void table();
    void listForms_data();
    void listForms();
    void texts_data();
    void texts();
    void names();

private:
    unsigned int spaceID(const QString &name) const;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    QMap<QString, unsigned int> m_Spaces;
};

void TstActionValidator::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("actionvalidator");
    QVERIFY(m_Fixture->isValid());
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    // Before any space exists: inviting without a space is refused for the state.
    QCOMPARE(int(V::isAllowed(V::ACTION_SPACE_INVITE_MEMBER, 0, 0)), 4);

    const struct
    {
        const char *name;
        unsigned int rights;
        QVariantMap columns;
    } spaces[] = {{"plain", 2047, {}}, {"noRights", 0, {}}, {"readOnly", 1, {}}, {"writer", 1024, {}},
        {"sync", 2047, {{"SyncStatus", 3}}}, {"sync1", 2047, {{"SyncStatus", 1}}},
        {"deleted", 2047, {{"Deleted", 1}}}, {"status16", 2047, {}}, {"status4", 2047, {}},
        {"error1", 2047, {{"SpaceError", 1}}}, {"error2", 2047, {{"SpaceError", 2}}},
        {"transferOff", 2047, {{"TransferEnabled", 0}}}};
    for (const auto &s : spaces) {
        SpaceFacadeTest::SSpace space;
        space.name = QLatin1String(s.name);
        space.globalId = QByteArray("G-") + s.name;
        space.rights = s.rights;
        space.columns = s.columns;
        const unsigned int id = SpaceFacadeTest::addSpace(*m_Fixture, space);
        QVERIFY(id);
        m_Spaces.insert(space.name, id);
    }
    m_Controller->onInitModel();
    m_Controller->setSpaceState(m_Spaces.value("status16"), 16);
    m_Controller->setSpaceState(m_Spaces.value("status4"), 4);

    s_Items.insert(eFileInFS, item(true, false, 5, QStringLiteral("a.txt")));
    s_Items.insert(eFileArchived, item(true, true, 0, QStringLiteral("b.txt")));
    s_Items.insert(eFileNeither, item(true, false, 0, QStringLiteral("c.txt")));
    s_Items.insert(eFolder255, item(false, false, 0, QString(255, QLatin1Char('f'))));
    s_Items.insert(eFileArchivedInFS, item(true, true, 7, QStringLiteral("d.txt")));
    V::setItemLookup(&lookUp);
}

void TstActionValidator::cleanupTestCase()
{
    V::setItemLookup(nullptr);
    qDeleteAll(s_Items);
    s_Items.clear();
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

unsigned int TstActionValidator::spaceID(const QString &name) const
{
    if (name == QLatin1String("none"))
        return 0;
    if (name == QLatin1String("unknown"))
        return 4242;
    return m_Spaces.value(name);
}

void TstActionValidator::table_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("space");
    QTest::addColumn<quint32>("itemID");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");

    const auto row = [](const char *tag, const char *action, const char *space, quint32 itemID, int result,
                         const char *text) {
        QTest::newRow(tag) << QString::fromLatin1(action) << QString::fromLatin1(space) << itemID << result
                           << QString::fromLatin1(text);
    };
    // Unknown names and unchecked actions.
    row("unknown name", "actnNoSuchThing", "plain", 0, -1, "Undefined");
    row("delete user is not checked", "actnUserDeleteUser", "plain", 0, -1, "Undefined");
    // A space that cannot be read is refused, whatever the action: the socket API asks with ids
    // from outside.
    row("unknown space, modify", "actnFileRename", "unknown", 0, 128, "Invalid id");
    row("unknown space, show details", "actnUserShowUserDetails", "unknown", 0, 128, "Invalid id");
    row("unknown space, unknown name", "actnNoSuchThing", "unknown", 0, 128, "Invalid id");
    // No space at all: no rights.
    row("no space, modify", "actnFileDelete", "none", 0, 1, "Invalid rights");
    row("no space, invite with spaces", "actnSpaceInviteMember", "none", 0, 0, "OK");
    // Modify and its neighbours by rights and state.
    row("modify allowed", "actnFilePaste", "plain", 0, 0, "OK");
    row("modify without rights", "actnFilePaste", "noRights", 0, 1, "Invalid rights");
    row("modify read only", "actnFileRename", "readOnly", 0, 1, "Invalid rights");
    row("modify writer", "actnFileRename", "writer", 0, 0, "OK");
    row("modify syncing", "actnFileDelete", "sync", 0, 8, "Invalid sync state");
    row("modify deleted", "actnFileDelete", "deleted", 0, 512, "Space is deleted");
    row("modify status 16", "actnFileDelete", "status16", 0, 4, "Invalid space state");
    row("modify error 1", "actnFileDelete", "error1", 0, 0, "OK");
    row("modify error 2", "actnFileDelete", "error2", 0, 256, "Invalid file system");
    row("modify no rights, deleted", "actnFileDelete", "noRights", 0, 1, "Invalid rights");
    // Create folder: a missing item is no failure; a 255-byte folder name is too long for a child.
    row("create folder, no item", "actnFileCreateFolder", "plain", eNoItem, 0, "OK");
    row("create folder, missing item", "actnFileCreateFolder", "plain", eMissing, 0, "OK");
    row("create folder in long folder", "actnFileCreateFolder", "plain", eFolder255, 256,
        "Invalid file system");
    row("create folder read only", "actnFileCreateFolder", "readOnly", eFileInFS, 1, "Invalid rights");
    // Publish.
    row("publish archived", "actnVersionPublish", "plain", eFileArchived, 0, "OK");
    row("publish not archived", "actnVersionUnpublish", "plain", eFileInFS, 32, "Invalid archive state");
    row("publish missing", "actnVersionPublish", "plain", eMissing, 128, "Invalid id");
    row("publish missing, no rights", "actnVersionPublish", "noRights", eMissing, 129,
        "Invalid rights, Invalid id");
    // Delete finally passes at status 16.
    row("delete finally at 16", "actnFileDeleteFinally", "status16", 0, 0, "OK");
    row("delete finally at 4", "actnFileEmptyTrash", "status4", 0, 4, "Invalid space state");
    row("delete finally read only", "actnVersionDelete", "readOnly", 0, 1, "Invalid rights");
    row("space delete at 16", "actnSpaceDelete", "status16", 0, 0, "OK");
    row("space delete writer", "actnSpaceDelete", "writer", 0, 1, "Invalid rights");
    // Open and download by the item's state.
    row("open archived", "actnFileOpen", "plain", eFileArchived, 0, "OK");
    row("open neither", "actnFileOpen", "plain", eFileNeither, 32, "Invalid archive state");
    row("open with in fs", "actnFileOpenWith", "readOnly", eFileInFS, 0, "OK");
    row("open missing", "actnFileOpen", "plain", eMissing, 128, "Invalid id");
    row("download archived", "actnFileDownload", "plain", eFileArchived, 32, "Invalid archive state");
    row("download neither", "actnFileDownload", "plain", eFileNeither, 0, "OK");
    row("download missing, syncing", "actnFileDownload", "sync", eMissing, 136,
        "Invalid sync state, Invalid id");
    // Copy and delete locally need the file in the folder.
    row("copy in fs", "actnFileCopy", "plain", eFileInFS, 0, "OK");
    row("copy not in fs", "actnFileCopy", "plain", eFileArchived, 256, "Invalid file system");
    row("copy missing", "actnFileCopy", "plain", eMissing, 128, "Invalid id");
    row("delete locally in fs", "actnFileDeleteLocally", "sync", eFileArchivedInFS, 0, "OK");
    row("delete locally not in fs", "actnFileDeleteLocally", "plain", eFileNeither, 256,
        "Invalid file system");
    row("delete locally missing", "actnFileDeleteLocally", "deleted", eMissing, 640,
        "Invalid id, Space is deleted");
    // Show in the file system: a 255-byte folder name is not too long for itself.
    row("show long folder", "actnShowInFs", "plain", eFolder255, 0, "OK");
    row("show missing", "actnShowInFs", "plain", eMissing, 0, "OK");
    row("show syncing", "actnShowInFs", "sync", eFileInFS, 8, "Invalid sync state");
    // Versions.
    row("version open", "actnVersionOpen", "noRights", 0, 0, "OK");
    row("version download deleted", "actnVersionDownload", "deleted", 0, 512, "Space is deleted");
    row("download all, error 2", "actnDownloadAllVersions", "error2", 0, 256, "Invalid file system");
    row("download current, syncing", "actnDownloadCurrentVersions", "sync", 0, 8, "Invalid sync state");
    // Space actions refused in the plain state and allowed in every other.
    row("create in plain space", "actnSpaceCreate", "plain", 0, 4, "Invalid space state");
    row("create while syncing 1", "actnSpaceCreate", "sync1", 0, 0, "OK");
    row("create while syncing 3", "actnSpaceDeleteUnsynced", "sync", 0, 4, "Invalid space state");
    row("re-entry deleted", "actnSpaceReEntry", "deleted", 0, 0, "OK");
    row("re-entry error 2", "actnSpaceReEntry", "error2", 0, 0, "OK");
    // Invitations.
    row("invite allowed", "actnSpaceInviteMember", "plain", 0, 0, "OK");
    row("invite read only", "actnSpaceInviteMemberContext", "readOnly", 0, 1, "Invalid rights");
    row("invite error 1", "actnSpaceInviteAllOwnDevices", "error1", 0, 256, "Invalid file system");
    // Leave, recover, rename, scan, e-mail.
    row("leave syncing", "actnSpaceLeave", "sync", 0, 8, "Invalid sync state");
    row("leave no rights", "actnSpaceLeave", "noRights", 0, 0, "OK");
    row("recover deleted", "actnSpaceRecover", "deleted", 0, 512, "Space is deleted");
    row("rename writer", "actnSpaceRename", "writer", 0, 1, "Invalid rights");
    row("rename error 2", "actnSpaceRename", "error2", 0, 256, "Invalid file system");
    row("scan read only", "actnSpaceScann", "readOnly", 0, 1, "Invalid rights");
    row("e-mail no rights", "actnSpaceSendEMail", "noRights", 0, 1, "Invalid rights");
    // Transfers on and off.
    row("sync on while on", "actnSpaceSyncActiv", "plain", 0, 64, "Invalid transfer");
    row("sync on while off", "actnSpaceSyncActiv", "transferOff", 0, 0, "OK");
    row("sync off while off", "actnSpaceSyncDeActiv", "transferOff", 0, 64, "Invalid transfer");
    row("sync off at status 4", "actnSpaceSyncDeActiv", "status4", 0, 4, "Invalid space state");
    row("sync off error 1", "actnSpaceSyncDeActiv", "error1", 0, 256, "Invalid file system");
    // Members.
    row("kick never by this check", "actnUserKickMember", "plain", 0, 1, "Invalid rights");
    row("change rights syncing", "actnUserChangeRights", "sync", 0, 9, "Invalid rights, Invalid sync state");
    row("message read only", "actnUserSendMessage", "readOnly", 0, 0, "OK");
    row("details no rights", "actnUserShowUserDetails", "noRights", 0, 1, "Invalid rights");
    row("details at status 4", "actnUserShowUserDetails", "status4", 0, 0, "OK");
}

void TstActionValidator::table()
{
    QFETCH(QString, action);
    QFETCH(QString, space);
    QFETCH(quint32, itemID);
    QFETCH(int, result);
    QFETCH(QString, text);
    const V::ValidationResults got = V::isAllowed(action, spaceID(space), itemID);
    QCOMPARE(int(got), result);
    QCOMPARE(V::validResultToString(got), text);
    // The value form answers the same.
    QCOMPARE(int(V::isAllowed(V::actionForName(action), spaceID(space), itemID)), result);
}

void TstActionValidator::listForms_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<unsigned int>>("items");
    QTest::addColumn<int>("result");
    // Open gives 128 for a missing item, 0 in the folder, 32 for neither.
    QTest::newRow("one allowed among refusals")
        << "actnFileOpen" << QList<unsigned int> {eMissing, eFileInFS, eFileNeither} << 0;
    QTest::newRow("all refused") << "actnFileOpen" << QList<unsigned int> {eMissing, eFileNeither} << -1;
    QTest::newRow("empty list") << "actnFileOpen" << QList<unsigned int>() << -1;
}

void TstActionValidator::listForms()
{
    QFETCH(QString, action);
    QFETCH(QList<unsigned int>, items);
    QFETCH(int, result);
    QCOMPARE(int(V::isAllowed(action, spaceID("plain"), items)), result);
    QCOMPARE(int(V::isAllowed(V::actionForName(action), spaceID("plain"), items)), result);
}

void TstActionValidator::texts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined") << -1 << "Undefined";
    QTest::newRow("ok") << 0 << "OK";
    QTest::newRow("file system") << 256 << "Invalid file system";
    QTest::newRow("two bits") << 513 << "Invalid rights, Space is deleted";
    QTest::newRow("bit without text") << 2 << "Undefined";
    QTest::newRow("only high bits") << 1024 << "";
    QTest::newRow("user state") << 16 << "Invalid user state";
}

void TstActionValidator::texts()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(V::validResultToString(V::ValidationResults(value)), text);
}

void TstActionValidator::names()
{
    V::initActions();
    QCOMPARE(V::actionNameCount(), 44);
    QCOMPARE(V::actionForName(QStringLiteral("actnVersionDownload")), V::ACTION_VERSION_DOWNLOAD);
    // The highest values need all 32 bits unsigned.
    QCOMPARE(quint32(V::ACTION_VERSION_DOWNLOAD), 0xF0000000u);
    QVERIFY(quint32(V::ACTION_DOWNLOAD_ALL_VERSIONS) > quint32(V::ACTION_FILE_DOWNLOAD));
    QCOMPARE(V::actionForName(QStringLiteral("nothing")), V::ACTION_NONE);
}

QTEST_MAIN(TstActionValidator)
#include "tst_actionvalidator.moc"

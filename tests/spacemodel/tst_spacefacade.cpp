// The space facade: the getters by space and over all spaces, on the live
// controller and on the readers' singleton.
#include "DBAPITestSupport.h"
#include "SpaceFacadeTestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CSpaceController.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace SpaceFacadeTest;

namespace {

// What the module supervisor and the core offer the controller: the signals
// it listens to and the slots that receive its read-only and ignore signals.
class CSupervisorStandIn : public QObject
{
    Q_OBJECT

public:
    // Each slot appends, so the lists keep order and repeats; a signal sent twice would make a
    // comparison with a one-element list fail.
    QList<quint32> readOnly;
    QList<quint32> writable;
    QList<quint32> ignored;
    QList<quint32> unignored;

signals:
    // Sender and controller live in the same thread, so the default connection calls the slot
    // directly and its effect can be checked right after the emit.
    void doSpaceReady(quint32 spaceID);
    void doResetSpaces();
    void doSpaceStateChanged(quint32 spaceID, quint32 state);
    void doUpdateServerData(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    // The answer comes back through the controller's own signals, which fill the lists above.
    void doGetIgnoredSpaces();

public slots:
    void onAddIgnoreSpace(unsigned int spaceID) { ignored.append(spaceID); }
    void onRemoveIgnoreSpace(unsigned int spaceID) { unignored.append(spaceID); }
    void onSetReadOnlySpace(unsigned int spaceID) { readOnly.append(spaceID); }
    void onUnSetReadOnlySpace(unsigned int spaceID) { writable.append(spaceID); }
};

} // namespace

// Qt Test runs the private slots in the order declared, with init() before each test function and
// each data row. Fixture, controller and reader live through the whole run, while rows are made
// anew per test. A test that adds rows must therefore call onInitModel() afterwards, or the
// getters answer from the previous load.
class TstSpaceFacade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyModel();
    void singleValues_data();
    void singleValues();
    void unknownSpaceWritesEmptyValues();
    void keyBytesAreWhole();
    void completeURLBeyondTheColumnCount();
    void idSearches();
    void listsOverAllSpaces();
    void pollingList();
    void activeSpaces();
    void spaceNamesByRights();
    void serverDataInMemoryOnly();
    void initialisationChecks();
    void supervisorWiring();

private:
    // The result is addSpace's, so 0 means that the row could not be made. With withUser false no
    // member row is written and rights has no effect.
    unsigned int space(const QString &name, const QByteArray &gid, const QVariantMap &columns = {},
        unsigned int rights = 1 | 1024, bool withUser = true);

    // Declared before the controller, so that even without cleanupTestCase() the members' reverse
    // destruction ends the controller first and the database after it.
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    // Not owned: it points to the singleton, which must still be there once m_Controller is gone.
    CExternalSpaceController *m_Reader = nullptr;
};

unsigned int TstSpaceFacade::space(const QString &name, const QByteArray &gid, const QVariantMap &columns,
    unsigned int rights, bool withUser)
{
    SSpace s;
    s.name = name;
    s.globalId = gid;
    s.columns = columns;
    s.rights = rights;
    s.withUser = withUser;
    return addSpace(*m_Fixture, s);
}

void TstSpaceFacade::initTestCase()
{
    // The order counts: the database must exist before its name is given to the model, and the
    // checks on an unloaded model must come before the first onInitModel().
    m_Fixture = std::make_unique<DBAPITest::CFixture>("spacefacade");
    QVERIFY(m_Fixture->isValid());
    m_Reader = CExternalSpaceController::instance();
    m_Reader->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    // Before the first load the model has no rows at all.
    QCOMPARE(m_Reader->getSpaceCount(), 0);
    QList<unsigned int> ids;
    // False here because nothing is loaded yet; emptyModel() gets true from the same getter after
    // a load that found no rows.
    QVERIFY(!m_Reader->getSpaceIDsByGlobalDepotID("X", ids));
    m_Controller = std::make_unique<CSpaceController>();
    // The controller is not the readers' singleton, and its end leaves it be.
    QCOMPARE(CExternalSpaceController::instance(), m_Reader);
}

void TstSpaceFacade::init()
{
    // Clears the database but not the model in memory, which keeps the last test's spaces until
    // the next onInitModel().
    QVERIFY(m_Fixture->clear());
}

void TstSpaceFacade::cleanupTestCase()
{
    // finalize() comes while the controller and its database both still exist; the fixture goes
    // last.
    m_Controller->finalize();
    m_Controller.reset();
    QCOMPARE(CExternalSpaceController::instance(), m_Reader);
    m_Fixture.reset();
}

void TstSpaceFacade::emptyModel()
{
    m_Controller->onInitModel();
    // 0 stands for "no space", the same value addSpace returns on failure.
    QCOMPARE(m_Reader->getFirstSpaceID(), 0u);
    QCOMPARE(m_Reader->getSpaceCount(), 0);
    QVERIFY(m_Reader->getAllSpaceIDs().isEmpty());
    QVERIFY(m_Reader->getAllSpaceNames().isEmpty());
    QVERIFY(m_Reader->getAllSpaceURLs().isEmpty());
    // An entry put in beforehand shows that the getter adds to the caller's map and does not clear
    // it: key 5 is still the single entry afterwards.
    QMap<unsigned int, QString> urls {{5, QStringLiteral("kept")}};
    QVERIFY(m_Reader->getAllSpaceURLsForPolling(urls));
    QCOMPARE(urls.size(), 1);
    QList<unsigned int> ids;
    QStringList roots, gids;
    // Having no spaces counts as success: the call returns true and leaves the lists empty.
    QVERIFY(m_Reader->getActiveSpaceGlobalIDsAndRoots(ids, roots, gids));
    QVERIFY(ids.isEmpty() && roots.isEmpty() && gids.isEmpty());
    QCOMPARE(m_Reader->getActiveSpaces(ids), 0);
    QVERIFY(m_Reader->getSpacesWithParserError().isEmpty());
    QVERIFY(m_Reader->getSpaceIDsByGlobalDepotID(QByteArray(), ids));
}

void TstSpaceFacade::singleValues_data()
{
    // The getter text picks the branch in callGetter(), so both must be spelled alike. Each
    // expected value has the type that branch stores, such as int for the rights and qulonglong
    // for the restore id.
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("local name") << "localName" << QVariant(QStringLiteral("Local"));
    QTest::newRow("owner") << "owner" << QVariant(7u);
    QTest::newRow("transfer") << "transfer" << QVariant(false);
    // The row holds 258, which is 256 + 2, and the getter answers 2: the 256 part is not handed
    // out.
    QTest::newRow("download content") << "download" << QVariant(2u);
    QTest::newRow("sync") << "sync" << QVariant(3u);
    // The row's SpaceStatus is 9, yet 0 is expected, so the getter does not hand out the stored
    // column after a load.
    QTest::newRow("state") << "state" << QVariant(0u);
    QTest::newRow("deleted") << "deleted" << QVariant(1u);
    QTest::newRow("version count") << "versionCount" << QVariant(12u);
    QTest::newRow("global id") << "globalID" << QVariant(QStringLiteral("GSID"));
    QTest::newRow("space name") << "spaceName" << QVariant(QStringLiteral("Name"));
    QTest::newRow("root") << "root" << QVariant(QStringLiteral("/home/u/space"));
    QTest::newRow("error") << "error" << QVariant(2u);
    QTest::newRow("depot type") << "depotType" << QVariant(4u);
    QTest::newRow("depot id") << "depotID" << QVariant(QStringLiteral("DEPOT"));
    QTest::newRow("rights") << "rights" << QVariant(1 | 64);
    // 5000000000 is above the 32-bit limit of 4294967295; cut to 32 bits it would come back as
    // 705032704.
    QTest::newRow("restore id") << "restore" << QVariant(qulonglong(Q_UINT64_C(5000000000)));
}

namespace {

// Calls one single-value getter by name; the found flag and the value.
QPair<bool, QVariant> callGetter(const CExternalSpaceController &f, const QString &getter, unsigned int id)
{
    bool found = false;
    QVariant out;
    QString text;
    unsigned int number = 0;
    if (getter == "localName") {
        found = f.getLocalSpaceNameForSpace(id, text);
        out = text;
    } else if (getter == "owner") {
        found = f.getSpaceOwner(id, number);
        out = number;
    } else if (getter == "transfer") {
        // Starts as true, the opposite of what both tests expect, so a getter that writes nothing
        // is noticed.
        bool enabled = true;
        found = f.getTransferEnabledForSpace(id, enabled);
        out = enabled;
    } else if (getter == "download") {
        found = f.getDownloadContentStatusForSpace(id, number);
        out = number;
    } else if (getter == "sync") {
        found = f.getSpaceSyncStateForSpace(id, number);
        out = number;
    } else if (getter == "state") {
        found = f.getSpaceStateForSpace(id, number);
        out = number;
    } else if (getter == "deleted") {
        found = f.getDeletedForSpace(id, number);
        out = number;
    } else if (getter == "versionCount") {
        found = f.getVersionCountForSpace(id, number);
        out = number;
    } else if (getter == "globalID") {
        found = f.getGlobalIDForSpace(id, text);
        out = text;
    } else if (getter == "spaceName") {
        found = f.getSpaceNameForSpace(id, text);
        out = text;
    } else if (getter == "root") {
        found = f.getSpacePathForSpace(id, text);
        out = text;
    } else if (getter == "error") {
        found = f.getSpaceErrorForSpace(id, number);
        out = number;
    } else if (getter == "depotType") {
        found = f.getDepotTypeForSpace(id, number);
        out = number;
    } else if (getter == "depotID") {
        found = f.getGlobalDepotIDForSpace(id, text);
        out = text;
    } else if (getter == "rights") {
        // Starts with a right set, so that an unknown space must clear it to pass; for a known one
        // the old flag must be replaced, not added to.
        QFlags<CRightMap::ERightFlag> rights(CRightMap::eDeleteMembers);
        found = f.getLocalUserRights(id, rights);
        out = int(rights);
    } else if (getter == "restore") {
        // 99 is neither the stored value nor 0, so it cannot pass for an answer in either test.
        unsigned long long restore = 99;
        found = f.getRestoreIDForSpace(id, restore);
        out = qulonglong(restore);
    }
    // A name without a branch ends here with false and an invalid QVariant, so singleValues()
    // fails at its found check. A new data row needs a branch above.
    return qMakePair(found, out);
}

} // namespace

void TstSpaceFacade::singleValues()
{
    QFETCH(QString, getter);
    QFETCH(QVariant, expected);
    // Local name and SpaceName differ on purpose, so a getter that reads the wrong one of the two
    // is caught. The columns given here replace addSpace's defaults; VersionCount, for one,
    // becomes 12 instead of 10.
    const unsigned int id = space("Local", "GSID",
        {{"SpaceName", "Name"}, {"SpaceOwner", 7}, {"TransferEnabled", 0}, {"DownloadContent", 258},
            {"SyncStatus", 3}, {"SpaceStatus", 9}, {"Deleted", 1}, {"VersionCount", 12},
            {"SpaceRoot", "/home/u/space"}, {"SpaceError", 2}, {"DepotType", 4}, {"DepotGlobalID", "DEPOT"},
            {"RestoreID", qulonglong(Q_UINT64_C(5000000000))}},
        1 | 64);
    // Must follow the insert, since the getters answer from what this load brings into memory.
    m_Controller->onInitModel();
    // The same answer through the live controller and the readers' singleton.
    for (const CExternalSpaceController *f :
        {static_cast<CExternalSpaceController *>(m_Controller.get()), m_Reader}) {
        const auto result = callGetter(*f, getter, id);
        QVERIFY(result.first);
        QCOMPARE(result.second, expected);
    }
}

void TstSpaceFacade::unknownSpaceWritesEmptyValues()
{
    space("A", "GA");
    m_Controller->onInitModel();
    // One real space is loaded, so 4242 is looked up in a filled model and not in an empty one.
    for (const char *getter : {"localName", "owner", "transfer", "sync", "deleted", "root", "depotType",
             "rights", "restore", "globalID"}) {
        const auto result = callGetter(*m_Reader, QLatin1String(getter), 4242);
        QVERIFY2(!result.first, getter);
        // Numbers, flags and booleans must be zero or false. Strings are let through here, because
        // the next check demands that they are empty.
        QVERIFY2(
            !result.second.toBool() || result.second.userType() == QMetaType::QString, qPrintable(getter));
        if (result.second.userType() == QMetaType::QString)
            QVERIFY(result.second.toString().isEmpty());
    }
    // Starts filled, to show that a failed call empties the key and does not leave the old bytes
    // behind.
    QByteArray key("old");
    QVERIFY(!m_Reader->getSpaceKeyForSpace(4242, key));
    QVERIFY(key.isEmpty());
    // These leave what the caller had.
    unsigned long long a = 1, b = 2, c = 3, d = 4;
    int status = 5;
    unsigned int type = 6;
    // Unlike the getters above, this one must not touch its arguments on failure, so each starts
    // with a different value that would give away a write or a swap.
    QVERIFY(!m_Reader->getDepotStatus(4242, a, b, c, d, status, type));
    QCOMPARE(QList<unsigned long long>({a, b, c, d}), QList<unsigned long long>({1, 2, 3, 4}));
    QCOMPARE(status, 5);
    QCOMPARE(type, 6u);
    QString n = "n", o = "o", u = "u", g = "g";
    unsigned int version = 7;
    QVERIFY(!m_Reader->getInvitationDataForSpace(4242, n, o, u, g, key, version));
    // Joining the four strings checks them at once: "noug" results if each still holds its own
    // letter.
    QCOMPARE(n + o + u + g, QStringLiteral("noug"));
    CSpaceEntry entry;
    entry.setLocalName(QStringLiteral("mine"));
    // The entry keeps its local name on failure, so a caller must look at the result before using
    // the entry.
    QVERIFY(!m_Reader->getSpaceEntryCopy(4242, entry));
    QCOMPARE(entry.getLocalName(), QStringLiteral("mine"));
    QVERIFY(!m_Reader->isWebDAV(4242));
}

void TstSpaceFacade::keyBytesAreWhole()
{
    // The length is given because the third byte is zero: built from the bare literal, the
    // QByteArray would stop after two bytes. A getter that treats the key as a C string or as
    // UTF-8 text would damage it.
    const QByteArray key("\x01\xff\x00\x80z", 5);
    const unsigned int id = space("A", "GA", {{"SpaceKey", key}});
    m_Controller->onInitModel();
    QByteArray out;
    QVERIFY(m_Reader->getSpaceKeyForSpace(id, out));
    QCOMPARE(out, key);
    QString n, o, u, g;
    unsigned int version = 0;
    // Emptied so that the second comparison depends on getInvitationDataForSpace() alone, not on
    // the bytes left by the first getter.
    out.clear();
    QVERIFY(m_Reader->getInvitationDataForSpace(id, n, o, u, g, out, version));
    QCOMPARE(out, key);
}

void TstSpaceFacade::completeURLBeyondTheColumnCount()
{
    // The stored URL has neither a scheme nor an "@", so both must have been added when the checks
    // below find them in the result.
    const unsigned int id
        = space("A", "GA", {{"URL", "host.example/a/"}, {"DepotType", 3}, {"OriginalName", "Orig"}});
    m_Controller->onInitModel();
    // The credentials are kept in clear in the record; set them there.
    CSpaceEntry entry;
    QVERIFY(m_Reader->getSpaceEntryCopy(id, entry));
    QString url;
    QVERIFY(m_Reader->getSpaceURLForSpace(id, url));
    // The facade and the entry must build the same URL; the two checks after it fix its start and
    // its end, leaving the part between them open.
    QCOMPARE(url, entry.getCompleteURL());
    QVERIFY(url.startsWith(QLatin1String("dav://")));
    QVERIFY(url.endsWith(QLatin1String("@host.example/a/")));
    QString n, o, u, g;
    QByteArray key;
    unsigned int version = 0;
    QVERIFY(m_Reader->getInvitationDataForSpace(id, n, o, u, g, key, version));
    // The plain local name is expected here, with OriginalName as a separate value. The version 1
    // below is addSpace's default for SpaceVersion.
    QCOMPARE(n, QStringLiteral("A"));
    QCOMPARE(o, QStringLiteral("Orig"));
    QCOMPARE(u, url);
    QCOMPARE(g, QStringLiteral("GA"));
    QCOMPARE(version, 1u);
    QCOMPARE(m_Reader->getAllSpaceURLs(), (QHash<unsigned int, QString> {{id, url}}));
    QVERIFY(m_Reader->isWebDAV(id));
}

void TstSpaceFacade::idSearches()
{
    const unsigned int a = space("Alpha", "GlobalA");
    const unsigned int b = space("Beta", "GlobalB");
    m_Controller->onInitModel();
    unsigned int id = 0;
    // This search ignores case: "globala" finds "GlobalA". spaceExists() and the search by local
    // name do not, so the same text can succeed here and fail there.
    QVERIFY(m_Reader->getSpaceIDByGlobalID(QStringLiteral("globala"), id));
    QCOMPARE(id, a);
    QVERIFY(!m_Reader->spaceExists(QStringLiteral("globala")));
    QVERIFY(m_Reader->spaceExists(QStringLiteral("GlobalA")));
    // A failed search leaves the caller's id alone; 77 would otherwise have become 0 or a space's
    // id.
    id = 77;
    QVERIFY(!m_Reader->getSpaceIDByGlobalID(QStringLiteral("none"), id));
    QCOMPARE(id, 77u);
    QVERIFY(m_Reader->getSpaceIDByLocalName(QStringLiteral("Beta"), id));
    QCOMPARE(id, b);
    QVERIFY(!m_Reader->getSpaceIDByLocalName(QStringLiteral("beta"), id));
    // Beta was added last and comes first, the order that getAllSpaceIDs() has in the tests below.
    QCOMPARE(m_Reader->getFirstSpaceID(), b);

    // The file-tree recordings take a space's global id for their events
    // through the look-up the live controller installs.
    struct SProbe : CDBFileSystemAPI
    {
        using CDBFileSystemAPI::spaceGlobalID;
    };
    // The using-declaration makes the inherited function public in SProbe, so it can be called
    // here without changing the base class.
    QCOMPARE(SProbe::spaceGlobalID(a), QStringLiteral("GlobalA"));
    QCOMPARE(SProbe::spaceGlobalID(987654), QString());
}

void TstSpaceFacade::listsOverAllSpaces()
{
    const unsigned int a = space("Alpha", "GA", {{"SpaceError", 5}});
    const unsigned int b = space("Beta", "GB");
    m_Controller->onInitModel();
    // Newest first: b was added after a, and the names follow the same order as the ids.
    QCOMPARE(m_Reader->getAllSpaceIDs(), (QList<unsigned int> {b, a}));
    QCOMPARE(m_Reader->getAllSpaceNames(), (QStringList {"Beta", "Alpha"}));
    // SpaceError 5 puts Alpha into the set; Beta has the default 0 and stays out.
    QCOMPARE(m_Reader->getSpacesWithParserError(), (QSet<unsigned int> {a}));
    QCOMPARE(m_Reader->getSpaceCount(), 2);
}

void TstSpaceFacade::pollingList()
{
    // An error alone does not stop polling: SpaceError 1 stays in the list and 2 drops out. The
    // deleted space and the one with its transfer switched off are left out too.
    const unsigned int on = space("On", "G1", {{"SpaceError", 1}});
    space("Error", "G2", {{"SpaceError", 2}});
    space("Deleted", "G3", {{"Deleted", 1}});
    space("Off", "G4", {{"TransferEnabled", 0}});
    m_Controller->onInitModel();
    // Covers both cases for a map that is already filled: the entry of a polled space is
    // overwritten, while the unrelated key 9999 stays.
    QMap<unsigned int, QString> urls {{on, QStringLiteral("replaced")}, {9999, QStringLiteral("kept")}};
    QVERIFY(m_Reader->getAllSpaceURLsForPolling(urls));
    QCOMPARE(urls.keys(), (QList<unsigned int> {on, 9999}));
    QString url;
    QVERIFY(m_Reader->getSpaceURLForSpace(on, url));
    QCOMPARE(urls.value(on), url);
}

void TstSpaceFacade::activeSpaces()
{
    // One plain space, then four that differ from it in a single column each, so a missing or
    // extra id points to the column responsible.
    const unsigned int a = space("A", "GA");
    const unsigned int b = space("B", "GB", {{"SpaceError", 6}});
    const unsigned int c = space("C", "GC", {{"SyncStatus", 1}});
    const unsigned int d = space("D", "GD", {{"Deleted", 1}});
    const unsigned int e = space("E", "GE", {{"SpaceError", 5}});
    m_Controller->onInitModel();
    QCOMPARE(m_Reader->getAllSpaceIDs(), (QList<unsigned int> {e, d, c, b, a}));
    QList<unsigned int> ids {1234};
    // The result counts the spaces found, not the length of the list: 4 is returned while ids
    // holds 5 entries, the earlier 1234 included. The deleted space d is skipped, and the ids come
    // oldest first, the reverse of getAllSpaceIDs().
    QCOMPARE(m_Reader->getActiveSpaces(ids), 4);
    QCOMPARE(ids, (QList<unsigned int> {1234, a, b, c, e}));
    ids.clear();
    QStringList roots, gids;
    // Stricter than getActiveSpaces(): besides d, the spaces with SpaceError 5 or 6 and the one
    // with SyncStatus 1 drop out, which leaves a. The three lists run in parallel, one position
    // per space.
    QVERIFY(m_Reader->getActiveSpaceGlobalIDsAndRoots(ids, roots, gids));
    QCOMPARE(ids, (QList<unsigned int> {a}));
    QCOMPARE(roots, (QStringList {"/tmp/qvt-A"}));
    QCOMPARE(gids, (QStringList {"GA"}));
}

void TstSpaceFacade::spaceNamesByRights()
{
    // Rights 8, 0 and 1 and a space without a member row tell "no rights" apart from "no member".
    const unsigned int r8 = space("R8", "G8", {}, 8);
    const unsigned int r0 = space("R0", "G0", {}, 0);
    const unsigned int r1 = space("R1", "G1", {}, 1);
    const unsigned int none = space("None", "GN", {}, 0, false);
    m_Controller->onInitModel();
    const QList<unsigned int> asked {r8, r0, r1, none, 4242};
    // With true the controller drops the space with rights 8 but keeps rights 0 and the space
    // without a member row. The unknown 4242 is skipped without a gap, and the names keep the
    // order in which the ids were asked for.
    QCOMPARE(m_Controller->getSpaceNamesByID(asked, true), (QStringList {"R0", "R1", "None"}));
    QCOMPARE(m_Controller->getSpaceNamesByID(asked, false), (QStringList {"R8", "R0", "R1", "None"}));
    // The flag has no effect through the readers' singleton: R8 is listed although true is passed,
    // so code that needs the filter must ask the live controller.
    QCOMPARE(m_Reader->getSpaceNamesByID(asked, true), (QStringList {"R8", "R0", "R1", "None"}));
}

void TstSpaceFacade::serverDataInMemoryOnly()
{
    const unsigned int id = space("A", "GA", {{"DepotType", 5}});
    m_Controller->onInitModel();
    // Set up after the load, so that the count below covers just the two updates that follow.
    QSignalSpy changed(m_Controller->getModel(), &QAbstractItemModel::dataChanged);
    m_Controller->onUpdateServerData(id, 10, 20, 30, 40);
    // An update for an unknown space must neither add a space nor disturb the values of the known
    // one.
    m_Controller->onUpdateServerData(4242, 1, 1, 1, 1);
    unsigned long long a = 0, b = 0, c = 0, d = 0;
    // Starts at -1, so that the 0 expected below must have been written by the getter.
    int status = -1;
    unsigned int type = 0;
    QVERIFY(m_Reader->getDepotStatus(id, a, b, c, d, status, type));
    QCOMPARE(QList<unsigned long long>({a, b, c, d}), QList<unsigned long long>({10, 20, 30, 40}));
    QCOMPARE(status, 0);
    QCOMPARE(type, 5u);
    // The new numbers are there for readers, but views get no dataChanged for them. The check
    // stands before the further updates below, whose signals are not part of it.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_spacemeta")), 0);
    // Rights, owner and root live in memory only as well.
    m_Controller->updateLocalUserRights(id, CRightMap::eChangeRights);
    m_Controller->onUpdateSpaceOwner(id, 55);
    m_Controller->setSpaceRoot(id, QStringLiteral("/moved"));
    QFlags<CRightMap::ERightFlag> rights;
    QVERIFY(m_Reader->getLocalUserRights(id, rights));
    QCOMPARE(rights, QFlags<CRightMap::ERightFlag>(CRightMap::eChangeRights));
    unsigned int owner = 0;
    QVERIFY(m_Reader->getSpaceOwner(id, owner));
    QCOMPARE(owner, 55u);
    QString root;
    QVERIFY(m_Reader->getSpacePathForSpace(id, root));
    QCOMPARE(root, QStringLiteral("/moved"));
    // The row still has the root that addSpace gave it, so "/moved" is lost at the next load.
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT SpaceRoot FROM tbl_space")), (QStringList {"/tmp/qvt-A"}));
}

void TstSpaceFacade::initialisationChecks()
{
    // This second controller ends with the function, while m_Controller is used again in the next
    // test; the model they share must outlive it.
    CSpaceController fresh;
    // Before its load the controller still answers, with an assertion line.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("m_Initialized")));
    // One call covers one message, so two are needed. Qt Test also fails the function if an
    // announced message does not come, which makes the assertion lines part of the check.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("m_Initialized")));
    QCOMPARE(fresh.getModel(), m_Controller->getModel());
    QVERIFY(fresh.getSelectionModel() != nullptr);
    // The selection works on the proxy, so an index of the source model has to be mapped before it
    // is used there.
    QCOMPARE(fresh.getSelectionModel()->model(), fresh.getProxySpaces());
}

void TstSpaceFacade::supervisorWiring()
{
    const unsigned int a = space("A", "GA", {}, 1 | 1024);
    const unsigned int b = space("B", "GB", {}, 8);
    // A local object: its destruction cuts the connections made below, so the controller holds
    // none to it when cleanupTestCase() finalizes it.
    CSupervisorStandIn supervisor;
    CSpaceController *c = m_Controller.get();
    // The wiring the core makes, each connection checked.
    QVERIFY(
        bool(connect(&supervisor, &CSupervisorStandIn::doSpaceReady, c, &CSpaceController::onSpaceReady)));
    QVERIFY(
        bool(connect(&supervisor, &CSupervisorStandIn::doResetSpaces, c, &CSpaceController::onResetSpaces)));
    QVERIFY(bool(connect(
        &supervisor, &CSupervisorStandIn::doSpaceStateChanged, c, &CSpaceController::onSpaceStateChanged)));
    QVERIFY(bool(connect(
        &supervisor, &CSupervisorStandIn::doUpdateServerData, c, &CSpaceController::onUpdateServerData)));
    QVERIFY(bool(
        connect(c, &CSpaceController::doAddIgnoreSpace, &supervisor, &CSupervisorStandIn::onAddIgnoreSpace)));
    QVERIFY(bool(connect(
        c, &CSpaceController::doRemoveIgnoreSpace, &supervisor, &CSupervisorStandIn::onRemoveIgnoreSpace)));
    QVERIFY(bool(connect(
        c, &CSpaceController::doSetReadOnlySpace, &supervisor, &CSupervisorStandIn::onSetReadOnlySpace)));
    QVERIFY(bool(connect(
        c, &CSpaceController::doUnSetReadOnlySpace, &supervisor, &CSupervisorStandIn::onUnSetReadOnlySpace)));
    QVERIFY(bool(connect(
        &supervisor, &CSupervisorStandIn::doGetIgnoredSpaces, c, &CSpaceController::doGetIgnoredSpaces)));

    // Has to come after the connections, because the load itself reports the read-only spaces. b
    // with rights 8 is reported, a with 1 | 1024 is not.
    c->onInitModel();
    QCOMPARE(supervisor.readOnly, (QList<quint32> {b}));
    emit supervisor.doSpaceReady(a);
    CSpaceEntry entry;
    // The entry is fetched again after each signal, so that every check sees values read after the
    // slot has run.
    QVERIFY(m_Reader->getSpaceEntryCopy(a, entry));
    QVERIFY(entry.activatedAtStartUp());
    // The state sent, 6, must turn up unchanged as the entry's internal state.
    emit supervisor.doSpaceStateChanged(a, 6);
    QVERIFY(m_Reader->getSpaceEntryCopy(a, entry));
    QCOMPARE(entry.getInternalState(), 6u);
    // Takes back what doSpaceReady set: the start-up flag that was true above is false again.
    emit supervisor.doResetSpaces();
    QVERIFY(m_Reader->getSpaceEntryCopy(a, entry));
    QVERIFY(!entry.activatedAtStartUp());
    emit supervisor.doUpdateServerData(a, 1, 2, 3, 4);
    QVERIFY(m_Reader->getSpaceEntryCopy(a, entry));
    // 4 is the last argument, the used depot volume; four different numbers make a mix-up of the
    // arguments visible.
    QCOMPARE(entry.getDepotVolumeAct(), quint64(4));
    // The load has already put b in here, so without clearing, the list would hold it twice.
    // writable is not cleared, so its check also shows that a was reported just once in the whole
    // test.
    supervisor.readOnly.clear();
    emit supervisor.doGetIgnoredSpaces();
    QCOMPARE(supervisor.readOnly, (QList<quint32> {b}));
    QCOMPARE(supervisor.writable, (QList<quint32> {a}));
    // Neither ignore signal has been sent at this point, not by the load, the state change or the
    // request.
    QVERIFY(supervisor.ignored.isEmpty() && supervisor.unignored.isEmpty());
}

int main(int argc, char **argv)
{
    // Comes before the test object and outlives it, so that the Qt objects made by the tests have
    // an application throughout.
    QCoreApplication app(argc, argv);
    TstSpaceFacade test;
    // qExec() returns 0 when no test has failed, so the exit code tells the test runner the
    // outcome.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spacefacade.moc"

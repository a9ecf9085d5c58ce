// The space model: loading, its item-model behaviour (also through the
// filter proxy), what views may see, read-only evaluation and its updates of
// database and rows.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "SpaceFacadeTestSupport.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBSpacePurge.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceTreeBaseItem.h"

#include <QSqlError>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace SpaceFacadeTest;

class TstSpaceModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyDatabase();
    void loadsBothReadsInOrder();
    void reloadRebuildsTheRows();
    void viewsNeverSeeSecrets();
    void modelTesterThroughChanges();
    void proxyFilter_data();
    void proxyFilter();
    void ignoredSpaces_data();
    void ignoredSpaces();
    void settersWriteDatabaseThenRow_data();
    void settersWriteDatabaseThenRow();
    void unknownSpaceStillWritesTheDatabase();
    void transferChangeSignals();
    void spaceVersionOnlyGrows();
    void failedDatabaseWriteKeepsTheRow();
    void failedSpaceReadKeepsTheRows_data();
    void failedSpaceReadKeepsTheRows();
    void deleteSpace();
    void depotDataOfOneSpace();
    void depotDataOfADepot();
    void appendBeforeAndAfterLoad();
    void depotCredentialsThroughTheRealCrypter();

private:
    unsigned int space(const QString &name, const QByteArray &gid, const QVariantMap &columns = {},
        unsigned int rights = 1 | 1024, bool withUser = true);
    CSpaceModel *model() { return m_Controller->getModel(); }
    int rowOf(unsigned int spaceID);

    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
};

unsigned int TstSpaceModel::space(const QString &name, const QByteArray &gid, const QVariantMap &columns,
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

int TstSpaceModel::rowOf(unsigned int spaceID)
{
    CSpaceTreeBaseItem *node = model()->getSpaceNode(spaceID);
    return node ? node->row() : -1;
}

void TstSpaceModel::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("spacemodel");
    // The depot credentials are keyed with the local user's name.
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    QVERIFY(m_Fixture->isValid());
    m_Controller = std::make_unique<CSpaceController>();
    m_Controller->CExternalSpaceController::getModel()->setDataBaseName(m_Fixture->dataBaseName());
}

void TstSpaceModel::init()
{
    QVERIFY(m_Fixture->clear());
}

void TstSpaceModel::cleanupTestCase()
{
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstSpaceModel::emptyDatabase()
{
    QSignalSpy rights(model(), &CSpaceModel::doRightsListFilled);
    m_Controller->onInitModel();
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(model()->columnCount(), 28);
    QCOMPARE(rights.count(), 1);
    using RightsMap = QHash<quint32, qint32>;
    QVERIFY(rights.at(0).at(0).value<RightsMap>().isEmpty());
    QCOMPARE(model()->initModel(), 0);
    // An empty list is a read that worked.
    QVERIFY(m_Controller->onInitModel());
}

void TstSpaceModel::loadsBothReadsInOrder()
{
    // First read: Priority ascending, then ID descending.
    const unsigned int a = space("A", "GA", {{"Priority", 2}, {"SpaceStatus", 3}}, 1 | 1024);
    const unsigned int b = space("B", "GB", {{"Priority", 1}, {"SpaceStatus", 3}}, 0);
    const unsigned int c = space("C", "GC", {{"Priority", 2}, {"SpaceStatus", 3}}, 8);
    const unsigned int d = space("D", "GD", {{"Priority", 0}, {"SpaceStatus", 3}}, 0, false);
    QVERIFY(a && b && c && d);

    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy readOnly(m_Controller.get(), &CSpaceController::doSetReadOnlySpace);
    QSignalSpy rights(model(), &CSpaceModel::doRightsListFilled);
    m_Controller->onInitModel();

    QCOMPARE(m_Controller->getAllSpaceIDs(), (QList<unsigned int> {b, c, a, d}));
    // The second read announces exactly the row it adds.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);
    QCOMPARE(inserted.at(1).at(2).toInt(), 3);
    // Spaces of the first read whose rights lack the right to change files.
    QCOMPARE(readOnly.count(), 2);
    QCOMPARE(readOnly.at(0).at(0).toUInt(), b);
    QCOMPARE(readOnly.at(1).at(0).toUInt(), c);
    using RightsMap = QHash<quint32, qint32>;
    const auto map = rights.at(0).at(0).value<RightsMap>();
    QCOMPARE(map, (QHash<quint32, qint32> {{a, 1 | 1024}, {b, 0}, {c, 8}}));
    // The first read's spaces have their state reset, in database and row.
    for (unsigned int id : {a, b, c}) {
        QCOMPARE(spaceColumn(*m_Fixture, id, "SpaceStatus"), QStringLiteral("0"));
        unsigned int state = 99;
        QVERIFY(m_Controller->getSpaceStateForSpace(id, state));
        QCOMPARE(state, 0u);
    }
    QCOMPARE(spaceColumn(*m_Fixture, d, "SpaceStatus"), QStringLiteral("3"));
}

void TstSpaceModel::reloadRebuildsTheRows()
{
    const unsigned int a = space("A", "GA");
    m_Controller->onInitModel();
    const unsigned int b = space("B", "GB", {}, 0, false);
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    m_Controller->onInitModel();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_Controller->getAllSpaceIDs(), (QList<unsigned int> {a, b}));
    // Every space has the local user's row: the second read adds nothing.
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_space WHERE ID = %1").arg(b)));
    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    m_Controller->onInitModel();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_Controller->getSpaceCount(), 1);
}

void TstSpaceModel::viewsNeverSeeSecrets()
{
    const unsigned int a = space("A", "GA", {{"SpacePassword", "pw"}, {"SpaceKey", QByteArray("key")}});
    m_Controller->onInitModel();
    const QModelIndex password = model()->index(rowOf(a), CSpaceTreeBaseItem::eColSpacePassword);
    const QModelIndex key = model()->index(rowOf(a), CSpaceTreeBaseItem::eColSpacekey);
    QVERIFY(password.isValid() && key.isValid());
    QVERIFY(!model()->data(password).isValid());
    QVERIFY(!model()->data(key).isValid());
    QVERIFY(!model()->headerData(CSpaceTreeBaseItem::eColSpacekey, Qt::Horizontal).isValid());
    // Nothing beyond the column count either (credentials, complete URL).
    QVERIFY(!model()->index(rowOf(a), CSpaceTreeBaseItem::eColCompleteURL).isValid());
    // The facade still has them.
    QByteArray k;
    QVERIFY(m_Controller->getSpaceKeyForSpace(a, k));
    QCOMPARE(k, QByteArray("key"));
    QCOMPARE(model()->flags(password), Qt::ItemFlags(33));
    QCOMPARE(model()->headerData(0, Qt::Horizontal), QVariant(0u));
    QVERIFY(!model()->headerData(0, Qt::Vertical).isValid());
}

void TstSpaceModel::modelTesterThroughChanges()
{
    const unsigned int a = space("A", "GA");
    const unsigned int b = space("B", "GB", {}, 0, false);
    QAbstractItemModelTester modelTester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    CSpaceProxyByUser *proxy = m_Controller->getProxySpaces();
    QAbstractItemModelTester proxyTester(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_Controller->onInitModel();
    proxy->setSpaceIDs({a, b});
    QCOMPARE(proxy->rowCount(), 2);
    m_Controller->onSpaceReady(a);
    m_Controller->onSpaceStateChanged(b, 4);
    m_Controller->onResetSpaces();
    m_Controller->setTransferChanged(false, a);
    auto *entry = new CSpaceEntry();
    entry->setSpaceID(999);
    m_Controller->addSpaceEntry(entry);
    QCOMPARE(model()->rowCount(), 3);
    QVERIFY(m_Controller->deleteSpace(a));
    QCOMPARE(model()->rowCount(), 2);
    QCOMPARE(proxy->rowCount(), 1);
    proxy->reset();
    m_Controller->onInitModel();
    QCOMPARE(model()->rowCount(), 1);
}

void TstSpaceModel::proxyFilter_data()
{
    QTest::addColumn<QList<quint32>>("listed");
    QTest::addColumn<QList<unsigned int>>("rights");
    QTest::addColumn<QList<int>>("shownRows");
    // Spaces X, Y, Z with the local user's rights given, in load order.
    QTest::newRow("empty list shows nothing")
        << QList<quint32> {} << QList<unsigned int> {1, 1, 1} << QList<int> {};
    QTest::newRow("listed are shown")
        << QList<quint32> {0, 2} << QList<unsigned int> {1, 1, 1} << QList<int> {0, 2};
    QTest::newRow("rights without seeing members hide")
        << QList<quint32> {0, 1, 2} << QList<unsigned int> {8, 0, 1 | 8} << QList<int> {1, 2};
}

void TstSpaceModel::proxyFilter()
{
    QFETCH(QList<quint32>, listed);
    QFETCH(QList<unsigned int>, rights);
    QFETCH(QList<int>, shownRows);
    // Same priority: ID descending, so Z comes first; name them by load order.
    QList<unsigned int> ids;
    for (int i = 0; i < 3; ++i)
        ids.prepend(space(
            QStringLiteral("S%1").arg(i), QByteArray("G") + QByteArray::number(i), {}, rights.at(2 - i)));
    m_Controller->onInitModel();
    QCOMPARE(m_Controller->getAllSpaceIDs(), ids);
    QList<quint32> wanted;
    for (quint32 row : listed)
        wanted.append(ids.at(int(row)));
    CSpaceProxyByUser *proxy = m_Controller->getProxySpaces();
    proxy->setSpaceIDs(wanted);
    QCOMPARE(proxy->getSpaceID(), wanted);
    QList<int> shown;
    for (int r = 0; r < proxy->rowCount(); ++r)
        shown.append(ids.indexOf(proxy->data(proxy->index(r, 0)).toUInt()));
    QCOMPARE(shown, shownRows);
}

void TstSpaceModel::ignoredSpaces_data()
{
    QTest::addColumn<QVariantMap>("columns");
    QTest::addColumn<unsigned int>("rights");
    QTest::addColumn<int>("readOnly");
    QTest::addColumn<int>("writable");
    QTest::newRow("file rights") << QVariantMap {} << 1024u << 0 << 1;
    QTest::newRow("other rights") << QVariantMap {} << 8u << 1 << 0;
    QTest::newRow("no rights") << QVariantMap {} << 0u << 0 << 0;
    QTest::newRow("deleted") << QVariantMap {{"Deleted", 1}} << 8u << 0 << 0;
    QTest::newRow("syncing") << QVariantMap {{"SyncStatus", 1}} << 1024u << 0 << 0;
    QTest::newRow("parser error") << QVariantMap {{"SpaceError", 5}} << 8u << 0 << 0;
    QTest::newRow("ignored") << QVariantMap {{"SpaceError", 6}} << 1024u << 0 << 0;
}

void TstSpaceModel::ignoredSpaces()
{
    QFETCH(QVariantMap, columns);
    QFETCH(unsigned int, rights);
    QFETCH(int, readOnly);
    QFETCH(int, writable);
    QVERIFY(space("A", "GA", columns, rights));
    m_Controller->onInitModel();
    QSignalSpy setSpy(m_Controller.get(), &CSpaceController::doSetReadOnlySpace);
    QSignalSpy unsetSpy(m_Controller.get(), &CSpaceController::doUnSetReadOnlySpace);
    emit m_Controller->doGetIgnoredSpaces();
    QCOMPARE(setSpy.count(), readOnly);
    QCOMPARE(unsetSpy.count(), writable);
}

void TstSpaceModel::settersWriteDatabaseThenRow_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::newRow("error") << "error"
                           << "SpaceError"
                           << "3";
    QTest::newRow("sync") << "sync"
                          << "SyncStatus"
                          << "2";
    QTest::newRow("state") << "state"
                           << "SpaceStatus"
                           << "7";
    QTest::newRow("deleted") << "deleted"
                             << "Deleted"
                             << "1";
    QTest::newRow("restore") << "restore"
                             << "RestoreID"
                             << "81985529216486895";
}

void TstSpaceModel::settersWriteDatabaseThenRow()
{
    QFETCH(QString, setter);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    const unsigned int a = space("A", "GA");
    m_Controller->onInitModel();
    bool ok = true;
    unsigned long long value = 0;
    unsigned int narrow = 0;
    if (setter == "error") {
        ok = m_Controller->setSpaceError(a, 3);
        m_Controller->getSpaceErrorForSpace(a, narrow);
    } else if (setter == "sync") {
        ok = m_Controller->setSpaceSyncState(a, 2);
        m_Controller->getSpaceSyncStateForSpace(a, narrow);
    } else if (setter == "state") {
        m_Controller->setSpaceState(a, 7);
        m_Controller->getSpaceStateForSpace(a, narrow);
    } else if (setter == "deleted") {
        ok = m_Controller->setSpaceDeleted(a, 1);
        m_Controller->getDeletedForSpace(a, narrow);
    } else {
        ok = m_Controller->setRestoreID(a, stored.toULongLong());
        m_Controller->getRestoreIDForSpace(a, value);
    }
    if (setter != "restore")
        value = narrow;
    QVERIFY(ok);
    QCOMPARE(spaceColumn(*m_Fixture, a, column), stored);
    QCOMPARE(value, stored.toULongLong());
}

void TstSpaceModel::unknownSpaceStillWritesTheDatabase()
{
    m_Controller->onInitModel();
    // A space the model does not hold (added after the load).
    const unsigned int late = space("Late", "GL");
    QVERIFY(!m_Controller->setSpaceError(late, 4));
    QCOMPARE(spaceColumn(*m_Fixture, late, "SpaceError"), QStringLiteral("4"));
    QVERIFY(!m_Controller->setSpaceSyncState(late, 3));
    QCOMPARE(spaceColumn(*m_Fixture, late, "SyncStatus"), QStringLiteral("3"));
    QVERIFY(!model()->setSpaceState(late, 6));
    QVERIFY(!model()->setSpaceOwner(late, 5));
    // No row, no database write.
    QVERIFY(!model()->setSpaceVersion(late, 50));
    QCOMPARE(spaceColumn(*m_Fixture, late, "SpaceVersion"), QStringLiteral("1"));
}

void TstSpaceModel::transferChangeSignals()
{
    const unsigned int a = space("A", "GA", {{"TransferEnabled", 0}});
    m_Controller->onInitModel();
    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    QSignalSpy refresh(model(), &CSpaceModel::doRefresh);
    m_Controller->setTransferChanged(true, a);
    QCOMPARE(spaceColumn(*m_Fixture, a, "TransferEnabled"), QStringLiteral("1"));
    bool enabled = false;
    QVERIFY(m_Controller->getTransferEnabledForSpace(a, enabled));
    QVERIFY(enabled);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), changed.at(0).at(1).value<QModelIndex>());
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(refresh.at(0).at(0).toUInt(), a);
    m_Controller->setTransferChanged(true, a + 1000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(refresh.count(), 1);
}

void TstSpaceModel::spaceVersionOnlyGrows()
{
    const unsigned int a = space("A", "GA", {{"SpaceVersion", 5}});
    m_Controller->onInitModel();
    QVERIFY(model()->setSpaceVersion(a, 5));
    QVERIFY(model()->setSpaceVersion(a, 2));
    QCOMPARE(spaceColumn(*m_Fixture, a, "SpaceVersion"), QStringLiteral("5"));
    m_Controller->setSpaceVersion(a, 8);
    QCOMPARE(spaceColumn(*m_Fixture, a, "SpaceVersion"), QStringLiteral("8"));
    QString name;
    unsigned int version = 0;
    QString d1, d2, d3;
    QByteArray key;
    QVERIFY(m_Controller->getInvitationDataForSpace(a, name, d1, d2, d3, key, version));
    QCOMPARE(version, 8u);
}

void TstSpaceModel::failedDatabaseWriteKeepsTheRow()
{
    const unsigned int a = space("A", "GA");
    m_Controller->onInitModel();
    QVERIFY(m_Controller->setSpaceError(a, 1));
    // The space table's statements fail from now on.
    CDBConnection &connection = model()->dataBase()->dbConnection();
    connection.setFaultHook([](const QString &statement, int) {
        if (statement.contains(QLatin1String("tbl_space")) && !statement.startsWith(QLatin1String("SELECT")))
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected"),
                QSqlError::StatementError, QStringLiteral("1146"));
        return QSqlError();
    });
    const bool result = m_Controller->setSpaceError(a, 2);
    const bool deleted = m_Controller->deleteSpace(a);
    connection.setFaultHook(CDBConnection::FaultHook());
    QVERIFY(!result);
    QVERIFY(!deleted);
    unsigned int error = 0;
    QVERIFY(m_Controller->getSpaceErrorForSpace(a, error));
    QCOMPARE(error, 1u);
    QCOMPARE(spaceColumn(*m_Fixture, a, "SpaceError"), QStringLiteral("1"));
    // The deletion rolled back: the space's rows are all still there.
    QCOMPARE(m_Controller->getSpaceCount(), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1").arg(a)), 1);
}

void TstSpaceModel::failedSpaceReadKeepsTheRows_data()
{
    QTest::addColumn<int>("failingRead");
    // The space list is read twice: with the local user's rows, then without them.
    QTest::newRow("first read") << 0;
    QTest::newRow("second read") << 1;
}

void TstSpaceModel::failedSpaceReadKeepsTheRows()
{
    QFETCH(int, failingRead);
    const unsigned int a = space("A", "GA");
    const unsigned int b = space("B", "GB", {}, 0, false);
    QVERIFY(m_Controller->onInitModel());
    QCOMPARE(m_Controller->getAllSpaceIDs(), (QList<unsigned int> {a, b}));
    // A state a load would reset, so that a write on a failed read shows.
    QVERIFY(setSpaceColumn(*m_Fixture, a, QStringLiteral("SpaceStatus"), 3));

    CDBConnection &connection = model()->dataBase()->dbConnection();
    int spaceReads = 0;
    connection.setFaultHook([&](const QString &statement, int) {
        if (!statement.startsWith(QLatin1String("SELECT")) || !statement.contains(QLatin1String("tbl_space")))
            return QSqlError();
        if (spaceReads++ != failingRead)
            return QSqlError();
        // The server's answer when its disk is full.
        return QSqlError(QStringLiteral("injected"), QStringLiteral("The table is full"),
            QSqlError::StatementError, QStringLiteral("1114"));
    });
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy rights(model(), &CSpaceModel::doRightsListFilled);
    const bool loaded = m_Controller->onInitModel();
    connection.setFaultHook(CDBConnection::FaultHook());

    QVERIFY(!loaded);
    QCOMPARE(spaceReads, failingRead + 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(rights.count(), 0);
    QCOMPARE(m_Controller->getAllSpaceIDs(), (QList<unsigned int> {a, b}));
    QCOMPARE(spaceColumn(*m_Fixture, a, "SpaceStatus"), QStringLiteral("3"));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), 2);
}

void TstSpaceModel::deleteSpace()
{
    const unsigned int a = space("A", "GA");
    const unsigned int b = space("B", "GB");
    m_Controller->onInitModel();
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(m_Controller->deleteSpace(a));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(a)), 0);
    // The file rows go with the purge that the deletion started.
    QVERIFY(CDBSpacePurge::wait(m_Fixture->dataBaseName(), 120000));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1").arg(a)), 0);
    QCOMPARE(m_Controller->getAllSpaceIDs(), (QList<unsigned int> {b}));
    // Not in the model: nothing to remove.
    QVERIFY(!m_Controller->deleteSpace(a));
    QCOMPARE(removed.count(), 1);
}

void TstSpaceModel::depotDataOfOneSpace()
{
    // Two spaces with one global id: only the first row changes.
    const unsigned int a = space("A", "SAME", {{"OriginalName", "OrigA"}, {"Priority", 0}});
    const unsigned int b = space("B", "SAME", {{"OriginalName", "OrigB"}, {"Priority", 1}});
    const unsigned int c = space("C", "OTHER", {{"URL", "old.host/x/"}, {"DepotType", 5}});
    m_Controller->onInitModel();
    QVERIFY(m_Controller->updateSpaceDepotDataByGlobalID(
        "SAME", QStringLiteral("new.host/dav/"), 4, QByteArray(), QByteArray()));
    // The database statement changes every row with the id.
    QCOMPARE(spaceColumn(*m_Fixture, a, "URL"), QStringLiteral("new.host/dav/OrigA/"));
    QCOMPARE(spaceColumn(*m_Fixture, b, "URL"), QStringLiteral("new.host/dav/OrigB/"));
    CSpaceEntry entry;
    QVERIFY(m_Controller->getSpaceEntryCopy(a, entry));
    QCOMPARE(entry.getURL(), QStringLiteral("new.host/dav/OrigA/"));
    QCOMPARE(entry.getDepotType(), 4u);
    QVERIFY(m_Controller->getSpaceEntryCopy(b, entry));
    QCOMPARE(entry.getDepotType(), 0u);
    QVERIFY(m_Controller->isWebDAV(a));
    QVERIFY(!m_Controller->isWebDAV(b));
    // The statement runs even when no row has the id.
    QVERIFY(m_Controller->updateSpaceDepotDataByGlobalID(
        "NONE", QStringLiteral("x/"), 3, QByteArray(), QByteArray()));
    // Own hosting server: the host part of the URL changes, in database and row.
    QVERIFY(m_Controller->updateSpaceDepotDataByGlobalID(
        "OTHER", QStringLiteral("new.host"), 5, QByteArray(), QByteArray()));
    QCOMPARE(spaceColumn(*m_Fixture, c, "URL"), QStringLiteral("new.host/x/"));
    QVERIFY(m_Controller->getSpaceEntryCopy(c, entry));
    QCOMPARE(entry.getURL(), QStringLiteral("new.host/x/"));
    // Unsupported depot types change nothing.
    QVERIFY(m_Controller->updateSpaceDepotDataByGlobalID(
        "OTHER", QStringLiteral("h"), 2, QByteArray(), QByteArray()));
    QCOMPARE(spaceColumn(*m_Fixture, c, "URL"), QStringLiteral("new.host/x/"));
}

void TstSpaceModel::depotDataOfADepot()
{
    const unsigned int a
        = space("A", "GA", {{"DepotGlobalID", "DEP"}, {"URL", "old.host/old.host/a/"}, {"DepotType", 5}});
    const unsigned int b
        = space("B", "GB", {{"DepotGlobalID", "DEP"}, {"URL", "Old.Host/b/"}, {"DepotType", 5}});
    const unsigned int c = space("C", "GC", {{"DepotGlobalID", "OTHER"}, {"URL", "old.host/c/"}});
    m_Controller->onInitModel();
    QList<unsigned int> ids;
    QVERIFY(m_Controller->getSpaceIDsByGlobalDepotID("DEP", ids));
    QCOMPARE(ids.size(), 2);
    QVERIFY(m_Controller->updateSpacesByGlobalDepotID(
        "DEP", QStringLiteral("new.host"), 5, QByteArray(), QByteArray()));
    // Only the host part: the path keeps the old host's text.
    QCOMPARE(spaceColumn(*m_Fixture, a, "URL"), QStringLiteral("new.host/old.host/a/"));
    QCOMPARE(spaceColumn(*m_Fixture, b, "URL"), QStringLiteral("new.host/b/"));
    QCOMPARE(spaceColumn(*m_Fixture, c, "URL"), QStringLiteral("old.host/c/"));
    QVERIFY(m_Controller->updateSpacesByGlobalDepotID(
        "DEP", QStringLiteral("dav.host/"), 3, QByteArray(), QByteArray()));
    QCOMPARE(spaceColumn(*m_Fixture, a, "URL"), QStringLiteral("dav.host/A/"));
    QCOMPARE(spaceColumn(*m_Fixture, a, "DepotType"), QStringLiteral("3"));
    CSpaceEntry entry;
    QVERIFY(m_Controller->getSpaceEntryCopy(b, entry));
    QCOMPARE(entry.getURL(), QStringLiteral("dav.host/B/"));
    QCOMPARE(entry.getDepotType(), 3u);
}

void TstSpaceModel::appendBeforeAndAfterLoad()
{
    // A fresh model without root: the record is not taken.
    CSpaceModel fresh;
    CSpaceEntry kept;
    QCOMPARE(fresh.appendSpaceEntry(&kept), 0);
    QCOMPARE(fresh.rowCount(), 0);
    QVERIFY(fresh.getSpaceNode(1) == nullptr);
    QList<quint32> ids;
    QVERIFY(fresh.getSpaceIDsByGlobalDepotID(QByteArray(), ids));
    QVERIFY(!fresh.getSpaceIDsByGlobalDepotID("X", ids));
    QCOMPARE(fresh.headerData(0, Qt::Horizontal), QVariant(0));

    m_Controller->onInitModel();
    QSignalSpy refresh(model(), &CSpaceModel::doRefresh);
    auto *entry = new CSpaceEntry();
    entry->setSpaceID(77);
    m_Controller->addSpaceEntry(entry);
    m_Controller->addSpaceEntry(nullptr);
    QCOMPARE(m_Controller->getAllSpaceIDs(), (QList<unsigned int> {77}));
    QCOMPARE(refresh.count(), 1);
}

void TstSpaceModel::depotCredentialsThroughTheRealCrypter()
{
    // Stored forms made by a crypter of our own, keyed like the program's.
    CUserSpecificDataCrypter crypter(QStringLiteral("anna"), QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray user, password, newUser, newPassword;
    QVERIFY(crypter.encrypt("alice", user));
    QVERIFY(crypter.encrypt("s3cret", password));
    QVERIFY(crypter.encrypt("bob", newUser));
    QVERIFY(crypter.encrypt("pa:ss", newPassword));
    const unsigned int a = space("A", "GA",
        {{"OriginalName", "Orig"}, {"DepotType", 4}, {"URL", "old.host/Orig/"}, {"DepotUserName", user},
            {"DepotPassword", password}});
    m_Controller->onInitModel();
    QString url;
    QVERIFY(m_Controller->getSpaceURLForSpace(a, url));
    QCOMPARE(url, QStringLiteral("davs://alice:s3cret@old.host/Orig/"));

    QVERIFY(m_Controller->updateSpaceDepotDataByGlobalID(
        "GA", QStringLiteral("new.host/dav/"), 4, newUser, newPassword));
    // The database keeps the stored forms as given; the record the clear ones.
    QCOMPARE(
        spaceColumn(*m_Fixture, a, "HEX(DepotUserName)"), QString::fromLatin1(newUser.toHex().toUpper()));
    QCOMPARE(
        spaceColumn(*m_Fixture, a, "HEX(DepotPassword)"), QString::fromLatin1(newPassword.toHex().toUpper()));
    QVERIFY(m_Controller->getSpaceURLForSpace(a, url));
    QCOMPARE(url, QStringLiteral("davs://bob:pa:ss@new.host/dav/Orig/"));
    // Read back from the database, the same.
    m_Controller->onInitModel();
    QVERIFY(m_Controller->getSpaceURLForSpace(a, url));
    QCOMPARE(url, QStringLiteral("davs://bob:pa:ss@new.host/dav/Orig/"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstSpaceModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spacemodel.moc"

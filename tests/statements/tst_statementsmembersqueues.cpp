// The statements on spaces, members, queues, messages and history run on the
// shared server: member look-ups that must not take an empty address for a
// match, deletes and updates that stay inside the bound space, the locking
// member look-up, the history lists' order and the incoming-event progress.

#include "../database/DBConnTestSupport.h"
#include "TestDatabase.h"
#include "dbapi/CDBAPI.h"
#include "threading/CException.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <initializer_list>
#include <utility>

namespace {

using Binding = std::pair<const char *, QVariant>;

// Runs a catalogue statement with the given values bound; the rows stay on the query.
bool run(CDBAPI &db, QSqlQuery &query, std::initializer_list<Binding> values)
{
    // The names carry their colon. An empty list binds nothing and runs the query with the values
    // it already has.
    for (const Binding &value : values)
        query.bindValue(QString::fromLatin1(value.first), value.second);
    return DBConnTest::runStatement(db, query);
}

// Keeps the order of the rows, which the history test relies on, and uses up the result: a second
// call without running the query again returns nothing.
QList<qlonglong> column(QSqlQuery &query, int index = 0)
{
    QList<qlonglong> values;
    while (query.next())
        values << query.value(index).toLongLong();
    return values;
}

// Finds a catalogue entry by the exact name of its getter, so that data rows can name a statement
// as text. Returns nullptr for an unknown name; the callers check this before they use the entry.
const CDBAPI::SStatementInfo *statement(const char *getter)
{
    for (const CDBAPI::SStatementInfo &info : CDBAPI::catalogue()) {
        if (qstrcmp(info.getterName, getter) == 0)
            return &info;
    }
    return nullptr;
}

} // namespace

// Checks that statements keep to the space bound to them, and how the history lists are ordered.
// Rows are planted and counted through m_Admin, while the statements run through CDBAPI. Tests
// that look for stray changes plant a matching row in another space and then verify that it is
// still there.
class TestStatementsMembersQueues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void userLookUpIgnoresEmptyAddresses_data();
    void userLookUpIgnoresEmptyAddresses();
    void lockingUserLookUpLocksTheRows();
    void deletesByFileStayInTheirSpace_data();
    void deletesByFileStayInTheirSpace();
    void rowsOfAnotherSpaceAreLeftAlone_data();
    void rowsOfAnotherSpaceAreLeftAlone();
    void historyListsComeNewestFirst();
    void incomingProgressCountsOthersChanges();

private:
    bool admin(const QString &statement);
    qlonglong adminCount(const QString &statement);
    // Returns the id the server gave the new row, or -1 when the statement failed; callers test
    // for a value above 0.
    qlonglong insert(const QString &statement);

    QString m_DataBase;
    QSqlDatabase m_Admin;
    // One object serves all tests, so its prepared queries live on from one test to the next. A
    // test has to bind each placeholder itself and must not leave a transaction open.
    CDBAPI *m_DB = nullptr;
};

void TestStatementsMembersQueues::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_DataBase = DBConnTest::dataBaseName("stmtmembers");
    QVERIFY(DBConnTest::createDataBase(m_DataBase));
    m_Admin = TestDatabase::openFixtureConnection(QStringLiteral("stmtmembers_admin"), m_DataBase);
    QVERIFY(m_Admin.isOpen());
    // Made last, when the database exists and the admin connection has shown that it can be
    // reached.
    m_DB = new CDBAPI(QStringLiteral("tst_stmtmembers_1"), m_DataBase);
}

void TestStatementsMembersQueues::cleanupTestCase()
{
    // The access object and the admin handle are released before the database is dropped. The
    // handle is cleared first because Qt counts a connection as in use while a copy of it exists.
    delete m_DB;
    m_Admin = QSqlDatabase();
    TestDatabase::closeConnection(QStringLiteral("stmtmembers_admin"));
    DBConnTest::dropDataBase(m_DataBase);
}

void TestStatementsMembersQueues::init()
{
    // Runs before each test and each data row. Deleting rows does not restart the automatic ids,
    // so the tests work with the ids insert() returns instead of assuming 1, 2, 3.
    for (const QString &table : CDBSchema::tableNames())
        QVERIFY(admin(QStringLiteral("DELETE FROM %1").arg(table)));
}

bool TestStatementsMembersQueues::admin(const QString &statement)
{
    return TestDatabase::exec(m_Admin, statement);
}

qlonglong TestStatementsMembersQueues::adminCount(const QString &statement)
{
    return TestDatabase::count(m_Admin, statement);
}

qlonglong TestStatementsMembersQueues::insert(const QString &statement)
{
    // The new id is read from the same query object that did the insert.
    QSqlQuery query(m_Admin);
    if (!query.exec(statement)) {
        qWarning() << statement << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

void TestStatementsMembersQueues::userLookUpIgnoresEmptyAddresses_data()
{
    // Both variants of the look-up go through the same checks, so the locking one cannot differ in
    // whom it finds.
    QTest::addColumn<bool>("forUpdate");
    QTest::newRow("plain") << false;
    QTest::newRow("locking") << true;
}

void TestStatementsMembersQueues::userLookUpIgnoresEmptyAddresses()
{
    QFETCH(bool, forUpdate);
    // Space 1: a member whose stored addresses are empty, and one with an
    // address that a member of space 2 has as well.
    const qlonglong empty = insert(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, "
                                                  "GlobalID, UserStatus) VALUES (1, '', 'reg', '', 0)"));
    const qlonglong bob = insert(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, "
                                                "GlobalID, UserStatus) VALUES (1, 'bob', 'reg', 'gBob', 0)"));
    // The same account, global id and address as the member of space 1, so only the space tells
    // the two apart.
    const qlonglong other
        = insert(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID, "
                                "UserStatus) VALUES (2, 'bob', 'reg', 'gBob', 0)"));
    QVERIFY(empty > 0 && bob > 0 && other > 0);
    // The first member has both addresses stored as empty text, the case that must not count as a
    // match. Only the member of space 2 has a store-forward address that is filled in.
    QVERIFY(admin(
        QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) VALUES "
                       "(%1, 1, 'QV_USERPROFILE', 'Email', ''), (%1, 1, 'QV_STOREFORWARD', 'SFEmail', ''), "
                       "(%2, 1, 'QV_USERPROFILE', 'Email', 'bob@example.org'), "
                       "(%3, 2, 'QV_USERPROFILE', 'Email', 'bob@example.org'), "
                       "(%3, 2, 'QV_STOREFORWARD', 'SFEmail', 'sf@example.org')")
            .arg(empty)
            .arg(bob)
            .arg(other)));

    // Runs the chosen look-up in space 1 and returns the ids of the members found. The captured
    // forUpdate selects the statement and decides whether a transaction is put around it.
    auto lookUp = [&](const QString &globalID, const QString &userName, const QString &email,
                      const QString &storeForward) -> QList<qlonglong> {
        QSqlQuery &query
            = forUpdate ? m_DB->getPreparedUserExistsForUpdateQuery() : m_DB->getPreparedUserExistsQuery();
        // Row locks of a FOR UPDATE read last until the transaction ends, so the locking variant
        // runs inside one. It is rolled back after the rows are read, which frees them for the
        // next look-up.
        if (forUpdate)
            m_DB->dbConnection().startTransaction();
        // The space is bound in six places and the store-forward address in two. One place with
        // another space would let members of that space in.
        const bool ran = run(*m_DB, query,
            {{":uGlobalID", globalID}, {":uSpaceID_1", 1}, {":umSpaceID_1", 1}, {":umSpaceID_2", 1},
                {":umSpaceID_3", 1}, {":uSpaceID_4", 1}, {":umValue_1", email}, {":umValue_2", storeForward},
                {":umValue_3", storeForward}, {":uUserName", userName},
                {":uRegServerName", QStringLiteral("reg")}});
        // A failed run gives the list with -1, which no expectation below contains, so it cannot
        // pass for an empty result.
        const QList<qlonglong> ids = ran ? column(query) : QList<qlonglong> {-1};
        if (forUpdate)
            m_DB->dbConnection().rollbackTransaction();
        return ids;
    };

    const QString none = QStringLiteral("");
    // Nothing to match by: no member, although one has empty addresses stored.
    QCOMPARE(lookUp(none, none, none, none), QList<qlonglong>());
    // Null strings are bound as SQL NULL and have to find nobody either.
    QCOMPARE(lookUp(QString(), QString(), QString(), QString()), QList<qlonglong>());
    // A real address finds its member of this space only.
    QCOMPARE(lookUp(none, none, QStringLiteral("bob@example.org"), none), QList<qlonglong> {bob});
    // This address exists only in space 2, so the look-up in space 1 finds nobody.
    QCOMPARE(lookUp(none, none, none, QStringLiteral("sf@example.org")), QList<qlonglong>());
    // Found by global id, account and address at once: one row.
    QCOMPARE(lookUp(QStringLiteral("gBob"), QStringLiteral("bob"), QStringLiteral("bob@example.org"), none),
        QList<qlonglong> {bob});
}

void TestStatementsMembersQueues::lockingUserLookUpLocksTheRows()
{
    const qlonglong bob = insert(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, "
                                                "GlobalID, UserStatus) VALUES (1, 'bob', 'reg', 'gBob', 0)"));
    QVERIFY(bob > 0);
    // Limits the wait for a row lock to one second on the admin connection, so a blocked statement
    // there ends soon instead of holding up the test run.
    QVERIFY(admin(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));

    // The lock must be held while the second connection tries the row, so the transaction stays
    // open over the next steps.
    QVERIFY(m_DB->dbConnection().startTransaction());
    QSqlQuery &query = m_DB->getPreparedUserExistsForUpdateQuery();
    // Only the global id is given; the account and the addresses are NULL. The member is therefore
    // found by the global id alone.
    QVERIFY(run(*m_DB, query,
        {{":uGlobalID", QStringLiteral("gBob")}, {":uSpaceID_1", 1}, {":umSpaceID_1", 1}, {":umSpaceID_2", 1},
            {":umSpaceID_3", 1}, {":uSpaceID_4", 1}, {":umValue_1", QString()}, {":umValue_2", QString()},
            {":umValue_3", QString()}, {":uUserName", QString()}, {":uRegServerName", QString()}}));
    // The read must have found the member, or the refusal checked next would prove nothing.
    QCOMPARE(column(query), QList<qlonglong> {bob});

    // Another connection cannot take the found row while the transaction lasts.
    const QString lockRow
        = QStringLiteral("SELECT ID FROM tbl_user WHERE ID = %1 FOR UPDATE NOWAIT").arg(bob);
    {
        // The block limits the life of this query, so the name can be used again after the
        // rollback.
        QSqlQuery other(m_Admin);
        // With NOWAIT the server refuses a locked row at once instead of waiting. Here the error
        // is the expected result.
        QVERIFY(!other.exec(lockRow));
    }
    QVERIFY(m_DB->dbConnection().rollbackTransaction());
    // The same statement now succeeds. This shows that the earlier refusal came from the lock and
    // not from a fault in the statement.
    QSqlQuery other(m_Admin);
    QVERIFY2(other.exec(lockRow), qPrintable(other.lastError().text()));
}

void TestStatementsMembersQueues::deletesByFileStayInTheirSpace_data()
{
    // The two queue tables keep the version's global id under different column names, File and
    // GlobalID, so the column is part of the data.
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("uploads") << "getPreparedDeleteTransferOutEntriesByFileIDQuery"
                             << "tbl_transferout"
                             << "File";
    QTest::newRow("downloads") << "getPreparedDeleteTransferLoadEntriesByFileIDQuery"
                               << "tbl_transferload"
                               << "GlobalID";
}

void TestStatementsMembersQueues::deletesByFileStayInTheirSpace()
{
    // The fetched name "column" hides the helper function column() inside this test.
    QFETCH(QString, getter);
    QFETCH(QString, table);
    QFETCH(QString, column);
    // The same version global id in a file of space 1 and one of space 2.
    const qlonglong file1
        = insert(QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, Flags) VALUES (1, 'a', '/', 0)"));
    const qlonglong file2
        = insert(QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, Flags) VALUES (2, 'a', '/', 0)"));
    // Version v1 exists in both files, v2 only in the file of space 1. Deleting by global id
    // without regard to the space would also hit the queue row of space 2.
    QVERIFY(admin(QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, Flags) VALUES "
                                 "(1, %1, 'v1', 0), (2, %2, 'v1', 0), (1, %1, 'v2', 0)")
                      .arg(file1)
                      .arg(file2)));
    // Four queue rows: v1 and v2 of the file in space 1, v1 in space 2, and v3, which belongs to
    // no version at all.
    QVERIFY(
        admin(QStringLiteral("INSERT INTO %1 (SpaceID, %2) VALUES (1, 'v1'), (1, 'v2'), (2, 'v1'), (1, 'v3')")
                  .arg(table, column)));

    const CDBAPI::SStatementInfo *info = statement(getter.toLatin1().constData());
    QVERIFY(info && info->callQuery);
    // The catalogue entry calls the getter on the given access object, so one test body can serve
    // both statements.
    QSqlQuery &query = info->callQuery(*m_DB);
    QVERIFY(run(*m_DB, query, {{":vSpaceID", 1}, {":vFileID", file1}}));

    // Of the three rows of space 1, v1 and v2 are deleted and one is left.
    QCOMPARE(adminCount(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = 1").arg(table)), 1LL);
    QCOMPARE(
        adminCount(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = 1 AND %2 = 'v3'").arg(table, column)),
        1LL);
    // The row of space 2 has the same global id as a deleted one and must still be there.
    QCOMPARE(
        adminCount(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = 2 AND %2 = 'v1'").arg(table, column)),
        1LL);
}

void TestStatementsMembersQueues::rowsOfAnotherSpaceAreLeftAlone_data()
{
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("table");
    // The start of the placeholder names. With "eout" the test binds :eoutSpaceID and :eoutID.
    QTest::addColumn<QString>("prefix");
    // Further placeholders of the statement, each bound to 7.
    QTest::addColumn<QStringList>("others");
    QTest::newRow("event out") << "getPreparedDeleteEventOut"
                               << "tbl_eventout"
                               << "eout" << QStringList();
    QTest::newRow("event in") << "getPreparedDeleteEventIn"
                              << "tbl_eventin"
                              << "ein" << QStringList();
    // The extra values are bound to 7 while the planted status is 1, so an update that reached the
    // row would change its status and be noticed.
    QTest::newRow("event in update") << "getPreparedUpdateEventIn"
                                     << "tbl_eventin"
                                     << "ein" << QStringList {":einEvent", ":einEventStatus"};
    QTest::newRow("event in state") << "getPreparedUpdateEventStatusInByIDQuery"
                                    << "tbl_eventin"
                                    << "ein" << QStringList {":einEventStatus", ":einEventStatus_1"};
    QTest::newRow("upload") << "getPreparedDeleteTransferOut"
                            << "tbl_transferout"
                            << "tout" << QStringList();
    QTest::newRow("message file") << "getPreparedDeleteTransferIn"
                                  << "tbl_transferin"
                                  << "tin" << QStringList();
    QTest::newRow("message file state") << "getPreparedUpdateTransferIn"
                                        << "tbl_transferin"
                                        << "tin" << QStringList {":tinStatus"};
    QTest::newRow("notification") << "getPreparedDeleteNotificationMessageByIDQuery"
                                  << "tbl_notificationmessage"
                                  << "nm" << QStringList();
    QTest::newRow("notification status") << "getPreparedUpdateNotificationMessageEntryStatusQuery"
                                         << "tbl_notificationmessage"
                                         << "nm" << QStringList {":nmStatus", ":nmStatus_1"};
    QTest::newRow("member detach") << "getPreparedSetUserToSpaceIDZeroQuery"
                                   << "tbl_user"
                                   << "u" << QStringList();
    QTest::newRow("member delete") << "getPreparedDeleteUsersEntryQuery"
                                   << "tbl_user"
                                   << "u" << QStringList();
    QTest::newRow("member type") << "getPreparedUpdateUserTypeUserEntryQuery"
                                 << "tbl_user"
                                 << "u" << QStringList {":uUserType"};
    // This statement and the next only read. For them the test expects no row instead of no
    // change.
    QTest::newRow("member read") << "getPreparedGetUserByIDEntry"
                                 << "tbl_user"
                                 << "u" << QStringList();
    QTest::newRow("member info") << "getPreparedUserInfoQuery"
                                 << "tbl_user"
                                 << "u" << QStringList();
}

void TestStatementsMembersQueues::rowsOfAnotherSpaceAreLeftAlone()
{
    QFETCH(QString, getter);
    QFETCH(QString, table);
    QFETCH(QString, prefix);
    QFETCH(QStringList, others);
    // A row of space 2 in the status the statements look for (1).
    const QString statusColumn = table == QLatin1String("tbl_user")
        ? QStringLiteral("UserStatus")
        : (table.startsWith(QLatin1String("tbl_event")) ? QStringLiteral("EventStatus")
                                                        : QStringLiteral("Status"));
    // The row belongs to space 2 and has status 1; the other columns take their defaults.
    const qlonglong id
        = insert(QStringLiteral("INSERT INTO %1 (SpaceID, %2) VALUES (2, 1)").arg(table, statusColumn));
    QVERIFY(id > 0);
    // Both spaces get a row in tbl_space. The member is entered as LocalUser of space 2, while
    // space 1 has 0 there.
    if (table == QLatin1String("tbl_user"))
        QVERIFY(
            admin(QStringLiteral("INSERT INTO tbl_space (ID, LocalUser) VALUES (1, 0), (2, %1)").arg(id)));
    // The count is 1 only while the row exists, is still in space 2 and has status 1. It thus
    // notices a delete, a move to another space and a change of status.
    const QString unchanged
        = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = %2 AND SpaceID = 2 AND %3 = 1")
              .arg(table)
              .arg(id)
              .arg(statusColumn);
    // Checks the planted row first; without this the same check at the end could not show that the
    // statement left it alone.
    QCOMPARE(adminCount(unchanged), 1LL);

    const CDBAPI::SStatementInfo *info = statement(getter.toLatin1().constData());
    QVERIFY(info && info->callQuery);
    QSqlQuery &query = info->callQuery(*m_DB);
    // The id is the right one and only the space is wrong. If the row is touched, the statement
    // ignores the space.
    query.bindValue(QStringLiteral(":%1SpaceID").arg(prefix), 1);
    query.bindValue(QStringLiteral(":%1ID").arg(prefix), id);
    for (const QString &name : others)
        query.bindValue(name, 7);
    QVERIFY(run(*m_DB, query, {}));
    // A read must return no row; a change must report none affected.
    if (query.isSelect())
        QVERIFY(!query.next());
    else
        QCOMPARE(query.numRowsAffected(), 0);
    QCOMPARE(adminCount(unchanged), 1LL);
}

void TestStatementsMembersQueues::historyListsComeNewestFirst()
{
    // IDs rise while the creation times do not; two entries share one time.
    const double times[] = {3000, 1000, 5000, 3000, 4000};
    // Keeps the new ids in the order of the times above, so ids[2] is the entry with time 5000.
    QList<qlonglong> ids;
    for (double time : times) {
        const qlonglong id
            = insert(QStringLiteral("INSERT INTO tbl_history (SpaceID, Type, CreationTime, Flags) "
                                    "VALUES (1, %1, %2, 8)")
                         .arg(ids.size())
                         .arg(time));
        QVERIFY(id > 0);
        // Each text contains the id of its own entry, so the check at the end can tell whether
        // text and entry belong together.
        QVERIFY(admin(QStringLiteral("INSERT INTO tbl_historymeta (HistoryID, SpaceID, Name, Value) VALUES "
                                     "(%1, 1, 'MsgTxt', 'text %1')")
                          .arg(id)));
        ids << id;
    }
    // Newest first; of the two at 3000 the larger id first.
    const QList<qlonglong> newestFirst = {ids[2], ids[4], ids[3], ids[0], ids[1]};

    // A separate access object with a connection name of its own; it goes away at the end of the
    // test.
    CDBAPI db(QStringLiteral("tst_stmtmembers_2"), m_DataBase);
    QSqlQuery &all = db.getPreparedSelectHistory(3);
    QVERIFY(run(db, all, {}));
    // The limit of 3 cuts between the two entries with time 3000: ids[3] is in and ids[0] is out.
    // The rule for equal times therefore decides the result.
    QCOMPARE(column(all), newestFirst.mid(0, 3));
    // Each call's count holds: a larger limit lists more.
    QCOMPARE(&db.getPreparedSelectHistory(10), &all);
    // The call with 10 returned the same query object, so running it again must use the new limit
    // and list all five entries.
    QVERIFY(run(db, all, {}));
    QCOMPARE(column(all), newestFirst);
    // Going from 10 down to 2 checks that a smaller limit also takes effect.
    QSqlQuery &two = db.getPreparedSelectHistory(2);
    QVERIFY(run(db, two, {}));
    QCOMPARE(column(two), newestFirst.mid(0, 2));

    QSqlQuery &fresh = db.getPreparedSelectHistoryNewEntrys();
    QVERIFY(run(db, fresh, {}));
    QCOMPARE(column(fresh), newestFirst);

    // The message text is the last column; an entry without one is left out.
    QVERIFY(admin(QStringLiteral("DELETE FROM tbl_historymeta WHERE HistoryID = %1").arg(ids[2])));
    // The entry that lost its text was the newest, so ids[4] with time 4000 now comes first.
    QVERIFY(run(db, fresh, {}));
    QVERIFY(fresh.next());
    QCOMPARE(fresh.value(0).toLongLong(), ids[4]);
    // The text is read by its position, 18. A column added before it in the statement would move
    // it, and this index would have to follow.
    QCOMPARE(fresh.value(18).toString(), QStringLiteral("text %1").arg(ids[4]));
}

void TestStatementsMembersQueues::incomingProgressCountsOthersChanges()
{
    // Space 1, waiting (1): someone else's change, someone else's own action,
    // this device's own action, a silent event; then a claimed-elsewhere
    // status and a row of space 2.
    QVERIFY(
        admin(QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID) VALUES "
                             "(1, 1, 0, 'other'), (1, 1, 1, 'other'), (1, 1, 1, 'mine'), (1, 1, 2, 'other'), "
                             "(1, 1, 0, 'mine'), (1, 5, 0, 'other'), (2, 1, 0, 'other')")));
    // The two flag values and the creator are bound separately, so the count depends on all of
    // them together with the space.
    QSqlQuery &query = m_DB->getPreparedEventInCountBySpaceID();
    QVERIFY(run(*m_DB, query,
        {{":einSpaceID", 1}, {":einFlags", 1}, {":einFlags_1", 2}, {":einCreatorID", QByteArray("mine")}}));
    // A count gives one row even when nothing matches, so a missing row means the statement itself
    // went wrong.
    QVERIFY(query.next());
    // Five of the seven rows are of space 1 with status 1, and the conditions on flags and creator
    // leave three of them. The row with status 5 or the one of space 2 would raise the number.
    QCOMPARE(query.value(0).toLongLong(), 3LL);
}

// QCoreApplication is enough for the SQL drivers, so this test runs without a display too.
QTEST_GUILESS_MAIN(TestStatementsMembersQueues)
#include "tst_statementsmembersqueues.moc"

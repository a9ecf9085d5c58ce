/*
 * Turns file rows, queued events and exceptions into plain text that tests of local file changes
 * can compare, and runs the frame those tests share. CLocalChangeTest has to be opened before it
 * is seeded, since seeding relies on the database; seed() also installs a look-up on
 * CDBFileSystemAPI itself, which close() takes out again. faultSweep() repeats one operation under
 * injected failures, with a single event list shared by its runs.
 */
#include "LocalChangeSupport.h"

#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QSqlQuery>

namespace LocalChangeTest {

QStringList fileRows(const DBAPITest::CFixture &fixture, unsigned int spaceID)
{
    return fixture.rows(QStringLiteral("SELECT GlobalID, Path, Name, Flags, NameConfirmed, "
                                       "COALESCE(CAST(TrashTime AS CHAR), '~') FROM tbl_file "
                                       "WHERE SpaceID = %1 AND Name <> '/' ORDER BY ID")
                            .arg(spaceID));
}

QStringList changedRows(QStringList before, const QStringList &changes)
{
    for (const QString &change : changes) {
        // The closing bar is part of the key, so a change for "F1" replaces "F1|..." but not
        // "F10|...". A change without a matching row is dropped, and of two changes for one id the
        // later wins.
        const QString key = change.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|');
        for (QString &row : before) {
            if (row.startsWith(key))
                row = change;
        }
    }
    return before;
}

QStringList eventOutRows(const DBAPITest::CFixture &fixture)
{
    return fixture.rows(QStringLiteral("SELECT ID, SpaceID, EventStatus FROM tbl_eventout ORDER BY ID"));
}

EventHolder storedEvent(const DBAPITest::CFixture &fixture, unsigned int eventID)
{
    QSqlQuery query(fixture.admin());
    query.prepare(QStringLiteral("SELECT Event FROM tbl_eventout WHERE ID = :id"));
    query.bindValue(QStringLiteral(":id"), eventID);
    // A failed query and a missing row both give null, so the caller cannot tell them apart.
    if (!query.exec() || !query.next())
        return nullptr;
    return EventHolder(ASerializeFactory().readFromByteArray(query.value(0).toByteArray()));
}

QString describe(const CException *e)
{
    if (!e)
        return QString();
    QString kind = QStringLiteral("CException");
    // The first cast that succeeds names the class, so a class has to be tried before its own
    // bases.
    if (dynamic_cast<const Exceptions::CDBDirectoryExists *>(e))
        kind = QStringLiteral("CDBDirectoryExists");
    else if (dynamic_cast<const Exceptions::CDBFileSystemException *>(e))
        kind = QStringLiteral("CDBFileSystemException");
    else if (dynamic_cast<const Exceptions::CDBAPIException *>(e))
        kind = QStringLiteral("CDBAPIException");
    return QStringLiteral("%1|%2|%3/%4|%5")
        .arg(kind, QString::fromLatin1(e->getExceptionMessage()))
        .arg(e->getPrimaryErrorCode())
        .arg(e->getSecondaryErrorCode())
        .arg(QString::fromLatin1(e->getSubException()));
}

void releaseEvents(QList<AEvent *> &events)
{
    for (AEvent *event : events)
        IGuardedEmit::deleteEvent(event);
    events.clear();
}

bool CLocalChangeTest::open(const char *testName)
{
    if (!openDatabase(testName))
        return false;
    m_Api = std::make_unique<CDBFileSystemAPI>(
        CDBFileSystemAPI::threadConnectionName(), m_Fixture->dataBaseName());
    unsigned int id = 0;
    bool isDir = false;
    // The answer is not used: the call is here to open the connection, because the name read next
    // is set only then.
    m_Api->pathExists(0, QString(), QStringLiteral("/"), id, isDir, false);
    m_ConnectionName = m_Api->connectionName();
    return !m_ConnectionName.isEmpty();
}

bool CLocalChangeTest::seed(const QList<DBAPITest::SSeed> &a, const QList<DBAPITest::SSeed> &b)
{
    if (!seedSpaces(a, b))
        return false;
    // Copied by value into the look-up, which stays installed after this function returns.
    const unsigned int spaceA = m_A.spaceId;
    CDBFileSystemAPI::setSpaceGlobalIDLookup([spaceA](unsigned int spaceID, QString &globalID) {
        if (spaceID != spaceA)
            return false;
        globalID = QStringLiteral("GS-A");
        return true;
    });
    return true;
}

void CLocalChangeTest::close()
{
    CDBFileSystemAPI::setSpaceGlobalIDLookup(CDBFileSystemAPI::SpaceGlobalIDLookup());
    CTwoSpaceTest::close();
}

QStringList CLocalChangeTest::snapshot() const
{
    // The separator keeps a row that moves from the end of A to the start of B from giving the
    // same list.
    return fileRows(*m_Fixture, m_A.spaceId) + QStringList(QStringLiteral("--"))
        + fileRows(*m_Fixture, m_B.spaceId) + eventOutRows(*m_Fixture);
}

int faultSweep(CDBFileSystemAPI &api, const std::function<QStringList()> &snapshot,
    const std::function<void(QList<AEvent *> &)> &call)
{
    QList<AEvent *> events;
    DBAPITest::SFaultPlan plan;
    plan.spareStart = true;
    plan.code = 1036;
    const DBAPITest::SFaultSweep sweep = DBAPITest::faultSweep(
        api.dbConnection(), snapshot,
        [&] {
            // Events of the previous run go first, so the emptiness check below sees only what the
            // failed run added.
            releaseEvents(events);
            call(events);
        },
        [&](const CException &) {
            return events.isEmpty() ? QString() : QStringLiteral("handed back events");
        },
        plan);
    releaseEvents(events);
    if (!sweep.problem.isEmpty()) {
        qWarning() << sweep.problem;
        return 0;
    }
    // 0 is kept for a problem, so the count is shifted by one: after 3 failed runs the answer is
    // 4.
    return sweep.faults + 1;
}

} // namespace LocalChangeTest

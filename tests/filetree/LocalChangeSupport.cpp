#include "LocalChangeSupport.h"

#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QSqlError>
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
    if (!query.exec() || !query.next())
        return nullptr;
    return EventHolder(ASerializeFactory().readFromByteArray(query.value(0).toByteArray()));
}

QString describe(const CException *e)
{
    if (!e)
        return QString();
    QString kind = QStringLiteral("CException");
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

int faultSweep(CDBFileSystemAPI &api, const std::function<QStringList()> &snapshot,
    const std::function<void(QList<AEvent *> &)> &call)
{
    const QStringList before = snapshot();
    for (int failAt = 1; failAt < 100; ++failAt) {
        int n = 0;
        api.dbConnection().setFaultHook([&n, failAt](const QString &statement, int) {
            if (statement == QLatin1String("START TRANSACTION"))
                return QSqlError();
            if (++n == failAt)
                return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                    QSqlError::StatementError, QStringLiteral("1036"));
            return QSqlError();
        });
        QList<AEvent *> events;
        auto e = TestSupport::thrown([&] { call(events); });
        api.dbConnection().setFaultHook(CDBConnection::FaultHook());
        if (!e) {
            releaseEvents(events);
            return failAt;
        }
        if (api.dbConnection().isInTransaction() || !events.isEmpty() || snapshot() != before) {
            qWarning() << "fault at statement" << failAt << "left something behind";
            releaseEvents(events);
            return 0;
        }
    }
    return 0;
}

} // namespace LocalChangeTest

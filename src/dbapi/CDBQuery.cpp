/*
 * Each constructor registers the query with its connection, in the second one before preparing,
 * and the destructor withdraws it through a weak reference that yields nothing once the registry
 * is gone.
 */
#include "CDBQuery.h"

#include "CDBQueryRegistry.h"

CDBQuery::CDBQuery(CDBConnection &connection)
    : QSqlQuery(connection.getConnection())
    , m_Registry(connection.m_Queries)
    , m_Prepared(false)
{
    connection.registerQuery(this);
}

CDBQuery::CDBQuery(CDBConnection &connection, const QString &statement)
    : QSqlQuery(connection.getConnection())
    , m_Registry(connection.m_Queries)
    , m_Prepared(false)
{
    connection.registerQuery(this);
    m_Prepared = prepare(statement);
}

CDBQuery::~CDBQuery()
{
    if (QSharedPointer<CDBConnection::SQueryRegistry> registry = m_Registry.toStrongRef())
        registry->forget(this);
}

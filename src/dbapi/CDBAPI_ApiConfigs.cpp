// The configuration files registered with the local socket API.
#include "CDBAPI.h"

namespace {
CDBApiConfigEntry configFromRow(const QSqlQuery &q)
{
    CDBApiConfigEntry entry;
    entry.setVariantID(q.value(0));
    entry.setVariantConfigFile(q.value(1));
    return entry;
}
} // namespace

bool CDBAPI::insertApiConfigEntry(const CDBApiConfigEntry &entry, unsigned int &id)
{
    QSqlQuery &q = getPreparedInsertApiConfigEntryQuery();
    q.bindValue(QStringLiteral(":apicConfigFile"), *entry.getVariantConfigFile());
    const bool ran = executeQuery(q);
    m_Connection.getLastInsertID(q, id);
    return ran;
}

bool CDBAPI::deleteApiConfigEntryByID(unsigned int id)
{
    QSqlQuery &q = getPreparedDeleteApiConfigEntryByIDQuery();
    q.bindValue(QStringLiteral(":apicID"), id);
    return executeQuery(q);
}

bool CDBAPI::getApiConfigByID(unsigned int id, CDBApiConfigEntry &entry)
{
    QSqlQuery &q = getPreparedGetApiConfigByIDQuery();
    q.bindValue(QStringLiteral(":apicID"), id);
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
        return false;
    entry = configFromRow(q);
    return true;
}

bool CDBAPI::getAllApiConfigs(QList<CDBApiConfigEntry> &entries)
{
    QSqlQuery &q = getPreparedGetAllApiConfigsQuery();
    const bool ran = executeQuery(q);
    if (!q.first())
        return ran;
    entries.clear();
    do
        entries.append(configFromRow(q));
    while (q.next());
    return ran;
}

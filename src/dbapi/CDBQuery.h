#pragma once

#include "CDBConnection.h"

#include <QSqlQuery>
#include <QWeakPointer>

// A query on a CDBConnection that the connection knows for as long as it
// lives: the connection may reset it after an error and prepares it again
// after a lost connection; the query leaves the connection's sets when it is
// destroyed (also when the connection has gone first).
class CDBQuery : public QSqlQuery
{
public:
    explicit CDBQuery(CDBConnection &connection);
    // Created and prepared with `statement`; a failed preparation shows in
    // isPrepared() and lastError().
    CDBQuery(CDBConnection &connection, const QString &statement);
    ~CDBQuery();

    CDBQuery(const CDBQuery &) = delete;
    CDBQuery &operator=(const CDBQuery &) = delete;

    bool isPrepared() const { return m_Prepared; }

private:
    QWeakPointer<CDBConnection::SQueryRegistry> m_Registry;
    bool m_Prepared;
};

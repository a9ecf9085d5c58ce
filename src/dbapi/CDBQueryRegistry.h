#pragma once

#include "CDBConnection.h"

#include <QSet>

// The queries a connection may reset: `registered` are kept alive by their
// owners until forgotten; `active` are those of them executed since the last
// reset. Shared with CDBQuery objects, which forget themselves when destroyed,
// also after their connection has gone.
struct CDBConnection::SQueryRegistry
{
    QSet<QSqlQuery *> registered;
    QSet<QSqlQuery *> active;

    void forget(const QSqlQuery *query)
    {
        QSqlQuery *key = const_cast<QSqlQuery *>(query);
        registered.remove(key);
        active.remove(key);
    }
};

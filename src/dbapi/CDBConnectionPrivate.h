#pragma once

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QString>

// The Qt handle behind a CDBConnection, registered in Qt's connection registry
// under the connection's unique name.
class CDBConnectionPrivate
{
public:
    CDBConnectionPrivate();
    ~CDBConnectionPrivate();

    CDBConnectionPrivate(const CDBConnectionPrivate &) = delete;
    CDBConnectionPrivate &operator=(const CDBConnectionPrivate &) = delete;

    // Registers the handle for `driverName`. The connection name gets the local
    // time stamp "ddMMyyyyhhmmsszzz" appended (the driver name stands in for an
    // empty name); when that name is already registered (two connections of one
    // owner in the same millisecond) a serial number "_<n>" follows, so every
    // connection gets a name of its own.
    bool establishConnection(const QString &driverName, QString &connectionName);

    QSqlDatabase &connection() { return m_Connection; }
    int serial() const { return m_Serial; }

    // Private parts alive in the process.
    static int connectionCount() { return s_ConnectionCount.loadAcquire(); }

private:
    static QAtomicInt s_ConnectionCount;

    QSqlDatabase m_Connection;
    int m_Serial;
};

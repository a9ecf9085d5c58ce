#include "CDBConnectionPrivate.h"

#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

QAtomicInt CDBConnectionPrivate::s_ConnectionCount;

namespace {

// Looking a name up and registering it must be one step: two threads that pick
// the same name would otherwise both register it, and the second registration
// would silently replace the first thread's connection.
QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

CDBConnectionPrivate::CDBConnectionPrivate()
    : m_Serial(s_ConnectionCount.fetchAndAddOrdered(1) + 1)
{
}

CDBConnectionPrivate::~CDBConnectionPrivate()
{
    if (m_Connection.isValid() && m_Connection.isOpen())
        m_Connection.close();
    s_ConnectionCount.fetchAndAddOrdered(-1);
}

bool CDBConnectionPrivate::establishConnection(const QString &driverName, QString &connectionName)
{
    if (!QSqlDatabase::isDriverAvailable(driverName)) {
        QV_LOG_CRITICAL << "driver not available: " << driverName;
        return false;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhhmmsszzz"));
    if (connectionName.isEmpty())
        connectionName = driverName + stamp;
    else
        connectionName += stamp;

    QMutexLocker lock(&registryMutex());
    if (QSqlDatabase::contains(connectionName)) {
        static QAtomicInt serial;
        const QString base = connectionName;
        do {
            connectionName = base + QLatin1Char('_') + QString::number(serial.fetchAndAddOrdered(1) + 1);
        } while (QSqlDatabase::contains(connectionName));
    }
    m_Connection = QSqlDatabase::addDatabase(driverName, connectionName);
    return m_Connection.isValid();
}

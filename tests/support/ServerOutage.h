#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>

// The shared database server gone for this test process alone, as a server that died looks to
// the program: the link to its socket below the process's home (TestDatabase::useFixtureHome) is
// taken away, so that nothing of the process reaches the server any more, and the server ends
// every connection on the given databases (their next statement finds the connection lost).
// Connections the test keeps for its own looks are spared. restore() puts the link back: the
// server answers the process again. The other tests on the shared server see nothing of it.
namespace TestDatabase {

class ServerOutage
{
public:
    // `dataBases`: the databases whose connections end; `spared`: the test's own connections.
    explicit ServerOutage(const QStringList &dataBases, const QList<QSqlDatabase> &spared = {});
    ~ServerOutage();
    ServerOutage(const ServerOutage &) = delete;
    ServerOutage &operator=(const ServerOutage &) = delete;

    // False (and a warning) when the link or the connections could not be taken away. With
    // `only`, just those connections (by the server's connection id) end; the process's others
    // keep their sessions (they find the server gone once they need a new one).
    bool cut(const QList<qlonglong> &only = {});
    bool restore();
    bool isCut() const { return m_Cut; }
    // Connections the last cut ended.
    int endedConnections() const { return m_Ended; }

    // A statement hook (a database connection's fault or lost-answer hook) that, at the first COMMIT,
    // takes the server away and answers "2013", as a server that died under it: as the lost-answer
    // hook the commit went through, as the fault hook it never ran. `fired` tells it happened.
    std::function<QSqlError(const QString &, int)> commitCutOff(bool &fired);

private:
    QString m_Link;
    QString m_Target;
    QStringList m_DataBases;
    QList<qlonglong> m_Spared;
    bool m_Cut = false;
    int m_Ended = 0;
};

// The server's id of an open connection, -1 when it cannot be read.
qlonglong connectionIdOf(QSqlDatabase db);

} // namespace TestDatabase

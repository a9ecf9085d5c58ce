/*
 * Imitates a lost database server by removing the symbolic link this process connects through and
 * then killing server sessions. The constructor works out the link and notes the spared ids, cut()
 * does the removing and killing, and restore(), which the destructor also calls, makes the link
 * again. commitCutOff() wraps cut() in a hook.
 */
#include "ServerOutage.h"

#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace TestDatabase {

namespace {

const char *const cAdminConnection = "server-outage-admin";

} // namespace

qlonglong connectionIdOf(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

ServerOutage::ServerOutage(const QStringList &dataBases, const QList<QSqlDatabase> &spared)
    : m_DataBases(dataBases)
{
    const FixtureServer server = fixtureServer();
    const QString home = qEnvironmentVariable("HOME");
    // With server home /srv/db, socket /srv/db/run/s and HOME /tmp/h, the link is /tmp/h/run/s.
    // The added slash keeps /srv/db2 from matching. Without a match both paths stay empty and
    // cut() refuses.
    if (server.isValid() && server.socket.startsWith(server.home + QLatin1Char('/'))) {
        m_Target = server.socket;
        m_Link = home + server.socket.mid(server.home.size());
    }
    // Ids are read once, here: a connection that is opened or reconnects later has another id and
    // is not spared.
    for (const QSqlDatabase &db : spared)
        m_Spared << connectionIdOf(db);
}

ServerOutage::~ServerOutage()
{
    restore();
}

bool ServerOutage::cut(const QList<qlonglong> &only)
{
    if (m_Link.isEmpty() || !QFileInfo(m_Link).isSymLink()) {
        qWarning() << "no link to the fixture's socket at" << m_Link;
        return false;
    }
    if (!QFile::remove(m_Link)) {
        qWarning() << "cannot take the link to the fixture's socket away:" << m_Link;
        return false;
    }
    // Set as soon as the link is gone, so that restore() puts it back even when a kill below
    // fails.
    m_Cut = true;
    m_Ended = 0;
    bool ok = true;
    {
        // Opened with the link already removed, so it must not depend on that link. The block
        // destroys this handle and its queries before the connection is closed by name.
        QSqlDatabase admin = openFixtureConnection(QString::fromLatin1(cAdminConnection));
        QStringList quoted;
        for (const QString &name : m_DataBases)
            quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
        const QStringList ids = rows(admin,
            QStringLiteral(
                "SELECT ID FROM information_schema.PROCESSLIST WHERE DB IN (%1) AND ID <> CONNECTION_ID()")
                .arg(quoted.join(QLatin1Char(','))));
        for (const QString &id : ids) {
            // Sparing wins over `only`: with 7 spared and `only` holding 7 and 9, just 9 is ended.
            if (m_Spared.contains(id.toLongLong()) || (!only.isEmpty() && !only.contains(id.toLongLong())))
                continue;
            // One that ended meanwhile is no failure.
            QSqlQuery kill(admin);
            if (kill.exec(QStringLiteral("KILL %1").arg(id)))
                ++m_Ended;
            else if (kill.lastError().nativeErrorCode() != QLatin1String("1094"))
                ok = false;
        }
    }
    closeConnection(QString::fromLatin1(cAdminConnection));
    return ok;
}

bool ServerOutage::restore()
{
    // Repeated calls do nothing. After a failed link m_Cut stays true, so the next call or the
    // destructor tries again.
    if (!m_Cut)
        return true;
    if (!QFile::link(m_Target, m_Link)) {
        qWarning() << "cannot put the link to the fixture's socket back:" << m_Link;
        return false;
    }
    m_Cut = false;
    return true;
}

std::function<QSqlError(const QString &, int)> ServerOutage::commitCutOff(bool &fired)
{
    // The hook holds this object and `fired` by reference, so both must outlive it. When cut()
    // fails, `fired` stays false and no error is reported.
    return [this, &fired](const QString &statement, int) {
        if (fired || statement != QLatin1String("COMMIT") || !cut())
            return QSqlError();
        fired = true;
        return QSqlError(QStringLiteral("answer lost"), QStringLiteral("injected"), QSqlError::StatementError,
            QStringLiteral("2013"));
    };
}

} // namespace TestDatabase

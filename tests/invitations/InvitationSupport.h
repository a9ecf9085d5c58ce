#pragma once

// Shared set-up of the invitation tests: a user folder of its own, the fake
// registration server, a database of the program's schema on the shared private
// server, and the account the sender reads at its construction.

#include "RegClientSupport.h"
#include "RegServerSupport.h"
#include "TestDatabase.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace InvTest {

const unsigned int cDevice = 41;
const char cPasswordMD5[] = "0123456789abcdef0123456789abcdef";
const char cPasswordSHA256[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Moves the user folder into `home`, starts `server`, points the clients at it and
// sets the account (user "bob" on "QuorvexMaster", device 41). False on a failed step.
// Without `withDataBase` the shared database server is not needed.
bool prepareAccount(TestDatabase::ShortTempDir &home, CFakeRegServer &server, bool withDataBase = true);
// Creates the database `name` with the program's schema and opens the admin connection
// `admin` on it. False on a failed step.
bool createDataBase(const QString &admin, const QString &name);
void dropDataBase(const QString &admin, const QString &name);
QStringList rows(const QString &admin, const QString &statement);
bool exec(const QString &admin, const QString &statement);

} // namespace InvTest

// A scripted client whose e-mail change runs a hook first (to block or to throw in
// the sender's thread) and is counted.
class CHookedRegServerCom : public CScriptedRegServerCom
{
public:
    std::function<void()> hook;
    int changeEmail(unsigned int, QString, QString, QString email) override
    {
        if (hook)
            hook();
        QMutexLocker locker(&m_Lock);
        m_Emails << email;
        return -1;
    }
    QStringList emails() const
    {
        QMutexLocker locker(&m_Lock);
        return m_Emails;
    }

private:
    mutable QMutex m_Lock;
    QStringList m_Emails;
};

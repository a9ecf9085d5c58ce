#pragma once

// A database server of one test program's own, in a fresh folder under /tmp,
// run through the program's server control. Its data folder is a copy of the
// template the shared fixture made, so it starts warm.

#include "IniFile/CGlobalData.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "app/CDataBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QtDebug>

#include <csignal>
#include <sys/types.h>

class PrivateServer
{
public:
    // Points the process's global data at the new folder; call before the
    // global data is first used.
    bool prepare()
    {
        const TestDatabase::FixtureServer fixture = TestDatabase::fixtureServer();
        if (!m_Home.isValid() || !fixture.isValid() || !QFileInfo(fixture.templateData).isDir()) {
            qWarning() << "no folder or no fixture template";
            return false;
        }
        TestDatabase::useHome(m_Home.path());
        CGlobalData *data = QV2GlobalData();
        if (data->getUserAppPath() != m_Home.path() + QStringLiteral("/.qv2/")) {
            qWarning() << "the global data was made before HOME was set:" << data->getUserAppPath();
            return false;
        }
        return TestDatabase::copyTree(fixture.templateData, dataFolder());
    }

    QString home() const { return m_Home.path(); }
    QString mysqlFolder() const { return QV2GlobalData()->getMysqlFolderUser(true); }
    QString dataFolder() const { return QV2GlobalData()->getMysqlDataPathUser(true); }
    QString qv2Folder() const { return QV2GlobalData()->getMysqlQV2DataFolderUser(true); }
    QString backupFolder() const { return QV2GlobalData()->getMysqlDBBackupPath(true); }
    QString socket() const { return dataFolder() + QV2GlobalData()->getMysqlSocketName(); }
    QString pidFile() const { return QV2GlobalData()->getMysqlPIDFile(true); }
    QString logFile() const { return m_Home.path() + QStringLiteral("/server-output.log"); }

    // Starts through the server control; the launcher's output goes to a file,
    // never to the test runner's pipe.
    bool start()
    {
        TestDatabase::OutputToFile output(logFile());
        return CDataBase::instance()->startUp();
    }

    bool stop()
    {
        TestDatabase::OutputToFile output(logFile());
        return CDataBase::instance()->shutDown(true);
    }

    // The processes working on this data folder (launcher and server).
    QList<qint64> processes() const { return TestDatabase::processesOn(dataFolder()); }

    // Ends every process on the data folder at once, as a crash would.
    void killAll() const
    {
        for (qint64 pid : processes())
            ::kill(pid_t(pid), SIGKILL);
    }

    // A connection of the test's own to this server.
    QSqlDatabase open(const QString &name) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QV2GlobalData()->DBUserName());
        db.setPassword(QV2GlobalData()->DBPassword());
        db.setDatabaseName(QV2GlobalData()->DBDataBaseName());
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1").arg(socket()));
        if (!db.open())
            qWarning() << "cannot open a connection to the private server:" << db.lastError().text();
        return db;
    }

private:
    TestDatabase::ShortTempDir m_Home;
};

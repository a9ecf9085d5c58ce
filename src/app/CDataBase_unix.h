#pragma once

#include <QString>
#include <QStringList>

class CDataBase;

// The command lines that start and stop the private database server.
//
// The server is the system's MariaDB server program, run under the name
// "Quorvex2Database" through a symbolic link in the user's mysql folder (so
// process checks find it by that name); that folder is the launcher's
// program folder. The launcher is the system's mysqld_safe, the stop goes
// through mariadb-admin. Every argument is one list element: folders with
// blanks or other special characters need no quoting.
class CDataBasePrivate
{
public:
    // Everything the command lines are made of.
    struct _CommandLineInput_
    {
        QString programFolder; // holds the server link; ends with '/'
        QString serverName; // "Quorvex2Database"
        QString launcher; // absolute path of the launcher
        QString adminProgram; // absolute path of the admin tool
        QString optionFile; // the server option file
        QString dataFolder; // ends with '/'
        QString installBase; // the server installation's base folder ("/usr")
        QString logFileName; // bare name, written into the data folder
        QString pidFile;
        QString socketName; // inside the data folder
        QString adminUser;
        bool withPort = false;
        int port = 0;
        bool runAsRoot = false;
    };

    // Builds the command lines from the global data and the settings, and
    // puts the server link in place.
    CDataBasePrivate();
    // Builds them from the given parts (for tools and tests); touches no file.
    explicit CDataBasePrivate(const _CommandLineInput_ &input);
    virtual ~CDataBasePrivate();

    // Fills the fields below once; they are appended to, so call it once.
    void initialize();
    void initialize(const _CommandLineInput_ &input);

    // The parts of the command lines as this installation and user have them.
    static _CommandLineInput_ inputFromGlobalData();
    // Creates (or repairs) the link `linkPath` -> `serverBinary`, with its folder.
    static bool ensureServerLink(const QString &linkPath, const QString &serverBinary);
    // The first of `names` on the search path, else in `fallbackFolders`; empty when none is found.
    static QString findProgram(const QStringList &names, const QStringList &fallbackFolders);
    // The system's server program; empty when MariaDB is not installed.
    static QString findServerBinary();

    CDataBase *m_DataBase;
    QString m_MysqlProgram;
    QString m_MysqlSafeProgram;
    QString m_MysqlWorkingDir;
    QStringList m_MysqlParams;
    QString m_MysqlAdminProgram;
    QString m_MysqlAdminWorkingDir;
    QStringList m_MysqlAdminParams;
};

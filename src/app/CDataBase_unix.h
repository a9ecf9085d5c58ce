#pragma once

#include <QProcessEnvironment>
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
//
// Only programs of the system's own folders run: the server program, the
// launcher and the tools are root's files in folders no one else may write,
// and the link is the program's own (its owner and target checked at every
// start) in a folder no other user could have written.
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
        QString pluginFolder; // the server's plug-ins; none named when empty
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

    // Makes the mysql folder (in a folder that is the user's alone) and the server link in it, after
    // checking that the folder and every folder above it up to the home are the user's or root's
    // and writable by no one else. True once the link there is ours and leads to the server; else
    // `why` tells what was refused.
    bool prepareServerLink(QString *why) const;

    // Fills the fields below once; they are appended to, so call it once.
    void initialize();
    void initialize(const _CommandLineInput_ &input);

    // The parts of the command lines as this installation and user have them.
    static _CommandLineInput_ inputFromGlobalData();
    // Creates the link `linkPath` -> `serverBinary` (with its folder, 0700), or repairs a link of
    // ours that leads elsewhere; anything else at that name (a file, a folder, another user's link)
    // is refused and left as it is. True once the link there is ours and leads to `serverBinary`;
    // else `why` tells what stands there.
    static bool ensureServerLink(
        const QString &linkPath, const QString &serverBinary, QString *why = nullptr);
    // The first of `names` that is a program of the system's own in one of `folders` (searched in
    // that order, never the search path); empty when none is found.
    static QString findProgram(const QStringList &names, const QStringList &folders);
    // The folders the system's database programs are looked for in.
    static QStringList systemProgramFolders();
    // Whether `program` is a program of the system's own: every link on the way to it and the file
    // itself are root's, it is a regular executable file no other user may write, and every folder
    // it and the links lie in is root's and writable by no other user. The file it comes to goes
    // to `resolved`; `why` tells a refusal.
    static bool isSystemProgram(const QString &program, QString *why = nullptr, QString *resolved = nullptr);
    // The system's server program, every link resolved; empty when MariaDB is not installed.
    static QString findServerBinary();
    // The plug-in folder of the installation below `installBase`, looked for as the launcher
    // would; empty when it has none.
    static QString findPluginFolder(const QString &installBase);
    // The environment of the launcher and the install tool: the system's search path, the user's
    // name, home, language and time zone, and the modes the server makes its files with.
    static QProcessEnvironment serverEnvironment();
    // Takes the group's and others' bits off every folder and file of ours in the tree at `folder`
    // (links are neither followed nor changed); how many were changed, -1 when one could not be.
    static int makeTreePrivate(const QString &folder);
    // The small file the server keeps at `path` (its pid file, a marker), at most `maxBytes`, read
    // only as a plain file of ours and never waiting on what stands there. False when none is there
    // or it is no such file.
    static bool readServerFile(const QString &path, qint64 maxBytes, QByteArray *bytes);
    // What a server that no longer runs left at `path` (its pid file, its socket) goes before a new
    // one starts: a plain file or a socket of ours is removed; whatever else stands there (another
    // user's entry, a link, a pipe, a folder) is set aside, so that the server can make its own.
    static void clearStaleServerEntry(const QString &path, const char *what);

    CDataBase *m_DataBase;
    // Whether the command line opens a port (the accounts the server may answer there follow it).
    bool m_WithPort = false;
    // The real server program the link leads to; the folder up to which the mysql folder's
    // chain must be the user's alone (the home).
    QString m_ServerBinary;
    QString m_TrustTop;
    // The server installation's base and plug-in folders the command line names.
    QString m_InstallBase;
    QString m_PluginFolder;
    QString m_MysqlProgram;
    QString m_MysqlSafeProgram;
    QString m_MysqlWorkingDir;
    QStringList m_MysqlParams;
    QString m_MysqlAdminProgram;
    QString m_MysqlAdminWorkingDir;
    QStringList m_MysqlAdminParams;
};

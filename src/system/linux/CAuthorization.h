#pragma once

#include <QString>

// Runs a shell script with administrator rights. On Linux there is no rights
// database to ask in advance: the script runs directly when no privilege is
// needed or the process already runs as root, otherwise through pkexec, which
// asks the user to authenticate when the script starts.
class CAuthorization
{
public:
    // `privilegeNeeded` false: the script's work needs no administrator (the
    // user-level daemon, for one); it then always runs directly.
    explicit CAuthorization(bool privilegeNeeded = true);
    virtual ~CAuthorization();

    void initialize();
    void finalize();

    // True when the right can be used: root, no privilege needed, or pkexec
    // is there to ask for it.
    bool acquireRight(const QByteArray &rightName);
    // The right "<prefix>.admin" ("com.quorvex.quorvex.admin" for an empty prefix).
    bool authorizeAsAdmin(const QString &prefix);
    // Feeds the script to "/bin/sh /dev/stdin" (through pkexec when needed),
    // followed by "exit 0", and returns its standard output. False when the
    // shell could not be run or the authentication was refused.
    bool shellExecuteWithPrivileges(const QString &script, QString &output);

    static QString getReverseDomainNameString();
    static QString getRightNameSpace(const QString &name);

    // The program that elevates a command ("pkexec" from the search path).
    void setElevationProgram(const QString &program) { m_ElevationProgram = program; }
    // Whether the script would run directly, without elevation.
    bool runsDirectly() const;

private:
    bool m_Initialized;
    bool m_PrivilegeNeeded;
    QString m_ElevationProgram;
};

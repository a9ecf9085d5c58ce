#pragma once

#include <QString>

// The running instance's pid file "qv2_<pid>.pid" in the user's pid folder,
// holding the word "Quorvex". Other starts of the program look for it to find
// a running instance; main removes it when it returns.
class CPID
{
public:
    // Writes into the global data's pid folder.
    CPID();
    // Writes into the given folder instead (for tools and tests).
    explicit CPID(const QString &pidFolder);

    // False without an application object or when the file cannot be written.
    bool create();

    // The path of the file written by create(); empty before.
    QString getPidFilePath() const { return m_PidFilePath; }

private:
    QString m_PidFolder;
    QString m_PidFilePath;
};

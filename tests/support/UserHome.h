#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace TestSupport {

// Points HOME and the runtime folder into `dir`, so that the process-wide
// global data (created on first use, after this call) puts its user folder
// at <dir>/home/.qv2/. Answers that user folder.
inline QString redirectHome(const TempDir &dir)
{
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qunsetenv("XDG_CONFIG_HOME");
    return home + QStringLiteral("/.qv2/");
}

// Permission bits of a file, -1 when it cannot be read.
inline int fileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace TestSupport

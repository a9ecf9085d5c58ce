#include "CQuorvexLauncherLinuxPrivate.h"

#include "IniFile/CGlobalData.h"
#include "system/CProcess_unix.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

CQuorvexLauncherLinuxPrivate::CQuorvexLauncherLinuxPrivate() {}

CQuorvexLauncherLinuxPrivate::CQuorvexLauncherLinuxPrivate(const QString &pidFolder)
    : m_PidFolder(pidFolder)
{
    if (!m_PidFolder.isEmpty() && !m_PidFolder.endsWith(QLatin1Char('/')))
        m_PidFolder.append(QLatin1Char('/'));
}

CQuorvexLauncherLinuxPrivate::~CQuorvexLauncherLinuxPrivate() {}

QString CQuorvexLauncherLinuxPrivate::pidFolder() const
{
    if (!m_PidFolder.isEmpty())
        return m_PidFolder;
    return QV2GlobalData()->localPidFolder(true);
}

bool CQuorvexLauncherLinuxPrivate::isInstanceRunning()
{
    const QString folder = pidFolder();
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QStringList() << QStringLiteral("qv2_*.pid"));
    QV_LOG_DEBUG << "Anzahl pids im Home-Verzeichnis: " << entries.size();
    if (entries.isEmpty())
        return false;

    static const QRegularExpression pattern(QStringLiteral("^qv2_(\\d+).pid$"));
    const qint64 ownPid = static_cast<qint64>(::getpid());
    for (const QFileInfo &entry : entries) {
        const QString fileName = entry.fileName();
        QV_LOG_DEBUG << "checking:" << fileName;

        const QRegularExpressionMatch match = pattern.match(fileName);
        bool ok = false;
        const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (!ok) {
            // Not a file we wrote: it says nothing about other instances, so it
            // must not end the scan; leave it alone and look at the rest.
            QV_LOG_WARNING << "ignoring stray pid file:" << fileName;
            continue;
        }

        const QString path = entry.absoluteFilePath();
        if (pid == ownPid) {
            // Left behind by an earlier process that had our pid: we are not
            // "another" instance, and our own file is written right after this test.
            QFile::remove(path);
            continue;
        }

        if (!isProcessRunning(pid, path)) {
            QFile::remove(path);
            continue;
        }

        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            if (line.contains(QLatin1String("Quorvex"))) {
                QV_LOG_DEBUG << "found running deamon, pid:" << pid;
                return true;
            }
            QFile::remove(path);
        }
    }
    return false;
}

bool CQuorvexLauncherLinuxPrivate::isProcessRunning(qint64 pid, const QString &pidFilePath)
{
    if (pid <= 0)
        return false;

    errno = 0;
    const int rc = ::kill(static_cast<pid_t>(pid), 0);
    const int err = errno;
    QV_LOG_DEBUG << "kill(" << pid << ", 0) returned" << rc;
    if (rc == -1) {
        QV_LOG_DEBUG << "errno:" << err << "EPERM:" << EPERM;
        if (err != EPERM) {
            QV_LOG_CRITICAL << "kill(" << pid << ", 0), errno:" << err;
            return false;
        }
        QV_LOG_DEBUG << "errno:" << err << "EPERM:" << EPERM;
        errno = 0;
        if (::getsid(static_cast<pid_t>(pid)) == -1) {
            const int sidErr = errno;
            QV_LOG_CRITICAL << "getsid(" << pid << "), errno:" << sidErr;
            return false;
        }
    } else if (rc != 0) {
        return false;
    }
    if (CProcessPrivate::isZombie(pid))
        return false;

    // Record what the pid runs now; a process that ended meanwhile leaves the
    // file empty.
    const QString name = CProcessPrivate::programName(pid);
    QFile file(pidFilePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!name.isEmpty()) {
            file.write(QFile::encodeName(name));
            file.write("\n");
        }
        file.close();
    }
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createSystemUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createDesktopUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createSessionUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createTrusteeUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

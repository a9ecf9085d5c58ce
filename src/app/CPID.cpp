#include "CPID.h"

#include "IniFile/CGlobalData.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

CPID::CPID() { }

CPID::CPID(const QString &pidFolder)
    : m_PidFolder(pidFolder)
{
    if (!m_PidFolder.isEmpty() && !m_PidFolder.endsWith(QLatin1Char('/')))
        m_PidFolder.append(QLatin1Char('/'));
}

bool CPID::create()
{
    if (!QCoreApplication::instance())
        return false;

    const qint64 pid = QCoreApplication::applicationPid();
    QV_LOG_DEBUG << "Pid: " << pid;

    QString folder = m_PidFolder;
    if (folder.isEmpty())
        folder = QV2GlobalData()->localPidFolder(true);
    m_PidFilePath = folder + QStringLiteral("qv2_") + QString::number(pid) + QStringLiteral(".pid");

    // Written anew: what stands at the name and is not a plain file of ours goes aside first.
    const int fd = CPrivateFile::openAnew(m_PidFilePath, O_WRONLY | O_TRUNC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const QByteArray word("Quorvex");
    const bool written = file.write(word) == word.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

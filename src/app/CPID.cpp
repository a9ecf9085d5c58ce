#include "CPID.h"

#include "IniFile/CGlobalData.h"
#include "fsapi/COwnerOnlyFile.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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

    QFile file(m_PidFilePath);
    if (!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray word("Quorvex");
    const bool written = file.write(word) == word.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

#include "CFSDaemonController.h"

#include "IniFile/CGlobalData.h"
#include "system/CProcess.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char *const cDaemonProgramName = "QuorvexFSEventsDaemon";

bool writePrivateFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size())
        return false;
    return file.commit();
}

} // namespace

QString CFSDaemonController::daemonProgramPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(cDaemonProgramName);
}

QString CFSDaemonController::jobFileContent()
{
    return QStringLiteral("[Job]\nLabel=%1\nProgram=%2\nTrigger=%3\n")
        .arg(QLatin1String(cDaemonProgramName), daemonProgramPath(),
            QV2GlobalData()->getFSEventsDaemonTouchFile(true));
}

bool CFSDaemonController::checkDaemonConfig()
{
    QFile installed(QV2GlobalData()->getFSEventsDaemonPlistFile(true));
    if (!installed.open(QIODevice::ReadOnly))
        return false;
    return installed.readAll() == jobFileContent().toUtf8();
}

bool CFSDaemonController::installDaemon()
{
    const QString path = QV2GlobalData()->getFSEventsDaemonPlistFile(true);
    if (!writePrivateFile(path, jobFileContent().toUtf8())) {
        QV_LOG_CRITICAL << "failed to write the daemon's job file" << path;
        return false;
    }
    return true;
}

bool CFSDaemonController::startDaeamon(int timeOutMs)
{
    const QString program = daemonProgramPath();
    if (!QFileInfo(program).isExecutable()) {
        // This installation has no daemon program yet: the program runs without file-system events.
        QV_LOG_DEBUG << "fs events daemon is not available yet:" << program;
        return true;
    }
    QList<qint64> pids;
    if (CProcess::findProcess(QLatin1String(cDaemonProgramName), pids))
        return true;
    const QString touchFile = QV2GlobalData()->getFSEventsDaemonTouchFile(true);
    if (!QFileInfo::exists(touchFile) && !installDaemon())
        return false;
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    if (!writePrivateFile(touchFile, stamp) && !writePrivateFile(touchFile, stamp))
        QV_LOG_WARNING << "failed to touch the daemon's trigger file" << touchFile;
    qint64 pid = 0;
    if (!CProcess::startProcessDetached(program, QStringList(), &pid)) {
        QV_LOG_CRITICAL << "failed to start" << program;
        return false;
    }
    return CProcess::waitForProcessStarted(pid, qMax(0, timeOutMs / 2));
}

#include "CAuthorization.h"

#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {
QString g_ReverseDomainName;

// pkexec's exit codes when the user dismissed or failed the authentication.
const int cPkexecDismissed = 126;
const int cPkexecNotAuthorized = 127;
} // namespace

CAuthorization::CAuthorization(bool privilegeNeeded)
    : m_Initialized(false)
    , m_PrivilegeNeeded(privilegeNeeded)
{
    initialize();
}

CAuthorization::~CAuthorization()
{
    finalize();
}

void CAuthorization::initialize()
{
    m_ElevationProgram = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    m_Initialized = true;
}

void CAuthorization::finalize()
{
    // Nothing is kept between runs: every elevated script authenticates anew.
    m_Initialized = false;
}

bool CAuthorization::runsDirectly() const
{
    return !m_PrivilegeNeeded || ::geteuid() == 0;
}

bool CAuthorization::acquireRight(const QByteArray &rightName)
{
    if (!m_Initialized)
        return false;
    if (runsDirectly())
        return true;
    if (m_ElevationProgram.isEmpty()) {
        QV_LOG_WARNING << qPrintable(QStringLiteral("failed to aquire right %1. Err: %2")
                                         .arg(QString::fromLatin1(rightName))
                                         .arg(QStringLiteral("no pkexec")));
        return false;
    }
    // pkexec asks for the administrator's password when the script starts.
    return true;
}

bool CAuthorization::authorizeAsAdmin(const QString &prefix)
{
    const QString name = prefix.isEmpty() ? QStringLiteral("com.quorvex.quorvex.admin")
                                          : QStringLiteral("%1.admin").arg(prefix);
    if (!m_Initialized)
        return false;
    if (!acquireRight(name.toLatin1())) {
        QV_LOG_WARNING << "failed to authorize as admin. Err:" << 0;
        return false;
    }
    return true;
}

bool CAuthorization::shellExecuteWithPrivileges(const QString &script, QString &output)
{
    output.clear();
    if (!m_Initialized)
        return false;

    QString program = QStringLiteral("/bin/sh");
    QStringList arguments;
    arguments << QStringLiteral("/dev/stdin");
    if (!runsDirectly()) {
        if (m_ElevationProgram.isEmpty()) {
            QV_LOG_WARNING << "failed to shell execute with privileges. Err:"
                           << "no pkexec";
            return false;
        }
        arguments.prepend(program);
        program = m_ElevationProgram;
    }

    QProcess shell;
    shell.setProcessChannelMode(QProcess::SeparateChannels);
    shell.start(program, arguments, QIODevice::ReadWrite);
    if (!shell.waitForStarted(-1)) {
        QV_LOG_WARNING << "failed to shell execute with privileges. Err:" << shell.errorString();
        return false;
    }
    QByteArray input = script.toLocal8Bit();
    input.append("\nexit 0\n");
    shell.write(input);
    shell.closeWriteChannel();

    // Wait for the end without a limit: the user may take a while to authenticate.
    shell.waitForFinished(-1);
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    if (!err.isEmpty()) {
        QV_LOG_DEBUG << "script error output:" << QString::fromLocal8Bit(err);
    }
    output = QString::fromLocal8Bit(out);

    if (shell.exitStatus() != QProcess::NormalExit) {
        QV_LOG_WARNING << "failed to shell execute with privileges. Err:" << shell.errorString();
        return false;
    }
    if (!runsDirectly()
        && (shell.exitCode() == cPkexecDismissed || shell.exitCode() == cPkexecNotAuthorized)) {
        QV_LOG_WARNING << "failed to shell execute with privileges. Err:" << shell.exitCode();
        return false;
    }
    return true;
}

QString CAuthorization::getReverseDomainNameString()
{
    if (!g_ReverseDomainName.isEmpty())
        return g_ReverseDomainName;
    if (!QCoreApplication::instance())
        return QString();
    QStringList parts = QCoreApplication::organizationDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    parts.prepend(QCoreApplication::applicationName());
    QStringList reversed;
    for (int i = parts.size() - 1; i >= 0; --i)
        reversed << parts.at(i).toLower();
    g_ReverseDomainName = reversed.join(QLatin1Char('.'));
    return g_ReverseDomainName;
}

QString CAuthorization::getRightNameSpace(const QString &name)
{
    return QStringLiteral("%1.%2").arg(getReverseDomainNameString(), name);
}

#include "CQuorvexLauncher.h"

#include "IniFile/CGlobalData.h"
#include "system/linux/CQuorvexLauncherLinuxPrivate.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

const QString CQuorvexLauncher::cQuorvexApplicationGUID
    = QStringLiteral("Quorvex-{0D18050A-C15E-481c-8134-C6EE4A0B8160}");

CQuorvexLauncher::CQuorvexLauncher()
    : m_Private(new CQuorvexLauncherLinuxPrivate())
{
    // The launcher's folders are the global data's: it hands them in when it is made.
    QV2GlobalData();
    m_Private->setMessageHandler([this](const QString &message) { emit messageReceived(message); });
}

CQuorvexLauncher::CQuorvexLauncher(
    const QString &pidFolder, const QString &channelFolder, uint userId, QObject *parent)
    : QObject(parent)
    , m_Private(new CQuorvexLauncherLinuxPrivate(pidFolder, channelFolder, userId))
{
    m_Private->setMessageHandler([this](const QString &message) { emit messageReceived(message); });
}

CQuorvexLauncher::~CQuorvexLauncher()
{
    // The channel's objects live in the admitted thread; give the claim up
    // before the handler's receiver goes.
    m_Private->setMessageHandler(nullptr);
    m_Private->release();
}

bool CQuorvexLauncher::isInstanceRunning(TUniqueOption option)
{
    QMutexLocker locker(&m_Mutex);
    QString uniqueName;
    if (!createUniqueName(cQuorvexApplicationGUID, option, uniqueName)) {
        QV_LOG_CRITICAL << "failed to create unique name for option" << int(option);
        return true;
    }
    return m_Private->isInstanceRunning(uniqueName);
}

bool CQuorvexLauncher::createUniqueName(const QString &name, TUniqueOption option, QString &uniqueName)
{
    QMutexLocker locker(&m_Mutex);
    switch (option) {
    case eSystem:
        return m_Private->createSystemUniqueName(name, uniqueName);
    case eDesktop:
        return m_Private->createDesktopUniqueName(name, uniqueName);
    case eSession:
        return m_Private->createSessionUniqueName(name, uniqueName);
    case eTrustee:
        return m_Private->createTrusteeUniqueName(name, uniqueName);
    }
    return true;
}

bool CQuorvexLauncher::searchAndQuitInstance()
{
    QMutexLocker locker(&m_Mutex);
    return false;
}

bool CQuorvexLauncher::sendMessage(const QString &message, int timeoutMs, TUniqueOption option)
{
    QMutexLocker locker(&m_Mutex);
    QString uniqueName;
    if (!createUniqueName(cQuorvexApplicationGUID, option, uniqueName))
        return false;
    return m_Private->sendMessage(uniqueName, message, timeoutMs);
}

bool CQuorvexLauncher::isAdmitted() const
{
    return m_Private->isClaimed();
}

bool CQuorvexLauncher::isListening() const
{
    return m_Private->isListening();
}

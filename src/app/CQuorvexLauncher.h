#pragma once

#include "threading/CSingleton.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

class CQuorvexLauncherLinuxPrivate;

// Keeps to one running instance of the program per user. The first process
// that asks is admitted and listens for messages of later starts; a later
// start finds it running and can send it a message (the program sends
// "Wake up!" to bring the running instance to the front).
class CQuorvexLauncher : public QObject, public CSingleton<CQuorvexLauncher>
{
    Q_OBJECT

public:
    // Scope of the unique name.
    enum _UniqueOption_
    {
        eSystem = 0,
        eDesktop = 1,
        eSession = 2,
        eTrustee = 3
    };
    typedef _UniqueOption_ TUniqueOption;

    // Base of the unique name.
    static const QString cQuorvexApplicationGUID;

    // The process-wide launcher (through instance()): global data's folders,
    // the effective user id.
    CQuorvexLauncher();
    // A launcher with its own pid folder, runtime folder and user id (tests:
    // several instances, or several users, in one process).
    CQuorvexLauncher(
        const QString &pidFolder, const QString &channelFolder, uint userId, QObject *parent = nullptr);
    ~CQuorvexLauncher() override;

    // True when another instance runs in the scope. When none does, this
    // launcher holds the instance from now on (and answers false again).
    // True as well when no unique name can be made, so that a doubtful start
    // does not go on.
    bool isInstanceRunning(TUniqueOption option);
    // Builds the unique name of `name` for the scope into `uniqueName`; other
    // scope values leave it unchanged. True.
    bool createUniqueName(const QString &name, TUniqueOption option, QString &uniqueName);
    // No instance is searched for or stopped on this platform: false.
    bool searchAndQuitInstance();

    // Sends `message` to the running instance; true once it confirmed receipt
    // within `timeoutMs`.
    bool sendMessage(const QString &message, int timeoutMs, TUniqueOption option = eTrustee);
    // Whether this launcher holds the instance (isInstanceRunning answered false).
    bool isAdmitted() const;
    // Whether the admitted instance can receive messages.
    bool isListening() const;

signals:
    // A message of a later start arrived (in the thread that was admitted).
    void messageReceived(const QString &message);

private:
    QRecursiveMutex m_Mutex;
    std::unique_ptr<CQuorvexLauncherLinuxPrivate> m_Private;
};

#pragma once

#include "threading/CBasicThread.h"

#include <QPointer>

class CInvitationSender;

// The one-shot worker thread of the invitation sender: its run calls the
// sender's processJobs() and returns when the job loop ends.
class CInvitationSenderThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CInvitationSenderThread(QObject *parent = nullptr);
    // Stops a running thread before the members its run uses go away.
    ~CInvitationSenderThread() override;

    void setInvitationSender(CInvitationSender *sender);
    CInvitationSender *getInvitationSender() const;

protected:
    int runMethod() override;

private:
    QAtomicPointer<CInvitationSender> m_Sender;
};

#pragma once

#include "RegServerCom/CReciever.h"
#include "spaceWizard/IHostingSpaceRequest.h"

#include <memory>

// The program's side of a space on a hosting service: the registration client's receiver,
// asked in a one-shot worker thread this object owns.
class CHostingSpaceRequest : public IHostingSpaceRequest
{
    Q_OBJECT

public:
    explicit CHostingSpaceRequest(QObject *parent = nullptr);
    // The worker may still be asking the service (a cancelled request runs to its end): its
    // receiver outlives the thread.
    ~CHostingSpaceRequest() override;

    bool start(const SRequest &request) override;

private slots:
    void onThreadFinished();

private:
    CThreadedReceiverThread m_Thread;
    std::unique_ptr<CThreadedReceiver> m_Receiver;
};

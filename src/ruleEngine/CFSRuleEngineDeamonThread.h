#pragma once

#include "threading/CBasicThread.h"

// The rule engine's one event-loop thread: notifications and trigger jobs reach the engine here.
class CFSRuleEngineDeamonThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CFSRuleEngineDeamonThread(QObject *parent = nullptr);
    ~CFSRuleEngineDeamonThread() override;
};

#pragma once

#include "ReaderWriter/EventsAndMessages/IGuardedEmit.h"

// Asks the rule engine to run one cycle over what arrived since its last one. Travels to the
// engine's thread under the guarded hand-over.
class CFSRuleEngineJob : public IGuardedEmit
{
public:
    // -1: the rules fire until the agenda is empty.
    explicit CFSRuleEngineJob(long long runLimit = -1);
    ~CFSRuleEngineJob() override;

    CFSRuleEngineJob *copyEvent() override;

    long long getRunLimit() const { return m_RunLimit; }

private:
    CFSRuleEngineJob(const CFSRuleEngineJob &other);
    CFSRuleEngineJob &operator=(const CFSRuleEngineJob &) = delete;

    long long m_RunLimit;
};

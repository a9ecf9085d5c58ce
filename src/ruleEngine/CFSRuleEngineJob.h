#pragma once

#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"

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

    // What every trigger does: a new job without a limit, a guarded copy of it emitted through
    // `signal`, both of the trigger's references released (with no receiver both are freed).
    template <class Sender> static void emitNew(Sender *sender, void (Sender::*signal)(CFSRuleEngineJob *))
    {
        CFSRuleEngineJob *job = new CFSRuleEngineJob(-1);
        CGuardedHandOver::emitCopy(sender, signal, job);
        IGuardedEmit::deleteEvent(job);
    }

private:
    CFSRuleEngineJob(const CFSRuleEngineJob &other);
    CFSRuleEngineJob &operator=(const CFSRuleEngineJob &) = delete;

    long long m_RunLimit;
};

/*
 * Carries a run limit and duplicates itself, copying the guarded base part together with the
 * limit.
 */
#include "CFSRuleEngineJob.h"

CFSRuleEngineJob::CFSRuleEngineJob(long long runLimit)
    : m_RunLimit(runLimit)
{
}

CFSRuleEngineJob::CFSRuleEngineJob(const CFSRuleEngineJob &other)
    : IGuardedEmit(other)
    , m_RunLimit(other.m_RunLimit)
{
}

CFSRuleEngineJob::~CFSRuleEngineJob() { }

CFSRuleEngineJob *CFSRuleEngineJob::copyEvent()
{
    return new CFSRuleEngineJob(*this);
}

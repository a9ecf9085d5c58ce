/*
 * Passes a fixed flag and the thread's name to its base class.
 */
#include "CFSRuleEngineDeamonThread.h"

CFSRuleEngineDeamonThread::CFSRuleEngineDeamonThread(QObject *parent)
    : CBasicThread(true, parent, "CFSRuleEngineDeamonThread")
{
}

CFSRuleEngineDeamonThread::~CFSRuleEngineDeamonThread() { }

#include "IRegServerPoll.h"

#include <atomic>

namespace {
std::atomic<IRegServerPoll *> s_RegServerPoll {nullptr};
} // namespace

IRegServerPoll *IRegServerPoll::current()
{
    return s_RegServerPoll.load();
}

void IRegServerPoll::handIn(IRegServerPoll *maker)
{
    s_RegServerPoll.store(maker);
}

void IRegServerPoll::takeBack(IRegServerPoll *maker)
{
    IRegServerPoll *expected = maker;
    s_RegServerPoll.compare_exchange_strong(expected, nullptr);
}

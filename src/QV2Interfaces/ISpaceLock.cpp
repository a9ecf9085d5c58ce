#include "ISpaceLock.h"

#include <atomic>

namespace {
std::atomic<ISpaceLock *> s_SpaceLock {nullptr};
} // namespace

ISpaceLock *ISpaceLock::current()
{
    return s_SpaceLock.load();
}

void ISpaceLock::handIn(ISpaceLock *lock)
{
    s_SpaceLock.store(lock);
}

void ISpaceLock::takeBack(ISpaceLock *lock)
{
    ISpaceLock *expected = lock;
    s_SpaceLock.compare_exchange_strong(expected, nullptr);
}

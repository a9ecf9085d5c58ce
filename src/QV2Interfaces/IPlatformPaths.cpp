#include "IPlatformPaths.h"

#include <atomic>

namespace {
std::atomic<const IPlatformPaths *> s_Paths {nullptr};
} // namespace

const IPlatformPaths *IPlatformPaths::current()
{
    return s_Paths.load();
}

void IPlatformPaths::handIn(const IPlatformPaths *paths)
{
    s_Paths.store(paths);
}

void IPlatformPaths::takeBack(const IPlatformPaths *paths)
{
    const IPlatformPaths *expected = paths;
    s_Paths.compare_exchange_strong(expected, nullptr);
}

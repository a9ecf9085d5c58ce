#include "IApiHandlerRegistry.h"

#include <atomic>

namespace {
std::atomic<IApiHandlerRegistry *> s_Registry {nullptr};
} // namespace

IApiHandlerRegistry *IApiHandlerRegistry::current()
{
    return s_Registry.load();
}

void IApiHandlerRegistry::handIn(IApiHandlerRegistry *registry)
{
    s_Registry.store(registry);
}

void IApiHandlerRegistry::takeBack(IApiHandlerRegistry *registry)
{
    IApiHandlerRegistry *expected = registry;
    s_Registry.compare_exchange_strong(expected, nullptr);
}

#include "IWatcherControl.h"

#include <atomic>

namespace {
std::atomic<IWatcherControl *> s_Control {nullptr};
} // namespace

IWatcherControl *IWatcherControl::current()
{
    return s_Control.load();
}

void IWatcherControl::handIn(IWatcherControl *control)
{
    s_Control.store(control);
}

void IWatcherControl::takeBack(IWatcherControl *control)
{
    IWatcherControl *expected = control;
    s_Control.compare_exchange_strong(expected, nullptr);
}

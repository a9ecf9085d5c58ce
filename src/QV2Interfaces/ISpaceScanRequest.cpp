#include "ISpaceScanRequest.h"

#include <atomic>

namespace {
std::atomic<ISpaceScanRequest *> s_ScanRequest {nullptr};
} // namespace

ISpaceScanRequest *ISpaceScanRequest::current()
{
    return s_ScanRequest.load();
}

void ISpaceScanRequest::handIn(ISpaceScanRequest *request)
{
    s_ScanRequest.store(request);
}

void ISpaceScanRequest::takeBack(ISpaceScanRequest *request)
{
    ISpaceScanRequest *expected = request;
    s_ScanRequest.compare_exchange_strong(expected, nullptr);
}

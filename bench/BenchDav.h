#pragma once

// What the WebDAV benchmarks share: a private Apache mod_dav for the run, started in a temporary
// home of its own; a run without it measures nothing, so it stops there.
#include "TestSupport.h"
#include "UserHome.h"
#include "WebDavSupport.h"

#include <memory>

namespace BenchSupport {

inline void startBenchDav(std::unique_ptr<TestSupport::TempDir> &dir, std::unique_ptr<CApacheDav> &apache)
{
    dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*dir);
    apache.reset(new CApacheDav);
    if (!apache->start())
        qFatal("apache did not start: %s", qPrintable(apache->errorText()));
}

} // namespace BenchSupport

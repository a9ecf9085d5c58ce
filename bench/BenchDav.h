#pragma once

// What the WebDAV benchmarks share: a private Apache mod_dav for the run, started in a temporary
// home of its own; a run without it measures nothing, so it stops there.
#include "TestSupport.h"
#include "UserHome.h"
#include "WebDavSupport.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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

// The main of a WebDAV bench: warnings and worse only, since a debug line per request would be
// timed with the requests.
inline int runQuietBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QVLogGate::setLevel(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

} // namespace BenchSupport

#pragma once

// The shared frame of the archive manager tests: archive jobs run in a one-shot thread of the
// kind the program runs them in, so that their stop test (is this thread still running?) holds.

#include <functional>

namespace ArchiveManagerTest {

// Runs work in a fresh "CArchiveCacheWorkerThread" and waits for it to end; false when the thread
// did not start or did not end within two minutes.
bool runInWorkerThread(const std::function<void()> &work);

} // namespace ArchiveManagerTest

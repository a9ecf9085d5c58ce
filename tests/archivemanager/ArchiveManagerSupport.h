#pragma once

// The shared frame of the archive manager tests: archive jobs run in a one-shot thread of the
// kind the program runs them in, so that their stop test (is this thread still running?) holds.

#include <QString>

#include <functional>

#include <sys/types.h>

namespace ArchiveManagerTest {

// Runs work in a fresh "CArchiveCacheWorkerThread" and waits for it to end; false when the thread
// did not start or did not end within two minutes.
bool runInWorkerThread(const std::function<void()> &work);

// The device of the file system path lies on; 0 when it cannot be read.
dev_t deviceOf(const QString &path);

} // namespace ArchiveManagerTest

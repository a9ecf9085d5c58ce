#pragma once

#include "threading/CBasicThread.h"

// The watcher module's one event-loop thread: it holds the watcher and, through it, every space's
// watcher. A space has no thread of its own.
class CWatcherDeamonThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CWatcherDeamonThread(QObject *parent = nullptr);
    ~CWatcherDeamonThread() override;
};

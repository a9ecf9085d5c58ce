#pragma once

#include "watcher/CFSWatcher.h"

// The per-space watcher of this platform. The daemon watches the space folder (the watcher module
// sends it the watch path); this object opens no event source of its own. Observation is a gate:
// notifications pass only while the space is observed, and each one goes straight to
// signalNotification (the one-notification cache is not used).
class CFSWatcherLinux : public CFSWatcher
{
    Q_OBJECT

public:
    // filterManager: see CFSWatcher; null takes the program's filter manager.
    CFSWatcherLinux(QObject *parent, const CWatcher *watcher, CFileSystemFilter *filterManager = nullptr);
    CFSWatcherLinux(QObject *parent, const CWatcher *watcher, const CWatcherSettings &settings,
        CFileSystemFilter *filterManager = nullptr);
    ~CFSWatcherLinux() override;

    int runObservation() override;
    void stopObservation() override;
    void cleanUpRessources() override;
    void processNotification(CFSNotification *notification) override;

    bool isObserving() const { return m_IsObserving; }

private:
    bool m_IsObserving;
};

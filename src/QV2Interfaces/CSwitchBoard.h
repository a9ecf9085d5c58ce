#pragma once

#include "threading/CSingleton.h"

#include <QObject>

// Program-wide relay between components that do not know each other. A
// component that feeds a signal connects its own signal of the same name to
// the switchboard's (signal to signal); a receiver connects the switchboard's
// signal to its slot. Nobody emits these signals directly.
class CSwitchBoard : public QObject, public CSingleton<CSwitchBoard>
{
    Q_OBJECT
    friend class CSingleton<CSwitchBoard>;

signals:
    // The user asked to synchronise now (true from the sync button).
    void doSyncNow(bool);
    // The log poller finished a sync-now request.
    void doSyncNowDone();
    // The log poller needs a new balanced registration server.
    void doGetNewBalancedRegServerURL();

private:
    CSwitchBoard();
};

#pragma once

#include <QString>

// What the socket API's side of the file-system events daemon asks of the watchers and of the
// daemon's controller, both of which lie above it: the watch list sent again (after commands a
// full queue dropped) and the daemon brought up when its channel went and the daemon with it.
// The supervisor hands itself in when it is made and takes itself back when it goes; without one
// neither happens (the next login of the channel announces the watch list all the same).
class IWatcherControl
{
public:
    virtual ~IWatcherControl() = default;

    // Every watched folder announced to the daemon again; safe from any thread.
    virtual void resendWatchList() = 0;
    // Starts the daemon when it does not run, without waiting for it; safe from any thread.
    virtual void startDaemonIfDown() = 0;
    // Whether the daemon runs and listens at `socketPath` (made in its current run); safe from
    // any thread.
    virtual bool isDaemonListening(const QString &socketPath) = 0;

    // The one in force, or null; safe from any thread.
    static IWatcherControl *current();
    // Hands one in (null takes it back); takeBack() forgets it only if it is still `control`.
    static void handIn(IWatcherControl *control);
    static void takeBack(IWatcherControl *control);
};

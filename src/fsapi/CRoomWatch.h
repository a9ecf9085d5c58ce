#pragma once

#include "CDiskFull.h"

#include <QObject>
#include <QTimer>

// Waits for room where a road met the full disk, so that the road goes on once there is room and
// not after a fixed pause: it looks at each file system where the road stopped
// (CDiskFull::hasRoomAgain: the least room one of its held writes wanted, an inode, and a small
// probe write for a quota) on a short back-off that doubles up to a cap, and at once when any road
// of the process writes again after a full disk (CDiskFull::doRoomNoticed). Room on one file
// system ends the watch (CDiskFull::waitsForRoom tells which of them had it); a write elsewhere is
// no room here. Room that a look saw but that did not hold (the road met the full
// disk again before it wrote) doubles the cap, up to cLongestLookMs, until the road writes. Lives in
// the thread of its owner, which must run an event loop.
class CRoomWatch : public QObject
{
    Q_OBJECT

public:
    static const int cFirstLookMs = 200;
    static const int cLastLookMs = 5000;
    // The cap after tries that found the full disk again although room was seen.
    static const int cLongestLookMs = 60000;

    explicit CRoomWatch(CDiskFull::ERoad road, QObject *parent = nullptr);

    // Waits for room (nothing to wait for when the road is not full: doRoom comes at once, queued).
    // A road that met the full disk again after room was seen waits a longer step: the back-off
    // begins anew only after stop().
    void watch();
    // Goes on waiting right after room was seen on one file system, for the others that still
    // wait: no longer step, since nothing failed again.
    void keepWatching();
    // The road wrote, or has nothing left to write: no more looks, and the next watch begins with
    // the shortest step.
    void stop();
    bool isWatching() const { return m_Watching; }
    // The wait before the next look while watching (tests).
    int lookStepMs() const { return m_Timer.isActive() ? m_Timer.interval() : 0; }
    // The steps of the back-off (tests make them long, to see what else ends the wait).
    // `longestMs`: the cap after room that did not hold.
    void setLookSteps(int firstMs, int lastMs, int longestMs = cLongestLookMs);

signals:
    // There is room (seen by a look, or told by a road that wrote): the road may try again. Once
    // per watch.
    void doRoom();
    // A look at the free space and whether it found room.
    void doLooked(bool room);

private slots:
    void onLook();
    void onRoomNoticed();

private:
    void arm();
    void roomIsThere();
    // Looks at every place where the road waits; true when one has room (or none is left).
    bool look(bool &full);

    const CDiskFull::ERoad m_Road;
    QTimer m_Timer;
    bool m_Watching = false;
    int m_FirstMs = cFirstLookMs;
    int m_LastMs = cLastLookMs;
    int m_LongestMs = cLongestLookMs;
    int m_StepMs = cFirstLookMs;
    // The cap of the step now: the last step, longer after room that did not hold.
    int m_CapMs = cLastLookMs;
    // The last watch ended with room its own look saw: a watch that follows it without stop()
    // tried in vain.
    bool m_RoomSeen = false;
};

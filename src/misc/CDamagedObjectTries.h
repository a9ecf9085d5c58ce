#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// How often a depot object that arrived damaged (a log slot that cannot be read, a message
// package the reader refuses) is fetched again before it is given up. It may have been read while
// it was being written, so it is fetched a few times with a growing pause; then it is given up
// for good, and the caller tells the person once. Keys are the caller's ("<space>:<position>");
// "now" is the caller's monotonic clock, so nothing here waits. Any thread may call it (one
// object may outlive the worker that uses it, and be handed to the next).
class CDamagedObjectTries
{
public:
    static constexpr int cDefaultFetches = 3;
    static constexpr qint64 cDefaultFirstPauseMs = 2000;
    static constexpr qint64 cDefaultMaxPauseMs = 30000;
    // Objects followed at once: a depot full of damage cannot make the table grow without bound
    // (the oldest goes, and is at worst fetched its few times again).
    static constexpr int cMaxKeys = 1024;

    enum EVerdict
    {
        eFetchAgain = 0,
        eGiveUp = 1
    };

    explicit CDamagedObjectTries(int fetches = cDefaultFetches, qint64 firstPauseMs = cDefaultFirstPauseMs,
        qint64 maxPauseMs = cDefaultMaxPauseMs);

    // One fetch of `key` arrived damaged at `now`: eFetchAgain with the pause before the next
    // fetch in `pauseMs`, or eGiveUp once it arrived damaged `fetches` times (the key is
    // forgotten then).
    EVerdict noteDamaged(const QString &key, qint64 now, qint64 &pauseMs);
    // The damaged fetches noted for `key` so far.
    int fetches(const QString &key) const;
    // Whether the pause after the last damaged fetch of `key` is over (true for an unknown key).
    bool due(const QString &key, qint64 now) const;
    // The object arrived sound, or went: nothing is kept of it.
    void forget(const QString &key);
    // Forgets every key that starts with `prefix` (a space that went).
    void forgetPrefix(const QString &prefix);
    int size() const;
    int maxFetches() const { return m_Fetches; }

private:
    struct SObject
    {
        int fetches = 0;
        qint64 dueAt = 0;
        qint64 firstAt = 0;
    };
    int m_Fetches;
    qint64 m_FirstPauseMs;
    qint64 m_MaxPauseMs;
    mutable QMutex m_Lock;
    QHash<QString, SObject> m_Objects;
};

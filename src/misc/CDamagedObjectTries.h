#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// How often a depot object that arrived damaged (a log slot that cannot be read, a message
// package the reader refuses, a blob of a version) is fetched again before it is given up. It may
// have been read while it was being written, so it is fetched a few times with a growing pause;
// then it is given up, and the caller tells the person once. What is kept of a given-up object is
// the caller's choice: a log slot is passed and never read again, so it is forgotten; a blob's
// version may still be asked for by whoever meets it later, so its given-up state is kept and each
// of them sees it given up (the version is flagged corrupted once). Keys are the caller's
// ("<space>:<position>", "<space>:<version>"); "now" is the caller's monotonic clock, so nothing
// here waits. Any thread may call it (one object may outlive the worker that uses it, and be
// handed to the next).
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

    // What is kept of an object once it is given up.
    enum EGivenUp
    {
        // Nothing: the caller never fetches it again.
        eForgetGivenUp = 0,
        // Its count, at the bound, and the pause after its last damaged fetch, until forget():
        // every later damaged fetch of it is given up again at once.
        eKeepGivenUp = 1
    };

    explicit CDamagedObjectTries(int fetches = cDefaultFetches, qint64 firstPauseMs = cDefaultFirstPauseMs,
        qint64 maxPauseMs = cDefaultMaxPauseMs, EGivenUp givenUp = eForgetGivenUp, int maxKeys = cMaxKeys);

    // The monotonic clock, in ms, for callers that have none of their own.
    static qint64 nowMs();

    // One fetch of `key` arrived damaged at `now`: eFetchAgain with the pause before the next
    // fetch in `pauseMs`, or eGiveUp (`pauseMs` 0) once it arrived damaged `fetches` times.
    // `counted`, where given, receives the damaged fetches counted so far, this one included.
    EVerdict noteDamaged(const QString &key, qint64 now, qint64 &pauseMs, int *counted = nullptr);
    // The damaged fetches noted for `key` so far (never more than maxFetches()).
    int fetches(const QString &key) const;
    // Whether `key` is given up and kept so (eKeepGivenUp).
    bool isGivenUp(const QString &key) const;
    // Whether the pause after the last damaged fetch of `key` is over (true for an unknown key).
    bool due(const QString &key, qint64 now) const;
    // How long a fetch of `key` still waits at `now` (0: it may start).
    qint64 waitBeforeFetch(const QString &key, qint64 now) const;
    // The pause after the `fetches`-th damaged fetch: doubling from the first up to the cap (0
    // for none).
    qint64 pauseAfter(int fetches) const;
    // The same for any first pause and cap (the slow looks at what was given up count on it).
    static qint64 doublingPause(int fetches, qint64 firstPauseMs, qint64 maxPauseMs);
    // The object arrived sound, or went, or is settled: nothing is kept of it.
    void forget(const QString &key);
    // Forgets every key that starts with `prefix` (a space that went).
    void forgetPrefix(const QString &prefix);
    void clear();
    int size() const;
    int maxFetches() const { return m_Fetches; }
    int maxKeys() const { return m_MaxKeys; }
    EGivenUp givenUpMode() const { return m_GivenUp; }

private:
    struct SObject
    {
        int fetches = 0;
        qint64 dueAt = 0;
        qint64 firstAt = 0;
    };
    const int m_Fetches;
    const qint64 m_FirstPauseMs;
    const qint64 m_MaxPauseMs;
    const EGivenUp m_GivenUp;
    const int m_MaxKeys;
    mutable QMutex m_Lock;
    QHash<QString, SObject> m_Objects;
};

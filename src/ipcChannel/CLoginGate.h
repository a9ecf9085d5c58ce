#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CSocketBase;

// The pauses of CLoginGate, in milliseconds.
struct TLoginGatePolicy
{
    qint64 firstDelayMs = 250;
    qint64 maxDelayMs = 4000;
    qint64 forgetAfterMs = 15 * 60 * 1000;
    int maxPeers = 4096;
    // Failed logins of everybody but our own user, all together: at most this many in a window.
    int strangerFailuresPerWindow = 30;
    qint64 strangerWindowMs = 60 * 1000;
    // Our own user; -1: the effective user of this process.
    qint64 ownUserId = -1;
};

// Slows login guessing on a channel server. Every failed login of a peer doubles the pause
// before that peer's next attempt is answered, up to a cap; a successful login clears it, and a
// peer that stays quiet long enough is forgotten. A peer is a user, never an address: the user
// id at the other end of a local socket, and for a TCP peer on this machine the owner of its
// socket, whatever loopback address it chose. Every other local user is one peer, "strangers",
// and so is a loopback peer whose owner cannot be told; a peer on another machine is its
// address. The failed logins of all peers but our own user together are bounded per window as
// well, so that no choice of addresses buys more guesses, and none of that slows our own user.
// Frames of channels that have not logged in pass `admit`: one that has to wait is kept, in
// order with its channel's later frames, and handed back through `released` once its time has
// come. Times are milliseconds of a monotonic clock, which tests may replace.
class CLoginGate : public QObject
{
    Q_OBJECT

public:
    typedef TLoginGatePolicy TPolicy;
    // Frames a channel may have waiting; a peer that keeps writing before its answer is ended.
    static const int cMaxHeldPerChannel = 4;
    typedef std::function<qint64()> TClock;
    // The owner of the socket at the other end of a TCP connection (our end first); -1 unknown.
    typedef std::function<qint64(const QHostAddress &, quint16, const QHostAddress &, quint16)> TUidLookup;
    static const char *const cStrangers;

    explicit CLoginGate(
        const TPolicy &policy = TPolicy(), const TClock &clock = TClock(), QObject *parent = nullptr);

    // Replaces the look-up of a TCP peer's owner (tests); an empty one restores the system's.
    void setUidLookup(const TUidLookup &lookup);
    // The peer a connected socket stands for.
    QString peerOf(CSocketBase *socket) const;
    // The peer of a local socket: its user.
    static QString localPeerOf(CSocketBase *socket);
    // The peer our own user is.
    QString ownPeer() const;
    bool isOwnPeer(const QString &peer) const { return peer == ownPeer(); }

    qint64 now() const;
    // How long the peer's next attempt still has to wait at `now`; 0 when it may be answered.
    qint64 delayBefore(const QString &peer, qint64 now) const;
    void recordFailure(const QString &peer, qint64 now);
    void recordSuccess(const QString &peer);
    // The outcome of a frame answered before the login: a login opens the peer's gate, anything
    // else counts as a failed try (now).
    void recordOutcome(const QString &peer, bool loggedIn)
    {
        if (loggedIn)
            recordSuccess(peer);
        else
            recordFailure(peer, now());
    }
    int failures(const QString &peer, qint64 now) const;

    // Whether the frame may be answered now; otherwise it is kept and comes back through
    // `released`. A frame that `mayWait` not (a keep-alive) waits only behind earlier frames
    // of its channel.
    bool admit(quint32 channelID, const QString &peer, const QByteArray &frame, bool mayWait = true);
    // Drops what a channel that ended still had waiting.
    void forget(quint32 channelID);
    int heldCount() const { return m_Held.size(); }
    int heldFor(quint32 channelID) const;

public slots:
    // Hands back every kept frame whose time has come, then waits for the next one.
    void releaseDue();

signals:
    void released(quint32 channelID, const QByteArray &frame);

private:
    struct TPeer
    {
        int failures;
        qint64 lastFailure;
    };
    struct THeld
    {
        quint32 channelID;
        QString peer;
        QByteArray frame;
        bool mayWait;
    };

    bool isStale(const TPeer &peer, qint64 now) const;
    // How long a peer other than our own user still waits for the shared window.
    qint64 strangerDelay(qint64 now) const;
    void arm();

    TPolicy m_Policy;
    TClock m_Clock;
    TUidLookup m_UidLookup;
    // Times of the latest failed logins of peers other than our own user, oldest first.
    QList<qint64> m_StrangerFailures;
    QElapsedTimer m_Elapsed;
    QHash<QString, TPeer> m_Peers;
    QList<THeld> m_Held;
    QTimer m_Timer;
};

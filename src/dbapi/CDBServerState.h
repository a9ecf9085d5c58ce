#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// Whether the program's database server answers, as its connections and the server watch see it.
//
// A connection whose reopen fails reports the server unreachable; the first report of a spell
// wakes the server watch (doServerUnreachable). A connection that reopens afterwards, or the
// watch's probe, reports it answering again: the spell ends (doServerAnswering), the answer count
// goes up, and every connection that waits out its reopen back-off tries again at its next use.
// Modules that put work aside for want of a server take it up again on doServerAnswering.
//
// The server watch alone says when the server is down for the person (it is restarted then) and
// when it is back (doServerDown, doServerBack).
class CDBServerState : public QObject
{
    Q_OBJECT

public:
    // The one object of the process; it lives in the thread of the application object, so that
    // its signals reach the windows whatever thread reports.
    static CDBServerState *instance();

    // Any thread. A connection could not reach the server.
    void noteUnreachable(const QString &connectionName, const QString &why);
    // Any thread. A connection reached the server (again), or the watch's probe did.
    void noteAnswering();
    bool isUnreachable() const { return m_Unreachable.load(); }
    // How often a spell of an unreachable server ended.
    quint64 answerCount() const { return m_Answers.load(); }

    // The server watch: the server is gone and being started again (true), or answers again.
    void setDown(bool down);
    bool isDown() const { return m_Down.load(); }

    // Forgets every state (tests begin each case with none).
    void resetForTests();

signals:
    void doServerUnreachable();
    void doServerAnswering();
    void doServerDown();
    void doServerBack();

private:
    CDBServerState();

    std::atomic<bool> m_Unreachable {false};
    std::atomic<bool> m_Down {false};
    std::atomic<quint64> m_Answers {0};
};

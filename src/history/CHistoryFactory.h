#pragma once

#include <QMutex>
#include <QSet>

// Turns events into history entries: the least the program needs until the history is built. It
// keeps the active spaces and its ended mark; it writes no history yet.
class CHistoryFactory
{
public:
    CHistoryFactory();
    ~CHistoryFactory();

    void addActiveSpace(quint32 spaceId);
    bool isActiveSpace(quint32 spaceId) const;
    // Marks the factory ended and drops its history database.
    void endDataBase();
    bool isEnded() const;

private:
    mutable QMutex m_Mutex;
    QSet<quint32> m_ActiveSpaces;
    bool m_Ended;
};

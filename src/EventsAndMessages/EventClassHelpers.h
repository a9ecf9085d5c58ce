/*
 * Generates the repeated members of event classes and supplies the list functions they use. The
 * identity and copy macros expand to member definitions outside the class, so the class must
 * declare those members and each expansion belongs in a single source file. The id list macro
 * instead goes inside a class body; it ends in a protected section, so whatever follows it there
 * is protected until the next access label. Its adders and setters go through addUnique and
 * addAllUnique, but its getters hand out modifiable references, and a change made through these
 * bypasses the check for duplicates.
 */
#pragma once

#include <QList>
#include <QMutexLocker>
#include <QStringList>
#include <QVariant>

// Pieces every concrete event class repeats: its identity and its copy, which holds
// the source's lock while the copy constructors of all class levels run.

#define QV_EVENT_IDENTITY(Class, TypeID, Version)                                                            \
    unsigned char Class::getClassTypeID() const                                                              \
    {                                                                                                        \
        return (TypeID);                                                                                     \
    }                                                                                                        \
    unsigned int Class::getClassVersion() const                                                              \
    {                                                                                                        \
        return (Version);                                                                                    \
    }

// The new object is complete before the locker leaves scope, so a thread that changes the source
// under m_Lock cannot leave the copy with half of its change. The lock covers only writers that
// take it too: the id list members do not, so their caller has to hold it when another thread may
// copy the event. A copy constructor that locks the source's m_Lock again would deadlock unless
// that mutex is recursive. The caller owns the returned object, and ResultType must be Class or a
// base its pointer converts to.
#define QV_EVENT_COPY(Class, ResultType)                                                                     \
    ResultType *Class::copyEvent()                                                                           \
    {                                                                                                        \
        QMutexLocker lock(&m_Lock);                                                                          \
        return new Class(*this);                                                                             \
    }

namespace EventLists {

// Id lists hold each id once, in first-added order.
template <class List, class Value> inline void addUnique(List &list, const Value &value)
{
    // Only the new value is checked: adding 3 to 3, 5 changes nothing, adding 7 gives 3, 5, 7, and
    // duplicates already in the list stay. The search is linear, so filling a list costs quadratic
    // time in its length.
    if (!list.contains(value))
        list.append(value);
}

// Merges and does not replace: 3, 5 merged with 5, 7, 7 gives 3, 5, 7. The generated setters
// therefore keep earlier ids, and a caller that wants only the new local ids must call the reset
// first. Empty input leaves the list as it was.
template <class List> inline void addAllUnique(List &list, const List &values)
{
    // Passing the list itself as the values is harmless, since each id is found, nothing is
    // appended and the iteration stays valid.
    for (const auto &value : values)
        addUnique(list, value);
}

// Local id lists go to the XML serialiser as variant lists of unsigned ints.
inline QVariantList toVariantList(const QList<unsigned int> &ids)
{
    QVariantList list;
    // The final size is known, so one allocation is enough; order and any duplicates carry over
    // unchanged.
    list.reserve(ids.size());
    for (unsigned int id : ids)
        list.append(QVariant(id));
    return list;
}

} // namespace EventLists

// A pair of id lists of a version event (local ids, valid only here, and global
// ids): the getters answer the lists themselves, adders and setters add each id
// once, reset empties the local list. None takes the event's lock.
#define QV_VERSION_ID_LISTS(Name)                                                                            \
public:                                                                                                      \
    QList<unsigned int> &get##Name##LocalIDs()                                                               \
    {                                                                                                        \
        return m_##Name##LocalIDs;                                                                           \
    }                                                                                                        \
    QStringList &get##Name##GlobalIDs()                                                                      \
    {                                                                                                        \
        return m_##Name##GlobalIDs;                                                                          \
    }                                                                                                        \
    void add##Name##LocalID(unsigned int id)                                                                 \
    {                                                                                                        \
        EventLists::addUnique(m_##Name##LocalIDs, id);                                                       \
    }                                                                                                        \
    void add##Name##GlobalID(const QString &id)                                                              \
    {                                                                                                        \
        EventLists::addUnique(m_##Name##GlobalIDs, id);                                                      \
    }                                                                                                        \
    void set##Name##LocalIDs(const QList<unsigned int> &ids)                                                 \
    {                                                                                                        \
        EventLists::addAllUnique(m_##Name##LocalIDs, ids);                                                   \
    }                                                                                                        \
    void set##Name##GlobalIDs(const QStringList &ids)                                                        \
    {                                                                                                        \
        EventLists::addAllUnique(m_##Name##GlobalIDs, ids);                                                  \
    }                                                                                                        \
    void reset##Name##LocalIDs()                                                                             \
    {                                                                                                        \
        m_##Name##LocalIDs.clear();                                                                          \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    QList<unsigned int> m_##Name##LocalIDs;                                                                  \
    QStringList m_##Name##GlobalIDs;

#pragma once

#include "threading/CSingleton.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <functional>

// Makes new objects of a root class by a small integer prototype id; one
// factory per root class. Each root's factory lists its prototypes in its
// constructor (a specialisation beside the root's protocols). The least the
// program needs until the transfer framework is built.
template <class Root, bool Threaded>
class CPrototypeFactory : public CSingleton<CPrototypeFactory<Root, Threaded>>
{
    friend class CSingleton<CPrototypeFactory<Root, Threaded>>;

public:
    typedef std::function<Root *()> TMaker;

    // A new object for the id, owned by the caller; null when the id is unknown.
    Root *make(int id) const
    {
        QMutexLocker locker(&m_Mutex);
        const auto it = m_Makers.constFind(id);
        if (it == m_Makers.constEnd() || !it.value())
            return nullptr;
        return it.value()();
    }

    bool hasPrototype(int id) const
    {
        QMutexLocker locker(&m_Mutex);
        return m_Makers.contains(id);
    }

    void registerPrototype(int id, TMaker maker)
    {
        QMutexLocker locker(&m_Mutex);
        m_Makers.insert(id, std::move(maker));
    }

private:
    CPrototypeFactory();

    mutable QMutex m_Mutex;
    QMap<int, TMaker> m_Makers;
};

class AProtocol;
// Lists the physical protocols that exist (CPrototypeFactoryProtocols.cpp).
template <> CPrototypeFactory<AProtocol, false>::CPrototypeFactory();

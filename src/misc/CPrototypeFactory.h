#pragma once

#include "misc/CPrototype.h"
#include "threading/CSingleton.h"
#include "threading/QVAssert.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>

// Makes new objects of a root class by a small integer id; one factory per
// root class. The factory of a root lists the classes of that root in its
// constructor (a specialisation beside the classes, declared in the root's
// header), which is what keeps those classes linked in wherever the factory
// is used. The prototypes live until the process ends.
template <class Root, bool Threaded>
class CPrototypeFactory : public CSingleton<CPrototypeFactory<Root, Threaded>>
{
    friend class CSingleton<CPrototypeFactory<Root, Threaded>>;

public:
    // Takes ownership of the prototype. A null prototype or an id already taken is a programming error.
    bool registerPrototype(int key, Root *prototype)
    {
        if (!prototype)
            qvThrowAssert("prototype", __FILE__, __LINE__);
        QMutexLocker locker(&m_Mutex);
        if (m_Prototypes.contains(key)) {
            locker.unlock();
            delete prototype;
            qvThrowAssert("!m_Prototypes.contains(key)", __FILE__, __LINE__);
        }
        m_Prototypes.insert(key, prototype);
        return true;
    }

    // Removes and deletes the prototype of the id.
    bool unregisterPrototype(int key)
    {
        QMutexLocker locker(&m_Mutex);
        if (!m_Prototypes.contains(key))
            qvThrowAssert("m_Prototypes.contains(key)", __FILE__, __LINE__);
        Root *prototype = m_Prototypes.take(key);
        locker.unlock();
        if (!prototype)
            qvThrowAssert("prototype", __FILE__, __LINE__);
        delete prototype;
        return true;
    }

    // A new, initialised object of the class registered under the id, owned by the
    // caller; null when the id is unknown or memory is exhausted. An object whose
    // set-up failed is logged and returned all the same (the caller sees isInitialized()).
    Root *make(int key) const
    {
        QMutexLocker locker(&m_Mutex);
        const auto it = m_Prototypes.constFind(key);
        if (it == m_Prototypes.constEnd()) {
            locker.unlock();
            qvPrintAssert("false", __FILE__, __LINE__);
            return nullptr;
        }
        const Root *prototype = it.value();
        if (!prototype) {
            locker.unlock();
            qvPrintAssert("prototype", __FILE__, __LINE__);
            return nullptr;
        }
        Policy::SafeCloneableBase *made = prototype->doNewInstance();
        locker.unlock();
        Root *newInstance = dynamic_cast<Root *>(made);
        if (!newInstance) {
            delete made;
            qvPrintAssert("newInstance", __FILE__, __LINE__);
            return nullptr;
        }
        newInstance->doInitialize();
        if (!newInstance->isInitialized())
            qvPrintAssert("newInstance->isInitialized()", __FILE__, __LINE__);
        return newInstance;
    }

    bool hasPrototype(int key) const
    {
        QMutexLocker locker(&m_Mutex);
        return m_Prototypes.contains(key);
    }

    // Registers a never-initialised prototype of T under its id.
    template <class T> void add() { registerPrototype(T::cPrototypeId, new T); }

private:
    CPrototypeFactory();
    ~CPrototypeFactory() override = default;

    mutable QMutex m_Mutex;
    QMap<int, Root *> m_Prototypes;
};

#pragma once

#include <QMutex>
#include <QMutexLocker>

#include "misc/PolicySafeCloneable.h"

// Objects made by id: a factory keeps one never-used prototype per concrete
// class and hands out new instances of the prototype's class.
class APrototypeBase : public Policy::SafeCloneableBase
{
public:
    virtual bool isInitialized() const = 0;
    // Runs initialize() once per object; instances of one class initialise one at a time.
    virtual void doInitialize() = 0;
    virtual void doFinalize() = 0;
    // The id the class is registered under in its root's factory.
    virtual int getPrototypeType() const = 0;
    // The concrete class's own set-up (connections, helpers); false when it failed.
    virtual bool initialize() = 0;
    virtual void finalize() = 0;
};

// The base a concrete class T derives from: T is registered under Id in the
// factory of Root and extends Base (Base is Root except for a class that
// extends another concrete class). Registration is explicit, through the
// root factory's list of its classes (see CPrototypeFactory), so it also
// holds when the classes come from static libraries that nothing else
// references.
template <class T, int Id, class Base, class Root> class CPrototype : public Policy::SafeCloneable<T, Base>
{
public:
    static constexpr int cPrototypeId = Id;

    CPrototype() = default;
    // A clone starts uninitialised, like a new instance.
    CPrototype(const CPrototype &other)
        : Policy::SafeCloneable<T, Base>(other)
    {
    }

    int getPrototypeType() const override { return Id; }
    bool isInitialized() const override { return m_Initialized; }

    void doInitialize() override
    {
        if (m_Initialized)
            return;
        QMutexLocker locker(&classMutex());
        if (!m_Initialized)
            m_Initialized = this->initialize();
    }

    void doFinalize() override { this->finalize(); }

private:
    CPrototype &operator=(const CPrototype &) = delete;

    // One per instantiation, shared by all objects of the class.
    static QMutex &classMutex()
    {
        static QMutex mutex;
        return mutex;
    }

    bool m_Initialized = false;
};

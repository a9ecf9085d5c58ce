#pragma once

#include <atomic>

// The one implementation a higher layer hands in to a lower one at start-up (ISpaceLock and its
// kind): readable from any thread; takeBack() forgets it only if it is still the one handed in.
template <typename T> class CHandInSlot
{
public:
    T *current() const { return m_Current.load(); }
    void handIn(T *item) { m_Current.store(item); }
    void takeBack(T *item)
    {
        T *expected = item;
        m_Current.compare_exchange_strong(expected, nullptr);
    }

private:
    std::atomic<T *> m_Current {nullptr};
};

// Defines Class::current(), handIn() and takeBack() over a slot of their own. `Pointee` is the
// type the three pass (the class, or the class made const).
#define QV_DEFINE_HAND_IN(Class, Pointee)                                                                    \
    namespace {                                                                                              \
    CHandInSlot<Pointee> s_##Class##Slot;                                                                    \
    }                                                                                                        \
    Pointee *Class::current()                                                                                \
    {                                                                                                        \
        return s_##Class##Slot.current();                                                                    \
    }                                                                                                        \
    void Class::handIn(Pointee *item)                                                                        \
    {                                                                                                        \
        s_##Class##Slot.handIn(item);                                                                        \
    }                                                                                                        \
    void Class::takeBack(Pointee *item)                                                                      \
    {                                                                                                        \
        s_##Class##Slot.takeBack(item);                                                                      \
    }

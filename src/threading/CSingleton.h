#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

// The one process-wide object of a service class T, which derives from this
// template (usually as its second base after QObject). Created on first use,
// from any thread, and never destroyed by the template. T must be
// default-constructible (a private constructor with this template as friend
// will do).
template <class T> class CSingleton
{
public:
    // Only the instance itself clears the pointer: a further object of a class
    // derived from T (which has this base too) is not the instance.
    virtual ~CSingleton()
    {
        T *current = s_Instance.load(std::memory_order_acquire);
        if (current && static_cast<CSingleton *>(current) == this)
            s_Instance.store(nullptr, std::memory_order_release);
    }

    // Never null. Many threads calling at once get the same object; the object
    // is fully constructed before any of them sees it.
    static T *instance()
    {
        T *current = s_Instance.load(std::memory_order_acquire);
        if (current)
            return current;
        QMutex &mutex = creationMutex();
        QMutexLocker locker(&mutex);
        current = s_Instance.load(std::memory_order_relaxed);
        if (!current) {
            current = new T;
            s_Instance.store(current, std::memory_order_release);
        }
        return current;
    }

protected:
    CSingleton() = default;
    CSingleton(const CSingleton &) = delete;
    CSingleton &operator=(const CSingleton &) = delete;

    static inline std::atomic<T *> s_Instance {nullptr};

private:
    // Created on first use (thread-safe local static), destroyed at process
    // end. Not recursive: a T whose constructor asks for its own instance is
    // a bug, and a recursive lock would hand it a null object instead.
    static QMutex &creationMutex()
    {
        static QMutex mutex;
        return mutex;
    }
};

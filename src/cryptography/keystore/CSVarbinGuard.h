#pragma once

#include "CSVarbin.h"

// Frees a key-store buffer when it goes out of scope unless it is released:
// the buffers themselves are plain values that free nothing on their own.
template <typename T> class CSVarbinGuard
{
public:
    CSVarbinGuard() { }
    explicit CSVarbinGuard(const T &value)
        : m_Value(value)
    {
    }
    ~CSVarbinGuard() { m_Value.setNull(); }

    T &operator*() { return m_Value; }
    T *operator->() { return &m_Value; }
    const T &get() const { return m_Value; }
    void reset(const T &value)
    {
        m_Value.setNull();
        m_Value = value;
    }
    // Hands the buffer out; the guard is empty afterwards.
    T release()
    {
        T out = m_Value;
        m_Value = T();
        return out;
    }

private:
    CSVarbinGuard(const CSVarbinGuard &) = delete;
    CSVarbinGuard &operator=(const CSVarbinGuard &) = delete;

    T m_Value;
};

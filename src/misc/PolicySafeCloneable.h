#pragma once

#include <new>

namespace Policy {

// Root of the records that copy themselves polymorphically: a holder of a base
// pointer gets a heap copy, or an empty twin, of the record's dynamic class.
class SafeCloneableBase
{
public:
    virtual ~SafeCloneableBase() { }
    // A new heap copy of this object; null when memory is exhausted.
    virtual SafeCloneableBase *doClone() const = 0;
    // A new, default-constructed object of the same class; null when memory is exhausted.
    virtual SafeCloneableBase *doNewInstance() const = 0;
};

// Implements the two copies for the concrete class T, which derives from this
// template with itself and its base B as parameters. T is not complete where
// the template is instantiated, so the virtual copies answer B; clone() and
// newInstance() give the same objects typed as T.
template <typename T, typename B> class SafeCloneable : public B
{
public:
    SafeCloneable() { }
    SafeCloneable(const SafeCloneable &other)
        : B(other)
    {
    }
    ~SafeCloneable() override { }

    B *doClone() const override { return new (std::nothrow) T(static_cast<const T &>(*this)); }
    B *doNewInstance() const override { return new (std::nothrow) T(); }

    T *clone() const { return static_cast<T *>(doClone()); }
    T *newInstance() const { return static_cast<T *>(doNewInstance()); }

protected:
    SafeCloneable &operator=(const SafeCloneable &other)
    {
        B::operator=(other);
        return *this;
    }
};

} // namespace Policy

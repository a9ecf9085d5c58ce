#pragma once

// A boolean test that cannot be mistaken for an int or compared by accident:
// the conversion yields a pointer to a member function (null for false).
class CSafeBoolBase
{
public:
    void this_type_does_not_support_comparisons() const { }

protected:
    typedef void (CSafeBoolBase::*bool_type)() const;

    CSafeBoolBase() { }
    CSafeBoolBase(const CSafeBoolBase &) { }
    CSafeBoolBase &operator=(const CSafeBoolBase &) { return *this; }
    ~CSafeBoolBase() { }
};

// T provides `bool boolean_test() const`.
template <typename T> class CSafeBool : public CSafeBoolBase
{
public:
    CSafeBool() { }

    operator bool_type() const
    {
        return static_cast<const T *>(this)->boolean_test()
            ? &CSafeBoolBase::this_type_does_not_support_comparisons
            : nullptr;
    }

protected:
    ~CSafeBool() { }
};

// Comparing two safe bools would compile through the member pointers; refuse it.
template <typename T, typename U> bool operator==(const CSafeBool<T> &lhs, const CSafeBool<U> &) = delete;
template <typename T, typename U> bool operator!=(const CSafeBool<T> &lhs, const CSafeBool<U> &) = delete;

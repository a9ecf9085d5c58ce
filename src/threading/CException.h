#pragma once

#include "CCallStack.h"

#include <QByteArray>
#include <exception>
#include <ostream>
#include <typeinfo>

// Something that can make a heap copy of its own dynamic type.
class ISafeCloneable
{
public:
    virtual ISafeCloneable *clone() const = 0;
    virtual ~ISafeCloneable() { }
};

// Base of every exception of the system. Thrown and caught by pointer; the
// catcher owns the object and either deletes it or hands it on as a cause.
class CException : public ISafeCloneable, public virtual std::exception
{
public:
    static const char *const cNoExceptionMessage;

    CException(const char *function, const char *file, unsigned int line, const char *message,
        const CCallStack &stack, const CException *cause, int primaryErrorCode, int secondaryErrorCode,
        const char *subException);
    CException(const CException &other);
    ~CException() override;

    CException *clone() const override;
    const char *what() const noexcept override;

    QByteArray getExceptionMessage() const;
    void setCause(const CException &cause);

    const char *getClassName() const { return m_ClassName; }
    const char *getFunction() const { return m_Function; }
    const char *getFile() const { return m_File; }
    unsigned int getLine() const { return m_Line; }
    int getPrimaryErrorCode() const { return m_PrimaryErrorCode; }
    int getSecondaryErrorCode() const { return m_SecondaryErrorCode; }
    const char *getSubException() const { return m_SubException; }
    const CException *getCause() const { return m_Cause; }
    const CCallStack &getCallStack() const { return m_CallStack; }

    // Registers the description printed in the head line of `what()` for a class.
    static void registerDescription(const std::type_info &type, const char *description);
    static const char *lookupDescription(const std::type_info &type);

    // Whether this exception, or one of its causes, reports what a running program must expect (a
    // lost database connection, a full disk, a file the person changed meanwhile, malformed bytes
    // from outside) rather than a fault of its own. Such failures are logged as Warnings. A layer
    // registers a classifier for the exceptions it raises; the file-system family and refused
    // input are known here.
    bool isExpectedCondition() const;
    using TExpectedClassifier = bool (*)(const CException &);
    static void registerExpectedClassifier(TExpectedClassifier classifier);
    // The level a failure that threw `e` is logged at: Warning for an expected condition.
    static QtMsgType logLevelOf(const CException *e);

protected:
    CException &operator=(const CException &) = delete;

    const char *m_ClassName;

private:
    QByteArray buildText() const;

    CCallStack m_CallStack;
    CException *m_Cause;
    const char *m_Function;
    const char *m_File;
    unsigned int m_Line;
    QByteArray m_Message;
    int m_PrimaryErrorCode;
    int m_SecondaryErrorCode;
    const char *m_SubException;
    mutable QByteArray m_What;
};

std::ostream &operator<<(std::ostream &os, const CException &e);

// Declares a member of the exception family: same nine-argument constructor,
// copy constructor and clone, registering its class name and description.
#define QV_DECLARE_EXCEPTION(ClassName, BaseName)                                                            \
    class ClassName : public BaseName                                                                        \
    {                                                                                                        \
    public:                                                                                                  \
        ClassName(const char *function, const char *file, unsigned int line, const char *message,            \
            const CCallStack &stack, const CException *cause, int primaryErrorCode, int secondaryErrorCode,  \
            const char *subException);                                                                       \
        ClassName(const ClassName &other);                                                                   \
        ClassName *clone() const override;                                                                   \
    };

#define QV_DEFINE_EXCEPTION(ClassName, BaseName, Description)                                                \
    ClassName::ClassName(const char *function, const char *file, unsigned int line, const char *message,     \
        const CCallStack &stack, const CException *cause, int primaryErrorCode, int secondaryErrorCode,      \
        const char *subException)                                                                            \
        : BaseName(                                                                                          \
            function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, subException) \
    {                                                                                                        \
        m_ClassName = #ClassName;                                                                            \
        CException::registerDescription(typeid(ClassName), Description);                                     \
    }                                                                                                        \
    ClassName::ClassName(const ClassName &other)                                                             \
        : std::exception(other)                                                                              \
        , BaseName(other)                                                                                    \
    {                                                                                                        \
    }                                                                                                        \
    ClassName *ClassName::clone() const                                                                      \
    {                                                                                                        \
        return new (std::nothrow) ClassName(*this);                                                          \
    }

namespace Exceptions {

QV_DECLARE_EXCEPTION(FileSystemException, CException)
QV_DECLARE_EXCEPTION(FileExists, FileSystemException)
QV_DECLARE_EXCEPTION(DoesNotExist, FileSystemException)
QV_DECLARE_EXCEPTION(DirectoryExists, FileSystemException)

[[noreturn]] void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(const char *function,
    const char *file, unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause);
[[noreturn]] void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_FileSystemException(const char *function,
    const char *file, unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException);
[[noreturn]] void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileExists(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause);
[[noreturn]] void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_DoesNotExist(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause);

} // namespace Exceptions

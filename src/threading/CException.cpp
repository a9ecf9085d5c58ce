/*
 * Gives heap-allocated exceptions, thrown by pointer, their text, their cause chain and their log
 * level. An exception owns its cause, which may own another, so deleting the outermost one frees
 * the chain. what() turns the chain into one report and keeps it, while logLevelOf() walks the
 * same chain to choose between warning and critical. Descriptions and classifiers live in two
 * process-wide tables, each behind its own mutex. A class's description enters its table when an
 * object of it is constructed from the full argument list, not at program start.
 */
#include "CException.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>
#include <map>
#include <new>
#include <typeindex>

const char *const CException::cNoExceptionMessage = "No Additional Exception Information Available !";

namespace {

// Ordered by type_info::before, as the description table is specified.
struct TypeInfoLess
{
    // Compares types, not addresses: two type_info objects for the same type are equivalent here
    // and find the same entry.
    bool operator()(const std::type_info *a, const std::type_info *b) const { return a->before(*b); }
};

struct DescriptionTable
{
    QMutex mutex;
    std::map<const std::type_info *, const char *, TypeInfoLess> entries;
};

// Built on the first call, so an exception constructed during static initialisation already finds
// the table and its mutex ready.
DescriptionTable &descriptionTable()
{
    static DescriptionTable table;
    return table;
}

const char *orEmpty(const char *text)
{
    return text ? text : "";
}

struct ClassifierTable
{
    QMutex mutex;
    QVector<CException::TExpectedClassifier> entries;
};

ClassifierTable &classifierTable()
{
    static ClassifierTable table;
    return table;
}

} // namespace

bool CException::isExpectedCondition() const
{
    QVector<TExpectedClassifier> classifiers;
    {
        ClassifierTable &table = classifierTable();
        QMutexLocker lock(&table.mutex);
        // Copied so that the classifiers run without the lock; one that registers another
        // classifier would otherwise block on this non-recursive mutex.
        classifiers = table.entries;
    }
    // Bounded: a cause chain is short, but a copy loop must not hang the logger.
    int depth = 0;
    // Looks at this exception and at most 15 causes below it; one match anywhere makes the whole
    // failure an expected one.
    for (const CException *e = this; e && depth < 16; e = e->getCause(), ++depth) {
        // A file the person changed, moved or removed meanwhile, a full disk, a folder others may not
        // enter: the file system's answers, not faults of the program.
        if (dynamic_cast<const Exceptions::FileSystemException *>(e))
            return true;
        for (TExpectedClassifier classifier : qAsConst(classifiers))
            if (classifier(*e))
                return true;
    }
    return false;
}

// Null is ignored and a function already in the table is not added twice, so a layer may register
// repeatedly.
void CException::registerExpectedClassifier(TExpectedClassifier classifier)
{
    if (!classifier)
        return;
    ClassifierTable &table = classifierTable();
    QMutexLocker lock(&table.mutex);
    if (!table.entries.contains(classifier))
        table.entries.append(classifier);
}

// A null exception counts as unexpected and gives the critical level.
QtMsgType CException::logLevelOf(const CException *e)
{
    return e && e->isExpectedCondition() ? QtWarningMsg : QtCriticalMsg;
}

// Keeps the pointer, not the text, so the description must outlive the table's use, as a string
// literal does. A later call for the same type replaces the earlier entry.
void CException::registerDescription(const std::type_info &type, const char *description)
{
    DescriptionTable &table = descriptionTable();
    QMutexLocker lock(&table.mutex);
    table.entries[&type] = description;
}

// Matches the exact type only: a derived class without an entry gives null, not the description of
// its base.
const char *CException::lookupDescription(const std::type_info &type)
{
    DescriptionTable &table = descriptionTable();
    QMutexLocker lock(&table.mutex);
    auto it = table.entries.find(&type);
    return it == table.entries.end() ? nullptr : it->second;
}

// Copies the message but keeps the function, file and subException pointers as given, so those
// strings must outlive the exception. The cause must come from new, since it is deleted here, and
// the caller must not touch it afterwards.
CException::CException(const char *function, const char *file, unsigned int line, const char *message,
    const CCallStack &stack, const CException *cause, int primaryErrorCode, int secondaryErrorCode,
    const char *subException)
    : m_ClassName("CException")
    , m_CallStack(stack)
    , m_Cause(nullptr)
    , m_Function(function)
    , m_File(file)
    , m_Line(line)
    , m_Message(message ? QByteArray(message) : QByteArray())
    , m_PrimaryErrorCode(primaryErrorCode)
    , m_SecondaryErrorCode(secondaryErrorCode)
    , m_SubException(subException)
{
    registerDescription(typeid(CException), "This is a CxException");
    if (cause) {
        // The given cause is handed over: keep a copy, free the original.
        m_Cause = cause->clone();
        delete cause;
    }
}

// Clones the whole cause chain, so original and copy can be deleted independently. An empty
// message becomes the placeholder in the copy, and null function or file names become empty
// strings. The cached text is not taken over; the copy builds its own.
CException::CException(const CException &other)
    : std::exception(other)
    , ISafeCloneable()
    , m_ClassName(other.m_ClassName)
    , m_CallStack(other.m_CallStack)
    , m_Cause(other.m_Cause ? other.m_Cause->clone() : nullptr)
    , m_Function(orEmpty(other.m_Function))
    , m_File(orEmpty(other.m_File))
    , m_Line(other.m_Line)
    , m_Message(other.getExceptionMessage())
    , m_PrimaryErrorCode(other.m_PrimaryErrorCode)
    , m_SecondaryErrorCode(other.m_SecondaryErrorCode)
    , m_SubException(other.m_SubException)
{
}

CException::~CException()
{
    delete m_Cause;
}

// Gives null instead of throwing when there is no memory for the object itself, so callers have to
// test the result. Derived classes override it to keep their own type.
CException *CException::clone() const
{
    return new (std::nothrow) CException(*this);
}

QByteArray CException::getExceptionMessage() const
{
    return m_Message.isEmpty() ? QByteArray(cNoExceptionMessage) : m_Message;
}

void CException::setCause(const CException &cause)
{
    CException *copy = cause.clone();
    if (!copy)
        return;
    // Deleted only after the copy exists: the given cause may be part of the chain being freed,
    // and a failed clone leaves the old cause in place.
    delete m_Cause;
    m_Cause = copy;
    // Makes the next what() include the new cause; pointers that what() returned earlier are no
    // longer valid.
    m_What.clear();
}

QByteArray CException::buildText() const
{
    QByteArray text;
    const char *description = lookupDescription(typeid(*this));
    const QByteArray lineText = QByteArray::number(m_Line);
    if (description && *description) {
        text += orEmpty(m_ClassName);
        text += ":\t";
        text += description;
        text += "\n\tthrown at ";
        text += "[";
    } else {
        text += orEmpty(m_ClassName);
        text += "\n\tthrown at\t";
        text += "\t[";
    }
    text += orEmpty(m_File);
    text += ":";
    text += lineText;
    text += "]\t";
    text += orEmpty(m_Function);
    text += "\n";
    if (m_SubException) {
        text += "subException: ";
        text += m_SubException;
        text += "\n";
    }
    if (!m_Message.isEmpty()) {
        text += "Details:\n";
        text += m_Message;
        text += "\n";
    }
    // -1 stands for "no code" and is left out; 0 is printed.
    if (m_PrimaryErrorCode != -1) {
        text += "PrimaryErrorCode:\t";
        text += QByteArray::number(m_PrimaryErrorCode);
        text += "\n";
    }
    if (m_SecondaryErrorCode != -1) {
        text += "SecondaryErrorCode:\t";
        text += QByteArray::number(m_SecondaryErrorCode);
        text += "\n";
    }
    text += m_CallStack.toString().toLocal8Bit();
    text += "\n";
    if (m_Cause) {
        text += "caused by\t";
        // Recurses through what() of each cause, so the report ends with the innermost one.
        text += m_Cause->what();
        text += "\n";
    }
    return text;
}

// The returned pointer belongs to this object and lasts until setCause() or destruction. Building
// the text allocates and may throw, which must not leave a noexcept function, so the bare type
// name, which needs no building, stands in.
const char *CException::what() const noexcept
{
    if (!m_What.isEmpty())
        return m_What.constData();
    try {
        m_What = buildText();
        return m_What.constData();
    } catch (...) {
        return typeid(*this).name();
    }
}

std::ostream &operator<<(std::ostream &os, const CException &e)
{
    os << e.what();
    return os;
}

namespace Exceptions {

// Base constructors run first, so creating a FileExists registers CException, FileSystemException
// and FileExists in turn, and the last one to set m_ClassName is the most derived.
QV_DEFINE_EXCEPTION(FileSystemException, CException, "FileSystem Exception")
QV_DEFINE_EXCEPTION(FileExists, FileSystemException, "Specified file already exists")
QV_DEFINE_EXCEPTION(DoesNotExist, FileSystemException, "Specified file/directory doesn't exist")
QV_DEFINE_EXCEPTION(DirectoryExists, FileSystemException, "Specified directory already exists")

void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause)
{
    CCallStack stack;
    // Throws a pointer: a handler must catch a pointer type, and it then owns the object.
    throw new FileSystemException(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, nullptr);
}

void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_FileSystemException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException)
{
    CCallStack stack;
    throw new FileSystemException(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, subException);
}

// A handler for FileSystemException pointers receives this one too, and isExpectedCondition()
// holds for it through the same base.
void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileExists(const char *function, const char *file, unsigned int line,
    const char *message, int primaryErrorCode, int secondaryErrorCode, const CException *cause)
{
    CCallStack stack;
    throw new FileExists(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, nullptr);
}

void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_DoesNotExist(const char *function, const char *file, unsigned int line,
    const char *message, int primaryErrorCode, int secondaryErrorCode, const CException *cause)
{
    CCallStack stack;
    throw new DoesNotExist(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, nullptr);
}

} // namespace Exceptions

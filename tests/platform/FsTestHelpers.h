#pragma once

// Shared by the file-operation tests: catching the exception family, writing
// tree fixtures, and an implementation that fails chosen calls on purpose.

#include "TestSupport.h"
#include "fsapi/linux/CLinuxFSOperations.h"
#include "threading/CException.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace FsTest {

// Runs f and hands back what it threw from the exception family (or null).
template <typename F> std::unique_ptr<CException> catchException(F f)
{
    return TestSupport::thrown(f);
}

inline QString message(const std::unique_ptr<CException> &e)
{
    return e ? QString::fromLatin1(e->getExceptionMessage()) : QString();
}

inline QString className(const std::unique_ptr<CException> &e)
{
    return e ? QString::fromLatin1(e->getClassName()) : QString();
}

inline QString causeMessage(const std::unique_ptr<CException> &e)
{
    return e && e->getCause() ? QString::fromLatin1(e->getCause()->getExceptionMessage()) : QString();
}

inline bool write(const QString &path, const QByteArray &data, int mode = 0644)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

inline bool mkdir(const QString &path, int mode = 0755)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

inline bool symlink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

inline struct stat lstatOf(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

inline bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Fails chosen calls of the composite-building operations: every call of
// moveFile, moveDirectory, deleteFile, deleteDirectory, copyFile,
// createDirectory and setTimeStamps is numbered from 0; a numbered call in the
// armed set answers false (with errno set) or throws a file-system exception
// instead of doing its work. A hook may run before each call.
class CFaultInjectingFSOperations : public CLinuxFSOperations
{
public:
    enum EMode
    {
        eReturnFalse,
        eThrow
    };

    void arm(const QSet<int> &failing, EMode mode, int error = 0)
    {
        m_Failing = failing;
        m_Mode = mode;
        m_Error = error;
        m_Calls = 0;
        m_Log.clear();
    }
    // Fails the calls the predicate picks (operation name, path) instead of numbered ones.
    void armWhen(std::function<bool(const QString &operation, const QString &path)> predicate, EMode mode,
        int error = 0)
    {
        arm(QSet<int>(), mode, error);
        m_Predicate = predicate;
    }
    void disarm()
    {
        arm(QSet<int>(), eReturnFalse);
        m_Predicate = nullptr;
    }
    void setHook(std::function<void(const QString &operation, const QString &path)> hook) { m_Hook = hook; }

    int calls() const { return m_Calls; }
    const QStringList &log() const { return m_Log; }

    bool moveFile(const QString &s, const QString &d, bool force, bool overwrite) override
    {
        if (hit(QStringLiteral("moveFile"), s))
            return fail();
        return CLinuxFSOperations::moveFile(s, d, force, overwrite);
    }
    bool moveDirectory(const QString &s, const QString &d, bool force) override
    {
        if (hit(QStringLiteral("moveDirectory"), s))
            return fail();
        return CLinuxFSOperations::moveDirectory(s, d, force);
    }
    bool deleteFile(const QString &p, bool flag) override
    {
        if (hit(QStringLiteral("deleteFile"), p))
            return fail();
        return CLinuxFSOperations::deleteFile(p, flag);
    }
    bool deleteDirectory(const QString &p, bool recursive) override
    {
        if (hit(QStringLiteral("deleteDirectory"), p))
            return fail();
        return CLinuxFSOperations::deleteDirectory(p, recursive);
    }
    bool copyFile(const QString &s, const QString &d, bool force, bool flag, bool overwrite) override
    {
        if (hit(QStringLiteral("copyFile"), s))
            return fail();
        return CLinuxFSOperations::copyFile(s, d, force, flag, overwrite);
    }
    bool createDirectory(const QString &p, const QDateTime &c, const QDateTime &m, const QDateTime &a,
        const EFileSystemAttribute &attributes, bool force) override
    {
        if (hit(QStringLiteral("createDirectory"), p))
            return fail();
        return CLinuxFSOperations::createDirectory(p, c, m, a, attributes, force);
    }
    bool setTimeStamps(const QString &p, const QDateTime &c, const QDateTime &m, const QDateTime &a,
        bool isDirectory) override
    {
        if (hit(QStringLiteral("setTimeStamps"), p))
            return fail();
        return CLinuxFSOperations::setTimeStamps(p, c, m, a, isDirectory);
    }

private:
    bool hit(const QString &operation, const QString &path)
    {
        m_Log << operation;
        if (m_Hook)
            m_Hook(operation, path);
        const bool picked = m_Predicate && m_Predicate(operation, path);
        return m_Failing.contains(m_Calls++) || picked;
    }
    bool fail()
    {
        if (m_Mode == eThrow) {
            Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(
                "injected", __FILE__, __LINE__, "injected fault", -1, -1, nullptr);
        }
        errno = m_Error;
        return false;
    }

    QSet<int> m_Failing;
    EMode m_Mode = eReturnFalse;
    int m_Error = 0;
    int m_Calls = 0;
    QStringList m_Log;
    std::function<void(const QString &, const QString &)> m_Hook;
    std::function<bool(const QString &, const QString &)> m_Predicate;
};

} // namespace FsTest

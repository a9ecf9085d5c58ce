#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <initializer_list>

namespace TestSupport {

// A fresh temporary folder private to one test run; removed at destruction.
// Lives under QV_TEST_TMP when CTest sets it, so parallel tests never share paths.
class TempDir
{
public:
    TempDir();
    bool isValid() const { return m_Dir.isValid(); }
    QString path() const { return m_Dir.path(); }
    QString filePath(const QString &name) const { return m_Dir.filePath(name); }

private:
    QTemporaryDir m_Dir;
};

// The base folder for temporary test data.
QString tempRoot();

// Writes data to a file, creating parent folders; false on any failure.
bool writeFile(const QString &path, const QByteArray &data);

// Reads a whole file; empty on failure.
QByteArray readFile(const QString &path);

// Collects every message logged while it lives, from any thread. Messages of
// the types in `passedOn` still reach the handler installed before (QtTest's
// own, so expected messages are still matched); the others are only collected.
// One capture at a time: the collected lines are shared by the process.
class LogCapture
{
public:
    explicit LogCapture(std::initializer_list<QtMsgType> passedOn = {});
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines joined by line breaks.
    QString text() const;
    // Whether some line contains `part`.
    bool contains(const QString &part) const;
    void clear();
};

} // namespace TestSupport

#pragma once

#include <QString>
#include <QTemporaryDir>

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

} // namespace TestSupport

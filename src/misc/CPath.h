#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>

class QDir;
class QFile;
class QFileInfo;

// A slash-separated path held as name segments plus two flags: whether it
// starts at the root and whether it denotes a folder. Used for depot paths and
// as a hash key. The string form always uses "/".
//
// last() and operator[] hand out a writable segment; the path re-normalises
// itself before its next use, so writing "c/d" into a segment yields two
// segments and writing "" removes it.
class CPath
{
public:
    CPath();
    CPath(const char *path);
    CPath(const QString &path);
    explicit CPath(const QFileInfo &info);
    explicit CPath(const QDir &dir);
    explicit CPath(const QFile &file);
    CPath(const CPath &other);

    void setIsDir(bool isDir);
    void setFromString(const QString &path);
    void checkDirty() const;

    QString toString() const;
    QString toNativeSeperators() const;
    bool isEmpty() const;

    QString &last();
    QString &operator[](int index);

    CPath parent() const;
    CPath relativeTo(const CPath &other) const;
    void append(const CPath &other);
    CPath concat(const CPath &other, const QString &extension) const;
    CPath operator+(const CPath &other) const;
    void prepend(const CPath &other);

    CPath &operator=(const CPath &other);
    bool operator==(const CPath &other) const;
    bool operator!=(const CPath &other) const { return !(*this == other); }

    // Read access for callers and tests; normalises first.
    QStringList segments() const;
    bool isDir() const;
    bool isAbsolute() const;

private:
    void normalise(const QString &path) const;

    // Normalisation runs from const operations, so the whole value is mutable.
    mutable QStringList m_Segments;
    mutable bool m_IsDir;
    mutable bool m_IsAbsolute;
    mutable bool m_Dirty;
};

bool operator<(const CPath &lhs, const CPath &rhs);
QDebug operator<<(QDebug dbg, const CPath &path);
uint qHash(const CPath &path, uint seed = 0);

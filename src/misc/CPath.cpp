/*
 * Keeps a path as a list of names plus a folder flag and a root flag, and turns text into that
 * form and back. Text enters through normalise(); last() and operator[] go round it by handing out
 * a reference and setting m_Dirty, and a later checkDirty() rebuilds the members from the path's
 * own text. Joining works on segments, with append() as the base of concat(), operator+ and
 * prepend(). Because const calls may rewrite the members, a path with a pending write must not be
 * read from two threads at once.
 */
#include "CPath.h"

#include "CPathOperations.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

CPath::CPath()
    : m_IsDir(false)
    , m_IsAbsolute(false)
    , m_Dirty(false)
{
}

CPath::CPath(const char *path)
    : CPath()
{
    normalise(QString::fromUtf8(path));
}

CPath::CPath(const QString &path)
    : CPath()
{
    normalise(path);
}

CPath::CPath(const QFileInfo &info)
    : CPath()
{
    normalise(info.absoluteFilePath());
}

CPath::CPath(const QDir &dir)
    : CPath()
{
    normalise(dir.absolutePath());
}

CPath::CPath(const QFile &file)
    : CPath()
{
    normalise(file.fileName());
}

CPath::CPath(const CPath &other)
    : m_Segments(other.m_Segments)
    , m_IsDir(other.m_IsDir)
    , m_IsAbsolute(other.m_IsAbsolute)
    , m_Dirty(other.m_Dirty)
{
    checkDirty();
}

void CPath::setIsDir(bool isDir)
{
    // A pending write is settled first: a segment set to "c/" would otherwise turn the folder flag
    // back on after setIsDir(false).
    checkDirty();
    m_IsDir = isDir;
}

void CPath::setFromString(const QString &path)
{
    normalise(path);
}

void CPath::normalise(const QString &path) const
{
    // splitPathComponents() logs an empty path as critical, so the empty path is handled before it
    // is called.
    if (path.isEmpty()) {
        m_Segments.clear();
        m_IsDir = false;
        m_IsAbsolute = false;
        return;
    }
    // Empty parts are dropped, while "." and ".." stay ordinary names: "//a//b/" becomes a and b
    // with both flags set, and "/" becomes no segment with both flags set.
    m_Segments = CPathOperations::splitPathComponents(path, false);
    const QString slashed = CPathOperations::fromNativeSeparators(path, false);
    m_IsDir = slashed.endsWith(QLatin1Char('/'));
    m_IsAbsolute = slashed.startsWith(QLatin1Char('/'));
}

void CPath::checkDirty() const
{
    if (!m_Dirty)
        return;
    // Cleared before toString(), which calls checkDirty() again and would otherwise recurse
    // without end.
    m_Dirty = false;
    normalise(toString());
}

QString CPath::toString() const
{
    checkDirty();
    QString text = m_IsAbsolute ? QStringLiteral("/") : QString();
    text += m_Segments.join(QLatin1Char('/'));
    if (m_IsDir && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

QString CPath::toNativeSeperators() const
{
    checkDirty();
    return CPathOperations::toNativeSeparators(toString(), false);
}

bool CPath::isEmpty() const
{
    checkDirty();
    return toString().isEmpty();
}

// The reference holds only until the path's next use, since normalising replaces the whole list.
QString &CPath::last()
{
    checkDirty();
    if (m_Segments.isEmpty())
        m_Segments.append(QString());
    m_Dirty = true;
    return m_Segments.last();
}

// The index must name an existing segment; unlike last(), nothing is appended for an empty path.
QString &CPath::operator[](int index)
{
    checkDirty();
    m_Dirty = true;
    return m_Segments[index];
}

CPath CPath::parent() const
{
    checkDirty();
    CPath result(*this);
    if (!result.m_Segments.isEmpty())
        result.m_Segments.removeLast();
    result.m_IsDir = true;
    return result;
}

// The receiver is the base and the argument the path to shorten: "/a/b/" with "/a/b/c/d.txt" gives
// "c/d.txt".
CPath CPath::relativeTo(const CPath &other) const
{
    checkDirty();
    CPath result(other);
    for (const QString &segment : qAsConst(m_Segments)) {
        if (!result.m_Segments.isEmpty() && result.m_Segments.first() == segment)
            result.m_Segments.removeFirst();
    }
    result.m_IsAbsolute = false;
    result.m_IsDir = other.m_IsDir;
    return result;
}

// The receiver's folder flag decides the joint: "/a/b/" and "c" give "/a/b/c", but "/a/b" and "c"
// give "/a/bc". The folder flag of the result is the argument's.
void CPath::append(const CPath &other)
{
    checkDirty();
    CPath copy(other);
    if (!m_IsDir && !m_Segments.isEmpty() && !copy.m_IsAbsolute && !copy.m_Segments.isEmpty()) {
        // A file path followed by a relative path: the first name joins the last one.
        m_Segments.last() += copy.m_Segments.takeFirst();
    }
    m_Segments += copy.m_Segments;
    m_IsDir = copy.m_IsDir;
}

CPath CPath::concat(const CPath &other, const QString &extension) const
{
    checkDirty();
    CPath result(*this);
    result.append(other);
    if (!extension.isEmpty()) {
        QString stripped = extension;
        // A slash left in "/txt" would split the text into "." and "txt", and append() would no
        // longer join one name.
        CPathOperations::forceNoLeadingAndTrailingPathSeperators(stripped, false);
        result.append(CPath(QLatin1Char('.') + stripped));
    }
    return result;
}

CPath CPath::operator+(const CPath &other) const
{
    return concat(other, QString());
}

void CPath::prepend(const CPath &other)
{
    checkDirty();
    CPath result(other);
    result.append(*this);
    *this = result;
}

CPath &CPath::operator=(const CPath &other)
{
    if (this == &other)
        return *this;
    checkDirty();
    // A source with a segment handed out for writing is normalised first, so
    // the target never keeps a raw "c/d" or empty segment.
    other.checkDirty();
    m_Segments = other.m_Segments;
    m_IsDir = other.m_IsDir;
    m_IsAbsolute = other.m_IsAbsolute;
    return *this;
}

bool CPath::operator==(const CPath &other) const
{
    checkDirty();
    other.checkDirty();
    return m_Segments == other.m_Segments && m_IsDir == other.m_IsDir && m_IsAbsolute == other.m_IsAbsolute;
}

QStringList CPath::segments() const
{
    checkDirty();
    return m_Segments;
}

bool CPath::isDir() const
{
    checkDirty();
    return m_IsDir;
}

bool CPath::isAbsolute() const
{
    checkDirty();
    return m_IsAbsolute;
}

// Compares the text by character code, so "/a-b" sorts before "/a/b" and a folder's entries need
// not follow it directly.
bool operator<(const CPath &lhs, const CPath &rhs)
{
    return lhs.toString() < rhs.toString();
}

QDebug operator<<(QDebug dbg, const CPath &path)
{
    dbg << path.toString();
    return dbg;
}

uint qHash(const CPath &path, uint seed)
{
    const QString text = path.toString();
    if (text.isEmpty())
        qvPrintAssert("!rhs.toString().isEmpty()", __FILE__, __LINE__);
    // Case-folded so that names differing only in case share a bucket; equality
    // still tells them apart.
    return qHash(text.toLower(), seed);
}

#include "misc/CSpacePathGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

const char *const CSpacePathGuard::C_SPACE_MARKER_FOLDER = ".quorvex";

bool CSpacePathGuard::isSafeName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool CSpacePathGuard::isSafeRelativePath(const QString &path)
{
    if (path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!isSafeName(part))
            return false;
    }
    return true;
}

namespace {
// The resolved form of the deepest existing folder of the path; empty when nothing on the way exists.
QString resolvedExistingPrefix(QString path)
{
    while (!path.isEmpty()) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        const int cut = path.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return QFileInfo(QStringLiteral("/")).canonicalFilePath();
        path.truncate(cut);
    }
    return QString();
}

bool isUnder(const QString &path, const QString &root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(root);
    return path == root || path.startsWith(root + QLatin1Char('/'));
}
} // namespace

bool CSpacePathGuard::isInsideSpace(const QString &root, const QString &relPath, const QString &name)
{
    if (root.isEmpty() || root.contains(QChar(0)) || !isSafeRelativePath(relPath))
        return false;
    if (!name.isEmpty() && !isSafeName(name))
        return false;
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + relPath);
    const QString resolvedFolder = resolvedExistingPrefix(folder);
    if (resolvedFolder.isEmpty())
        return false;
    // The usual case costs one resolution, not two. A resolved folder holds no link, so a root
    // spelled absolute and without ".." that it lies under is a part of it and resolves to itself.
    const QString cleanRoot = QDir::cleanPath(root);
    if (QDir::isAbsolutePath(root) && !root.contains(QLatin1String(".."))
        && isUnder(resolvedFolder, cleanRoot))
        return true;
    const QString resolvedRoot = QFileInfo(root).canonicalFilePath();
    return !resolvedRoot.isEmpty() && isUnder(resolvedFolder, resolvedRoot);
}

bool CSpacePathGuard::liesUnder(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty() || path.contains(QChar(0)) || root.contains(QChar(0)))
        return false;
    const QString cleanPath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QString cleanRoot = QDir::cleanPath(QDir::current().absoluteFilePath(root));
    if (isUnder(cleanPath, cleanRoot))
        return true;
    const QString resolvedRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString resolvedPath = resolvedExistingPrefix(cleanPath);
    return !resolvedRoot.isEmpty() && !resolvedPath.isEmpty() && isUnder(resolvedPath, resolvedRoot);
}

bool CSpacePathGuard::isSpaceAvailable(const QString &root)
{
    if (root.isEmpty() || root.contains(QChar(0)))
        return false;
    // One look, asked for every step of every job: only a root that is a folder can hold the
    // hidden folder, so a missing root or a file in its place fails the same look.
    return QFileInfo(QDir(root).filePath(QLatin1String(C_SPACE_MARKER_FOLDER))).isDir();
}

bool CSpacePathGuard::isSafeGlobalID(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString CSpacePathGuard::spaceFolderName(const QString &spaceName, unsigned int spaceID)
{
    QString name;
    for (const QChar c : spaceName) {
        const bool plain = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.');
        name += plain ? c : QChar(QLatin1Char('_'));
    }
    name = name.trimmed().left(100);
    bool onlyDots = true;
    for (const QChar c : name)
        onlyDots = onlyDots && c == QLatin1Char('.');
    if (onlyDots)
        name = QStringLiteral("space_%1").arg(spaceID);
    return name;
}

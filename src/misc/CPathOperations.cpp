/*
 * Builds and takes apart paths as plain strings, without asking the file system. Taking apart runs
 * in one chain: splitPathComponents() cuts the names, generateScatteredPathHierarchy() pairs each
 * with its parent path, and splitPath() and parentPath() use the last pair. Joining trims or
 * forces separators before gluing, so that none is doubled. placeholderName() is the one source of
 * placeholder names: the path form and both recognising functions go through it, so a change to
 * its rule reaches them all. Name lengths are measured in bytes of the local encoding, not in
 * characters.
 */
#include "CPathOperations.h"

#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

QChar separator(bool nativeSeparators)
{
    return nativeSeparators ? QDir::separator() : QLatin1Char('/');
}

} // namespace

// A lone separator counts as both leading and trailing, so "/" stays as it is, while "a/b" becomes
// "/a/b/".
void CPathOperations::forceLeadingAndTrailingPathSeperators(QString &path, bool nativeSeparators)
{
    const QChar sep = separator(nativeSeparators);
    if (path.isEmpty()) {
        path = QString(sep);
        return;
    }
    if (!path.startsWith(sep))
        path.prepend(sep);
    if (!path.endsWith(sep))
        path.append(sep);
}

QString CPathOperations::withoutTrailingSeparators(const QString &path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

void CPathOperations::forceNoLeadingAndTrailingPathSeperators(QString &path, bool nativeSeparators)
{
    // An empty path stays empty: a lone separator here would turn "the space
    // root itself" into "/" and give absolute paths a doubled separator.
    const QChar sep = separator(nativeSeparators);
    int begin = 0;
    while (begin < path.size() && path.at(begin) == sep)
        ++begin;
    int end = path.size();
    // Stopping at begin keeps a path of separators only, such as "///", from being counted twice:
    // begin and end are both 3 and the result is empty.
    while (end > begin && path.at(end - 1) == sep)
        --end;
    if (begin != 0 || end != path.size())
        path = path.mid(begin, end - begin);
}

QString CPathOperations::toNativeSeparators(const QString &path, bool forceSeparators)
{
    QString result = path;
    result.replace(QLatin1Char('/'), QDir::separator());
    if (forceSeparators)
        forceLeadingAndTrailingPathSeperators(result, true);
    return result;
}

QString CPathOperations::fromNativeSeparators(const QString &path, bool forceSeparators)
{
    QString result = path;
    // Where the native separator is already "/", this changes nothing, and a backslash stays part
    // of the name.
    result.replace(QDir::separator(), QLatin1Char('/'));
    if (forceSeparators)
        forceLeadingAndTrailingPathSeperators(result, false);
    return result;
}

// An extension without a name goes straight onto the path: "/a/b" with "txt" gives "/a/b.txt".
// Forcing separators also closes the result with one, extension or not.
QString CPathOperations::concatPath(const QString &path, const QString &name, const QString &extension,
    bool nativeSeparators, bool forceSeparators)
{
    const QChar sep = separator(nativeSeparators);
    if (path.isEmpty() && name == QLatin1String("/"))
        return QStringLiteral("/");

    QString result = path;
    if (!name.isEmpty()) {
        QString stripped = name;
        forceNoLeadingAndTrailingPathSeperators(stripped, nativeSeparators);
        // The path's own slash goes before the separator is added, so the root "/" and "b" give
        // "/b" and not "//b".
        if (result.endsWith(QLatin1Char('/')))
            result.chop(1);
        result += sep;
        result += stripped;
    }
    if (!extension.isEmpty()) {
        QString stripped = extension;
        forceNoLeadingAndTrailingPathSeperators(stripped, nativeSeparators);
        result += QLatin1Char('.');
        result += stripped;
    }
    if (forceSeparators)
        forceLeadingAndTrailingPathSeperators(result, nativeSeparators);
    return result;
}

// The result ends in a separator even when it names a file: "/space" and "docs/a.txt" give
// "/space/docs/a.txt/". The relative root "/" is trimmed to nothing and gives the base folder
// itself.
QString CPathOperations::makeAbsolutePath(
    const QString &basePath, const QString &relativePath, bool nativeSeparators)
{
    QString result = fromNativeSeparators(basePath, false);
    forceLeadingAndTrailingPathSeperators(result, nativeSeparators);
    QString relative = relativePath;
    forceNoLeadingAndTrailingPathSeperators(relative, nativeSeparators);
    result += relative;
    forceLeadingAndTrailingPathSeperators(result, nativeSeparators);
    return result;
}

QString CPathOperations::makeSpaceRelativePath(
    const QString &spacePath, const QString &path, bool nativeSeparators, bool forceSeparators)
{
    if (spacePath.isEmpty()) {
        QV_LOG_CRITICAL << "spacePath is empty !!!";
        return nativeSeparators ? toNativeSeparators(path, false) : path;
    }
    if (path.isEmpty())
        return QString(separator(nativeSeparators));

    const QString space = fromNativeSeparators(spacePath, false);
    QString result = fromNativeSeparators(path, false);
    // The added slash lets the space root match its own boundary: for space "/a/b" the path "/a/b"
    // becomes "/a/b/" and is cut down to "/".
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    // The space path must end at a name boundary: /a/b is not a prefix of /a/bc/d.
    const QString boundary = space.endsWith(QLatin1Char('/')) ? space : space + QLatin1Char('/');
    // With space "/a/b", "/a/b/c/d.txt/" loses four characters and leaves "/c/d.txt/"; the step
    // below keeps that or trims it to "c/d.txt". A path outside the space keeps all its names.
    if (result.startsWith(boundary))
        result.remove(0, space.size());

    if (forceSeparators)
        forceLeadingAndTrailingPathSeperators(result, false);
    else
        forceNoLeadingAndTrailingPathSeperators(result, false);
    // Converted last, because the prefix test and the trimming above work on "/" only.
    if (nativeSeparators)
        result = toNativeSeparators(result, false);
    return result;
}

// The names returned are never empty strings; a path of separators only gives an empty list, which
// callers read as the root.
QStringList CPathOperations::splitPathComponents(const QString &path, bool nativeSeparators)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "path is empty !!!";
        return QStringList();
    }
    if (nativeSeparators)
        return toNativeSeparators(path, false).split(QDir::separator(), Qt::SkipEmptyParts);
    return fromNativeSeparators(path, false).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Lists the path from the root down, one parent and one name per level. With forced separators
// "/a/b/c.txt" gives the parents "", "/", "/a/", "/a/b/" and the names "/", "a", "b", "c.txt";
// without them the parents are "", "", "a", "a/b". Hand in parentPaths empty: names is replaced
// but parentPaths is appended to, so leftovers make the sizes differ and the result false.
bool CPathOperations::generateScatteredPathHierarchy(const QString &path, QStringList &parentPaths,
    QStringList &names, bool nativeSeparators, bool forceSeparators)
{
    if (path.isEmpty())
        return false;
    const QString sep(separator(nativeSeparators));

    names = splitPathComponents(path, nativeSeparators);
    if (names.isEmpty()) {
        parentPaths.append(QString());
        names.append(sep);
        return true;
    }

    QString accumulator;
    if (forceSeparators) {
        accumulator = sep;
        parentPaths.append(accumulator);
        for (int i = 0; i < names.size() - 1; ++i) {
            accumulator += names.at(i) + sep;
            parentPaths.append(accumulator);
        }
    } else {
        parentPaths.append(accumulator);
        // Stops before the last name, which is an entry and not the parent of one.
        for (int i = 0; i < names.size() - 1; ++i) {
            accumulator += names.at(i);
            parentPaths.append(accumulator);
            accumulator += sep;
        }
    }
    parentPaths.prepend(QString());
    names.prepend(sep);
    return parentPaths.size() == names.size();
}

// A trailing separator makes no difference: "/a/b/" splits into "/a/" and "b" with forced
// separators. The root splits into "" and "/". On failure the outputs stay untouched.
bool CPathOperations::splitPath(
    const QString &path, QString &dirPath, QString &name, bool nativeSeparators, bool forceSeparators)
{
    if (path.isEmpty()) {
        QV_LOG_CRITICAL << "path is empty !!!";
        return false;
    }
    QStringList parents;
    QStringList names;
    if (generateScatteredPathHierarchy(path, parents, names, nativeSeparators, forceSeparators)
        && !parents.isEmpty() && !names.isEmpty()) {
        dirPath = parents.last();
        name = names.last();
        return true;
    }
    QV_LOG_CRITICAL << "error generating scattered path hierarchy ...";
    return false;
}

bool CPathOperations::splitPath(const QString &path, QString &dirPath, QString &baseName, QString &extension,
    bool nativeSeparators, bool forceSeparators)
{
    QString dir;
    QString name;
    if (!splitPath(path, dir, name, nativeSeparators, forceSeparators))
        return false;
    dirPath = dir;
    splitName(name, baseName, extension);
    return true;
}

// An empty result means either a failure or that the path is the root, so callers cannot tell the
// two apart by it.
QString CPathOperations::parentPath(const QString &path, bool nativeSeparators, bool forceSeparators)
{
    QString dir;
    QString name;
    if (!splitPath(path, dir, name, nativeSeparators, forceSeparators))
        return QString();
    return dir;
}

void CPathOperations::splitName(const QString &name, QString &baseName, QString &extension)
{
    // A leading dot (".profile") and a one-letter base ("a.txt") carry no extension.
    const int dot = name.indexOf(QLatin1Char('.'), 1);
    // Only the first dot after the first character counts: "ab.tar.gz" gives "ab" and ".tar.gz",
    // and "a.b.txt" has no extension because that dot sits at index 1. The extension keeps its
    // dot, so both parts joined give the name again.
    if (dot >= 2) {
        baseName = name.left(dot);
        extension = name.mid(dot);
    } else {
        baseName = name;
        extension = QString();
    }
}

QString CPathOperations::clashTimeText(const QDateTime &time)
{
    // UTC gives the same text on devices in different time zones. The text ends at the seconds, so
    // two clashes of one file and user within a second get the same name.
    return time.toUTC().toString(QStringLiteral("yyMMddhhmmss"));
}

// A member's name comes from another device: it must not add a folder level to
// the clash name.
static QString clashUserText(const QString &userName)
{
    QString text = userName;
    for (QChar &c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return text;
}

QString CPathOperations::mkSynchronizerNameClashFileName(
    const QString &fileName, const QDateTime &time, const QString &userName)
{
    QString baseName;
    QString extension;
    splitName(fileName, baseName, extension);
    // The four values go into one arg() call, which fills the places in a single pass; chained
    // calls would also replace a "%1" that is part of the file's name. "report.txt" becomes
    // "report(user-time).txt", while "a.txt", having no extension here, becomes
    // "a.txt(user-time)".
    return QStringLiteral("%1(%2-%3)%4")
        .arg(baseName, clashUserText(userName), clashTimeText(time), extension);
}

QString CPathOperations::mkArchiverNameClashFileName(
    const QString &fileName, const QDateTime &time, const QString &userName)
{
    QString baseName;
    QString extension;
    splitName(fileName, baseName, extension);
    // Time comes before user here, the reverse of the synchronizer's form.
    return QStringLiteral("%1(%2-%3)%4")
        .arg(baseName, clashTimeText(time), clashUserText(userName), extension);
}

int CPathOperations::comparePathNameLength(QString first, QString second)
{
    const int a = first.toLocal8Bit().size();
    const int b = second.toLocal8Bit().size();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Checks single names, not the length of the whole path: 255 bytes pass, 256 do not. The space
// root only appears in the log line.
bool CPathOperations::isPathTooLong(
    const QString &spaceRoot, const QString &relativePath, const QString &name, bool isDirectory)
{
    Q_UNUSED(isDirectory)
    bool tooLong = name.toLocal8Bit().size() > cMaxNameBytes;
    if (!tooLong) {
        QStringList parents;
        QStringList names;
        if (generateScatteredPathHierarchy(relativePath, parents, names, false, false)) {
            for (const QString &component : qAsConst(names)) {
                if (component.toLocal8Bit().size() > cMaxNameBytes) {
                    tooLong = true;
                    break;
                }
            }
        }
    }
    if (tooLong) {
        // The person's own names: too long for this file system is theirs to change, not a fault.
        QV_LOG_WARNING << "path too long" << spaceRoot << "(" << spaceRoot.toLocal8Bit().size() << ")"
                       << relativePath << "(" << relativePath.toLocal8Bit().size() << ")" << name << "("
                       << name.toLocal8Bit().size() << ")";
    }
    return tooLong;
}

// Placeholders are recognised by this text alone, so after a change those already on disk under
// the old suffix no longer count as placeholders.
const char *const CPathOperations::cPlaceholderSuffix = ".quorvex";

QString CPathOperations::placeholderName(const QString &fileName)
{
    const QString suffix = QLatin1String(cPlaceholderSuffix);
    const QString plain = fileName + suffix;
    // A file whose own name cannot stand on disk has no placeholder either: its plain form is
    // too long as well, and the callers' length checks leave it out.
    if (plain.toLocal8Bit().size() <= cMaxNameBytes || fileName.toLocal8Bit().size() > cMaxNameBytes)
        return plain;
    // Hashes the UTF-8 form, so the tag does not depend on the local encoding. It is ASCII, so its
    // nine characters are also nine bytes.
    const QString tag = QLatin1Char('~')
        + QString::fromLatin1(
            QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).left(4).toHex());
    // With the 8-byte suffix this leaves 255 - 9 - 8 = 238 bytes. A 250-byte ASCII name would need
    // 258 in plain form, so it keeps 238 and comes to exactly 255.
    const int room = cMaxNameBytes - int(tag.size()) - int(suffix.size());
    // Whole characters only: a surrogate pair stays together.
    QString front;
    int bytes = 0;
    for (int i = 0; i < fileName.size();) {
        const int length = (fileName.at(i).isHighSurrogate() && i + 1 < fileName.size()) ? 2 : 1;
        const QString character = fileName.mid(i, length);
        const int characterBytes = character.toLocal8Bit().size();
        // Stops at the first character that does not fit instead of trying later ones, so the
        // front stays a true beginning of the name; a two-byte character at 237 ends it there.
        if (bytes + characterBytes > room)
            break;
        front += character;
        bytes += characterBytes;
        i += length;
    }
    return front + tag + suffix;
}

QString CPathOperations::placeholderPath(const QString &filePath)
{
    const int slash = filePath.lastIndexOf(QLatin1Char('/'));
    // Without a slash the index is -1, so the folder part is empty and the whole text is the name.
    // The path must not end in a slash, or the suffix alone becomes the name.
    return filePath.left(slash + 1) + placeholderName(filePath.mid(slash + 1));
}

bool CPathOperations::isPlaceholderOf(const QString &entryName, const QString &fileName)
{
    // Builds the name anew and compares, which also settles shortened placeholders. An empty file
    // name is ruled out because its placeholder would be the bare suffix.
    return !fileName.isEmpty() && entryName == placeholderName(fileName);
}

QString CPathOperations::fileNameOfPlaceholder(const QString &entryName)
{
    const QString suffix = QLatin1String(cPlaceholderSuffix);
    if (entryName.size() <= suffix.size() || !entryName.endsWith(suffix))
        return QString();
    const QString fileName = entryName.left(entryName.size() - suffix.size());
    // Checks the way back: a 250-byte remainder would have been given a shortened placeholder, so
    // this entry does not stand for it and the result is empty.
    return isPlaceholderOf(entryName, fileName) ? fileName : QString();
}

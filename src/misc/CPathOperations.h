#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Path-string toolbox: separator conversion, joining, splitting, space-relative
// paths, name-clash names and the name-length check. Stateless; never
// instantiated.
//
// Two shapes of relative and folder paths exist, chosen by the force-separators
// flag: with leading and trailing separator (the space root is "/", a folder
// /a/b/) or with neither (the root is "", a folder a/b). The native flag picks
// QDir::separator() instead of "/" for what the operation puts in.
class CPathOperations
{
public:
    static void forceLeadingAndTrailingPathSeperators(QString &path, bool nativeSeparators);
    static void forceNoLeadingAndTrailingPathSeperators(QString &path, bool nativeSeparators);
    // A folder path without trailing "/" (the root "/" stays), so that a link at its end is seen
    // as the link itself ("link/" names the link's target).
    static QString withoutTrailingSeparators(const QString &path);

    static QString toNativeSeparators(const QString &path, bool forceSeparators);
    static QString fromNativeSeparators(const QString &path, bool forceSeparators);

    static QString concatPath(const QString &path, const QString &name, const QString &extension,
        bool nativeSeparators, bool forceSeparators);
    static QString makeAbsolutePath(
        const QString &basePath, const QString &relativePath, bool nativeSeparators);
    static QString makeSpaceRelativePath(
        const QString &spacePath, const QString &path, bool nativeSeparators, bool forceSeparators);

    static QStringList splitPathComponents(const QString &path, bool nativeSeparators);
    static bool generateScatteredPathHierarchy(const QString &path, QStringList &parentPaths,
        QStringList &names, bool nativeSeparators, bool forceSeparators);
    static bool splitPath(
        const QString &path, QString &dirPath, QString &name, bool nativeSeparators, bool forceSeparators);
    static bool splitPath(const QString &path, QString &dirPath, QString &baseName, QString &extension,
        bool nativeSeparators, bool forceSeparators);
    static QString parentPath(const QString &path, bool nativeSeparators, bool forceSeparators);

    static QString mkSynchronizerNameClashFileName(
        const QString &fileName, const QDateTime &time, const QString &userName);
    static QString mkArchiverNameClashFileName(
        const QString &fileName, const QDateTime &time, const QString &userName);

    static int comparePathNameLength(QString first, QString second);
    static bool isPathTooLong(
        const QString &spaceRoot, const QString &relativePath, const QString &name, bool isDirectory);

    // Longest name in bytes of the local encoding that a file system accepts.
    enum
    {
        cMaxNameBytes = 255
    };

    // The empty file that stands in a folder for a file whose content is not there is named after
    // it with this suffix. Every name ending in it is ours: the filter hides it from the scanner.
    static const char *const cPlaceholderSuffix;
    // The placeholder's name of a file: the name followed by the suffix; a name too long for that
    // keeps as much of its front as fits, whole characters only, followed by "~", eight hex digits
    // of the whole name's digest and the suffix, so that long names sharing their front still get
    // placeholders of their own, and every placeholder still ends in the suffix. A name that is
    // itself too long keeps the plain form (too long as well: such a file has no placeholder).
    static QString placeholderName(const QString &fileName);
    // The same for a file's path (absolute or relative): the placeholder beside the file.
    static QString placeholderPath(const QString &filePath);
    // Whether a folder entry's name is the placeholder of the file `fileName` of that folder.
    static bool isPlaceholderOf(const QString &entryName, const QString &fileName);
    // The file a placeholder's name stands for when its name was not shortened ("a.txt.quorvex"
    // stands for "a.txt"); empty for a name that is no placeholder of that form. A shortened
    // placeholder reads as the plain one of its front too: only the names of the folder's files
    // tell which it is (isPlaceholderOf).
    static QString fileNameOfPlaceholder(const QString &entryName);

private:
    CPathOperations() = delete;

    static void splitName(const QString &name, QString &baseName, QString &extension);
    static QString clashTimeText(const QDateTime &time);
};

/*
 * Turns the findings of the folder and file checks into sentences for the log and for a window. A
 * finding's verdict, with its subject and file flag, selects one row of a constant table; that row
 * holds both wordings, and separate fill functions put in the path, errno text, owner, mode or
 * link count. The log wording is used as written, while the window wording goes through the
 * translation catalogue at each call. A verdict without a row yields an empty string, which
 * callers can read as nothing to report. Paths pass through one quoting function before they enter
 * a sentence.
 */
#include "CFolderTrust.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

// Every verdict in words: one table, for the log (English) and for a window (through the
// catalogues), so that a refusal reads the same wherever it was found.

using namespace CFolderTrust;

namespace {

// Whom a row's words name: any folder or file, a folder or a file of the program's, the settings'
// folder or file. A row of the settings' words comes before the general row it refines.
enum ETextSubject
{
    eAnySubject,
    eFolderSubject,
    eFileSubject,
    eSettingsFolder,
    eSettingsFile,
};

struct SText
{
    EVerdict verdict;
    ETextSubject subject;
    // %1 (and %2) as textArguments() gives them for the verdict.
    const char *log;
    // Context "CFolderTrust"; %1 is the path, %2 as shownArguments() gives it.
    const char *shown;
};

// Searched from the top, and the first fitting row wins, so within a verdict the eFileSubject row
// must also stand above the eAnySubject one, or it would never be reached. eTrusted and eAbsent
// have no row on purpose: that is what makes their words empty. QT_TRANSLATE_NOOP only marks the
// text for extraction; the lookup happens in filledShown(), under the same context.
const SText cTexts[] = {
    {eNotAbsolute, eAnySubject, "not an absolute path",
        QT_TRANSLATE_NOOP("CFolderTrust", "The path %1 is not absolute.")},
    {eCannotExamine, eFileSubject, "cannot examine the file: %1",
        QT_TRANSLATE_NOOP("CFolderTrust", "%1 cannot be examined: %2.")},
    {eCannotExamine, eAnySubject, "cannot examine the folder: %1",
        QT_TRANSLATE_NOOP("CFolderTrust", "The folder %1 cannot be examined: %2.")},
    {eLink, eSettingsFolder, "the settings folder is a symbolic link",
        QT_TRANSLATE_NOOP("CFolderTrust", "The settings folder %1 is a symbolic link.")},
    {eLink, eSettingsFile, "the settings file is a symbolic link",
        QT_TRANSLATE_NOOP("CFolderTrust", "The settings file %1 is a symbolic link.")},
    {eLink, eFileSubject, "the file is a symbolic link",
        QT_TRANSLATE_NOOP("CFolderTrust", "%1 is a symbolic link.")},
    {eLink, eAnySubject, "the folder is a symbolic link",
        QT_TRANSLATE_NOOP("CFolderTrust", "The folder %1 is a symbolic link.")},
    {eNotFolder, eSettingsFolder, "the settings folder is not a folder",
        QT_TRANSLATE_NOOP("CFolderTrust", "The settings folder %1 is not a folder.")},
    {eNotFolder, eAnySubject, "the folder is not a folder",
        QT_TRANSLATE_NOOP("CFolderTrust", "%1 is not a folder.")},
    {eOtherOwner, eSettingsFolder, "the settings folder belongs to another user (uid %1)",
        QT_TRANSLATE_NOOP("CFolderTrust", "The settings folder %1 belongs to another user.")},
    {eOtherOwner, eSettingsFile, "the settings file belongs to another user (uid %1)",
        QT_TRANSLATE_NOOP("CFolderTrust", "The settings file %1 belongs to another user.")},
    {eOtherOwner, eFileSubject, "the file belongs to another user (uid %1)",
        QT_TRANSLATE_NOOP("CFolderTrust", "The file %1 belongs to another user.")},
    {eOtherOwner, eAnySubject, "the folder belongs to another user (uid %1)",
        QT_TRANSLATE_NOOP("CFolderTrust", "The folder %1 belongs to another user.")},
    {eNotPrivate, eAnySubject, "the folder has mode %1, not 700",
        QT_TRANSLATE_NOOP("CFolderTrust", "Other users may open the folder %1.")},
    {eWritableByOthers, eFileSubject, "other users may write the file (mode %1)",
        QT_TRANSLATE_NOOP("CFolderTrust", "Other users may write the file %1.")},
    {eWritableByOthers, eAnySubject, "other users may write the folder (mode %1)",
        QT_TRANSLATE_NOOP("CFolderTrust", "Other users may write in the folder %1.")},
    {eNotFile, eSettingsFile, "the settings file is not a file",
        QT_TRANSLATE_NOOP("CFolderTrust", "The settings file %1 is not a file.")},
    {eNotFile, eAnySubject, "it is not a plain file",
        QT_TRANSLATE_NOOP("CFolderTrust", "%1 is not a plain file.")},
    {eMoved, eAnySubject,
        "%1 stood open to other users, and %2 in it is not what its name says (another user may have "
        "renamed it); nothing was changed: put it back, then close the folder with chmod 700 %1",
        QT_TRANSLATE_NOOP("CFolderTrust",
            "The folder %1 stood open to other users, and %2 in it is not what its name says: another "
            "user may have renamed it.")},
    {eNotMended, eAnySubject, "its mode cannot be changed: %1",
        QT_TRANSLATE_NOOP(
            "CFolderTrust", "Other users may open %1, and its permissions cannot be changed: %2.")},
    {eLinked, eAnySubject,
        "another name leads to the same file (%1 hard links): it may be a file outside the program's folder",
        QT_TRANSLATE_NOOP("CFolderTrust",
            "Another name leads to the same file as %1 (a hard link): it may be a file outside the program's "
            "folder.")},
};

// The file flag decides between folder and file words, so whoever fills a finding must set it for
// the settings as well.
ETextSubject subjectOf(const SFinding &finding)
{
    if (finding.subject == eSettings)
        return finding.file ? eSettingsFile : eSettingsFolder;
    return finding.file ? eFileSubject : eFolderSubject;
}

// Works in one direction only: a general file row also serves the settings file, but a settings
// row never serves an ordinary file. For example, eWritableByOthers on the settings file has no
// row of its own and takes the eFileSubject words.
bool covers(ETextSubject row, ETextSubject subject)
{
    return row == eAnySubject || row == subject || (row == eFileSubject && subject == eSettingsFile)
        || (row == eFolderSubject && subject == eSettingsFolder);
}

// Null when no row fits, which callers must test before filling. A plain folder with eLink passes
// over the two settings rows and the file row, and ends at eAnySubject.
const SText *textOf(const SFinding &finding)
{
    const ETextSubject subject = subjectOf(finding);
    for (const SText &text : cTexts) {
        if (text.verdict == finding.verdict && covers(text.subject, subject))
            return &text;
    }
    return nullptr;
}

// Uses the errno stored in the finding, not the current one, which later calls may have changed.
// strerror() answers in the locale's encoding, hence fromLocal8Bit().
QString errorText(const SFinding &finding)
{
    return QString::fromLocal8Bit(std::strerror(finding.error));
}

QString filledLog(const SText &text, const SFinding &finding)
{
    const QString words = QString::fromLatin1(text.log);
    // Without a default label, a compiler that checks switches over enums can point here when a
    // verdict is added.
    switch (finding.verdict) {
    case eCannotExamine:
    case eNotMended:
        return words.arg(errorText(finding));
    case eOtherOwner:
        return words.arg(finding.owner);
    case eNotPrivate:
    case eWritableByOthers:
        // Base 8, so that the mode reads as chmod takes it: 0755 is stored as 493 and shown as
        // 755.
        return words.arg(finding.mode, 0, 8);
    case eMoved:
        // Both paths go in with one arg() call: it fills every %1 and %2 in a single pass, so a
        // folder whose name contains "%2" is not itself filled in. Chained calls would replace
        // inside the first path.
        return words.arg(shownPath(finding.openFolder), shownPath(finding.folder));
    case eLinked:
        return words.arg(finding.links);
    case eTrusted:
    case eAbsent:
    case eNotAbsolute:
    case eLink:
    case eNotFolder:
    case eNotFile:
        break;
    }
    return words;
}

// Differs from filledLog() in what the markers mean: %1 is a path here, and the owner, mode and
// link count are left to the log. With eMoved, %1 is the folder that stood open and %2 the entry
// in it.
QString filledShown(const SText &text, const SFinding &finding)
{
    const QString words = QCoreApplication::translate("CFolderTrust", text.shown);
    switch (finding.verdict) {
    case eCannotExamine:
    case eNotMended:
        return words.arg(shownPath(finding.folder), errorText(finding));
    case eMoved:
        return words.arg(shownPath(finding.openFolder), shownPath(finding.folder));
    case eTrusted:
    case eAbsent:
    case eNotAbsolute:
    case eLink:
    case eNotFolder:
    case eOtherOwner:
    case eNotPrivate:
    case eWritableByOthers:
    case eNotFile:
    case eLinked:
        break;
    }
    return words.arg(shownPath(finding.folder));
}

} // namespace

QString CFolderTrust::shownPath(const QString &path)
{
    // Covers the control characters below 0x20, and 0x7f to 0x9f. Other characters, spaces and
    // accented letters included, do not cause quoting.
    const auto isControl
        = [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0); };
    if (std::none_of(path.cbegin(), path.cend(), isControl))
        return path;
    // Quoted as a shell reads it back ($'...'): copied into a terminal, it names that very entry.
    QString shown = QStringLiteral("$'");
    for (const QChar c : path) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            shown += QString(QLatin1Char('\\')) + c;
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (!isControl(c))
            shown += c;
        else if (c.unicode() < 0x80)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown + QLatin1Char('\'');
}

QString CFolderTrust::describe(const SFinding &finding)
{
    const SText *text = textOf(finding);
    return text ? filledLog(*text, finding) : QString();
}

// Trusted and absent are answered here because describe() returns nothing for them. The addition
// for a link or another user's entry tells the reader that its mode was not touched; the remaining
// verdicts keep their plain words.
QString CFolderTrust::describeKept(const SFinding &finding)
{
    switch (finding.verdict) {
    case eTrusted:
        return finding.mended ? QStringLiteral("was open to other users, now the user's alone")
                              : QStringLiteral("the user's alone");
    case eAbsent:
        return QStringLiteral("missing");
    case eOtherOwner:
    case eLink:
        return describe(finding) + QStringLiteral(", left as it is");
    default:
        return describe(finding);
    }
}

QString CFolderTrust::describeWithPath(const SFinding &finding)
{
    const QString words = describe(finding);
    // The words for eMoved already name both the open folder and the entry, so a leading path
    // would repeat one. Empty words stay empty, so that a caller can still test for them.
    if (words.isEmpty() || finding.verdict == eMoved)
        return words;
    return shownPath(finding.folder) + QStringLiteral(": ") + words;
}

// Empty for eAbsent as well as eTrusted, as neither has a row.
QString CFolderTrust::explain(const SFinding &finding)
{
    const SText *text = textOf(finding);
    return text ? filledShown(*text, finding) : QString();
}

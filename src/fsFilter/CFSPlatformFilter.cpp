/*
 * Adds signals and log lines for excluded paths to the list filter and, outside the daemon, a
 * validity check of name and path. Each filter overload runs the base class test and hands the
 * answer to one concluding step, which signals an exclusion or goes on to the validity check. That
 * check begins with a cheap scan that can prove ordinary names valid, and the full validation runs
 * just for the rest. Paths given with a space path are made relative first, so tests and signals
 * see the same text.
 */
#include "CFSPlatformFilter.h"

#include "CFSFilterConfig.h"
#include "IniFile/CFSFileNameValidation.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

namespace {

// The same conversion as in the base class, done here because the signals need the result. The
// overloads then call the base without a space path, or the path would be converted twice.
QString spaceRelativeParent(const QString &spacePath, const QString &path)
{
    return CPathOperations::makeSpaceRelativePath(spacePath, path, false, true);
}

// A path may hold slashes, a name may not. A colon is refused in both, so "C:/data" goes to the
// full check.
bool isForbiddenCharacter(ushort c, bool slashAllowed)
{
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '\\':
    case '|':
    case '*':
    case '?':
        return true;
    case '/':
        return !slashAllowed;
    default:
        return c < 32;
    }
}

// One of the reserved device names CON, PRN, AUX, NUL, COM1-9, LPT1-9 and CLOCK$, for a plain
// ASCII name (ASCII letters compare as the full check compares them, ignoring case).
bool isAsciiDeviceName(const QString &name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("CON") || upper == QLatin1String("PRN") || upper == QLatin1String("AUX")
        || upper == QLatin1String("NUL") || upper == QLatin1String("CLOCK$"))
        return true;
    // "com1" and "LPT9" count as device names; "COM0" and "COM10" do not.
    return upper.size() == 4
        && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))
        && upper.at(3) >= QLatin1Char('1') && upper.at(3) <= QLatin1Char('9');
}

// A quick look that proves most names and paths valid without the full check. It answers true
// only where the full check certainly finds nothing: no forbidden or control character, a last
// character that is plain ASCII and neither blank nor a dot, and (for names) no reserved device
// name. Names short enough to be a device name and holding other than ASCII (the Kelvin sign
// counts as a K there) go to the full check, like everything else it cannot prove.
bool certainlyValid(const QString &text, bool isName)
{
    if (text.isEmpty())
        return false;
    const ushort last = text.at(text.size() - 1).unicode();
    if (last >= 128 || last == ' ' || last == '.')
        return false;
    const QChar *chars = text.constData();
    bool ascii = true;
    for (int i = 0, n = text.size(); i < n; ++i) {
        const ushort c = chars[i].unicode();
        if (isForbiddenCharacter(c, !isName))
            return false;
        ascii = ascii && c < 128;
    }
    // Six is the length of CLOCK$, the longest reserved name, so longer names need no device
    // check. "NUL" gives false, "notes" true, and a longer name may hold characters beyond ASCII
    // as long as its last one is ASCII.
    if (isName && text.size() <= 6)
        return ascii && !isAsciiDeviceName(text);
    return true;
}

} // namespace

CFSPlatformFilter::CFSPlatformFilter(const TOptions &options, CFSFilterTypes::_FSFilterContent_ content)
    : QObject(nullptr)
    , CFSFilter(options, content)
{
}

// Copies the filter's content into a new object without a parent, so whoever creates it also
// deletes it. Signal connections are not carried over.
CFSPlatformFilter::CFSPlatformFilter(const CFSFilter &filter)
    : QObject(nullptr)
    , CFSFilter(filter)
{
}

CFSPlatformFilter::~CFSPlatformFilter() { }

QObject *CFSPlatformFilter::getIFSFilterInfoProducer() const
{
    // The caller gets this filter itself as the sender of the signals, not a copy, so the pointer
    // lasts as long as the filter does.
    return const_cast<CFSPlatformFilter *>(this);
}

bool CFSPlatformFilter::isInvalidOnSomePlatform(const QString &path, const QString &name)
{
    // A positive quick look skips the full check. A negative one proves nothing, so the full check
    // decides.
    if (!certainlyValid(name, true) && CFSFileNameValidation::isInvalidPlatformIndependendFileName(name))
        return true;
    return !certainlyValid(path, false) && CFSFileNameValidation::isInvalidPlatformIndependendPath(path);
}

bool CFSPlatformFilter::conclude(
    bool excluded, quint32 spaceID, const QString &path, const QString &name, TType &type)
{
    if (excluded) {
        signalPathFiltered(spaceID, path, name, quint32(type));
        return true;
    }
    // Stays TypeNone even when the name turns out invalid and the answer is true, since no entry
    // was matched.
    type = CFSFilterTypes::TypeNone;
    // The daemon reports what the lists let through; the program checks the names when it acts.
    if (CFSFilterConfig::variant() == CFSFilterConfig::eDaemonVariant)
        return false;
    if (isInvalidOnSomePlatform(path, name)) {
        signalPathInvalid(spaceID, path, name);
        return true;
    }
    return false;
}

bool CFSPlatformFilter::filter(const TModule &module, const QString &path, const QString &name, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    // The class name in front of filter selects the base test; without it the override would call
    // itself endlessly. type is passed by reference, so conclude reads the category the base test
    // has just written.
    return conclude(CFSFilter::filter(module, path, name, type), spaceID, path, name, type);
}

bool CFSPlatformFilter::filter(
    const TModule &module, const QString &path, const QString &name, bool isDirectory, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    return conclude(CFSFilter::filter(module, path, name, isDirectory, type), spaceID, path, name, type);
}

bool CFSPlatformFilter::filter(
    const TModule &module, const QString &path, const QString &name, const TOptions &options, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    // Options of 0 switch all lists off, yet conclude still checks name and path outside the
    // daemon.
    return conclude(CFSFilter::filter(module, path, name, options, type), spaceID, path, name, type);
}

bool CFSPlatformFilter::filter(const TModule &module, const QString &path, const QString &name,
    const TOptions &options, bool isDirectory, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    return conclude(
        CFSFilter::filter(module, path, name, options, isDirectory, type), spaceID, path, name, type);
}

bool CFSPlatformFilter::filter(
    const TModule &module, const QString &spacePath, const QString &path, const QString &name, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    const QString relative = spaceRelativeParent(spacePath, path);
    return conclude(CFSFilter::filter(module, relative, name, type), spaceID, relative, name, type);
}

bool CFSPlatformFilter::filter(const TModule &module, const QString &spacePath, const QString &path,
    const QString &name, bool isDirectory, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    const QString relative = spaceRelativeParent(spacePath, path);
    return conclude(
        CFSFilter::filter(module, relative, name, isDirectory, type), spaceID, relative, name, type);
}

bool CFSPlatformFilter::filter(const TModule &module, const QString &spacePath, const QString &path,
    const QString &name, const TOptions &options, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    const QString relative = spaceRelativeParent(spacePath, path);
    return conclude(CFSFilter::filter(module, relative, name, options, type), spaceID, relative, name, type);
}

bool CFSPlatformFilter::filter(const TModule &module, const QString &spacePath, const QString &path,
    const QString &name, const TOptions &options, bool isDirectory, TType &type)
{
    type = CFSFilterTypes::TypeNone;
    const quint32 spaceID = getSpaceID();
    const QString relative = spaceRelativeParent(spacePath, path);
    return conclude(
        CFSFilter::filter(module, relative, name, options, isDirectory, type), spaceID, relative, name, type);
}

void CFSPlatformFilter::signalPathFiltered(
    quint32 spaceID, const QString &path, const QString &name, quint32 type)
{
    // Back to signed, as categories can be negative: -1 arrives as 4294967295 and is compared and
    // logged as -1.
    const qint32 category = qint32(type);
    // No log line and no signal for these two; the path stays excluded, as conclude answers true
    // regardless.
    if (category == CFSFilterTypes::TypeNone || category == CFSFilterTypes::TypeInternal)
        return;
    if (category == CFSFilterTypes::TypeShortName || category == CFSFilterTypes::TypeNamedFork) {
        QV_LOG_WARNING << "found:" << spaceID << path << name << category;
    } else {
        QV_LOG_DEBUG << "filtering:" << spaceID << path << name << category;
    }
    emit pathFiltered(spaceID, path, name, type);
}

void CFSPlatformFilter::signalPathInvalid(quint32 spaceID, const QString &path, const QString &name)
{
    QV_LOG_WARNING << "found invalid path or name" << spaceID << path << name;
    // conclude does not come here in the daemon; the test keeps the signal from being sent there
    // by other callers as well.
    if (CFSFilterConfig::variant() == CFSFilterConfig::eDaemonVariant)
        return;
    emit pathInvalid(spaceID, path, name);
}

#include "CFSFileNameValidation.h"

#include <QRegularExpression>

namespace {

// Character classes, written for QRegularExpression (PCRE with Unicode).
// The nine special characters: < > : " \ / | * ?
const char *const cSpecial = "<>:\"\\\\/|*?";
// The same without the slash, for whole paths.
const char *const cSpecialNoSlash = "<>:\"\\\\|*?";
const char *const cControl = "\\x{0000}-\\x{001F}";
const char *const cDevices = "CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]|CLOCK\\$";

QString pattern(const char *format)
{
    return QString::fromLatin1(format)
        .replace(QLatin1String("%SPECIAL%"), QLatin1String(cSpecial))
        .replace(QLatin1String("%SPECIALNOSLASH%"), QLatin1String(cSpecialNoSlash))
        .replace(QLatin1String("%CONTROL%"), QLatin1String(cControl))
        .replace(QLatin1String("%DEVICES%"), QLatin1String(cDevices));
}

QRegularExpression::PatternOptions options(bool caseInsensitive)
{
    // \s and \w then follow Unicode, as the tests of names need.
    QRegularExpression::PatternOptions o = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        o |= QRegularExpression::CaseInsensitiveOption;
    return o;
}

// Compiled once per process: every scanned name passes through here. A
// const expression may be matched from several threads at once.
QRegularExpression compiled(const char *format, bool caseInsensitive)
{
    QRegularExpression re(pattern(format), options(caseInsensitive));
    re.optimize();
    return re;
}

} // namespace

bool CFSFileNameValidation::isReservedDeviceName(const QString &name)
{
    static const QRegularExpression re = compiled("\\A(?:(%DEVICES%)((\\.)(\\w|\\W){0,}){0,})\\z", true);
    return re.match(name).hasMatch();
}

bool CFSFileNameValidation::isInvalidPlatformIndependendFileName(const QString &name)
{
    static const QRegularExpression re
        = compiled("(\\A(%DEVICES%)\\z)|([\\s\\.]\\z)|([%SPECIAL%%CONTROL%])", true);
    return re.match(name).hasMatch();
}

bool CFSFileNameValidation::isInvalidPlatformIndependendPath(const QString &path)
{
    static const QRegularExpression re = compiled("([\\s\\.]\\z)|([%SPECIALNOSLASH%%CONTROL%])", false);
    return re.match(path).hasMatch();
}

bool CFSFileNameValidation::isValidFileName(const QString &name)
{
    // First character; then middle units (a plain character, or a full stop
    // followed by one) and a last unit that is not blank and not a full stop.
    static const QRegularExpression re
        = compiled("\\A[^\\s\\.%SPECIAL%]"
                   "(?:(?:[^%SPECIAL%%CONTROL%\\.]|\\.[^%SPECIAL%%CONTROL%\\.])*"
                   "(?:\\.?[^\\s%SPECIAL%%CONTROL%\\.]))?\\z",
            true);
    return re.match(name).hasMatch();
}

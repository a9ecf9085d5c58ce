#pragma once

#include <QString>

// Whether a name, a path or a space name can exist on every platform on which
// members keep their spaces. Stateless; safe from any thread.
class CFSFileNameValidation
{
public:
    // A reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CLOCK$),
    // alone or with an extension; case-insensitive.
    static bool isReservedDeviceName(const QString &name);
    // True when the name cannot be used on every platform.
    static bool isInvalidPlatformIndependendFileName(const QString &name);
    // True when the path cannot be used on every platform; "/" is allowed.
    static bool isInvalidPlatformIndependendPath(const QString &path);
    // True when the name is a valid file name on every platform (device
    // names are not part of this test).
    static bool isValidFileName(const QString &name);
};

#pragma once

#include <QString>

namespace IniFileText {

// The names of settings, files and folders are Latin-1 literals.
inline QString L(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace IniFileText

#pragma once

#include <QString>

// Opens addresses in the user's browser.
class COpenUrl
{
public:
    // True when the desktop accepted the request.
    static bool openUrl(const QString &url);
};

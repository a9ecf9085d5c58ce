#pragma once

#include <QUrl>

// The one way an address leaves the program for the desktop: http and https go to the user's
// browser; mailto only where a dialog sends mail and asks for it. Anything else is refused and
// logged, so that a link in a page or a server's answer cannot start a local program. The desktop
// call itself goes through CModalPrompt, where tests see what would have been opened.
class COpenUrl
{
public:
    // True when the desktop accepted the address.
    static bool openUrl(const QUrl &url);
    // The same, also allowing mailto (the dialogs that write mail).
    static bool openMailUrl(const QUrl &url);
    // Opens an existing local folder in the file manager.
    static bool openLocalFolder(const QString &folder);
    // Whether an address is one the program hands on (http, https; mailto when allowed).
    static bool isAllowed(const QUrl &url, bool allowMail);

private:
    static bool open(const QUrl &url, bool allowMail);
};

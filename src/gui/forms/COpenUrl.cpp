#include "COpenUrl.h"

#include "gui/dialogs/CModalPrompt.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>

bool COpenUrl::isAllowed(const QUrl &url, bool allowMail)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return allowMail && scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

bool COpenUrl::open(const QUrl &url, bool allowMail)
{
    if (!isAllowed(url, allowMail)) {
        QV_LOG_WARNING << "not opening the address" << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                       << "(only http and https leave the program)";
        return false;
    }
    const bool opened = CModalPrompt::openUrl(url);
    if (!opened)
        QV_LOG_WARNING << "failed to open" << url.toString(QUrl::RemoveUserInfo);
    return opened;
}

bool COpenUrl::openUrl(const QUrl &url)
{
    return open(url, false);
}

bool COpenUrl::openMailUrl(const QUrl &url)
{
    return open(url, true);
}

bool COpenUrl::openLocalFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        QV_LOG_WARNING << "does not exist";
        return false;
    }
    return CModalPrompt::openUrl(QUrl::fromLocalFile(folder));
}

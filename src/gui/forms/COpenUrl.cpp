#include "COpenUrl.h"

#include "threading/LogMessageTemplate.h"

#include <QDesktopServices>
#include <QUrl>

bool COpenUrl::openUrl(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.isEmpty()) {
        QV_LOG_WARNING << "not opening an invalid URL";
        return false;
    }
    const bool opened = QDesktopServices::openUrl(address);
    if (!opened)
        QV_LOG_WARNING << "failed to open" << address.toString(QUrl::RemoveUserInfo);
    return opened;
}

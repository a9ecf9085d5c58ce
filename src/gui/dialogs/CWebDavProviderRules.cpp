/*
 * Decides from a depot's URL whether its provider is refused, limited or allowed, and supplies the
 * matching dialog texts. judge() reduces the URL to a bare host and compares it with two fixed
 * hosts and then with the configured list; the first match decides.
 */
#include "gui/dialogs/CWebDavProviderRules.h"

#include "IniFile/CIniFileSettings.h"

#include <QCoreApplication>
#include <QUrl>

const char *const CWebDavProviderRules::cFreenetStorageHost = "storage.freenet.de";
const char *const CWebDavProviderRules::cOneAndOneWebDavHost = "webdav.1und1.de";

CWebDavProviderRules::CWebDavProviderRules()
    : CWebDavProviderRules(CIniFileSettings::instance()->getWebDavObjectLimitHosts())
{
}

CWebDavProviderRules::CWebDavProviderRules(const QStringList &objectLimitHosts)
{
    // Hosts are trimmed because hostMatches compares exactly; blank entries are dropped.
    for (const QString &host : objectLimitHosts)
        if (!host.trimmed().isEmpty())
            m_ObjectLimitHosts << host.trimmed();
}

bool CWebDavProviderRules::hostMatches(const QString &host, const QString &ruleHost)
{
    if (host.isEmpty() || ruleHost.isEmpty())
        return false;
    // The dot in front keeps whole labels together: "a.example.com" matches "example.com",
    // "myexample.com" does not.
    return host.compare(ruleHost, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + ruleHost, Qt::CaseInsensitive);
}

CWebDavProviderRules::_Verdict_ CWebDavProviderRules::judge(const QString &url) const
{
    // A URL that strict parsing rejects has an empty host, which matches no rule and so yields
    // eAllowed.
    const QUrl parsed(url, QUrl::StrictMode);
    // The host as the request would reach it; a trailing dot names the same host.
    QString host = parsed.host(QUrl::FullyDecoded);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const bool https = parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Over plain http the same host passes on to the later rules and can still get eObjectLimit if
    // the settings list it.
    if (https && hostMatches(host, QLatin1String(cFreenetStorageHost)))
        return eRefusedOverHttps;
    if (hostMatches(host, QLatin1String(cOneAndOneWebDavHost)))
        return eRefused;
    for (const QString &limited : m_ObjectLimitHosts)
        if (hostMatches(host, limited))
            return eObjectLimit;
    return eAllowed;
}

QString CWebDavProviderRules::refusalText(_Verdict_ verdict)
{
    switch (verdict) {
    case eRefusedOverHttps:
        return QCoreApplication::translate(
            "CDialogEditWebDavDepot", "Freenet(via https) noch nicht unterstuetzt.");
    case eRefused:
        return QCoreApplication::translate("CDialogEditWebDavDepot", "1und1 wird nicht unterstuetzt.");
    // eObjectLimit lands here as well: it is no refusal, and its text comes from objectLimitText.
    default:
        return QString();
    }
}

QString CWebDavProviderRules::objectLimitText(const QString &host)
{
    // One arg() call fills both places of %2, so the limit is passed once.
    return QCoreApplication::translate("CDialogEditWebDavDepot",
        "%1 unterstuetzt nur %2 Objekte pro Ordner. Es koennen maximal %2 Dateien in den Space gelegt "
        "werden.")
        .arg(host)
        .arg(cObjectLimit);
}

/*
 * Turns the text of a setting into scheme, host, port and base path, and builds URLs from these
 * parts. parse() checks the text in stages and gives back an empty address at the first stage that
 * fails. The host is set only after the last check, so a filled host is what marks an address as
 * valid. toString() and at() test that first and then put the URL together from the stored parts.
 */
#include "CServerAddress.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

// A host name as it goes to the resolver (ASCII, IDN already encoded): labels of letters, digits,
// '-' and '_', not starting or ending with '-'.
bool isHostName(const QString &ace)
{
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]*[A-Za-z0-9_])?)*\\.?$"));
    return ace.size() <= 253 && name.match(ace).hasMatch();
}

} // namespace

CServerAddress CServerAddress::parse(const QString &text, const QString &defaultScheme)
{
    const CServerAddress none;
    QString rest = text.trimmed();
    QString scheme = defaultScheme.toLower();
    const int separator = rest.indexOf(QLatin1String("://"));
    if (separator >= 0) {
        scheme = rest.left(separator).toLower();
        rest = rest.mid(separator + 3);
    }
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return none;
    // Not a server's address: blanks, a query or a fragment, or backslashes.
    for (const QChar c : qAsConst(rest))
        if (c.isSpace() || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\'))
            return none;
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash);
    // User info has no place in an address setting: credentials never travel inside URLs.
    if (authority.isEmpty() || authority.contains(QLatin1Char('@')))
        return none;
    QString host = authority;
    QString port;
    if (authority.startsWith(QLatin1Char('['))) {
        const int close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return none;
        // The brackets are dropped: "[::1]:8443" gives the host "::1" and the port "8443".
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return none;
        port = after.mid(1);
        if (after.startsWith(QLatin1Char(':')) && port.isEmpty())
            return none;
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return none;
    } else {
        // The first colon splits, so an IPv6 address without brackets fails: "::1" leaves ":1" as
        // the port, which the digit check below refuses.
        const int colon = host.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host.truncate(colon);
            if (port.isEmpty())
                return none;
        }
    }
    int portNumber = -1;
    if (!port.isEmpty()) {
        bool ok = false;
        // toInt() would take a sign as well, so "+80" has to be refused here.
        for (const QChar c : qAsConst(port))
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return none;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber < 1 || portNumber > 65535)
            return none;
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return none;
    const bool ipv6 = QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol;
    if (!ipv6 && !isHostName(url.host(QUrl::EncodeUnicode)))
        return none;
    // The path is set on a copy just to learn whether QUrl accepts it; what gets stored is the
    // path as written.
    QUrl withPath(url);
    withPath.setPath(path, QUrl::StrictMode);
    if (!withPath.isValid())
        return none;
    CServerAddress address;
    address.m_Scheme = scheme;
    address.m_Host = url.host();
    address.m_Port = portNumber;
    address.m_Path = path;
    return address;
}

QString CServerAddress::toString() const
{
    if (!isValid())
        return QString();
    QUrl url;
    url.setScheme(m_Scheme);
    url.setHost(m_Host);
    url.setPort(m_Port);
    return url.toString() + m_Path;
}

QUrl CServerAddress::at(const QUrl &page) const
{
    if (!isValid())
        return QUrl();
    QUrl url(page);
    url.setUserInfo(QString());
    url.setScheme(m_Scheme);
    url.setHost(m_Host);
    url.setPort(m_Port);
    // Trailing slashes go, because the page's path brings its own: the base "/cloud/" and the page
    // "/login" give "/cloud/login".
    QString base = m_Path;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString path = page.path();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    url.setPath(base + path);
    return url;
}

#include "CTransferUrl2.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QRegularExpression>
#include <QUrlQuery>

// The balance list is fetched over TLS: its reply chooses the registration
// server that receives the user's credentials.
const char *const CTransferUrl2::cBalanceHost = "balance.quorvex.net";
const char *const CTransferUrl2::cBalancePath = "balance/server.xml";

CTransferUrl2::CTransferUrl2()
    : m_Type(eUnknown)
{
}

CTransferUrl2::CTransferUrl2(const QString &url)
    : m_Type(eUnknown)
{
    setUrl(url);
}

CTransferUrl2::CTransferUrl2(const QUrl &url)
    : m_Type(eUnknown)
{
    setUrl(url);
}

CTransferUrl2::CTransferUrl2(const CTransferUrl2 &other) = default;
CTransferUrl2 &CTransferUrl2::operator=(const CTransferUrl2 &other) = default;
CTransferUrl2::~CTransferUrl2() = default;

void CTransferUrl2::setUrl(const QString &url)
{
    m_Url.setUrl(url, QUrl::StrictMode);
    if (!m_Url.isValid()) {
        m_Url.clear();
        // QUrl refuses some depot texts (for instance unencoded characters in a password):
        // take them apart by hand.
        static const QRegularExpression parts(
            QStringLiteral("^([^:]+)://(?:([^:]*):([^@]*)@)?([^@:/]+)(?::([0-9]+))?/(.*)$"));
        const QRegularExpressionMatch match = parts.match(url);
        if (match.hasMatch()) {
            m_Url.setScheme(match.captured(1));
            m_Url.setUserName(match.captured(2));
            m_Url.setPassword(match.captured(3));
            m_Url.setHost(match.captured(4));
            bool ok = true;
            const uint port = match.captured(5).isEmpty() ? 0 : match.captured(5).toUInt(&ok);
            if (!(match.captured(5).isEmpty() || ok))
                qvPrintAssert("regex.cap(5).isEmpty() || ok", __FILE__, __LINE__);
            if (port != 0)
                m_Url.setPort(int(port));
            // The path follows the host's "/": QUrl needs it kept, or a path beside an authority is invalid.
            m_Url.setPath(QLatin1Char('/') + match.captured(6));
            if (!m_Url.isValid())
                qvPrintAssert("m_Url.isValid()", __FILE__, __LINE__);
        } else {
            QV_LOG_CRITICAL << "unable to parse url";
        }
    }
    init();
}

void CTransferUrl2::setUrl(const QUrl &url)
{
    m_Url = url;
    init();
}

void CTransferUrl2::init()
{
    m_Type = eUnknown;
    const QString scheme = m_Url.scheme().toLower();
    if (scheme == QLatin1String("dav")) {
        m_Type = eDAV;
        m_Url.setScheme(QStringLiteral("http"));
    } else if (scheme == QLatin1String("davs")) {
        m_Type = eDAV;
        m_Url.setScheme(QStringLiteral("https"));
    } else if (scheme == QLatin1String("qv2")) {
        m_Type = eQV2;
        m_Url.setScheme(QStringLiteral("http"));
    } else if (scheme == QLatin1String("qvp")) {
        m_Type = eQVP;
        m_Url.setScheme(QStringLiteral("http"));
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        m_Type = eQV1;
    }
}

QString CTransferUrl2::getLogicalProtocol() const
{
    switch (m_Type) {
    case eQV1:
        return QStringLiteral("http");
    case eQV2:
        return QStringLiteral("qv2");
    case eDAV:
        return m_Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("davs")
            : QStringLiteral("dav");
    case eQVP:
        return QStringLiteral("qvp");
    default:
        qvPrintAssert("false", __FILE__, __LINE__);
        return m_Url.scheme();
    }
}

void CTransferUrl2::setQueryItem(const QString &key, const QString &value)
{
    if (key.isEmpty()) {
        qvPrintAssert("!key.isEmpty()", __FILE__, __LINE__);
        return;
    }
    if (value.isEmpty()) {
        qvPrintAssert("!value.isEmpty()", __FILE__, __LINE__);
        return;
    }
    QUrlQuery query(m_Url);
    query.removeAllQueryItems(key);
    query.addQueryItem(key, value);
    m_Url.setQuery(query);
}

QPair<QString, QString> CTransferUrl2::getQueryItem(const QString &key) const
{
    if (key.isEmpty()) {
        qvPrintAssert("!key.isEmpty()", __FILE__, __LINE__);
        return {};
    }
    const QUrlQuery query(m_Url);
    if (!query.hasQueryItem(key))
        return {};
    return qMakePair(key, query.queryItemValue(key));
}

bool CTransferUrl2::isValid(const QUrl &url)
{
    if (url.isEmpty())
        return false;
    if (!url.isValid()) {
        QV_LOG_WARNING << QStringLiteral("Invalid URL: %1 - Reason: %2")
                              .arg(url.toString(QUrl::RemoveUserInfo), url.errorString());
        return false;
    }
    return true;
}

QString CTransferUrl2::toLogString() const
{
    return m_Url.toString(QUrl::RemoveUserInfo);
}

CTransferUrl2 CTransferUrl2::mkBalanceUrl(uint c, uint d)
{
    CTransferUrl2 url(
        QStringLiteral("https://%1/%2").arg(QLatin1String(cBalanceHost), QLatin1String(cBalancePath)));
    url.setQueryItem(QStringLiteral("c"), QString::number(c));
    url.setQueryItem(QStringLiteral("d"), QString::number(d));
    return url;
}

QDebug operator<<(QDebug debug, const CTransferUrl2 &url)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << '"' << url.toLogString() << '"';
    return debug;
}

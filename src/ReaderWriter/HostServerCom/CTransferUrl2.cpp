#include "CTransferUrl2.h"

#include "misc/CServerAddress.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <atomic>
#include <functional>

// The service addresses are fetched over TLS: the balance list chooses the
// registration server that receives the user's credentials, the update check
// names what the user is asked to install, and log files carry the user's
// paths and names.
const char *const CTransferUrl2::cBalanceHost = "balance.quorvex.net";
const char *const CTransferUrl2::cUpdateHost = "update.quorvex.net";
const char *const CTransferUrl2::cInternalUpdateHost = "update-test.quorvex.net";
const char *const CTransferUrl2::cLogFilesHost = "logs.quorvex.net";
const char *const CTransferUrl2::cBalancePath = "balance/server.xml";
const char *const CTransferUrl2::cUpdatePath = "kvas/qv2as/upd/update.xml";

namespace {

const char cTransferUrlKeyRestoreID[] = "K1RID";
const char cTransferUrlKeySeekPos[] = "SeekPos";
const char cTransferUrlKeyMaximumLength[] = "MaximumLength";
const char cTransferUrlKeyKVID[] = "kv-id";
const int cTransferUrlMaxCookieLength = 30;

// QUrl's error text quotes the whole source text, credentials included, and
// names the offending character of a user name or password: neither may reach
// the log.
QString transferUrlErrorReason(const QUrl &url)
{
    QString reason = url.errorString();
    const int source = reason.indexOf(QLatin1String("; source was"));
    if (source >= 0)
        reason.truncate(source);
    if (reason.startsWith(QLatin1String("Invalid user name"))
        || reason.startsWith(QLatin1String("Invalid password"))) {
        const int detail = reason.indexOf(QLatin1String(" ("));
        if (detail >= 0)
            reason.truncate(detail);
    }
    return reason;
}

bool transferUrlIsHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

} // namespace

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
        // Stored depot texts may hold unencoded characters in the credentials
        // that QUrl refuses: take them apart by hand.
        static const QRegularExpression parts(
            QStringLiteral("^([^:]+)://(?:([^:]*):([^@]*)@)?([^@:/]+)(?::([0-9]+))?/(.*)$"));
        const QRegularExpressionMatch match = parts.match(url);
        if (match.hasMatch()) {
            bool ok = true;
            const uint port = match.captured(5).isEmpty() ? 0 : match.captured(5).toUInt(&ok);
            // A port that is no 16-bit number makes the address unusable: dropping it would
            // send the requests to another port.
            if (!(match.captured(5).isEmpty() || (ok && port <= 65535))) {
                // A text from the person or another member: refused, no fault of the program.
                QV_LOG_WARNING << "unable to parse url: the port is no 16-bit number";
                ok = false;
            }
            // Every setter of QUrl clears the error of the one before: the parts are checked
            // one by one.
            const std::function<void()> setters[] = {
                [&] { m_Url.setScheme(match.captured(1)); },
                [&] { m_Url.setUserName(match.captured(2)); },
                [&] { m_Url.setPassword(match.captured(3)); },
                [&] { m_Url.setHost(match.captured(4)); },
                [&] {
                    if (port != 0)
                        m_Url.setPort(int(port));
                },
                // QUrl needs the "/" between host and path kept, or the path is relative and the
                // address invalid; the written form is the same.
                [&] { m_Url.setPath(QLatin1Char('/') + match.captured(6)); },
            };
            bool valid = ok;
            for (const std::function<void()> &set : setters) {
                if (!valid)
                    break;
                set();
                valid = m_Url.isValid();
            }
            // A refused part leaves no address: QUrl forgets the error at its next
            // change and would pass what is left as valid.
            if (ok && !valid)
                QV_LOG_WARNING << "unable to parse url: a part of it is refused";
            if (!valid)
                m_Url.clear();
        } else {
            QV_LOG_WARNING << "unable to parse url";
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
    QString physical;
    if (scheme == QLatin1String("dav")) {
        m_Type = eDAV;
        physical = QStringLiteral("http");
    } else if (scheme == QLatin1String("davs")) {
        m_Type = eDAV;
        physical = QStringLiteral("https");
    } else if (scheme == QLatin1String("qv2")) {
        m_Type = eQV2;
        physical = QStringLiteral("http");
    } else if (scheme == QLatin1String("qv2s")) {
        m_Type = eQV2;
        physical = QStringLiteral("https");
    } else if (scheme == QLatin1String("qvp")) {
        m_Type = eQVP;
        physical = QStringLiteral("http");
    } else if (scheme == QLatin1String("qvps")) {
        m_Type = eQVP;
        physical = QStringLiteral("https");
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        m_Type = eQV1;
    }
    // Setting the scheme would also clear the error of an invalid address and let it pass
    // as valid: an invalid one keeps its written scheme.
    if (!physical.isEmpty() && m_Url.isValid())
        m_Url.setScheme(physical);
}

void CTransferUrl2::setScheme(const QString &scheme)
{
    m_Url.setScheme(scheme);
    init();
}

QString CTransferUrl2::getLogicalProtocol() const
{
    const bool https = transferUrlIsHttps(m_Url);
    switch (m_Type) {
    case eQV1:
        // Written back as it was given: an https address never turns into http.
        return https ? QStringLiteral("https") : QStringLiteral("http");
    case eQV2:
        return https ? QStringLiteral("qv2s") : QStringLiteral("qv2");
    case eDAV:
        return https ? QStringLiteral("davs") : QStringLiteral("dav");
    case eQVP:
        return https ? QStringLiteral("qvps") : QStringLiteral("qvp");
    default:
        qvPrintAssert("false", __FILE__, __LINE__);
        return m_Url.scheme();
    }
}

void CTransferUrl2::setPath(const QString &path)
{
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !m_Url.host().isEmpty())
        m_Url.setPath(QLatin1Char('/') + path);
    else
        m_Url.setPath(path);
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
    return qMakePair(key, query.queryItemValue(key, QUrl::FullyDecoded));
}

bool CTransferUrl2::ownProtocolQueryAllowed() const
{
    if ((m_Type == eQV1) || (m_Type == eQV2) || (m_Type == eQVP))
        return true;
    qvPrintAssert("((m_Type == eQV1) || (m_Type == eQV2) || (m_Type == eQVP))", __FILE__, __LINE__);
    return false;
}

bool CTransferUrl2::restoreIDAllowed() const
{
    if ((m_Type == eQV2) || (m_Type == eQVP))
        return true;
    qvPrintAssert("((m_Type == eQV2) || (m_Type == eQVP))", __FILE__, __LINE__);
    return false;
}

void CTransferUrl2::setRestoreID(qint64 restoreID)
{
    if (!(restoreID >= 0)) {
        qvPrintAssert("(restoreID >= 0)", __FILE__, __LINE__);
        return;
    }
    if (!restoreIDAllowed())
        return;
    setQueryItem(QLatin1String(cTransferUrlKeyRestoreID), QString::number(restoreID));
}

qint64 CTransferUrl2::getRestoreID() const
{
    if (!restoreIDAllowed())
        return 0;
    const QPair<QString, QString> item = getQueryItem(QLatin1String(cTransferUrlKeyRestoreID));
    if (item.first.isEmpty())
        return 0;
    bool ok = false;
    const qint64 restoreID = item.second.toLongLong(&ok);
    if (!(ok && (restoreID >= 0))) {
        qvPrintAssert("(ok && (restoreID >= 0))", __FILE__, __LINE__);
        return 0;
    }
    return restoreID;
}

void CTransferUrl2::removeRestoreID()
{
    QUrlQuery query(m_Url);
    query.removeAllQueryItems(QLatin1String(cTransferUrlKeyRestoreID));
    m_Url.setQuery(query);
}

quint64 CTransferUrl2::unsignedQueryItem(const QString &key) const
{
    if (!ownProtocolQueryAllowed())
        return 0;
    const QPair<QString, QString> item = getQueryItem(key);
    if (item.first.isEmpty())
        return 0;
    bool ok = false;
    const quint64 value = item.second.toULongLong(&ok);
    if (!ok) {
        qvPrintAssert("ok", __FILE__, __LINE__);
        return 0;
    }
    return value;
}

void CTransferUrl2::setSeekPos(quint64 seekPos)
{
    if (ownProtocolQueryAllowed())
        setQueryItem(QLatin1String(cTransferUrlKeySeekPos), QString::number(seekPos));
}

quint64 CTransferUrl2::getSeekPos() const
{
    return unsignedQueryItem(QLatin1String(cTransferUrlKeySeekPos));
}

void CTransferUrl2::setMaximumLength(quint64 maximumLength)
{
    if (ownProtocolQueryAllowed())
        setQueryItem(QLatin1String(cTransferUrlKeyMaximumLength), QString::number(maximumLength));
}

quint64 CTransferUrl2::getMaximumLength() const
{
    return unsignedQueryItem(QLatin1String(cTransferUrlKeyMaximumLength));
}

void CTransferUrl2::setKVID(const QString &id)
{
    if (!ownProtocolQueryAllowed())
        return;
    setQueryItem(
        QLatin1String(cTransferUrlKeyKVID), id.isEmpty() ? QStringLiteral("tt") + getRandomCookie() : id);
}

QString CTransferUrl2::getKVID() const
{
    if (!ownProtocolQueryAllowed())
        return QString();
    return getQueryItem(QLatin1String(cTransferUrlKeyKVID)).second;
}

void CTransferUrl2::removeKVID()
{
    QUrlQuery query(m_Url);
    query.removeAllQueryItems(QLatin1String(cTransferUrlKeyKVID));
    m_Url.setQuery(query);
}

QString CTransferUrl2::getRandomCookie() const
{
    // The constant part: the time of the process's first cookie (a function-static
    // initialisation, so concurrent first calls store it once).
    static const qint64 constRandVal = QDateTime::currentMSecsSinceEpoch();
    // The low 16 bits of the random part count the cookies of the process, so two
    // cookies made in the same millisecond always differ; the rest is random. It starts
    // at 1, so the first cookie never equals the constant part.
    static std::atomic<quint32> cookieCount {1};
    const quint32 random = (QRandomGenerator::global()->bounded(quint32(1) << 15) << 16)
        | (cookieCount.fetch_add(1, std::memory_order_relaxed) & 0xFFFFu);
    const qint64 randVal = QDateTime::currentMSecsSinceEpoch() + qint64(random);
    if (!(constRandVal != randVal))
        qvPrintAssert("constRandVal != randVal", __FILE__, __LINE__);
    QString cookie = QStringLiteral("%1%2").arg(randVal).arg(constRandVal);
    if (!(cookie.size() <= cTransferUrlMaxCookieLength)) {
        qvPrintAssert("(cookie.size() <= 30)", __FILE__, __LINE__);
        cookie.truncate(cTransferUrlMaxCookieLength);
    }
    return cookie;
}

QString CTransferUrl2::mkRandomCookie()
{
    static const CTransferUrl2 empty;
    return empty.getRandomCookie();
}

bool CTransferUrl2::isValid(const QUrl &url)
{
    if (url.isEmpty())
        return false;
    if (!url.isValid()) {
        QV_LOG_WARNING << QStringLiteral("Invalid URL: %1 - Reason: %2")
                              .arg(url.toString(QUrl::RemoveUserInfo), transferUrlErrorReason(url));
        return false;
    }
    return true;
}

bool CTransferUrl2::isValid(UrlComponents components) const
{
    if (!isValid())
        return false;
    if (components.testFlag(eUserName) && m_Url.userName().isEmpty())
        return false;
    if (components.testFlag(ePassword) && m_Url.password().isEmpty())
        return false;
    if (components.testFlag(eHost) && m_Url.host().isEmpty())
        return false;
    if (components.testFlag(ePort) && m_Url.port() < 0)
        return false;
    if (components.testFlag(eScheme) && m_Url.scheme().isEmpty())
        return false;
    if (components.testFlag(ePath) && m_Url.path().isEmpty())
        return false;
    if (components.testFlag(eQuery) && !m_Url.hasQuery())
        return false;
    if (components.testFlag(eFragment) && !m_Url.hasFragment())
        return false;
    return true;
}

bool CTransferUrl2::isValidUrl() const
{
    return isValid(UrlComponents(eHost | eScheme));
}

bool CTransferUrl2::isValidSpaceUrl() const
{
    // A WebDAV depot may be served without authentication (its key then holds neither a user
    // name nor a password): such a space's address names neither. A user name without its
    // password, or a password without a user, is still no complete address.
    if (m_Type == eDAV && m_Url.userName().isEmpty() && m_Url.password().isEmpty())
        return isValid(UrlComponents(eHost | eScheme | ePath));
    return isValid(UrlComponents(eUserName | ePassword | eHost | eScheme | ePath));
}

bool CTransferUrl2::isSupportedProtocol(const QString &scheme)
{
    static const QStringList supported {QStringLiteral("dav"), QStringLiteral("davs"), QStringLiteral("qv2"),
        QStringLiteral("qv2s"), QStringLiteral("qvp"), QStringLiteral("qvps"), QStringLiteral("http"),
        QStringLiteral("https")};
    return supported.contains(scheme.toLower());
}

QString CTransferUrl2::toString(const QUrl &url, QUrl::FormattingOptions options)
{
    QString text = url.toString(options);
    if (options.testFlag(QUrl::RemoveScheme) && text.startsWith(QLatin1String("//")))
        text.remove(0, 2);
    return text;
}

QString CTransferUrl2::toLogicalProtocolString(QUrl::FormattingOptions options) const
{
    QUrl logical(m_Url);
    logical.setScheme(getLogicalProtocol());
    return toString(logical, options);
}

QString CTransferUrl2::asString(UrlComponents components, bool logical) const
{
    QString text;
    if (components.testFlag(eScheme) && !m_Url.scheme().isEmpty())
        text += QStringLiteral("%1://").arg(logical ? getLogicalProtocol() : m_Url.scheme());

    const QString userName = m_Url.userName();
    const QString password = m_Url.password();
    const bool withUser = components.testFlag(eUserName) && !userName.isEmpty();
    if (withUser) {
        text += encodedCredential(userName);
        if (components.testFlag(ePassword) && !password.isEmpty())
            text += QStringLiteral(":%1").arg(encodedCredential(password));
    } else if (components.testFlag(ePassword) && !password.isEmpty()) {
        QV_LOG_WARNING << "requested Password without UserName, Password will be ignored ...";
        qvPrintAssert("false", __FILE__, __LINE__);
    }

    const QString host = m_Url.host();
    const int port = m_Url.port();
    if (components.testFlag(eHost) && !host.isEmpty()) {
        if (withUser)
            text += QLatin1Char('@');
        text += host;
        if (components.testFlag(ePort) && port != -1)
            text += QStringLiteral(":%1").arg(port);
    } else if (components.testFlag(ePort) && port != -1) {
        QV_LOG_WARNING << "requested Port without Host, Port will be ignored ...";
        qvPrintAssert("false", __FILE__, __LINE__);
    }

    const QString path = m_Url.path();
    if (components.testFlag(ePath) && !path.isEmpty())
        text += path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/%1").arg(path);

    if (components.testFlag(eQuery) && m_Url.hasQuery()) {
        const QString query = m_Url.query(QUrl::FullyDecoded);
        text += query.startsWith(QLatin1Char('?')) ? query : QStringLiteral("?%1").arg(query);
    }

    const QString fragment = m_Url.fragment(QUrl::FullyDecoded);
    if (components.testFlag(eFragment) && m_Url.hasFragment() && !fragment.isEmpty()
        && fragment != QLatin1String("#"))
        text += fragment.startsWith(QLatin1Char('#')) ? fragment : QStringLiteral("#%1").arg(fragment);
    return text;
}

QString CTransferUrl2::encodedCredential(const QString &text)
{
    // Everything but the unreserved and sub-delimiter characters is encoded, so that strict
    // parsing takes the text and "@", ":", "/" cannot end or split the user part.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=")));
}

QString CTransferUrl2::toLogString() const
{
    return m_Url.toString(QUrl::RemoveUserInfo);
}

CTransferUrl2 CTransferUrl2::mkUpdateUrl(const QString &versionNumber, const QString &language,
    const QString &platform, const QString &distributor, bool internal)
{
    if (versionNumber.isEmpty())
        qvPrintAssert("!versionNumber.isEmpty()", __FILE__, __LINE__);
    if (language.isEmpty())
        qvPrintAssert("!language.isEmpty()", __FILE__, __LINE__);
    if (platform.isEmpty())
        qvPrintAssert("!platform.isEmpty()", __FILE__, __LINE__);
    if (distributor.isEmpty())
        qvPrintAssert("!distributor.isEmpty()", __FILE__, __LINE__);

    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(QLatin1String(internal ? cInternalUpdateHost : cUpdateHost));
    CTransferUrl2 url(address);
    url.setPath(QLatin1String(cUpdatePath));
    url.setQueryItem(QStringLiteral("uv"), versionNumber);
    url.setQueryItem(QStringLiteral("ul"), language);
    url.setQueryItem(QStringLiteral("uo"), platform);
    url.setQueryItem(QStringLiteral("ud"), distributor);
    return url;
}

CTransferUrl2 CTransferUrl2::mkBalanceUrl(uint c, uint d, const QString &host)
{
    // A host or a URL; a value that names no host is no server.
    const CServerAddress server
        = CServerAddress::parse(host.trimmed().isEmpty() ? QString::fromLatin1(cBalanceHost) : host);
    if (!server.isValid())
        return CTransferUrl2();
    CTransferUrl2 url(server.at(QString::fromLatin1(cBalancePath)));
    url.setQueryItem(QStringLiteral("c"), QString::number(c));
    url.setQueryItem(QStringLiteral("d"), QString::number(d));
    return url;
}

CTransferUrl2 CTransferUrl2::mkLogFilesUrl()
{
    return CTransferUrl2(
        QStringLiteral("https://%1/%2")
            .arg(QLatin1String(cLogFilesHost), QCoreApplication::translate("CTransferUrl2", "upload.php")));
}

QDebug operator<<(QDebug debug, const CTransferUrl2 &url)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << '"' << url.toLogString() << '"';
    return debug;
}

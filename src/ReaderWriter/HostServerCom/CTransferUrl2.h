#pragma once

#include "misc/CPath.h"

#include <QDebug>
#include <QFlags>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

// The address of a depot, a file on it or one of the system's own services:
// a QUrl with a type that says which protocol the server speaks. The written
// scheme carries the type ("qv2", "qvp", "dav", "davs", "http", "https"); it
// is rewritten to the physical scheme (http or https) on parsing, and the
// logical one can be written back for storage and display.
//
// The own protocol may also be reached over verified https: "qv2s" and
// "qvps" are the written forms of those addresses, as "davs" is for WebDAV.
//
// The URL may carry the depot's credentials (the stored form of a depot
// address holds them). Never log getUrl(), toString() or asString() with the
// user part: log the URL itself (operator<<) or toLogString().
class CTransferUrl2
{
public:
    enum EUrlType
    {
        eUnknown = -1,
        eQV1 = 0,
        eQV2 = 1,
        eDAV = 2,
        eQVP = 3
    };

    enum UrlComponent
    {
        eUserName = 0x01,
        ePassword = 0x02,
        eHost = 0x04,
        ePort = 0x08,
        eScheme = 0x10,
        ePath = 0x20,
        eQuery = 0x40,
        eFragment = 0x80
    };
    Q_DECLARE_FLAGS(UrlComponents, UrlComponent)

    // Hosts of the system's own services (deployment values).
    static const char *const cBalanceHost;
    static const char *const cUpdateHost;
    static const char *const cInternalUpdateHost;
    static const char *const cLogFilesHost;
    // Path of the balanced registration-server list on its host.
    static const char *const cBalancePath;
    // Path of the update check on its host (set without a leading "/").
    static const char *const cUpdatePath;

    CTransferUrl2();
    explicit CTransferUrl2(const QString &url);
    explicit CTransferUrl2(const QUrl &url);
    CTransferUrl2(const CTransferUrl2 &other);
    CTransferUrl2 &operator=(const CTransferUrl2 &other);
    virtual ~CTransferUrl2();

    // Parses the text (strictly, then by parts for texts QUrl refuses) and classifies the scheme.
    void setUrl(const QString &url);
    void setUrl(const QUrl &url);
    // Classifies the scheme: sets the type and the physical scheme.
    void init();

    int getType() const { return m_Type; }
    QUrl getUrl() const { return m_Url; }
    // The address as a request is built from it: without user name and password.
    QUrl getRequestUrl() const { return m_Url.adjusted(QUrl::RemoveUserInfo); }
    QString getScheme() const { return m_Url.scheme(); }
    // Sets the scheme and classifies again.
    void setScheme(const QString &scheme);
    QString getLogicalProtocol() const;
    QString getHost() const { return m_Url.host(); }
    void setHost(const QString &host) { m_Url.setHost(host); }
    QString getUserName() const { return m_Url.userName(); }
    void setUserName(const QString &userName) { m_Url.setUserName(userName); }
    // The depot password carried in the URL. Never log it.
    QString getPassword() const { return m_Url.password(); }
    void setPassword(const QString &password) { m_Url.setPassword(password); }
    // -1 when the URL has none.
    int getPort() const { return m_Url.port(); }
    void setPort(int port) { m_Url.setPort(port); }
    CPath getPath() const { return CPath(m_Url.path()); }
    QString getPathText() const { return m_Url.path(); }
    // A path beside a host gets its leading "/": QUrl refuses a relative one there.
    void setPath(const QString &path);
    void setPath(const CPath &path) { setPath(path.toString()); }
    bool isEmpty() const { return m_Url.isEmpty(); }

    // Removes every item of the key and appends the new one; empty keys or values change nothing.
    void setQueryItem(const QString &key, const QString &value);
    // (key, value) when the item exists, else two empty texts.
    QPair<QString, QString> getQueryItem(const QString &key) const;

    // "K1RID": own protocol of the second generation and the personal server only.
    void setRestoreID(qint64 restoreID);
    qint64 getRestoreID() const;
    void removeRestoreID();
    // "SeekPos", "MaximumLength", "kv-id": the own protocol only (not WebDAV).
    void setSeekPos(quint64 seekPos);
    quint64 getSeekPos() const;
    void setMaximumLength(quint64 maximumLength);
    quint64 getMaximumLength() const;
    // An empty id makes a new one: "tt" and a random cookie.
    void setKVID(const QString &id);
    QString getKVID() const;
    void removeKVID();

    // Decimal digits, at most 30: (now in ms + a random value) and the time of the process's first cookie.
    QString getRandomCookie() const;
    static QString mkRandomCookie();

    // Valid and not empty; an invalid one is logged without its credentials.
    static bool isValid(const QUrl &url);
    bool isValid() const { return isValid(m_Url); }
    // Valid and every requested part present.
    bool isValid(UrlComponents components) const;
    bool isValidUrl() const;
    // Valid with host, scheme, path, user name and password; a WebDAV address may name no
    // credentials at all (a depot without authentication).
    bool isValidSpaceUrl() const;
    static bool isSupportedProtocol(const QString &scheme);

    static QString toString(const QUrl &url, QUrl::FormattingOptions options = QUrl::PrettyDecoded);
    QString toString(QUrl::FormattingOptions options = QUrl::PrettyDecoded) const
    {
        return toString(m_Url, options);
    }
    QString toLogicalProtocolString(QUrl::FormattingOptions options = QUrl::PrettyDecoded) const;
    // The text of the chosen parts. User name and password are percent-encoded, so that the
    // stored text of a depot parses back to the same credentials whatever characters they hold.
    QString asString(UrlComponents components, bool logical) const;

    // A user name or password as the written form of an address holds it.
    static QString encodedCredential(const QString &text);

    // Text form without user name and password: the only form that may be logged.
    QString toLogString() const;

    // Address of the update check: "update.xml" with the query items "uv", "ul", "uo", "ud".
    static CTransferUrl2 mkUpdateUrl(const QString &versionNumber, const QString &language,
        const QString &platform, const QString &distributor, bool internal);
    // Address of the balanced registration-server list: path "balance/server.xml" with the query
    // items "c" and "d" in decimal, on `host` (a host or a URL, see CServerAddress; blank: the
    // maker's host). An empty address when `host` names no server.
    static CTransferUrl2 mkBalanceUrl(uint c, uint d, const QString &host = QString());
    // Address of the log upload ("upload.php").
    static CTransferUrl2 mkLogFilesUrl();

private:
    // Type check of the query items of the own protocol; logs the assertion when it fails.
    bool ownProtocolQueryAllowed() const;
    bool restoreIDAllowed() const;
    quint64 unsignedQueryItem(const QString &key) const;

    int m_Type;
    QUrl m_Url;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CTransferUrl2::UrlComponents)

// Writes the URL without user name and password, in double quotes.
QDebug operator<<(QDebug debug, const CTransferUrl2 &url);

Q_DECLARE_METATYPE(CTransferUrl2)

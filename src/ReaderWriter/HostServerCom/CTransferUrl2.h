#pragma once

#include <QDebug>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

// The address of a depot, a file on it or one of the system's own services:
// a QUrl with a type that says which protocol the server speaks. The written
// scheme carries the type ("qv2", "qvp", "dav", "davs", "http", "https"); it
// is rewritten to the physical scheme on parsing. The least the program
// needs until the transfer framework is built.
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

    // Host of the balance endpoint of the system's own servers.
    static const char *const cBalanceHost;
    // Path of the balanced registration-server list on that host.
    static const char *const cBalancePath;

    CTransferUrl2();
    explicit CTransferUrl2(const QString &url);
    explicit CTransferUrl2(const QUrl &url);
    CTransferUrl2(const CTransferUrl2 &other);
    CTransferUrl2 &operator=(const CTransferUrl2 &other);
    virtual ~CTransferUrl2();

    // Parses the text (strictly, then by parts for texts QUrl refuses) and classifies the scheme.
    void setUrl(const QString &url);
    void setUrl(const QUrl &url);

    int getType() const { return m_Type; }
    QUrl getUrl() const { return m_Url; }
    QString getScheme() const { return m_Url.scheme(); }
    QString getLogicalProtocol() const;
    QString getHost() const { return m_Url.host(); }
    QString getUserName() const { return m_Url.userName(); }
    // The depot password carried in the URL. Never log it.
    QString getPassword() const { return m_Url.password(); }
    int getPort() const { return m_Url.port(); }
    QString getPathText() const { return m_Url.path(); }
    bool isEmpty() const { return m_Url.isEmpty(); }

    // Removes every item of the key and appends the new one; empty keys or values change nothing.
    void setQueryItem(const QString &key, const QString &value);
    // (key, value) when the item exists, else two empty texts.
    QPair<QString, QString> getQueryItem(const QString &key) const;

    static bool isValid(const QUrl &url);
    bool isValid() const { return isValid(m_Url); }

    // Text form without user name and password: the only form that may be logged.
    QString toLogString() const;

    // Address of the balanced registration-server list: path "balance/server.xml" with the query
    // items "c" and "d" in decimal.
    static CTransferUrl2 mkBalanceUrl(uint c, uint d);

private:
    void init();

    int m_Type;
    QUrl m_Url;
};

// Writes the URL without user name and password, in double quotes.
QDebug operator<<(QDebug debug, const CTransferUrl2 &url);

Q_DECLARE_METATYPE(CTransferUrl2)

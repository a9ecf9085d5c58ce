#pragma once

#include <QString>
#include <QUrl>

// A server address as a setting holds it: a host ("host", "host:port", "host/base") or a URL of
// http or https ("https://host[:port][/base]"), surrounding blanks aside. Every address setting
// is read by this one parser, so each takes either form. A value that names no host ("",
// "https://", "http:host"), another scheme, user info, a query or anything but a host name or IP
// address where the host stands is no server: nothing is asked, and no name is looked up that
// the person did not write as a host.
class CServerAddress
{
public:
    // The address written in `text`; a host without a scheme gets `defaultScheme`.
    static CServerAddress parse(const QString &text, const QString &defaultScheme = QStringLiteral("https"));

    bool isValid() const { return !m_Host.isEmpty(); }
    QString scheme() const { return m_Scheme; }
    QString host() const { return m_Host; }
    int port() const { return m_Port; }
    // The base path as written: empty, or starting with '/'.
    QString path() const { return m_Path; }
    // "scheme://host[:port]" and the base path as written; empty when no server.
    QString toString() const;
    QUrl toUrl() const { return QUrl(toString()); }
    // `page` (a path, its query and fragment) on this server, under its base path; an empty URL
    // when no server.
    QUrl at(const QUrl &page) const;
    QUrl at(const QString &page) const { return at(QUrl(page)); }

private:
    QString m_Scheme;
    QString m_Host;
    int m_Port = -1;
    QString m_Path;
};

#pragma once

#include <QString>
#include <QStringList>

// What the WebDAV depot dialog knows of particular providers before it saves a depot: the
// Freenet storage host does not work over https, the 1und1 WebDAV host does not work at all, and
// some hosts hold at most 1000 objects per folder (a setting, "webdav/objectLimitHosts", none by
// default). A rule matches the URL's host or a host below it, ignoring case; a host name that
// stands only in the path or the user part matches nothing.
class CWebDavProviderRules
{
public:
    enum _Verdict_
    {
        eAllowed = 0,
        eRefusedOverHttps = 1,
        eRefused = 2,
        eObjectLimit = 3
    };

    static const char *const cFreenetStorageHost;
    static const char *const cOneAndOneWebDavHost;
    static const int cObjectLimit = 1000;

    // The hosts with the object limit as the settings hold them.
    CWebDavProviderRules();
    explicit CWebDavProviderRules(const QStringList &objectLimitHosts);

    // The rules in their order: Freenet over https, 1und1, the object limit.
    _Verdict_ judge(const QString &url) const;
    // The host itself or a host below it ("a.example" for "example"), ignoring case.
    static bool hostMatches(const QString &host, const QString &ruleHost);

    // The texts the dialog shows for a verdict.
    static QString refusalText(_Verdict_ verdict);
    static QString objectLimitText(const QString &host);

private:
    QStringList m_ObjectLimitHosts;
};

#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// The servers whose compatibility test failed for good (the server answered, and
// its answer rules it out), kept in "WebDAVFailedTests.ini" beside the user's
// WebDAV host settings, so that a failed server is not tested again at every
// start. A server is tested again once what its test ran with has changed (the
// tested folder, the account or its password, or this program's test), and at
// the latest after cRetestAfterSecs. The credentials are never stored: only a
// salted, slow digest of them decides whether they changed. The file is private
// to the user (mode 0600).
class CWebDAVFailedTests
{
public:
    static const qint64 cRetestAfterSecs = 24 * 3600;
    // Part of the digest: a program whose test asks other things tests every server again.
    static const char *const cTestRevision;

    // userSettingsPath: the user's "WebDAVUserSettings.xml"; the record lies beside it.
    explicit CWebDAVFailedTests(const QString &userSettingsPath);

    QString path() const { return m_Path; }

    // Whether the test of this URL (with its credentials) failed before, with the same
    // settings and not longer ago than the bound.
    bool failedBefore(const QUrl &testUrl, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    void recordFailure(const QUrl &testUrl, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // A server that passed (or whose failure said nothing about it) has no record.
    void forget(const QUrl &testUrl);

private:
    // One group per server and scheme, named by a digest of "scheme://hostKey".
    static QString groupOf(const QUrl &testUrl);
    static QByteArray settingsDigest(const QUrl &testUrl, const QByteArray &salt);

    QString m_Path;
};

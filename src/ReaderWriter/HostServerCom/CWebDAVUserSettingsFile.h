#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// The user's WebDAV host settings file ("WebDAVUserSettings.xml"): one HOST
// element per tested server below the root EXPECTEDRESULTS, in the format the
// network settings read.
//
// Storing new entries rewrites the file under a lock (in this process and
// between processes), through a temporary file that is renamed over the old
// one, mode 0600: a crash leaves the old file or the new one, never a mix.
// Every entry of the old file that the reader accepts is kept, whatever else
// in the file is damaged; an entry for the same host key and protocol as a
// new one is replaced by it, except for what the depot showed of ranged writes
// (RANGEDWRITES), which the compatibility test does not look at and which the
// new entry takes over. A file that was not read whole is kept beside as
// "<name>.damaged" before it is replaced.
class CWebDAVUserSettingsFile
{
public:
    // Bytes of an existing file that are read; a larger file is damaged.
    static const qint64 cMaxFileSize = 4 * 1024 * 1024;
    // How long a writer waits for another one.
    static const int cLockTimeoutMs = 10000;

    explicit CWebDAVUserSettingsFile(const QString &path);

    // The text of a HOST's URL element for a server: its host name, followed by
    // ":<port>" when the URL names a port other than its scheme's default, so
    // that two servers on one host keep apart.
    static QString hostKey(const QUrl &url);

    // Adds the HOST elements (each a whole HOST element as XML) to the file.
    // False when nothing was written (logged); the old file is then untouched.
    bool store(const QList<QByteArray> &hostElements);

    // Records what the server (host key, protocol) showed of ranged writes in its entry, or in
    // an entry of its own when it has none (the reader takes an entry without requests as
    // naming no tested server). False when nothing was written (logged).
    bool storeRangedWrites(const QString &hostKey, const QString &protocol, bool writesRanges);

    // The HOST elements of the file as it is now that the reader accepts, in file order.
    QList<QDomElement> readHosts(bool *complete = nullptr) const;

    QString path() const { return m_Path; }
    QString damagedCopyPath() const { return m_Path + QStringLiteral(".damaged"); }

private:
    // Reads the file under the locks, lets `edit` change its accepted entries (in file order)
    // and writes what it leaves.
    bool rewrite(const std::function<void(QList<QDomElement> &hosts)> &edit);
    bool prepareFolder() const;
    bool readExisting(QByteArray &bytes, bool &present) const;

    QString m_Path;
};

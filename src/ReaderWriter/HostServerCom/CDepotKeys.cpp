/*
 * Turns addresses into the keys that tell depots apart. place() derives a root with rootOf() and
 * adds it to one set shared by all threads; keyOf() searches that set. A root must be placed
 * before addresses below it are looked up, or they get their server's key.
 */
#include "CDepotKeys.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

QMutex &rootsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Guarded by rootsMutex().
QSet<QString> &knownRoots()
{
    static QSet<QString> roots;
    return roots;
}

QString serverOf(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(0));
}

} // namespace

QString CDepotKeys::rootOf(const QUrl &spaceUrl)
{
    if (spaceUrl.host().isEmpty())
        return QString();
    QString path = spaceUrl.path();
    // With every closing slash off, /dav/a/s7 and /dav/a/s7/ both give /dav/a/.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The space's own folder is its last segment; the depot root is what holds it.
    path.truncate(qMax(0, path.lastIndexOf(QLatin1Char('/'))));
    return serverOf(spaceUrl) + path + QLatin1Char('/');
}

void CDepotKeys::place(const QUrl &spaceUrl)
{
    const QString root = rootOf(spaceUrl);
    if (root.isEmpty())
        return;
    QMutexLocker locker(&rootsMutex());
    knownRoots().insert(root);
}

QString CDepotKeys::keyOf(const QUrl &url)
{
    const QString server = serverOf(url);
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // Whole segments only: "/dav/a/" holds "/dav/a/s7/", not "/dav/ab/".
    const QString address = server + path;
    QMutexLocker locker(&rootsMutex());
    QString depot;
    for (const QString &root : qAsConst(knownRoots())) {
        // The longest match wins: with /dav/ and /dav/a/ known, /dav/a/s7/ belongs to /dav/a/.
        if (root.size() > depot.size() && address.startsWith(root))
            depot = root;
    }
    return depot.isEmpty() ? server + QLatin1Char('/') : depot;
}

#include "DaemonSupport.h"

#include "ReaderWriter/EventsAndMessages/CFSNotification.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

QString SNote::text() const
{
    QString t = CFSNotification::typeName(type) + QLatin1Char(' ') + path + name;
    if (!newPath.isEmpty() || !newName.isEmpty())
        t += QStringLiteral(" -> ") + newPath + newName;
    return t;
}

CNoteRecorder::CNoteRecorder(QObject *parent)
    : QObject(parent)
{
}

QObject *CNoteRecorder::getIFSNotificationConsumer() const
{
    return const_cast<CNoteRecorder *>(this);
}

void CNoteRecorder::onNewFSNotification(CFSNotification *n)
{
    if (!n)
        return;
    SNote note;
    note.type = int(n->type);
    note.spaceId = n->spaceId;
    note.path = n->path;
    note.name = n->name;
    note.newPath = n->newPath;
    note.newName = n->newName;
    note.fsid = n->fsid;
    note.newFsid = n->newFsid;
    notes.append(note);
    IGuardedEmit::deleteEvent(n);
}

QStringList CNoteRecorder::texts(quint32 spaceId, const QString &skipPrefix) const
{
    QStringList list;
    for (const SNote &note : notes) {
        if (note.spaceId != spaceId)
            continue;
        if (!skipPrefix.isEmpty() && (note.name.startsWith(skipPrefix) || note.newName.startsWith(skipPrefix)))
            continue;
        list.append(note.text());
    }
    return list;
}

int CNoteRecorder::count(int type, quint32 spaceId) const
{
    int n = 0;
    for (const SNote &note : notes)
        n += note.type == type && note.spaceId == spaceId ? 1 : 0;
    return n;
}

namespace DaemonSupport
{
QString testRoot()
{
    const QString base = qEnvironmentVariable("QV_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool ok = file.write(content) == content.size();
    file.close();
    return ok;
}

quint64 inodeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

bool makePaths(const QStringList &paths)
{
    for (const QString &p : paths) {
        if (!QDir().mkpath(p))
            return false;
    }
    return true;
}
} // namespace DaemonSupport

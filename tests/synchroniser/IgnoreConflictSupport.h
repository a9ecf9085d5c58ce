#pragma once

// Helpers of the conflict and own-version-action tests: a file of a space whose versions are in
// conflict (two versions made from the same one), the ignore-conflict event for it with its
// incoming row, read-backs of the conflict marks, and a recorder of what the worker emits.

#include "PurgeSupport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class AEvent;
class CEventVersionConflictIgnored;
class CFSJobSynchronizer;

namespace ConflictTest {

// The device id of another member.
extern const char *const C_OTHER_DEVICE;

// Seeds `name` in "/docs/" with three versions; unless `conflicted` is false, versions 2 and 3
// were both made from version 1 and the file carries the conflicted flag.
bool seedConflict(ArchiverTest::CArchiverFixture &fixture, quint32 spaceId, const QByteArray &globalSpaceId,
    const QString &name, PurgeTest::SPurgeFile &out, bool conflicted = true);

// The file's conflicted and deleted flags and its version-tree edges, versions named by their
// number: "flags 4", "2<1 open", "3<1 resolved".
QStringList conflictState(ArchiverTest::CArchiverFixture &fixture, const PurgeTest::SPurgeFile &file);

// The ignore-conflict event for the file, its incoming row written (status 1); one reference, the
// caller's. Received from another member unless `own` (this program's GUI, creator type 6).
CEventVersionConflictIgnored *ignoreEvent(ArchiverTest::CArchiverFixture &fixture,
    const PurgeTest::SPurgeFile &file, const QStringList &globalVersionIds,
    const QList<unsigned int> &localIds, bool own, const QString &relatedFileGlobalId = QString());

// Records the history copies, the sent events, the version refreshes and the started outgoing
// events of a worker; releases what it is handed.
class CEmitRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CEmitRecorder(CFSJobSynchronizer *worker);

    QList<QVariantMap> history;
    QList<QVariantMap> sent;
    QStringList versionRefreshes;
    QList<quint32> started;

public slots:
    void onHistory(AEvent *event);
    void onNewEvent(AEvent *event);
    void onVersions(quint32 spaceId, const QString &path);
    void onStarted(quint32 classTypeId);
};

} // namespace ConflictTest

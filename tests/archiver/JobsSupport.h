#pragma once

// Archive jobs for the tests: one description, made by the factory of its type.
#include "QV2Interfaces/CModuleTypes.h"
#include "jobs/CArchiveJob.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <memory>

namespace JobsTest {

// A job holding one guarded reference, released when the pointer goes.
using JobPtr = std::unique_ptr<CArchiveJob, IGuardedEmit::Releaser>;

struct SJob
{
    // The job type (CFSJobTypes::_TFSJobType_) whose factory makes the job; 0 and 3 have no
    // factory: a CreateFile job is made and retyped.
    int type = CFSJobTypes::eCreateFile;
    quint32 space = 7;
    // Source (or only) folder and name; for moves and renames the target folder and name.
    QString path = QStringLiteral("docs/a");
    QString name = QStringLiteral("x.txt");
    QString path2 = QStringLiteral("docs/b");
    QString name2 = QStringLiteral("y.txt");
    quint64 fsID = 11;
    // The disk's FS ID of a ModifyFile job.
    quint64 newFsID = 11;
    int creator = CModuleTypes::eWatcher;
    qint64 size = -1;
    bool force = false;
    quint32 fileID = 0;
    // Due time of a delayed job (null: never delayed).
    QDateTime delayedUntil;

    SJob withType(int t) const;
    SJob inSpace(quint32 s) const;
    SJob named(const QString &n) const;
    SJob at(const QString &p) const;
    SJob fsIDs(quint64 source, quint64 target) const;
    SJob forced() const;
    SJob dueAt(const QDateTime &until) const;
};

// A fixed creation time and deletion time of the jobs made by make().
QDateTime createdTime();
QDateTime deletedTime();

JobPtr make(const SJob &spec);
// A plain pointer with one reference (for queues, which take the reference over).
CArchiveJob *makeRaw(const SJob &spec);

} // namespace JobsTest

Q_DECLARE_METATYPE(JobsTest::SJob)

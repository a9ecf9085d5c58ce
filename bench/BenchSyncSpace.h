#pragma once

// What the synchroniser benchmarks share: a space seeded straight into the private server (its
// row, root entry and local user; file and folder rows in multi-row inserts; one version per file
// whose content is the file's global id and a line end) and the plain statements' helpers.
#include "BenchServer.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>

namespace BenchSync {

// The creation and modification time of every seeded row and file.
inline QDateTime seedTime()
{
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
}

// The seeding connection `name`, opened on first use.
inline QSqlDatabase seedConnection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::database(name);
    if (!db.isOpen())
        db = BenchSupport::openPlainConnection(name);
    return db;
}

inline bool exec(QSqlQuery &q, const QString &text)
{
    if (q.exec(text))
        return true;
    std::printf("statement failed: %s: %s\n", qPrintable(text.left(200)), qPrintable(q.lastError().text()));
    return false;
}

inline QString likePrefix(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped + QLatin1Char('%');
}

// A file's content: its global id and a line end (the version rows are made from the same text).
inline QByteArray content(const QString &globalID)
{
    return globalID.toLatin1() + '\n';
}

// Rows, in chunks of multi-row inserts.
class CRowBatch
{
public:
    CRowBatch(QSqlQuery &q, unsigned int spaceID)
        : m_Query(q)
        , m_SpaceID(spaceID)
    {
    }
    bool add(const QString &path, const QString &name, const QString &globalID, bool folder)
    {
        m_Values << QStringLiteral("(%1, 'creator', '%2', '%3', 0, '%4', %5, %6, 0, 0, 0, %7)")
                        .arg(m_SpaceID)
                        .arg(name, path, globalID)
                        .arg(QString::number(double(seedTime().toMSecsSinceEpoch()), 'f', 0))
                        .arg(folder ? 1 : 0)
                        .arg(folder ? QStringLiteral("4294967295") : QStringLiteral("0"));
        return m_Values.size() < 1000 || flush();
    }
    bool flush()
    {
        if (m_Values.isEmpty())
            return true;
        const QString text
            = QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, "
                             "Created, Flags, NameConfirmed, Permissions, CurrentVersionID, "
                             "CurrentVersionInFSID) VALUES ")
            + m_Values.join(QLatin1Char(','));
        m_Values.clear();
        return exec(m_Query, text);
    }

private:
    QSqlQuery &m_Query;
    unsigned int m_SpaceID;
    QStringList m_Values;
};

// The space row with its key and root, its root entry and the local user; `spaceID` receives the
// new space's id.
inline bool seedSpace(QSqlQuery &q, const QString &globalSpaceID, const QString &root, const QByteArray &key,
    unsigned int &spaceID)
{
    bool ok = exec(q,
        QStringLiteral(
            "INSERT INTO tbl_space (SpaceName, GlobalID, SpaceRoot, SpaceKey, Priority, SpaceVersion, "
            "TransferEnabled, SyncStatus, SpaceError, DownloadContent, PollInterval, VersionCount, "
            "DepotType, RestoreID) VALUES ('bench', '%1', '%2', '%3', 1, 1, 1, 0, 0, 4, 30, 10, 0, 0)")
            .arg(globalSpaceID, root, QString::fromLatin1(key)));
    if (ok)
        spaceID = q.lastInsertId().toUInt();
    ok = ok
        && exec(q,
            QStringLiteral(
                "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
                "NameConfirmed, Permissions, CurrentVersionInFSID) VALUES (%1, 'creator', '/', '', 0, "
                "'%2-root', 0, 1, 0, 0, 4294967295)")
                .arg(spaceID)
                .arg(globalSpaceID))
        && exec(q,
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (%1, 'me', 'reg', 1, 'BENCH-USER', 1025, 1)")
                .arg(spaceID));
    const unsigned int user = q.lastInsertId().toUInt();
    return ok
        && exec(
            q, QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(user).arg(spaceID));
}

// One version per file row that has none yet, made from the file rows (the files' own content is
// their global id), current and in the folder.
inline bool seedVersions(QSqlQuery &q, unsigned int spaceID)
{
    return exec(q,
               QStringLiteral(
                   "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, "
                   "VersionNo, Flags, AddedToSpace, Fingerprint) SELECT SpaceID, ID, CreatorID, "
                   "CONCAT(GlobalID, 'V1'), Created, LENGTH(GlobalID) + 1, 1, 0, Created, "
                   "UNHEX(MD5(CONCAT(GlobalID, '\\n'))) FROM tbl_file WHERE SpaceID = %1 AND Flags = 0 "
                   "AND CurrentVersionID = 0")
                   .arg(spaceID))
        && exec(q,
            QStringLiteral(
                "UPDATE tbl_file f JOIN tbl_version v ON v.FileID = f.ID AND v.SpaceID = f.SpaceID "
                "SET f.CurrentVersionID = v.ID, f.CurrentVersionInFSID = v.ID WHERE f.SpaceID = %1 "
                "AND f.CurrentVersionID = 0")
                .arg(spaceID));
}

// The space folder's hidden folders and its cookie, as the program keeps them: the synchroniser
// applies nothing to a folder that is not the space's own.
inline bool makeSpaceFolder(const QString &root, const QString &globalSpaceID)
{
    if (!QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn"))
        || !QDir().mkpath(root + QStringLiteral(".quorvex/.xchgOut")))
        return false;
    return BenchSupport::writeSpaceCookie(root, globalSpaceID, QStringLiteral("BENCHDEVICE"));
}

// A positive number from the environment variable `name`, else `fallback`.
inline int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A received event's bytes stored in tbl_eventin as another device's; the new row's id, 0 when
// the insert failed.
inline unsigned int storeIncoming(
    QSqlDatabase db, unsigned int spaceID, const QString &creator, const QByteArray &event)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) VALUES "
                             "(:s, 1, 0, :c, :e)"));
    q.bindValue(QStringLiteral(":s"), spaceID);
    q.bindValue(QStringLiteral(":c"), creator.toLatin1());
    q.bindValue(QStringLiteral(":e"), event);
    return q.exec() ? q.lastInsertId().toUInt() : 0;
}

inline void removeIncomingRows(QSqlDatabase db, unsigned int spaceID)
{
    QSqlQuery q(db);
    exec(q, QStringLiteral("DELETE FROM tbl_eventin WHERE SpaceID = %1").arg(spaceID));
}

// What every plain loop runs besides its own statements, on its own connection: the look-up by
// global id as the statement catalogue has it, the removal of the incoming row, and the first
// failure's text.
class CPlainSteps
{
public:
    explicit CPlainSteps(QSqlDatabase db)
        : m_DB(db)
        , m_ByGlobalID(db)
        , m_DeleteIn(db)
    {
        m_Ready = m_ByGlobalID.prepare(QStringLiteral(
                      "SELECT ID , Flags , Path , Name , CurrentVersionID , CurrentVersionInFSID , "
                      "Created , TrashTime , CreatorID FROM tbl_file WHERE SpaceID = :fSpaceID AND "
                      "GlobalID = :fGlobalID FOR UPDATE"))
            && m_DeleteIn.prepare(
                QStringLiteral("DELETE FROM tbl_eventin WHERE SpaceID = :fSpaceID AND ID = :fID"));
    }
    bool ready() const { return m_Ready; }
    const QString &error() const { return m_Error; }

protected:
    bool byGlobalID(unsigned int spaceID, const QString &globalID, unsigned int *id = nullptr)
    {
        m_ByGlobalID.bindValue(QStringLiteral(":fSpaceID"), spaceID);
        m_ByGlobalID.bindValue(QStringLiteral(":fGlobalID"), globalID.toLatin1());
        if (!run1(m_ByGlobalID, "look-up by global id") || !m_ByGlobalID.next())
            return fail(QStringLiteral("no row of ") + globalID);
        if (id)
            *id = m_ByGlobalID.value(0).toUInt();
        return true;
    }
    bool removeIncoming(unsigned int spaceID, unsigned int eventID)
    {
        m_DeleteIn.bindValue(QStringLiteral(":fSpaceID"), spaceID);
        m_DeleteIn.bindValue(QStringLiteral(":fID"), eventID);
        return run1(m_DeleteIn, "delete incoming row");
    }
    bool run1(QSqlQuery &q, const char *what)
    {
        return q.exec() || fail(QString::fromLatin1(what) + QStringLiteral(": ") + q.lastError().text());
    }
    bool fail(const QString &error)
    {
        m_Error = error;
        return false;
    }

    QSqlDatabase m_DB;
    bool m_Ready = false;

private:
    QSqlQuery m_ByGlobalID, m_DeleteIn;
    QString m_Error;
};

// Runs the plain loop and the handler `rounds` times each, alternated so that drift of the server
// hits both alike, with a worker of the space (its model loaded, its root observed) in `worker`
// meanwhile.
inline void runAlternating(unsigned int spaceID, const QString &root, int rounds, CFSJobSynchronizer *&worker,
    const char *plainName, void (*plain)(benchmark::State &), const char *handlerName,
    void (*handler)(benchmark::State &))
{
    CSpaceController controller;
    controller.onInitModel();
    CFSSpaceObserver::instance()->addSpace(spaceID, root);
    {
        CSynchronizer queue(false);
        CFSJobSynchronizer own(nullptr, &queue);
        own.context().dataBase();
        worker = &own;
        for (int round = 0; round < rounds; ++round) {
            benchmark::RegisterBenchmark(plainName, plain)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(handlerName, handler)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        worker = nullptr;
    }
    CFSSpaceObserver::instance()->removeSpace(spaceID);
    controller.finalize();
}

} // namespace BenchSync

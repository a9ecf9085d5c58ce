// This device's own file creations coming back, settled for a turn's batch at once: what
// settleOwnChange of the version's file, setVersionNumber and deleteEventIn do for one return,
// one after the other, is worked out here for all of them from one locking read of their files,
// versions and own-change rows, then written in one statement per kind. Anything but the plain
// case is left to the one-by-one road, before anything is written.
#include "CDBAPI.h"

#include "threading/LogMessageTemplate.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

// A global id as the column holds it: its bytes up to the first zero byte.
QByteArray idBytes(const QByteArray &globalID)
{
    const int end = globalID.indexOf('\0');
    return end < 0 ? globalID : globalID.left(end);
}

// ":<stem>0 , :<stem>1 , ..." for `count` values.
QString placeholders(const QString &stem, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral(":%1%2").arg(stem).arg(i);
    return names.join(QStringLiteral(" , "));
}

struct SOwnRow
{
    unsigned int id = 0;
    bool timed = false;
    qint64 time = 0;
    bool packaged = false;
    unsigned int package = 0;
};

struct SSettledFile
{
    unsigned int fileID = 0;
    qint64 counter = 0;
    qint64 counterBefore = 0;
    int highestNumber = 0;
    bool anyNumber = false;
    // Version global id -> (id, number).
    QHash<QByteArray, QPair<unsigned int, int>> versions;
    QList<SOwnRow> rows;
};

// A space's rows of packages before `package` go, each file's counter following them down
// (never below its rows left), as the earlier-packages sweep of settleOwnChange does.
void sweepEarlierPackages(
    QHash<QByteArray, SSettledFile> &files, unsigned int package, QSet<unsigned int> &gone)
{
    for (SSettledFile &file : files) {
        int swept = 0;
        for (int i = file.rows.size() - 1; i >= 0; --i) {
            const SOwnRow &row = file.rows.at(i);
            if (row.packaged && row.package < package) {
                gone.insert(row.id);
                file.rows.removeAt(i);
                ++swept;
            }
        }
        if (swept > 0)
            file.counter = std::max<qint64>({qint64(file.rows.size()), file.counter - swept, 0});
    }
}

} // namespace

bool CDBAPI::settleOwnReturns(unsigned int spaceID, const QList<SOwnReturn> &returns)
{
    if (returns.isEmpty())
        return true;
    QSet<QByteArray> named;
    for (const SOwnReturn &one : returns) {
        const QByteArray file = idBytes(one.fileGlobalID);
        // The same file twice: its second settling depends on the first's, one by one.
        if (file.isEmpty() || named.contains(file))
            return false;
        named.insert(file);
    }
    const int count = returns.size();

    // The files with all their versions, locked as setVersionNumber locks them.
    QHash<QByteArray, SSettledFile> files;
    {
        QSqlQuery read(m_Connection.getConnection());
        if (!read.prepare(
                QStringLiteral("SELECT f.ID , f.GlobalID , CAST(COALESCE(f.NameConfirmed, 0) AS SIGNED) , "
                               "v.ID , v.GlobalID , v.VersionNo FROM tbl_file f LEFT JOIN tbl_version v "
                               "ON v.SpaceID = f.SpaceID AND v.FileID = f.ID WHERE f.SpaceID = :osSpace "
                               "AND f.GlobalID IN ( %1 ) FOR UPDATE")
                    .arg(placeholders(QStringLiteral("osFile"), count))))
            m_Connection.checkLastError(read);
        read.bindValue(QStringLiteral(":osSpace"), spaceID);
        for (int i = 0; i < count; ++i)
            read.bindValue(QStringLiteral(":osFile%1").arg(i), idBytes(returns.at(i).fileGlobalID));
        if (!executeQuery(read))
            return false;
        while (read.next()) {
            const QByteArray global = idBytes(read.value(1).toByteArray());
            const unsigned int fileID = uintValue(read, 0);
            // Two rows under one global id: the single look-ups refuse that themselves.
            if (files.contains(global) && files.value(global).fileID != fileID) {
                read.finish();
                return false;
            }
            SSettledFile &file = files[global];
            file.fileID = fileID;
            file.counter = read.value(2).toLongLong();
            file.counterBefore = file.counter;
            if (read.value(3).isNull())
                continue;
            const int number = read.value(5).toInt();
            file.versions.insert(idBytes(read.value(4).toByteArray()), qMakePair(uintValue(read, 3), number));
            if (read.value(5).isNull())
                continue;
            if (!file.anyNumber || number > file.highestNumber)
                file.highestNumber = number;
            file.anyNumber = true;
        }
        read.finish();
    }
    QList<unsigned int> fileIDs;
    for (const SOwnReturn &one : returns) {
        const auto file = files.constFind(idBytes(one.fileGlobalID));
        // A file or a version not found, or a version of another file: the single road's case.
        if (file == files.constEnd() || !file->versions.contains(idBytes(one.versionGlobalID)))
            return false;
        fileIDs << file->fileID;
    }

    // Their own-change rows in the order recorded, and the space's earliest package.
    unsigned int earliestPackage = 0;
    bool anyPackage = false;
    {
        QSqlQuery read(m_Connection.getConnection());
        if (!read.prepare(
                QStringLiteral("( SELECT 1 AS Part , ID , FileID , EventTime , Package FROM tbl_ownchange "
                               "WHERE SpaceID = :osSpace1 AND FileID IN ( %1 ) FOR UPDATE ) UNION ALL ( "
                               "SELECT 2 , 0 , 0 , NULL , MIN(Package) FROM tbl_ownchange WHERE SpaceID = "
                               ":osSpace2 ) ORDER BY Part , ID")
                    .arg(placeholders(QStringLiteral("osID"), count))))
            m_Connection.checkLastError(read);
        read.bindValue(QStringLiteral(":osSpace1"), spaceID);
        read.bindValue(QStringLiteral(":osSpace2"), spaceID);
        for (int i = 0; i < count; ++i)
            read.bindValue(QStringLiteral(":osID%1").arg(i), fileIDs.at(i));
        if (!executeQuery(read))
            return false;
        QHash<unsigned int, SSettledFile *> byID;
        for (SSettledFile &file : files)
            byID.insert(file.fileID, &file);
        while (read.next()) {
            if (read.value(0).toInt() == 2) {
                anyPackage = !read.value(4).isNull();
                earliestPackage = anyPackage ? read.value(4).toUInt() : 0;
                continue;
            }
            SSettledFile *file = byID.value(uintValue(read, 2));
            if (!file)
                continue;
            SOwnRow row;
            row.id = uintValue(read, 1);
            row.timed = !read.value(3).isNull();
            row.time = read.value(3).toLongLong();
            row.packaged = !read.value(4).isNull();
            row.package = read.value(4).toUInt();
            file->rows.append(row);
        }
        read.finish();
    }

    // Each return as settleOwnChange and setVersionNumber would take it, in the batch's order.
    QSet<unsigned int> goneRows;
    QList<QPair<unsigned int, int>> numbers;
    QSet<unsigned int> numberedFiles;
    unsigned int sweptUpTo = 0;
    for (const SOwnReturn &one : returns) {
        SSettledFile &file = files[idBytes(one.fileGlobalID)];
        const bool timed = one.eventTime.isValid();
        const qint64 time = timed ? one.eventTime.toMSecsSinceEpoch() : 0;
        int match = -1;
        for (int i = 0; i < file.rows.size() && match < 0; ++i) {
            if (timed && file.rows.at(i).timed && file.rows.at(i).time == time)
                match = i;
        }
        for (int i = 0; i < file.rows.size() && match < 0; ++i) {
            if (!file.rows.at(i).timed)
                match = i;
        }
        int lowered = 0;
        bool packaged = false;
        unsigned int package = 0;
        if (match >= 0) {
            const SOwnRow matched = file.rows.at(match);
            packaged = matched.packaged;
            package = matched.package;
            for (int i = file.rows.size() - 1; i >= 0; --i) {
                if (file.rows.at(i).id <= matched.id) {
                    goneRows.insert(file.rows.at(i).id);
                    file.rows.removeAt(i);
                    ++lowered;
                }
            }
        } else {
            // Without a row of its own the change counts once, and the rows stamped before it go.
            lowered = 1;
            for (int i = file.rows.size() - 1; i >= 0 && timed; --i) {
                if (file.rows.at(i).timed && file.rows.at(i).time < time) {
                    goneRows.insert(file.rows.at(i).id);
                    file.rows.removeAt(i);
                    ++lowered;
                }
            }
        }
        file.counter = std::max<qint64>(file.rows.size(), file.counter - lowered);
        if (packaged) {
            sweepEarlierPackages(files, package, goneRows);
            sweptUpTo = std::max(sweptUpTo, package);
        }

        const QPair<unsigned int, int> version = file.versions.value(idBytes(one.versionGlobalID));
        if (version.second >= 0) {
            QV_LOG_WARNING << "skipped, version for file allready synced (fid, vid, vno)" << one.fileGlobalID
                           << one.versionGlobalID << version.second;
            continue;
        }
        // Nothing synchronised yet (only local, negative numbers): the first synchronised number.
        const int synchronised = file.anyNumber && file.highestNumber > 0 ? file.highestNumber + 1 : 1;
        numbers.append(qMakePair(version.first, synchronised));
        numberedFiles.insert(file.fileID);
    }

    // The version numbers made positive.
    if (!numbers.isEmpty()) {
        QStringList cases;
        for (int i = 0; i < numbers.size(); ++i)
            cases << QStringLiteral("WHEN :osVersion%1 THEN :osNumber%1").arg(i);
        QSqlQuery update(m_Connection.getConnection());
        if (!update.prepare(
                QStringLiteral("UPDATE tbl_version SET VersionNo = CASE ID %1 END WHERE SpaceID = "
                               ":osSpace AND ID IN ( %2 )")
                    .arg(cases.join(QLatin1Char(' ')), placeholders(QStringLiteral("osIn"), numbers.size()))))
            m_Connection.checkLastError(update);
        for (int i = 0; i < numbers.size(); ++i) {
            update.bindValue(QStringLiteral(":osVersion%1").arg(i), numbers.at(i).first);
            update.bindValue(QStringLiteral(":osNumber%1").arg(i), numbers.at(i).second);
        }
        update.bindValue(QStringLiteral(":osSpace"), spaceID);
        for (int i = 0; i < numbers.size(); ++i)
            update.bindValue(QStringLiteral(":osIn%1").arg(i), numbers.at(i).first);
        executeQuery(update);
        if (m_Connection.getRowsAffected(update) != numbers.size())
            throwRowRule("settleOwnReturns", CDBAPIErrorCodes::ePrimaryUnexpectedRows,
                CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected, CDBAPIErrorCodes::cUnexpectedRowsText);

        // A number found twice is a concurrent synchronisation of the same file, as for one.
        QSqlQuery twice(m_Connection.getConnection());
        const QList<unsigned int> numbered = numberedFiles.values();
        if (!twice.prepare(
                QStringLiteral("SELECT FileID FROM tbl_version WHERE SpaceID = :osSpace AND FileID IN ( "
                               "%1 ) GROUP BY FileID , VersionNo HAVING COUNT( VersionNo ) > 1 FOR UPDATE")
                    .arg(placeholders(QStringLiteral("osTwice"), numbered.size()))))
            m_Connection.checkLastError(twice);
        twice.bindValue(QStringLiteral(":osSpace"), spaceID);
        for (int i = 0; i < numbered.size(); ++i)
            twice.bindValue(QStringLiteral(":osTwice%1").arg(i), numbered.at(i));
        executeQuery(twice);
        const bool duplicate = twice.next();
        twice.finish();
        if (duplicate)
            throwRowRule("settleOwnReturns", CDBAPIErrorCodes::ePrimaryConcurrentDuplicate,
                CDBAPIErrorCodes::eSecondaryConcurrentDuplicate, CDBAPIErrorCodes::cConcurrentDuplicateText);
    }

    // The own-change rows that came back (or never will), and the counters that followed them.
    if (!goneRows.isEmpty()) {
        const QList<unsigned int> gone = goneRows.values();
        QSqlQuery remove(m_Connection.getConnection());
        if (!remove.prepare(
                QStringLiteral("DELETE FROM tbl_ownchange WHERE SpaceID = :osSpace AND ID IN ( %1 )")
                    .arg(placeholders(QStringLiteral("osRow"), gone.size()))))
            m_Connection.checkLastError(remove);
        remove.bindValue(QStringLiteral(":osSpace"), spaceID);
        for (int i = 0; i < gone.size(); ++i)
            remove.bindValue(QStringLiteral(":osRow%1").arg(i), gone.at(i));
        executeQuery(remove);
    }
    QList<const SSettledFile *> lowered;
    for (const SSettledFile &file : qAsConst(files)) {
        if (file.counter != file.counterBefore)
            lowered << &file;
    }
    if (!lowered.isEmpty()) {
        QStringList cases;
        for (int i = 0; i < lowered.size(); ++i)
            cases << QStringLiteral("WHEN :osCounted%1 THEN :osCounter%1").arg(i);
        QSqlQuery update(m_Connection.getConnection());
        if (!update.prepare(
                QStringLiteral("UPDATE tbl_file SET NameConfirmed = CASE ID %1 END WHERE SpaceID = "
                               ":osSpace AND ID IN ( %2 )")
                    .arg(cases.join(QLatin1Char(' ')),
                        placeholders(QStringLiteral("osFileIn"), lowered.size()))))
            m_Connection.checkLastError(update);
        for (int i = 0; i < lowered.size(); ++i) {
            update.bindValue(QStringLiteral(":osCounted%1").arg(i), lowered.at(i)->fileID);
            update.bindValue(QStringLiteral(":osCounter%1").arg(i), lowered.at(i)->counter);
        }
        update.bindValue(QStringLiteral(":osSpace"), spaceID);
        for (int i = 0; i < lowered.size(); ++i)
            update.bindValue(QStringLiteral(":osFileIn%1").arg(i), lowered.at(i)->fileID);
        executeQuery(update);
    }
    // The other files' rows of earlier packages: the batch's own are gone above already.
    if (sweptUpTo != 0 && anyPackage && earliestPackage < sweptUpTo)
        sweepOwnChangesOfEarlierPackages(spaceID, sweptUpTo);

    // The incoming rows; one already gone (or handled by another thread) is no error, as for one.
    QSqlQuery remove(m_Connection.getConnection());
    if (!remove.prepare(QStringLiteral("DELETE FROM tbl_eventin WHERE SpaceID = :osSpace AND ID IN ( %1 )")
                            .arg(placeholders(QStringLiteral("osEvent"), count))))
        m_Connection.checkLastError(remove);
    remove.bindValue(QStringLiteral(":osSpace"), spaceID);
    for (int i = 0; i < count; ++i)
        remove.bindValue(QStringLiteral(":osEvent%1").arg(i), returns.at(i).eventID);
    executeQuery(remove);
    if (m_Connection.getRowsAffected(remove) != count)
        QV_LOG_WARNING << "deleted" << m_Connection.getRowsAffected(remove) << "of" << count
                       << "incoming rows of own returns";
    return true;
}

bool CDBAPI::sweepOwnChangesOfEarlierPackages(unsigned int spaceID, unsigned int package)
{
    // A message builder marks the unpackaged rows of its package in its own transaction at the
    // same time. Whatever the plan, the search must neither lock nor wait for those rows (a scan
    // that did deadlocked the two transactions), so it skips the rows locked elsewhere: an
    // earlier package's row locked by another connection is left to a later sweep. The rows it
    // locked go one by one by their ids, the one access that touches no other row.
    QList<unsigned int> gone;
    QMap<unsigned int, int> goneOfFile;
    {
        QSqlQuery find(m_Connection.getConnection());
        if (!find.prepare(
                QStringLiteral("SELECT ID , FileID FROM tbl_ownchange WHERE SpaceID = :osSpace AND Package < "
                               ":osPackage ORDER BY ID FOR UPDATE SKIP LOCKED")))
            m_Connection.checkLastError(find);
        find.bindValue(QStringLiteral(":osSpace"), spaceID);
        find.bindValue(QStringLiteral(":osPackage"), package);
        executeQuery(find);
        while (find.next()) {
            gone << uintValue(find, 0);
            ++goneOfFile[uintValue(find, 1)];
        }
        find.finish();
    }
    if (gone.isEmpty())
        return true;
    {
        QSqlQuery remove(m_Connection.getConnection());
        if (!remove.prepare(QStringLiteral("DELETE FROM tbl_ownchange WHERE ID = :osRow")))
            m_Connection.checkLastError(remove);
        for (unsigned int id : qAsConst(gone)) {
            remove.bindValue(QStringLiteral(":osRow"), id);
            executeQuery(remove);
        }
    }
    // Each entry's counter goes down by its rows gone, never below the rows it has left (nor 0);
    // those are counted by a plain read, which locks nothing either.
    const QList<unsigned int> files = goneOfFile.keys();
    const int cFilesAStatement = 200;
    for (int from = 0; from < files.size(); from += cFilesAStatement) {
        const QList<unsigned int> part = files.mid(from, cFilesAStatement);
        QMap<unsigned int, int> left;
        {
            QSqlQuery count(m_Connection.getConnection());
            if (!count.prepare(
                    QStringLiteral("SELECT FileID , COUNT(*) FROM tbl_ownchange WHERE SpaceID = :osSpace "
                                   "AND FileID IN ( %1 ) GROUP BY FileID")
                        .arg(placeholders(QStringLiteral("osFile"), part.size()))))
                m_Connection.checkLastError(count);
            count.bindValue(QStringLiteral(":osSpace"), spaceID);
            for (int i = 0; i < part.size(); ++i)
                count.bindValue(QStringLiteral(":osFile%1").arg(i), part.at(i));
            executeQuery(count);
            while (count.next())
                left.insert(uintValue(count, 0), count.value(1).toInt());
            count.finish();
        }
        QStringList goneCases;
        QStringList leftCases;
        for (int i = 0; i < part.size(); ++i) {
            goneCases << QStringLiteral("WHEN :osGoneOf%1 THEN :osGone%1").arg(i);
            leftCases << QStringLiteral("WHEN :osLeftOf%1 THEN :osLeft%1").arg(i);
        }
        QSqlQuery lower(m_Connection.getConnection());
        if (!lower.prepare(
                QStringLiteral("UPDATE tbl_file SET NameConfirmed = GREATEST( CASE ID %1 END , CAST(COALESCE("
                               "NameConfirmed, 0) AS SIGNED) - CASE ID %2 END , 0 ) WHERE SpaceID = :osSpace "
                               "AND ID IN ( %3 )")
                    .arg(leftCases.join(QLatin1Char(' ')), goneCases.join(QLatin1Char(' ')),
                        placeholders(QStringLiteral("osFile"), part.size()))))
            m_Connection.checkLastError(lower);
        for (int i = 0; i < part.size(); ++i) {
            lower.bindValue(QStringLiteral(":osLeftOf%1").arg(i), part.at(i));
            lower.bindValue(QStringLiteral(":osLeft%1").arg(i), left.value(part.at(i)));
            lower.bindValue(QStringLiteral(":osGoneOf%1").arg(i), part.at(i));
            lower.bindValue(QStringLiteral(":osGone%1").arg(i), goneOfFile.value(part.at(i)));
        }
        lower.bindValue(QStringLiteral(":osSpace"), spaceID);
        for (int i = 0; i < part.size(); ++i)
            lower.bindValue(QStringLiteral(":osFile%1").arg(i), part.at(i));
        executeQuery(lower);
    }
    return true;
}

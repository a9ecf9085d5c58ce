/*
 * Lets tests step into the rename of a name clash, read back disk and database state as sorted or
 * ordered text, and fail an operation at each of its statements in turn. The synchroniser installs
 * its own move options, which route the rename to the job and from there to the test's hook; the
 * hook can still call realRename() for the real step. faultSweep() relies on such text snapshots
 * to see whether a failed operation left anything behind.
 */
#include "OptionsSupport.h"

#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSyncOptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <memory>

namespace OptionsTest {

// The move options whose disk step of a name-clash rename is the job's.
class CClashJobSynchronizer::COptions : public CSyncOptions
{
public:
    COptions(CSyncContext &context, CClashJobSynchronizer &job)
        : CSyncOptions(context)
        , m_Job(job)
    {
    }

    bool realRename(const QString &source, const QString &target, const QString &safePath, bool isDirectory)
    {
        // The qualified call bypasses the override below. A virtual call would go back to the job
        // and its hook, and a hook that uses realRename() would recurse without end.
        return CSyncOptions::renameForNameClash(source, target, safePath, isDirectory);
    }

protected:
    bool renameForNameClash(
        const QString &source, const QString &target, const QString &safePath, bool isDirectory) override
    {
        return m_Job.renameForNameClash(source, target, safePath, isDirectory);
    }

private:
    CClashJobSynchronizer &m_Job;
};

CClashJobSynchronizer::CClashJobSynchronizer(CSynchronizer *synchronizer, const TRenameHook &hook)
    : CFSJobSynchronizer(nullptr, synchronizer)
    , m_Hook(hook)
{
    auto options = std::make_unique<COptions>(context(), *this);
    // The plain pointer has to be taken before the move empties the unique_ptr. The context owns
    // the options from then on, so the pointer is good only while the context keeps them.
    m_Options = options.get();
    context().setOptions(std::move(options));
}

bool CClashJobSynchronizer::realRename(
    const QString &source, const QString &target, const QString &safePath, bool isDirectory)
{
    return m_Options->realRename(source, target, safePath, isDirectory);
}

bool CClashJobSynchronizer::renameForNameClash(
    const QString &source, const QString &target, const QString &safePath, bool isDirectory)
{
    // Counts every attempt, including those the hook refuses; a hook's own call of realRename() is
    // not counted again.
    ++m_Renames;
    if (m_Hook)
        return m_Hook(*this, source, target, safePath, isDirectory);
    return realRename(source, target, safePath, isDirectory);
}

bool addMember(DBAPITest::CFixture &db, quint32 spaceID, const QString &userName, const QByteArray &deviceID)
{
    // Receives the id of the new user row, which the device row below refers to. Device "DEVICE"
    // gets a user with the global id "USER-DEVICE".
    QVariant userID;
    if (!DBAPITest::execBound(db.admin(),
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (:sid, :name, 'reg', 2, :gid, 1, 1)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":name"), userName},
                {QStringLiteral(":gid"), QByteArray("USER-" + deviceID)}},
            &userID))
        return false;
    return DBAPITest::execBound(db.admin(),
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID) VALUES (:sid, :uid, :gid)"),
        {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":uid"), userID.toUInt()},
            {QStringLiteral(":gid"), deviceID}});
}

QStringList diskListing(const QString &root)
{
    QStringList out;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = base.relativeFilePath(path);
        // Links are tested first because isDir() follows them and would list a link to a folder as
        // a folder. The iterator does not descend into linked folders.
        if (info.isSymLink()) {
            out << relative + QStringLiteral("|l|") + info.symLinkTarget();
        } else if (info.isDir()) {
            out << relative + QStringLiteral("|d");
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            out << relative + QStringLiteral("|f|") + QString::fromUtf8(file.readAll());
        }
    }
    // The iterator promises no order, so two listings can only be compared once sorted.
    std::sort(out.begin(), out.end());
    return out;
}

QStringList fileRows(DBAPITest::CFixture &db, quint32 spaceID)
{
    return db.rows(QStringLiteral("SELECT Path, Name, Flags, NameConfirmed FROM tbl_file WHERE SpaceID = %1 "
                                  "ORDER BY ID")
                       .arg(spaceID));
}

bool makeExchangeFolders(const QString &root)
{
    // mkpath() also succeeds for a folder that is already there, so this can be repeated on the
    // same root.
    const CGlobalData *global = QV2GlobalData();
    return QDir().mkpath(CPathOperations::makeAbsolutePath(root, global->localXChangeInFolder(), false))
        && QDir().mkpath(CPathOperations::makeAbsolutePath(root, global->localXChangeOutFolder(), false));
}

// Runs the operation again and again, failing statement 0 first, then 1 and so on, until a run
// ends before its fault is reached. An operation of three statements takes four runs and leaves
// `faults` at 3, so `limit` must be at least 4 for it. An empty result means that every check
// held; otherwise the text names the first one that did not.
QString faultSweep(CDBConnection &connection, const std::function<QStringList()> &snapshot,
    const std::function<bool()> &operation, int &faults, int limit)
{
    faults = 0;
    const QStringList before = snapshot();
    for (int failing = 0; failing < limit; ++failing) {
        int calls = 0;
        bool fired = false;
        connection.setFaultHook([&](const QString &, int) {
            // A default QSqlError lets the statement through. The count goes on after the fault,
            // so later statements of the same run, such as a rollback, are not failed.
            if (calls++ != failing)
                return QSqlError();
            fired = true;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QStringLiteral("1064"));
        });
        bool result = false;
        const std::unique_ptr<CException> e = TestSupport::thrown([&] { result = operation(); });
        // The hook refers to locals of this iteration and must be removed before they go. It also
        // keeps the snapshot's statements from being counted or failed.
        connection.setFaultHook(CDBConnection::FaultHook());
        if (!fired) {
            if (e)
                return QStringLiteral("the run without a fault raised: %1").arg(QLatin1String(e->what()));
            return result ? QString() : QStringLiteral("the run without a fault failed");
        }
        ++faults;
        // Either an exception or a false result counts as reporting the fault.
        if (!e && result)
            return QStringLiteral("the fault in statement %1 was not reported").arg(failing);
        if (connection.isInTransaction())
            return QStringLiteral("the fault in statement %1 left a transaction open").arg(failing);
        const QStringList after = snapshot();
        // The state must match the one from before the first run, which also means that the next
        // run starts from the same place.
        if (after != before)
            return QStringLiteral("the fault in statement %1 changed the state: %2")
                .arg(failing)
                .arg(after.join(QLatin1Char(',')));
    }
    return QStringLiteral("the operation never completed");
}

} // namespace OptionsTest

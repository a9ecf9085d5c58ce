#pragma once

// Helpers of the name-clash tests: a job synchroniser whose disk step of a clash rename a test can
// take over, members with devices, and whole-state pictures of a space (its file rows and its
// folder on disk).

#include "DBAPITestSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncOptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class CSynchronizer;

namespace OptionsTest {

// A job synchroniser whose disk step of a name-clash rename goes through a hook when one is set
// (the hook may call realRename for the program's own step).
class CClashJobSynchronizer : public CFSJobSynchronizer
{
    Q_OBJECT

public:
    typedef std::function<bool(CClashJobSynchronizer &job, const QString &source, const QString &target,
        const QString &safePath, bool isDirectory)>
        TRenameHook;

    CClashJobSynchronizer(CSynchronizer *synchronizer, const TRenameHook &hook);

    bool realRename(const QString &source, const QString &target, const QString &safePath, bool isDirectory);
    // Disk steps asked for so far.
    int renames() const { return m_Renames; }
    // The move options' disk step of a name-clash rename comes here.
    bool renameForNameClash(
        const QString &source, const QString &target, const QString &safePath, bool isDirectory);

private:
    class COptions;
    COptions *m_Options = nullptr;
    TRenameHook m_Hook;
    int m_Renames = 0;
};

// A member of the space named `userName` owning the device `deviceID`; false on failure.
bool addMember(DBAPITest::CFixture &db, quint32 spaceID, const QString &userName, const QByteArray &deviceID);

// Every item below `root` as "relative path|d", "relative path|f|content" or "relative path|l|link
// target", sorted.
QStringList diskListing(const QString &root);

// The file rows of a space as "Path|Name|Flags|NameConfirmed", in id order.
QStringList fileRows(DBAPITest::CFixture &db, quint32 spaceID);

// Creates the exchange folders a space root holds while the program runs.
bool makeExchangeFolders(const QString &root);

// The database side of a fault sweep: runs `operation` with statement n of the connection failing,
// for n = 0, 1, ... until a run meets no fault. A failed run must report the failure (false or an
// exception), leave no transaction open and leave `snapshot` as it was. The run without a fault
// must answer true. "" when every run did so, else what went wrong; `faults` gets the number of
// runs that met a fault.
QString faultSweep(CDBConnection &connection, const std::function<QStringList()> &snapshot,
    const std::function<bool()> &operation, int &faults, int limit = 100);

} // namespace OptionsTest

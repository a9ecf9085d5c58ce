/*
 * Supports tests that apply received tree changes: it builds the events, runs the operation under
 * injected faults and renders rows and errors as text. The row helpers form a chain, in which
 * files() gives the state before a call, changed() edits it into the expected state, and
 * nowMasked() removes the run's own trash times from the actual one. They depend on the column
 * order set in filesQuery(), where the global id is field 0 and the trash time field 4.
 */
#include "ReceivedTreeSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBExceptions.h"

namespace ReceivedTreeTest {

// The header's extern declarations give these constants external linkage; without that include,
// const would keep them private to this file.
const QString cThisDevice = QStringLiteral("this-device");
const QString cOtherDevice = QStringLiteral("other-device");

void setUpDevice()
{
    QV2GlobalData()->setGlobalDeviceID(cThisDevice);
}

std::unique_ptr<CDBFileSystemAPI> makeApi(const DBAPITest::CFixture &fixture)
{
    return std::make_unique<CDBFileSystemAPI>(
        CDBFileSystemAPI::threadConnectionName(), fixture.dataBaseName());
}

void setUpEvent(AEvent *event, unsigned int spaceID, const QString &globalID, const QString &parentGlobalID,
    const QString &path, const QString &name)
{
    event->setSpaceID(spaceID);
    event->setGlobalCreatorID(cOtherDevice);
    // Only file events have the two global ids; for another kind of event both arguments are
    // silently ignored.
    if (auto *fileEvent = dynamic_cast<CEventsFile *>(event)) {
        fileEvent->setGlobalID(globalID);
        fileEvent->setParentGlobalID(parentGlobalID);
    }
    auto *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    event->setFileInfo(info);
}

QString describe(const CException *e, const QString &connectionName)
{
    if (!e)
        return QString();
    QString message = QString::fromLatin1(e->getExceptionMessage());
    // connectionName must not be empty, because Qt's replace matches an empty text at every
    // position.
    message.replace(connectionName, QStringLiteral("{conn}"));
    const QString sub = QString::fromLatin1(e->getSubException());
    if (dynamic_cast<const Exceptions::CDBDirectoryExists *>(e))
        return QStringLiteral("dir|") + message;
    if (dynamic_cast<const Exceptions::CDBFileSystemException *>(e))
        return QStringLiteral("fs|%1|%2").arg(message, sub);
    // This kind is told apart by its codes, so the message is left out of the text.
    if (dynamic_cast<const Exceptions::CDBAPIException *>(e))
        return QStringLiteral("api|%1/%2|%3")
            .arg(e->getPrimaryErrorCode())
            .arg(e->getSecondaryErrorCode())
            .arg(sub);
    return QStringLiteral("other|") + message;
}

namespace {
QString filesQuery(const QString &where)
{
    // Both files() and fileRow() use this query, so their rows have the same fields and can be
    // compared directly.
    return QStringLiteral(
        "SELECT GlobalID, Path, Name, Flags, IFNULL(CAST(TrashTime AS UNSIGNED), '~'), "
        "IFNULL(CurrentVersionInFSID, '~'), NameConfirmed FROM tbl_file WHERE %1 ORDER BY ID")
        .arg(where);
}
} // namespace

QStringList files(const DBAPITest::CFixture &fixture, unsigned int spaceID)
{
    // The root is known by path and name together, so an entry that matches only one of the two is
    // still listed.
    return fixture.rows(
        filesQuery(QStringLiteral("SpaceID = %1 AND NOT (Path = '' AND Name = '/')").arg(spaceID)));
}

QString fileRow(const DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &globalID)
{
    // Test global ids are plain letters and digits.
    return fixture
        .rows(filesQuery(QStringLiteral("SpaceID = %1 AND GlobalID = '%2'").arg(spaceID).arg(globalID)))
        .value(0);
}

QStringList changed(QStringList before, const QStringList &changes)
{
    for (const QString &change : changes) {
        // With the bar included, a change for "D1" leaves the row of "D10" alone. Changes that
        // match no row add nothing.
        const QString key = change.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|');
        for (QString &row : before) {
            if (row.startsWith(key))
                row = change;
        }
    }
    return before;
}

QStringList nowMasked(QStringList rows, double from, double to)
{
    for (QString &row : rows) {
        QStringList fields = row.split(QLatin1Char('|'));
        bool ok = false;
        // A missing field reads as empty text, so a short row fails the conversion just as "~"
        // does and is left as it is.
        const double time = fields.value(4).toDouble(&ok);
        // Both ends count: with 100 to 105, the times 100 and 105 become "{now}" and 99 stays, so
        // an older trash time that was overwritten still shows up.
        if (ok && time >= from && time <= to) {
            fields[4] = QStringLiteral("{now}");
            row = fields.join(QLatin1Char('|'));
        }
    }
    return rows;
}

QStringList snapshot(const DBAPITest::CFixture &fixture)
{
    QStringList all;
    // Whole rows are read in id order, so a change in any column, or an added or removed row,
    // alters the list.
    for (const char *query : {
             "SELECT * FROM tbl_file ORDER BY ID",
             "SELECT * FROM tbl_version ORDER BY ID",
             "SELECT * FROM tbl_parentversion ORDER BY ID",
             "SELECT * FROM tbl_transferload ORDER BY ID",
             "SELECT * FROM tbl_transferout ORDER BY ID",
             "SELECT * FROM tbl_transferdelete ORDER BY ID",
             "SELECT * FROM tbl_notificationmessage ORDER BY ID",
             "SELECT * FROM tbl_history ORDER BY ID",
             "SELECT * FROM tbl_versionmeta ORDER BY ID",
             "SELECT * FROM tbl_filemeta ORDER BY ID",
         })
        all << fixture.rows(QLatin1String(query)) << QStringLiteral("--");
    return all;
}

bool CReceivedTreeTest::open(const char *testName)
{
    if (!openDatabase(testName))
        return false;
    setUpDevice();
    m_Api = makeApi(*m_Fixture);
    return true;
}

QString CReceivedTreeTest::conn() const
{
    // The name is asked for on each call and not kept from open(), since the connection takes it
    // only when it first opens.
    return m_Api->connectionName();
}

QString CReceivedTreeTest::outcome(const CException *e, bool result) const
{
    // An exception outranks the answer; result counts only when nothing was raised.
    return e ? describe(e, conn()) : QString::fromLatin1(result ? "true" : "false");
}

void faultSweep(const DBAPITest::CFixture &fixture, CDBConnection &connection,
    const std::function<bool()> &operation, bool &result, int &faults)
{
    bool answer = false;
    // A run that raises never reaches the assignment, so after a good sweep the answer is that of
    // the last, clean run.
    const DBAPITest::SFaultSweep sweep = DBAPITest::faultSweep(
        connection, [&] { return snapshot(fixture); }, [&] { answer = operation(); });
    faults = sweep.faults;
    // On failure QVERIFY2 returns from this function, so faults is already set but result keeps
    // the caller's value.
    QVERIFY2(sweep.problem.isEmpty(), qPrintable(sweep.problem));
    result = answer;
}

} // namespace ReceivedTreeTest

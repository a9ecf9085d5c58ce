/*
 * Builds events as another member would send them, stores them as incoming rows, and reads the
 * disk and the tables back as sorted text that one comparison can check. An event runs from
 * receivedFolder through fillReceived to storeEventIn, which puts the new row id on it;
 * eventInStatus then takes that id. CSpaceBench owns the fixture and the queue, and openBench has
 * to come before outside(), which goes through the fixture pointer.
 */
#include "FrameSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QVariant>

using namespace ArchiverTest;

namespace FrameTest {

const char *const C_OTHER_DEVICE_ID = "0A1B2C3D4E5F60718293A4B5C6D7E8F";

CFrameWorker::CFrameWorker(const CArchiverFixture &fixture, CSynchronizer *queue)
    : CFSJobSynchronizer(nullptr, queue)
{
    setDataBaseName(fixture.dataBaseName());
}

void fillReceived(CEventsFile *event, quint32 spaceID, const QString &globalSpaceID, const QString &globalID,
    const QString &parentGlobalID, const QString &path, const QString &name, const QDateTime &fileTime)
{
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(0);
    event->setGlobalID(globalID);
    event->setParentGlobalID(parentGlobalID);
    CEventFileInfo *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    info->setFileTimeStamp(fileTime);
    // Nothing here frees the info after this call; the event is left to hold it.
    event->setFileInfo(info);
}

CEventFolderCreated *receivedFolder(quint32 spaceID, const QString &globalSpaceID, const QString &globalID,
    const QString &parentGlobalID, const QString &path, const QString &name)
{
    CEventFolderCreated *event = new CEventFolderCreated();
    // A fixed UTC time keeps the expected stamp the same on each run and in each time zone.
    fillReceived(event, spaceID, globalSpaceID, globalID, parentGlobalID, path, name,
        QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    return event;
}

quint32 storeEventIn(CArchiverFixture &fixture, AEvent *event)
{
    QByteArray bytes;
    if (!event || !ASerializeFactory().writeToByteArray(event, bytes))
        return 0;
    QVariant id;
    // The bytes were written before the row existed, so the stored form still holds the event's
    // earlier id; only the object in memory gets the new one.
    if (!DBAPITest::execBound(fixture.db().admin(),
            QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) "
                           "VALUES (:s, 1, 0, :c, :e)"),
            {{QStringLiteral(":s"), event->getSpaceID()},
                {QStringLiteral(":c"), event->getGlobalCreatorID().toLatin1()},
                {QStringLiteral(":e"), bytes}},
            &id))
        return 0;
    event->setEventID(id.toUInt());
    return id.toUInt();
}

int eventInStatus(CArchiverFixture &fixture, quint32 eventID)
{
    const QStringList rows
        = fixture.db().rows(QStringLiteral("SELECT EventStatus FROM tbl_eventin WHERE ID = %1").arg(eventID));
    // -1 keeps a row that is gone apart from a row whose status is 0.
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

QStringList tree(const QString &folder)
{
    QStringList entries;
    // For "/t/outside" the base is "/t/outside/", 11 characters, so "/t/outside/a/b.txt" is cut to
    // "a/b.txt".
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    // Without the System filter, links whose target does not exist would be left out of the
    // listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFileInfo info(path);
        const QString relative = path.mid(base.size());
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be listed as "d".
        if (info.isSymLink())
            entries.append(QStringLiteral("l %1 -> %2").arg(relative, info.symLinkTarget()));
        else if (info.isDir())
            entries.append(QStringLiteral("d %1/").arg(relative));
        else
            entries.append(QStringLiteral("f %1 (%2)").arg(relative).arg(info.size()));
    }
    // The iterator promises no order, so only the sort makes two listings comparable.
    entries.sort();
    return entries;
}

QStringList fileRows(CArchiverFixture &fixture, quint32 spaceID)
{
    // IFNULL makes a NULL node number read as 0, the same as a stored 0.
    QStringList rows = fixture.db().rows(QStringLiteral(
        "SELECT Path, Name, GlobalID, Flags, IFNULL(CurrentVersionInFSID, 0), IFNULL(FSID, 0), "
        "NameConfirmed FROM tbl_file WHERE SpaceID = %1")
                                             .arg(spaceID));
    rows.sort();
    return rows;
}

quint64 storedFSID(CArchiverFixture &fixture, quint32 spaceID, const QByteArray &globalID)
{
    const QStringList rows = fixture.db().rows(
        QStringLiteral("SELECT IFNULL(FSID, 0) FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(spaceID)
            .arg(QString::fromLatin1(globalID)));
    // 0 therefore stands for a missing row and for a row whose FSID is NULL.
    return rows.isEmpty() ? 0 : rows.first().toULongLong();
}

CSpaceBench::~CSpaceBench() = default;

bool CSpaceBench::openBench(const char *name)
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>(name);
    // On this exit the invalid fixture stays in m_Fixture and no new queue is made; closeBench
    // copes with that, as resetting an empty pointer does nothing.
    if (!m_Fixture->isValid())
        return false;
    m_Queue = std::make_unique<CSynchronizer>(false);
    return QDir().mkpath(m_Fixture->tempPath(QStringLiteral("outside")));
}

void CSpaceBench::closeBench()
{
    m_Queue.reset();
    m_Fixture.reset();
}

QStringList CSpaceBench::outside() const
{
    return tree(m_Fixture->tempPath(QStringLiteral("outside")));
}

} // namespace FrameTest

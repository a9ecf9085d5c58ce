// The space list: one CSpaceEntry per row of tbl_space that has its root
// folder row, read at start-up by the space model and the files tree.
#include "CDBSpaceModelAPI.h"
#include "CQDateTimeConverter.h"
#include "CSpaceEntry.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {

// LastSuccess and LastFailure are DATETIME columns holding UTC: the record
// keeps seconds since the epoch (0 for none). Reading the driver's date-time
// as a number would give 0 for every space.
int secondsOfDataBaseDateTime(const QVariant &value)
{
    const QDateTime time = CQDateTimeConverter::fromDataBaseDateTime(value);
    if (!time.isValid())
        return 0;
    const qint64 seconds = time.toSecsSinceEpoch();
    return seconds < 0 ? 0 : static_cast<int>(static_cast<quint32>(seconds));
}

// Columns of the full space list (after the 24 both lists share).
enum ESpacesColumn
{
    eDepotType = 24,
    eRestoreID = 25,
    eDepotUserName = 26,
    eDepotPassword = 27,
    eDepotGlobalID = 28,
    eVersionCount = 29,
    eRootFileID = 30,
    eLocalUserType = 31,
    eMetaSpaceStatus = 32,
    // 33 (the depot id of the metadata) is not read.
    eMetaTrafficLimit = 34,
    eMetaTrafficUsed = 35,
    eMetaDiscLimit = 36,
    eMetaDiscUsed = 37
};

// Columns of the list without the local user.
enum ESpacesNoUserColumn
{
    eNoUserVersionCount = 24,
    eNoUserRootFileID = 25,
    eNoUserDepotType = 26,
    eNoUserRestoreID = 27,
    eNoUserDepotUserName = 28,
    eNoUserDepotPassword = 29,
    eNoUserDepotGlobalID = 30
};

// A column that holds bytes (a global id) as text: each byte one Latin-1
// character. A text column is taken as the text it is.
QString bytesAsText(const QVariant &value)
{
    if (value.type() == QVariant::ByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

// The same, cut at the first zero.
QString bytesAsTextUpToZero(const QVariant &value)
{
    const QString text = bytesAsText(value);
    const int zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

unsigned char lowByte(const QVariant &value)
{
    return static_cast<unsigned char>(value.toUInt() & 0xFFu);
}

} // namespace

void CDBSpaceModelAPI::fillCommonSpaceColumns(const QSqlQuery &query, CSpaceEntry &space)
{
    space.setSpaceID(query.value(0).toUInt());
    space.setSpaceName(query.value(1).toString());
    space.setOrignalName(query.value(2).toString());
    space.setLocalName(query.value(3).toString());
    space.setURL(query.value(4).toString());
    space.setGlobalSpaceID(bytesAsText(query.value(5)));
    space.setLocalUser(query.value(6).toUInt());
    space.setSpaceRoot(query.value(7).toString());
    space.setSpaceOwner(query.value(8).toUInt());
    // 9, the server-log position, belongs to the log poller.
    space.setPollInterval(query.value(10).toUInt());
    space.setPriority(static_cast<int>(query.value(11).toUInt()));
    space.setSpacekey(query.value(12).toByteArray());
    space.setSpacePassword(query.value(13).toString());
    space.setSpaceVersion(query.value(14).toUInt());
    space.setSpaceType(query.value(15).toString());
    space.setLastSuccess(secondsOfDataBaseDateTime(query.value(16)));
    space.setLastFailure(secondsOfDataBaseDateTime(query.value(17)));
    space.setTransferEnabled(lowByte(query.value(18)));
    space.setDownloadContent(query.value(19).toUInt());
    space.setSyncStatus(lowByte(query.value(20)));
    space.setSpaceStatus(query.value(21).toUInt());
    space.setSpaceError(query.value(22).toUInt());
    space.setDeleted(lowByte(query.value(23)));
}

int CDBSpaceModelAPI::getSpaces(QList<CSpaceEntry *> &spaces)
{
    QSqlQuery &query = getPreparedSpacesEntryQuery();
    if (!m_Connection.executeQuery(query))
        return -1;
    if (!m_Connection.checkRowCount(query, CDBConnection::eAtLeastOneRow))
        return 0;
    int appended = 0;
    do {
        // Owned here until it is whole: a failure while filling drops it.
        auto space = std::make_unique<CSpaceEntry>();
        fillCommonSpaceColumns(query, *space);
        space->setDepotType(query.value(eDepotType).toUInt());
        space->setRestoreID(query.value(eRestoreID).toULongLong());
        space->setDepotUserName(query.value(eDepotUserName).toByteArray());
        space->setDepotPassword(query.value(eDepotPassword).toByteArray());
        space->setDepotGlobalID(bytesAsTextUpToZero(query.value(eDepotGlobalID)));
        space->setVersionCount(query.value(eVersionCount).toUInt());
        space->setLocalSpaceRootFileID(query.value(eRootFileID).toUInt());
        space->setLocalUserRights(CRightMap::ERightFlags(query.value(eLocalUserType).toInt()));
        space->setDepotStatus(query.value(eMetaSpaceStatus).toInt());
        space->setDepotTrafficLimit(query.value(eMetaTrafficLimit).toULongLong());
        space->setDepotTrafficAct(query.value(eMetaTrafficUsed).toULongLong());
        space->setDepotVolumeLimit(query.value(eMetaDiscLimit).toULongLong());
        space->setDepotVolumeAct(query.value(eMetaDiscUsed).toULongLong());
        spaces.append(space.release());
        ++appended;
    } while (query.next());
    return appended;
}

int CDBSpaceModelAPI::getSpacesNoUserInfo(QList<CSpaceEntry *> &spaces)
{
    QSqlQuery &query = getPreparedSpacesWithoutUserEntryQuery();
    if (!m_Connection.executeQuery(query))
        return -1;
    int appended = 0;
    while (query.next()) {
        auto space = std::make_unique<CSpaceEntry>();
        fillCommonSpaceColumns(query, *space);
        space->setVersionCount(query.value(eNoUserVersionCount).toUInt());
        space->setLocalSpaceRootFileID(query.value(eNoUserRootFileID).toUInt());
        space->setDepotType(query.value(eNoUserDepotType).toUInt());
        space->setRestoreID(query.value(eNoUserRestoreID).toULongLong());
        space->setDepotUserName(query.value(eNoUserDepotUserName).toByteArray());
        space->setDepotPassword(query.value(eNoUserDepotPassword).toByteArray());
        space->setDepotGlobalID(bytesAsTextUpToZero(query.value(eNoUserDepotGlobalID)));
        spaces.append(space.release());
        ++appended;
    }
    return appended;
}

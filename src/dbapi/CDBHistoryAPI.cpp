#include "CDBHistoryAPI.h"

#include "CQDateTimeConverter.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlQuery>

namespace {

const QString cHistoryIDs = QStringLiteral(":hID");
const QString cHistoryTypes = QStringLiteral(":hType");
const QString cHistoryFlags = QStringLiteral(":hFlags");
const QString cHistoryMetaIDs = QStringLiteral(":hmID");

// An id list binds as one NULL when empty, and nothing compares equal to NULL: an empty list
// touches no row, negated or not.
QVariant idListValue(const QList<QVariant> &ids)
{
    if (ids.isEmpty())
        return QVariant(QVariantList {QVariant()});
    return QVariant(ids);
}

} // namespace

CDBHistoryAPI::CDBHistoryAPI(QString ownerTag, QString dataBaseName)
    : CDBAPI(ownerTag, dataBaseName)
{
}

CDBHistoryAPI::~CDBHistoryAPI() { }

bool CDBHistoryAPI::setEntryFlags(unsigned int historyID, unsigned int flags)
{
    QSqlQuery &query = getPreparedUpdateFlagsHistory();
    query.bindValue(cHistoryFlags, flags);
    query.bindValue(cHistoryIDs, historyID);
    return m_Connection.executeQuery(query);
}

bool CDBHistoryAPI::executeList(CDBPreparedStatement &statement, const QVariantMap &bindings)
{
    QSqlQuery query;
    return executeExpanded(statement, bindings, query);
}

bool CDBHistoryAPI::updateHistoryFlagsByIDs(const QList<QVariant> &ids, unsigned int flags)
{
    return inTransaction([&] {
        return executeList(
            getPreparedUpdateHistoryFlagsByIds(), {{cHistoryFlags, flags}, {cHistoryIDs, idListValue(ids)}});
    });
}

bool CDBHistoryAPI::deleteHistoryEntriesByIDs(const QList<QVariant> &ids, bool inverse)
{
    return inTransaction([&] {
        const QVariant list = idListValue(ids);
        if (!executeList(inverse ? getPreparedNOTDeleteHistoryByIDs() : getPreparedDeleteHistoryByIDs(),
                {{cHistoryIDs, list}}))
            return false;
        return executeList(
            inverse ? getPreparedNOTDeleteHistoryMetaByIDs() : getPreparedDeleteHistoryMetaByIDs(),
            {{cHistoryMetaIDs, list}});
    });
}

bool CDBHistoryAPI::deleteHistoryEntriesExceptErrorsByIDs(
    const QList<QVariant> &ids, const QList<QVariant> &keptTypes, bool inverse)
{
    return inTransaction([&] {
        if (!executeList(inverse ? getPreparedNOTDeleteHistoryExceptErrorsByIDs()
                                 : getPreparedDeleteHistoryExceptErrorsByIDs(),
                {{cHistoryIDs, idListValue(ids)}, {cHistoryTypes, idListValue(keptTypes)}}))
            return false;
        return executeList(getPreparedDeleteHistoryWithoutReferencesInHistory(), {});
    });
}

bool CDBHistoryAPI::deleteAllHistoryEntries()
{
    return inTransaction([&] {
        QSqlQuery &history = getPreparedDeleteHistory();
        if (!m_Connection.executeQuery(history))
            return false;
        return m_Connection.executeQuery(getPreparedDeleteHistoryMeta());
    });
}

bool CDBHistoryAPI::deleteListedHistoryEntriesAfter(
    double creationTimeMs, unsigned int historyID, const QList<QVariant> &keptTypes)
{
    return inTransaction([&] {
        CDBPreparedStatement trim;
        trim.prepare(m_Connection.getDriver(),
            QStringLiteral("DELETE FROM tbl_history WHERE Flags IN ( 8, 9, 10, 11, 12, 13, 14, 15 ) "
                           "AND Type NOT IN (:hType) AND ( CreationTime < :hCut "
                           "OR ( CreationTime = :hCut AND ID < :hCutID ) )"));
        if (!executeList(trim,
                {{cHistoryTypes, idListValue(keptTypes)}, {QStringLiteral(":hCut"), creationTimeMs},
                    {QStringLiteral(":hCutID"), historyID}}))
            return false;
        return executeList(getPreparedDeleteHistoryWithoutReferencesInHistory(), {});
    });
}

int CDBHistoryAPI::pruneHistory(unsigned int keepNewest, const QList<QVariant> &keptTypes, unsigned int batch)
{
    if (batch == 0)
        return 0;
    // The newest displayable rows are what the list shows: the cut-off is the creation time and
    // id of the last of them, read through the creation-time index.
    QSqlQuery cut(m_Connection.getConnection());
    const QString limitText = QString::number(keepNewest == 0 ? 0 : keepNewest - 1);
    cut.prepare(
        QStringLiteral("SELECT CreationTime, ID FROM tbl_history FORCE INDEX (IndHistoryCreationTimeID) "
                       "WHERE Flags IN ( 8, 9, 10, 11 ) ORDER BY CreationTime DESC, ID DESC LIMIT ")
        + limitText + QStringLiteral(", 1"));
    int deleted = 0;
    try {
        double cutTime = -1.0;
        quint64 cutID = 0;
        if (keepNewest > 0) {
            m_Connection.executeQuery(cut);
            if (cut.next()) {
                cutTime = cut.value(0).toDouble();
                cutID = cut.value(1).toULongLong();
            } else {
                // Fewer displayable rows than are kept: only the undisplayable ones may go.
                cutTime = -2.0;
            }
        }
        CDBPreparedStatement pick;
        // Rows older than the cut-off, or not displayable at all, unless of a kept type.
        QString where = QStringLiteral("Type NOT IN (:hType) AND ( Flags NOT IN ( 8, 9, 10, 11 )");
        if (cutTime >= 0.0)
            where += QStringLiteral(" OR CreationTime < :hCut OR ( CreationTime = :hCut AND ID < :hCutID )");
        else if (cutTime == -1.0)
            where += QStringLiteral(" OR 1 = 1");
        where += QStringLiteral(" )");
        pick.prepare(m_Connection.getDriver(),
            QStringLiteral("SELECT ID FROM tbl_history WHERE ") + where
                + QStringLiteral(" ORDER BY ID LIMIT ") + QString::number(batch));
        QVariantMap bindings {{cHistoryTypes, idListValue(keptTypes)}};
        if (cutTime >= 0.0) {
            bindings.insert(QStringLiteral(":hCut"), cutTime);
            bindings.insert(QStringLiteral(":hCutID"), cutID);
        }
        QSqlQuery picked;
        executeExpanded(pick, bindings, picked);
        QList<QVariant> ids;
        while (picked.next())
            ids.append(picked.value(0));
        if (ids.isEmpty())
            return 0;
        inTransaction([&] {
            QSqlQuery gone;
            executeExpanded(getPreparedDeleteHistoryByIDs(), {{cHistoryIDs, QVariant(ids)}}, gone);
            deleted = m_Connection.getRowsAffected(gone);
            executeList(getPreparedDeleteHistoryMetaByIDs(), {{cHistoryMetaIDs, QVariant(ids)}});
        });
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                          << "pruneHistory" << e->what();
        delete e;
        return -1;
    }
    return deleted;
}

bool CDBHistoryAPI::trimProgramEntries(unsigned int type, unsigned int keepNewest)
{
    QSqlQuery older(m_Connection.getConnection());
    older.prepare(QStringLiteral("SELECT ID FROM tbl_history WHERE SpaceID = 0 AND Type = :hType "
                                 "ORDER BY CreationTime DESC, ID DESC LIMIT 1000000 OFFSET ")
        + QString::number(keepNewest));
    older.bindValue(cHistoryTypes, type);
    QList<QVariant> ids;
    try {
        m_Connection.executeQuery(older);
        while (older.next())
            ids.append(older.value(0));
        return ids.isEmpty() || deleteHistoryEntriesByIDs(ids, false);
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "the program's older history entries stay:" << e->what();
        delete e;
        return false;
    }
}

CDBHistoryEntry CDBHistoryAPI::newEntry(const QSqlQuery &query)
{
    CDBHistoryEntry entry;
    entry.setID(query.value(0).toUInt());
    entry.setSpaceID(query.value(1).toUInt());
    entry.setLocalName(query.value(2).toString());
    entry.setCreatorID(QString::fromLatin1(query.value(3).toByteArray()));
    entry.setUserName(query.value(4).toString());
    entry.setType(query.value(5).toUInt());
    entry.setCreationTime(CQDateTimeConverter::convertDoubleToQDateTime(query.value(6).toDouble()).toUTC());
    entry.setFlags(query.value(7).toUInt());
    entry.setFileID(query.value(8).toUInt());
    entry.setVersionID(query.value(13).toUInt());
    entry.setMsgTxt(query.value(18).toString());
    return entry;
}

QList<CDBHistoryEntry> CDBHistoryAPI::readEntries(QSqlQuery &query)
{
    QList<CDBHistoryEntry> entries;
    try {
        m_Connection.executeQuery(query);
    } catch (CException *e) {
        // The list shows nothing this time; the connection layer has logged the failure.
        delete e;
        return entries;
    }
    while (query.next())
        entries.append(newEntry(query));
    return entries;
}

QList<CDBHistoryEntry> CDBHistoryAPI::getAllHistoryEntries(unsigned int limit)
{
    return readEntries(getPreparedSelectHistory(limit));
}

QList<CDBHistoryEntry> CDBHistoryAPI::getAllNewHistoryEntries()
{
    return readEntries(getPreparedSelectHistoryNewEntrys());
}

QList<CDBHistoryEntry> CDBHistoryAPI::getAllNewAndUndisplayableHistoryEntries(unsigned int limit)
{
    return readEntries(getPreparedSelectHistoryNewAndUndisplayableEntrys(limit));
}

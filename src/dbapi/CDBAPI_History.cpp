// The history's duplicate tests, and entries kept when their file or version
// is deleted for good.
#include "CDBAPI.h"

namespace {
const QString cSpaceID = QStringLiteral(":hSpaceID");
} // namespace

bool CDBAPI::historyMetaExists(
    unsigned int spaceID, unsigned int type, const QString &name, const QString &value)
{
    QSqlQuery &q = getPreparedHistoryMetaExistsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hType"), type);
    q.bindValue(QStringLiteral(":hmName"), name);
    q.bindValue(QStringLiteral(":hmValue"), value);
    return executeQuery(q) && m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::fsErrorMsgTextExistsInHistory(unsigned int spaceID, unsigned int type, const QString &name,
    const QString &value, const QString &name1, const QString &value1)
{
    QSqlQuery &q = getPreparedFsErrorMsgExistsInHistoryQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hmSpaceID_1"), spaceID);
    q.bindValue(QStringLiteral(":hType"), type);
    q.bindValue(QStringLiteral(":hmName"), name);
    q.bindValue(QStringLiteral(":hmValue"), value);
    q.bindValue(QStringLiteral(":hmName_1"), name1);
    q.bindValue(QStringLiteral(":hmValue_1"), value1);
    return executeQuery(q) && m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::resetHistoryEntriesByFileID(unsigned int spaceID, unsigned int fileID)
{
    QSqlQuery &q = getPreparedResetHistoryEntriesByFileIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hFileID"), fileID);
    return executeQuery(q) && m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::resetHistoryEntriesByVersionID(unsigned int spaceID, unsigned int fileID, unsigned int versionID)
{
    QSqlQuery &q = getPreparedResetHistoryEntriesByVersionIDQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(QStringLiteral(":hFileID"), fileID);
    q.bindValue(QStringLiteral(":hVersionID"), versionID);
    return executeQuery(q) && m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

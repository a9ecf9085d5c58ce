// Directories: is there a live directory at a path, which trashed directory
// stood there last, the root of a space and the live content below a
// directory; and the creation of a space's root entry.
#include "CDBAPI.h"
#include "CDBFileEntry.h"
#include "CDBLikePattern.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

const char *const cOperationFile = "src/dbapi/CDBAPI";
const QString cSpaceID = QStringLiteral(":fSpaceID");
const QString cPath = QStringLiteral(":fPath");
const QString cName = QStringLiteral(":fName");

// directoryExists reports its row-count failures with texts of its own.
const char *const cUnexpectedRowCountText = "Unexpected row count.";

// The root entry: no device made it.
const QByteArray cRootCreatorID(32, '0');
const QString cRootName = QStringLiteral("/");

// The text of a GlobalID column up to its first zero byte.
QString globalIDText(const QVariant &value)
{
    const QByteArray bytes = value.toByteArray();
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

} // namespace

QString CDBAPI::boundText(const QString &text)
{
    // A null QString binds NULL; the empty literal binds ''.
    return text.isEmpty() ? QString(QLatin1String("")) : text;
}

void CDBAPI::throwConcurrentDuplicate(const char *function, const CException *cause) const
{
    const QByteArray message = QStringLiteral("[%1]\nQuery: %2")
                                   .arg(m_Connection.getConnectionName(), m_Connection.getLastQuery())
                                   .toUtf8();
    Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(function, cOperationFile, 0,
        message.constData(), CDBAPIErrorCodes::ePrimaryConcurrentDuplicate,
        CDBAPIErrorCodes::eSecondaryConcurrentDuplicate, cause, CDBAPIErrorCodes::cConcurrentDuplicateText);
}

bool CDBAPI::directoryExists(unsigned int spaceID, const QString &path, const QString &name, unsigned int &id,
    QByteArray &globalID, bool forUpdate)
{
    QSqlQuery &q = forUpdate ? getPreparedPathExistingFileEntryFlagsForUpdateQuery()
                             : getPreparedPathExistingFileEntryFlagsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cName, boundText(name));
    q.bindValue(cPath, boundText(path));
    if (!executeQuery(q))
        return false;
    const int rows = m_Connection.getRowCount(q);
    if (rows == 0)
        return false;
    if (rows == 1) {
        id = uintValue(q, 0);
        globalID = q.value(2).toByteArray();
        return (uintValue(q, 1) & CDBFileEntry::cFlagDirectory) != 0;
    }
    if (rows < 0)
        Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(__FUNCTION__, cOperationFile, 0,
            "rowCount could not be retrieved", -1, -1, nullptr, CDBAPIErrorCodes::cRowCountText);
    Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(__FUNCTION__, cOperationFile, 0,
        "more than one path entry found", -1, -1, nullptr, cUnexpectedRowCountText);
}

bool CDBAPI::getDeletedDirEntryIDs(unsigned int spaceID, const QString &path, const QString &name,
    unsigned int &id, QByteArray &globalID, bool forUpdate)
{
    QSqlQuery &q
        = forUpdate ? getPreparedDirDeletedFileIDsForUpdateQuery() : getPreparedDirDeletedFileIDsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cName, boundText(name));
    q.bindValue(cPath, boundText(path));
    executeQuery(q);
    requireRowCount(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    id = uintValue(q, 0);
    globalID = q.value(1).toByteArray();
    return true;
}

bool CDBAPI::getRootFileEntryInfo(
    unsigned int spaceID, unsigned int &id, QByteArray &globalID, bool forUpdate)
{
    QSqlQuery &q = forUpdate ? getPreparedGetRootFileEntryInfoForUpdateQuery()
                             : getPreparedGetRootFileEntryInfoQuery();
    q.bindValue(cSpaceID, spaceID);
    executeQuery(q);
    requireRowCount(q, CDBConnection::eExactlyOneRow, __FUNCTION__);
    id = uintValue(q, 0);
    globalID = q.value(1).toByteArray();
    return true;
}

bool CDBAPI::getExistingDirContentPaths(
    unsigned int spaceID, const QString &contentPath, QStringList &paths, bool forUpdate)
{
    QSqlQuery &q = forUpdate ? getPreparedExistingDirContentPathsForUpdateQuery()
                             : getPreparedExistingDirContentPathsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cPath, CDBLikePattern::prefix(contentPath));
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow))
        return false;
    do {
        paths.append(q.value(0).toString());
    } while (q.next());
    return true;
}

bool CDBAPI::getExistingDirContentIDs(
    unsigned int spaceID, const QString &contentPath, QList<unsigned int> &ids, bool forUpdate)
{
    QSqlQuery &q = forUpdate ? getPreparedExistingDirContentIDsForUpdateQuery()
                             : getPreparedExistingDirContentIDsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cPath, CDBLikePattern::prefix(contentPath));
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow))
        return false;
    do {
        ids.append(uintValue(q, 0));
    } while (q.next());
    return true;
}

bool CDBAPI::getExistingDirContentGlobalIDs(
    unsigned int spaceID, const QString &contentPath, QList<QString> &globalIDs, bool forUpdate)
{
    QSqlQuery &q = forUpdate ? getPreparedExistingDirContentGlobalIDsForUpdateQuery()
                             : getPreparedExistingDirContentGlobalIDsQuery();
    q.bindValue(cSpaceID, spaceID);
    q.bindValue(cPath, CDBLikePattern::prefix(contentPath));
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow))
        return false;
    do {
        globalIDs.append(globalIDText(q.value(0)));
    } while (q.next());
    return true;
}

bool CDBAPI::insertRootEntry(
    unsigned int spaceID, const QByteArray &globalID, const QDateTime &created, unsigned int &rootID)
{
    CDBFileEntry root;
    root.setSpaceID(spaceID);
    root.setCreatorID(cRootCreatorID);
    root.setName(cRootName);
    root.setPath(QString(QLatin1String("")));
    root.setFSID(0);
    root.setGlobalID(globalID);
    root.setCreated(created);
    root.setFlags(CDBFileEntry::cFlagDirectory);
    root.setNameConfirmed(0);
    return insertFileEntry(root, rootID);
}

bool CDBAPI::createRoot(
    unsigned int spaceID, const QByteArray &globalID, const QDateTime &created, unsigned int &rootID)
{
    rootID = 0;
    return inTransaction([&] {
        try {
            // The locking look-ups before and after the insert make a second
            // root, written at the same time by another connection, visible
            // here: one of the two creations fails instead of leaving two.
            QByteArray scratch;
            directoryExists(spaceID, QString(), cRootName, rootID, scratch, true);

            bool result = insertRootEntry(spaceID, globalID, created, rootID);

            try {
                result = directoryExists(spaceID, QString(), cRootName, rootID, scratch, true);
            } catch (Exceptions::CDBAPIException *e) {
                if (qstrcmp(e->getSubException(), cUnexpectedRowCountText) == 0)
                    throwConcurrentDuplicate("createRoot", e);
                // Any other refusal of the re-check leaves the insert's result.
                delete e;
            }
            return result;
        } catch (CException *e) {
            // The same race can end in the server's deadlock detection (or a
            // unique key) instead of the re-check: the same answer.
            if (!isConcurrentDuplicate(e))
                throw;
            throwConcurrentDuplicate("createRoot", e);
        }
    });
}

// Space metadata, the counts and sums behind the space statistics, and the
// two summaries cached in the metadata.
#include "CDBAPI.h"

namespace {
// Reads and writes space metadata, which is keyed by space id, type and name, and computes counts
// and sums with aggregate queries. The two meet in cachedSpaceSummary, which keeps a count and a
// size as metadata and runs the sum again only when the live count differs from the stored one.
// Its writes go through refreshSpaceMeta, which updates an entry or inserts it if there is none.
// The metadata statements share the placeholder names below, so their text has to use the same
// spelling.
const QString cSpaceID = QStringLiteral(":smSpaceID");
const QString cType = QStringLiteral(":smType");
const QString cName = QStringLiteral(":smName");
const QString cValue = QStringLiteral(":smValue");

// The metadata type under which cachedSpaceSummary keeps its figures. With another value, the
// figures stored so far would no longer be found.
const char *const cInternal = "QV2_INTERNAL";

// Binds the key alone. The value is left to the caller, since the existence look-up has no
// placeholder for it.
void bindKey(QSqlQuery &q, const CDBSpaceMetaEntry &entry)
{
    q.bindValue(cSpaceID, *entry.getVariantSpaceID());
    q.bindValue(cType, *entry.getVariantType());
    q.bindValue(cName, *entry.getVariantName());
}

// Type and name are set as UTF-8 bytes, the value as text. deleteAllSpaceMetaEntriesByType binds
// its type in the same byte form.
CDBSpaceMetaEntry metaEntry(
    unsigned int spaceID, const QString &type, const QString &name, const QString &value)
{
    CDBSpaceMetaEntry entry;
    entry.setSpaceID(spaceID);
    entry.setType(type.toUtf8());
    entry.setName(name.toUtf8());
    entry.setValue(value);
    return entry;
}

// The first value of an aggregate; an empty sum is 0.
template <typename Query> QVariant firstValue(Query &q)
{
    // A sum over no rows comes back as one row holding NULL, and a missing row gives an invalid
    // QVariant; the callers' number conversions turn both into 0.
    return q.first() ? q.value(0) : QVariant();
}
} // namespace

unsigned long long CDBAPI::getSumAllSpaceSize()
{
    QSqlQuery &q = getPreparedSumAllSpaceSizeQuery();
    executeQuery(q);
    return firstValue(q).toULongLong();
}

unsigned long long CDBAPI::getSumSpaceSize(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSumSpaceSizeQuery();
    q.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    executeQuery(q);
    return firstValue(q).toULongLong();
}

unsigned long long CDBAPI::getSumFileSystemSize(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSumFileSystemSizeQuery();
    q.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    executeQuery(q);
    return firstValue(q).toULongLong();
}

unsigned long long CDBAPI::getSumDeletedFileSize(unsigned int spaceID)
{
    // The trashed files of this space only: the file rows are narrowed by space as well, so the
    // sum reads the space's trash, not every space's.
    QSqlQuery &q = getPreparedSumDeletedFileSizeQuery();
    // The two conditions have a placeholder each, and both need the same id for the sum to stay
    // within one space.
    q.bindValue(QStringLiteral(":vSpaceID"), spaceID);
    q.bindValue(QStringLiteral(":vSpaceID_1"), spaceID);
    executeQuery(q);
    return firstValue(q).toULongLong();
}

// Also called through a member pointer by cachedSpaceSummary, so its signature has to match that
// parameter; the same goes for getSpaceDeletedFileCount.
int CDBAPI::getSpaceFileCount(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSpaceFileCountQuery();
    q.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    executeQuery(q);
    return firstValue(q).toInt();
}

int CDBAPI::getSpaceDirCount(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSpaceDirCountQuery();
    q.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    executeQuery(q);
    return firstValue(q).toInt();
}

int CDBAPI::getSpaceDeletedFileCount(unsigned int spaceID)
{
    QSqlQuery &q = getPreparedSpaceDeletedFileCountQuery();
    q.bindValue(QStringLiteral(":fSpaceID"), spaceID);
    executeQuery(q);
    return firstValue(q).toInt();
}

bool CDBAPI::getArchiveSize(qint64 &size)
{
    size = 0;
    QSqlQuery &q = getPreparedGetArchiveSizeQuery();
    const bool ran = executeQuery(q);
    // There is no first() or next() here: the read below relies on checkRowCount leaving the query
    // on its row. If the count is not one, size stays 0, and the result still only says whether
    // the statement ran.
    if (m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow))
        size = q.value(0).toLongLong();
    return ran;
}

// Reads live figures with four statements and uses no stored ones, unlike getSpaceSummarySmall.
bool CDBAPI::getSpaceSummary(unsigned int spaceID, int &dirCount, int &fileCount,
    unsigned long long &spaceSize, unsigned long long &fileSystemSize)
{
    fileCount = getSpaceFileCount(spaceID);
    dirCount = getSpaceDirCount(spaceID);
    spaceSize = getSumSpaceSize(spaceID);
    fileSystemSize = getSumFileSystemSize(spaceID);
    return true;
}

// The count is the test for change: it is queried on each call, the sum only when the count has
// moved. With 12 stored and 12 counted, the stored size is returned and sizeOf is not called; with
// 13 counted, 13 is stored, sizeOf runs and its result is stored too. The size returned is
// therefore the one taken when the count last changed.
bool CDBAPI::cachedSpaceSummary(unsigned int spaceID, const char *countName, const char *sizeName,
    int (CDBAPI::*countOf)(unsigned int), unsigned long long (CDBAPI::*sizeOf)(unsigned int), int &count,
    unsigned long long &size)
{
    const QString type = QLatin1String(cInternal);
    // Count and size are stored together: a reader never sees a new count
    // beside the size of an old one.
    return inTransaction([&] {
        QString cached;
        // A count that was never stored reads as 0, which an empty space matches at once; its size
        // is then stored as 0 and found by the next call.
        count = getSpaceMetaValue(spaceID, type, QLatin1String(countName), cached) ? cached.toInt() : 0;
        size = 0;
        const int current = (this->*countOf)(spaceID);
        if (current == count) {
            QString cachedSize;
            if (getSpaceMetaValue(spaceID, type, QLatin1String(sizeName), cachedSize)) {
                size = cachedSize.toULongLong();
                return true;
            }
        } else {
            refreshSpaceMeta(metaEntry(spaceID, type, QLatin1String(countName), QString::number(current)));
            // Until here count held the stored number; the caller is to get the live one.
            count = current;
            size = (this->*sizeOf)(spaceID);
        }
        refreshSpaceMeta(metaEntry(spaceID, type, QLatin1String(sizeName), QString::number(size)));
        return true;
    });
}

// The two names are keys of stored rows, so renaming one here drops the figure cached under it.
bool CDBAPI::getSpaceSummarySmall(unsigned int spaceID, int &fileCount, unsigned long long &fileSystemSize)
{
    return cachedSpaceSummary(spaceID, "SPACE_FILE_COUNT", "SPACE_SUM_FILESYSTEM", &CDBAPI::getSpaceFileCount,
        &CDBAPI::getSumFileSystemSize, fileCount, fileSystemSize);
}

// Has names of its own, so the figures for deleted files and those of getSpaceSummarySmall do not
// overwrite each other.
bool CDBAPI::getSpaceSummaryDeleted(
    unsigned int spaceID, int &deletedFileCount, unsigned long long &deletedFileSize)
{
    return cachedSpaceSummary(spaceID, "SPACE_DELETED_FILE_COUNT", "SPACE_DELETED_SUM_FILESIZE",
        &CDBAPI::getSpaceDeletedFileCount, &CDBAPI::getSumDeletedFileSize, deletedFileCount, deletedFileSize);
}

// Inserts without looking for an entry of the same key; refreshSpaceMeta is the way in when there
// may be one.
bool CDBAPI::insertSpaceMeta(const CDBSpaceMetaEntry &entry)
{
    QSqlQuery &q = getPreparedInsertSpaceMetaEntryQuery();
    bindKey(q, entry);
    q.bindValue(cValue, *entry.getVariantValue());
    const bool ran = executeQuery(q);
    unsigned int id = 0;
    m_Connection.getLastInsertID(q, id);
    return ran;
}

bool CDBAPI::refreshSpaceMeta(const CDBSpaceMetaEntry &entry)
{
    // Update or insert as one step, so that two writers never add the name twice.
    return inTransaction([&] {
        QSqlQuery &q = getPreparedUpdateSpaceMetaEntryQuery();
        q.bindValue(cValue, *entry.getVariantValue());
        bindKey(q, entry);
        executeQuery(q);
        // No row updated means the entry is new and gets inserted, one row is success, and two or
        // more give false because the key should name one entry. cachedSpaceSummary calls this
        // inside its own transaction, so inTransaction has to allow nesting.
        const int rows = m_Connection.getRowsAffected(q);
        if (rows == 0)
            return insertSpaceMeta(entry);
        return rows == 1;
    });
}

bool CDBAPI::spaceMetaExists(const CDBSpaceMetaEntry &entry)
{
    QSqlQuery &q = getPreparedExistsSpaceMetaEntryQuery();
    bindKey(q, entry);
    executeQuery(q);
    return m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::spaceMetaEntryValueExists(const CDBSpaceMetaEntry &entry)
{
    QSqlQuery &q = getPreparedSpaceMetaEntryValueExistsQuery();
    bindKey(q, entry);
    q.bindValue(cValue, *entry.getVariantValue());
    executeQuery(q);
    // Stricter than spaceMetaExists: the value has to match as well, and a second matching row
    // turns the answer into false.
    return m_Connection.checkRowCount(q, CDBConnection::eExactlyOneRow);
}

bool CDBAPI::getSpaceMetaValue(unsigned int spaceID, const QString &type, const QString &name, QString &value)
{
    QSqlQuery &q = getPreparedExistsSpaceMetaEntryQuery();
    bindKey(q, metaEntry(spaceID, type, name, QString()));
    executeQuery(q);
    if (!m_Connection.checkRowCount(q, CDBConnection::eAtLeastOneRow))
        return false;
    // Column 1 of the existence statement is the value, read from the row checkRowCount left the
    // query on. When no entry exists, the caller's string is not touched.
    value = q.value(1).toString();
    return true;
}

bool CDBAPI::getFileSystemNameForSpace(unsigned int spaceID, QString &name)
{
    return getSpaceMetaValue(
        spaceID, QStringLiteral("QV2_INTERNAL_FILESYSTEM"), QStringLiteral("SPACE_FS"), name);
}

// The type is not bound, so whatever type the entry carries has no influence on what is deleted.
bool CDBAPI::deleteSpaceMetaByName(const CDBSpaceMetaEntry &entry)
{
    QSqlQuery &q = getPreparedDeleteSpaceMetaEntryByNameQuery();
    q.bindValue(cSpaceID, *entry.getVariantSpaceID());
    q.bindValue(cName, *entry.getVariantName());
    return executeQuery(q);
}

// Takes neither a space nor a name, so the caller cannot limit the deletion to one space. False
// means that nothing matched.
bool CDBAPI::deleteSpaceMetaByValue(QString value)
{
    QSqlQuery &q = getPreparedDeleteSpaceMetaByNameQuery();
    q.bindValue(cValue, value);
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

bool CDBAPI::deleteAllSpaceMetaEntriesByType(const QString &type)
{
    QSqlQuery &q = getPreparedDeleteAllSpaceMetaEntriesByTypeQuery();
    q.bindValue(cType, type.toUtf8());
    executeQuery(q);
    return m_Connection.checkRowsAffected(q, CDBConnection::eAtLeastOneRow);
}

// The count is reset but the list is not cleared: rows are appended, and count is the number added
// by this call, which differs from the list's size if the list was not empty.
bool CDBAPI::getSpaceHostErrorForSpace(int spaceID, int &count, QList<CDBSpaceMetaEntry> &entries)
{
    count = 0;
    QSqlQuery &q = getPreparedSpaceMetaHostErrorForSpace();
    q.bindValue(cType, QByteArray("QV2_ERROR_HOST"));
    q.bindValue(cSpaceID, uint(spaceID));
    q.bindValue(cValue, QStringLiteral("0"));
    const bool ran = executeQuery(q);
    while (q.next()) {
        CDBSpaceMetaEntry entry;
        entry.setVariantID(q.value(0));
        entry.setVariantSpaceID(q.value(1));
        entry.setVariantName(q.value(2));
        // Type and value are crossed on purpose of the column order: the statement returns the
        // value in column 3 and the type in column 4.
        entry.setVariantType(q.value(4));
        entry.setVariantValue(q.value(3));
        entries.append(entry);
        ++count;
    }
    return ran;
}

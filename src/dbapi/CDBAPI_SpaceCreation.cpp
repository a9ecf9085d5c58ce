// Space records: the insert of a tbl_space row, the test whether a space is
// already recorded, and the creation of a space with its root directory.
#include "CDBAPI.h"
#include "CDBSpaceEntry.h"
#include "threading/QVAssert.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

const char *const cOperationFile = "src/dbapi/CDBAPI";
const char *const cSpaceExistsText = "Space already exists in Database";
// Every space starts at least at this version.
const unsigned int cMinimumSpaceVersion = 1000;

// A depot's global id is kept as the text before its first zero byte.
QString depotGlobalIDText(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

} // namespace

bool CDBAPI::insertSpaceEntry(const CDBSpaceEntry &entry, unsigned int &id)
{
    QSqlQuery &q = getPreparedInsertSpace();
    // The record's values by column name; ID stays unbound (the server assigns
    // it) and RestoreID is not part of the insert (its default 1 applies).
    const QStringList names = CDBSpaceEntry::valueNames();
    const QVariantList values = entry.values();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name == QLatin1String("ID") || name == QLatin1String("RestoreID"))
            continue;
        q.bindValue(QLatin1String(":s") + name, values.at(i));
    }
    if (executeQuery(q))
        m_Connection.getLastInsertID(q, id);
    // An id whose old rows are still being purged is not taken: the purge would remove the new
    // space's rows, and the new space would show the old ones. The server hands out ids upwards,
    // so the row inserted again gets another one.
    for (int attempt = 0; id != 0 && isSpaceListedForPurge(id); ++attempt) {
        if (attempt == 8)
            qvThrowAssert("!isSpaceListedForPurge(id)", __FILE__, __LINE__);
        QSqlQuery &gone = getPreparedDeleteSpaceEntryQuery();
        gone.bindValue(QStringLiteral(":sID"), id);
        executeQuery(gone);
        id = 0;
        if (executeQuery(q))
            m_Connection.getLastInsertID(q, id);
    }
    return true;
}

bool CDBAPI::spaceExists(const QString &spaceName, const QString &spaceRoot, const QString &url,
    const QByteArray &globalID, unsigned int &id, bool forUpdate)
{
    Q_UNUSED(url)
    QSqlQuery &q = forUpdate ? getPreparedSpaceExistsForUpdate() : getPreparedSpaceExists();
    q.bindValue(QStringLiteral(":sSpaceName"), spaceName);
    q.bindValue(QStringLiteral(":sSpaceRoot"), spaceRoot);
    q.bindValue(QStringLiteral(":sGlobalID"), globalID);
    executeQuery(q);
    if (!readAtMostOne(q, __FUNCTION__))
        return false;
    id = uintValue(q, 0);
    return true;
}

bool CDBAPI::createSpace(unsigned int &id, const QString &spaceName, const QString &originalName,
    const QString &localName, const QString &url, const QByteArray &globalID, unsigned int localUser,
    const QString &spaceRoot, const unsigned int &spaceOwner, unsigned int pollInterval, int priority,
    const QByteArray &spaceKey, const QString &spacePassword, unsigned int spaceVersion,
    const QString &spaceType, const QDateTime &lastSuccess, const QDateTime &lastFailure,
    unsigned int depotType, unsigned long long restoreID, const QByteArray &depotGlobalID,
    const QByteArray &depotUserName, const QByteArray &depotPassword, unsigned int transferEnabled,
    unsigned int unusedFlag, unsigned int downloadContent, unsigned int syncStatus, unsigned int spaceStatus,
    unsigned int spaceError, unsigned int deleted, const QString &markerID, unsigned int versionCount)
{
    // Not columns of a new row: the password and type stay NULL, the restore
    // id takes the column's default.
    Q_UNUSED(spacePassword)
    Q_UNUSED(spaceType)
    Q_UNUSED(restoreID)
    Q_UNUSED(unusedFlag)
    return inTransaction([&] {
        try {
            // Locks what it finds until the transaction ends.
            unsigned int existing = 0;
            if (spaceExists(spaceName, spaceRoot, url, globalID, existing, true)) {
                const QByteArray message
                    = QStringLiteral("[%1]\nSpace %3 %4 %5")
                          .arg(m_Connection.getConnectionName(), spaceName, originalName, url)
                          .toUtf8();
                Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(
                    "createSpace", cOperationFile, 0, message.constData(), -1, -1, nullptr, cSpaceExistsText);
            }

            CDBSpaceEntry entry;
            entry.setSpaceName(spaceName);
            entry.setOriginalName(originalName);
            entry.setLocalName(localName);
            entry.setURL(url);
            entry.setGlobalID(globalID);
            entry.setLocalUser(localUser);
            entry.setSpaceRoot(spaceRoot);
            entry.setSpaceOwner(spaceOwner);
            entry.setPollInterval(pollInterval);
            entry.setPriority(priority);
            entry.setSpaceKey(spaceKey);
            entry.setSpaceVersion(spaceVersion);
            entry.setLastSuccess(lastSuccess);
            entry.setLastFailure(lastFailure);
            entry.setDepotType(depotType);
            entry.setDepotGlobalID(depotGlobalIDText(depotGlobalID));
            entry.setDepotUserName(depotUserName);
            entry.setDepotPassword(depotPassword);
            entry.setTransferEnabled(transferEnabled);
            entry.setDownloadContent(downloadContent);
            entry.setSyncStatus(syncStatus);
            entry.setSpaceStatus(spaceStatus);
            entry.setSpaceError(spaceError);
            entry.setDeleted(deleted);
            entry.setMarkerID(markerID);
            entry.setVersionCount(versionCount);
            const bool result = insertSpaceEntry(entry, id);

            // Without gap locks the look-up above does not keep a second
            // creator of the same space out: look again, with the lock. Of two
            // concurrent creators the later one finds both rows (or the
            // server's deadlock detection stops one of them).
            try {
                unsigned int again = 0;
                spaceExists(spaceName, spaceRoot, url, globalID, again, true);
            } catch (Exceptions::CDBAPIException *e) {
                if (e->getPrimaryErrorCode() != CDBAPIErrorCodes::ePrimaryUnexpectedRows)
                    throw;
                throwConcurrentDuplicate("createSpace", e);
            }
            return result;
        } catch (CException *e) {
            if (!isConcurrentDuplicate(e))
                throw;
            throwConcurrentDuplicate("createSpace", e);
        }
    });
}

bool CDBAPI::createSpaceInDB(const QString &spaceName, const QString &originalName, const QString &localName,
    const QString &url, const QByteArray &globalID, const QString &spaceRoot, const QByteArray &rootGlobalID,
    const QByteArray &spaceKey, const QString &spacePassword, const QString &spaceType,
    unsigned int depotType, const QByteArray &depotGlobalID, const QByteArray &depotUserName,
    const QByteArray &depotPassword, unsigned int &spaceID, unsigned int &rootID, unsigned int spaceVersion,
    unsigned int syncStatus, unsigned int pollInterval, unsigned int priority, const QString &markerID,
    unsigned int versionCount, int downloadContent, bool unused)
{
    Q_UNUSED(unused)
    return inTransaction([&] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const unsigned int owner = 0;
        const bool created = createSpace(spaceID, spaceName, originalName, localName, url, globalID, 0,
            spaceRoot, owner, pollInterval, int(priority), spaceKey, spacePassword,
            qMax(spaceVersion, cMinimumSpaceVersion), spaceType, now, now, depotType, 1, depotGlobalID,
            depotUserName, depotPassword, 1, 0, unsigned(downloadContent), syncStatus, 0, 0, 0, markerID,
            versionCount);
        if (!created)
            return false;
        // The space row is this transaction's own: its root needs no look-ups.
        rootID = 0;
        return insertRootEntry(spaceID, rootGlobalID, now, rootID) && rootID != 0;
    });
}

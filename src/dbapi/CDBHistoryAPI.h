#pragma once

#include "CDBAPI.h"

#include <QList>
#include <QVariant>

class CHistoryItem;

// The database access object of the history: stores history rows with their meta rows, changes
// their flags, deletes them and reads the rows the history list shows. Each owner (the history
// factory, the history model, the transfer model) holds its own, on its own connection.
class CDBHistoryAPI : public CDBAPI
{
public:
    CDBHistoryAPI(QString ownerTag, QString dataBaseName);
    ~CDBHistoryAPI() override;

    using CDBAPI::getPreparedInsertHistory;
    using CDBAPI::getPreparedInsertHistoryMeta;

    bool setEntryFlags(unsigned int historyID, unsigned int flags);
    // Sets the given bits in the listed rows.
    bool updateHistoryFlagsByIDs(const QList<QVariant> &ids, unsigned int flags);
    // Deletes the listed rows (with `inverse` every other row) and their meta rows.
    bool deleteHistoryEntriesByIDs(const QList<QVariant> &ids, bool inverse);
    // As deleteHistoryEntriesByIDs, but rows of the kept types stay; then every orphaned meta row
    // goes.
    bool deleteHistoryEntriesExceptErrorsByIDs(
        const QList<QVariant> &ids, const QList<QVariant> &keptTypes, bool inverse);
    bool deleteAllHistoryEntries();
    // The start-up trim of the history list: deletes the listed rows (bit 8 set) that come after
    // the given row in the list's order (creation time, then id, both descending) and are not of
    // a kept type, then every meta row left without its row. Rows that are not listed (the
    // factory's own) and rows stored after the list was read stay.
    bool deleteListedHistoryEntriesAfter(
        double creationTimeMs, unsigned int historyID, const QList<QVariant> &keptTypes);

    // Keeps the history from growing without bound while the program runs: deletes, at most
    // `batch` rows at a time, every row that is not among the `keepNewest` newest displayable
    // rows and is not of a kept type, with its meta rows. Returns the number of rows deleted,
    // -1 on failure (then nothing of the failing batch is deleted).
    int pruneHistory(unsigned int keepNewest, const QList<QVariant> &keptTypes, unsigned int batch);

    // Keeps the `keepNewest` newest rows of the program's own (space 0) of one type, with their meta
    // rows; deletes the older ones.
    bool trimProgramEntries(unsigned int type, unsigned int keepNewest);

    // The `limit` newest displayable rows that carry a message text.
    QList<CDBHistoryEntry> getAllHistoryEntries(unsigned int limit);
    // The new rows (flags exactly 8) that carry a message text.
    QList<CDBHistoryEntry> getAllNewHistoryEntries();
    // The new rows with their text and the undisplayable rows (flags 0), newest first.
    QList<CDBHistoryEntry> getAllNewAndUndisplayableHistoryEntries(unsigned int limit);

    static CDBHistoryEntry newEntry(const QSqlQuery &query);

private:
    QList<CDBHistoryEntry> readEntries(QSqlQuery &query);
    bool executeList(CDBPreparedStatement &statement, const QVariantMap &bindings);
};

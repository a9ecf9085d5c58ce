#pragma once

#include "CDBConnection.h"
#include "CDBExceptions.h"
#include "CDBPreparedStatement.h"
#include "IDBConnectionUser.h"

// The row records the operations take and fill.
#include "CDBApiConfigEntry.h"
#include "CDBApiFileEntry.h"
#include "CDBApiVersionEntry.h"
#include "CDBDeviceEntry.h"
#include "CDBDownloadEntry.h"
#include "CDBEventInEntry.h"
#include "CDBEventOutEntry.h"
#include "CDBFileEntry.h"
#include "CDBHistoryEntry.h"
#include "CDBHistoryMetaEntry.h"
#include "CDBKeyEntry.h"
#include "CDBNotificationMessageEntry.h"
#include "CDBParentVersionEntry.h"
#include "CDBSpaceEntry.h"
#include "CDBSpaceMetaEntry.h"
#include "CDBTransferDeleteEntry.h"
#include "CDBUploadEntry.h"
#include "CDBUserEntry.h"
#include "CDBUserMetaEntry.h"
#include "CDBVersionEntry.h"
#include "CDBVersionMetaEntry.h"
#include "CInvitationEntry.h"
#include "SReceivedGroupFile.h"
#include "misc/CLedgerSchedule.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <cxxabi.h>
#include <type_traits>

class CHistoryItem;
struct SConflictRank;

// The database access object of one thread: its own connection and the
// statement catalogue. Every statement sits behind a getter named
// "getPrepared" + the statement's name, which composes and prepares the text
// on its first call and hands out the same cached member on every later call,
// until the member is cleared (cleanUpRessources, or the connection's reset
// after an error). Constructing the object runs no SQL and opens nothing.
//
// The statements are listed once, in the .def files included by
// CDBAPIStatements.def (format explained at the top of
// CDBAPIStatements_FileLookups.def); the members, the getters, the catalogue
// table and the dump are generated from those lists.
class CDBAPI : public IDBConnectionUser
{
public:
    // What a getter does when the server refuses to prepare its text.
    enum EPrepareFailure
    {
        // CDBConnection::checkLastError raises the matching database exception;
        // the member stays empty.
        ePrepareRaise,
        // A CDBAPIException (40/401, "Failed to prepare Statement.") with the
        // text as message; the member stays empty.
        ePrepareCatalogueException,
        // One critical line with the driver's error; the failed query is kept.
        ePrepareLogDriverError,
        // One critical line "prepare failed: " with the text; the failed query is kept.
        ePrepareLogStatement,
        // Nothing is looked at; the failed query is kept.
        ePrepareIgnore
    };

    // One statement of the catalogue, for the dump, the clean-up and tests.
    struct SStatementInfo
    {
        const char *getterName;
        const char *memberName;
        EPrepareFailure failureForm;
        // Position in the dump (1 ...), 0 when the dump leaves it out.
        int dumpPosition;
        // The dump's label, null when not in the dump.
        const char *dumpLabel;
        // True for the getters that take a row count.
        bool takesCount;
        // Calls the getter (with a row count of 100 where it takes one). Exactly
        // one of the two is set, by the kind of member.
        QSqlQuery &(*callQuery)(CDBAPI &);
        CDBPreparedStatement &(*callPrepared)(CDBAPI &);
        // The cached member itself, without building anything.
        QSqlQuery *(*queryMember)(CDBAPI &);
        CDBPreparedStatement *(*preparedMember)(CDBAPI &);
    };

    CDBAPI(QString ownerTag, QString dataBaseName);
    ~CDBAPI() override;

    CDBAPI(const CDBAPI &) = delete;
    CDBAPI &operator=(const CDBAPI &) = delete;

    void initialize();
    void finalize();

    // Clears every cached QSqlQuery while the connection is valid; the
    // CDBPreparedStatement members keep their texts. Passes no exception on.
    void cleanUpRessources() override;
    // The statement dump: one line per statement of the dump, in its order,
    // preparing each statement on the way.
    QString toString() override;

    bool executeQuery(QSqlQuery &query) const;
    // CDBConnection::executeIdempotent: a write by key that leaves the same rows however often it
    // runs, whose loss needs no commit mark of its own.
    bool executeIdempotent(QSqlQuery &query, int rows = 1) const;

    CDBConnection &dbConnection() { return m_Connection; }

    // The operations on rows, one list per concern (declarations only; the
    // definitions live in the CDBAPI_<concern>.cpp of the same name).
#include "CDBAPIArchiveMembers.h"
#include "CDBAPIFileMembers.h"
#include "CDBAPIFileMoveMembers.h"
#include "CDBAPIGroupWriteMembers.h"
#include "CDBAPILedgerMembers.h"
#include "CDBAPIOtherMembers.h"
#include "CDBAPIQueueMembers.h"
#include "CDBAPISpaceMembers.h"
#include "CDBAPIUserMembers.h"
#include "CDBAPIVersionMembers.h"
#include "CDBAPIVersionTreeMembers.h"

    // Every statement of the catalogue, in the order of the lists.
    static const QVector<SStatementInfo> &catalogue();
    // The statements of the dump, by position.
    static const QVector<const SStatementInfo *> &dumpOrder();

    // Generated getters.
#define QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text) QSqlQuery &getter();
#define QV_QUERY_PROTECTED(getter, member, form, dumpPosition, dumpLabel, text)
#define QV_QUERY_COUNT(getter, member, form, text) QSqlQuery &getter(unsigned int count);
#define QV_PREPARED_STATEMENT(getter, member, dumpPosition, dumpLabel, text) CDBPreparedStatement &getter();
#include "CDBAPIStatements.def"
#undef QV_QUERY
#undef QV_QUERY_PROTECTED
#undef QV_QUERY_COUNT
#undef QV_PREPARED_STATEMENT

protected:
    // Getters that a subclass makes public with a using-declaration.
#define QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text)
#define QV_QUERY_PROTECTED(getter, member, form, dumpPosition, dumpLabel, text) QSqlQuery &getter();
#define QV_QUERY_COUNT(getter, member, form, text)
#define QV_PREPARED_STATEMENT(getter, member, dumpPosition, dumpLabel, text)
#include "CDBAPIStatements.def"
#undef QV_QUERY
#undef QV_QUERY_PROTECTED
#undef QV_QUERY_COUNT
#undef QV_PREPARED_STATEMENT

    // The lazy rule of every QSqlQuery getter: one length test when built.
    template <typename Compose>
    QSqlQuery &lazyQuery(QSqlQuery &member, EPrepareFailure form, const char *getter, const char *file,
        unsigned int line, Compose compose)
    {
        if (member.lastQuery().length() != 0)
            return member;
        return buildQuery(member, compose(), form, getter, file, line);
    }
    template <typename Compose>
    CDBPreparedStatement &lazyPreparedStatement(CDBPreparedStatement &member, Compose compose)
    {
        if (!member.statement().isNull() && !member.statement().isEmpty())
            return member;
        return buildPreparedStatement(member, compose());
    }

    // ---- The operation pattern ----
    // Every operation binds its arguments to its cached statement, runs it once
    // through executeQuery and applies a row rule; a rule that fails raises a
    // CDBAPIException whose message names the connection and the statement it
    // ran last ("[name]\nQuery: text"). Nothing is ever retried here: a lock
    // wait time-out, a deadlock or a lost connection reaches the caller as the
    // connection layer's transaction error.
    typedef CDBConnection::_ExpectedRowCount_ ERowRule;

    [[noreturn]] void throwRowRule(const char *function, int kind, int code, const char *subText) const;
    // An operation-specific refusal: kind and code -1, the given sub-text,
    // the same two-line message.
    [[noreturn]] void throwRefusal(const char *function, const char *subText) const;
    // A write with a rule; 20/203 "No or multiple entries found." unless told otherwise.
    void requireRowsAffected(const QSqlQuery &query, ERowRule rule, const char *function,
        int code = CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries,
        const char *subText = CDBAPIErrorCodes::cNoOrMultipleEntriesText) const;
    // A read with a rule that throws; the cursor is left on the first row.
    void requireRowCount(QSqlQuery &query, ERowRule rule, const char *function,
        int code = CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries,
        const char *subText = CDBAPIErrorCodes::cNoOrMultipleEntriesText) const;
    // A read that tells none, one and several apart: false for none, true
    // with the cursor on the row for one; -1 raises 10/104, several 20/203
    // "Multiple entries found.".
    bool readAtMostOne(QSqlQuery &query, const char *function) const;
    // The same, but none raises 20/203 "No entry found.".
    void readExactlyOne(QSqlQuery &query, const char *function) const;
    // The rows of an upload-queue read (the columns of getAllUploads), in one transaction.
    bool readUploadRows(QSqlQuery &query, QList<CDBUploadEntry *> &rows);

public:
    // Open to callers whose several operations must commit as one.
    // Runs `body` inside the connection's transaction. When none is open the
    // call owns one: it starts it, commits after the body, and rolls back when
    // anything escapes (body or commit) before passing it on; a rollback that
    // fails itself passes on its own error instead. Inside a caller's
    // transaction it only runs the body: the owner commits or rolls back.
    template <typename Body> auto inTransaction(Body &&body) -> decltype(body())
    {
        const bool owner = !m_Connection.isInTransaction();
        if (owner)
            m_Connection.startTransaction();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                if (owner)
                    m_Connection.commitTransaction();
            } else {
                auto result = body();
                if (owner)
                    m_Connection.commitTransaction();
                return result;
            }
        } catch (CException *e) {
            if (owner)
                rollbackOwnedTransaction(e);
            throw;
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (...) {
            if (owner)
                rollbackOwnedTransaction(nullptr);
            throw;
        }
    }

    // inTransaction for an operation whose false result must leave nothing
    // behind: when the call owns the transaction, a false body is rolled back
    // like a failure (inside a caller's transaction its owner decides).
    template <typename Body> bool inTransactionAllOrNothing(Body &&body)
    {
        struct SFalseResult
        {
        };
        try {
            return inTransaction([&] {
                if (!body())
                    throw SFalseResult();
                return true;
            });
        } catch (const SFalseResult &) {
            return false;
        }
    }

protected:
    // A statement with a list-valued placeholder: binds `lists` and `values`
    // by name, expands the text and runs it on a new query of this
    // connection, which the caller reads and then drops. False, without
    // running anything, when a binding is refused (a list of mixed types).
    bool executeExpanded(CDBPreparedStatement &statement, const QVariantMap &bindings, QSqlQuery &query);

    // Whether `e` is what a second, concurrent creation of the same row ends
    // in: the unique key's duplicate entry, or on InnoDB a deadlock between
    // the two inserts.
    static bool isConcurrentDuplicate(const CException *e);

    // The value of a result column, NULL read as zero.
    static unsigned int uintValue(const QSqlQuery &query, int column);

    // Rolls back the transaction an operation owns after `pending` (may be
    // null) escaped it; when the rollback fails, `pending` is deleted and the
    // rollback's error goes on in its place.
    void rollbackOwnedTransaction(CException *pending);

    QSqlQuery &buildQuery(QSqlQuery &member, const QString &text, EPrepareFailure form, const char *getter,
        const char *file, unsigned int line);
    CDBPreparedStatement &buildPreparedStatement(CDBPreparedStatement &member, const QString &text);

    // Declared first: destroyed after every cached statement.
    CDBConnection m_Connection;

    // The cached statements.
#define QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text) QSqlQuery member;
#define QV_QUERY_PROTECTED(getter, member, form, dumpPosition, dumpLabel, text) QSqlQuery member;
#define QV_QUERY_COUNT(getter, member, form, text) QSqlQuery member;
#define QV_PREPARED_STATEMENT(getter, member, dumpPosition, dumpLabel, text) CDBPreparedStatement member;
#include "CDBAPIStatements.def"
#undef QV_QUERY
#undef QV_QUERY_PROTECTED
#undef QV_QUERY_COUNT
#undef QV_PREPARED_STATEMENT

    // Schema upkeep, table repair and column updates.
#include "CDBAPIUpkeepMembers.h"
};

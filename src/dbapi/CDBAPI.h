#pragma once

#include "CDBConnection.h"
#include "CDBPreparedStatement.h"
#include "IDBConnectionUser.h"

#include <QSqlQuery>
#include <QString>
#include <QVector>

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
    enum EPrepareFailure {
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

    CDBConnection &dbConnection() { return m_Connection; }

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

/*
 * Turns the statement lists into one table and derives the dump from it. catalogue() builds a row
 * per statement with its names, failure form and accessors; dumpOrder() picks and sorts the rows
 * that have a dump position; toString() walks that order and calls each getter. Both tables are
 * static and shared by all CDBAPI objects, which is why the accessors take the object as an
 * argument.
 */
#include "CDBAPI.h"

#include <QLatin1String>

#include <algorithm>

namespace {
// The row count the table's callers hand to the getters that take one.
const unsigned int cCatalogueCount = 100;
} // namespace

const QVector<CDBAPI::SStatementInfo> &CDBAPI::catalogue()
{
    // Lambdas written in a member function share its access to the members.
    static const QVector<SStatementInfo> entries = {
#define QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text)                                        \
    {#getter, #member, ePrepare##form, dumpPosition, dumpLabel, false,                                       \
        [](CDBAPI &db) -> QSqlQuery & { return db.getter(); }, nullptr,                                      \
        [](CDBAPI &db) -> QSqlQuery * { return &db.member; }, nullptr},
#define QV_QUERY_PROTECTED(getter, member, form, dumpPosition, dumpLabel, text)                              \
    QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text)
#define QV_QUERY_COUNT(getter, member, form, text)                                                           \
    {#getter, #member, ePrepare##form, 0, nullptr, true,                                                     \
        [](CDBAPI &db) -> QSqlQuery & { return db.getter(cCatalogueCount); }, nullptr,                       \
        [](CDBAPI &db) -> QSqlQuery * { return &db.member; }, nullptr},
#define QV_PREPARED_STATEMENT(getter, member, dumpPosition, dumpLabel, text)                                 \
    {#getter, #member, ePrepareIgnore, dumpPosition, dumpLabel, false, nullptr,                              \
        [](CDBAPI &db) -> CDBPreparedStatement & { return db.getter(); }, nullptr,                           \
        [](CDBAPI &db) -> CDBPreparedStatement * { return &db.member; }},
#include "CDBAPIStatements.def"
#undef QV_QUERY
#undef QV_QUERY_PROTECTED
#undef QV_QUERY_COUNT
#undef QV_PREPARED_STATEMENT
    };
    // dumpOrder() keeps pointers to these elements, so the vector must stay constant once built.
    return entries;
}

const QVector<const CDBAPI::SStatementInfo *> &CDBAPI::dumpOrder()
{
    static const QVector<const SStatementInfo *> order = [] {
        QVector<const SStatementInfo *> list;
        for (const SStatementInfo &info : catalogue()) {
            // Positions 3, 0 and 1 in list order give a dump of 1, then 3.
            if (info.dumpPosition > 0)
                list.append(&info);
        }
        // std::sort is not stable: two statements with the same position would have no guaranteed
        // order.
        std::sort(list.begin(), list.end(), [](const SStatementInfo *a, const SStatementInfo *b) {
            return a->dumpPosition < b->dumpPosition;
        });
        return list;
    }();
    return order;
}

QString CDBAPI::toString()
{
    QString result;
    for (const SStatementInfo *info : dumpOrder()) {
        // The getter first: it prepares the statement when it is not built yet.
        QString text;
        // Calling the getter may raise when its form is ePrepareRaise or
        // ePrepareCatalogueException; the exception then leaves toString() and the text gathered
        // so far is lost.
        if (info->callQuery)
            text = info->callQuery(*this).lastQuery();
        else
            text = info->callPrepared(*this).getPrepared();
        // Label and text are joined without a separator, so a label "A: " with the text "SELECT 1"
        // gives the line "A: SELECT 1".
        result += QString::fromLatin1(info->dumpLabel);
        result += text;
        result += QLatin1Char('\n');
    }
    return result;
}

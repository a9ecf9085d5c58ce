#pragma once

// Included by the .cpp file of each statement list, just before it includes
// its .def file: turns every entry into the getter's definition. The text
// expression is evaluated only when the getter builds its member, with the
// composers of CDBAPIStatementText (and the file's own composing functions)
// in scope; QV_QUERY_COUNT texts may use the getter's argument `count`.

#include "CDBAPI.h"
#include "CDBAPIStatementText.h"

#define QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text)                                        \
    QSqlQuery &CDBAPI::getter()                                                                              \
    {                                                                                                        \
        return lazyQuery(member, CDBAPI::ePrepare##form, #getter, __FILE__, __LINE__, []() -> QString {      \
            using namespace CDBAPIStatementText;                                                             \
            return text;                                                                                     \
        });                                                                                                  \
    }
#define QV_QUERY_PROTECTED(getter, member, form, dumpPosition, dumpLabel, text)                              \
    QV_QUERY(getter, member, form, dumpPosition, dumpLabel, text)
#define QV_QUERY_COUNT(getter, member, form, text)                                                           \
    QSqlQuery &CDBAPI::getter(unsigned int count)                                                            \
    {                                                                                                        \
        /* The count is part of the text: another count builds the statement anew. */                        \
        const QString wanted = [count]() -> QString {                                                        \
            using namespace CDBAPIStatementText;                                                             \
            return text;                                                                                     \
        }();                                                                                                 \
        if (!member.lastQuery().isEmpty() && member.lastQuery() != wanted)                                   \
            member.clear();                                                                                  \
        return lazyQuery(member, CDBAPI::ePrepare##form, #getter, __FILE__, __LINE__,                        \
            [&wanted]() -> QString { return wanted; });                                                      \
    }
#define QV_PREPARED_STATEMENT(getter, member, dumpPosition, dumpLabel, text)                                 \
    CDBPreparedStatement &CDBAPI::getter()                                                                   \
    {                                                                                                        \
        return lazyPreparedStatement(member, []() -> QString {                                               \
            using namespace CDBAPIStatementText;                                                             \
            return text;                                                                                     \
        });                                                                                                  \
    }

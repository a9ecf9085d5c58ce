/*
 * Manages the life of the cached statements and passes execution on to the connection. The
 * constructor registers the address of each cached QSqlQuery, clean-up clears the ones in use, and
 * the destructor withdraws the addresses again; all three walk catalogue(), so they cover the same
 * members. The header's lazy getters come here through buildQuery or buildPreparedStatement when
 * their member holds no text yet.
 */
#include "CDBAPI.h"

#include "CDBExceptions.h"
#include "threading/LogMessageTemplate.h"

#include <QSqlError>

#include <cxxabi.h>
#include <exception>

CDBAPI::CDBAPI(QString ownerTag, QString dataBaseName)
    : m_Connection(ownerTag, dataBaseName)
{
    // Known to the connection, so that its reset after an error clears the
    // statements it ran; registering touches no database.
    for (const SStatementInfo &info : catalogue()) {
        if (info.queryMember)
            m_Connection.registerQuery(info.queryMember(*this));
    }
}

CDBAPI::~CDBAPI()
{
    finalize();
    // The connection outlives the query members, so their addresses must be withdrawn before they
    // are destroyed.
    for (const SStatementInfo &info : catalogue()) {
        if (info.queryMember)
            m_Connection.forgetQuery(info.queryMember(*this));
    }
    // The members go next, in reverse order, and the connection last.
}

void CDBAPI::initialize() { }

void CDBAPI::finalize()
{
    cleanUpRessources();
}

void CDBAPI::cleanUpRessources()
{
    try {
        if (!m_Connection.isValid())
            return;
        for (const SStatementInfo &info : catalogue()) {
            // Entries for CDBPreparedStatement members have a null queryMember and are passed by.
            if (!info.queryMember)
                continue;
            // Takes the member's address instead of calling its getter, which would prepare an
            // unused statement just to clear it.
            QSqlQuery *query = info.queryMember(*this);
            // A member never built holds nothing to release.
            if (!query->lastQuery().isEmpty() || query->isActive())
                query->clear();
        }
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to"
                                          << "CleanUpRessources failed.";
        QV_LOG(CException::logLevelOf(e)) << e->what();
        // CException is thrown by pointer, so the handler that ends it must delete it, after the
        // last use of what().
        delete e;
    } catch (abi::__forced_unwind &) {
        // Thread cancellation unwinds with this exception; the C++ runtime aborts the process if a
        // handler swallows it, so it has to go on before catch (...) can take it.
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to"
                        << "CleanUpRessources failed.";
        QV_LOG_CRITICAL << e.what();
    } catch (int i) {
        QV_LOG_CRITICAL << "Failed to"
                        << "CleanUpRessources failed.";
        QV_LOG_CRITICAL << "catched int:" << i;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to"
                        << "CleanUpRessources failed."
                        << "Unkown exception.";
    }
}

bool CDBAPI::executeQuery(QSqlQuery &query) const
{
    return m_Connection.executeQuery(query);
}

bool CDBAPI::executeIdempotent(QSqlQuery &query, int rows) const
{
    return m_Connection.executeIdempotent(query, rows);
}

QSqlQuery &CDBAPI::buildQuery(QSqlQuery &member, const QString &text, EPrepareFailure form,
    const char *getter, const char *file, unsigned int line)
{
    // Prepared in a local query, so a form that raises leaves the member untouched and the next
    // getter call prepares again.
    QSqlQuery query(m_Connection.getConnection());
    const bool prepared = query.prepare(text);
    if (!prepared) {
        switch (form) {
        case ePrepareRaise:
            // Raises; should it return, the failed query is kept like the others.
            m_Connection.checkLastError(query);
            break;
        case ePrepareCatalogueException:
            Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(getter, file, line,
                text.toLocal8Bit().constData(), CDBAPIErrorCodes::ePrimaryPrepare,
                CDBAPIErrorCodes::eSecondaryPrepare, nullptr, CDBAPIErrorCodes::cPrepareText);
        case ePrepareLogDriverError:
            if (QVLogGate::admits(QtCriticalMsg))
                getLogMessageTemplate(file, getter, line, QtCriticalMsg) << query.lastError().text();
            break;
        case ePrepareLogStatement:
            if (QVLogGate::admits(QtCriticalMsg))
                getLogMessageTemplate(file, getter, line, QtCriticalMsg).noquote()
                    << QStringLiteral("prepare failed: \"%1\"").arg(text);
            break;
        case ePrepareIgnore:
            break;
        }
    }
    // Reached after success and for the forms that keep a failed query. lazyQuery tests only the
    // length of lastQuery(), so a kept query that holds its text is handed out later without
    // another prepare.
    member = query;
    return member;
}

CDBPreparedStatement &CDBAPI::buildPreparedStatement(CDBPreparedStatement &member, const QString &text)
{
    // Records the placeholders on the client side only; a text the server
    // refuses fails when it runs.
    CDBPreparedStatement fresh;
    fresh.prepare(m_Connection.getDriver(), text);
    member = fresh;
    return member;
}

/*
 * Turns the failure noted for a depot into the words the windows and the history use. A space's id
 * gives its depot's address, the address looks up the latest failure in CDepotFailure, and the two
 * are kept as a snapshot that later notes do not change. isNamed(), word() and historyText() list
 * the same eight kinds, so a kind added to one belongs in the other two; the rest counts as a
 * plain lost connection.
 */
#include "CDepotAwayCause.h"

#include "CTransferUrl2.h"
#include "dbapi/CHistoryText.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QCoreApplication>
#include <QLocale>

// Login, query and fragment are dropped here, so no text built from m_Depot shows them and
// sameCause() does not tell two addresses apart by them.
CDepotAwayCause::CDepotAwayCause(const QUrl &depot, const CDepotFailure &failure)
    : m_Depot(depot.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment))
    , m_Failure(failure)
{
}

CDepotAwayCause CDepotAwayCause::ofDepot(const QUrl &depot)
{
    QUrl noted;
    CDepotFailure failure;
    // An address without a host is not looked up. For a server named without a path, lastFor() may
    // answer with the failure of one of its depots and put that address in `noted`; the result
    // keeps the caller's address.
    if (depot.host().isEmpty() || !CDepotFailure::lastFor(depot, noted, failure))
        failure = CDepotFailure(CDepotFailure::eNotReachable);
    return CDepotAwayCause(depot, failure);
}

QUrl CDepotAwayCause::depotOfSpace(quint32 spaceID)
{
    QString address;
    CExternalSpaceController::instance()->getSpaceURLForSpace(spaceID, address);
    // An empty address gives an empty URL, which ofDepot() turns into a plain lost connection.
    return address.isEmpty() ? QUrl() : CTransferUrl2(address).getRequestUrl();
}

CDepotAwayCause CDepotAwayCause::ofSpace(quint32 spaceID)
{
    return ofDepot(depotOfSpace(spaceID));
}

bool CDepotAwayCause::isNamed() const
{
    switch (m_Failure.kind()) {
    case CDepotFailure::ePageOfItsOwn:
    case CDepotFailure::eAsksToWait:
    case CDepotFailure::eMoved:
    case CDepotFailure::eStorageNotReachable:
    case CDepotFailure::eUploadsElsewhere:
    case CDepotFailure::eStorageAsksLogin:
    case CDepotFailure::eProxyAsksLogin:
    case CDepotFailure::eRealmChanges:
        return true;
    default:
        return false;
    }
}

bool CDepotAwayCause::sameCause(const CDepotAwayCause &other) const
{
    if (isNamed() != other.isNamed())
        return false;
    // A timeout of one depot and a refused connection of another both read "Connection lost", so
    // they count as alike.
    if (!isNamed())
        return true;
    // The HTTP status is left out as well: a 429 followed by a 503 from one depot stays the same
    // cause.
    return kind() == other.kind() && m_Failure.where() == other.m_Failure.where() && m_Depot == other.m_Depot;
}

QString CDepotAwayCause::word() const
{
    switch (m_Failure.kind()) {
    case CDepotFailure::ePageOfItsOwn:
        return QCoreApplication::translate("CDepotAwayCause", "Page of the network");
    case CDepotFailure::eAsksToWait:
        return QCoreApplication::translate("CDepotAwayCause", "Asked to wait");
    case CDepotFailure::eMoved:
        return QCoreApplication::translate("CDepotAwayCause", "Depot moved");
    case CDepotFailure::eStorageNotReachable:
        return QCoreApplication::translate("CDepotAwayCause", "Storage offline");
    case CDepotFailure::eUploadsElsewhere:
        return QCoreApplication::translate("CDepotAwayCause", "Files elsewhere");
    case CDepotFailure::eStorageAsksLogin:
        return QCoreApplication::translate("CDepotAwayCause", "Storage login");
    case CDepotFailure::eProxyAsksLogin:
        return QCoreApplication::translate("CDepotAwayCause", "Proxy login");
    case CDepotFailure::eRealmChanges:
        return QCoreApplication::translate("CDepotAwayCause", "Realm changes");
    default:
        return QCoreApplication::translate("CDepotAwayCause", "Connection lost");
    }
}

QString CDepotAwayCause::describe() const
{
    // Kinds that word() folds into "Connection lost" keep their own sentence here, such as a
    // server that did not answer in time.
    return m_Failure.describe(m_Depot);
}

QString CDepotAwayCause::historyText(bool shown) const
{
    using namespace CHistoryText;
    const auto words
        = [shown](const SMessage &message) { return shown ? CHistoryText::shown(message) : source(message); };
    const QString depot = CDepotFailure::depotText(m_Depot);
    const QString where = m_Failure.where().toDisplayString();
    switch (m_Failure.kind()) {
    case CDepotFailure::ePageOfItsOwn:
        return words(cDepotAwayPage).arg(depot);
    case CDepotFailure::eAsksToWait:
        if (m_Failure.until().isValid())
            // Stored as written: the line keeps the time the server named, in the time of the place.
            return words(cDepotAwayWaitUntil)
                .arg(depot, QString::number(m_Failure.httpStatus()),
                    m_Failure.until().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return words(cDepotAwayWait).arg(depot, QString::number(m_Failure.httpStatus()));
    case CDepotFailure::eMoved:
        // Both values go into one arg() call: with two chained calls, an escape such as %2F in the
        // depot's address would be taken for the marker %2.
        return words(cDepotAwayMoved).arg(depot, where);
    case CDepotFailure::eStorageNotReachable:
        return words(cDepotAwayStorage).arg(depot, where);
    case CDepotFailure::eUploadsElsewhere:
        return words(cDepotAwayUploadsElsewhere).arg(depot, where);
    case CDepotFailure::eStorageAsksLogin:
        return words(cDepotAwayStorageLogin).arg(depot, where);
    case CDepotFailure::eProxyAsksLogin:
        return words(cDepotAwayProxyLogin).arg(depot);
    case CDepotFailure::eRealmChanges:
        return words(cDepotAwayRealm).arg(depot);
    default:
        return QString();
    }
}

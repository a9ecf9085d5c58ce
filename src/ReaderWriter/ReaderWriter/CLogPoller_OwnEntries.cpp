// The requests of the looks at this device's own log entries (COwnEntries keeps the rows and
// decides): a look reads one entry alone where it lies; a search reads the ids of the own
// protocol's log from a page's start for the entries not read back. A package found lost goes
// again through the upload and is told once.
#include "CLogPoller.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>

namespace {

// A space's rows are read again at most this often, unless its reader reached the log's end
// with an entry not read back yet.
constexpr qint64 cOwnRefreshMs = 30 * 1000;
// Requests one search of the log takes at most (a page, or a bounded part of one, each).
constexpr int cOwnSearchRequests = 64;

// Where a search of the own protocol's log for an entry written now begins: the start of the page
// the reader stands on (an entry is appended to the open page, never below the reader's page).
QString pageStartOf(const QString &position)
{
    const int colon = position.indexOf(QLatin1Char(':'));
    return colon > 0 ? position.left(colon) + QStringLiteral(":0") : QStringLiteral("0:0");
}

} // namespace

void CLogPoller::checkOwnEntries(quint32 spaceID, bool logEnd)
{
    const CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
    if (spaceID == 0 || entry.getSpaceID() == 0)
        return;
    // An entry not read back when the reader reached the log's end: the rows are read again now,
    // so that one read back meanwhile is not searched for.
    const bool waiting = logEnd && m_OwnEntries.looks().hasUnlocated(spaceID);
    if (logEnd) {
        m_OwnEntries.looks().logEndReached(spaceID);
        // The space's events that wait for an earlier one count this read: it came to the end
        // without it. A read that failed or stopped on the way does not come here; one whose count
        // the database did not take (away for a moment) only delays a give-up.
        qvExceptionGuardLevelled(
            __FUNCTION__, "counting a read to the log's end failed.", " Unkown exception.",
            [&] { dataBase()->ledgerCountUp(spaceID, ELedgerKind::eWaitingEvent); },
            [](const CException *) {}, [](const CException *) { return true; });
    }
    const auto refreshed = m_OwnRefreshedAt.constFind(spaceID);
    const bool first = refreshed == m_OwnRefreshedAt.constEnd();
    if (!waiting && !first
        && now() - refreshed.value() < qMin(cOwnRefreshMs, m_Options.ownLooks.firstPauseMs()))
        return;
    const bool dav = entry.getSpaceURL().getType() == CTransferUrl2::eDAV;
    if (m_OwnEntries.refresh(*dataBase(), spaceID, dav, dav ? QString() : pageStartOf(entry.getLogPosition()),
            first, m_Options.ownCheckResend, ledgerNow()))
        m_OwnRefreshedAt.insert(spaceID, now());
}

bool CLogPoller::startOwnCheck(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    COwnEntryLooks::SLook look;
    if (!m_OwnEntries.looks().due(spaceID, ledgerNow(), look))
        return false;
    m_OwnEntries.looks().lookBegins(spaceID, look, ledgerNow());
    m_Relook = SRelook();
    m_Relook.spaceID = spaceID;
    m_Relook.position = look.position;
    m_Relook.ownSearch = look.kind == COwnEntryLooks::eSearch;
    m_Relook.at = look.position;
    m_Relook.sought = look.sought;
    m_Relook.ownGlobalID = look.globalID;
    QV_LOG_DEBUG << "An own log entry of space" << spaceID
                 << (m_Relook.ownSearch ? "is searched for from" : "is looked at at") << look.position
                 << look.globalID << look.sought.size();
    CLogSpaceEntry there = entry;
    there.setLogPosition(look.position);
    if (!startLogRequest(there)) {
        m_Relook = SRelook();
        return false;
    }
    m_Relook.serial = m_RequestSerial;
    return true;
}

void CLogPoller::ownCheckRead(quint32 spaceID, const QString &file, const QByteArray &globalID)
{
    COwnEntries::SSentAgain sent;
    if (m_OwnEntries.lookRead(
            *dataBase(), spaceID, m_Relook.ownGlobalID, m_Relook.position, file, globalID, ledgerNow(), sent))
        tellSentAgain(sent);
    endRelook();
}

void CLogPoller::ownCheckUnread(quint32 spaceID, const char *why)
{
    COwnEntries::SSentAgain sent;
    if (m_OwnEntries.lookUnread(
            *dataBase(), spaceID, m_Relook.ownGlobalID, m_Relook.position, why, ledgerNow(), sent))
        tellSentAgain(sent);
}

void CLogPoller::ownSearchRead(quint32 spaceID, const QString &file, quint64 messageSize, QByteArray globalID)
{
    if (!file.isEmpty() && !file.endsWith(QLatin1String("_uploaded"))) {
        const CGlobalData *data = QV2GlobalData();
        if (data && CSpacePathGuard::isSafeName(file))
            QFile::remove(
                QStringLiteral("%1%2/%3").arg(data->localTransferInFolder(true)).arg(spaceID).arg(file));
    }
    const QString at = m_Relook.at;
    QString next;
    quint64 storedSize = 0;
    if (!positionAfterMessage(at, messageSize, next, storedSize)) {
        ownSearchEnded(spaceID, false);
        return;
    }
    m_Relook.at = next;
    m_Relook.progressed = true;
    for (int i = m_Relook.sought.size() - 1; i >= 0 && !globalID.isEmpty(); --i) {
        if (!globalID.startsWith(COwnEntries::logIDOf(m_Relook.sought.at(i))))
            continue;
        m_OwnEntries.found(*dataBase(), spaceID, m_Relook.sought.at(i), at, ledgerNow());
        m_Relook.sought.removeAt(i);
    }
    if (m_Relook.sought.isEmpty())
        endRelook();
}

void CLogPoller::ownSearchEnded(quint32 spaceID, bool complete)
{
    // A search that ends without an answer is taken again on the back-off its beginning set.
    if (complete && (m_Relook.nextPage || m_Relook.progressed) && ++m_Relook.requests < cOwnSearchRequests) {
        // On from where the read ended (the next page, or the rest of a page read in part).
        abandonLogRequest();
        CLogSpaceEntry there = m_ServerList.getEntryForSpaceID(spaceID);
        m_Relook.position = m_Relook.at;
        m_Relook.nextPage = false;
        m_Relook.progressed = false;
        m_Relook.serial = 0;
        there.setLogPosition(m_Relook.at);
        if (there.getSpaceID() != 0 && startLogRequest(there)) {
            m_Relook.serial = m_RequestSerial;
            return;
        }
    } else if (complete) {
        for (const COwnEntries::SSentAgain &sent :
            m_OwnEntries.searchEnded(*dataBase(), spaceID, m_Relook.sought, ledgerNow()))
            tellSentAgain(sent);
    }
    endRelook();
}

void CLogPoller::tellSentAgain(const COwnEntries::SSentAgain &sent)
{
    emit doResendPackage(sent.spaceID, sent.packageID, sent.transferOutID, sent.size, sent.lostEntry);
    emit doOwnMessageResent(sent.spaceID, sent.lostEntry, sent.files);
}

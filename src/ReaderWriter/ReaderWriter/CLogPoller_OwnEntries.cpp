// This device's own log entries: a depot may lose what it answered as stored (an entry removed,
// cut, emptied, damaged, or overwritten by another writer's package), at any time after the write,
// and every reader that had not read it would lose the package's files for good. The writer keeps
// a copy of each package it stored and looks at the entry where it lies on a slow back-off
// (COwnEntryLooks); an entry found gone, or not found in the log at all, has its package written
// again in a new entry (readers take it by its id once). Once the looks have covered their end, each
// sound, the copy goes. The rows and copies a space keeps are bounded in number and bytes.
#include "CLogPoller.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// A depot that loses the same package again and again gets it this often at most.
const unsigned int cOwnMaxResends = 5;
// The entry ids of the log are the package's global id and one letter.
constexpr int cOwnGlobalIDLength = 32;
// What a space keeps for its own entries: past either bound its oldest entries are no longer
// looked at, and their copies go.
const int cMaxOwnEntriesPerSpace = CLedgerSchedule::kindOf(ELedgerKind::eOwnLogEntry).maxRowsPerSpace;
constexpr qint64 cMaxOwnBytesPerSpace = 64LL * 1024 * 1024;
// A space's rows are read again at most this often, unless its reader reached the log's end
// with an entry not read back yet.
constexpr qint64 cOwnRefreshMs = 30 * 1000;
// A kept copy younger than this (its link made since) may still be waiting for its row.
constexpr qint64 cOwnCopyRowWaitSeconds = 3600;
// Requests one search of the log takes at most (a page, or a bounded part of one, each).
constexpr int cOwnSearchRequests = 64;

// The id a reader records for the package: its entry id (the package's id and "M"), cut to the
// length of an id as every entry's is.
QByteArray logIDOf(const QByteArray &globalID)
{
    return (globalID + 'M').left(cOwnGlobalIDLength);
}

QString keptCopyOf(quint32 spaceID, const QByteArray &globalID)
{
    const CGlobalData *data = QV2GlobalData();
    if (!data || !CSpacePathGuard::isSafeGlobalID(QString::fromLatin1(globalID)))
        return QString();
    return data->getLocalTransferInFolder(spaceID, true) + QString::fromLatin1(globalID)
        + QStringLiteral("M_sent");
}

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
    if (spaceID == 0)
        return;
    const qint64 at = now();
    // An entry not read back when the reader reached the log's end: the rows are read again now,
    // so that one read back meanwhile is not searched for.
    const bool waiting = logEnd && m_OwnLooks.hasUnlocated(spaceID);
    if (logEnd)
        m_OwnLooks.logEndReached(spaceID);
    const auto refreshed = m_OwnRefreshedAt.constFind(spaceID);
    if (!waiting && refreshed != m_OwnRefreshedAt.constEnd()
        && at - refreshed.value() < qMin(cOwnRefreshMs, m_Options.ownLooks.firstPauseMs()))
        return;
    QList<CDBAPI::SOwnLogEntry> rows;
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "reading the own log entries failed.", " Unkown exception.",
        [&] { read = dataBase()->getOwnLogEntries(spaceID, rows); });
    if (!read)
        return;
    const bool firstRead = refreshed == m_OwnRefreshedAt.constEnd();
    m_OwnRefreshedAt.insert(spaceID, at);
    if (firstRead) {
        QSet<QByteArray> packages;
        for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows))
            packages.insert(row.globalID);
        sweepKeptCopies(spaceID, packages);
    }
    const CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
    if (entry.getSpaceID() == 0)
        return;
    if (!m_Options.ownCheckResend) {
        for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows))
            forgetOwnEntry(spaceID, row.globalID);
        return;
    }
    const bool dav = entry.getSpaceURL().getType() == CTransferUrl2::eDAV;
    // The bounds: the newest are kept, past either bound the older ones go.
    int kept = 0;
    qint64 bytes = 0;
    int dropped = 0;
    QList<COwnEntryLooks::SRow> looked;
    for (int i = rows.size() - 1; i >= 0; --i) {
        const CDBAPI::SOwnLogEntry &row = rows.at(i);
        const qint64 size = qMax<qint64>(row.size, 0);
        if (!row.queued && (kept >= cMaxOwnEntriesPerSpace || bytes + size > cMaxOwnBytesPerSpace)) {
            forgetOwnEntry(spaceID, row.globalID);
            ++dropped;
            continue;
        }
        ++kept;
        bytes += size;
        COwnEntryLooks::SRow own;
        own.globalID = row.globalID;
        own.position = QString::fromLatin1(row.readAt.isEmpty() && dav ? row.writtenAt : row.readAt);
        own.looks = row.looks;
        own.nextLookMs = row.nextLookMs;
        own.sinceMs = row.sinceMs;
        own.queued = row.queued;
        if (dav && own.position.isEmpty() && !own.queued) {
            // Written before its slot was kept: nothing tells where to look.
            QV_LOG_WARNING << "The package" << row.globalID << "of space" << spaceID
                           << "has no known log slot: it is not looked at";
            forgetOwnEntry(spaceID, row.globalID);
            continue;
        }
        looked.prepend(own);
    }
    if (dropped > 0) {
        if (int held = 0; tellsOnce(QStringLiteral("ownbound:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Space" << spaceID << "keeps" << cMaxOwnEntriesPerSpace << "packages or"
                           << cMaxOwnBytesPerSpace << "bytes of its own at most:" << dropped
                           << "older ones are no longer looked at" << THeldBack {held};
    }
    m_OwnLooks.follow(spaceID, looked, dav ? QString() : pageStartOf(entry.getLogPosition()), ledgerNow());
}

void CLogPoller::sweepKeptCopies(quint32 spaceID, const QSet<QByteArray> &packages)
{
    const CGlobalData *data = QV2GlobalData();
    if (!data)
        return;
    // A copy whose row went without it (a stop in between, a bound of the ledger's) is no one's.
    const QDir folder(data->getLocalTransferInFolder(spaceID, true));
    int removed = 0;
    for (const QFileInfo &copy :
        folder.entryInfoList({QStringLiteral("*M_sent")}, QDir::Files | QDir::System)) {
        const QString package = copy.fileName().chopped(6);
        if (packages.contains(package.toLatin1()) || copy.isSymLink()
            || !CSpacePathGuard::isSafeGlobalID(package))
            continue;
        // A copy made moments ago may be waiting for its row (the upload's end makes both).
        if (copy.metadataChangeTime().secsTo(QDateTime::currentDateTime()) < cOwnCopyRowWaitSeconds)
            continue;
        removed += QFile::remove(copy.filePath()) ? 1 : 0;
    }
    if (removed > 0)
        QV_LOG_WARNING << "Space" << spaceID << "kept" << removed
                       << "copies of packages without a row: they went";
}

bool CLogPoller::startOwnCheck(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    COwnEntryLooks::SLook look;
    if (!m_OwnLooks.due(spaceID, ledgerNow(), look))
        return false;
    m_OwnLooks.lookBegins(spaceID, look, ledgerNow());
    m_Relook = SRelook();
    m_Relook.spaceID = spaceID;
    m_Relook.position = look.position;
    if (look.kind == COwnEntryLooks::eSearch) {
        m_Relook.ownSearch = true;
        m_Relook.at = look.position;
        m_Relook.sought = look.sought;
        QV_LOG_DEBUG << "The log of space" << spaceID << "is searched from" << look.position << "for"
                     << look.sought.size() << "own entries not read back";
    } else {
        m_Relook.ownGlobalID = look.globalID;
        QV_LOG_DEBUG << "The own log entry" << look.globalID << "of space" << spaceID << "is looked at at"
                     << look.position;
    }
    CLogSpaceEntry there = entry;
    there.setLogPosition(look.position);
    if (!startLogRequest(there)) {
        m_Relook = SRelook();
        return false;
    }
    m_Relook.serial = m_RequestSerial;
    return true;
}

void CLogPoller::ownCheckRead(quint32 spaceID, const QString &file, QByteArray globalID)
{
    if (globalID.size() > cOwnGlobalIDLength)
        globalID.chop(1);
    const QByteArray own = m_Relook.ownGlobalID;
    const CGlobalData *data = QV2GlobalData();
    const QString path = !file.isEmpty() && data && CSpacePathGuard::isSafeName(file)
        ? data->getLocalTransferInFolder(spaceID, true) + file
        : QString();
    // An upload's marker stands for the entry while the download listener has not taken it: its
    // frame was read sound, its package is decided at a later look.
    const bool marker = file.endsWith(QLatin1String("_uploaded"));
    const char *gone = nullptr;
    if (file.isEmpty())
        gone = "holds no message";
    else if (globalID != logIDOf(own))
        gone = "holds another package";
    CDamagedLogEntry what;
    if (!gone && !marker && !path.isEmpty() && m_Options.packageCheck
        && m_Options.packageCheck(spaceID, path, what) == ePackageDamaged)
        gone = "holds its package damaged";
    // What the look fetched is not recorded: the copy goes (a marker is the listener's).
    if (!marker && !path.isEmpty())
        QFile::remove(path);
    if (gone) {
        ownCheckUnread(spaceID, gone);
    } else if (!marker) {
        // A marker is looked at again on the failures' back-off, as the look's beginning set it.
        unsigned int looks = 0;
        qint64 nextLook = 0;
        const COwnEntryLooks::EOutcome outcome
            = m_OwnLooks.readSound(spaceID, own, ledgerNow(), looks, nextLook);
        if (outcome == COwnEntryLooks::eKnownSound) {
            QV_LOG_DEBUG << "The own log entry" << own << "of space" << spaceID
                         << "read sound after its looks' end: it is forgotten";
            forgetOwnEntry(spaceID, own);
        } else if (outcome == COwnEntryLooks::eCountLook) {
            qvExceptionGuard(__FUNCTION__, "counting the looks at an own entry failed.", " Unkown exception.",
                [&] { dataBase()->noteOwnLogEntryLooked(spaceID, own, looks, nextLook); });
        }
    }
    endRelook();
}

void CLogPoller::ownCheckUnread(quint32 spaceID, const char *why)
{
    const QByteArray own = m_Relook.ownGlobalID;
    const QString position = m_Relook.position;
    if (m_OwnLooks.readGone(spaceID, own, ledgerNow()) == COwnEntryLooks::eLost) {
        resendOwnEntry(spaceID, own, position, why);
        return;
    }
    if (int held = 0; tellsOnce(QStringLiteral("owngone:%1").arg(spaceID), &held))
        QV_LOG_WARNING << "The own log entry of space" << spaceID << "at" << position << why
                       << ": it is looked at again" << THeldBack {held};
}

void CLogPoller::ownCheckFailed(quint32 spaceID)
{
    // Taken again on the back-off its beginning set.
    QV_LOG_DEBUG << "The look at an own entry of space" << spaceID << "at" << m_Relook.position
                 << "ended without an answer of the depot";
    endRelook();
}

void CLogPoller::ownSearchRead(quint32 spaceID, const QString &file, quint64 messageSize, QByteArray globalID)
{
    if (!file.isEmpty() && !file.endsWith(QLatin1String("_uploaded"))) {
        const CGlobalData *data = QV2GlobalData();
        if (data && CSpacePathGuard::isSafeName(file))
            QFile::remove(data->getLocalTransferInFolder(spaceID, true) + file);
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
    if (globalID.size() > cOwnGlobalIDLength)
        globalID.chop(1);
    for (int i = m_Relook.sought.size() - 1; i >= 0 && !globalID.isEmpty(); --i) {
        if (logIDOf(m_Relook.sought.at(i)) != globalID)
            continue;
        QV_LOG_DEBUG << "The own log entry" << m_Relook.sought.at(i) << "of space" << spaceID << "lies at"
                     << at;
        m_OwnLooks.found(spaceID, m_Relook.sought.at(i), at, ledgerNow());
        qvExceptionGuard(__FUNCTION__, "keeping where an own entry lies failed.", " Unkown exception.",
            [&] { dataBase()->noteOwnLogEntryFound(spaceID, m_Relook.sought.at(i), at.toLatin1()); });
        m_Relook.sought.removeAt(i);
    }
    if (m_Relook.sought.isEmpty())
        endRelook();
}

void CLogPoller::ownSearchEnded(quint32 spaceID, bool complete)
{
    if (!complete) {
        // Taken again on the back-off its beginning set.
        QV_LOG_DEBUG << "The search for own entries of space" << spaceID << "ended without an answer";
        endRelook();
        return;
    }
    if ((m_Relook.nextPage || m_Relook.progressed) && ++m_Relook.requests < cOwnSearchRequests) {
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
        endRelook();
        return;
    }
    const QList<QByteArray> lost = m_OwnLooks.searchEnded(spaceID, m_Relook.sought, ledgerNow());
    for (const QByteArray &globalID : lost)
        resendOwnEntry(spaceID, globalID, QString(), "is not in the log");
    endRelook();
}

void CLogPoller::resendOwnEntry(
    quint32 spaceID, const QByteArray &globalID, const QString &entry, const char *why)
{
    const QString kept = keptCopyOf(spaceID, globalID);
    const QFileInfo keptInfo(kept);
    if (kept.isEmpty() || keptInfo.isSymLink() || !keptInfo.isFile() || keptInfo.size() <= 0) {
        QV_LOG_WARNING << "The package" << globalID << "of space" << spaceID << why
                       << "and cannot be sent again: its copy is gone";
        forgetOwnEntry(spaceID, globalID);
        return;
    }
    unsigned int resends = 0;
    qvExceptionGuard(__FUNCTION__, "reading the own log entry failed.", " Unkown exception.",
        [&] { dataBase()->ownLogEntryResends(spaceID, globalID, resends); });
    if (resends >= cOwnMaxResends) {
        QV_LOG_WARNING << "The package" << globalID << "of space" << spaceID << why << "after it was sent"
                       << resends << "times again: the depot keeps losing it, it is not sent again";
        forgetOwnEntry(spaceID, globalID);
        return;
    }
    const CGlobalData *data = QV2GlobalData();
    const QString package = data->getLocalTransferOutFolder(spaceID, true) + QString::fromLatin1(globalID);
    // The upload takes (and then removes) its own file; the kept copy stays for the next look.
    // A file there already is a queued upload's (of this same package): it is never taken away here.
    const bool placed = !QFileInfo::exists(package);
    if (placed) {
        const QString part = package + QStringLiteral(".part");
        QFile::remove(part);
        if (!QFile::copy(kept, part) || !QFile::rename(part, package)) {
            QFile::remove(part);
            QV_LOG_WARNING << "The package" << globalID << "of space" << spaceID << why
                           << ": it could not be put in place to be sent again, it is tried at the next read";
            return;
        }
    }
    unsigned int transferOutID = 0;
    bool queued = false;
    bool done = false;
    qvExceptionGuard(__FUNCTION__, "queueing an own package again failed.", " Unkown exception.", [&] {
        done = dataBase()->resendOwnLogEntry(spaceID, globalID, logIDOf(globalID), transferOutID, queued);
    });
    if (!done) {
        if (placed)
            QFile::remove(package);
        return;
    }
    m_OwnLooks.forget(spaceID, globalID);
    if (queued)
        return;
    CDamagedLogEntry what;
    if (m_Options.packageCheck)
        m_Options.packageCheck(spaceID, kept, what);
    else
        readPackage(spaceID, kept, what);
    QV_LOG_WARNING << "The package" << globalID << "this device wrote to space" << spaceID << why
                   << ": it is sent again";
    emit doResendPackage(
        spaceID, QString::fromLatin1(globalID), transferOutID, QFileInfo(package).size(), entry);
    emit doOwnMessageResent(spaceID, entry, what.files);
}

void CLogPoller::forgetOwnEntry(quint32 spaceID, const QByteArray &globalID)
{
    qvExceptionGuard(__FUNCTION__, "removing an own log entry failed.", " Unkown exception.",
        [&] { dataBase()->deleteOwnLogEntry(spaceID, globalID); });
    const QString kept = keptCopyOf(spaceID, globalID);
    if (!kept.isEmpty() && !QFileInfo(kept).isSymLink())
        QFile::remove(kept);
    m_OwnLooks.forget(spaceID, globalID);
}

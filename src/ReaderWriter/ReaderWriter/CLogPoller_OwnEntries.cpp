// This device's own log entries: a depot may lose what it answered as stored (an entry cut,
// emptied, damaged, or overwritten by another writer's package), and every reader would lose the
// package's files for good. The writer keeps a copy of each package it stored and reads the entry
// back with the log: an entry never read back although the log was read past where it was
// stored, or found gone at one of the later looks where it was read, has its package written
// again in a new entry (readers take it by its id once). Once read sound at the last look, the
// copy goes.
#include "CLogPoller.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CDAV.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// The sound looks an entry gets after it was read back; then it is taken as kept.
const unsigned int cOwnSoundLooks = 2;
// Reads of the log's end that did not read the package back (where its slot is not known).
const int cOwnEndsUnread = 2;
// A depot that loses the same package again and again gets it this often at most.
const unsigned int cOwnMaxResends = 5;
// The entry ids of the log are the package's global id and one letter.
constexpr int cOwnGlobalIDLength = 32;

QString ownKey(quint32 spaceID, const QByteArray &globalID)
{
    return QStringLiteral("%1:%2").arg(spaceID).arg(QString::fromLatin1(globalID));
}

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

} // namespace

void CLogPoller::checkOwnEntries(quint32 spaceID)
{
    if (spaceID == 0)
        return;
    QList<CDBAPI::SOwnLogEntry> rows;
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "reading the own log entries failed.", " Unkown exception.",
        [&] { read = dataBase()->getOwnLogEntries(spaceID, rows); });
    if (!read)
        return;
    const CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
    if (entry.getSpaceID() == 0)
        return;
    if (!m_Options.ownCheckResend) {
        for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows))
            forgetOwnEntry(spaceID, row.globalID);
        return;
    }
    const bool dav = entry.getSpaceURL().getType() == CTransferUrl2::eDAV;
    const qint64 readSlot = dav ? CDAV::parseLogPosition(entry.getLogPosition()) : -1;
    QList<SOwnCheck> &checks = m_OwnChecks[spaceID];
    // Rows gone meanwhile (the space emptied, a look ended them) are not looked at.
    QSet<QByteArray> present;
    for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows))
        present.insert(row.globalID);
    for (int i = checks.size() - 1; i >= 0; --i) {
        if (!present.contains(checks.at(i).globalID))
            checks.removeAt(i);
    }
    const auto checked = [&checks](const QByteArray &globalID) {
        for (const SOwnCheck &check : qAsConst(checks)) {
            if (check.globalID == globalID)
                return true;
        }
        return false;
    };
    for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows)) {
        const QString key = ownKey(spaceID, row.globalID);
        if (row.queued) {
            // Being finished, or queued to go again: nothing is known of its entry yet.
            m_OwnEndsUnread.remove(key);
            continue;
        }
        if (!row.readAt.isEmpty()) {
            if (!checked(row.globalID)) {
                SOwnCheck check;
                check.globalID = row.globalID;
                check.position = QString::fromLatin1(row.readAt);
                check.checks = row.checks;
                check.dueAt
                    = now() + (row.checks == 0 ? m_Options.ownCheckFirstMs : m_Options.ownCheckLaterMs);
                checks.append(check);
            }
            continue;
        }
        QByteArray at;
        unsigned long long size = 0;
        bool recorded = false;
        qvExceptionGuard(
            __FUNCTION__, "reading where an own entry was read failed.", " Unkown exception.", [&] {
                recorded = dataBase()->getLogPositionForGlobalID(spaceID, logIDOf(row.globalID), at, size);
            });
        if (recorded && !at.isEmpty()) {
            // Read back: looked at again where it lies, a while later.
            at.replace('_', ':');
            qvExceptionGuard(__FUNCTION__, "noting an own entry read failed.", " Unkown exception.",
                [&] { dataBase()->noteOwnLogEntryRead(spaceID, row.globalID, at); });
            m_OwnEndsUnread.remove(key);
            SOwnCheck check;
            check.globalID = row.globalID;
            check.position = QString::fromLatin1(at);
            check.dueAt = now() + m_Options.ownCheckFirstMs;
            checks.append(check);
            continue;
        }
        // Not read back. Where its WebDAV slot is known, the read is past it or not; else the log's
        // end read twice since it was stored (the first may have begun before it was).
        bool passed = false;
        bool ok = false;
        const qint64 writtenSlot = row.writtenAt.toLongLong(&ok);
        if (dav && ok && writtenSlot >= 0 && readSlot >= 0)
            passed = readSlot > writtenSlot;
        else
            passed = ++m_OwnEndsUnread[key] >= cOwnEndsUnread;
        if (passed)
            resendOwnEntry(spaceID, row.globalID, QString(), "was never read back from the depot");
    }
}

bool CLogPoller::startOwnCheck(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    auto found = m_OwnChecks.find(spaceID);
    if (found == m_OwnChecks.end())
        return false;
    const qint64 at = now();
    for (SOwnCheck &check : *found) {
        if (check.dueAt > at)
            continue;
        // A look that ends in a failure of the depot is simply taken again.
        check.dueAt = at + m_Options.ownCheckAgainMs;
        CLogSpaceEntry there = entry;
        there.setLogPosition(check.position);
        m_Relook = SRelook();
        m_Relook.spaceID = spaceID;
        m_Relook.position = check.position;
        m_Relook.ownGlobalID = check.globalID;
        QV_LOG_DEBUG << "The own log entry" << check.globalID << "of space" << spaceID << "is looked at at"
                     << check.position;
        if (!startLogRequest(there)) {
            m_Relook = SRelook();
            return false;
        }
        m_Relook.serial = m_RequestSerial;
        return true;
    }
    return false;
}

void CLogPoller::ownCheckRead(quint32 spaceID, const QString &file, QByteArray globalID)
{
    if (globalID.size() > cOwnGlobalIDLength)
        globalID.chop(1);
    const QByteArray own = m_Relook.ownGlobalID;
    QList<SOwnCheck> &checks = m_OwnChecks[spaceID];
    int index = -1;
    for (int i = 0; i < checks.size() && index < 0; ++i)
        index = checks.at(i).globalID == own ? i : -1;
    const CGlobalData *data = QV2GlobalData();
    const QString path = !file.isEmpty() && data && CSpacePathGuard::isSafeName(file)
        ? data->getLocalTransferInFolder(spaceID, true) + file
        : QString();
    // An upload's marker stands for the entry while the download listener has not taken it: its
    // frame was read sound, its package is decided at the next look.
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
    } else if (index >= 0 && marker) {
        checks[index].dueAt = now() + m_Options.ownCheckAgainMs;
    } else if (index >= 0) {
        SOwnCheck &check = checks[index];
        check.goneLooks = 0;
        ++check.checks;
        check.dueAt = now() + m_Options.ownCheckLaterMs;
        const unsigned int count = check.checks;
        if (count >= cOwnSoundLooks) {
            forgetOwnEntry(spaceID, own);
        } else {
            qvExceptionGuard(__FUNCTION__, "counting the looks at an own entry failed.", " Unkown exception.",
                [&] { dataBase()->updateOwnLogEntryChecks(spaceID, own, count); });
        }
    }
    endRelook();
}

void CLogPoller::ownCheckUnread(quint32 spaceID, const char *why)
{
    const QByteArray own = m_Relook.ownGlobalID;
    const QString position = m_Relook.position;
    QList<SOwnCheck> &checks = m_OwnChecks[spaceID];
    for (int i = 0; i < checks.size(); ++i) {
        if (checks.at(i).globalID != own)
            continue;
        // Once may be a read at a bad moment: gone only when the next look finds the same.
        if (++checks[i].goneLooks < 2) {
            if (int held = 0; tellsOnce(QStringLiteral("owngone:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "The own log entry of space" << spaceID << "at" << position << why
                               << ": it is looked at again" << THeldBack {held};
            checks[i].dueAt = now() + m_Options.ownCheckAgainMs;
            return;
        }
        resendOwnEntry(spaceID, own, position, why);
        return;
    }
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
    dropOwnCheck(spaceID, globalID);
    if (queued)
        return;
    CDamagedLogEntry what;
    if (m_Options.packageCheck)
        m_Options.packageCheck(spaceID, kept, what);
    else
        readPackage(spaceID, kept, what);
    QV_LOG_WARNING << "The package" << globalID << "this device wrote to space" << spaceID << why
                   << ": it is sent again";
    emit doResendPackage(spaceID, QString::fromLatin1(globalID), transferOutID, QFileInfo(package).size());
    emit doOwnMessageResent(spaceID, entry, what.files);
}

void CLogPoller::forgetOwnEntry(quint32 spaceID, const QByteArray &globalID)
{
    qvExceptionGuard(__FUNCTION__, "removing an own log entry failed.", " Unkown exception.",
        [&] { dataBase()->deleteOwnLogEntry(spaceID, globalID); });
    const QString kept = keptCopyOf(spaceID, globalID);
    if (!kept.isEmpty() && !QFileInfo(kept).isSymLink())
        QFile::remove(kept);
    dropOwnCheck(spaceID, globalID);
}

void CLogPoller::dropOwnCheck(quint32 spaceID, const QByteArray &globalID)
{
    m_OwnEndsUnread.remove(ownKey(spaceID, globalID));
    QList<SOwnCheck> &checks = m_OwnChecks[spaceID];
    for (int i = checks.size() - 1; i >= 0; --i) {
        if (checks.at(i).globalID == globalID)
            checks.removeAt(i);
    }
}

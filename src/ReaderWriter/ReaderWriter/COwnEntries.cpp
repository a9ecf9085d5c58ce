#include "COwnEntries.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CSpaceSpellLog.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// A depot that loses the same package again and again gets it this often at most.
const unsigned int cMaxResends = 5;
// The entry ids of the log are the package's global id and one letter.
constexpr int cGlobalIDLength = 32;
// A kept copy younger than this (its link made since) may still be waiting for its row.
constexpr qint64 cCopyRowWaitSeconds = 3600;

// The space's transfer-in folder, not made here: the reads make it, forced to disk with its name.
QString inFolderOf(quint32 spaceID)
{
    const CGlobalData *data = QV2GlobalData();
    return data ? QStringLiteral("%1%2/").arg(data->localTransferInFolder(true)).arg(spaceID) : QString();
}

QString keptCopyOf(quint32 spaceID, const QByteArray &globalID)
{
    const QString folder = inFolderOf(spaceID);
    if (folder.isEmpty() || !CSpacePathGuard::isSafeGlobalID(QString::fromLatin1(globalID)))
        return QString();
    return folder + QString::fromLatin1(globalID) + QStringLiteral("M_sent");
}

} // namespace

COwnEntries::COwnEntries(const CLedgerSchedule &schedule, qint64 againMs, const TPackageFiles &packageFiles)
    : m_Looks(schedule, againMs)
    , m_PackageFiles(packageFiles)
{
}

QByteArray COwnEntries::logIDOf(const QByteArray &globalID)
{
    return (globalID + 'M').left(cGlobalIDLength);
}

bool COwnEntries::refresh(CDBSpaceModelAPI &db, quint32 spaceID, bool dav, const QString &pageStart,
    bool firstRead, bool resend, qint64 now)
{
    QList<CDBAPI::SOwnLogEntry> rows;
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "reading the own log entries failed.", " Unkown exception.",
        [&] { read = db.getOwnLogEntries(spaceID, rows); });
    if (!read)
        return false;
    if (firstRead) {
        QSet<QByteArray> packages;
        for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows))
            packages.insert(row.globalID);
        sweep(spaceID, resend ? packages : QSet<QByteArray>());
    }
    if (!resend) {
        for (const CDBAPI::SOwnLogEntry &row : qAsConst(rows))
            forget(db, spaceID, row.globalID);
        return true;
    }
    // The bounds: the newest are kept, past either bound the older ones go.
    const int maxRows = CLedgerSchedule::kindOf(ELedgerKind::eOwnLogEntry).maxRowsPerSpace;
    int kept = 0;
    qint64 bytes = 0;
    int dropped = 0;
    QList<COwnEntryLooks::SRow> looked;
    for (int i = rows.size() - 1; i >= 0; --i) {
        const CDBAPI::SOwnLogEntry &row = rows.at(i);
        const qint64 size = qMax<qint64>(row.size, 0);
        if (!row.queued && (kept >= maxRows || bytes + size > cMaxBytesPerSpace)) {
            forget(db, spaceID, row.globalID);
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
            forget(db, spaceID, row.globalID);
            continue;
        }
        looked.prepend(own);
    }
    if (dropped > 0) {
        if (int held = 0; tellsOnce(QStringLiteral("bound:%1").arg(spaceID), now, &held))
            QV_LOG_WARNING << "Space" << spaceID << "keeps" << maxRows << "packages or" << cMaxBytesPerSpace
                           << "bytes of its own at most:" << dropped << "older ones are no longer looked at"
                           << THeldBack {held};
    }
    m_Looks.follow(spaceID, looked, pageStart, now);
    return true;
}

void COwnEntries::sweep(quint32 spaceID, const QSet<QByteArray> &packages)
{
    const QString path = inFolderOf(spaceID);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    // A copy whose row went without it (a stop in between, a bound of the ledger's) is no one's.
    const QDir folder(path);
    int removed = 0;
    for (const QFileInfo &copy :
        folder.entryInfoList({QStringLiteral("*M_sent")}, QDir::Files | QDir::System)) {
        const QString package = copy.fileName().chopped(6);
        if (packages.contains(package.toLatin1()) || copy.isSymLink()
            || !CSpacePathGuard::isSafeGlobalID(package))
            continue;
        // A copy made moments ago may be waiting for its row (the upload's end makes both).
        if (copy.metadataChangeTime().secsTo(QDateTime::currentDateTime()) < cCopyRowWaitSeconds)
            continue;
        removed += QFile::remove(copy.filePath()) ? 1 : 0;
    }
    if (removed > 0)
        QV_LOG_WARNING << "Space" << spaceID << "kept" << removed
                       << "copies of packages without a row: they went";
}

bool COwnEntries::lookRead(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID,
    const QString &position, const QString &file, const QByteArray &readID, qint64 now, SSentAgain &sent)
{
    QByteArray id = readID;
    if (id.size() > cGlobalIDLength)
        id.chop(1);
    const QString path
        = !file.isEmpty() && CSpacePathGuard::isSafeName(file) ? inFolderOf(spaceID) + file : QString();
    // An upload's marker stands for the entry while the download listener has not taken it: its
    // frame was read sound, its package is decided at a later look.
    const bool marker = file.endsWith(QLatin1String("_uploaded"));
    const char *gone = nullptr;
    if (file.isEmpty())
        gone = "holds no message";
    else if (id != logIDOf(globalID))
        gone = "holds another package";
    QStringList files;
    if (!gone && !marker && !path.isEmpty() && m_PackageFiles && m_PackageFiles(spaceID, path, files))
        gone = "holds its package damaged";
    // What the look fetched is not recorded: the copy goes (a marker is the listener's).
    if (!marker && !path.isEmpty())
        QFile::remove(path);
    if (gone)
        return lookUnread(db, spaceID, globalID, position, gone, now, sent);
    // A marker is looked at again on the failures' back-off, as the look's beginning set it.
    if (marker)
        return false;
    unsigned int looks = 0;
    qint64 nextLook = 0;
    const COwnEntryLooks::EOutcome outcome = m_Looks.readSound(spaceID, globalID, now, looks, nextLook);
    if (outcome == COwnEntryLooks::eKnownSound) {
        QV_LOG_DEBUG << "The own log entry" << globalID << "of space" << spaceID
                     << "read sound after its looks' end: it is forgotten";
        forget(db, spaceID, globalID);
    } else if (outcome == COwnEntryLooks::eCountLook) {
        // A count not stored (the database away for a moment) is counted again at the next read.
        qvExceptionGuardLevelled(
            __FUNCTION__, "counting the looks at an own entry failed.", " Unkown exception.",
            [&] { db.noteOwnLogEntryLooked(spaceID, globalID, looks, nextLook); }, [](const CException *) {},
            [](const CException *) { return true; });
    }
    return false;
}

bool COwnEntries::lookUnread(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID,
    const QString &position, const char *why, qint64 now, SSentAgain &sent)
{
    if (m_Looks.readGone(spaceID, globalID, now) == COwnEntryLooks::eLost)
        return resend(db, spaceID, globalID, position, why, sent);
    if (int held = 0; tellsOnce(QStringLiteral("gone:%1").arg(spaceID), now, &held))
        QV_LOG_WARNING << "The own log entry of space" << spaceID << "at" << position << why
                       << ": it is looked at again" << THeldBack {held};
    return false;
}

void COwnEntries::found(
    CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID, const QString &position, qint64 now)
{
    QV_LOG_DEBUG << "The own log entry" << globalID << "of space" << spaceID << "lies at" << position;
    m_Looks.found(spaceID, globalID, position, now);
    qvExceptionGuard(__FUNCTION__, "keeping where an own entry lies failed.", " Unkown exception.",
        [&] { db.noteOwnLogEntryFound(spaceID, globalID, position.toLatin1()); });
}

QList<COwnEntries::SSentAgain> COwnEntries::searchEnded(
    CDBSpaceModelAPI &db, quint32 spaceID, const QList<QByteArray> &missing, qint64 now)
{
    QList<SSentAgain> sentAll;
    for (const QByteArray &globalID : m_Looks.searchEnded(spaceID, missing, now)) {
        SSentAgain sent;
        if (resend(db, spaceID, globalID, QString(), "is not in the log", sent))
            sentAll.append(sent);
    }
    return sentAll;
}

bool COwnEntries::resend(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID,
    const QString &entry, const char *why, SSentAgain &sent)
{
    const QString kept = keptCopyOf(spaceID, globalID);
    const QFileInfo keptInfo(kept);
    if (kept.isEmpty() || keptInfo.isSymLink() || !keptInfo.isFile() || keptInfo.size() <= 0) {
        QV_LOG_WARNING << "The package" << globalID << "of space" << spaceID << why
                       << "and cannot be sent again: its copy is gone";
        forget(db, spaceID, globalID);
        return false;
    }
    unsigned int resends = 0;
    qvExceptionGuard(__FUNCTION__, "reading the own log entry failed.", " Unkown exception.",
        [&] { db.ownLogEntryResends(spaceID, globalID, resends); });
    if (resends >= cMaxResends) {
        QV_LOG_WARNING << "The package" << globalID << "of space" << spaceID << why << "after it was sent"
                       << resends << "times again: the depot keeps losing it, it is not sent again";
        forget(db, spaceID, globalID);
        return false;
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
            return false;
        }
    }
    unsigned int transferOutID = 0;
    bool queued = false;
    bool done = false;
    qvExceptionGuard(__FUNCTION__, "queueing an own package again failed.", " Unkown exception.",
        [&] { done = db.resendOwnLogEntry(spaceID, globalID, logIDOf(globalID), transferOutID, queued); });
    if (!done) {
        if (placed)
            QFile::remove(package);
        return false;
    }
    m_Looks.forget(spaceID, globalID);
    if (queued)
        return false;
    sent = SSentAgain();
    sent.spaceID = spaceID;
    sent.packageID = QString::fromLatin1(globalID);
    sent.transferOutID = transferOutID;
    sent.size = QFileInfo(package).size();
    sent.lostEntry = entry;
    if (m_PackageFiles)
        m_PackageFiles(spaceID, kept, sent.files);
    QV_LOG_WARNING << "The package" << globalID << "this device wrote to space" << spaceID << why
                   << ": it is sent again";
    return true;
}

void COwnEntries::forget(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID)
{
    qvExceptionGuard(__FUNCTION__, "removing an own log entry failed.", " Unkown exception.",
        [&] { db.deleteOwnLogEntry(spaceID, globalID); });
    const QString kept = keptCopyOf(spaceID, globalID);
    if (!kept.isEmpty() && !QFileInfo(kept).isSymLink())
        QFile::remove(kept);
    m_Looks.forget(spaceID, globalID);
}

/*
 * Replaces the local database ids in a package's events with global ids and records the ids that
 * new files, folders and versions receive. Look-ups go through per-builder caches, which a miss
 * fills by reading ahead over the queued events. A new id enters the cache at once and normally
 * waits in a pending map until flushGlobalIDs writes the whole package's ids in one call;
 * forgetGlobalIDs drops both caches and pending maps. When such a batch fails for a reason other
 * than a lock conflict, the space joins a mutex-guarded set shared by the builders, and its ids
 * are then written immediately until packageCommitted takes it out again.
 */
#include "CMessageBuilder.h"

#include "EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace {

// The spaces whose last batch of global ids failed (shared by the pool's builders).
QMutex &oneByOneMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hold oneByOneMutex() for as long as the returned reference is in use: the set is one static
// object, and builders on different threads read and change it.
QSet<quint32> &oneByOneSpaces()
{
    static QSet<quint32> spaces;
    return spaces;
}

const char *const cGlobalIDsUnknown = "! Unkown exception.";

// The text ends at the first zero byte, so a value padded to a fixed width compares equal to the
// plain id: the bytes 'A', 'B', 0, 0 give "AB". Bytes without a zero are taken whole.
QString globalIDText(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

// The generator's value r in 0 .. 2147483647.
quint32 nextGlobalIDRandom()
{
    return QRandomGenerator::global()->bounded(2147483648u);
}

// Works for the folder events that carry a list of entries. The local ids are cleared only once
// each of them has its global id; at the first missing row the function stops with false, leaving
// the local list in place and the ids added so far on the event, so the caller has to drop the
// message. An empty list succeeds.
template <class TFolderEvent>
bool translateFolderEntries(TFolderEvent *event, const std::function<QString(unsigned int, bool &)> &lookUp)
{
    const QList<unsigned int> ids = event->getLocalFileIDs();
    for (unsigned int id : ids) {
        bool found = false;
        const QString globalID = lookUp(id, found);
        if (!found) {
            // The row went since its event was stored (deleted meanwhile).
            QV_LOG_WARNING << "Failed to update to globalID";
            return false;
        }
        event->addGlobalID(globalID);
    }
    event->clearLocalIDs();
    return true;
}

} // namespace

// Builds 31 characters: 16 from t, 7 from d and 8 from c. The result holds no underscore, which
// lets packageIDOf cut an extended id at the first one.
QString CMessageBuilder::composePackageID(quint32 t, quint32 d, quint32 c)
{
    static const char hex[] = "0123456789ABCDEF";
    QString id;
    id.reserve(31);
    // Each pass writes the low byte but shifts by only four bits, so neighbouring pairs overlap by
    // one digit: t = 0x12345678 gives "7867564534231201".
    for (int pass = 0; pass < 8; ++pass) {
        id.append(QLatin1Char(hex[(t >> 4) & 0xF]));
        id.append(QLatin1Char(hex[t & 0xF]));
        t >>= 4;
    }
    // The digit is taken modulo 10 while the shift is four bits, so this is not d in decimal: d =
    // 1234567 passes through 77160, 4822, 301, 18, 1 and 0 and gives "7021810".
    for (int pass = 0; pass < 7; ++pass) {
        id.append(QLatin1Char(char('0' + d % 10)));
        d >>= 4;
    }
    // Four overlapping pairs reach only the low 20 bits of c: 0x000ABCDE gives "DECDBCAB", and
    // higher bits do not show in the id.
    for (int pass = 0; pass < 4; ++pass) {
        id.append(QLatin1Char(hex[(c >> 4) & 0xF]));
        id.append(QLatin1Char(hex[c & 0xF]));
        c >>= 4;
    }
    return id;
}

// "AB12_3M" gives "AB12"; an id without an underscore comes back unchanged.
// markCommitByNewGlobalID relies on this to tell the package's own ids from adopted ones.
QString CMessageBuilder::packageIDOf(const QString &extendedGlobalID)
{
    const int underscore = extendedGlobalID.indexOf(QLatin1Char('_'));
    return underscore < 0 ? extendedGlobalID : extendedGlobalID.left(underscore);
}

void CMessageBuilder::generateGlobalID()
{
    // Only the low 32 bits of the clock are kept, so this part repeats after 2^32 milliseconds,
    // about 49.7 days; the random part and the counter keep ids apart beyond that.
    const quint32 t = quint32(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFFu);
    // Scales the random value to 0 .. 10000000, both ends included: r = 1073741824 gives 5000000.
    // The division has to be done in double, as integer division would give 0 for nearly every r.
    const quint32 d = quint32(double(nextGlobalIDRandom()) / 2147483647.0 * 10000000.0);
    // Zero stands for "not seeded yet". The first call starts from a random value and later calls
    // count up from it, so two ids made by one builder in the same millisecond still get different
    // counters.
    if (m_GlobalIDCounter == 0)
        m_GlobalIDCounter = nextGlobalIDRandom();
    ++m_GlobalIDCounter;
    m_PackageGlobalID = composePackageID(t, d, m_GlobalIDCounter);
}

// The cache is asked first because it also holds ids that this package has assigned but not yet
// flushed; the database would still answer with the old value for those. A miss is not remembered,
// so asking again for a missing row goes to the database again. Unlike the read-ahead, the single
// look-up lets its exceptions through to the caller.
QString CMessageBuilder::lookUpFile(unsigned int fileID, bool &found)
{
    if (!m_FileGlobalIDs.contains(fileID) && !writesIDsOneByOne())
        readGlobalIDsAhead(fileID, 0);
    const auto known = m_FileGlobalIDs.constFind(fileID);
    if (known != m_FileGlobalIDs.constEnd()) {
        found = true;
        return globalIDText(known.value());
    }
    // Not read ahead (no such row, or one-by-one): the single look-up answers, or raises, as ever.
    QByteArray bytes;
    found = dataBase()->getGlobalFileIDByID(m_SpaceID, fileID, bytes);
    if (found)
        m_FileGlobalIDs.insert(fileID, bytes);
    return globalIDText(bytes);
}

// Follows the same path as lookUpFile, with the version cache and the version query; file and
// version ids are separate key spaces, so the same number may stand in both caches.
QString CMessageBuilder::lookUpVersion(unsigned int versionID, bool &found)
{
    if (!m_VersionGlobalIDs.contains(versionID) && !writesIDsOneByOne())
        readGlobalIDsAhead(0, versionID);
    const auto known = m_VersionGlobalIDs.constFind(versionID);
    if (known != m_VersionGlobalIDs.constEnd()) {
        found = true;
        return globalIDText(known.value());
    }
    QByteArray bytes;
    found = dataBase()->getGlobalVersionIDByID(m_SpaceID, versionID, bytes, false);
    if (found)
        m_VersionGlobalIDs.insert(versionID, bytes);
    return globalIDText(bytes);
}

// Callers pass 0 for the kind they do not need, and 0 is never requested. Nothing is returned: the
// caller looks in the cache again afterwards, since an id without a row, or a failed read, leaves
// no entry there.
void CMessageBuilder::readGlobalIDsAhead(unsigned int fileID, unsigned int versionID)
{
    // The ids the next events of the run will ask for, with the one asked for now.
    const int cEventsAhead = 128;
    QSet<unsigned int> files;
    QSet<unsigned int> versions;
    const auto wantFile = [&](unsigned int id) {
        if (id != 0 && !m_FileGlobalIDs.contains(id))
            files.insert(id);
    };
    const auto wantVersion = [&](unsigned int id) {
        if (id != 0 && !m_VersionGlobalIDs.contains(id))
            versions.insert(id);
    };
    wantFile(fileID);
    wantVersion(versionID);
    // The limit counts queue positions, not ids, so null and unrelated events use it up too. A
    // first-file event with file 12, parent 5 and version 40 adds files 5 and 12 and version 40;
    // the sets merge a parent that many events share.
    for (int i = 0; i < m_Events.size() && i < cEventsAhead; ++i) {
        AEvent *event = m_Events.at(i);
        if (!event)
            continue;
        // The type id alone decides the static_cast, so a case added here must name the class that
        // really belongs to that type.
        switch (event->getClassTypeID()) {
        case C_EVENTTYPE_FIRST_FILE_CREATED: {
            auto *first = static_cast<CEventFirstFileCreated *>(event);
            wantFile(first->getLocalID());
            wantFile(first->getLocalParentID());
            wantVersion(first->getRelatedVersionLocalID());
            break;
        }
        case C_EVENTTYPE_VERSION_CREATED: {
            auto *version = static_cast<CEventVersionCreated *>(event);
            wantVersion(version->getLocalID());
            wantVersion(version->getPrevVersionLocalID());
            wantFile(version->getRelatedFileLocalID());
            wantFile(version->getLocalParentID());
            break;
        }
        case C_EVENTTYPE_FOLDER_CREATED: {
            auto *folder = static_cast<CEventsFile *>(event);
            wantFile(folder->getLocalID());
            wantFile(folder->getLocalParentID());
            break;
        }
        default:
            break;
        }
    }
    if (files.isEmpty() && versions.isEmpty())
        return;
    QList<unsigned int> fileList = files.values();
    QList<unsigned int> versionList = versions.values();
    // A QSet has no fixed order; sorting makes the same ids reach the database in the same
    // sequence each time.
    std::sort(fileList.begin(), fileList.end());
    std::sort(versionList.begin(), versionList.end());
    QHash<unsigned int, QByteArray> readFiles;
    QHash<unsigned int, QByteArray> readVersions;
    // A failed read leaves the single look-ups to answer.
    qvExceptionGuard(__FUNCTION__, "reading global ids ahead failed.", cGlobalIDsUnknown, [&] {
        dataBase()->getGlobalIDsByLocalIDs(m_SpaceID, fileList, versionList, readFiles, readVersions);
    });
    for (auto it = readFiles.constBegin(); it != readFiles.constEnd(); ++it) {
        // An entry already in the cache wins, because it may be an id assigned by this package and
        // still waiting for the flush; the value read from the database would be older.
        if (!m_FileGlobalIDs.contains(it.key()))
            m_FileGlobalIDs.insert(it.key(), it.value());
    }
    for (auto it = readVersions.constBegin(); it != readVersions.constEnd(); ++it) {
        if (!m_VersionGlobalIDs.contains(it.key()))
            m_VersionGlobalIDs.insert(it.key(), it.value());
    }
}

// In batch mode this only queues the id and returns true, so a missing row shows up no earlier
// than flushGlobalIDs. In one-by-one mode the row is written now and false tells that this single
// write failed. Writing the same file twice keeps the last id.
bool CMessageBuilder::writeFileGlobalID(unsigned int fileID, const QByteArray &globalID)
{
    if (writesIDsOneByOne()) {
        if (!dataBase()->setFileGlobalID(fileID, globalID))
            return false;
    } else {
        m_PendingFileGlobalIDs.insert(fileID, globalID);
    }
    // Cached only after the write or the queueing went through. A later event of the package, such
    // as a file inside a folder created just before, then finds its parent's new id here.
    m_FileGlobalIDs.insert(fileID, globalID);
    return true;
}

// The version counterpart of writeFileGlobalID, with the same two modes and the same delayed
// failure in batch mode.
bool CMessageBuilder::writeVersionGlobalID(unsigned int versionID, const QByteArray &globalID)
{
    if (writesIDsOneByOne()) {
        if (!dataBase()->setVersionGlobalID(m_SpaceID, versionID, globalID))
            return false;
    } else {
        m_PendingVersionGlobalIDs.insert(versionID, globalID);
    }
    m_VersionGlobalIDs.insert(versionID, globalID);
    return true;
}

// Has to run inside the package's transaction and before its commit, or the queued ids never reach
// the database. It does not ask for the current mode: ids queued before the space changed to
// one-by-one are still written here. On failure the pending maps stay filled until forgetGlobalIDs
// clears them.
bool CMessageBuilder::flushGlobalIDs()
{
    if (m_PendingFileGlobalIDs.isEmpty() && m_PendingVersionGlobalIDs.isEmpty())
        return true;
    markCommitByNewGlobalID();
    // Two flags separate three outcomes: written, stopped by a lock conflict, or failed otherwise,
    // which covers both an answer of false and any other exception.
    bool written = false;
    bool conflict = false;
    qvExceptionGuardLevelled(
        __FUNCTION__, "writing the package's global ids failed.", cGlobalIDsUnknown,
        [&] {
            written = dataBase()->setGlobalIDsByLocalIDs(
                m_SpaceID, m_PendingFileGlobalIDs, m_PendingVersionGlobalIDs);
        },
        [&](const CException *e) { conflict = CDBConnection::isLockConflict(e); },
        [](const CException *e) { return CDBConnection::isLockConflict(e); });
    // The conflict has to be tested first. Otherwise a passing lock would fall into the branch
    // below and put the whole space into one-by-one mode although no row is missing.
    if (!written && conflict) {
        // Another connection's locks rolled the package's transaction back: every row is still
        // there, and the run goes again at once (the builder pool), writing the ids together.
        QV_LOG_WARNING << "the package's global ids met another connection's locks, space" << m_SpaceID;
        m_LastRunConflict.store(true);
        return false;
    }
    if (!written) {
        // Some row went away since its event was stored: the package is given up, and the space's
        // next packages write one id at a time, so that row's message alone fails.
        QV_LOG_WARNING << "the package's global ids were not written, space" << m_SpaceID
                       << "writes them one by one until a package commits";
        QMutexLocker locker(&oneByOneMutex());
        oneByOneSpaces().insert(m_SpaceID);
        return false;
    }
    m_PendingFileGlobalIDs.clear();
    m_PendingVersionGlobalIDs.clear();
    return true;
}

// One row is enough, so the search stops at the first match, trying versions before files. With
// package id "AB12", a pending "AB12_3" qualifies, while "99FF_1", adopted from an earlier
// attempt, is passed over because it may have been in the database before this transaction.
void CMessageBuilder::markCommitByNewGlobalID()
{
    // An id named after this package was never written before its transaction: the row holding it
    // tells the commit, which then needs no mark of its own.
    const auto mark = [this](const char *table, const QHash<unsigned int, QByteArray> &ids) {
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
            if (packageIDOf(QString::fromLatin1(it.value())) != m_PackageGlobalID)
                continue;
            dataBase()->dbConnection().markByOwnRow(table,
                QStringLiteral("SpaceID = ? AND ID = ? AND GlobalID = ?"), {m_SpaceID, it.key(), it.value()},
                true);
            return true;
        }
        return false;
    };
    if (!m_PackageGlobalID.isEmpty() && !mark("tbl_version", m_PendingVersionGlobalIDs))
        mark("tbl_file", m_PendingFileGlobalIDs);
}

// Clears the caches along with the queue, because they also hold ids that were assigned but, after
// a rollback, are not in the database; a later package would otherwise refer to them. Queued ids
// are dropped unwritten, so a flush has to come first if they are to be kept.
void CMessageBuilder::forgetGlobalIDs()
{
    m_FileGlobalIDs.clear();
    m_VersionGlobalIDs.clear();
    m_PendingFileGlobalIDs.clear();
    m_PendingVersionGlobalIDs.clear();
}

// The lock covers only this one question. Another builder working on the same space can change the
// answer before the next call, so one package may queue some ids and write others directly.
bool CMessageBuilder::writesIDsOneByOne() const
{
    QMutexLocker locker(&oneByOneMutex());
    return oneByOneSpaces().contains(m_SpaceID);
}

// Call it only after the commit succeeded, since it returns the space to batch writing. For a
// space that is not in the set it does nothing.
void CMessageBuilder::packageCommitted()
{
    QMutexLocker locker(&oneByOneMutex());
    oneByOneSpaces().remove(m_SpaceID);
}

// Lets a version that was packed before keep its id, so a repeated attempt does not give it a
// second one. It must run before the version's new id is written, because the look-up would then
// find that new id, and callers must read the message's extended id afterwards, as it may have
// been replaced here. Pass fileID 0 when the file's id is not to be touched.
bool CMessageBuilder::adoptEarlierGlobalID(
    AClientMessage *message, unsigned int versionID, unsigned int fileID)
{
    bool found = false;
    const QString earlier = lookUpVersion(versionID, found);
    // Only ids this builder makes hold "_"; a version without one was never packed.
    if (!found || !earlier.contains(QLatin1Char('_')) || !CSpacePathGuard::isSafeGlobalID(earlier))
        return false;
    QString kept = earlier;
    if (kept.endsWith(QLatin1Char('M'))) {
        // "M" names a package that never went: the blob travels on its own now.
        kept.chop(1);
        const QString from = archivePathOf(earlier);
        const QString to = archivePathOf(kept);
        // The rename is the last operand, so it runs only when the source exists and the target
        // does not; an earlier run may already have moved the blob. A failed rename is logged and
        // the shortened id is used all the same.
        if (!from.isEmpty() && QFile::exists(from) && !QFile::exists(to) && !QFile::rename(from, to))
            QV_LOG_WARNING << "Failed to rename in archiv" << from << "to" << to;
        writeVersionGlobalID(versionID, kept.toLatin1());
        if (fileID != 0) {
            bool fileFound = false;
            // The file's id changes only if it equals the version's old id, as for a first
            // version, which shares its id with the file. The look-up stands on the left because
            // it sets fileFound, which the right side then reads.
            if (lookUpFile(fileID, fileFound) == earlier && fileFound)
                writeFileGlobalID(fileID, kept.toLatin1());
        }
    }
    QV_LOG_DEBUG << "keeps the global id of an earlier attempt:" << kept;
    message->setExtendedGlobalID(kept);
    return true;
}

// Each case fills the event with the global ids its message type needs and says through result
// whether the message can go. Ids shared by several types are handled after the switch, steered by
// ownID and targetParent. False means the message has to be dropped; a null message also gives
// false.
bool CMessageBuilder::updateToGlobalIDinDB(AClientMessage *newMessage)
{
    if (!newMessage)
        return false;
    bool result = false;
    const bool nothingThrown
        = qvExceptionGuard(__FUNCTION__, "updateToGlobalIDinDB failed.", cGlobalIDsUnknown, [&] {
              AEvent *event = newMessage->getRelatedEvent();
              const unsigned int spaceID = m_SpaceID;
              const auto lookUp = [this](unsigned int id, bool &found) { return lookUpFile(id, found); };
              bool ownID = false;
              bool targetParent = false;
              result = true;
              switch (newMessage->getClassTypeID()) {
              case C_MESSAGETYPE_FOLDER_CREATED: {
                  auto *folder = static_cast<CEventsFile *>(event);
                  const QString extended = newMessage->getExtendedGlobalID();
                  folder->setGlobalID(extended);
                  // Written before the parent is looked up and before later events are handled, so
                  // entries created inside this folder in the same package can name it as their
                  // parent.
                  writeFileGlobalID(folder->getLocalID(), extended.toLatin1());
                  bool found = false;
                  const QString parent = lookUpFile(folder->getLocalParentID(), found);
                  folder->setParentGlobalID(found ? parent : QString());
                  result = found;
                  break;
              }
              case C_MESSAGETYPE_FOLDER_DELETED:
                  result = translateFolderEntries(static_cast<CEventFolderDeleted *>(event), lookUp);
                  ownID = result;
                  break;
              case C_MESSAGETYPE_FOLDER_RENAMED:
                  result = translateFolderEntries(static_cast<CEventFolderRenamed *>(event), lookUp);
                  ownID = result;
                  break;
              case C_MESSAGETYPE_FOLDER_MOVED:
              case C_MESSAGETYPE_FOLDER_MOVEDANDRENAMED:
                  result = translateFolderEntries(static_cast<CEventFolderMoved *>(event), lookUp);
                  // Both later steps run only if all entries were translated; a message that is
                  // already lost needs no more look-ups.
                  ownID = targetParent = result;
                  break;
              case C_MESSAGETYPE_FILE_MOVED:
              case C_MESSAGETYPE_FILE_MOVEDANDRENAMED:
                  ownID = targetParent = true;
                  break;
              case C_MESSAGETYPE_FILE_DELETED:
              case C_MESSAGETYPE_FILE_RENAMED:
                  ownID = true;
                  break;
              case C_MESSAGETYPE_USER_RIGHTS_CHANGED: {
                  auto *rights = static_cast<CEventUserRightsChanged *>(event);
                  QString userName;
                  QString regServer;
                  QString globalUserID;
                  QString globalSpaceID;
                  dataBase()->getUserInfoBySpaceIDAndUserID(
                      spaceID, rights->getTargetUserID(), userName, regServer, globalUserID, globalSpaceID);
                  rights->setGlobalTargetUserID(globalUserID);
                  break;
              }
              case C_MESSAGETYPE_VERSION_CREATED: {
                  auto *version = static_cast<CEventVersionCreated *>(event);
                  // The assertion raises, and the guard around the switch turns that into a false
                  // return for this message.
                  if (!version->getFileInfo())
                      qvThrowAssert("newMessage->getRelatedEvent()->getFileInfo()", __FILE__, __LINE__);
                  bool found = false;
                  const QString file = lookUpFile(version->getRelatedFileLocalID(), found);
                  // The order matters: adopt an earlier id first, then read the extended id, then
                  // write it. Fileless adoption (0) is used because the file keeps the id it got
                  // with its first version.
                  adoptEarlierGlobalID(newMessage, version->getLocalID(), 0);
                  const QString extended = newMessage->getExtendedGlobalID();
                  if (!writeVersionGlobalID(version->getLocalID(), extended.toLatin1())) {
                      result = false;
                      break;
                  }
                  // A version that names a predecessor without a row is refused, and the event's
                  // global ids are set only after this check.
                  const QString previous = lookUpVersion(version->getPrevVersionLocalID(), found);
                  if (!found) {
                      result = false;
                      break;
                  }
                  version->setPrevVersionGlobalID(previous);
                  version->setRelatedFileGlobalID(file);
                  version->setGlobalID(extended);
                  const QString parent = lookUpFile(version->getLocalParentID(), found);
                  if (!found)
                      QV_LOG_WARNING << "failed to get parentGlobID for version created";
                  version->setParentGlobalID(parent);
                  result = found;
                  break;
              }
              case C_MESSAGETYPE_FIRST_FILE_CREATED: {
                  auto *first = static_cast<CEventFirstFileCreated *>(event);
                  const unsigned int fileID = first->getLocalID();
                  const unsigned int versionID = first->getRelatedVersionLocalID();
                  const unsigned int parentID = first->getLocalParentID();
                  adoptEarlierGlobalID(newMessage, versionID, fileID);
                  const QString extended = newMessage->getExtendedGlobalID();
                  const QByteArray bytes = extended.toLatin1();
                  QString parent;
                  // File and first version receive the same id. The && chain stops at the first
                  // failed write, and the parent look-up then reuses ok as its found flag, so one
                  // test below covers all three steps.
                  bool ok = writeFileGlobalID(fileID, bytes);
                  ok = ok && writeVersionGlobalID(versionID, bytes);
                  if (ok)
                      parent = lookUpFile(parentID, ok);
                  if (!ok) {
                      // A row of the event went since it was stored.
                      QV_LOG_WARNING << "First file created failed";
                      QV_LOG_WARNING << fileID << bytes;
                      QV_LOG_WARNING << versionID << bytes;
                      QV_LOG_WARNING << spaceID << parentID << parent.toLatin1();
                      result = false;
                      break;
                  }
                  first->setRelatedFileGlobalID(extended);
                  first->setGlobalID(extended);
                  first->setParentGlobalID(parent);
                  break;
              }
              case C_MESSAGETYPE_VERSION_META_CREATED: {
                  auto *meta = static_cast<CEventsFile *>(event);
                  bool found = false;
                  const QString parent = lookUpFile(meta->getLocalParentID(), found);
                  if (found)
                      meta->setParentGlobalID(parent);
                  result = found;
                  break;
              }
              // Settles only the version's own id; the previous and conflicted versions these two
              // types refer to are filled in by translateVersionReferences.
              case C_MESSAGETYPE_VERSION_CREATED_RESOLVING_CONFLICT:
              case C_MESSAGETYPE_MAKE_VERSION_CURRENT: {
                  auto *created = static_cast<CEventFileCreated *>(event);
                  adoptEarlierGlobalID(newMessage, created->getLocalID(), 0);
                  const QString extended = newMessage->getExtendedGlobalID();
                  created->setGlobalID(extended);
                  result = writeVersionGlobalID(created->getLocalID(), extended.toLatin1());
                  break;
              }
              case C_MESSAGETYPE_VERSION_CONFLICT_IGNORED: {
                  auto *ignored = static_cast<CEventVersionConflictIgnored *>(event);
                  const QList<unsigned int> ids = ignored->getConflictedVersionLocalIDs();
                  for (unsigned int id : ids) {
                      // Each id has its own guard, so one that raises or has no row is left out
                      // with a log entry while the rest are still added and the message still
                      // goes.
                      qvExceptionGuard(
                          __FUNCTION__, "getGlobalVersionIDByID failed.", "Unkown exception.", [&] {
                              bool found = false;
                              const QString globalID = lookUpVersion(id, found);
                              if (found)
                                  ignored->addConflictedVersionGlobalID(globalID);
                              else
                                  QV_LOG_WARNING << "Failed to getGlobalVersionIDByID";
                          });
                  }
                  ignored->resetConflictedVersionLocalIDs();
                  break;
              }
              default:
                  break;
              }
              if (targetParent) {
                  QByteArray bytes;
                  unsigned int target = 0;
                  // File moves and folder moves both arrive here, so the class is tested at run
                  // time instead of being taken from the message type.
                  if (auto *moved = dynamic_cast<CEventFileMoved *>(event))
                      target = moved->getTargetLocalParentID();
                  else if (auto *movedFolder = dynamic_cast<CEventFolderMoved *>(event))
                      target = movedFolder->getTargetLocalParentID();
                  dataBase()->getGlobalFileIDByID(event->getSpaceID(), target, bytes);
                  if (auto *moved = dynamic_cast<CEventFileMoved *>(event))
                      moved->setTargetParentGlobalID(globalIDText(bytes));
                  else if (auto *movedFolder = dynamic_cast<CEventFolderMoved *>(event))
                      movedFolder->setTargetParentGlobalID(globalIDText(bytes));
              }
              if (ownID) {
                  auto *file = static_cast<CEventsFile *>(event);
                  bool found = false;
                  const QString own = lookUpFile(file->getLocalID(), found);
                  if (found)
                      file->setGlobalID(own);
              }
          });
    // A reported exception drops the message, whatever was answered before it.
    return nothingThrown && result;
}

// Expects a message of type make-version-current or version-created-resolving-conflict: the else
// branch casts without testing the type. Ids that cannot be resolved are logged and left out, and
// the caller gets no sign of it.
void CMessageBuilder::translateVersionReferences(AClientMessage *message)
{
    // The guard surrounds the add callback as well as the look-up, so a failure in either costs
    // only this one id.
    const auto lookUpOne = [this](unsigned int id, const std::function<void(const QString &)> &add) {
        qvExceptionGuard(__FUNCTION__, "getGlobalVersionIDByID failed.", "Unkown exception.", [&] {
            bool found = false;
            const QString globalID = lookUpVersion(id, found);
            if (found)
                add(globalID);
            else
                QV_LOG_WARNING << "Failed to getGlobalVersionIDByID";
        });
    };
    AEvent *event = message->getRelatedEvent();
    if (message->getClassTypeID() == C_MESSAGETYPE_MAKE_VERSION_CURRENT) {
        auto *current = static_cast<CEventVersionMakeCurrent *>(event);
        lookUpOne(current->getPrevVersionLocalID(),
            [&](const QString &id) { current->setPrevVersionGlobalID(id); });
        // The list is copied before the loop and the event's local ids are reset after it, so the
        // event ends up with global ids only for its conflicted versions.
        const QList<unsigned int> conflicted = current->getConflictedVersionLocalIDs();
        for (unsigned int id : conflicted)
            lookUpOne(id, [&](const QString &g) { current->addConflictedVersionGlobalID(g); });
        current->resetConflictedVersionLocalIDs();
    } else {
        auto *resolving = static_cast<CEventVersionCreatedResolvingConflict *>(event);
        const QList<unsigned int> conflicted = resolving->getConflictedVersionLocalIDs();
        for (unsigned int id : conflicted)
            lookUpOne(id, [&](const QString &g) { resolving->addConflictedVersionGlobalID(g); });
        resolving->resetConflictedVersionLocalIDs();
        // A resolving version can have several predecessors, so they are added one by one, where
        // make-current sets a single one.
        const QList<unsigned int> previous = resolving->getPrevVersionLocalIDs();
        for (unsigned int id : previous)
            lookUpOne(id, [&](const QString &g) { resolving->addPrevVersionGlobalID(g); });
        resolving->resetPrevVersionLocalIDs();
    }
}

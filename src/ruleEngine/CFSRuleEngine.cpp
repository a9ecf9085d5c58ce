/*
 * Turns file system notifications into archive jobs by means of CLIPS rules. Each notification
 * becomes one or two instance texts for the CLIPS environment; a cycle runs the rules, reads the
 * resulting facts through static callbacks and files the jobs they call for in lists by kind.
 * These lists are then corrected and ordered against each other, by paths, by the sequence numbers
 * of the notifications and in places by a look at the disk, before the jobs are emitted. Arriving
 * notifications and the cycle share m_Mutex, and the helpers of the cycle rely on the caller
 * holding it. Removals wait until the cycle starts, so that one reported for an item still in its
 * place can be dropped.
 */
#include "CFSRuleEngine.h"

#include "CFSRuleEngineJob.h"

#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "IniFile/CDirIterator.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/CFSOperations.h"
#include "fsapi/COwnerOnlyFile.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {
const CModuleTypes::_ModuleType_ cCreator = CModuleTypes::eRuleEngine;

// The engine whose facts are being read now; the fact walk's callbacks are plain functions.
CFSRuleEngine *s_ExtractingEngine = nullptr;
// One lock for all engines: s_ExtractingEngine is a single pointer, so two engines extracting at
// once would receive each other's facts. runEngine holds the lock while it sets the pointer and
// walks the facts.
QMutex &extractionMutex()
{
    static QMutex mutex;
    return mutex;
}

// The patterns hold two sorts of marker: %1 to %6 take numbers through QString::arg, while ?::X?,
// ?::Y? and ?::Z? take texts, put in by formatNotification. A folder has its whole path in _path
// and an empty _name; a file uses both.
const char *const cCreateDir
    = "(of Create (_spaceID %1)(_dir TRUE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path \"?::X?\")(_name \"\"))";
const char *const cCreateMovedDir = "(of CreateMoved (_spaceID %1)(_dir TRUE)(_index %2)(_fsIDh %3)(_fsIDl "
                                    "%4)(_path \"?::X?\")(_name \"\"))";
// The two Modify patterns are the ones with %5 and %6, the halves of the new id;
// formatNotification looks for %5 to decide whether there is a new id to fill in.
const char *const cModifyDir
    = "(of Modify (_spaceID %1)(_dir TRUE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_newfsIDh "
      "%5)(_newfsIDl %6)(_path \"?::X?\")(_name \"\"))";
const char *const cRemoveDir
    = "(of Remove (_spaceID %1)(_dir TRUE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path \"?::X?\")(_name \"\"))";
const char *const cRenameDir = "(of Rename (_spaceID %1)(_dir TRUE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path "
                               "\"?::X?\")(_name \"\")(_new \"?::Z?\"))";
const char *const cMoveDir = "(of Move   (_spaceID %1)(_dir TRUE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path "
                             "\"?::X?\")(_name \"\")(_new \"?::Z?\"))";
const char *const cCreateFile = "(of Create (_spaceID %1)(_dir FALSE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path "
                                "\"?::X?\")(_name \"?::Y?\"))";
const char *const cModifyFile
    = "(of Modify (_spaceID %1)(_dir FALSE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_newfsIDh "
      "%5)(_newfsIDl %6)(_path \"?::X?\")(_name \"?::Y?\"))";
const char *const cRemoveFile = "(of Remove (_spaceID %1)(_dir FALSE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path "
                                "\"?::X?\")(_name \"?::Y?\"))";
const char *const cRenameFile = "(of Rename (_spaceID %1)(_dir FALSE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path "
                                "\"?::X?\")(_name \"?::Y?\")(_new \"?::Z?\"))";
const char *const cMoveFile = "(of Move   (_spaceID %1)(_dir FALSE)(_index %2)(_fsIDh %3)(_fsIDl %4)(_path "
                              "\"?::X?\")(_name \"?::Y?\")(_new \"?::Z?\"))";

// A text as the inside of a CLIPS string: UTF-8, every backslash and double quote escaped, so a
// path stays one string whatever it holds.
QByteArray clipsStringData(const QString &text)
{
    // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none of them can be taken for a backslash or a quote. The name a"b becomes a\"b.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        if (c == '\\' || c == '"')
            out.append('\\');
        out.append(c);
    }
    return out;
}

QString directoryPath(const QString &path, const QString &name)
{
    // With path and name both empty the result stays empty; separators are forced only onto a text
    // that names something.
    QString full = path + name;
    if (!full.isEmpty())
        CPathOperations::forceLeadingAndTrailingPathSeperators(full, false);
    return full;
}

QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Puts together the two 32-bit halves into which formatNotification cuts an id. The low half is
// masked because it comes as a signed 64-bit number: a negative one would otherwise fill the upper
// 32 bits with ones. High 1 and low 2 give 4294967298.
quint64 joinHalves(qint64 high, qint64 low)
{
    return (static_cast<quint64>(high) << 32) | (static_cast<quint64>(low) & 0xffffffffULL);
}

// The values of one fact, one debug line each.
void logFactValues(const QString &path, const QString &name, const QString &newPath, const QString &newName,
    const char *idLabel, quint64 fsid, const char *newIdLabel, quint64 newFsid)
{
    QV_LOG_IN("processFactState", QtDebugMsg) << "path:" << path;
    QV_LOG_IN("processFactState", QtDebugMsg) << "name:" << name;
    QV_LOG_IN("processFactState", QtDebugMsg) << "newPath:" << newPath;
    QV_LOG_IN("processFactState", QtDebugMsg) << "newName:" << newName;
    QV_LOG_IN("processFactState", QtDebugMsg) << idLabel << QString::number(fsid);
    QV_LOG_IN("processFactState", QtDebugMsg) << newIdLabel << QString::number(newFsid);
}

QDateTime nowUtc()
{
    return QDateTime::currentDateTimeUtc();
}
} // namespace

SRuleEngineFiles SRuleEngineFiles::fromGlobalData()
{
    const CGlobalData *data = CGlobalData::QV2InternalData();
    SRuleEngineFiles files;
    files.folder = data->localRuleEngineConfigFolder(true);
    files.constructsFile = data->localRuleEngineConstructsFile(true);
    files.rulesFile = data->localRuleEngineRulesFile(true);
    files.binaryFile = data->localRuleEngineBinaryDataFile(true);
    // Beside the temporary image: the resources folder is read-only.
    files.encodedFile = QFileInfo(files.binaryFile).absolutePath() + QStringLiteral("/")
        + QFileInfo(data->localRuleEngineBinaryB64CompressedDataFile(false)).fileName();
    return files;
}

CFSRuleEngine::CFSRuleEngine()
    : CFSRuleEngine(SRuleEngineFiles::fromGlobalData())
{
}

CFSRuleEngine::CFSRuleEngine(const SRuleEngineFiles &files)
    : QObject(nullptr)
    , m_NotificationCount(0)
    , m_Files(files)
    , m_RulesLoaded(false)
{
    // A queued Qt signal can carry only registered types, so the payload types are made known
    // first.
    registerInterfacePayloadMetaTypes();
    initialize();
}

CFSRuleEngine::~CFSRuleEngine()
{
    // Jobs belong to the engine until emitJobList hands them on, so whatever no cycle has emitted
    // is released here. A new job list has to be added to this row as well.
    // m_VersionsAfterFileMoves only borrows pointers from m_FileVersionJobs and releases nothing.
    QMutexLocker locker(&m_Mutex);
    for (QList<CArchiveJob *> *list :
        {&m_CreateDirectoryJobs, &m_MovedInDirectoryJobs, &m_DeleteDirectoryJobs, &m_RenameDirectoryJobs,
            &m_MoveDirectoryJobs, &m_MoveAndRenameDirectoryJobs, &m_CreateFileJobs, &m_FileVersionJobs,
            &m_DeleteFileJobs, &m_RenameFileJobs, &m_MoveFileJobs, &m_MoveAndRenameFileJobs}) {
        for (CArchiveJob *job : *list)
            IGuardedEmit::deleteEvent(job);
        list->clear();
    }
}

// The engine fills each of these roles itself, so the getters give out the engine and no separate
// object; the caller does not own the result.
QObject *CFSRuleEngine::getIFSNotificationConsumer() const
{
    return const_cast<CFSRuleEngine *>(this);
}

QObject *CFSRuleEngine::getIStatusInfoProducer() const
{
    return const_cast<CFSRuleEngine *>(this);
}

QObject *CFSRuleEngine::getIArchiveJobProducer() const
{
    return const_cast<CFSRuleEngine *>(this);
}

// The order counts: rules first, then the callbacks, and last a reset, which in CLIPS sets up the
// initial facts and instances that a run starts from. The result speaks for the callbacks alone;
// whether the rules were loaded is kept in m_RulesLoaded.
bool CFSRuleEngine::initialize()
{
    m_RulesLoaded = loadRulesAndConstructs();
    const bool result = registerCallBackFunctions();
    m_ClipsEnvironment.reset();
    return result;
}

bool CFSRuleEngine::registerCallBackFunctions()
{
    // Two static methods share the name factStateCallback; the type of each pointer picks the
    // overload for its kind of fact.
    void (*fsCallback)(_FACT_FS_STATE_ *) = &CFSRuleEngine::factStateCallback;
    void (*stsCallback)(_FACT_STSMOVE_STATE_ *) = &CFSRuleEngine::factStateCallback;
    m_ClipsEnvironment.setFSFactExtractCallbacks(fsCallback, stsCallback);
    return true;
}

// ---- rule loading ----

bool CFSRuleEngine::loadRulesAndConstructs()
{
    // There are two ways to the rules. With both source files present they are read as text, and
    // an encoded image is made if there is none yet. Otherwise the encoded image is the only
    // source: it is unpacked into the temporary binary file, loaded from there, and the binary
    // file is removed again.
    QString folder = m_Files.folder;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!QFileInfo(folder).isDir()) {
        QV_LOG_CRITICAL << "rule engine config path" << folder << "does not exist";
        return false;
    }
    const QString &binary = m_Files.binaryFile;
    const QString &encoded = m_Files.encodedFile;
    if (QFileInfo::exists(m_Files.constructsFile) && QFileInfo::exists(m_Files.rulesFile)) {
        // CLIPS resolves names while it loads, so the constructs that rules refer to have to be
        // there before the rules.
        if (!m_ClipsEnvironment.load(m_Files.constructsFile)) {
            QV_LOG_CRITICAL << "failed to load constructs data file:" << m_Files.constructsFile;
            return false;
        }
        if (!m_ClipsEnvironment.load(m_Files.rulesFile)) {
            QV_LOG_CRITICAL << "failed to load rules data file:" << m_Files.rulesFile;
            return false;
        }
        // The image is made only while neither file exists. An encoded file already there is not
        // renewed when the source files change; it has to be removed first.
        if (!QFileInfo::exists(binary) && !QFileInfo::exists(encoded)) {
            QV_LOG_DEBUG << "generating binary data file:" << binary;
            if (!m_ClipsEnvironment.binarySave(binary)) {
                QV_LOG_CRITICAL << "failed to save ..." << binary;
                return false;
            }
            QV_LOG_DEBUG << "generating encoded binary data file:" << binary;
            // The rule library writes with the umask's mode; the user folder's files are the user's alone.
            COwnerOnlyFile::restrict(binary);
            {
                // The inner braces end the lives of both files, so the output is flushed and
                // closed before the binary file is removed.
                QFile in(binary);
                QFile out(encoded);
                if (in.open(QIODevice::ReadOnly)
                    && COwnerOnlyFile::open(out, QIODevice::WriteOnly | QIODevice::Truncate))
                    out.write(qCompress(in.readAll().toBase64(), 1));
            }
            QFile::remove(binary);
        }
        return true;
    }
    // A binary file left from an earlier run is dropped; the image is unpacked afresh from the
    // encoded file.
    if (QFileInfo::exists(binary))
        QFile::remove(binary);
    if (!QFileInfo::exists(encoded)) {
        QV_LOG_CRITICAL << "no data file:" << encoded << "found ...";
        return false;
    }
    {
        QFile in(encoded);
        QFile out(binary);
        if (in.open(QIODevice::ReadOnly)
            && COwnerOnlyFile::open(out, QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Undoes the packing in reverse: the image was put into base64 first and compressed
            // after that, so it is uncompressed first and decoded second.
            const QByteArray image = QByteArray::fromBase64(qUncompress(in.readAll()));
            if (out.write(image) != image.size()) {
                QV_LOG_CRITICAL << "error decoding data file:" << encoded;
                return false;
            }
        }
    }
    // The block above has closed the file, so its bytes are written out before CLIPS opens it by
    // name. The binary file goes afterwards whether the load worked or not.
    const bool loaded = m_ClipsEnvironment.binaryLoad(binary);
    if (!loaded)
        QV_LOG_CRITICAL << "failed to load binary data file:" << binary;
    QFile::remove(binary);
    return loaded;
}

// ---- notifications ----

QList<QByteArray> CFSRuleEngine::formatNotification(const CFSNotification *notification)
{
    // A plain change gives one command. An item moved and renamed in one step gives two, since the
    // patterns know a move and a rename but not both at once. A null notification or a type
    // without a case gives none.
    QList<QByteArray> commands;
    if (!notification)
        return commands;
    const quint32 space = notification->spaceId;
    auto build = [&](const char *pattern, quint64 fsid, quint64 newFsid, const QString &x, const QString &y,
                     const QString &z) {
        // Each command takes the next number, so a move with a rename uses two. Within a cycle the
        // numbers tell which change came first; runEngine sets the count back to 0 at the end.
        ++m_NotificationCount;
        QString text = QString::fromLatin1(pattern)
                           .arg(space)
                           .arg(static_cast<quint32>(m_NotificationCount))
                           .arg(static_cast<quint32>(fsid >> 32))
                           .arg(static_cast<quint32>(fsid & 0xffffffffULL));
        // arg() fills the lowest marker left, so the first call takes %5 and the second %6. The
        // paths are put in later, so a folder whose name holds "%5" cannot be mistaken for a
        // marker here.
        if (text.contains(QLatin1String("%5")))
            text = text.arg(static_cast<quint32>(newFsid >> 32))
                       .arg(static_cast<quint32>(newFsid & 0xffffffffULL));
        const QByteArray command = text.toLatin1();
        // One pass over the pattern: text put in for one marker is never searched again.
        QByteArray out;
        out.reserve(command.size() + x.size() + y.size() + z.size() + 16);
        int from = 0;
        for (;;) {
            // A marker is five characters long: for one found at position 10 the letter stands at
            // 13, the closing question mark at 14, and reading goes on at 15. Without a further
            // marker the rest is copied and the loop ends.
            const int at = command.indexOf("?::", from);
            if (at < 0 || at + 4 >= command.size() || command.at(at + 4) != '?') {
                out.append(command.mid(from));
                break;
            }
            out.append(command.mid(from, at - from));
            const char marker = command.at(at + 3);
            out.append(clipsStringData(marker == 'X' ? x : marker == 'Y' ? y : z));
            from = at + 5;
        }
        commands.append(out);
    };
    const quint64 fsid = notification->fsid;
    const QString &path = notification->path;
    const QString &name = notification->name;
    const QString &newPath = notification->newPath;
    const QString &newName = notification->newName;
    switch (notification->type) {
    case CFSJobTypes::eCreateDirectory:
        build(cCreateDir, fsid, 0, directoryPath(path, name), QString(), QString());
        break;
    case CFSJobTypes::eCreateMovedDirectory:
        QV_LOG_DEBUG << "received CreateMovedDirectory ...";
        build(cCreateMovedDir, fsid, 0, directoryPath(path, name), QString(), QString());
        break;
    case CFSJobTypes::eModifyDirectory:
        // No new id is read for a folder; its present id is given as both the old and the new one.
        build(cModifyDir, fsid, fsid, directoryPath(path, name), QString(), QString());
        break;
    case CFSJobTypes::eDeleteDirectory:
        build(cRemoveDir, fsid, 0, directoryPath(path, name), QString(), QString());
        break;
    case CFSJobTypes::eRenameDirectory:
        // For a folder _new takes the full new path, while a file's rename below passes the bare
        // new name, in line with how _path and _name are filled for each.
        build(cRenameDir, fsid, 0, directoryPath(path, name), QString(), directoryPath(path, newName));
        break;
    case CFSJobTypes::eMoveDirectory:
        build(cMoveDir, fsid, 0, directoryPath(path, name), QString(), directoryPath(newPath, name));
        break;
    case CFSJobTypes::eMoveAndRenameDirectory:
        // The move comes first, still under the old name, and the rename then starts from the new
        // place: /a/x to /b/y becomes /a/x/ to /b/x/ and then /b/x/ to /b/y/. The second command
        // depends on the place the first one leads to.
        build(cMoveDir, fsid, 0, directoryPath(path, name), QString(), directoryPath(newPath, name));
        build(cRenameDir, fsid, 0, directoryPath(newPath, name), QString(), directoryPath(newPath, newName));
        break;
    case CFSJobTypes::eCreateFile:
        build(cCreateFile, fsid, 0, path, name, QString());
        break;
    case CFSJobTypes::eModifyFile:
        // A newFsid of 0 counts as not given, so the file is taken to have kept its id.
        build(cModifyFile, fsid, notification->newFsid ? notification->newFsid : fsid, path, name, QString());
        break;
    case CFSJobTypes::eDeleteFile:
        build(cRemoveFile, fsid, 0, path, name, QString());
        break;
    case CFSJobTypes::eRenameFile:
        build(cRenameFile, fsid, 0, path, name, newName);
        break;
    case CFSJobTypes::eMoveFile:
        build(cMoveFile, fsid, 0, path, name, newPath);
        break;
    case CFSJobTypes::eMoveAndRenameFile:
        // As for folders, the rename starts from newPath, where the move has just put the file.
        build(cMoveFile, fsid, 0, path, name, newPath);
        build(cRenameFile, fsid, 0, newPath, name, newName);
        break;
    default:
        break;
    }
    return commands;
}

QList<QByteArray> CFSRuleEngine::formatNotifications(const QList<CFSNotification *> &notifications)
{
    QList<QByteArray> commands;
    for (const CFSNotification *notification : notifications) {
        if (notification)
            commands += formatNotification(notification);
    }
    return commands;
}

// Puts the commands into CLIPS at once, except for a removal: that one is kept, with its place, id
// and birth time, until insertHeldRemovals looks at the disk at the start of the cycle. The held
// command keeps the number it got on arrival. A null notification has no commands, so the loop at
// the end does not run for it.
void CFSRuleEngine::insertNotification(const CFSNotification *notification)
{
    const QList<QByteArray> commands = formatNotification(notification);
    const bool removal = notification
        && (notification->type == CFSJobTypes::eDeleteFile
            || notification->type == CFSJobTypes::eDeleteDirectory);
    if (removal && commands.size() == 1) {
        QV_LOG_DEBUG << commands.first() << "(held until the cycle)";
        SHeldRemoval held;
        held.command = commands.first();
        // The same number goes into m_ItemNotifications once this method returns;
        // insertHeldRemovals needs it to find that entry again.
        held.index = m_NotificationCount;
        held.spaceID = notification->spaceId;
        held.directory = notification->type == CFSJobTypes::eDeleteDirectory;
        held.path = notification->path;
        held.name = notification->name;
        held.fsid = notification->fsid;
        held.birthNs = notification->birthNs;
        m_HeldRemovals.append(held);
        return;
    }
    for (const QByteArray &command : commands) {
        QV_LOG_DEBUG << command;
        // Restored rather than made: the notification classes have no handlers of their own, so
        // the instance is the same without a message per slot.
        if (!m_ClipsEnvironment.restoreInstance(command))
            QV_LOG_CRITICAL << "failed to insert notification" << notification->toString();
    }
}

namespace {
// Whether the notification reports one of the synchroniser's own parking moves (an item taken
// out of its place into the exchange folder, or moved from there into the space folder); each
// such report is taken once, and only as the kind of report the move gives, of the item moved (by
// its id, and for a removal by its birth time where the daemon gives one), as what stands at the
// place when it comes allows (CParkingMoves::take). A folder comes out of the
// exchange folder with all it holds, reported as moved in: a folder made at that place is the user's,
// whatever its id.
bool isOwnParkingMove(const CFSNotification *notification)
{
    // Four types can come from a parking move: the two deletions as the leaving, the new file and
    // the moved-in folder as the coming back. The rest answer false before the shared list is
    // asked, so they cannot use up an entry in it.
    CParkingMoves::EReport report = CParkingMoves::eLeft;
    bool directory = false;
    switch (notification->type) {
    case CFSJobTypes::eDeleteFile:
        break;
    case CFSJobTypes::eDeleteDirectory:
        directory = true;
        break;
    case CFSJobTypes::eCreateFile:
        report = CParkingMoves::eCameBack;
        break;
    case CFSJobTypes::eCreateMovedDirectory:
        report = CParkingMoves::eCameBack;
        directory = true;
        break;
    default:
        return false;
    }
    return CParkingMoves::shared().take(notification->spaceId, notification->path, notification->name,
        directory, report, notification->fsid, notification->birthNs);
}
} // namespace

// Takes over the notification and releases it once it is dealt with. The synchroniser's own moves
// are dropped before they get a number, so they neither make a cycle run nor take part in the
// ordering of jobs.
void CFSRuleEngine::onNewFSNotification(CFSNotification *notification)
{
    QMutexLocker locker(&m_Mutex);
    if (notification && isOwnParkingMove(notification)) {
        QV_LOG_DEBUG << "the synchroniser's own parking move, no job:"
                     << notification->path + notification->name;
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    insertNotification(notification);
    // This has to follow insertNotification, which has just raised the count. Item 812 of space 3
    // is kept under "3:812", with the number and type of each report; a move with a rename is
    // noted once, under the later of its two numbers. An item with id 0 cannot be recognised again
    // and stays without an entry.
    if (notification) {
        // Which of two changes named at one place came first, for the order of the jobs.
        if (notification->fsid != 0)
            m_ItemNotifications[QString::number(notification->spaceId) + QLatin1Char(':')
                + QString::number(notification->fsid)]
                .append(qMakePair(m_NotificationCount, int(notification->type)));
        IGuardedEmit::deleteEvent(notification);
    }
}

// ---- the cycle ----

QObject *CFSRuleEngine::getIFSRuleEngineJobConsumer() const
{
    return const_cast<CFSRuleEngine *>(this);
}

// Runs one cycle with the limit the job carries and then releases the job. When no notification is
// waiting, nothing runs and neither busy nor ready is sent.
void CFSRuleEngine::onNewFSRuleEngineJob(CFSRuleEngineJob *job)
{
    if (!job)
        return;
    runTrigger(job->getRunLimit());
    IGuardedEmit::deleteEvent(job);
}

// Runs a cycle if anything has arrived since the last one; a held removal counts too, because it
// took a number on arrival. m_Mutex stays locked to the end, so notifications from other threads
// wait for the next cycle, and slots connected directly to busy, ready or newArchiveJob run inside
// the lock.
bool CFSRuleEngine::runTrigger(long long limit)
{
    QMutexLocker locker(&m_Mutex);
    if (m_NotificationCount == 0)
        return false;
    const quint32 type = static_cast<quint32>(moduleToInt(cCreator));
    emit busy(type, 0);
    runEngine(limit);
    emit ready(type, 0);
    return true;
}

// Tells whether the disk contradicts a reported removal: an item with the same id stands at the
// very place, with the same birth time where both are known. Where this cannot be checked (no id,
// no name, an unknown space folder, a place outside the space) the answer is false and the removal
// is taken as real.
bool CFSRuleEngine::removedItemStands(const SHeldRemoval &removal) const
{
    if (removal.fsid == 0)
        return false;
    const QString root = spaceFolder(removal.spaceID);
    if (root.isEmpty())
        return false;
    // Only a place inside the space is looked at.
    if (removal.name.isEmpty() || !CSpacePathGuard::isInsideSpace(root, removal.path, removal.name))
        return false;
    const QString absolute = CPathOperations::makeAbsolutePath(root, removal.path, false) + removal.name;
    const CParkingMoves::SItem standing = CParkingMoves::itemAt(absolute);
    if (standing.ino != removal.fsid)
        return false;
    // A freed number given to a new item at the same place: the removal was real.
    return removal.birthNs == 0 || standing.birthNs == 0 || removal.birthNs == standing.birthNs;
}

void CFSRuleEngine::insertHeldRemovals()
{
    // Removals enter CLIPS after the cycle's other notifications, in their own order of arrival,
    // and each is judged once, as the disk stands now.
    const QList<SHeldRemoval> held = m_HeldRemovals;
    m_HeldRemovals.clear();
    for (const SHeldRemoval &removal : held) {
        if (removedItemStands(removal)) {
            QV_LOG_DEBUG << "removal reported for an item that stands at its place, not taken:"
                         << removal.path + removal.name << "id" << removal.fsid;
            // Nor does it order the jobs of the item.
            auto seen = m_ItemNotifications.find(
                QString::number(removal.spaceID) + QLatin1Char(':') + QString::number(removal.fsid));
            if (seen != m_ItemNotifications.end()) {
                // Number and type rebuild exactly the pair that onNewFSNotification stored, so
                // other reports of the same item, such as an earlier rename, stay and still count
                // for the order.
                seen->removeAll(qMakePair(removal.index,
                    int(removal.directory ? CFSJobTypes::eDeleteDirectory : CFSJobTypes::eDeleteFile)));
                if (seen->isEmpty())
                    m_ItemNotifications.erase(seen);
            }
            continue;
        }
        QV_LOG_DEBUG << removal.command;
        if (!m_ClipsEnvironment.restoreInstance(removal.command))
            QV_LOG_CRITICAL << "failed to insert notification" << removal.command;
    }
}

// Each step prepares the next. The scan adds folders, so it runs before the sorting.
// placeVersionsAfterFolderMoves reads the folder renames and moves while they are still in their
// lists. takeMovesIntoNewFolders then picks out the moves that have to wait, and only after that
// does orderRelocations empty what is left of the rename, move and removal lists.
void CFSRuleEngine::runEngine(long long limit)
{
    insertHeldRemovals();
    try {
        m_ClipsEnvironment.run(limit);
        {
            QMutexLocker extracting(&extractionMutex());
            s_ExtractingEngine = this;
            m_ClipsEnvironment.extractFSFacts();
            s_ExtractingEngine = nullptr;
        }
        // The facts have become jobs by now; the reset clears them, so that the next cycle does
        // not meet them again.
        m_ClipsEnvironment.reset();
    } catch (...) {
        // The cycle goes on after a failure: jobs filed before the exception are in the lists
        // already and are still put in order and emitted below.
        s_ExtractingEngine = nullptr;
        QV_LOG_CRITICAL << "Failed to runEngine";
        m_ClipsEnvironment.clearErrorFlags();
    }
    if (!m_MovedInDirectoryJobs.isEmpty())
        scanMovedInDirectory();
    placeVersionsAfterFolderMoves();
    sortCreateDirectoryJobs();
    QList<CArchiveJob *> intoNewFolders;
    QList<CArchiveJob *> createdInThem;
    takeMovesIntoNewFolders(intoNewFolders, createdInThem);
    QList<CArchiveJob *> relocations = orderRelocations();
    // Removals, renames and moves go first, because new items may take the places they vacate. New
    // folders follow, then what moves into them, then folders made inside those, and files only
    // when the folders they lie in have been handed on. New versions come last, after the renames,
    // moves and creations of their files.
    emitJobList(relocations);
    emitJobList(m_CreateDirectoryJobs);
    // Into folders made now (where another folder may have left this cycle): after they are made.
    emitJobList(intoNewFolders);
    emitJobList(createdInThem);
    emitJobList(m_CreateFileJobs);
    emitJobList(m_FileVersionJobs);
    // Numbers start again at 1 in the next cycle, so the entries that refer to them have to go at
    // the same time.
    m_NotificationCount = 0;
    m_ItemNotifications.clear();
}

// Gives the highest number among an item's renames and moves, or among its removals. With a rename
// at 3, a removal at 5 and a move at 7 the answers are 7 and 5. A result of -1 means that the
// moment is unknown; callers compare two numbers only when both are 0 or more.
int CFSRuleEngine::lastNotificationOf(quint32 spaceID, quint64 fsid, bool relocation) const
{
    if (fsid == 0)
        return -1;
    const auto it
        = m_ItemNotifications.constFind(QString::number(spaceID) + QLatin1Char(':') + QString::number(fsid));
    if (it == m_ItemNotifications.constEnd())
        return -1;
    int last = -1;
    for (const QPair<int, int> &seen : *it) {
        const int type = seen.second;
        const bool relocated = type == CFSJobTypes::eRenameFile || type == CFSJobTypes::eMoveFile
            || type == CFSJobTypes::eMoveAndRenameFile || type == CFSJobTypes::eRenameDirectory
            || type == CFSJobTypes::eMoveDirectory || type == CFSJobTypes::eMoveAndRenameDirectory;
        const bool removed = type == CFSJobTypes::eDeleteFile || type == CFSJobTypes::eDeleteDirectory;
        if (relocation ? relocated : removed)
            last = qMax(last, seen.first);
    }
    return last;
}

// The moment of a job is the latest fitting report of its item: a removal job asks for removals,
// any other job for renames and moves. Two renames of one item therefore cannot be told apart by
// it.
int CFSRuleEngine::whenOf(const CArchiveJob *job) const
{
    const auto type = job->m_JobType;
    const bool removal = type == CFSJobTypes::eDeleteFile || type == CFSJobTypes::eDeleteDirectory;
    return lastNotificationOf(job->m_SpaceID, job->getSourceFSID(), !removal);
}

// Corrects paths that held when they were reported but not when the job is applied. The first part
// deals with new versions of files that were renamed or moved before their folder was, the second
// with folders moved into a folder that is renamed in the same cycle. Jobs are changed in place;
// none is added, dropped or put elsewhere in its list.
void CFSRuleEngine::placeVersionsAfterFolderMoves()
{
    // Taken and cleared at once, whichever way the method ends: the set only borrows the jobs, and
    // this cycle releases them.
    const QSet<CArchiveJob *> pending = m_VersionsAfterFileMoves;
    m_VersionsAfterFileMoves.clear();
    // Without waiting versions just the second part can apply, and that takes at least one folder
    // rename and one folder move.
    if (pending.isEmpty()
        && (m_RenameDirectoryJobs.isEmpty()
            || (m_MoveDirectoryJobs.isEmpty() && m_MoveAndRenameDirectoryJobs.isEmpty())))
        return;
    // The folder moves of this cycle, in the order the archiver applies them: each one's place
    // before and after, with a trailing separator.
    struct SFolderMove
    {
        quint32 space;
        QString from;
        QString to;
        int when;
    };
    QList<SFolderMove> moves;
    const auto folderOf = [](const QString &path, const QString &name) {
        QString full = path + name;
        CPathOperations::forceLeadingAndTrailingPathSeperators(full, false);
        return full;
    };
    for (const QList<CArchiveJob *> *list :
        {&m_RenameDirectoryJobs, &m_MoveDirectoryJobs, &m_MoveAndRenameDirectoryJobs})
        for (const CArchiveJob *job : *list)
            moves.append({job->m_SpaceID, folderOf(job->getSourcePath(), job->getSourceName()),
                folderOf(job->getTargetPath(), job->getTargetName()), whenOf(job)});
    if (moves.isEmpty())
        return;
    // The places of folders made in this cycle, in the form "3:/a/b/". The space number keeps
    // equal paths of two spaces apart, and the closing separator keeps /a/b from matching /a/bc.
    QSet<QString> created;
    for (const CArchiveJob *job : qAsConst(m_CreateDirectoryJobs))
        created.insert(QString::number(job->m_SpaceID) + QLatin1Char(':')
            + folderOf(job->getTargetPath(), job->getTargetName()));
    CFSOperations fsOperations;
    for (CArchiveJob *job : qAsConst(m_FileVersionJobs)) {
        if (!pending.contains(job))
            continue;
        // A file renamed or moved, and its folder (or one above) renamed or moved after it: the
        // rename of the file is applied before the folder's, its new content after both, so it is
        // looked for where the folder went.
        QString path = job->getTargetPath();
        // A folder move that came before the file's own rename or move did not take it along: the
        // path named what stood at that place afterwards.
        const int fileMoved = lastNotificationOf(job->m_SpaceID, job->getSourceFSID(), true);
        // The path is carried through one folder move after the other: with /a/ renamed to /b/ and
        // then /b/ to /c/, a file reported in /a/ ends up in /c/.
        for (const SFolderMove &move : qAsConst(moves)) {
            // Only two known numbers can rule a folder move out; with -1 on either side the paths
            // alone decide.
            if (fileMoved >= 0 && move.when >= 0 && move.when < fileMoved)
                continue;
            if (move.space == job->m_SpaceID && path.startsWith(move.from))
                path = move.to + path.mid(move.from.size());
        }
        if (path == job->getTargetPath())
            continue;
        // A folder made at the vacated place may hold the file instead: the file where it stands
        // (by its id) keeps its place; without a look at the disk the new folder is taken.
        const QString root = spaceFolder(job->m_SpaceID);
        const QString place = QString::number(job->m_SpaceID) + QLatin1Char(':') + job->getTargetPath();
        bool inNewFolder = false;
        for (const QString &folder : qAsConst(created))
            inNewFolder = inNewFolder || place.startsWith(folder);
        if (root.isEmpty() && inNewFolder)
            continue;
        if (!root.isEmpty()) {
            unsigned long long standing = 0;
            const QString before
                = CPathOperations::makeAbsolutePath(root, job->getTargetPath(), false) + job->getTargetName();
            // Either id proves that it is this file: a file saved by replacing it has a new id,
            // one written in place still has the old one.
            if (QFileInfo(before).isFile() && fsOperations.getFSID(before, standing) && standing != 0
                && (standing == job->getTargetFSID() || standing == job->getSourceFSID()))
                continue;
        }
        QV_LOG_DEBUG << "version of" << job->getTargetPath() + job->getTargetName() << "placed at" << path
                     << "after its folder moved";
        // A new version does not change the file's folder, so source and target are set to the
        // same path.
        job->m_SourcePath = path;
        job->m_TargetPath = path;
    }
    // Folder renames are handed on before folder moves: a folder moved into one renamed in this
    // cycle goes to the renamed one, unless it stands (by its id) in a folder made at the old place.
    for (QList<CArchiveJob *> *list : {&m_MoveDirectoryJobs, &m_MoveAndRenameDirectoryJobs}) {
        for (CArchiveJob *job : *list) {
            QString path = job->getTargetPath();
            const int moved = whenOf(job);
            // Example: folder x is moved into /a/, then /a/ is renamed to /b/. The rename is
            // handed on first, so the target /a/ no longer exists when x is moved and has to read
            // /b/.
            for (const CArchiveJob *rename : qAsConst(m_RenameDirectoryJobs)) {
                const QString from = folderOf(rename->getSourcePath(), rename->getSourceName());
                const int renamed = whenOf(rename);
                // A rename known to be earlier than the move is passed over: the move's target was
                // reported with that rename already done.
                if (moved >= 0 && renamed >= 0 && renamed < moved)
                    continue;
                if (rename->m_SpaceID == job->m_SpaceID && path.startsWith(from))
                    path = folderOf(rename->getTargetPath(), rename->getTargetName()) + path.mid(from.size());
            }
            if (path == job->getTargetPath())
                continue;
            const QString root = spaceFolder(job->m_SpaceID);
            const QString place = QString::number(job->m_SpaceID) + QLatin1Char(':') + job->getTargetPath();
            bool inNewFolder = false;
            for (const QString &folder : qAsConst(created))
                inNewFolder = inNewFolder || place.startsWith(folder);
            if (root.isEmpty() && inNewFolder)
                continue;
            if (!root.isEmpty()) {
                unsigned long long standing = 0;
                const QString before = CPathOperations::makeAbsolutePath(root, job->getTargetPath(), false)
                    + job->getTargetName();
                // The folder found by its id under the path as reported is where it belongs, so
                // the target stays as it is.
                if (QFileInfo(before).isDir() && fsOperations.getFSID(before, standing) && standing != 0
                    && (standing == job->getTargetFSID() || standing == job->getSourceFSID()))
                    continue;
            }
            QV_LOG_DEBUG << "folder move" << job->toString() << "goes into" << path << "after the rename";
            job->m_TargetPath = path;
        }
    }
}

// Empties the eight lists of removals, renames and moves into one and returns it in an order in
// which the path of each job still names the right item when its turn comes. addOrder collects
// which job has to go before which, and the last loop hands them out accordingly. The caller takes
// over the jobs.
QList<CArchiveJob *> CFSRuleEngine::orderRelocations()
{
    QList<CArchiveJob *> jobs;
    for (QList<CArchiveJob *> *list : {&m_DeleteFileJobs, &m_RenameFileJobs, &m_MoveFileJobs,
             &m_MoveAndRenameFileJobs, &m_DeleteDirectoryJobs, &m_RenameDirectoryJobs, &m_MoveDirectoryJobs,
             &m_MoveAndRenameDirectoryJobs}) {
        // This sets the fixed order: files before folders, and within each removals, then renames,
        // then moves. A job's index in this list is its identity for the rest of the method.
        jobs.append(*list);
        list->clear();
    }
    const auto folderOf = [](const QString &path, const QString &name) {
        QString full = path + name;
        CPathOperations::forceLeadingAndTrailingPathSeperators(full, false);
        return full;
    };
    struct SFolderMove
    {
        int index;
        quint32 space;
        QString from;
        QString to;
        int when;
    };
    QList<SFolderMove> folderMoves;
    for (int i = 0; i < jobs.size(); ++i) {
        const CArchiveJob *job = jobs.at(i);
        const auto type = job->m_JobType;
        if (type == CFSJobTypes::eRenameDirectory || type == CFSJobTypes::eMoveDirectory
            || type == CFSJobTypes::eMoveAndRenameDirectory)
            folderMoves.append({i, job->m_SpaceID, folderOf(job->getSourcePath(), job->getSourceName()),
                folderOf(job->getTargetPath(), job->getTargetName()), whenOf(job)});
    }
    // Without a folder move no path changes its meaning during the cycle, so the fixed order will
    // do.
    if (folderMoves.isEmpty())
        return jobs;
    // The paths of a job are those of the moment it happened. One that names a place inside the
    // place a folder went to this cycle came after that folder's move; one inside the place it left
    // came before it. Where one folder went to the place another left, a path inside that place
    // names either: the order of the notifications tells which. The fixed order is kept wherever
    // this says nothing.
    const int count = jobs.size();
    // followers holds, for each job, the jobs that have to wait for it; waitingFor counts how many
    // a job still waits for. addOrder changes both together, once per pair, and a job is not made
    // to wait for itself.
    QVector<QVector<int>> followers(count);
    QVector<int> waitingFor(count, 0);
    const auto addOrder = [&](int first, int then) {
        if (first == then || followers[first].contains(then))
            return;
        followers[first].append(then);
        ++waitingFor[then];
    };
    // A folder that went to the place another left goes after it (unless it is known to have
    // come first: then the other one left that place after it was taken and left again).
    for (const SFolderMove &left : qAsConst(folderMoves))
        for (const SFolderMove &came : qAsConst(folderMoves))
            if (left.index != came.index && left.space == came.space && came.to == left.from
                && !(left.when >= 0 && came.when >= 0 && came.when < left.when))
                addOrder(left.index, came.index);
    // Compares the paths of each job with each folder move of its space. If /a/ went to /b/, a
    // file renamed in /b/ has to follow that move, while one renamed in /a/ has to go before it.
    for (int i = 0; i < count; ++i) {
        const CArchiveJob *job = jobs.at(i);
        // The target folder counts too, since a file may go into a folder that has itself just
        // moved. A target that is empty or equal to the source adds nothing.
        QStringList places {job->getSourcePath()};
        if (!job->getTargetPath().isEmpty() && job->getTargetPath() != job->getSourcePath())
            places << job->getTargetPath();
        const int when = whenOf(job);
        for (const SFolderMove &move : qAsConst(folderMoves)) {
            if (move.index == i || move.space != job->m_SpaceID)
                continue;
            // Known to have come before the folder's move, a path cannot name the place it went
            // to; known to have come after, not the place it left.
            const bool known = when >= 0 && move.when >= 0;
            // Two known numbers can overrule a path: with the job at 2 and the folder's move at 5,
            // a path inside the folder's new place means what stood there before, so the job does
            // not have to follow.
            bool after = false;
            bool before = false;
            for (const QString &place : qAsConst(places)) {
                after = after || (place.startsWith(move.to) && !(known && when < move.when));
                before = before || (place.startsWith(move.from) && !(known && when > move.when));
            }
            // Where one path says after and another before, after is taken, so this job gets one
            // direction for each folder move.
            if (after)
                addOrder(move.index, i);
            else if (before)
                addOrder(i, move.index);
        }
    }
    // The jobs free to go in their fixed order; where the paths contradict each other, the first
    // job left goes.
    QList<CArchiveJob *> ordered;
    QVector<bool> done(count, false);
    while (ordered.size() < count) {
        // The first search finds the earliest job with nothing ahead of it. The second runs only
        // if there is none, as when two folders swapped places and wait for each other, and takes
        // the first job left. Each round hands out one job, so the loop ends after count rounds.
        int next = -1;
        for (int i = 0; i < count && next < 0; ++i)
            if (!done[i] && waitingFor[i] == 0)
                next = i;
        for (int i = 0; i < count && next < 0; ++i)
            if (!done[i])
                next = i;
        done[next] = true;
        ordered.append(jobs.at(next));
        // A job let out early because of a contradiction is still counted down here; done keeps it
        // from being handed out twice.
        for (int then : qAsConst(followers[next]))
            --waitingFor[then];
    }
    return ordered;
}

// Takes the file and folder moves that lead into a folder made in this cycle out of their lists,
// and after them the folder creations that lie inside a folder arriving by such a move. runEngine
// emits both groups after the other new folders; left in place, the moves would go out before
// their target exists. Plain renames are not looked at, as they stay in their folder. The jobs now
// belong to the two lists of the caller.
void CFSRuleEngine::takeMovesIntoNewFolders(QList<CArchiveJob *> &moves, QList<CArchiveJob *> &createdInMoved)
{
    if (m_CreateDirectoryJobs.isEmpty())
        return;
    const auto placeOf = [](quint32 space, const QString &path, const QString &name) {
        QString full = path + name;
        CPathOperations::forceLeadingAndTrailingPathSeperators(full, false);
        return QString::number(space) + QLatin1Char(':') + full;
    };
    QSet<QString> created;
    for (const CArchiveJob *job : qAsConst(m_CreateDirectoryJobs))
        created.insert(placeOf(job->m_SpaceID, job->getTargetPath(), job->getTargetName()));
    CFSOperations fsOperations;
    // A move whose target folder is made in this cycle goes there once it is made. Where a folder
    // left that place in this cycle too, the item may instead have gone in before and left with
    // it: the disk tells, when the item stands (by its id) at the target place.
    const auto intoNewFolder = [&](const CArchiveJob *job) {
        // An empty name gives the place of the folder the item goes into, so a move straight into
        // a new folder counts as well as one further down.
        const QString folder = placeOf(job->m_SpaceID, job->getTargetPath(), QString());
        bool below = false;
        for (const QString &place : qAsConst(created))
            below = below || folder.startsWith(place);
        if (!below)
            return false;
        const QString root = spaceFolder(job->m_SpaceID);
        // Without the space's folder the disk cannot be asked, and the paths alone decide.
        if (root.isEmpty())
            return true;
        const QString target
            = CPathOperations::makeAbsolutePath(root, job->getTargetPath(), false) + job->getTargetName();
        unsigned long long standing = 0;
        return QFileInfo(target).exists() && fsOperations.getFSID(target, standing)
            && (standing == job->getTargetFSID() || standing == job->getSourceFSID());
    };
    QSet<QString> movedPlaces;
    for (QList<CArchiveJob *> *list :
        {&m_MoveFileJobs, &m_MoveAndRenameFileJobs, &m_MoveDirectoryJobs, &m_MoveAndRenameDirectoryJobs}) {
        // erase() already gives the next job, so the iterator is moved on by hand only where a job
        // stays.
        for (auto it = list->begin(); it != list->end();) {
            if (!intoNewFolder(*it)) {
                ++it;
                continue;
            }
            QV_LOG_DEBUG << "after the folder it goes into is made:" << (*it)->toString();
            // Only a moved folder can have new folders inside it, so the places of moved files are
            // not noted.
            if ((*it)->isDirectoryJob())
                movedPlaces.insert(placeOf((*it)->m_SpaceID, (*it)->getTargetPath(), (*it)->getTargetName()));
            moves.append(*it);
            it = list->erase(it);
        }
    }
    // Folders made inside a folder that comes only with those moves follow them.
    for (auto it = m_CreateDirectoryJobs.begin(); it != m_CreateDirectoryJobs.end();) {
        // Example: /n/ is new, /old/ is moved to /n/old/ and /n/old/sub/ is made. The move waits
        // for /n/, and sub has to wait for the move.
        const QString place = placeOf((*it)->m_SpaceID, (*it)->getTargetPath(), QString());
        bool inside = false;
        for (const QString &moved : qAsConst(movedPlaces))
            inside = inside || place.startsWith(moved);
        if (!inside) {
            ++it;
            continue;
        }
        createdInMoved.append(*it);
        it = m_CreateDirectoryJobs.erase(it);
    }
}

void CFSRuleEngine::sortCreateDirectoryJobs()
{
    if (m_CreateDirectoryJobs.size() < 2)
        return;
    // A strict weak ordering over the whole list (CreateDirectory and CreateMovedDirectory jobs
    // alike): by the full path of the new folder in upper case, then exactly. A folder's full
    // path is a prefix of its children's, so parents come first; equal keys keep their order.
    auto key = [](const CArchiveJob *job) {
        QString full = job->getTargetPath();
        if (!full.endsWith(QLatin1Char('/')))
            full += QLatin1Char('/');
        // The closing separator makes the key of /a a real prefix of the key of /a/b, and a prefix
        // sorts first.
        return full + job->getTargetName() + QLatin1Char('/');
    };
    std::stable_sort(m_CreateDirectoryJobs.begin(), m_CreateDirectoryJobs.end(),
        [&key](const CArchiveJob *a, const CArchiveJob *b) {
            const QString ka = key(a);
            const QString kb = key(b);
            const QString ua = ka.toUpper();
            const QString ub = kb.toUpper();
            // Upper case decides first, so that a parent reported as /Docs still comes before a
            // child reported under /docs. The exact text is compared only between keys that differ
            // in nothing but case, which keeps the result definite.
            if (ua != ub)
                return ua < ub;
            return ka < kb;
        });
}

// Empties the list from the front, so its order is the order in which the jobs go out. The job is
// released right after the hand-over, so receivers have to work with the copy and not with this
// pointer.
void CFSRuleEngine::emitJobList(QList<CArchiveJob *> &list)
{
    while (!list.isEmpty()) {
        CArchiveJob *job = list.takeFirst();
        CGuardedHandOver::emitCopy(this, &CFSRuleEngine::newArchiveJob, job);
        IGuardedEmit::deleteEvent(job);
    }
}

void CFSRuleEngine::startUp()
{
    const quint32 type = static_cast<quint32>(moduleToInt(cCreator));
    emit startingUp(type, 0);
    QV_LOG_DEBUG << "starting up ...";
    emit started(type, 0);
}

// The closing signal is sent only after the last cycle, so jobs from late notifications are
// emitted before it. The limit of -1 lets CLIPS run until no rule is left to fire.
void CFSRuleEngine::shutDown()
{
    const quint32 type = static_cast<quint32>(moduleToInt(cCreator));
    emit shuttingDown(type, 0);
    QV_LOG_DEBUG << "shutting down ...";
    // What arrived since the last cycle is the user's change too: it goes to the archiver now,
    // not lost with the environment of this run.
    if (runTrigger(-1))
        QV_LOG_DEBUG << "the notifications still held went through a last cycle";
    emit shutDown(type, 0);
}

// ---- facts to jobs ----

QString CFSRuleEngine::stateText(quint32 state)
{
    // The names stand in the order of the bits: CREATED is 1, CREATEDMOVED 2, MODIFIED 4, REMOVED
    // 8, RENAMED 16 and MOVED 32. The cases in processFileState and processDirState are sums of
    // these; 20 is 16 + 4 and reads _STATE_MODIFIED_RENAMED.
    static const char *const names[] = {"CREATED", "CREATEDMOVED", "MODIFIED", "REMOVED", "RENAMED", "MOVED"};
    QString text = QStringLiteral("_STATE");
    for (int bit = 0; bit < 6; ++bit) {
        if (state & (1u << bit))
            text += QLatin1Char('_') + QLatin1String(names[bit]);
    }
    return text;
}

// The fact walk calls this static function for each fact, and the pointer set by runEngine leads
// back to the engine. Outside that walk the pointer is null and the fact is refused. Folders and
// files part here, because the same state asks for different jobs.
void CFSRuleEngine::factStateCallback(_FACT_FS_STATE_ *state)
{
    CFSRuleEngine *engine = s_ExtractingEngine;
    if (!engine || !state) {
        QV_LOG_CRITICAL << "received invalid fact state pointer ...";
        return;
    }
    if (state->isDir)
        engine->processDirState(state);
    else
        engine->processFileState(state);
}

// A move between spaces is only logged; no job comes from this kind of fact.
void CFSRuleEngine::factStateCallback(_FACT_STSMOVE_STATE_ *)
{
    QV_LOG_WARNING << "space to space move detected ...";
}

// Translates what happened to one file during the cycle, as a sum of state bits, into jobs. It
// only fills the lists; the order in which jobs of different kinds go out is settled later by
// runEngine.
void CFSRuleEngine::processFileState(const _FACT_FS_STATE_ *s)
{
    const QString path = textOf(s->path);
    const QString name = textOf(s->name);
    const QString newPath = textOf(s->newPath);
    const QString newName = textOf(s->newName);
    const quint64 fsid = joinHalves(s->fsIDh, s->fsIDl);
    const quint64 newFsid = joinHalves(s->newfsIDh, s->newfsIDl);
    const quint32 space = s->spaceID;
    logFactValues(path, name, newPath, newName, "fsid:", fsid, "newFsid:", newFsid);
    switch (s->state) {
    case 1:
        // A creation is read from the new side of the fact: newFsid, newPath and newName.
        m_CreateFileJobs.append(
            CArchiveJob::mkCreateFileJob(space, newFsid, cCreator, newPath, newName, nowUtc(), -1));
        break;
    case 4:
        m_FileVersionJobs.append(CArchiveJob::mkCreateFileVersionJob(
            space, fsid, cCreator, newPath, newName, newFsid, -1, nowUtc()));
        break;
    case 8:
        m_DeleteFileJobs.append(CArchiveJob::mkDeleteFileJob(space, fsid, cCreator, path, name, nowUtc()));
        break;
    case 9:
        // 9 is 8 + 1, a file removed and made again. The old id is deleted and the new one
        // created, both under the new path and name; the deletion goes out first, as runEngine
        // emits removals before new files.
        m_DeleteFileJobs.append(
            CArchiveJob::mkDeleteFileJob(space, fsid, cCreator, newPath, newName, nowUtc()));
        m_CreateFileJobs.append(
            CArchiveJob::mkCreateFileJob(space, newFsid, cCreator, newPath, newName, nowUtc(), -1));
        break;
    case 16:
        m_RenameFileJobs.append(CArchiveJob::mkRenameFileJob(space, fsid, cCreator, path, name, newName));
        break;
    case 20:
        // 20 is 16 + 4, renamed and changed. The version is filed under the new name but the old
        // folder, since a rename does not leave the folder, and it goes out after the rename.
        m_RenameFileJobs.append(CArchiveJob::mkRenameFileJob(space, fsid, cCreator, path, name, newName));
        m_FileVersionJobs.append(
            CArchiveJob::mkCreateFileVersionJob(space, fsid, cCreator, path, newName, newFsid, -1, nowUtc()));
        // This path dates from the file's own rename. A folder above it may have moved since, so
        // the job is marked for placeVersionsAfterFolderMoves.
        m_VersionsAfterFileMoves.insert(m_FileVersionJobs.last());
        break;
    case 32:
        m_MoveFileJobs.append(CArchiveJob::mkMoveFileJob(space, fsid, cCreator, path, newPath, newName));
        break;
    case 36:
        // 36 is 32 + 4: the file is moved first, and its new version is filed at the place it went
        // to.
        m_MoveFileJobs.append(CArchiveJob::mkMoveFileJob(space, fsid, cCreator, path, newPath, newName));
        m_FileVersionJobs.append(CArchiveJob::mkCreateFileVersionJob(
            space, fsid, cCreator, newPath, newName, newFsid, -1, nowUtc()));
        m_VersionsAfterFileMoves.insert(m_FileVersionJobs.last());
        break;
    case 48:
        m_MoveAndRenameFileJobs.append(
            CArchiveJob::mkMoveAndRenameFileJob(space, fsid, cCreator, path, newPath, name, newName));
        break;
    case 52:
        // 52 is 32 + 16 + 4: one job covers the move and the rename together, and the version
        // follows at the final place.
        m_MoveAndRenameFileJobs.append(
            CArchiveJob::mkMoveAndRenameFileJob(space, fsid, cCreator, path, newPath, name, newName));
        m_FileVersionJobs.append(CArchiveJob::mkCreateFileVersionJob(
            space, fsid, cCreator, newPath, newName, newFsid, -1, nowUtc()));
        m_VersionsAfterFileMoves.insert(m_FileVersionJobs.last());
        break;
    case 2:
    case 10:
        // Bit 2 stands for an item moved in from outside, which formatNotification reports for
        // folders only, so no job is made for a file with it.
        QV_LOG_WARNING << "unsupported file state:" << stateText(s->state);
        break;
    case 17:
    case 18:
    case 24:
    case 25:
    case 33:
    case 34:
    case 40:
    case 41:
    case 42:
    case 56:
    case 57:
    case 58:
        QV_LOG_WARNING << "invalid file state:" << stateText(s->state);
        break;
    case 0:
        QV_LOG_CRITICAL << "unknown state ...";
        break;
    default:
        QV_LOG_CRITICAL << "unknown state ..." << s->state;
        break;
    }
}

// Translates the state of one folder into jobs. The fact holds a folder's full path in one text,
// so parent and name are split apart first; a null path leaves both empty.
void CFSRuleEngine::processDirState(const _FACT_FS_STATE_ *s)
{
    QString path;
    QString name;
    QString newPath;
    QString newName;
    if (s->path)
        CPathOperations::splitPath(textOf(s->path), path, name, false, true);
    if (s->newPath)
        CPathOperations::splitPath(textOf(s->newPath), newPath, newName, false, true);
    const quint64 fsid = joinHalves(s->fsIDh, s->fsIDl);
    const quint64 newFsid = joinHalves(s->newfsIDh, s->newfsIDl);
    const quint32 space = s->spaceID;
    logFactValues(path, name, newPath, newName, "fsID:", fsid, "newFSID:", newFsid);
    auto createDir = [&]() {
        m_CreateDirectoryJobs.append(
            CArchiveJob::mkCreateDirectoryJob(space, newFsid, cCreator, newPath, newName, nowUtc()));
    };
    // The list is a parameter because state 2 alone goes to the moved-in folders, whose contents
    // scanMovedInDirectory reads from disk. States 10, 18 and 34 put the job straight among the
    // new folders.
    auto createMovedDir = [&](QList<CArchiveJob *> &list) {
        list.append(
            CArchiveJob::mkCreateMovedDirectoryJob(space, newFsid, cCreator, newPath, newName, nowUtc()));
    };
    auto deleteAtNew = [&]() {
        m_DeleteDirectoryJobs.append(
            CArchiveJob::mkDeleteDirectoryJob(space, fsid, cCreator, newPath, newName, nowUtc()));
    };
    switch (s->state) {
    case 1:
    case 17:
    case 33:
        // 17 is 16 + 1 and 33 is 32 + 1: a folder made and then renamed or moved within one cycle
        // needs just one creation, at the place where it ended up.
        createDir();
        break;
    case 2:
        createMovedDir(m_MovedInDirectoryJobs);
        break;
    case 8:
        m_DeleteDirectoryJobs.append(
            CArchiveJob::mkDeleteDirectoryJob(space, fsid, cCreator, path, name, nowUtc()));
        break;
    case 9:
        // Removed and made again: the old id is deleted and the new one created at the same place.
        deleteAtNew();
        createDir();
        break;
    case 10:
        deleteAtNew();
        createMovedDir(m_CreateDirectoryJobs);
        break;
    case 16:
        m_RenameDirectoryJobs.append(
            CArchiveJob::mkRenameDirectoryJob(space, fsid, cCreator, path, name, newName));
        break;
    case 18:
    case 34:
        createMovedDir(m_CreateDirectoryJobs);
        break;
    case 24:
        // 24 is 16 + 8: the folder gets a rename to its new name and a deletion under that new
        // name.
        m_RenameDirectoryJobs.append(
            CArchiveJob::mkRenameDirectoryJob(space, fsid, cCreator, path, name, newName));
        deleteAtNew();
        break;
    case 32:
        m_MoveDirectoryJobs.append(
            CArchiveJob::mkMoveDirectoryJob(space, fsid, cCreator, path, newPath, name));
        break;
    case 40:
        m_MoveDirectoryJobs.append(
            CArchiveJob::mkMoveDirectoryJob(space, fsid, cCreator, path, newPath, name));
        deleteAtNew();
        break;
    case 48:
        m_MoveAndRenameDirectoryJobs.append(
            CArchiveJob::mkMoveAndRenameDirectoryJob(space, fsid, cCreator, path, newPath, name, newName));
        break;
    case 56:
        m_MoveAndRenameDirectoryJobs.append(
            CArchiveJob::mkMoveAndRenameDirectoryJob(space, fsid, cCreator, path, newPath, name, newName));
        deleteAtNew();
        break;
    case 4:
    case 20:
    case 36:
    case 52:
        // The four sums that hold the modified bit without a creation or removal give no job for a
        // folder.
        QV_LOG_WARNING << "invalid directory state:" << stateText(s->state);
        break;
    case 25:
    case 26:
    case 41:
    case 42:
    case 57:
    case 58:
        // Each of these sums holds the removed bit together with one of the two created bits, as
        // 25 = 16 + 8 + 1. The folder came and went within the cycle, so the archiver has nothing
        // to do.
        QV_LOG_DEBUG << "received nop state:" << stateText(s->state);
        break;
    default:
        QV_LOG_CRITICAL << "unknown state ...";
        break;
    }
}

namespace {
// The key of a creation job's place, for the duplicate check of the scan.
QString placeKey(const CArchiveJob *job)
{
    // The scan builds its keys from path, line feed and name in the same way; the two forms have
    // to stay alike or duplicates go unnoticed.
    return job->getTargetPath() + QLatin1Char('\n') + job->getTargetName();
}

// Whether `path` lies inside the space folder `root` once symbolic links are resolved: the walk
// never leaves the space, whatever the paths of a job say.
bool isInsideFolder(const QString &root, const QString &path)
{
    // canonicalFilePath() is empty for something that does not exist, so a missing root or path
    // counts as outside. The separator after the root keeps /data/ab from passing as part of
    // /data/a, and the root itself does not count as inside.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonicalPath.isEmpty()
        && canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}
} // namespace

// Sets another way to find the folder of a space. The lock keeps it from changing during a cycle,
// and the function is called from within cycles while m_Mutex is held. An empty function brings
// back the look-up through CExternalSpaceController.
void CFSRuleEngine::setSpaceFolderLookup(std::function<QString(quint32)> lookup)
{
    QMutexLocker locker(&m_Mutex);
    m_SpaceFolderLookup = std::move(lookup);
}

QString CFSRuleEngine::spaceFolder(quint32 spaceID) const
{
    if (m_SpaceFolderLookup)
        return m_SpaceFolderLookup(spaceID);
    // The path stays empty unless the controller fills it, and the callers take an empty folder
    // for an unknown space.
    QString path;
    CSingleton<CExternalSpaceController>::instance()->getSpacePathForSpace(spaceID, path);
    return path;
}

// A folder moved in is reported as one item, so its contents have to be read from disk. Each
// folder and file found gets a creation job unless its place is already listed, and the folder
// itself gets one even when it was not walked. runEngine calls this before the new folders are
// sorted.
void CFSRuleEngine::scanMovedInDirectory()
{
    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    qvExceptionGuard(__FUNCTION__, "scanMovedInDirectory", "Unkown exception.", [&]() {
        // What the lists already hold, so that nothing is created twice (one look-up per entry).
        QSet<QString> knownDirectories;
        QSet<QString> knownFiles;
        for (const CArchiveJob *job : qAsConst(m_CreateDirectoryJobs))
            knownDirectories.insert(placeKey(job));
        for (const CArchiveJob *job : qAsConst(m_CreateFileJobs))
            knownFiles.insert(placeKey(job));
        CFSOperations fsOperations;
        while (!m_MovedInDirectoryJobs.isEmpty()) {
            // The moved-in job is not emitted itself: a plain creation takes its place below, and
            // the pointer releases it at the end of each round, also when an exception cuts the
            // round short.
            std::unique_ptr<CArchiveJob, IGuardedEmit::Releaser> job(m_MovedInDirectoryJobs.takeFirst());
            const quint32 space = job->m_SpaceID;
            const QString root = spaceFolder(space);
            const QString folder = CPathOperations::makeAbsolutePath(root, job->getTargetPath(), false);
            const QString directory = folder + job->getTargetName();
            dirs.clear();
            files.clear();
            QV_LOG_DEBUG << directory;
            // exists() follows links and is false for one whose target is missing, so isSymLink()
            // is asked too; such a link still stands here and is not gone.
            if (!root.isEmpty() && !QFileInfo(directory).exists() && !QFileInfo(directory).isSymLink()) {
                // Renamed or removed again before this walk: nothing to read here, its next place
                // (if any) comes with a report of its own.
                QV_LOG_DEBUG << "moved-in directory gone before it was walked:" << directory;
            } else if (root.isEmpty() || !isInsideFolder(root, directory)) {
                // An unknown space or a path outside it: nothing on disk is read, the folder itself
                // is still made known.
                QV_LOG_WARNING << "moved-in directory outside its space, not walked:" << directory;
            } else {
                CFSFilter *filter = CFileSystemFilter::instance()->getSpaceFilter(space);
                // Links are left out, so the walk files no job for them, while hidden and system
                // entries are taken like others.
                const QDir::Filters entries = QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden
                    | QDir::System | QDir::NoDotAndDotDot;
                CDirIterator iterator(directory, entries, QDirIterator::Subdirectories, filter, root,
                    CFSFilterTypes::ModuleScanner);
                iterator.dirIterate(dirs, files, false, true);
            }
            auto add = [&](const QFileInfo &entry, bool isDir) {
                const QString relative
                    = CPathOperations::makeSpaceRelativePath(root, entry.absolutePath(), false, true);
                const QString name = entry.fileName();
                // Linux file systems rarely report a birth time; the scanner uses the modification time too.
                const QDateTime born = entry.birthTime();
                const QDateTime created = (born.isValid() ? born : entry.lastModified()).toUTC();
                // The id stays 0 if getFSID does not set it, and 0 counts as no id when jobs are
                // ordered.
                unsigned long long fsid = 0;
                fsOperations.getFSID(entry.absolutePath() + QLatin1Char('/') + name, fsid);
                const QString key = relative + QLatin1Char('\n') + name;
                QSet<QString> &known = isDir ? knownDirectories : knownFiles;
                // An item may have been reported on its own in the same cycle; the first job for a
                // place stands.
                if (known.contains(key))
                    return;
                known.insert(key);
                CArchiveJob *made = isDir
                    ? CArchiveJob::mkCreateDirectoryJob(space, fsid, cCreator, relative, name, created)
                    : CArchiveJob::mkCreateFileJob(space, fsid, cCreator, relative, name, created, -1);
                QV_LOG_DEBUG << made->toString();
                (isDir ? m_CreateDirectoryJobs : m_CreateFileJobs).append(made);
            };
            // No order is needed here, as sortCreateDirectoryJobs later puts parents before their
            // children.
            for (const QFileInfo &entry : qAsConst(dirs))
                add(entry, true);
            for (const QFileInfo &entry : qAsConst(files))
                add(entry, false);
            // The plain creation takes over the id and time of the moved-in job. Its place is
            // noted so that the walk of a folder above it, if that was moved in too, does not
            // create it a second time.
            CArchiveJob *itself = CArchiveJob::mkCreateDirectoryJob(space, job->getTargetFSID(), cCreator,
                job->getTargetPath(), job->getTargetName(), job->m_Created);
            QV_LOG_DEBUG << itself->toString();
            knownDirectories.insert(placeKey(itself));
            m_CreateDirectoryJobs.prepend(itself);
        }
    });
}

/*
 * Keeps the program's folders, file paths and start-up values in one process-wide object, made at
 * the first QV2GlobalData() call. Construction runs init(), which settles the resources folder,
 * then the user folder and whether it can be used, then the start-up settings, and last the cached
 * paths. Most path getters go through pathGetter(), which gives the relative name, the cached path
 * or a newly composed one, and can make the folder. When the user folder is refused, init() ends
 * early with those caches empty. Values worked out on first use, such as the version and the
 * install type, are guarded by m_Mutex.
 */
#include "CGlobalData.h"

#include "CIniFileSettings.h"
#include "CVersionNumber.h"
#include "CXMLStartupReaderWriter.h"
#include "IniFileText.h"
#include "cryptography/CCompressionSettings.h"
#include "fsapi/COwnerOnlyFile.h"
#include "fsapi/CWholeFile.h"
#include "system/CFolderDecoration.h"
#include "system/IPlatformPaths.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CLocalSocketGuard.h"
#include "threading/LogMessageTemplate.h"

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

// Folders and files of the user folder.
const char *const C_LOGS_FOLDER = "logs/";
const QString C_LOG_BACKUP_FOLDER = QStringLiteral("logs_backup/");
const char *const C_LOGS_FOLDER_SEND = "logsForSend/";
const char *const C_TEMP_FOLDER = "temp/";
const char *const C_PID_FOLDER = "pid/";
const char *const C_TEMP_UPDATE = "update/";
const char *const C_OUT_FOLDER = "transferOut/";
const char *const C_IN_FOLDER = "transferIn/";
// %1 takes the space ID: space 7 gives "transferOut/7/".
const char *const C_PREPARED_TRANSFER_OUT_FOLDER = "transferOut/%1/";
const char *const C_PREPARED_TRANSFER_IN_FOLDER = "transferIn/%1/";
const char *const C_SAK_FOLDER = "server_access_keys/";
const char *const C_REMOTE_SAK_FOLDER = "remote_server_access_keys/";
const char *const C_DEFAULT_PSS_FOLDER = "pss/";
const char *const C_DEFAULT_MEDIA_FOLDER = "media/";
const char *const C_DEFAULT_RULEENGINE_BINARY_DATA_FILE = "data.bin";
const char *const C_MYSQL_FOLDER = "mysql/";
const char *const C_MYSQL_DATA_PATH = "mysql/data/";
const char *const C_MYSQL_QV2_DATA_FOLDER = "mysql/data/qv2/";
const char *const C_MYSQL_DB_BACKUP_PATH = "dbBackup/";
const char *const C_MYSQL_INI_FILE = "qvstart.ini";
const char *const C_MYSQL_DATABASE_SERVER_LOG_FILE_PATH = "mysql/data/Quorvex2DataBase.err";
const char *const C_MYSQL_PID_FILE_PATH = "mysql/data/Quorvex2Database.pid";
const char *const C_MYSQL_RECOVER_FILE_PATH = "mysql/data/recovery-progress";
const char *const C_MYSQL_REPAIR_FILE_PATH = "mysql/data/pbxt/repair-pending";
const char *const C_OLD_VERSION_FILE = "LAST_VERSION";
const char *const C_RESTORE_DB_FILE = "RESTORE_DB";
const char *const C_DEFAULT_SAK_NAME_PREFIX = "Default_";
const char *const C_STARTUP_FILE = "startUp.xml";
const char *const C_STARTUP_BACKUP_FILE = "startUp.xml.old";
const QString C_SOCKETAPI_FOLDER = QStringLiteral("api");

// Files of the resources folder.
const char *const C_DEFAULT_RULEENGINE_CONFIG = "engine/";
const char *const C_DEFAULT_RULEENGINE_CONSTRUCTS_FILE = "engine/constructs.clp";
const char *const C_DEFAULT_RULEENGINE_RULES_FILE = "engine/rules.clp";
const char *const C_DEFAULT_RULEENGINE_BINARY_B64_COMPRESSED_DATA_FILE = "engine/data.b64c";
const char *const C_DEFAULT_FS_FILETYPES_FOLDER = "fsConfig/fileTypes/";
const char *const C_DEFAULT_FS_FILETYPES_FILE = "fsConfig/fileTypes/default.ini";
const char *const C_COMPRESSION_FILTER_FILE = "compFilters.txt";
const char *const C_ONE2ONE_SUPPORT_TOOL = "one2one/QuorvexRemoteSupport.exe";
const char *const C_MYSQL_PATH_TO_BIN = "mysql/bin/";
const char *const C_MYSQL_PATH_TO_SHARE = "mysql/share/";
const char *const C_MYSQL_PATH_TO_LIB = "mysql/lib/";
const char *const C_MYSQL_CLIENT_LIB = "libmysqlclient_r";
const char *const C_MYSQL_DATA_TEMPLATE_ZIP = "mysql/data_template.zip";
const char *const C_STYLESHEET_FILE = "mac_ZEKR.css";
const char *const C_VERSION_FILE = "VERSION";
const char *const C_QV_APPLICATION_ICON_NAME = "quorvex.icns";
const char *const C_QV_MAC_FOLDER_ICON_NAME = "folderMac.icns";
const char *const C_QV_MAC_FOLDER_READONLY_ICON_NAME = "folderMacReadOnly.icns";
const char *const C_QV_MAC_FOLDER_META_ICON_NAME = "folderMacMeta.icns";
const char *const C_PORTABLE_APPS_MARKER = "PORTABLE_APPS";
const char *const C_USB_MARKER = "USB";
const char *const C_DISTRIBUTOR_FILE = "DISTRIBUTOR";
const char *const C_INSTALL_TYPE_FILE = "%1INSTALLTYPE";
// Counted from the resources folder: two levels up, then "Data/".
const char *const C_PORTABLE_USER_FOLDER = "../../Data/";

// Media files.
const char *const C_BANNERMAIN = "BannerQVMain.png";
const char *const C_BANNERHTMLMAIN = "BannerQVMain.html";
const char *const C_BANNERWIZARD = "BannerQVWizard.png";
const char *const C_BANNERHTMLWIZARD = "BannerQVWizard.html";

// The daemon's folders: a private runtime folder and the user's job folder.
const char *const C_QUORVEX_RUNTIME_FOLDER = "quorvex/";
const char *const C_FALLBACK_RUNTIME_FOLDER = "run/";
// A file in the user folder that keeps the name of a runtime folder in /tmp, so that the next run
// can find it again.
const char *const C_FALLBACK_RUNTIME_RECORD = "runtime_folder";
// Begins with a slash because it is appended to the home path, which comes without one at its end.
const char *const C_LAUNCHDAEMON_FOLDER = "/.config/quorvex/jobs/";
const char *const C_FSEVENTSDAEMON_TOUCHFILE = "fsdaemonTouch";
const char *const C_FSEVENTSDAEMON_PID_FILENAME = "fsd.pid";
const char *const C_FSEVENTSDAEMON_PLIST_FILE = "com.quorvex.fseventsdaemon.plist";

// Space-relative names.
const char *const C_DEFAULT_XCHANGE_FOLDER = ".quorvex/";
const char *const C_DEFAULT_XCHANGE_OUT = ".xchgOut/";
const char *const C_DEFAULT_XCHANGE_IN = ".xchgIn/";
const char *const C_DEFAULT_SPACECOOKIE_FILE = ".quorvex.spacecookie";

using IniFileText::L;

// Creates a folder with its missing parents, the user's alone whatever the umask; a failure is
// not reported, the caller gets its path all the same.
void ensureFolder(const QString &path)
{
    // A folder that is already there is left as it is, its mode included; only a missing one is
    // made.
    if (!QFileInfo(path).isDir())
        CFolderTrust::makeFolders(QFileInfo(path).absoluteFilePath());
}

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Stored with release and read with acquire: a thread that sees the pointer also sees the finished
// object behind it.
QAtomicPointer<CGlobalData> s_Instance;

} // namespace

namespace {

// What the platform layer's launcher and folder decoration read of the global data.
class CGlobalDataPlatformPaths : public IPlatformPaths
{
public:
    QString pidFolder() const override { return QV2GlobalData()->localPidFolder(true); }
    QString instanceChannelFolder() const override
    {
        return QV2GlobalData()->getQuorvexApplicationSupportFolder();
    }
    QString folderIconFile(int kind) const override
    {
        CGlobalData *data = QV2GlobalData();
        switch (kind) {
        case CFolderDecoration::eSpaceFolder:
            return data->getMacFolderIconPath();
        case CFolderDecoration::eReadOnlyFolder:
            return data->getMacFolderReadOnlyIconPath();
        case CFolderDecoration::eMetaFolder:
            return data->getMacFolderMetaIconPath();
        case CFolderDecoration::eApplicationIcon:
            return data->getApplicationIconPath();
        // A kind without an icon file gives an empty path.
        default:
            return QString();
        }
    }
};

// Its address is handed to the platform layer and must stay valid, hence the namespace scope. It
// holds no paths of its own; each call asks the global data at that moment.
const CGlobalDataPlatformPaths s_PlatformPaths;

} // namespace

CGlobalData *QV2GlobalData()
{
    return CGlobalData::QV2InternalData();
}

// The first look needs no lock. Threads that find nothing queue at the mutex and look again, since
// the one before them may have made the object meanwhile; without the second look each of them
// would make its own.
CGlobalData *CGlobalData::QV2InternalData()
{
    CGlobalData *instance = s_Instance.loadAcquire();
    if (instance)
        return instance;
    static QMutex creationMutex;
    QMutexLocker locker(&creationMutex);
    instance = s_Instance.loadAcquire();
    if (!instance) {
        // While this constructor runs the pointer is still null and the creation mutex is held, so
        // nothing it calls may go through QV2GlobalData(): the thread would wait for itself.
        instance = new CGlobalData();
        // Before anyone sees the object: whoever finds it finds the default too.
        CCompressionSettings::setDefaultFilterFile(instance->localCompressionFilterFile(true));
        IPlatformPaths::handIn(&s_PlatformPaths);
        // The last step, because from here on other threads take the object without the lock.
        s_Instance.storeRelease(instance);
    }
    return instance;
}

CGlobalData::CGlobalData(const CGlobalDataOptions &options)
    : m_StartupReaderWriter(nullptr)
    , m_PortableApps(false)
    , m_RemovableDevice(false)
    , m_RegServerDeviceID(0)
    , m_RegServerUserID(0)
    , m_UpdateAvailable(0)
    , m_StartUpXmlLoaded(false)
    , m_AccountActive(true)
    , m_PasswordWrong(false)
    , m_PasswordRetryCount(0)
{
    // Filled before init(), whose workingDirectory() call returns a folder set here and falls back
    // to the default only for an empty one. The slash is needed since file names are appended
    // directly.
    if (!options.resourcesDirectory.isEmpty())
        m_ResourcesFolder = withTrailingSlash(options.resourcesDirectory);
    init();
}

CGlobalData::~CGlobalData()
{
    // The reader belongs to its singleton; the pointer is dropped, not deleted.
    m_StartupReaderWriter = nullptr;
}

void CGlobalData::init()
{
    m_StartupReaderWriter = CSingleton<CXMLStartupReaderWriter>::instance();

    m_ResourcesFolder = workingDirectory();

    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    settings->setInstallationPath(m_ResourcesFolder);
    settings->flushSettings();

    // The marker files count by being there, their content is not read. A portable installation is
    // a removable one too, so code that does not care about the difference asks m_RemovableDevice
    // alone.
    m_PortableApps = QFileInfo(m_ResourcesFolder + L(C_PORTABLE_APPS_MARKER)).exists();
    m_RemovableDevice = m_PortableApps || QFileInfo(m_ResourcesFolder + L(C_USB_MARKER)).exists();

    QV_LOG_DEBUG << "getLinuxInstallType" << getLinuxInstallType();

    // Needs both flags from above: while m_UserFolder is empty, getUserAppPath() chooses the
    // folder by them, and afterwards it returns what is stored here.
    m_UserFolder = getUserAppPath();
    // The user folder holds the account's keys, the start-up file, the query-server files and the
    // database server: the user's alone, also when an earlier version or a umask made it otherwise
    // (a stick's file system may keep no owners or modes: left as it is). One of another user is not
    // touched at all: the programs end before they use it.
    if (!m_RemovableDevice) {
        const CFolderTrust::SOwnTree tree
            = CFolderTrust::keepOwnTree(m_UserFolder, m_UserFolder + L(C_MYSQL_DATA_PATH));
        if (tree.refusal.refused()) {
            // Kept for userFolderRefusalText(). The return leaves the start-up file unread and
            // creates none of the working folders below.
            m_UserFolderRefusal = tree.refusal;
            return;
        }
        if (tree.mended > 0)
            QV_LOG_WARNING.noquote() << "the user folder" << m_UserFolder
                                     << "was open to other users:" << tree.mended
                                     << "of its folders and files made the user's alone, the first"
                                     << tree.firstMended;
        if (tree.linked > 0)
            QV_LOG_WARNING.noquote() << "the user folder" << m_UserFolder << "holds" << tree.linked
                                     << "files that another name (a hard link) leads to as well, left as"
                                     << "they are and not believed, the first" << tree.firstLinked;
        if (tree.unmended > 0)
            QV_LOG_WARNING.noquote() << "the user folder" << m_UserFolder
                                     << "is open to other users:" << tree.unmended
                                     << "of its folders and files keep their mode:"
                                     << qt_error_string(tree.error);
    }
    settings->setBackupKeyFolder(m_UserFolder);

    // Both names must be set before loadStartupSettings() below, which reads the start-up values.
    m_StartupReaderWriter->setFileName(m_UserFolder + L(C_STARTUP_FILE));
    m_StartupReaderWriter->setBackupFileName(m_UserFolder + L(C_STARTUP_BACKUP_FILE));

    loadStartupSettings();

    // The DISTRIBUTOR file is asked only when no code is known after the start-up settings. This
    // must come before the media folder is composed below, as the code is part of that path.
    if (getDistributor().isEmpty())
        initDistributor();

    // Later steps read what earlier ones stored; the order is deliberate.
    m_TransferOutFolder = localTransferOutFolder(true);
    m_TransferInFolder = localTransferInFolder(true);
    m_PSSFileFolder = localPSSFileFolder(true);
    m_CompressionFilterFile = localCompressionFilterFile(true);
    m_RuleEngineConfigFolder = localRuleEngineConfigFolder(true);
    m_RuleEngineConstructsFile = localRuleEngineConstructsFile(true);
    m_RuleEngineRulesFile = localRuleEngineRulesFile(true);
    m_RuleEngineBinaryDataFile = localRuleEngineBinaryDataFile(true);
    m_RuleEngineBinaryB64CompressedDataFile = localRuleEngineBinaryB64CompressedDataFile(true);
    m_LogsFolder = localLogsFolder(true);
    m_TempFolder = localTempFolder(true);
    m_LogsForSendFolder = localLogsForSend(true);
    m_One2OneTool = localOne2OneTool(true);
    // Builds on getMysqlFolderUser(), which still composes its path here because m_MysqlFolder is
    // filled a few steps later; the result is the same.
    m_MysqlIniFile = getMysqlIniFileName(true);
    m_MysqlDataPath = getMysqlDataPathUser(true);
    m_MysqlDBBackupPath = getMysqlDBBackupPath(true);
    m_MysqlFolder = getMysqlFolderUser(true);
    m_MysqlQV2DataFolder = getMysqlQV2DataFolderUser(true);
    m_MediaFileFolder = localMediaFileFolder(true);
    getMD5MediaHashes(false);
    m_DefaultFsFileTypesFolder = getDefaultFsFileTypesFolder(true);
    m_DefaultFsFileTypesFile = getDefaultFsFileTypesFile(true);

    m_VersionLimits = QList<int>() << -1 << 10 << 5 << 3 << 1;
}

// ---- Base folders ------------------------------------------------------------

QString CGlobalData::defaultResourcesDirectory()
{
    return CIniFileSettings::defaultResourcesDirectory();
}

QString CGlobalData::workingDirectory() const
{
    if (!m_ResourcesFolder.isEmpty())
        return m_ResourcesFolder;
    return defaultResourcesDirectory();
}

// For a program in "/opt/app/bin" this gives "/opt/app/": cleanPath() takes out the ".." and the
// closing slash, and the slash is put back afterwards.
QString CGlobalData::installDir() const
{
    // The self-contained folder holding bin/ and Resources/.
    return withTrailingSlash(QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../")).absolutePath()));
}

// The stored folder wins; before it is set, the two device flags choose between the stick and the
// home folder. Although const, the call can create the home variant on disk.
QString CGlobalData::getUserAppPath() const
{
    if (!m_UserFolder.isEmpty())
        return m_UserFolder;
    if (m_RemovableDevice) {
        // The dots stay in the path: resources in "/media/stick/App/qv/" give
        // "/media/stick/App/qv/../../Data/", which names "/media/stick/Data/".
        if (m_PortableApps)
            return m_ResourcesFolder + L(C_PORTABLE_USER_FOLDER);
        return m_ResourcesFolder;
    }
    const QString path = QDir(QDir::homePath()).absolutePath() + QStringLiteral("/.qv2/");
    if (!QFileInfo(path).isDir()) {
        // The user folder holds account data: private to the user from its start.
        CFolderTrust::makeFolders(path);
    }
    return path;
}

// Empty when nothing was refused. In the text for moved entries both values go in through a single
// arg() call, so a "%2" that happens to be part of a path is left alone; chained calls would
// replace it.
QString CGlobalData::userFolderRefusalText() const
{
    if (!isUserFolderRefused())
        return QString();
    // Nothing to move aside there: the user's own entries were renamed in a folder left open.
    if (m_UserFolderRefusal.verdict == CFolderTrust::eMoved)
        return QCoreApplication::translate("CGlobalData",
            "%1 Nothing was changed. Put it back where it belongs, close the folder to other users with "
            "\"chmod 700 %2\" and start Quorvex again.")
            .arg(CFolderTrust::explain(m_UserFolderRefusal),
                CFolderTrust::shownPath(m_UserFolderRefusal.openFolder));
    return QCoreApplication::translate("CGlobalData",
        "%1 Quorvex does not start with a user folder that another user could have made or changed. "
        "Please move it aside and start Quorvex again.")
        .arg(CFolderTrust::explain(m_UserFolderRefusal));
}

QString CGlobalData::dataDirectory() const
{
    return getUserAppPath();
}

QString CGlobalData::getQuorvexApplicationSupportFolder() const
{
    // The session's runtime folder comes first: "/run/user/1000" gives "/run/user/1000/quorvex/".
    // That path is only composed here, not created.
    const QString runtime = getEnvironment(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty())
        return withTrailingSlash(runtime) + L(C_QUORVEX_RUNTIME_FOLDER);
    return fallbackRuntimeFolder();
}

QString CGlobalData::fallbackRuntimeFolder() const
{
    // A fixed name in /tmp is another user's for the taking: whoever makes it first owns it, and
    // we could only refuse it. The user folder is ours alone; failing that, a unique name.
    const QString user = getUserAppPath();
    const QString inside = withTrailingSlash(user) + L(C_FALLBACK_RUNTIME_FOLDER);
    // Sockets are made in this folder and their addresses hold a limited number of bytes, so the
    // encoded length counts, not the number of characters: an umlaut takes two bytes in UTF-8.
    // Room for the socket's own name is added. A removable device is left out since its file
    // system may keep no owners or modes.
    if (!m_RemovableDevice && QDir::isAbsolutePath(inside)
        && QFile::encodeName(inside).size() + cSocketNameRoomBytes <= cMaxSocketPathBytes)
        return inside;

    // Held until the end, so that two threads asking at once do not make two folders.
    QMutexLocker locker(&m_Mutex);
    // The remembered choice belongs to one user folder; with another one the search starts again.
    if (m_FallbackRuntimeFor == user && !m_FallbackRuntimeFolder.isEmpty())
        return m_FallbackRuntimeFolder;
    // The effective user ID keeps users apart: for user 1000 the names begin with
    // "/tmp/quorvex-1000-".
    const QString prefix = QStringLiteral("/tmp/quorvex-%1-").arg(geteuid());
    const QString record = withTrailingSlash(user) + L(C_FALLBACK_RUNTIME_RECORD);
    QString chosen;
    QFile recorded(record);
    if (recorded.open(QIODevice::ReadOnly)) {
        // The name an earlier run made, while it is still a folder of ours alone.
        const QString name = QString::fromUtf8(recorded.read(4096)).trimmed();
        QString reason;
        // The recorded name is only a hint. It must carry this user's prefix and six more
        // characters, as many as mkdtemp() fills in, and the folder must still be private:
        // "/tmp/quorvex-1000-aB3dE9" can pass, the same name one letter shorter cannot. /tmp may
        // have been emptied since, and the name may by now be somebody else's.
        if (name.startsWith(prefix) && name.size() == prefix.size() + 6
            && CLocalSocketGuard::isPrivateFolder(name, &reason))
            chosen = withTrailingSlash(name);
        else if (!name.isEmpty())
            QV_LOG_WARNING << "the runtime folder of an earlier run is not used again:" << name.left(200)
                           << reason;
    }
    if (chosen.isEmpty()) {
        // mkdtemp() needs six X at the end and replaces them in place, so the array holds the real
        // name afterwards. The folder is created under a name nobody had, open to its owner only.
        QByteArray pattern = QFile::encodeName(prefix) + "XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            QV_LOG_WARNING << "cannot make a runtime folder in /tmp:" << qt_error_string(errno);
            // Nothing is remembered in this case, so the next call tries again.
            return inside;
        }
        chosen = withTrailingSlash(QFile::decodeName(pattern));
        // The name is recorded without a closing slash, as the length test above expects. A failed
        // write costs only the reuse: this run goes on with the folder, the next one makes
        // another.
        const CWholeFile::TResult kept = CWholeFile::write(record, pattern + '\n', CWholeFile::eOwnerOnly);
        if (!kept)
            QV_LOG_WARNING << "cannot keep the runtime folder's name in" << record << kept.reason;
        else
            QV_LOG_DEBUG << "runtime folder" << chosen << "(the user folder is too deep for socket paths)";
    }
    m_FallbackRuntimeFor = user;
    m_FallbackRuntimeFolder = chosen;
    return chosen;
}

QString CGlobalData::getLaunchDaemonFolder() const
{
    return QDir::homePath() + L(C_LAUNCHDAEMON_FOLDER);
}

bool CGlobalData::runsOnRemovableDevice() const
{
    return m_RemovableDevice;
}

QString CGlobalData::userBase() const
{
    return getUserAppPath();
}

QString CGlobalData::resourcesBase() const
{
    return workingDirectory();
}

// ---- Paths in the user folder ---------------------------------------------------

namespace {

// A path getter: relative part for false; for true the cache when filled,
// otherwise the composed path. `create` makes the folder on absolute calls.
QString pathGetter(
    const QString &cache, const QString &base, const QString &relative, bool absolute, bool create)
{
    // The relative form touches nothing on disk, whatever `create` says.
    if (!absolute)
        return relative;
    // A filled cache is a whole path, and base and relative part are then ignored. Otherwise they
    // are simply joined: "/home/anna/.qv2/" and "logs/" give "/home/anna/.qv2/logs/", which is why
    // each base must end in a slash.
    const QString path = cache.isEmpty() ? base + relative : cache;
    // Asked on each absolute call, not just the first, so a folder removed while the program runs
    // comes back the next time its path is needed.
    if (create)
        ensureFolder(path);
    return path;
}

} // namespace

QString CGlobalData::localLogsFolder(bool absolute) const
{
    return pathGetter(m_LogsFolder, userBase(), L(C_LOGS_FOLDER), absolute, true);
}

QString CGlobalData::getLogsBackupFolder(bool absolute) const
{
    // An empty cache argument means that the path is composed anew on each call.
    return pathGetter(QString(), userBase(), C_LOG_BACKUP_FOLDER, absolute, true);
}

QString CGlobalData::localLogsForSend(bool absolute) const
{
    return pathGetter(m_LogsForSendFolder, userBase(), L(C_LOGS_FOLDER_SEND), absolute, true);
}

QString CGlobalData::localTempFolder(bool absolute) const
{
    return pathGetter(m_TempFolder, userBase(), L(C_TEMP_FOLDER), absolute, true);
}

QString CGlobalData::localPidFolder(bool absolute) const
{
    return pathGetter(QString(), userBase(), L(C_PID_FOLDER), absolute, true);
}

QString CGlobalData::getPath2TempUpdate(bool) const
{
    // The parameter is ignored: the result is absolute and the folder is made in either case.
    return pathGetter(QString(), userBase(), L(C_TEMP_UPDATE), true, true);
}

QString CGlobalData::localTransferOutFolder(bool absolute) const
{
    // Created only when composed, that is at construction.
    return pathGetter(
        m_TransferOutFolder, userBase(), L(C_OUT_FOLDER), absolute, m_TransferOutFolder.isEmpty());
}

QString CGlobalData::localTransferInFolder(bool absolute) const
{
    // The same rule as for the outgoing folder: once the path is cached, this getter no longer
    // makes the folder. The getters for a single space do, together with missing parents.
    return pathGetter(m_TransferInFolder, userBase(), L(C_IN_FOLDER), absolute, m_TransferInFolder.isEmpty());
}

QString CGlobalData::getLocalTransferOutFolder(quint32 spaceID, bool absolute) const
{
    // The space ID goes into the relative part, so the relative form names the space's own folder
    // as well.
    return pathGetter(QString(), userBase(), L(C_PREPARED_TRANSFER_OUT_FOLDER).arg(spaceID), absolute, true);
}

QString CGlobalData::getLocalTransferInFolder(quint32 spaceID, bool absolute) const
{
    return pathGetter(QString(), userBase(), L(C_PREPARED_TRANSFER_IN_FOLDER).arg(spaceID), absolute, true);
}

QString CGlobalData::getLocalSAKFileFolder(bool absolute) const
{
    return pathGetter(QString(), userBase(), L(C_SAK_FOLDER), absolute, true);
}

QString CGlobalData::getLocalRemoteSAKFileFolder(bool absolute) const
{
    if (!absolute)
        return L(C_REMOTE_SAK_FOLDER);
    const QString path = userBase() + L(C_REMOTE_SAK_FOLDER);
    // The readme is written only when the folder is made; deleted on its own, it does not come
    // back.
    if (!QFileInfo(path).isDir()) {
        CFolderTrust::makeFolders(path);
        QFile readme(path + QStringLiteral("README.TXT"));
        // A readme that cannot be opened is passed over, the caller gets the folder's path all the
        // same.
        if (COwnerOnlyFile::open(readme, QIODevice::WriteOnly)) {
            readme.write(QCoreApplication::translate("CGlobalData",
                "Finger weg sonst Finger ab! Hier was Loeschen steht unter "
                "Todesstrafe und wird im Support ausgelacht!!!")
                             .toLatin1());
            readme.close();
        }
    }
    return path;
}

QString CGlobalData::localPSSFileFolder(bool absolute) const
{
    return pathGetter(m_PSSFileFolder, userBase(), L(C_DEFAULT_PSS_FOLDER), absolute, true);
}

QString CGlobalData::localMediaFileFolder(bool absolute) const
{
    // The distributor code is a folder name here, "media/LEER/" for the fallback code;
    // initDistributor() checks a code read from the file for that reason.
    return pathGetter(m_MediaFileFolder, userBase(),
        L(C_DEFAULT_MEDIA_FOLDER) + getDistributor() + QLatin1Char('/'), absolute, true);
}

QString CGlobalData::localRuleEngineBinaryDataFile(bool absolute) const
{
    // `create` must be false for a file: ensureFolder() would make a folder under the file's name.
    return pathGetter(
        m_RuleEngineBinaryDataFile, userBase(), L(C_DEFAULT_RULEENGINE_BINARY_DATA_FILE), absolute, false);
}

QString CGlobalData::getMysqlFolderUser(bool absolute) const
{
    // Names the folder without making it. The same holds for the data folders below it, while the
    // backup folder of the database is made on request.
    return pathGetter(m_MysqlFolder, userBase(), L(C_MYSQL_FOLDER), absolute, false);
}

QString CGlobalData::getMysqlDataPathUser(bool absolute) const
{
    return pathGetter(m_MysqlDataPath, userBase(), L(C_MYSQL_DATA_PATH), absolute, false);
}

QString CGlobalData::getMysqlQV2DataFolderUser(bool absolute) const
{
    return pathGetter(m_MysqlQV2DataFolder, userBase(), L(C_MYSQL_QV2_DATA_FOLDER), absolute, false);
}

QString CGlobalData::getMysqlDBBackupPath(bool absolute) const
{
    return pathGetter(m_MysqlDBBackupPath, userBase(), L(C_MYSQL_DB_BACKUP_PATH), absolute, true);
}

QString CGlobalData::getMysqlIniFileName(bool absolute) const
{
    // The relative form is the bare file name, without "mysql/"; only the absolute one includes
    // the folder.
    if (!absolute)
        return L(C_MYSQL_INI_FILE);
    return m_MysqlIniFile.isEmpty() ? getMysqlFolderUser(true) + L(C_MYSQL_INI_FILE) : m_MysqlIniFile;
}

QString CGlobalData::getMysqlDataBaseServerLogFilePath(bool absolute) const
{
    return pathGetter(QString(), userBase(), L(C_MYSQL_DATABASE_SERVER_LOG_FILE_PATH), absolute, false);
}

QString CGlobalData::getMysqlPIDFile(bool absolute) const
{
    return pathGetter(QString(), userBase(), L(C_MYSQL_PID_FILE_PATH), absolute, false);
}

QString CGlobalData::getMysqlRecoveryFile(bool absolute) const
{
    return pathGetter(QString(), userBase(), L(C_MYSQL_RECOVER_FILE_PATH), absolute, false);
}

QString CGlobalData::getMysqlRepairFile() const
{
    return userBase() + L(C_MYSQL_REPAIR_FILE_PATH);
}

QString CGlobalData::getOldVersionFile() const
{
    return userBase() + L(C_OLD_VERSION_FILE);
}

QString CGlobalData::getRestoreDBFile() const
{
    return userBase() + L(C_RESTORE_DB_FILE);
}

QString CGlobalData::getDefaultSAKName() const
{
    QMutexLocker locker(&m_Mutex);
    if (m_DefaultSAKName.isEmpty()) {
        // Composed once and then kept: for the user "anna" it is the key folder's path,
        // "Default_anna" and the extension of HTTP key files. Asking for it also makes the key
        // folder.
        m_DefaultSAKName = getLocalSAKFileFolder(true) + L(C_DEFAULT_SAK_NAME_PREFIX) + m_LocalUserName
            + getHttpSAKFileExtension();
    }
    return m_DefaultSAKName;
}

// ---- Paths in the resources folder ------------------------------------------------

QString CGlobalData::localRuleEngineConfigFolder(bool absolute) const
{
    // Paths in the resources folder are only named: the getters of this group pass false for
    // `create`, so a missing file or folder shows up where it is used.
    return pathGetter(
        m_RuleEngineConfigFolder, resourcesBase(), L(C_DEFAULT_RULEENGINE_CONFIG), absolute, false);
}

QString CGlobalData::localRuleEngineConstructsFile(bool absolute) const
{
    return pathGetter(m_RuleEngineConstructsFile, resourcesBase(), L(C_DEFAULT_RULEENGINE_CONSTRUCTS_FILE),
        absolute, false);
}

QString CGlobalData::localRuleEngineRulesFile(bool absolute) const
{
    return pathGetter(
        m_RuleEngineRulesFile, resourcesBase(), L(C_DEFAULT_RULEENGINE_RULES_FILE), absolute, false);
}

QString CGlobalData::localRuleEngineBinaryB64CompressedDataFile(bool absolute) const
{
    return pathGetter(m_RuleEngineBinaryB64CompressedDataFile, resourcesBase(),
        L(C_DEFAULT_RULEENGINE_BINARY_B64_COMPRESSED_DATA_FILE), absolute, false);
}

QString CGlobalData::getDefaultFsFileTypesFolder(bool absolute) const
{
    return pathGetter(
        m_DefaultFsFileTypesFolder, resourcesBase(), L(C_DEFAULT_FS_FILETYPES_FOLDER), absolute, false);
}

QString CGlobalData::getDefaultFsFileTypesFile(bool absolute) const
{
    return pathGetter(
        m_DefaultFsFileTypesFile, resourcesBase(), L(C_DEFAULT_FS_FILETYPES_FILE), absolute, false);
}

QString CGlobalData::localCompressionFilterFile(bool absolute) const
{
    // Also called by QV2InternalData() on the new object before it is published, to hand out the
    // default filter file.
    return pathGetter(
        m_CompressionFilterFile, resourcesBase(), L(C_COMPRESSION_FILTER_FILE), absolute, false);
}

QString CGlobalData::localOne2OneTool(bool absolute) const
{
    return pathGetter(m_One2OneTool, resourcesBase(), L(C_ONE2ONE_SUPPORT_TOOL), absolute, false);
}

QString CGlobalData::getMysqlPathToBin(bool absolute) const
{
    return pathGetter(QString(), resourcesBase(), L(C_MYSQL_PATH_TO_BIN), absolute, false);
}

QString CGlobalData::getMysqlPathToShare(bool absolute) const
{
    return pathGetter(QString(), resourcesBase(), L(C_MYSQL_PATH_TO_SHARE), absolute, false);
}

QString CGlobalData::getMysqlClientLib(bool absolute) const
{
    // As with the database's ini file, the relative form leaves out the folder, here "mysql/lib/".
    if (!absolute)
        return L(C_MYSQL_CLIENT_LIB);
    return resourcesBase() + L(C_MYSQL_PATH_TO_LIB) + L(C_MYSQL_CLIENT_LIB);
}

QString CGlobalData::getMysqlDataTemplateZip(bool absolute) const
{
    return pathGetter(QString(), resourcesBase(), L(C_MYSQL_DATA_TEMPLATE_ZIP), absolute, false);
}

QString CGlobalData::getStyleSheetFile(bool absolute) const
{
    return pathGetter(QString(), resourcesBase(), L(C_STYLESHEET_FILE), absolute, false);
}

QString CGlobalData::getVersionFile() const
{
    return resourcesBase() + L(C_VERSION_FILE);
}

QString CGlobalData::getApplicationIconPath() const
{
    return resourcesBase() + L(C_QV_APPLICATION_ICON_NAME);
}

QString CGlobalData::getMacFolderIconPath() const
{
    return resourcesBase() + L(C_QV_MAC_FOLDER_ICON_NAME);
}

QString CGlobalData::getMacFolderReadOnlyIconPath() const
{
    return resourcesBase() + L(C_QV_MAC_FOLDER_READONLY_ICON_NAME);
}

QString CGlobalData::getMacFolderMetaIconPath() const
{
    return resourcesBase() + L(C_QV_MAC_FOLDER_META_ICON_NAME);
}

// ---- Media, daemon and space-relative names ------------------------------------------

QString CGlobalData::getPathForBannerMain() const
{
    // Asking for a banner's path makes the media folder as a side effect; whether the picture is
    // in it is not tested.
    return localMediaFileFolder(true) + L(C_BANNERMAIN);
}

QString CGlobalData::getPathForHTMLMain() const
{
    return localMediaFileFolder(true) + L(C_BANNERHTMLMAIN);
}

QString CGlobalData::getPathForBannerWizard() const
{
    return localMediaFileFolder(true) + L(C_BANNERWIZARD);
}

QString CGlobalData::getPathForHTMLWizard() const
{
    return localMediaFileFolder(true) + L(C_BANNERHTMLWIZARD);
}

QString CGlobalData::getFSEventsDaemonTouchFile(bool absolute) const
{
    // The daemon's files lie in the runtime folder, not in the user folder's pid folder. The base
    // is worked out before pathGetter() looks at `absolute`, so even a relative call can settle on
    // a fallback runtime folder.
    return pathGetter(
        QString(), getQuorvexApplicationSupportFolder(), L(C_FSEVENTSDAEMON_TOUCHFILE), absolute, false);
}

QString CGlobalData::getFSEventsDaemonPidFile(bool absolute) const
{
    return pathGetter(
        QString(), getQuorvexApplicationSupportFolder(), L(C_FSEVENTSDAEMON_PID_FILENAME), absolute, false);
}

QString CGlobalData::getFSEventsDaemonPlistFile(bool absolute) const
{
    // The job folder hangs on the home folder, not on the user folder: it stays there when the
    // program runs from a stick.
    return pathGetter(QString(), getLaunchDaemonFolder(), L(C_FSEVENTSDAEMON_PLIST_FILE), absolute, false);
}

QString CGlobalData::localXChangeFolder() const
{
    return L(C_DEFAULT_XCHANGE_FOLDER);
}

QString CGlobalData::localXChangeOutFolder() const
{
    // Nested in the exchange folder: ".quorvex/.xchgOut/", to be appended to the folder of a
    // space.
    return localXChangeFolder() + L(C_DEFAULT_XCHANGE_OUT);
}

QString CGlobalData::localXChangeInFolder() const
{
    return localXChangeFolder() + L(C_DEFAULT_XCHANGE_IN);
}

QString CGlobalData::getDefaultSpaceCookieFilePath() const
{
    // The cookie lies directly in the exchange folder; with the name from the next getter it is
    // ".quorvex/.quorvex.spacecookie".
    return localXChangeFolder();
}

QString CGlobalData::getDefaultSpaceCookieFileName() const
{
    return L(C_DEFAULT_SPACECOOKIE_FILE);
}

// ---- Other paths ---------------------------------------------------------------------

QSet<QString> CGlobalData::getSocketApiConfigDirs() const
{
    // A set, because both bases can be the same folder: on a stick without the portable marker the
    // user folder is the resources folder, and "api" is then listed once.
    QSet<QString> dirs;
    dirs.insert(resourcesBase() + C_SOCKETAPI_FOLDER);
    dirs.insert(userBase() + C_SOCKETAPI_FOLDER);
    return dirs;
}

bool CGlobalData::localSpaceDefaultFolder(QString &folder, bool) const
{
    // The configured path is handed back even when the result is false, so the caller can tell
    // which folder is missing.
    folder = CSingleton<CIniFileSettings>::instance()->getDefaultSpacesPath();
    return QFileInfo(folder).isDir();
}

QString CGlobalData::getProgramVersion() const
{
    QMutexLocker locker(&m_Mutex);
    // The file is read at the first call. A failed read is kept as well, as "xxx", and later calls
    // do not try the file again.
    if (m_ProgramVersion.isEmpty()) {
        CVersionNumber version;
        if (version.readFromFile(getVersionFile(), QLatin1Char('.')))
            m_ProgramVersion = version.toString(QLatin1Char('.'));
        else
            m_ProgramVersion = QStringLiteral("xxx");
    }
    return m_ProgramVersion;
}

QString CGlobalData::getLinuxInstallType() const
{
    QMutexLocker locker(&m_Mutex);
    // Unlike the version, an empty result is not kept apart from "not read yet": without a usable
    // file each call looks for it again.
    if (m_InstallType.isEmpty()) {
        QFile file(L(C_INSTALL_TYPE_FILE).arg(resourcesBase()));
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            QByteArray content = file.readAll();
            // A zero byte ends the content: "deb", a zero byte and more text give "deb". Blanks
            // and line ends around it are trimmed afterwards.
            const int zero = content.indexOf('\0');
            if (zero >= 0)
                content.truncate(zero);
            m_InstallType = QString::fromLocal8Bit(content).trimmed();
        }
    }
    return m_InstallType;
}

void CGlobalData::initDistributor()
{
    QString code;
    QFile file(resourcesBase() + L(C_DISTRIBUTOR_FILE));
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        QByteArray content = file.readAll();
        const int zero = content.indexOf('\0');
        if (zero >= 0)
            content.truncate(zero);
        code = QString::fromLatin1(content).trimmed();
    }
    // One to five characters are accepted: "ab" goes on as "AB", while an empty, missing or
    // unreadable file and a code of six characters all end as "LEER".
    if (code.isEmpty() || code.size() > 5) {
        code = QStringLiteral("LEER");
    } else {
        // Upper case comes before the check, so the text that is checked is the text that is
        // stored.
        code = code.toUpper();
        // The length alone does not make a folder name: "../A" has four characters but would lead
        // out of the media folder.
        if (!isSafeDistributor(code)) {
            QV_LOG_CRITICAL << "refusing distributor code that is no plain folder name:" << code;
            code = QStringLiteral("LEER");
        }
    }
    // Taken only for the assignment; reading and checking the file work on local values and need
    // no lock.
    QMutexLocker locker(&m_Mutex);
    m_Distributor = code;
}

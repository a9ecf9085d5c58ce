/*
 * Keeps the program's options in an INI file and gives typed access to them. A constructor calls
 * open(), which picks the portable or the per-user file, has it examined and creates the store
 * m_Settings, in a temporary folder when the place is refused. Most getters and setters go through
 * value(), setValue() and remove(), which take m_Mutex and settle the key's form; methods that
 * need several steps as one take the lock themselves and use m_Settings directly. Secrets pass
 * through CSettingsSecret with the master pass phrase, and the backup key has a file of its own.
 */
#include "CIniFileSettings.h"

#include "CGlobalData.h"
#include "CSettingsSecret.h"
#include "fsapi/COwnerOnlyFile.h"
#include "fsapi/CWholeFile.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// These constants are set during static initialisation, so no settings object may be built before
// that. With no translator installed at that time, translate() returns the source text, which
// keeps the folder names independent of the user's language.
const QString CIniFileSettings::C_QUORVEX_APP_PATH
    = QCoreApplication::translate("CIniFileSettings", "Quorvex");
const QString CIniFileSettings::C_QUORVEX_USB_APPDATA_PATH
    = QCoreApplication::translate("CIniFileSettings", "QuorvexData");
const QString CIniFileSettings::C_GROUP_PROXY_SETTINGS = QStringLiteral("ProxySettings");
const QString CIniFileSettings::C_GROUP_PROXY_SETTINGS_HOST = QStringLiteral("Host");
const QString CIniFileSettings::C_GROUP_PROXY_SETTINGS_PASSW = QStringLiteral("PassW");
const QString CIniFileSettings::C_GROUP_PROXY_SETTINGS_PORT = QStringLiteral("Port");
const QString CIniFileSettings::C_GROUP_PROXY_SETTINGS_TYPE = QStringLiteral("Type");
const QString CIniFileSettings::C_GROUP_PROXY_SETTINGS_NAME = QStringLiteral("UserName");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS = QStringLiteral("UserProfile");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME = QStringLiteral("Firstname");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME = QStringLiteral("Lastname");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL = QStringLiteral("Email");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE = QStringLiteral("Phone");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE = QStringLiteral("Mobile");
const QString CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS = QStringLiteral("Miscellaneous");

namespace {

// A number option: its default when it is no number, kept within its bounds otherwise.
int boundedNumber(const QVariant &stored, int fallback, int low, int high)
{
    // With a fallback of 30 and bounds of 10 and 100, a stored 5 gives 10, 500 gives 100 and the
    // text "abc" gives 30. The fallback itself is not checked against the bounds.
    bool ok = false;
    const int number = stored.toInt(&ok);
    return ok ? qBound(low, number, high) : fallback;
}

// The same number as Qt::Checked: the options handled as int carry a check box state, and a
// missing key reads as ticked.
const int cCheckStateChecked = 2;
// Lower limit and default in one: getBlocksize() raises a missing or smaller value to it.
const quint64 cMinimumBlocksize = 256000;
const quint64 cDefaultTimeOut = 60000;
const quint32 cDefaultPorts = 3;
const int cMinimumPollIntervall = 60;

// The installation's build value of the master pass phrase: 35 bytes, the
// UTF-8 form of 32 characters. Files written by one installation are read by
// every other one, so it must not differ between installations.
const char cMasterPassPhrase[] = "Qv2\xC2\xB7"
                                 "Sync\xC2\xA7"
                                 "Depot\xC2\xA4"
                                 "Key-7f3a9c2e81b4d";

// The key store's block pass phrase: every key block of the key file is
// encrypted with it, so it too must be the same everywhere.
const char cKeyStoreBlockPassPhrase[] = "Qv2-KeyStore-Block#2010-7c";

// The build's password salt: ten lower-case ASCII letters, the same in every
// installation and at the registration server.
const char cPasswordSalt[] = "qvzekmdext";

// The public key block of the main registration server, as the build ships it.
const char cRegServerMasterKey[]
    = "-----BEGIN KVLM PUBLIC KEY BLOCK-----\r\n"
      "Version: 1.0\r\n"
      "\r\n"
      "AQD+/X8YsCN4uPeuaJqDMzqFZsZQM4gOVmj12PI12/e46BWIPBJnRkOAEanl/ncy9m+a1EuC8QsV\r\n"
      "JeUP8Vy7Ag+e0itbbZbRFSgjBLdAEBuZUnDb3oaMbVtGcseArPEUsh3qg1O7Obw3NXOZbakwBy59\r\n"
      "wqbKBsuiw6X2f1opOIwU6kh9XzyUnrCEaeTFSs4CkB58Rach1gxSPWnqmbhenX7ZvONoQoccHBlP\r\n"
      "v5X1U+Bl4zI9PTGmeyitSRwHxiFVLDQJ+S6VL2PpEuXrWb7KFUG50nv8olRYhz8kM2AhUl6ZBuv9\r\n"
      "qChxDQNZ++1MCo6dDQ6TuAcLUWQnfPHdws05+0xntCdRoNCuSlyCtXtghLl3lJpuF0NsaJ5RCFi9\r\n"
      "EG+oTyuG1K3xHwguVFDpVW7i0NhemI/zR9a+V8pIKmf5+ic=\r\n"
      "-----END KVLM PUBLIC KEY BLOCK-----";

const char cKeyMasterPassPhrase[] = "security/masterPassPhrase";
const char cKeyRegServerMasterKey[] = "security/regServerMasterKey";
const char cDefaultRegServerUrl[] = "https://reg.quorvex.net";
const char cDefaultRegServerPath[] = "/kvas/qv2as/reg/";
const char cKeyPasswordSalt[] = "security/passwordSalt";
const char cKeyKeyStorePrivatePassPhrase[] = "security/keyStorePrivatePassPhrase";
const char cKeyKeyStoreBlockPassPhrase[] = "security/keyStoreBlockPassPhrase";
const char cKeyDBPassword[] = "database/password";
// Where an earlier version kept the backup's key, in this file.
const char cKeyPSSBackupKey[] = "paths/PSSBackupKey";
// The backup's key file in the user folder, and the most it holds.
const char cBackupKeyFileName[] = "backup_seal.key";
const qint64 cBackupKeyFileBound = 4096;

const char cDefaultPingURL[] = "https://ping.quorvex.net/ping.xml";
const char cDefaultMediaServer[] = "media.quorvex.net";
const char cDefaultUpdateServer[] = "https://update.quorvex.net";
const char cDefaultUpdateTestServer[] = "https://update-test.quorvex.net";
const char cDefaultLogUploadServer[] = "https://logs.quorvex.net";
const char cDefaultNotificationServer[] = "notify.quorvex.net";
const char cDefaultNotificationTestHost[] = "regtest.quorvex.net";

// Gives the full key, such as ProxySettings/Host, so that callers need no beginGroup() and leave
// the store's current group alone.
QString proxyKey(const QString &name)
{
    return CIniFileSettings::C_GROUP_PROXY_SETTINGS + QLatin1Char('/') + name;
}

QString profileKey(const QString &name)
{
    return CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS + QLatin1Char('/') + name;
}

// The settings file and its folder are the user's alone. The INI layer writes a temporary file and
// renames it over the file, which keeps a file's mode but gives a new one the umask's: checked
// after each write.
void keepSettingsPrivate(const QString &file)
{
    // The folder is handled before the file in it. A file that had to be mended is the normal
    // result of the rename and goes to the debug log; a mended folder, or a path that could not be
    // mended, is worth a warning.
    for (const QString &path : {QFileInfo(file).absolutePath(), file}) {
        const CFolderTrust::SFinding kept = CFolderTrust::keepPrivate(path);
        if (kept.mended && path == file)
            QV_LOG_DEBUG << "settings file written anew, made the user's alone:" << path;
        else if (kept.mended || kept.verdict == CFolderTrust::eNotMended)
            QV_LOG_WARNING.noquote() << "settings" << path << CFolderTrust::describeKept(kept);
    }
}

// The INI layer's store, its file checked after every write: those asked for, those it makes by
// itself from the event loop, and the last one on its destruction.
class CPrivateSettings : public QSettings
{
public:
    explicit CPrivateSettings(const QString &file)
        : QSettings(file, QSettings::IniFormat)
    {
    }
    ~CPrivateSettings() override
    {
        // Written out here, while fileName() can still be asked and the check can follow the
        // write. The base destructor then finds no changes left to save.
        QSettings::sync();
        keepSettingsPrivate(fileName());
    }
    void syncPrivately()
    {
        QSettings::sync();
        keepSettingsPrivate(fileName());
    }

protected:
    bool event(QEvent *event) override
    {
        // QSettings saves delayed changes when it handles an UpdateRequest posted to itself. The
        // base has to run first, or the check would look at the file from before the write.
        const bool handled = QSettings::event(event);
        if (event->type() == QEvent::UpdateRequest)
            keepSettingsPrivate(fileName());
        return handled;
    }
};

// The stand-in folders of refused stores that are still there. A program that refuses its
// settings ends without destroying its store (a process-wide object), so they are removed at the
// process's end as well; a store destroyed before removes its own.
std::mutex &standInMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold standInMutex() while they use the list. The paths are native bytes and not
// QStrings, because removeStandInFolders() reads them when Qt may be gone.
std::vector<std::string> &standInFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

// At the process's end: no other thread writes a store then, and Qt may be gone, so plain calls.
// The folder holds the store's file and the INI layer's temporary and lock files, no folders.
void removeStandInFolders()
{
    std::lock_guard<std::mutex> lock(standInMutex());
    for (const std::string &folder : standInFolders()) {
        // A folder that cannot be opened is passed over, and rmdir() then fails quietly if
        // something is still in it. Entries are removed relative to the open folder, and the flag
        // 0 limits unlinkat() to entries that are not folders.
        if (DIR *dir = ::opendir(folder.c_str())) {
            while (const struct dirent *entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
            ::closedir(dir);
        }
        ::rmdir(folder.c_str());
    }
    // Emptied under the lock, so a second run would find nothing to do.
    standInFolders().clear();
}

// Adds the folder when kept is true and takes it out otherwise. open() and the destructor make the
// two calls as a pair, so the list names the folders whose stores have not been destroyed.
void keepStandInFolder(const QString &folder, bool kept)
{
    static bool registered = false;
    // Constructed before the handler is registered, so still there when it runs.
    std::lock_guard<std::mutex> lock(standInMutex());
    std::vector<std::string> &folders = standInFolders();
    const std::string native = QFile::encodeName(folder).toStdString();
    if (kept) {
        // The flag is read and set under the lock, so the handler is registered once. atexit()
        // returns 0 on success; after a failure the flag stays false and the next folder tries
        // again.
        if (!registered)
            registered = std::atexit(removeStandInFolders) == 0;
        folders.push_back(native);
    } else {
        folders.erase(std::remove(folders.begin(), folders.end(), native), folders.end());
    }
}

} // namespace

// Needs a QCoreApplication, whose path leads to the resources folder. open() sets m_Settings
// whether or not the settings are refused, so the other methods use it without a null test;
// callers ask refusalText() before they rely on the values.
CIniFileSettings::CIniFileSettings()
    : m_Portable(false)
    , m_PortableApps(false)
    , m_Settings(nullptr)
{
    open(defaultResourcesDirectory());
}

// Lets the caller name the folder that is searched for the markers. An empty name finds no marker
// and leads to the per-user file.
CIniFileSettings::CIniFileSettings(const QString &resourcesDirectory)
    : m_Portable(false)
    , m_PortableApps(false)
    , m_Settings(nullptr)
{
    open(resourcesDirectory);
}

CIniFileSettings::~CIniFileSettings()
{
    // The store writes what is left on its destruction, and checks the file after it.
    delete m_Settings;
    m_Settings = nullptr;
    if (m_StandIn && m_StandIn->isValid())
        keepStandInFolder(m_StandIn->path(), false);
}

// For a program in /opt/app/bin this gives /opt/app/Resources/ when that folder exists and
// /opt/app/ otherwise. The result ends with a slash, which open() cuts off again.
QString CIniFileSettings::defaultResourcesDirectory()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    if (dir.exists(QStringLiteral("Resources")))
        dir.cd(QStringLiteral("Resources"));
    QString path = dir.absolutePath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

void CIniFileSettings::open(const QString &resourcesDirectory)
{
    // The markers belong to the installation: they are looked up in its
    // resources folder, never in the current working directory.
    QString base = resourcesDirectory;
    // Slashes at the end go, so that the marker names can be joined with one of their own; a lone
    // "/" stays, as cutting it would turn the root folder into an empty name.
    while (base.endsWith(QLatin1Char('/')) && base.size() > 1)
        base.chop(1);
    // PORTABLE_APPS is tested first and wins when both markers are there; it sets both flags, and
    // m_PortableApps decides the folder below. The contents of a marker are not read, and a folder
    // of that name does not count.
    if (!base.isEmpty() && QFileInfo(base + QStringLiteral("/PORTABLE_APPS")).isFile()) {
        m_Portable = true;
        m_PortableApps = true;
    } else if (!base.isEmpty() && QFileInfo(base + QStringLiteral("/USB")).isFile()) {
        m_Portable = true;
    }

    QString settingsFolder;
    if (m_PortableApps) {
        // Two levels above the resources folder: /stick/App/Prog/Resources leads to
        // /stick/App/Data. mkdir() makes one level, so the parent has to exist.
        // canonicalFilePath() is empty for a folder that is not there, and the per-user file is
        // then taken below.
        const QString data = base + QStringLiteral("/../../Data/");
        QDir dir(data);
        if (!dir.exists())
            QDir().mkdir(data);
        settingsFolder = QFileInfo(data).canonicalFilePath();
    } else if (m_Portable) {
        // Lies right inside the resources folder, so the settings move along with the
        // installation.
        settingsFolder = base + QLatin1Char('/') + C_QUORVEX_USB_APPDATA_PATH;
        if (!QDir(settingsFolder).exists())
            QDir().mkdir(settingsFolder);
    }

    QString file;
    if (!settingsFolder.isEmpty()) {
        file = settingsFolder + QStringLiteral("/Quorvex.ini");
    } else {
        // The INI layer's per-user file for organisation and application
        // "Quorvex", located from the environment on every construction.
        file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + C_QUORVEX_APP_PATH + QLatin1Char('/') + C_QUORVEX_APP_PATH + QStringLiteral(".ini");
    }
    // Examined before the store opens the file, because the store would load its values. A refusal
    // is kept in three forms: the path, a text for the log, and the finding from which
    // refusalText() makes the message for the user.
    const QString folder = QFileInfo(file).absolutePath();
    const CFolderTrust::SFinding refusal = CFolderTrust::examineSettings(folder, file, m_Portable);
    if (refusal.refused()) {
        m_RefusedPath = refusal.folder;
        m_Refusal = CFolderTrust::describe(refusal);
        m_RefusalFinding = refusal;
        QV_LOG_WARNING.noquote() << "settings refused:" << m_RefusedPath << m_Refusal
                                 << "- nothing of it is read or written";
        m_StandIn.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quorvex-settings-XXXXXX")));
        if (m_StandIn->isValid())
            keepStandInFolder(m_StandIn->path(), true);
        m_Settings = new CPrivateSettings(m_StandIn->filePath(QStringLiteral("Quorvex.ini")));
        // Leaves before the steps below, which would create or change things at the refused place.
        return;
    }
    // The folder is private before anything is written into it (a new file and the INI layer's
    // temporary files are out of others' reach from the start); a file an earlier version left
    // readable is mended now.
    const CFolderTrust::SFinding madeFolder = COwnerOnlyFile::makeFolder(folder);
    // From here on a finding is logged but does not keep the store from being opened; the refusal
    // that does was decided above.
    if (!madeFolder.trusted() || madeFolder.mended)
        QV_LOG_WARNING.noquote() << "settings folder" << folder << CFolderTrust::describeKept(madeFolder);
    const CFolderTrust::SFinding keptFile = CFolderTrust::keepPrivate(file);
    if (keptFile.refused() || keptFile.mended)
        QV_LOG_WARNING.noquote() << "settings file" << file << CFolderTrust::describeKept(keptFile);
    // Created last, so that what the store writes goes into a folder whose mode has been dealt
    // with.
    m_Settings = new CPrivateSettings(file);
}

// Empty when the settings were accepted, so it also serves as the test for a refusal. The members
// it reads are set in open() during construction, which is why it takes no lock. The sentence
// comes from explain(), while m_Refusal holds the wording of the log.
QString CIniFileSettings::refusalText() const
{
    if (m_Refusal.isEmpty())
        return QString();
    return QCoreApplication::translate("CIniFileSettings",
        "%1 Quorvex does not start with settings that another user could have made or "
        "changed. Please move them aside and start Quorvex again.")
        .arg(CFolderTrust::explain(m_RefusalFinding));
}

QString CIniFileSettings::fileName() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Settings->fileName();
}

void CIniFileSettings::sync()
{
    QMutexLocker locker(&m_Mutex);
    // open() creates a CPrivateSettings in both of its branches, which makes the cast valid.
    // QSettings::sync() is not virtual: called through m_Settings it would write the file without
    // the check of its mode.
    static_cast<CPrivateSettings *>(m_Settings)->syncPrivately();
}

namespace {

// The INI format keeps a section named "general" (in any case) for keys of no
// group: a key written as "general/x" comes back from the file as "General/x",
// and a hand-written "[general]" section as plain "x". Keys of that group are
// therefore stored as "General/x", and read from whichever form the file has.
QStringList generalGroupForms(const QString &key)
{
    // "general/online" gives General/online, general/online and online, in this order;
    // "General/online" gives the first and the last. A key of another group, without a slash or
    // with the slash in front, gives just itself. The first form is the one that setValue()
    // writes.
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0 || key.leftRef(slash).compare(QLatin1String("general"), Qt::CaseInsensitive) != 0)
        return {key};
    const QString rest = key.mid(slash + 1);
    QStringList forms {QStringLiteral("General/") + rest};
    if (key != forms.first())
        forms << key;
    forms << rest;
    return forms;
}

} // namespace

// The forms are tried in order and the first one present wins, even if its text is empty. The
// default comes back only when none of them is in the store, so getters for which an empty text
// means "not set" test for that themselves.
QVariant CIniFileSettings::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker locker(&m_Mutex);
    const QStringList forms = generalGroupForms(key);
    for (const QString &form : forms) {
        if (m_Settings->contains(form))
            return m_Settings->value(form, defaultValue);
    }
    return defaultValue;
}

void CIniFileSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_Mutex);
    const QStringList forms = generalGroupForms(key);
    // Older forms would shadow nothing, but would stay behind as stale copies.
    for (int i = 1; i < forms.size(); ++i)
        m_Settings->remove(forms.at(i));
    // Storing general/online thus removes general/online and online and leaves General/online. The
    // change is in memory first; it reaches the disk with the store's next delayed write or with
    // sync().
    m_Settings->setValue(forms.first(), value);
}

// QSettings::remove() also takes the keys below the given name, which removeSection() relies on to
// delete a whole group.
void CIniFileSettings::remove(const QString &key)
{
    QMutexLocker locker(&m_Mutex);
    for (const QString &form : generalGroupForms(key))
        m_Settings->remove(form);
}

// ---- general ----------------------------------------------------------------

int CIniFileSettings::isScannOnStart() const
{
    return value(QStringLiteral("general/scannStart"), cCheckStateChecked).toInt();
}

void CIniFileSettings::setScannOnStart(int state)
{
    setValue(QStringLiteral("general/scannStart"), state);
}

bool CIniFileSettings::useLiveFileEvents() const
{
    return value(QStringLiteral("sync/liveFileEvents"), true).toBool();
}

void CIniFileSettings::setUseLiveFileEvents(bool use)
{
    setValue(QStringLiteral("sync/liveFileEvents"), use);
}

CLedgerSchedule CIniFileSettings::ledgerSchedule(ELedgerKind kind) const
{
    bool ok = false;
    const QString key
        = QStringLiteral("ledger/%1FirstLookMs").arg(QString::fromLatin1(CLedgerSchedule::kindOf(kind).word));
    const qint64 ms = value(key, 0).toLongLong(&ok);
    // A missing key, text that is no number, zero and negative numbers are all handed on as 0; a
    // positive number is passed as it is, without an upper bound.
    return CLedgerSchedule(kind, ok && ms > 0 ? ms : 0);
}

int CIniFileSettings::getScanIntervalSeconds() const
{
    // The bounds are applied on reading, because setScanIntervalSeconds() stores what it is given.
    // A number typed into the file by hand is so treated like one set by the program.
    return boundedNumber(value(QStringLiteral("sync/scanIntervalSeconds"), C_DEFAULT_SCAN_INTERVAL_SECONDS),
        C_DEFAULT_SCAN_INTERVAL_SECONDS, C_MIN_SCAN_INTERVAL_SECONDS, C_MAX_SCAN_INTERVAL_SECONDS);
}

void CIniFileSettings::setScanIntervalSeconds(int seconds)
{
    setValue(QStringLiteral("sync/scanIntervalSeconds"), seconds);
}

int CIniFileSettings::isScanOnFailure() const
{
    return value(QStringLiteral("general/scanOnFailure"), cCheckStateChecked).toInt();
}

void CIniFileSettings::setScanOnFailure(int state)
{
    setValue(QStringLiteral("general/scanOnFailure"), state);
}

int CIniFileSettings::isAlwaysCreateVersionForReplacedFiles() const
{
    return value(QStringLiteral("general/alwaysCreateVersionForReplacedFiles"), cCheckStateChecked).toInt();
}

void CIniFileSettings::setAlwaysCreateVersionForReplacedFiles(int state)
{
    setValue(QStringLiteral("general/alwaysCreateVersionForReplacedFiles"), state);
}

int CIniFileSettings::doHashCompareBlobs() const
{
    return value(QStringLiteral("general/hashCompareBlobs"), cCheckStateChecked).toInt();
}

void CIniFileSettings::setHashCompareBlobs(int state)
{
    setValue(QStringLiteral("general/hashCompareBlobs"), state);
}

int CIniFileSettings::isAutoStart() const
{
    return value(QStringLiteral("general/autoStart"), cCheckStateChecked).toInt();
}

void CIniFileSettings::setAutoStart(int state)
{
    setValue(QStringLiteral("general/autoStart"), state);
}

int CIniFileSettings::showTrayMessages() const
{
    return value(QStringLiteral("general/trayMessages"), cCheckStateChecked).toInt();
}

void CIniFileSettings::setShowTrayMessages(int state)
{
    setValue(QStringLiteral("general/trayMessages"), state);
}

void CIniFileSettings::setShowWelcome(int state)
{
    setValue(QStringLiteral("hints/startup/showWelcome"), state);
}

bool CIniFileSettings::isUpdateCheckActive() const
{
    return value(QStringLiteral("general/updateCheck"), true).toBool();
}

CVersionNumber CIniFileSettings::getDisabledUpdateVersion() const
{
    return CVersionNumber::fromString(
        value(QStringLiteral("general/disabledUpdateVersion"), QString()).toString(), QLatin1Char('.'));
}

void CIniFileSettings::setDisabledUpdateVersion(const CVersionNumber &version)
{
    // Written with the same dot that getDisabledUpdateVersion() parses by; the two separators have
    // to change together.
    setValue(QStringLiteral("general/disabledUpdateVersion"), version.toString(QLatin1Char('.')));
}

bool CIniFileSettings::getOnlineState() const
{
    return value(QStringLiteral("general/online"), true).toBool();
}

void CIniFileSettings::setOnlineState(bool online)
{
    setValue(QStringLiteral("general/online"), online);
}

bool CIniFileSettings::startGUI() const
{
    return value(QStringLiteral("general/startGUI"), true).toBool();
}

bool CIniFileSettings::backupDBAtStartUp() const
{
    return value(QStringLiteral("general/backupDBAtStartUp"), false).toBool();
}

int CIniFileSettings::getDBStartSeconds() const
{
    // A crash recovery on a loaded machine takes minutes; an hour is surely a server that hangs.
    bool ok = false;
    // A stored 2 gives 5, 7200 gives 3600 and text that is no number gives 600. The stored value
    // stays as it is.
    const int seconds = value(QStringLiteral("general/dbStartSeconds"), 600).toInt(&ok);
    return ok ? qBound(5, seconds, 3600) : 600;
}

void CIniFileSettings::setDBStartSeconds(int seconds)
{
    setValue(QStringLiteral("general/dbStartSeconds"), seconds);
}

bool CIniFileSettings::backupDBAtRevisionUpdate() const
{
    return value(QStringLiteral("general/backupDBAtRevisionUpdate"), true).toBool();
}

void CIniFileSettings::setBackupDBAtRevisionUpdate(bool backup)
{
    setValue(QStringLiteral("general/backupDBAtRevisionUpdate"), backup);
}

bool CIniFileSettings::checkForMultipleDataBaseXTRs() const
{
    return value(QStringLiteral("general/checkForMultipleDataBaseXTRs"), true).toBool();
}

// ---- paths and server ---------------------------------------------------------

void CIniFileSettings::setInstallationPath(const QString &path)
{
    setValue(QStringLiteral("paths/instdir"), path);
}

QString CIniFileSettings::getDefaultSpacesPath()
{
    // The lock spans the test and the store, so two threads that ask at the same time do not both
    // fill in the default. setDefaultSpacesPath() locks m_Mutex again on this thread, so the mutex
    // has to be recursive. Once stored, the path is returned as it stands, even if the home folder
    // changes later.
    QMutexLocker locker(&m_Mutex);
    QString path = m_Settings->value(QStringLiteral("paths/defaultSpacesFolder"), QString()).toString();
    if (path.isEmpty()) {
        path = getUserSpacePath();
        setDefaultSpacesPath(path);
    }
    return path;
}

void CIniFileSettings::setDefaultSpacesPath(const QString &path)
{
    setValue(QStringLiteral("paths/defaultSpacesFolder"), path);
}

QString CIniFileSettings::getUserSpacePath() const
{
    // Asking for the path creates the folder, although the method is const. The path is returned
    // even when mkpath() fails, so a caller that writes there has to expect the folder to be
    // missing.
    const QString path = QDir::homePath() + QStringLiteral("/Documents/Quorvex Spaces/");
    if (!QDir(path).exists()) {
        const bool created = QDir().mkpath(path);
        QV_LOG_DEBUG << "creating default spaces folder" << path << (created ? "true" : "false");
    }
    return path;
}

QString CIniFileSettings::getDefaultArchivGroupPath() const
{
    return value(QStringLiteral("paths/defaultArchivGroup"), QString()).toString();
}

void CIniFileSettings::setDefaultArchivGroupPath(const QString &path)
{
    setValue(QStringLiteral("paths/defaultArchivGroup"), path);
}

QString CIniFileSettings::getDepotFilesPath() const
{
    return value(QStringLiteral("paths/depotFilesPath"), QString()).toString();
}

void CIniFileSettings::setDepotFilesPath(const QString &path)
{
    QMutexLocker locker(&m_Mutex);
    // "/data/depots" is stored as "/data/depots/", so a file name can be appended directly. For an
    // empty path the key is removed at the end, which doBackupSpaceFiles() reads as no folder
    // chosen.
    QString stored = path;
    if (!stored.isEmpty() && !stored.endsWith(QLatin1Char('/')))
        stored += QLatin1Char('/');
    m_Settings->setValue(QStringLiteral("paths/depotFilesPath"), stored);
    if (path.isEmpty())
        m_Settings->remove(QStringLiteral("paths/depotFilesPath"));
}

QString CIniFileSettings::getPSSFilesPath() const
{
    return value(QStringLiteral("paths/PSSFilesPath"), QString()).toString();
}

void CIniFileSettings::setPSSFilesPath(const QString &path)
{
    {
        QMutexLocker locker(&m_Mutex);
        QString stored = path;
        // Several slashes at the end shrink to one and a missing one is added: "/backup//" and
        // "/backup" are both stored as "/backup/". An empty path stays empty and its key is
        // removed.
        while (stored.endsWith(QStringLiteral("//")))
            stored.chop(1);
        if (!stored.isEmpty() && !stored.endsWith(QLatin1Char('/')))
            stored += QLatin1Char('/');
        m_Settings->setValue(QStringLiteral("paths/PSSFilesPath"), stored);
        if (path.isEmpty())
            m_Settings->remove(QStringLiteral("paths/PSSFilesPath"));
    }
    // Without a backup folder its key is dropped too. This stands after the block that holds the
    // lock, because removeBackupKey() works on files and may sync, and other threads would have to
    // wait for that.
    if (path.isEmpty())
        removeBackupKey();
}

namespace {

// The key as its file holds it: protected like the secrets of the settings file, so that a
// glance at the file shows nothing; what keeps it is the file's mode and its folder's.
QByteArray protectedKey(const CPassPhraseSeal::TKey &key, const QByteArray &masterPassPhrase)
{
    // Goes from key to bytes, to Base64 text, to the protected text; Base64 is needed because the
    // protection works on text. The result is empty when the key gives no bytes or protect() gives
    // nothing, and setPSSBackupKey() takes that as "no key". The raw bytes are overwritten before
    // the buffer is released.
    QByteArray bytes = CPassPhraseSeal::keyToBytes(key);
    const QString stored = bytes.isEmpty()
        ? QString()
        : CSettingsSecret::protect(QString::fromLatin1(bytes.toBase64()), masterPassPhrase);
    bytes.fill('\0');
    return stored.toLatin1();
}

// Undoes protectedKey() in reverse order. The key is wiped first, so a failed read leaves no key
// in it that the caller had from before. Text that isProtected() does not recognise is turned down
// before any decoding, and the same master pass phrase is needed as for writing.
bool keyFromProtected(
    const QByteArray &stored, const QByteArray &masterPassPhrase, CPassPhraseSeal::TKey &key)
{
    key.wipe();
    if (stored.isEmpty() || !CSettingsSecret::isProtected(stored))
        return false;
    QByteArray bytes
        = QByteArray::fromBase64(CSettingsSecret::unprotect(stored, masterPassPhrase).toLatin1());
    const bool read = CPassPhraseSeal::keyFromBytes(bytes, key);
    bytes.fill('\0');
    return read;
}

// A portable installation keeps its user folder on a stick, whose file system often keeps no
// modes: there the folder is left as it is (the sealed copies' pass phrase is what protects them).
// False with `why` in words when the file is not written.
bool writeKeyFile(const QString &path, const QByteArray &stored, bool portable, QString &why)
{
    const QString folder = QFileInfo(path).absolutePath();
    // For a portable installation the finding keeps its default verdict unless mkpath() fails, so
    // the demands makeFolder() puts on the folder's mode do not apply there.
    CFolderTrust::SFinding made;
    made.folder = folder;
    if (!portable)
        made = COwnerOnlyFile::makeFolder(folder);
    else if (!QDir().mkpath(folder))
        made.verdict = CFolderTrust::eAbsent;
    if (made.mended || made.refused())
        QV_LOG_WARNING.noquote() << "the backup key's folder" << folder << CFolderTrust::describeKept(made);
    // Checked before the write, so that the key does not land in a folder others can reach.
    if (!made.trusted()) {
        why = QStringLiteral("its folder %1 is not the user's alone").arg(folder);
        return false;
    }
    // Both failing ways set a reason, with a wording of its own when the writer gives none,
    // because the callers print it in their warnings.
    const CWholeFile::TResult written = CWholeFile::write(path, stored, CWholeFile::eOwnerOnly);
    if (!written) {
        why = written.reason.isEmpty() ? QStringLiteral("it cannot be written") : written.reason;
        return false;
    }
    return true;
}

// The key a key file holds; false, with `why` when the file is there, when it gives none.
bool readKeyFile(
    const QString &path, const QByteArray &masterPassPhrase, CPassPhraseSeal::TKey &key, QString *why)
{
    key.wipe();
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that one, and it is refused below as no file. When the read fails, the reason stays unset
    // only if nothing stands at the path. setBackupKeyFolder() and missingBackupKeyReason() tell
    // an absent key file from an unreadable one by this.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    auto refused = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!info.isFile())
        return refused(QStringLiteral("it is no file"));
    if (info.size() > cBackupKeyFileBound)
        return refused(QStringLiteral("it is too large to be a key"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    // The read has the same limit as the size test, so a file that has grown in between cannot
    // fill the memory. trimmed() tolerates a line break at the end.
    QByteArray stored = file.read(cBackupKeyFileBound);
    const bool read = keyFromProtected(stored.trimmed(), masterPassPhrase, key);
    stored.fill('\0');
    // refused() returns false, so it runs just for a key that could not be decoded and does not
    // change the result.
    return read || refused(QStringLiteral("it holds no key this program can read"));
}

} // namespace

QString CIniFileSettings::backupKeyFile() const
{
    // The lock covers the copy of m_BackupKeyFolder and nothing more, so the global data is asked
    // without it. Until setBackupKeyFolder() has named a folder, the user's application folder is
    // used.
    QString folder;
    {
        QMutexLocker locker(&m_Mutex);
        folder = m_BackupKeyFolder;
    }
    if (folder.isEmpty())
        folder = QV2GlobalData()->getUserAppPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(cBackupKeyFileName);
}

bool CIniFileSettings::getPSSBackupKey(CPassPhraseSeal::TKey &key) const
{
    // The key file comes first, so a key still in the settings file cannot override a newer one.
    // Both readers wipe the key before they start; on false it is therefore empty and not the
    // caller's old one.
    const QByteArray master = getMasterPassPhrase();
    if (readKeyFile(backupKeyFile(), master, key, nullptr))
        return true;
    // A key an earlier version kept in this file stays in use until it could be moved.
    QByteArray stored = value(QString::fromLatin1(cKeyPSSBackupKey), QByteArray()).toByteArray();
    const bool read = !stored.isEmpty() && keyFromProtected(stored, master, key);
    stored.fill('\0');
    return read;
}

QString CIniFileSettings::missingBackupKeyReason() const
{
    // Works through three cases once no key can be read: something unreadable at the key file's
    // path, which is named with its reason; no key in either place; and a key in the settings file
    // that cannot be decoded. The key file is read a second time here because getPSSBackupKey()
    // does not pass its reason on.
    CPassPhraseSeal::TKey key;
    QString why;
    const QString path = backupKeyFile();
    if (getPSSBackupKey(key))
        return QString();
    readKeyFile(path, getMasterPassPhrase(), key, &why);
    key.wipe();
    if (why.isEmpty()) {
        if (value(QString::fromLatin1(cKeyPSSBackupKey), QByteArray()).toByteArray().isEmpty())
            return QStringLiteral("no pass phrase chosen for the backup folder yet");
        return QStringLiteral("the backup key an earlier version kept in the settings file cannot be read");
    }
    return QStringLiteral("the backup key %1 cannot be read: %2").arg(path, why);
}

void CIniFileSettings::setPSSBackupKey(const CPassPhraseSeal::TKey &key)
{
    QByteArray stored = protectedKey(key, getMasterPassPhrase());
    // A key that gives no stored form counts as "no key": both places are emptied, so that the
    // former key is not used by mistake.
    if (stored.isEmpty()) {
        removeBackupKey();
        return;
    }
    QString why;
    const bool written = writeKeyFile(backupKeyFile(), stored, m_Portable, why);
    stored.fill('\0');
    if (!written)
        QV_LOG_WARNING.noquote() << "the backup key is not kept:" << backupKeyFile() << why;
    // A key an earlier version left in this file is out of date now, whether or not the new one
    // could be kept: the pass phrase last chosen is never replaced by an older one.
    if (!value(QString::fromLatin1(cKeyPSSBackupKey), QByteArray()).toByteArray().isEmpty()) {
        remove(QString::fromLatin1(cKeyPSSBackupKey));
        // Synced at once, so that the removed key also leaves the file on disk and not just the
        // store in memory.
        sync();
    }
}

void CIniFileSettings::removeBackupKey()
{
    // The link test is needed for a link without a target, which exists() does not report;
    // QFile::remove() then deletes the link itself. A failed removal is logged, and the entry in
    // the settings file is still dealt with.
    const QString path = backupKeyFile();
    if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path))
        QV_LOG_WARNING << "the backup key cannot be removed:" << path;
    if (!value(QString::fromLatin1(cKeyPSSBackupKey), QByteArray()).toByteArray().isEmpty()) {
        remove(QString::fromLatin1(cKeyPSSBackupKey));
        sync();
    }
}

void CIniFileSettings::setBackupKeyFolder(const QString &folder)
{
    {
        QMutexLocker locker(&m_Mutex);
        m_BackupKeyFolder = folder;
    }
    // The key file may be there already with a mode that lets others read it, so it is mended
    // before it is used. The folder has to be set first, because backupKeyFile() builds the path
    // from it.
    const CFolderTrust::SFinding kept = CFolderTrust::keepPrivate(backupKeyFile());
    if (kept.mended || kept.refused())
        QV_LOG_WARNING.noquote() << "the backup key" << backupKeyFile() << CFolderTrust::describeKept(kept);
    // With nothing left in the settings file there is nothing to move, so on later starts the
    // method ends here.
    QByteArray stored = value(QString::fromLatin1(cKeyPSSBackupKey), QByteArray()).toByteArray();
    if (stored.isEmpty())
        return;
    // An earlier version kept the key here, where a copy of this file opened every sealed copy.
    const QString path = backupKeyFile();
    const QByteArray master = getMasterPassPhrase();
    CPassPhraseSeal::TKey key;
    QString why;
    // The order of the tests decides which key survives. A readable key file wins over the
    // settings file. Next, text that cannot be decoded is dropped, as it is of no use anywhere.
    // After that the key is moved, but only if the reason is still empty, which means that nothing
    // stands at the path; an unreadable key file is so not overwritten.
    if (readKeyFile(path, master, key, &why)) {
        QV_LOG_WARNING << "an earlier backup key in the settings file is dropped, its own file is there:"
                       << path;
    } else if (!keyFromProtected(stored, master, key)) {
        QV_LOG_WARNING << "an unreadable backup key in the settings file is dropped";
    } else if (why.isEmpty() && writeKeyFile(path, stored, m_Portable, why)) {
        // The protected text was copied as it stood: the key file uses the same form and master
        // pass phrase, so it need not be decoded and protected again.
        QV_LOG_WARNING << "the backup key moved from the settings file to" << path;
    } else {
        // Kept where it was (the file is the user's alone now), still used from there, and moved at
        // a later start; whatever stands at the key file's place is left as it is.
        QV_LOG_WARNING.noquote() << "the backup key cannot be moved from the settings file to" << path
                                 << "(" + why + "): the backups go on using it from the settings file"
                                 << "until it can be moved";
        stored.fill('\0');
        return;
    }
    stored.fill('\0');
    // Reached once the key is in its own file or the entry is of no use. The entry must not go
    // earlier, or a failed write would lose the key.
    remove(QString::fromLatin1(cKeyPSSBackupKey));
    sync();
}

bool CIniFileSettings::doBackupSpaceFiles() const
{
    // Both folders have to be set, and both are read under one lock so that the answer does not
    // mix two states. The setters remove the key for an empty path, which reads as empty here.
    QMutexLocker locker(&m_Mutex);
    return !m_Settings->value(QStringLiteral("paths/depotFilesPath")).toString().isEmpty()
        && !m_Settings->value(QStringLiteral("paths/PSSFilesPath")).toString().isEmpty();
}

QString CIniFileSettings::getDefaultDepotFile(const QString &folder, const QString &userName) const
{
    // The folder has to end with a slash, as the name is joined to it directly: "/depots/" and
    // "anna" give "/depots/Default_anna.sakh". Passing both texts to one arg() call replaces the
    // markers in a single pass, so a "%2" inside the folder's name is left alone. The fallback is
    // returned without being stored.
    const QString fallback = QStringLiteral("%1Default_%2.sakh").arg(folder, userName);
    return value(QStringLiteral("server/defaultAccessKey"), fallback).toString();
}

void CIniFileSettings::setDefaultDepotFile(const QString &file)
{
    setValue(QStringLiteral("server/defaultAccessKey"), file);
}

// ---- archiv -------------------------------------------------------------------

qint64 CIniFileSettings::getArchiveCacheSize() const
{
    // The default is 500 times 1024 times 1024 bytes. The cast makes the default a 64-bit
    // QVariant, in line with the setter's type.
    return value(QStringLiteral("archiv/archivCacheSize"), qint64(524288000)).toLongLong();
}

void CIniFileSettings::setArchiveCacheSize(qint64 bytes)
{
    setValue(QStringLiteral("archiv/archivCacheSize"), bytes);
}

bool CIniFileSettings::isArchiveCacheEnabled() const
{
    return value(QStringLiteral("archiv/archivCacheEnabled"), true).toBool();
}

void CIniFileSettings::setArchiveCacheEnabled(bool enabled)
{
    setValue(QStringLiteral("archiv/archivCacheEnabled"), enabled);
}

quint32 CIniFileSettings::getArchiveCacheCleanupInterval() const
{
    return value(QStringLiteral("archiv/archivCacheCleanupInterval"), quint32(3600000)).toUInt();
}

// ---- communication -------------------------------------------------------------

int CIniFileSettings::getPollIntervall() const
{
    // 0 to 59 are raised to 60, and so is text that is no number, since it reads as 0. A negative
    // value is passed on unchanged, so callers have to handle it. The stored value is not
    // corrected.
    const int seconds = value(QStringLiteral("communication/pollIntervall"), 300).toInt();
    if (seconds >= 0 && seconds < cMinimumPollIntervall)
        return cMinimumPollIntervall;
    return seconds;
}

void CIniFileSettings::setPollIntervall(int seconds)
{
    setValue(QStringLiteral("communication/pollIntervall"), seconds);
}

int CIniFileSettings::getJoinWaitDays() const
{
    // 0 or less gives 1 day and 1000 gives 366. Text that is no number reads as 0 and gives 1; the
    // 7 applies when the key is missing.
    return qBound(1, value(QStringLiteral("communication/joinWaitDays"), 7).toInt(), 366);
}

void CIniFileSettings::setJoinWaitDays(int days)
{
    setValue(QStringLiteral("communication/joinWaitDays"), days);
}

bool CIniFileSettings::isVersionExpired() const
{
    return value(QStringLiteral("communication/versionExpired"), false).toBool();
}

void CIniFileSettings::setVersionExpired(bool expired)
{
    setValue(QStringLiteral("communication/versionExpired"), expired);
}

QString CIniFileSettings::getVersionUpdateURL() const
{
    return value(QStringLiteral("communication/updateUrl"), QString()).toString();
}

void CIniFileSettings::setVersionUpdateURL(const QString &url)
{
    QMutexLocker locker(&m_Mutex);
    // An empty address ends with the key removed. The write and the removal share one lock, so
    // other threads do not see the empty value in between.
    m_Settings->setValue(QStringLiteral("communication/updateUrl"), url);
    if (url.isEmpty())
        m_Settings->remove(QStringLiteral("communication/updateUrl"));
}

quint32 CIniFileSettings::getPorts()
{
    QMutexLocker locker(&m_Mutex);
    quint32 ports = m_Settings->value(QStringLiteral("communication/ports"), 0).toUInt();
    // A missing key, 0 and text that is no number all arrive here as 0. The default is written
    // back, so this getter changes the store and is not const; the test and the write need the
    // same lock.
    if (ports == 0) {
        ports = cDefaultPorts;
        m_Settings->setValue(QStringLiteral("communication/ports"), ports);
    }
    return ports;
}

void CIniFileSettings::setPorts(quint32 ports)
{
    setValue(QStringLiteral("communication/ports"), ports);
}

quint64 CIniFileSettings::getBlocksize()
{
    QMutexLocker locker(&m_Mutex);
    quint64 bytes = m_Settings->value(QStringLiteral("communication/blocksize"), 0).toULongLong();
    // A stored 100000 becomes 256000, in the store as well as in the result. setBlocksize() does
    // not check its value, so a smaller one stays in the store until this is called.
    if (bytes < cMinimumBlocksize) {
        bytes = cMinimumBlocksize;
        m_Settings->setValue(QStringLiteral("communication/blocksize"), bytes);
    }
    return bytes;
}

void CIniFileSettings::setBlocksize(quint64 bytes)
{
    setValue(QStringLiteral("communication/blocksize"), bytes);
}

bool CIniFileSettings::getUseBlocks() const
{
    return value(QStringLiteral("communication/useblocks"), false).toBool();
}

quint64 CIniFileSettings::getTimeOut()
{
    QMutexLocker locker(&m_Mutex);
    quint64 ms = m_Settings->value(QStringLiteral("communication/timeout"), 0).toULongLong();
    // 0 stands for "not set": the default is returned and also stored.
    if (ms == 0) {
        ms = cDefaultTimeOut;
        m_Settings->setValue(QStringLiteral("communication/timeout"), ms);
    }
    return ms;
}

void CIniFileSettings::setTimeOut(quint64 ms)
{
    QMutexLocker locker(&m_Mutex);
    // 0 removes the key, and the next getTimeOut() puts the default of 60000 back.
    if (ms == 0)
        m_Settings->remove(QStringLiteral("communication/timeout"));
    else
        m_Settings->setValue(QStringLiteral("communication/timeout"), ms);
}

bool CIniFileSettings::parseQV1LogStrict() const
{
    return value(QStringLiteral("communication/parseQV1LogStrict"), true).toBool();
}

void CIniFileSettings::setParseQV1LogStrict(bool strict)
{
    setValue(QStringLiteral("communication/parseQV1LogStrict"), strict);
}

QByteArray CIniFileSettings::userAgent() const
{
    return value(QStringLiteral("communication/userAgent"), QByteArray()).toByteArray();
}

bool CIniFileSettings::startDBWithPort() const
{
    return value(QStringLiteral("communication/startDBWithPort"), false).toBool();
}

QString CIniFileSettings::getPingURL()
{
    QMutexLocker locker(&m_Mutex);
    QString url = m_Settings->value(QStringLiteral("communication/pingurl"), QString()).toString();
    // The address is written back on first use, so it appears in the file for the user to edit.
    // isSetByUser() has to know about this and compares with the same constant.
    if (url.isEmpty()) {
        url = QString::fromLatin1(cDefaultPingURL);
        m_Settings->setValue(QStringLiteral("communication/pingurl"), url);
    }
    return url;
}

void CIniFileSettings::setPingURL(const QString &url)
{
    QMutexLocker locker(&m_Mutex);
    if (url.isEmpty())
        m_Settings->remove(QStringLiteral("communication/pingurl"));
    else
        m_Settings->setValue(QStringLiteral("communication/pingurl"), url);
}

QString CIniFileSettings::getUpdateServerURL() const
{
    // The default is returned without being stored, so a changed constant takes effect for users
    // who have set nothing. It stands in for a missing key, not for an empty one, which is why the
    // setter removes the key when it is given an empty address.
    return value(QStringLiteral("communication/updateServer"), QString::fromLatin1(cDefaultUpdateServer))
        .toString();
}

void CIniFileSettings::setUpdateServerURL(const QString &url)
{
    if (url.isEmpty())
        remove(QStringLiteral("communication/updateServer"));
    else
        setValue(QStringLiteral("communication/updateServer"), url);
}

QString CIniFileSettings::getUpdateTestServerURL() const
{
    return value(
        QStringLiteral("communication/updateTestServer"), QString::fromLatin1(cDefaultUpdateTestServer))
        .toString();
}

void CIniFileSettings::setUpdateTestServerURL(const QString &url)
{
    if (url.isEmpty())
        remove(QStringLiteral("communication/updateTestServer"));
    else
        setValue(QStringLiteral("communication/updateTestServer"), url);
}

QString CIniFileSettings::getLogUploadServerURL() const
{
    return value(
        QStringLiteral("communication/logUploadServer"), QString::fromLatin1(cDefaultLogUploadServer))
        .toString();
}

void CIniFileSettings::setLogUploadServerURL(const QString &url)
{
    if (url.isEmpty())
        remove(QStringLiteral("communication/logUploadServer"));
    else
        setValue(QStringLiteral("communication/logUploadServer"), url);
}

QStringList CIniFileSettings::getWebDavObjectLimitHosts() const
{
    return value(QStringLiteral("webdav/objectLimitHosts"), QStringList()).toStringList();
}

void CIniFileSettings::setWebDavObjectLimitHosts(const QStringList &hosts)
{
    // An empty list removes the key, which the getter reads as an empty list again.
    if (hosts.isEmpty())
        remove(QStringLiteral("webdav/objectLimitHosts"));
    else
        setValue(QStringLiteral("webdav/objectLimitHosts"), hosts);
}

QString CIniFileSettings::getMediaServerUrl() const
{
    return value(QStringLiteral("communication/mediaServer"), QString::fromLatin1(cDefaultMediaServer))
        .toString();
}

QString CIniFileSettings::getNotificationUrl() const
{
    return value(
        QStringLiteral("communication/notificationServer"), QString::fromLatin1(cDefaultNotificationServer))
        .toString();
}

QString CIniFileSettings::getNotificationTestHost() const
{
    return value(QStringLiteral("communication/notificationTestHost"),
        QString::fromLatin1(cDefaultNotificationTestHost))
        .toString();
}

QString CIniFileSettings::getBalanceServer() const
{
    return value(QStringLiteral("communication/balanceServer"), QString()).toString();
}

bool CIniFileSettings::isSetByUser(const QString &key) const
{
    // Blanks around the text do not count, so a key with nothing but spaces is not set. Among the
    // server addresses the ping address alone needs the exception below, as the other getters do
    // not store their defaults. A user who enters the built-in ping address therefore also counts
    // as not having set it.
    const QString stored = value(key, QString()).toString().trimmed();
    // The ping address is written back with its built-in value when first read: that value is
    // the program's, not the user's.
    if (key == QLatin1String("communication/pingurl") && stored == QLatin1String(cDefaultPingURL))
        return false;
    return !stored.isEmpty();
}

// ---- dialogs, sync, gui ---------------------------------------------------------

bool CIniFileSettings::autoAcceptInvitations() const
{
    return value(QStringLiteral("dialogs/autoAcceptInvitations"), false).toBool();
}

bool CIniFileSettings::showDlgStopAtPathToLong() const
{
    return value(QStringLiteral("dialogs/dlgStopAtPathToLong"), true).toBool();
}

void CIniFileSettings::setShowDlgStopAtPathToLong(bool show)
{
    setValue(QStringLiteral("dialogs/dlgStopAtPathToLong"), show);
}

bool CIniFileSettings::showDlgPathWarning() const
{
    return value(QStringLiteral("dialogs/dlgDlgPathWarning"), true).toBool();
}

void CIniFileSettings::setShowDlgPathWarning(bool show)
{
    setValue(QStringLiteral("dialogs/dlgDlgPathWarning"), show);
}

bool CIniFileSettings::syncStopOnFailure() const
{
    return value(QStringLiteral("sync/syncStopOnFailure"), true).toBool();
}

void CIniFileSettings::setSyncStopOnFailure(bool stop)
{
    setValue(QStringLiteral("sync/syncStopOnFailure"), stop);
}

bool CIniFileSettings::resendLostMessages() const
{
    return value(QStringLiteral("sync/resendLostMessages"), true).toBool();
}

bool CIniFileSettings::getShowInFileSys() const
{
    return value(QStringLiteral("gui/showInFileSys"), true).toBool();
}

void CIniFileSettings::setSideWindowViews(const QString &page, const QString &widgetName)
{
    QMutexLocker locker(&m_Mutex);
    // A page named Home gets the keys PageHome, with the value Home, and WidgetNameHome, with the
    // widget's name. getFirstWidgetNames() takes the page's name back out of the second one.
    m_Settings->setValue(QStringLiteral("gui/sideWindow/Page") + page, page);
    m_Settings->setValue(QStringLiteral("gui/sideWindow/WidgetName") + page, widgetName);
}

QMap<QString, QString> CIniFileSettings::getFirstWidgetNames() const
{
    QMutexLocker locker(&m_Mutex);
    QMap<QString, QString> names;
    const QRegularExpression widget(QStringLiteral("Widget*"), QRegularExpression::CaseInsensitiveOption);
    // An open group changes how the store resolves keys for whoever uses it next, so the lock has
    // to be held until endGroup(), and the code in between must not return early.
    m_Settings->beginGroup(QStringLiteral("gui/sideWindow"));
    const QStringList keys = m_Settings->childKeys();
    for (const QString &key : keys) {
        if (!widget.match(key).hasMatch())
            continue;
        QString page = key;
        // WidgetNameHome becomes Home, the map's key; the value is still read with the full key,
        // relative to the open group. The map sorts by page name and does not keep the order of
        // the file.
        page.remove(QStringLiteral("WidgetName"), Qt::CaseSensitive);
        names.insert(page, m_Settings->value(key).toString());
    }
    m_Settings->endGroup();
    return names;
}

// ---- secrets and logins ----------------------------------------------------------

QByteArray CIniFileSettings::getMasterPassPhrase() const
{
    // A phrase in the settings file takes the place of the built-in one. The same phrase has to be
    // there for reading as for writing: once it changes, the database password, the proxy password
    // and the backup key protected before no longer fit it.
    const QByteArray phrase = value(QString::fromLatin1(cKeyMasterPassPhrase), QByteArray()).toByteArray();
    if (!phrase.isEmpty())
        return phrase;
    // One less than the array's size leaves out the closing zero byte, which is not part of the
    // phrase.
    return QByteArray(cMasterPassPhrase, int(sizeof(cMasterPassPhrase)) - 1);
}

QByteArray CIniFileSettings::getKeyStorePrivatePassPhrase() const
{
    // Unlike the block pass phrase below, this one has no built-in value: it is empty until the
    // file holds one, and callers have to deal with that.
    return value(QString::fromLatin1(cKeyKeyStorePrivatePassPhrase), QByteArray()).toByteArray();
}

QByteArray CIniFileSettings::getKeyStoreBlockPassPhrase() const
{
    // An empty entry counts like a missing one and gives the built-in phrase, so a key left blank
    // in the file does not lead to an empty pass phrase.
    const QByteArray phrase
        = value(QString::fromLatin1(cKeyKeyStoreBlockPassPhrase), QByteArray()).toByteArray();
    return phrase.isEmpty() ? QByteArray(cKeyStoreBlockPassPhrase) : phrase;
}

QByteArray CIniFileSettings::getRegServerMasterKey() const
{
    const QByteArray key = value(QString::fromLatin1(cKeyRegServerMasterKey), QByteArray()).toByteArray();
    return key.isEmpty() ? QByteArray(cRegServerMasterKey) : key;
}

QString CIniFileSettings::getDefaultRegServerUrl() const
{
    // An empty text is tested for here, so a blank entry in the file also gives the built-in
    // address; value() by itself would return the blank.
    const QString url = value(QStringLiteral("communication/defaultRegServerUrl"), QString()).toString();
    return url.isEmpty() ? QString::fromLatin1(cDefaultRegServerUrl) : url;
}

QString CIniFileSettings::getDefaultRegServerPath() const
{
    const QString path = value(QStringLiteral("communication/defaultRegServerPath"), QString()).toString();
    return path.isEmpty() ? QString::fromLatin1(cDefaultRegServerPath) : path;
}

QString CIniFileSettings::getRegServerScheme() const
{
    // Http is chosen just for the exact word, in upper or lower case. A missing entry, a typing
    // error such as "htp" or another scheme ends in https, so a mistake does not turn encryption
    // off.
    const QString scheme = value(QStringLiteral("communication/regServerScheme"), QString()).toString();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? QStringLiteral("http")
                                                                           : QStringLiteral("https");
}

bool CIniFileSettings::useRegServerTestHostFiles() const
{
    return value(QStringLiteral("communication/regServerTestHostFiles"), false).toBool();
}

QByteArray CIniFileSettings::getPasswordSalt() const
{
    // Has to match the salt used at the registration server; a different one in the file gives
    // different results for the same password.
    const QByteArray salt = value(QString::fromLatin1(cKeyPasswordSalt), QByteArray()).toByteArray();
    return salt.isEmpty() ? QByteArray(cPasswordSalt) : salt;
}

QString CIniFileSettings::getDBUserName() const
{
    const QString user = value(QStringLiteral("database/userName"), QString()).toString();
    return user.isEmpty() ? QStringLiteral("root") : user;
}

QString CIniFileSettings::getDBPassword() const
{
    // Three cases: nothing stored gives an empty password, protected text is decoded with the
    // master pass phrase, and other text is taken as typed in by hand.
    const QByteArray stored = value(QString::fromLatin1(cKeyDBPassword), QByteArray()).toByteArray();
    if (stored.isEmpty())
        return QString();
    if (CSettingsSecret::isProtected(stored))
        return CSettingsSecret::unprotect(stored, getMasterPassPhrase());
    // Typed into the file by hand: used as it stands, and stored encrypted
    // from now on so it does not stay readable there.
    const QString password = QString::fromUtf8(stored);
    // The getter is const, but the store behind it has to change. setDBPassword() also syncs, so
    // the readable text is replaced on disk during this call. If the password cannot be protected,
    // the entry stays as it is and the next call tries again; the password is returned in either
    // case.
    const_cast<CIniFileSettings *>(this)->setDBPassword(password);
    return password;
}

void CIniFileSettings::setDBPassword(const QString &password)
{
    // Encrypt before taking the lock: the crypter reads the master pass phrase.
    const QString stored = CSettingsSecret::protect(password, getMasterPassPhrase());
    // An empty result for a password that is not empty means that protection failed. The stored
    // entry is then left alone. An empty password passes this test and replaces the entry, which
    // is how a password is cleared.
    if (!password.isEmpty() && stored.isEmpty())
        return; // never stored in clear; protect() has logged why
    {
        QMutexLocker locker(&m_Mutex);
        m_Settings->setValue(QString::fromLatin1(cKeyDBPassword), stored);
    }
    // Outside the block, since sync() takes the lock itself and writes to disk. The new password
    // is on its way to the file when the method returns and does not wait for the delayed write.
    sync();
}

// ---- proxy -------------------------------------------------------------------

void CIniFileSettings::writeProxySettings(const QNetworkProxy &proxy, _ProxySettings_ kind)
{
    // Encrypt before taking the lock: the crypter reads the master pass phrase.
    const QString password = CSettingsSecret::protect(proxy.password(), getMasterPassPhrase());
    // The five values are written under one lock, and the reader takes them under one lock as
    // well, so it does not combine one proxy's host with another's password.
    QMutexLocker locker(&m_Mutex);
    m_Settings->setValue(proxyKey(C_GROUP_PROXY_SETTINGS_HOST), proxy.hostName());
    m_Settings->setValue(proxyKey(C_GROUP_PROXY_SETTINGS_PASSW), password);
    m_Settings->setValue(proxyKey(C_GROUP_PROXY_SETTINGS_PORT), int(proxy.port()));
    // The kind is stored and not proxy.type(), because an automatic proxy has no type of its own
    // there: on reading it becomes NoProxy, and just the returned kind still tells the two apart.
    m_Settings->setValue(proxyKey(C_GROUP_PROXY_SETTINGS_TYPE), int(kind));
    // Base64 merely encodes the name and does not hide it: "anna" is stored as "YW5uYQ==".
    m_Settings->setValue(proxyKey(C_GROUP_PROXY_SETTINGS_NAME), proxy.user().toUtf8().toBase64());
}

int CIniFileSettings::readIncompleteProxySettings(QNetworkProxy &proxy) const
{
    // Read before the lock is taken, like the decoding further down that uses it; the lock is held
    // just for copying the five stored values.
    const QByteArray phrase = getMasterPassPhrase();
    QString host;
    QByteArray storedPassword;
    int port = 0;
    int kind = 0;
    QByteArray storedUser;
    {
        QMutexLocker locker(&m_Mutex);
        host = m_Settings->value(proxyKey(C_GROUP_PROXY_SETTINGS_HOST), QString()).toString();
        storedPassword
            = m_Settings->value(proxyKey(C_GROUP_PROXY_SETTINGS_PASSW), QByteArray()).toByteArray();
        port = m_Settings->value(proxyKey(C_GROUP_PROXY_SETTINGS_PORT), 0).toInt();
        kind = m_Settings->value(proxyKey(C_GROUP_PROXY_SETTINGS_TYPE), 0).toInt();
        storedUser = m_Settings->value(proxyKey(C_GROUP_PROXY_SETTINGS_NAME), QByteArray()).toByteArray();
    }

    proxy.setHostName(host);
    proxy.setPassword(CSettingsSecret::unprotect(storedPassword, phrase));
    proxy.setPort(quint16(port));
    proxy.setUser(CSettingsSecret::fromLegacyBase64(storedUser));

    // A number outside Qt's range must not be cast to ProxyType, so it gives a warning and
    // NoProxy. A missing type reads as 0 and passes this test. Host, port, user and password are
    // filled in for the unknown and the automatic kind too.
    if (kind < QNetworkProxy::DefaultProxy || kind > QNetworkProxy::FtpCachingProxy) {
        QV_LOG_WARNING << "unknown proxy type in settings file:" << kind;
        proxy.setType(QNetworkProxy::NoProxy);
    } else if (kind == eAutomaticProxy) {
        proxy.setType(QNetworkProxy::NoProxy);
    } else {
        proxy.setType(static_cast<QNetworkProxy::ProxyType>(kind));
    }
    // The stored number is returned even when it is unknown. Callers have to look at it and not
    // just at the proxy's type, which is NoProxy in several cases.
    return kind;
}

// ---- whole groups -------------------------------------------------------------

QMap<QString, QVariant> CIniFileSettings::readSettings(const QString &group) const
{
    QMutexLocker locker(&m_Mutex);
    QMap<QString, QVariant> values;
    m_Settings->beginGroup(group);
    // childKeys() lists the keys directly in the group, not those of groups below it, and gives
    // them without the group's name. The map's keys are therefore short, such as Email for
    // UserProfile/Email.
    const QStringList keys = m_Settings->childKeys();
    for (const QString &key : keys)
        values.insert(key, m_Settings->value(key));
    m_Settings->endGroup();
    return values;
}

void CIniFileSettings::writeUiSettings(const QString &group, const QMap<QString, QVariant> &values)
{
    QMutexLocker locker(&m_Mutex);
    m_Settings->beginGroup(group);
    // Adds to the group or overwrites in it; a key that is in the group but not in the map stays.
    // For a full replacement, removeSection() has to be called first.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_Settings->setValue(it.key(), it.value());
    m_Settings->endGroup();
}

QMap<QString, QVariant> CIniFileSettings::readUserProfile() const
{
    return readSettings(C_GROUP_USER_PROFILE_SETTINGS);
}

void CIniFileSettings::writeUserProfile(const QMap<QString, QVariant> &values)
{
    QMutexLocker locker(&m_Mutex);
    // Each key gets the group in front, so Email is stored as UserProfile/Email, the place
    // readUserProfile() reads from. Fields missing from the map keep their stored values.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_Settings->setValue(profileKey(it.key()), it.value());
}

void CIniFileSettings::writeRightSettings(const QString &group, const QString &key, const QStringList &values)
{
    QMutexLocker locker(&m_Mutex);
    m_Settings->beginGroup(group);
    // The list replaces the one stored under this key. The group is closed before the lock is
    // released, as the next user of the store expects none to be open.
    m_Settings->setValue(key, values);
    m_Settings->endGroup();
}

void CIniFileSettings::removeSection(const QString &name)
{
    // Deletes the group with the groups below it. The name must not be empty: with no group open,
    // QSettings::remove() takes an empty name as the whole store.
    remove(name);
}

void CIniFileSettings::flushSettings()
{
    // Writes waiting changes at once; without it they follow with the event loop or when the store
    // is destroyed.
    sync();
}

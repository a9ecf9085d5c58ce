/*
 * Keeps a fixed set of account values in a map in memory and moves them to and from an encrypted
 * XML file with a backup. The file names must be set first; then loadData() fills the map, the
 * getters and setters work on it, and saveData() writes it out. Loading also repairs: whichever of
 * the two files could be read is copied over the other. One mutex guards the map, the names and
 * the file work, so a getter called during a load or save waits for the disk.
 */
#include "CXMLStartupReaderWriter.h"

#include "CIniFileSettings.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CStaticDataCrypter.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>

#include <cerrno>

// These strings serve both as element names in the file and as keys of m_Settings. Changing one
// makes the value in files already saved read as empty. Case matters in the map, so
// "GlobalDeviceID" must keep its mixed case.
const char *const CXMLStartupReaderWriter::C_XML_INI_DEVICE_NAME = "DEVICENAME";
const char *const CXMLStartupReaderWriter::C_XML_INI_DEVICE_ID = "DEVICEID";
const char *const CXMLStartupReaderWriter::C_XML_INI_USER_NAME = "USERNAME";
const char *const CXMLStartupReaderWriter::C_XML_INI_USER_EMAIL = "USEREMAIL";
const char *const CXMLStartupReaderWriter::C_XML_INI_USER_ID = "USERID";
const char *const CXMLStartupReaderWriter::C_XML_INI_MD5_PASSWORD = "MD5PASSWD";
const char *const CXMLStartupReaderWriter::C_XML_INI_SHA256_PASSWORD = "SHA256PASSWD";
const char *const CXMLStartupReaderWriter::C_XML_INI_GLOBALDEVICE = "GlobalDeviceID";
const char *const CXMLStartupReaderWriter::C_XML_INI_REGSERVERNAME = "REGSERVERNAME";
const char *const CXMLStartupReaderWriter::C_XML_INI_REGSERVERURL = "REGSERVERURL";
const char *const CXMLStartupReaderWriter::C_XML_INI_REGSERVERPATH = "REGSERVERPATH";
const char *const CXMLStartupReaderWriter::C_XML_INI_UPDATEAVAILABLE = "UPDATEAVAILABLE";
const char *const CXMLStartupReaderWriter::C_XML_INI_DISTRIBUTOR = "DISTRIBUTOR";

namespace {

// The master pass phrase, one character per byte. Read from the settings
// directly: the global data loads this file while it is being built.
QString masterPassPhrase()
{
    // Latin-1 maps each byte to the character of the same number, such as 0xE9 to U+00E9, where
    // decoding as UTF-8 would replace invalid sequences and change the pass phrase.
    return QString::fromLatin1(CSingleton<CIniFileSettings>::instance()->getMasterPassPhrase());
}

// `ok` tells a file that cannot be opened from an empty one, as both give an empty array.
QByteArray readAll(const QString &path, bool &ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

// The backup holds a later save than the main file when saving the main file
// failed and the backup was written instead.
bool backupIsNewer(const QString &main, const QString &backup)
{
    const QFileInfo mainInfo(main);
    const QFileInfo backupInfo(backup);
    if (!mainInfo.exists() || !backupInfo.exists())
        return false;
    // Equal times count as not newer, so the main file wins a tie.
    if (backupInfo.lastModified() <= mainInfo.lastModified())
        return false;
    bool mainOk = false;
    bool backupOk = false;
    // The time alone is not enough, because loadData() writes the backup after the main file. Main
    // saved at 10:00 and copied at 10:05 gives a later backup with the same bytes, and the answer
    // is false. If saving the main file then fails at 11:00 and the backup gets the new values,
    // the bytes differ and the answer is true.
    const QByteArray mainBytes = readAll(main, mainOk);
    const QByteArray backupBytes = readAll(backup, backupOk);
    return mainOk && backupOk && mainBytes != backupBytes;
}

// The backup is written anew from the start-up file at every load: what stands at its name and is no
// plain file of the user's own with one link (another user's pipe, link or folder, planted while the
// folder stood open) is never read, and goes aside so that the copy can be made.
void setAsideForeignBackup(const QString &backup)
{
    const CFolderTrust::SFinding found = CPrivateFile::examineName(backup);
    if (!found.refused())
        return;
    QString where;
    // After a success, an empty `where` means that the entry was removed instead of renamed.
    if (CPrivateFile::setAside(backup, &where, &found))
        QV_LOG_WARNING.noquote() << "the start-up file's backup" << CFolderTrust::shownPath(backup)
                                 << "was not the program's file (" + CFolderTrust::describe(found) + "):"
                                 << (where.isEmpty() ? QStringLiteral("removed")
                                                     : QStringLiteral("set aside as ")
                                                + CFolderTrust::shownPath(where));
    else
        QV_LOG_WARNING.noquote() << "the start-up file's backup" << CFolderTrust::shownPath(backup)
                                 << "is not the program's file and cannot be set aside:"
                                 << qt_error_string(errno);
}

} // namespace

// Both file names start out empty, so setFileName() and setBackupFileName() have to come before
// the first load or save.
CXMLStartupReaderWriter::CXMLStartupReaderWriter()
    : m_IsLoaded(false)
{
}

CXMLStartupReaderWriter::~CXMLStartupReaderWriter() { }

QStringList CXMLStartupReaderWriter::keys()
{
    // Saving and loading both walk this list. A key in m_Settings that is not listed here is not
    // written, and a successful load drops it, so a new constant has to be added here as well as
    // to the accessors.
    static const char *const order[] = {C_XML_INI_DEVICE_NAME, C_XML_INI_DEVICE_ID, C_XML_INI_USER_NAME,
        C_XML_INI_USER_EMAIL, C_XML_INI_USER_ID, C_XML_INI_MD5_PASSWORD, C_XML_INI_SHA256_PASSWORD,
        C_XML_INI_GLOBALDEVICE, C_XML_INI_REGSERVERNAME, C_XML_INI_REGSERVERURL, C_XML_INI_REGSERVERPATH,
        C_XML_INI_UPDATEAVAILABLE, C_XML_INI_DISTRIBUTOR};
    QStringList list;
    for (const char *key : order)
        list << QString::fromLatin1(key);
    return list;
}

void CXMLStartupReaderWriter::setFileName(const QString &fileName)
{
    QMutexLocker locker(&m_SettingsMutex);
    m_FileName = fileName;
}

QString CXMLStartupReaderWriter::getFileName() const
{
    QMutexLocker locker(&m_SettingsMutex);
    return m_FileName;
}

void CXMLStartupReaderWriter::setBackupFileName(const QString &fileName)
{
    QMutexLocker locker(&m_SettingsMutex);
    m_BackupFileName = fileName;
}

QString CXMLStartupReaderWriter::getBackupFileName() const
{
    QMutexLocker locker(&m_SettingsMutex);
    return m_BackupFileName;
}

// Replaces the whole map: a key absent from `settings` is saved as an empty element.
void CXMLStartupReaderWriter::setSettings(const QHash<QString, QString> &settings)
{
    QMutexLocker locker(&m_SettingsMutex);
    m_Settings = settings;
}

// The caller gets its own copy, which it can read without the lock and which later setters do not
// change.
QHash<QString, QString> CXMLStartupReaderWriter::getSettings() const
{
    QMutexLocker locker(&m_SettingsMutex);
    return m_Settings;
}

// Changes memory only; the value reaches the disk with the next saveData().
void CXMLStartupReaderWriter::setSettingValue(const QString &key, const QString &value)
{
    QMutexLocker locker(&m_SettingsMutex);
    m_Settings.insert(key, value);
}

QString CXMLStartupReaderWriter::value(const char *key) const
{
    // The mutex is not recursive, so calling this, or a getter built on it, while the lock is held
    // would deadlock. That is why saveDataFile() reads m_Settings directly.
    QMutexLocker locker(&m_SettingsMutex);
    return m_Settings.value(QString::fromLatin1(key)).trimmed();
}

// Defines one getter and one setter; `Name` is pasted into the method names and must match the
// declarations in the class. Each call locks on its own, so another thread can see the state
// between two setters. Values that must change together go through setSettings().
#define QV_STARTUP_ACCESSORS(Name, Key)                                                                      \
    QString CXMLStartupReaderWriter::get##Name() const                                                       \
    {                                                                                                        \
        return value(Key);                                                                                   \
    }                                                                                                        \
    void CXMLStartupReaderWriter::set##Name(const QString &text)                                             \
    {                                                                                                        \
        setSettingValue(QString::fromLatin1(Key), text);                                                     \
    }

QV_STARTUP_ACCESSORS(DeviceName, C_XML_INI_DEVICE_NAME)
QV_STARTUP_ACCESSORS(DeviceID, C_XML_INI_DEVICE_ID)
QV_STARTUP_ACCESSORS(UserName, C_XML_INI_USER_NAME)
QV_STARTUP_ACCESSORS(UserEmail, C_XML_INI_USER_EMAIL)
QV_STARTUP_ACCESSORS(UserID, C_XML_INI_USER_ID)
QV_STARTUP_ACCESSORS(MD5Passwd, C_XML_INI_MD5_PASSWORD)
QV_STARTUP_ACCESSORS(SHA256Passwd, C_XML_INI_SHA256_PASSWORD)
QV_STARTUP_ACCESSORS(GlobalDeviceID, C_XML_INI_GLOBALDEVICE)
QV_STARTUP_ACCESSORS(RegServerName, C_XML_INI_REGSERVERNAME)
QV_STARTUP_ACCESSORS(RegServerUrl, C_XML_INI_REGSERVERURL)
QV_STARTUP_ACCESSORS(RegServerPath, C_XML_INI_REGSERVERPATH)
QV_STARTUP_ACCESSORS(UpdateAvailable, C_XML_INI_UPDATEAVAILABLE)
QV_STARTUP_ACCESSORS(Distributor, C_XML_INI_DISTRIBUTOR)

#undef QV_STARTUP_ACCESSORS

bool CXMLStartupReaderWriter::init()
{
    return loadData();
}

bool CXMLStartupReaderWriter::saveDataFile(const QString &path)
{
    // The pass phrase and the encryption settings must be the same as in loadDataFile(), or files
    // written here could not be read back.
    CStaticDataCrypter crypter(masterPassPhrase(), CEncryptionSettings());
    CEncryptedXMLWriter writer(&crypter);
    writer.m_XmlStreamWriter.writeStartDocument();
    writer.m_XmlStreamWriter.writeStartElement(QStringLiteral("settings"));
    // Every listed key is written, a missing one as an empty element, so a saved document has all
    // 13 elements. Values are trimmed on the way out: " Ann " in memory becomes "Ann" in the file.
    const QStringList names = keys();
    for (const QString &key : names)
        writer.m_XmlStreamWriter.writeTextElement(key, m_Settings.value(key).trimmed());
    writer.m_XmlStreamWriter.writeEndElement();
    writer.m_XmlStreamWriter.writeEndDocument();

    // The writer replaces the file atomically, readable by the owner only.
    if (writer.writeFileEncrypted(path, &crypter))
        return true;
    QV_LOG_WARNING << "failed to save file:" << path;
    return false;
}

bool CXMLStartupReaderWriter::loadDataFile(const QString &path)
{
    CStaticDataCrypter crypter(masterPassPhrase(), CEncryptionSettings());
    CEncryptedXMLReader reader(&crypter);
    // A missing file leaves the settings in memory untouched, whereas one that cannot be read or
    // decrypted clears them.
    if (!QFileInfo::exists(path)) {
        QV_LOG_WARNING << "file not found:" << path;
        return false;
    }
    if (!reader.readFileEncrypted(path, &crypter)) {
        QV_LOG_WARNING << "failed to load file:" << path;
        m_Settings.clear();
        return false;
    }
    // The values are gathered in a new map that replaces the old one as a whole, so nothing from
    // before the load survives a success.
    QHash<QString, QString> settings;
    const QStringList names = keys();
    for (const QString &key : names) {
        QString value;
        // A key the document lacks is no failure; it becomes an empty text, so a file saved before
        // a key was added still loads.
        if (!reader.getValue(key, value))
            value.clear();
        settings.insert(key, value);
    }
    m_Settings = settings;
    return true;
}

bool CXMLStartupReaderWriter::saveData()
{
    QMutexLocker locker(&m_SettingsMutex);
    if (saveDataFile(m_FileName))
        return true;
    QV_LOG_WARNING << "error saving file:" << m_FileName;
    QV_LOG_DEBUG << "trying to save backup file:" << m_BackupFileName;
    // This leaves the backup with a later time and other bytes than the main file, which is how
    // the next loadData() knows to prefer it.
    if (!saveDataFile(m_BackupFileName)) {
        QV_LOG_WARNING << "error saving file:" << m_BackupFileName;
    }
    return false;
}

bool CXMLStartupReaderWriter::restoreCopy(
    const QString &source, const QString &target, const char *deleteMessage)
{
    // The copy replaces the target in one step and stays private to the user.
    bool ok = false;
    // The bytes are copied as they are, still encrypted. Nothing is written when the source could
    // not be read; otherwise the empty array would wipe out the target.
    const QByteArray bytes = readAll(source, ok);
    ok = ok && CEncryptedXMLWriter::writeFileAtomically(target, bytes);
    if (!ok) {
        // A folder at the target's name cannot be replaced by a file, so that case gets its own
        // message.
        if (QFileInfo(target).isDir()) {
            QV_LOG_WARNING << deleteMessage << target;
        }
        QV_LOG_WARNING << "failed to copy:" << source << target;
    }
    return ok;
}

bool CXMLStartupReaderWriter::loadData()
{
    QMutexLocker locker(&m_SettingsMutex);
    m_IsLoaded = false;

    // This has to come before backupIsNewer(), which opens and reads the backup: opening a pipe
    // left at that name could block the program.
    setAsideForeignBackup(m_BackupFileName);
    const bool preferBackup = backupIsNewer(m_FileName, m_BackupFileName);
    if (preferBackup) {
        QV_LOG_WARNING << "backup file is newer than startup settings, loading backup:" << m_BackupFileName;
    }

    if (!preferBackup && QFileInfo::exists(m_FileName))
        m_IsLoaded = loadDataFile(m_FileName);

    if (m_IsLoaded) {
        // The result is ignored here and in the copies below: the settings are already in memory,
        // so a failed copy is logged but does not fail the load.
        restoreCopy(m_FileName, m_BackupFileName, "failed to delete old backup file:");
        return true;
    }

    // Reached when the backup is preferred, when there is no main file or when the main file could
    // not be loaded. In the last case m_Settings is already cleared.
    if (QFileInfo::exists(m_BackupFileName)) {
        if (!preferBackup) {
            QV_LOG_WARNING << "no startup settings found, trying to load backup ...";
        }
        m_IsLoaded = loadDataFile(m_BackupFileName);
        if (m_IsLoaded)
            restoreCopy(m_BackupFileName, m_FileName, "failed to delete damaged file:");
        else if (preferBackup && QFileInfo::exists(m_FileName)) {
            // The newer backup is damaged: the older save is all there is.
            m_IsLoaded = loadDataFile(m_FileName);
            // Copying the older save over the damaged backup makes both files equal, so the next
            // load no longer takes the backup for the newer one.
            if (m_IsLoaded)
                restoreCopy(m_FileName, m_BackupFileName, "failed to delete old backup file:");
        }
    }
    // False means that neither file gave settings. The map is then empty if a file was tried and
    // failed, and unchanged if neither file exists.
    return m_IsLoaded;
}

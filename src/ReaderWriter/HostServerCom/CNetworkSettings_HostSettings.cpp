// The WebDAV host settings of CNetworkSettings: reading the two host-settings
// files into their tables and answering per host.
#include "CNetworkSettings.h"

#include "CWebDAVUserSettingsFile.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "threading/LogMessageTemplate.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>

// Fills m_WebDAVSettings from the shipped file. No range table is handed over here, so
// m_RangedWrites stays as it is; only the user's file feeds that one.
bool CNetworkSettings::reload()
{
    // Held across reading, decrypting and merging, because m_Reader is shared by both reloads and
    // the tables are read by the queries below. A query made meanwhile waits until the merge is
    // over.
    QMutexLocker locker(&m_Mutex);
    return readHostSettingsFile(QV2GlobalData()->getWebDAVXMLFileName(), m_WebDAVSettings,
        "WebDAV-Settings not loaded!", "WebDAV-Settings loaded!");
}

bool CNetworkSettings::reloadUserSettings()
{
    QMutexLocker locker(&m_Mutex);
    return readHostSettingsFile(QV2GlobalData()->getWebDAVUserXMLFileName(), m_WebDAVUserSettings,
        "WebDAV-User-Settings not loaded!", "WebDAV-User-Settings loaded!", &m_RangedWrites);
}

// The caller must hold m_Mutex: m_Reader and the tables are used here without a lock. Every return
// before mergeDocument leaves the table untouched, so after a failed read the hosts are answered
// from what was loaded earlier.
bool CNetworkSettings::readHostSettingsFile(const QString &fileName, TWebDAVHostTable &table,
    const char *notLoaded, const char *loaded, TWebDAVRangeTable *ranges)
{
    CGlobalData *data = QV2GlobalData();
    CStaticDataCrypter crypter(data->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    // The two parts are joined without a separator, so one of them has to bring the slash.
    const QString path = data->getUserAppPath() + fileName;
    // No file is no fault: the shipped one is provided by start-up after the settings were first
    // read, the user's one is written by the first compatibility test.
    if (!QFileInfo::exists(path)) {
        QV_LOG_DEBUG << notLoaded << "no file" << path;
        return false;
    }
    // A plain file is taken as it is, any other is decrypted first. Both files are written plain:
    // the template ships so, and the compatibility test writes the user's one so.
    m_Reader.setPlainExpected(true);
    if (!m_Reader.readFileEncrypted(path, &crypter)) {
        QV_LOG_WARNING << notLoaded;
        return false;
    }
    // Says only that the file could be read. The XML can still be refused below, so this message
    // alone does not mean that the table changed.
    QV_LOG_DEBUG << loaded;

    QDomDocument document;
    if (!m_Reader.getDocument(document)) {
        QV_LOG_WARNING << "failed to get Document.";
        return false;
    }
    // The files lie on disk where anything may have changed them.
    if (!WebDAVHostTable::mergeDocument(document, table, ranges)) {
        QV_LOG_WARNING << "host settings refused, the table stays as it was:" << path;
        return false;
    }
    return true;
}

// Touches no member, so it can be called with or without the lock.
QString CNetworkSettings::specialHostCheck(const QString &host) const
{
    return WebDAVHostTable::specialHostCheck(host);
}

// For callers with a host text instead of a URL: one folded key serves both tables.
const CWebDAVSettings *CNetworkSettings::findHostSettings(const QString &host) const
{
    const QString key = specialHostCheck(host);
    return findHostSettings({key}, key);
}

// The shipped keys are tried in their order and the first hit wins; the user's table is asked
// last, so a shipped entry beats the user's own for the same host. The pointer leads into a table
// that a reload may change: use it only while m_Mutex is held, and never hand it out.
const CWebDAVSettings *CNetworkSettings::findHostSettings(
    const QStringList &shippedKeys, const QString &userKey) const
{
    for (const QString &key : shippedKeys) {
        const auto entry = m_WebDAVSettings.constFind(key);
        if (entry != m_WebDAVSettings.constEnd())
            return &*entry;
    }
    const auto entry = m_WebDAVUserSettings.constFind(userKey);
    if (entry != m_WebDAVUserSettings.constEnd())
        return &*entry;
    return nullptr;
}

// For a host in neither table the answer is false, the same as for a host whose entry says no. The
// lock is taken here because findHostSettings takes none.
bool CNetworkSettings::isProgressEnabled(const QString &host, const QString &protocol) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(host);
    return settings && settings->isProgressEnabled(protocol);
}

bool CNetworkSettings::isUploadOverwriteEnabled(const QString &host, const QString &protocol) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(host);
    return settings && settings->isUploadOverwriteEnabled(protocol);
}

bool CNetworkSettings::verificationWithHead(const QString &host, const QString &protocol) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(host);
    return settings && settings->verificationWithHead(protocol);
}

// An empty list is also what an unknown host gives, so a caller cannot tell the two apart from the
// result.
QList<quint16> CNetworkSettings::getSuccessResult(
    const QString &host, const QString &keyword, const QString &protocol) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(host);
    return settings ? settings->getSuccessResult(keyword, protocol) : QList<quint16>();
}

QList<quint16> CNetworkSettings::getFailResult(
    const QString &host, const QString &keyword, const QString &protocol) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(host);
    return settings ? settings->getFailResult(keyword, protocol) : QList<quint16>();
}

// Asks for the host alone, whatever the protocol, and leaves the user's table out.
bool CNetworkSettings::isInOfficialWhiteList(const QString &host) const
{
    QMutexLocker locker(&m_Mutex);
    return m_WebDAVSettings.contains(specialHostCheck(host));
}

// The host is looked up as given, without specialHostCheck, so it has to be spelled like the key
// in the user's table. The entry must know the protocol too.
bool CNetworkSettings::isInUserWhiteList(const QString &host, const QString &protocol) const
{
    QMutexLocker locker(&m_Mutex);
    const auto entry = m_WebDAVUserSettings.constFind(host);
    return entry != m_WebDAVUserSettings.constEnd() && entry->containsHostAndProtocol(protocol);
}

// ---- by the server's URL -------------------------------------------------------------------

namespace {

// Every query by URL and both notes on ranged writes take the protocol from here; the range keys
// match only because they all spell it alike.
QString hostSettingsProtocol(const QUrl &server)
{
    return server.scheme().toLower();
}

} // namespace

const CWebDAVSettings *CNetworkSettings::findHostSettings(const QUrl &server) const
{
    const QString key = CWebDAVUserSettingsFile::hostKey(server);
    return findHostSettings({specialHostCheck(key), specialHostCheck(server.host().toLower())}, key);
}

bool CNetworkSettings::isProgressEnabled(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(server);
    return settings && settings->isProgressEnabled(hostSettingsProtocol(server));
}

bool CNetworkSettings::isUploadOverwriteEnabled(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(server);
    return settings && settings->isUploadOverwriteEnabled(hostSettingsProtocol(server));
}

bool CNetworkSettings::verificationWithHead(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(server);
    return settings && settings->verificationWithHead(hostSettingsProtocol(server));
}

// A host in neither table gives eLockModelUnknown instead of a guess at how it locks.
CWebDAVSettings::ELockModel CNetworkSettings::lockModel(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(server);
    return settings ? settings->lockModel(hostSettingsProtocol(server)) : CWebDAVSettings::eLockModelUnknown;
}

// The list is returned by value, so it outlives the lock, unlike the settings pointer it comes
// from.
QList<quint16> CNetworkSettings::getSuccessResult(const QUrl &server, const QString &keyword) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(server);
    return settings ? settings->getSuccessResult(keyword, hostSettingsProtocol(server)) : QList<quint16>();
}

QList<quint16> CNetworkSettings::getFailResult(const QUrl &server, const QString &keyword) const
{
    QMutexLocker locker(&m_Mutex);
    const CWebDAVSettings *settings = findHostSettings(server);
    return settings ? settings->getFailResult(keyword, hostSettingsProtocol(server)) : QList<quint16>();
}

// Uses the same two keys as findHostSettings for a URL, and both places must change together. A
// host known only from the user's table gives false.
bool CNetworkSettings::isInOfficialWhiteList(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const QString key = CWebDAVUserSettingsFile::hostKey(server);
    return m_WebDAVSettings.contains(specialHostCheck(key))
        || m_WebDAVSettings.contains(specialHostCheck(server.host().toLower()));
}

bool CNetworkSettings::isInUserWhiteList(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const auto entry = m_WebDAVUserSettings.constFind(CWebDAVUserSettingsFile::hostKey(server));
    return entry != m_WebDAVUserSettings.constEnd()
        && entry->containsHostAndProtocol(hostSettingsProtocol(server));
}

// Without an entry the server counts as taking ranged writes. An absent key gives true here and
// false from knownToTakeRangedWrites; a stored value gives the same answer from both.
bool CNetworkSettings::takesRangedWrites(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const QString key
        = WebDAVHostTable::rangeKey(CWebDAVUserSettingsFile::hostKey(server), hostSettingsProtocol(server));
    return m_RangedWrites.value(key, true);
}

// The strict counterpart of takesRangedWrites: only a stored true counts, so an untested server
// gives false.
bool CNetworkSettings::knownToTakeRangedWrites(const QUrl &server) const
{
    QMutexLocker locker(&m_Mutex);
    const QString key
        = WebDAVHostTable::rangeKey(CWebDAVUserSettingsFile::hostKey(server), hostSettingsProtocol(server));
    return m_RangedWrites.value(key, false);
}

// Adds an entry only where none exists, so one success does not overturn a false that was noted or
// loaded before. It stays in memory; the user's file is not written.
void CNetworkSettings::noteRangedWritesProven(const QUrl &server)
{
    QMutexLocker locker(&m_Mutex);
    const QString key
        = WebDAVHostTable::rangeKey(CWebDAVUserSettingsFile::hostKey(server), hostSettingsProtocol(server));
    if (!m_RangedWrites.contains(key))
        m_RangedWrites.insert(key, true);
}

// True tells the caller that this is news, false that it was noted already. Test and insert share
// one lock, so of two threads reporting the same server only one goes on to write the file.
bool CNetworkSettings::noteNoRangedWrites(const QUrl &server)
{
    const QString hostKey = CWebDAVUserSettingsFile::hostKey(server);
    const QString protocol = hostSettingsProtocol(server);
    {
        QMutexLocker locker(&m_Mutex);
        const QString key = WebDAVHostTable::rangeKey(hostKey, protocol);
        if (!m_RangedWrites.value(key, true))
            return false;
        m_RangedWrites.insert(key, false);
    }
    // Written outside the lock: the file may wait for another writer.
    const QString path = QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName();
    if (!CWebDAVUserSettingsFile(path).storeRangedWrites(hostKey, protocol, false))
        QV_LOG_WARNING << "what" << hostKey << "showed of ranged writes is kept for this run only";
    // True even if storing failed: the table holds false by now, and a repeated call returns above
    // without trying the file again.
    return true;
}

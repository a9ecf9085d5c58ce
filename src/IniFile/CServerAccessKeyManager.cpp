#include "CServerAccessKeyManager.h"

#include "CGlobalData.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

CServerAccessKeyManager::CServerAccessKeyManager() { }

CServerAccessKeyManager::~CServerAccessKeyManager() { }

bool CServerAccessKeyManager::loadFiles()
{
    QMutexLocker locker(&m_Mutex);
    const bool local = loadFiles(true);
    const bool remote = loadFiles(false);
    return local && remote;
}

bool CServerAccessKeyManager::loadFiles(bool local)
{
    const CGlobalData *data = QV2GlobalData();
    const QString folder
        = local ? data->getLocalSAKFileFolder(true) : data->getLocalRemoteSAKFileFolder(true);

    QList<CServerAccessKeyFile> &keys = local ? m_ServerAccessKeyFiles : m_RemoteServerAccessKeyFiles;
    QMap<QString, int> &names = local ? m_ServerAccessKeyFileNames : m_RemoteServerAccessKeyFileNames;
    QMap<QByteArray, int> &ids
        = local ? m_ServerAccessKeyGlobalDepotIDs : m_RemoteServerAccessKeyGlobalSpaceIDs;
    keys.clear();
    names.clear();
    ids.clear();

    if (!QFileInfo(folder).isDir()) {
        QV_LOG_WARNING << "no remote server access key files found" << folder;
        return false;
    }

    QStringList extensions;
    if (local) {
        extensions << data->getHttpSAKFileExtension() << data->getHttpsSAKFileExtension()
                   << data->getQVPSSAKFileExtension() << data->getWebDavSAKFileExtension()
                   << data->getWebDavsSAKFileExtension();
    } else {
        extensions << data->getWebDavSAKFileExtension() << data->getWebDavsSAKFileExtension();
    }
    QStringList nameFilters;
    for (const QString &extension : extensions)
        nameFilters << QStringLiteral("*%1").arg(extension);

    // Reversed type order: a later entry replaces an earlier one in the id
    // map, so the extension, then the name, that sorts first wins.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        nameFilters, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Type | QDir::Reversed);
    if (entries.isEmpty()) {
        // No depot of this user's own yet (a new installation, or a device whose spaces all lie
        // on another member's depot), or no space joined on another member's depot: usual
        // cases, not faults. The local half still answers false, as its callers expect.
        QV_LOG_DEBUG << "no remote server access key files found" << folder;
        return !local;
    }

    const QString userName = data->getLocalUserName();
    const QString passPhrase = data->getQuorvexMasterPassPhrase();
    bool allLoaded = true;
    for (const QFileInfo &entry : entries) {
        const QString path = folder + entry.fileName();
        CServerAccessKeyFile sak(path);
        sak.setCryptUserName(userName);
        sak.setCryptPassPhrase(passPhrase);
        if (!sak.load()) {
            QV_LOG_WARNING << "error loading server access key file" << path;
            allLoaded = false;
            continue;
        }

        if (local) {
            keys.append(sak);
            const int index = keys.size() - 1;
            names.insert(entry.fileName(), index);
            ids.insert(sak.getGlobalDepotID(), index);
            continue;
        }

        // A key of the wrong kind is skipped alone, with a warning (the folder is the disk's, a file
        // there is no fault of the program); the remote keys after it are still indexed.
        if (sak.getSakhType() != CServerAccessKeyFile::eRemoteDepot) {
            QV_LOG_WARNING << "skipping server access key file of a local depot" << path;
            allLoaded = false;
            continue;
        }
        keys.append(sak);
        const int index = keys.size() - 1;
        names.insert(entry.fileName(), index);
        const QString fileName = entry.fileName();
        const QByteArray globalSpaceID = fileName.left(fileName.indexOf(QLatin1Char('.'))).toLatin1();
        if (globalSpaceID.isEmpty()) {
            QV_LOG_WARNING << "server access key file without a global space id in its name" << path;
            continue;
        }
        ids.insert(globalSpaceID, index);
    }
    return allLoaded;
}

namespace {

bool copyFiles(const QMap<QString, int> &names, const QList<CServerAccessKeyFile> &keys,
    QMap<QString, CServerAccessKeyFile> &files, const char *assertion)
{
    files.clear();
    for (auto i = names.constBegin(); i != names.constEnd(); ++i) {
        if (i.value() < 0 || i.value() >= keys.size()) {
            qvPrintAssert(assertion, __FILE__, __LINE__);
            return false;
        }
        files.insert(i.key(), CServerAccessKeyFile(keys.at(i.value())));
    }
    return true;
}

bool findFile(const QMap<QByteArray, int> &ids, const QList<CServerAccessKeyFile> &keys, const QByteArray &id,
    CServerAccessKeyFile &file, const char *assertion)
{
    const auto found = ids.constFind(id);
    if (found == ids.constEnd())
        return false;
    const int index = found.value();
    if (index < 0 || index >= keys.size()) {
        qvPrintAssert(assertion, __FILE__, __LINE__);
        return false;
    }
    file = keys.at(index);
    return true;
}

} // namespace

bool CServerAccessKeyManager::getLocalFiles(QMap<QString, CServerAccessKeyFile> &files)
{
    QMutexLocker locker(&m_Mutex);
    return copyFiles(m_ServerAccessKeyFileNames, m_ServerAccessKeyFiles, files,
        "(i.value() < m_ServerAccessKeyFiles.size())");
}

bool CServerAccessKeyManager::getRemoteFiles(QMap<QString, CServerAccessKeyFile> &files)
{
    QMutexLocker locker(&m_Mutex);
    return copyFiles(m_RemoteServerAccessKeyFileNames, m_RemoteServerAccessKeyFiles, files,
        "(i.value() < m_RemoteServerAccessKeyFiles.size())");
}

bool CServerAccessKeyManager::getLocalFileByGlobalDepotID(
    const QByteArray &globalDepotID, CServerAccessKeyFile &file)
{
    QMutexLocker locker(&m_Mutex);
    return findFile(m_ServerAccessKeyGlobalDepotIDs, m_ServerAccessKeyFiles, globalDepotID, file,
        "(index < m_ServerAccessKeyFiles.size())");
}

bool CServerAccessKeyManager::getRemoteFileByGlobalSpaceID(
    const QByteArray &globalSpaceID, CServerAccessKeyFile &file)
{
    QMutexLocker locker(&m_Mutex);
    return findFile(m_RemoteServerAccessKeyGlobalSpaceIDs, m_RemoteServerAccessKeyFiles, globalSpaceID, file,
        "(index < m_RemoteServerAccessKeyFiles.size())");
}

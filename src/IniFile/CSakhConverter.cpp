#include "CSakhConverter.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "threading/LogMessageTemplate.h"

namespace {

// Key files of this version were written before depots had a global id.
const QString cOldSakhVersion = QStringLiteral("1.0");

} // namespace

CSakhConverter::CSakhConverter() { }

QString CSakhConverter::webDavDepotKey(
    const QString &hostUrl, const QString &startDir, const QString &userName)
{
    QString key = hostUrl + startDir + QStringLiteral("/:") + userName;
    key.replace(QStringLiteral("dav://"), QStringLiteral("http://"), Qt::CaseInsensitive);
    key.replace(QStringLiteral("davs://"), QStringLiteral("https://"), Qt::CaseInsensitive);
    return key;
}

QString CSakhConverter::ownServerDepotKey(const QString &hostUrl)
{
    QString key = hostUrl;
    key.replace(QStringLiteral("qvp://"), QStringLiteral("http://"), Qt::CaseInsensitive);
    return key;
}

QString CSakhConverter::depotKey(const CServerAccessKeyFile &file)
{
    switch (file.getType()) {
    case CServerAccessKeyFile::eWebDav:
    case CServerAccessKeyFile::eWebDavs:
        // Keys of single spaces on another member's depot name no depot of ours.
        if (file.getSakhType() != CServerAccessKeyFile::eLocalDepot)
            return QString();
        return webDavDepotKey(file.getHostUrl(), file.getStartDir(), file.getUserName());
    case CServerAccessKeyFile::eQVP:
        return ownServerDepotKey(file.getHostUrl());
    default:
        return QString();
    }
}

bool CSakhConverter::loadInServerAccessKeys()
{
    CServerAccessKeyManager *manager = CServerAccessKeyManager::instance();
    // Files that cannot be read are logged and left out by the manager; the
    // rest are still worth converting.
    manager->loadFiles();
    QMap<QString, CServerAccessKeyFile> files;
    manager->getLocalFiles(files);

    const CGlobalData *data = QV2GlobalData();
    for (auto it = files.begin(); it != files.end(); ++it) {
        CServerAccessKeyFile &file = it.value();
        const QString key = depotKey(file);
        const bool ownServer = file.getType() == CServerAccessKeyFile::eQVP;
        if (key.isEmpty() && !ownServer)
            continue;
        // A key file without a server names no depot.
        if (file.getHostUrl().trimmed().isEmpty()) {
            QV_LOG_WARNING << "server access key file without host url skipped" << it.key();
            continue;
        }
        if (m_DepotIDs.contains(key)) {
            QV_LOG_WARNING << "Doublette gefunden!!";
            return false;
        }

        QByteArray depotID;
        const bool webDav = file.getType() == CServerAccessKeyFile::eWebDav
            || file.getType() == CServerAccessKeyFile::eWebDavs;
        if (webDav && file.getVersion() == cOldSakhVersion) {
            depotID = CGlobalIDGenerator::createGlobalID().toLatin1();
            file.setCryptUserName(data->getLocalUserName());
            file.setCryptPassPhrase(data->getQuorvexMasterPassPhrase());
            file.setVersion(data->getSAKFileVersion());
            file.setGlobalDepotID(depotID);
            // A copy forgets how its file was encrypted: keep the file's own way.
            file.setSaveUserSpecific(!file.isLoadedWithStaticCrypter());
            // The id is used all the same; it is made again at the next load.
            if (!file.saveByLoadSettings())
                QV_LOG_WARNING << "failed to save server access key file with new global depot id"
                               << it.key();
        } else {
            depotID = file.getGlobalDepotID();
            if (depotID.isEmpty()) {
                QV_LOG_WARNING << "server access key file without global depot id skipped" << it.key();
                continue;
            }
        }
        m_DepotIDs.insert(key, depotID);
    }
    return true;
}

bool CSakhConverter::getGlobalDepotID(const QString &depotKey, QByteArray &globalDepotID) const
{
    const auto found = m_DepotIDs.constFind(depotKey);
    if (found == m_DepotIDs.constEnd())
        return false;
    globalDepotID = found.value();
    return true;
}

bool CSakhConverter::globalDepotIDExists(const QByteArray &globalDepotID) const
{
    for (auto it = m_DepotIDs.constBegin(); it != m_DepotIDs.constEnd(); ++it) {
        if (it.value() == globalDepotID)
            return true;
    }
    return false;
}

void CSakhConverter::clear()
{
    m_DepotIDs.clear();
}

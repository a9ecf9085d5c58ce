// Which server access key a new space on a WebDAV depot or a personal hosting server uses: one of
// the local user's own keys (the access file is brought in line with it), or a remote key written
// for a space on somebody else's depot.
#include "CCore.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CSakhConverter.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "misc/CPath.h"
#include "spaceFacts/CPSSManager.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

namespace {

const int cDepotCriticalBox = 2;
const int cDepotOkButton = 0x400;

// The space's depot as the local key files name it (see CSakhConverter): for WebDAV the host with
// its port, the folder above the space and the user; for a personal server the host and port.
QString spaceDepotKey(const CTransferUrl2 &url, quint32 depotType)
{
    QString host = url.getLogicalProtocol() + QStringLiteral("://") + url.getHost();
    if (depotType == 5)
        return CSakhConverter::ownServerDepotKey(host + QLatin1Char(':') + QString::number(url.getPort()));
    if (url.getPort() != -1)
        host += QLatin1Char(':') + QString::number(url.getPort());
    QString parent = url.getPath().parent().toString();
    while (parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    return CSakhConverter::webDavDepotKey(host, parent, url.getUserName());
}

// The personal server's address of a space: its own protocol, credentials and path on the host
// and port of the user's key.
QString personalServerSpaceURL(const CTransferUrl2 &space, const CTransferUrl2 &depot)
{
    CTransferUrl2 result(space);
    result.setHost(depot.getHost());
    result.setPort(depot.getPort());
    return result.toLogicalProtocolString(QUrl::FullyEncoded);
}

} // namespace

bool CCore::isOwnSpace(const QString &globalOwnerName)
{
    const QStringList parts = globalOwnerName.split(QStringLiteral("::"), Qt::KeepEmptyParts);
    return parts.size() == 2 && parts.first() == QV2GlobalData()->getLocalUserName();
}

bool CCore::createRemoteSAKFile(const CPSSFile *pssFile, bool overwrite)
{
    if (!pssFile) {
        qvPrintAssert("pssFile", __FILE__, __LINE__);
        return false;
    }
    // A key without a type could be read by nobody: only WebDAV addresses get one.
    quint32 depotType = 0;
    if (pssFile->m_SpaceURL.startsWith(QLatin1String("dav://"), Qt::CaseInsensitive))
        depotType = 3;
    else if (pssFile->m_SpaceURL.startsWith(QLatin1String("davs://"), Qt::CaseInsensitive))
        depotType = 4;
    return saveRemoteSAKFile(
        pssFile->m_GlobalSpaceID, depotType, pssFile->m_Authentication, pssFile->m_LogPageSize, overwrite);
}

void CCore::useRemoteDepotKey(CPSSFile &pss, bool overwrite)
{
    // The space is reached with a key of its own, not with one of the user's depots.
    pss.m_GlobalDepotID.clear();
    if (!createRemoteSAKFile(&pss, overwrite))
        qvPrintAssert("res", __FILE__, __LINE__);
    emit doAbortTransfers();
}

CCore::ESpaceDepotResolution CCore::resolveSpaceDepot(CPSSFile &pss, quint32 depotType, bool isNewCreated)
{
    const bool webDav = depotType == 3 || depotType == 4;
    if (!webDav && depotType != 5)
        return eDepotUnchanged;

    if (!isOwnSpace(pss.m_GlobalOwnerName)) {
        if (webDav)
            useRemoteDepotKey(pss, false);
        return eDepotUnchanged;
    }

    CSakhConverter converter;
    if (!converter.loadInServerAccessKeys()) {
        QV_LOG_WARNING << "Space-Einstieg wird feige verweigert!";
        emit doShowMessageBox(tr("Anlegen des Spaces ist fehlgeschlagen"),
            tr("Beim Anlegen ist ein Fehler aufgetreten. Sie haben mehrere identische Depotfiles. Bitte "
               "loeschen Sie die doppelten SAKH-Files!"),
            cDepotCriticalBox, cDepotOkButton);
        return eDepotRefused;
    }

    CTransferUrl2 spaceURL;
    spaceURL.setUrl(pss.m_SpaceURL);
    QByteArray foundID;
    if (converter.getGlobalDepotID(spaceDepotKey(spaceURL, depotType), foundID)) {
        pss.m_GlobalDepotID = foundID;
        QString depotURL;
        if (CNetworkSettings::instance()->getDepotURL(foundID, depotURL)) {
            if (webDav) {
                pss.m_SpaceURL = depotURL + pss.m_OriginalName + QLatin1Char('/');
            } else {
                CTransferUrl2 depot;
                depot.setUrl(depotURL);
                if (depot.isValidUrl())
                    pss.m_SpaceURL = personalServerSpaceURL(spaceURL, depot);
            }
        }
        pss.saveToFile();
        return eDepotChanged;
    }

    const bool known = !pss.m_GlobalDepotID.isEmpty() && converter.globalDepotIDExists(pss.m_GlobalDepotID);
    if (!known) {
        if (webDav) {
            QV_LOG_WARNING << "Could not find Space-Depot! No GlobalDepotID! Creating remote-SAKH!";
            useRemoteDepotKey(pss, true);
        }
        return eDepotUnchanged;
    }

    QString depotURL;
    if (CNetworkSettings::instance()->getDepotURL(pss.m_GlobalDepotID, depotURL)) {
        CTransferUrl2 space;
        space.setUrl(pss.m_SpaceURL);
        if (!space.isValidSpaceUrl()) {
            qvPrintAssert("spaceURL1.isValidSpaceUrl()", __FILE__, __LINE__);
            return eDepotRefused;
        }
        CTransferUrl2 depot;
        depot.setUrl(depotURL);
        if (!depot.isValidUrl()) {
            qvPrintAssert("depotURL1.isValidUrl()", __FILE__, __LINE__);
            return eDepotRefused;
        }
        if (isNewCreated) {
            const auto hostOf = [](const CTransferUrl2 &url) {
                return QStringLiteral("%1://%2:%3")
                    .arg(url.getLogicalProtocol(), url.getHost())
                    .arg(url.getPort());
            };
            if (hostOf(space).compare(hostOf(depot), Qt::CaseInsensitive) != 0) {
                QV_LOG_WARNING << "Space " << space.getHost() << " and Depot Host " << depot.getHost()
                               << " differs !";
                const QString text = tr("Sie haben auf Ihrem QVPS die IP-Adresse/Namen: %1:%2 eingetragen, ")
                                         .arg(space.getHost())
                                         .arg(space.getPort())
                    + tr("Ihr SAKP aber mit der IP-Adresse/Namen: %3:%4 angelegt! ")
                          .arg(depot.getHost())
                          .arg(depot.getPort())
                    + tr("Um Verwechslungen zu vermeiden, sollten die IP-Adresse/Name identisch sein! ")
                    + tr("Es wird die IP-Adresse/Name: %5:%6 verwendet.")
                          .arg(depot.getHost())
                          .arg(depot.getPort());
                emit doShowMessageBox(tr("Warnung"), text, cDepotCriticalBox, cDepotOkButton);
            }
        }
        if (webDav)
            pss.m_SpaceURL = depotURL + pss.m_OriginalName + QLatin1Char('/');
        else
            pss.m_SpaceURL = personalServerSpaceURL(space, depot);
    }
    pss.saveToFile();
    return eDepotChanged;
}

// Turning a space access file into a local space of this device: checks on the file, the depot
// and its key, the space folder with its exchange folders, archive folder, cookie and icon, the
// database row, the model record and the announcement of the local user as a member.
#include "CCore.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CSpaceDeleter.h"
#include "cryptography/CCrypter.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "system/CFolderDecoration.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegExp>

#include <stdexcept>

namespace {

const int cCreateWarningBox = 1;
const int cCreateCriticalBox = 2;
const int cCreateOkButton = 0x400;
const quint32 cHighestSpaceVersion = 1001;
const unsigned int cNewSpaceRowVersion = 1000;
// A join waits for its marker; a space created here is active from its first row on.
const unsigned int cJoinedSpaceRowSyncStatus = 1;
const unsigned int cCreatedSpaceRowSyncStatus = 0;
const unsigned int cNewSpacePriority = 1;
const unsigned int cNewSpaceModelPollInterval = 30;
const unsigned int cAllRights = 0x7ff;

QString spaceFolderPath(const QString &base, const QString &localName)
{
    return CPathOperations::concatPath(base, localName, QString(), false, false) + QLatin1Char('/');
}

bool newFolder(CFSOperations &fs, const QString &path, bool force)
{
    return fs.createDirectory(
        path, QDateTime(), QDateTime(), QDateTime(), IFSOperations::eFSAttributeNone, force);
}

// A folder of the user's depots or another member's files must hold the space's encrypted
// events only through our own hands: the key is stored encrypted for the local user.
bool encryptForLocalUser(const QString &plain, QByteArray &out)
{
    CGlobalData *global = QV2GlobalData();
    CUserSpecificDataCrypter crypter(global->getLocalUserName(), global->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    const QByteArray in = plain.toLatin1();
    if (in.isEmpty()) {
        out.clear();
        return true;
    }
    return crypter.encrypt(in, out);
}

} // namespace

QString CCore::safeSpaceFolderName(const QString &name)
{
    // One name inside the base folder, whatever an access file or an invitation brings; the same
    // rule by which the space deleter finds the space's link again.
    return CSpaceDeleter::folderNameForSpace(name, 0);
}

void CCore::onCreateNewSpace(QString iSpaceFile, bool isNewCreated, QString iMyPathToTheSpace,
    bool isExistingFolder, quint32 &outSpaceID, bool inviteAllOwnDevices, bool inviteFutureDevices)
{
    outSpaceID = createNewSpace(iSpaceFile, isNewCreated, iMyPathToTheSpace, isExistingFolder, {});
    if (inviteAllOwnDevices || inviteFutureDevices)
        onInviteOwnUser(outSpaceID, inviteAllOwnDevices, inviteFutureDevices);
    // The files tree has no selection of its own yet: the new space's row is shown through
    // doSpacesAdd.
}

void CCore::onNewSpaceByPSS(QString fileName)
{
    QString folder;
    if (!QV2GlobalData()->localSpaceDefaultFolder(folder, true)) {
        emit doShowMessageBox(tr("QV Error"),
            tr("Your selected Space default path is not reachable.\nPlease change your settings!"),
            cCreateWarningBox, cCreateOkButton);
        return;
    }
    // A recovery goes back to the folder the person confirmed for it, which its own access file
    // names; the default folder only when the file names none.
    quint32 spaceID = 0;
    onCreateNewSpace(fileName, false, QString(), false, spaceID, false, false);
}

quint32 CCore::createNewSpace(QString spaceFile, bool isNewCreated, QString localPath, bool isExistingFolder,
    const QMap<QString, QVariant> &userMetas)
{
    CGlobalData *global = QV2GlobalData();

    // 1. The access file.
    CPSSFile pss(spaceFile, QString(), QString(), QString(), QByteArray(), QString(), QString(), 0, 1000,
        QString(), 0, QString(), QString(), QString(), QString(), false, false, QByteArray(), 0, 0, 0);
    if (!pss.readFromFile() || pss.m_SpaceURL.isEmpty() || pss.m_GlobalSpaceID.isEmpty()) {
        QV_LOG_WARNING << "";
        return 0;
    }
    // 2. Version gate.
    if (pss.m_SpaceVersionRegular > cHighestSpaceVersion) {
        emit doShowMessageBox(tr("Space incompatible"),
            tr("Your QV-Client is too old for this Space! To use this space you have to update your "
               "QV-Client "
               "and rejoin with the pss file!"),
            cCreateWarningBox, cCreateOkButton);
        return 0;
    }
    // The global space id names the archive folder and key files: refused like a bad name.
    if (!CSpacePathGuard::isSafeGlobalID(pss.m_GlobalSpaceID)) {
        QV_LOG_WARNING << "refused space access file" << spaceFile << ": unsafe global space id";
        return 0;
    }
    // Every event, package and blob of the space is encrypted under its key: a key the space
    // cipher cannot take would leave the new space's changes waiting for ever, unseen.
    if (!CCrypter().isValidKeyLength(pss.m_SpaceKey.size())) {
        QV_LOG_WARNING << "refused space access file" << spaceFile << ": a space key of"
                       << pss.m_SpaceKey.size() << "bytes is no key of the space cipher";
        return 0;
    }
    // Duplicate gate, before anything is written: joining a space that is here already must not
    // touch its access file, its remote key or its transfers.
    unsigned int existingID = 0;
    if (m_SpaceController->getSpaceIDByGlobalID(pss.m_GlobalSpaceID, existingID) && existingID != 0) {
        emit doShowMessageBox(
            tr("Fehler"), tr("Der Space existiert bereits!"), cCreateWarningBox, cCreateOkButton);
        return 0;
    }
    // 3.
    QV_LOG_DEBUG << "GlobalDepotID: " << ("\"" + pss.m_GlobalDepotID + "\"").constData();

    // 4. and 5., again after the depot resolution changed the address.
    CTransferUrl2 transferURL;
    quint32 depotType = 0;
    const auto parseAddress = [&]() {
        transferURL = CTransferUrl2();
        transferURL.setUrl(pss.m_SpaceURL);
        if (!transferURL.isValid()) {
            qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
            return false;
        }
        depotType = getDepotTypeFromTransferUrl(transferURL);
        if (depotType == 0) {
            qvPrintAssert("(depotType > 0)", __FILE__, __LINE__);
            return false;
        }
        return true;
    };
    if (!parseAddress())
        return 0;
    // 6.
    const ESpaceDepotResolution resolution = resolveSpaceDepot(pss, depotType, isNewCreated);
    if (resolution == eDepotRefused)
        return 0;
    if (resolution == eDepotChanged && !parseAddress())
        return 0;

    // 7. Host, port and path; all but WebDAV also name the user.
    QString urlText = transferURL.asString(
        CTransferUrl2::UrlComponents(CTransferUrl2::eHost | CTransferUrl2::ePort | CTransferUrl2::ePath),
        false);
    if (transferURL.getType() != CTransferUrl2::eDAV)
        urlText += transferURL.getUserName() + QLatin1Char('/');

    // 8.
    QByteArray depotUserName;
    QByteArray depotPassword;
    if (!encryptForLocalUser(transferURL.getUserName(), depotUserName)
        || !encryptForLocalUser(transferURL.getPassword(), depotPassword)) {
        qvPrintAssert("ok", __FILE__, __LINE__);
        return 0;
    }

    // 9. Base folder: the one the person confirmed, which the caller brings; the one the file names
    // only when the caller has none. A carried file names the folder of the device that wrote it:
    // on this machine it may be relative, or another user's.
    QString baseFolder = !localPath.isEmpty() ? localPath : pss.m_SpacePath;
    if (baseFolder.isEmpty())
        global->localSpaceDefaultFolder(baseFolder, true);
    QV_LOG_DEBUG << "base folder:" << baseFolder;
    if (!trustedSpaceFolder(CFolderTrust::examineSpaceParent(baseFolder)))
        return 0;
    baseFolder = QDir::cleanPath(baseFolder);
    bool baseReady = false;
    qvExceptionGuard(__FUNCTION__, "createNewSpace failed.", "! Unkown exception.", [&] {
        CFSOperations fs;
        baseReady = fs.directoryExists(baseFolder) || newFolder(fs, baseFolder, true);
    });
    if (!baseReady) {
        emit doShowMessageBox(tr("Fehler beim Ordner erstellen!"),
            tr("Der Ordner %1 konnte nicht angelegt werden!").arg(baseFolder), cCreateWarningBox,
            cCreateOkButton);
        return 0;
    }

    // 10. Protocol gate.
    if (!CTransferUrl2::isSupportedProtocol(transferURL.getScheme())) {
        emit doShowMessageBox(tr("Fehler"),
            tr("Ihre Quorvex-Version unterstuetzt das Protokoll fuer diesen Space nicht.\nBitte fuehren Sie "
               "ein "
               "Update Ihrer Quorvex Software durch!"),
            cCreateCriticalBox, cCreateOkButton);
        return 0;
    }

    // 12. The user part of the owner's qualified name.
    QRegExp ownerPattern(QStringLiteral("(\\w*)\\:\\:(\\w*)"));
    if (!pss.m_GlobalOwnerName.isEmpty() && ownerPattern.indexIn(pss.m_GlobalOwnerName) != -1)
        pss.m_GlobalOwnerName = ownerPattern.cap(1);
    // 13.
    pss.m_SpacePath = baseFolder;

    // 14.
    CFSOperations fs;
    if (fs.isNull()) {
        QV_LOG_CRITICAL << "Kein Zugriff auf die FS-Operations (API)";
        return 0;
    }

    // 15. Local name and space folder.
    QString localName = safeSpaceFolderName(pss.m_SpaceName);
    QString spaceFolder;
    const bool named = qvExceptionGuard(
        __FUNCTION__, "Exception beim erstellen des Space Ordners.", "! Unkown exception.", [&] {
            spaceFolder = spaceFolderPath(baseFolder, localName);
            if (!isExistingFolder && fs.directoryExists(spaceFolder)) {
                QV_LOG_WARNING << "path exists: " << spaceFolder;
                localName = safeSpaceFolderName(localName + QLatin1Char('_') + pss.m_GlobalOwnerName);
                while (QDir().exists(
                    CPathOperations::concatPath(baseFolder, localName, QString(), false, false)))
                    localName += QLatin1Char('_');
                spaceFolder = spaceFolderPath(baseFolder, localName);
            }
        });
    if (!named) {
        emit doShowMessageBox(tr("Fehler beim Erstellen der Space-Ordner!"),
            tr("Fehler beim Erstellen der Space-Ordner!"), cCreateWarningBox, cCreateOkButton);
        return 0;
    }
    // An existing folder that is to be the space root is the user's alone to write.
    if (!trustedSpaceFolder(CFolderTrust::examineSpaceRoot(spaceFolder)))
        return 0;

    // 16. and 17.
    const int downloadMode = pss.m_OnlyMeta ? 5 : (pss.m_OnlyCurrent ? 6 : 4);
    const QString markerID = isNewCreated ? QString() : CGlobalIDGenerator::createGlobalID();

    // 18. to 21.: the database row, folders, cookie and icon, and for a new space the local user's
    // join, in one transaction: a creation that fails at any step leaves no row behind, and
    // nothing is announced before the commit.
    unsigned int spaceID = 0;
    unsigned int rootFileID = 0;
    unsigned int ownerID = 0;
    bool rowWritten = false;
    bool foldersMade = false;
    CFolderTrust::SFinding rootRefusal;
    CEventUserJoined *joined = nullptr;
    const auto writeSpace = [&]() {
        const QByteArray globalID = pss.m_GlobalSpaceID.toLatin1();
        rowWritten = dataBase()->createSpaceInDB(pss.m_SpaceName, pss.m_OriginalName, localName, urlText,
            globalID, spaceFolder, globalID, pss.m_SpaceKey, pss.m_SpacePassword, pss.m_SpaceType, depotType,
            pss.m_GlobalDepotID, depotUserName, depotPassword, spaceID, rootFileID, cNewSpaceRowVersion,
            isNewCreated ? cCreatedSpaceRowSyncStatus : cJoinedSpaceRowSyncStatus,
            quint32(CIniFileSettings::instance()->getPollIntervall()), cNewSpacePriority, markerID,
            pss.m_VersionCount, downloadMode, false);
        if (!rowWritten || spaceID == 0)
            return false;
        const QString archiveFolder
            = CArchiveManager::getSpaceArchiveFolder(pss.m_GlobalSpaceID, true, false);
        qvExceptionGuard(__FUNCTION__, "create archive", "Unkown exception.", [&] {
            if (!archiveFolder.isEmpty() && !fs.directoryExists(archiveFolder))
                newFolder(fs, archiveFolder, false);
        });
        foldersMade = qvExceptionGuard(__FUNCTION__, "Exception beim erstellen des Space Ordners.",
            "! Unkown exception.",
            [&] { makeSpaceFolders(pss, spaceID, spaceFolder, isExistingFolder, rootRefusal); });
        if (!foldersMade || !rootRefusal.trusted())
            return false;
        if (!isNewCreated)
            return true;
        joined = makeOwnJoinEvent(spaceID, CRightMap::ERightFlags(int(cAllRights)), QString(),
            global->getLocalUserEmail(), pss.m_GlobalSpaceID);
        return writeNewSpaceOwnJoin(joined, ownerID);
    };
    bool stored = false;
    qvExceptionGuard(__FUNCTION__, "createSpaceInDB", "! Unkown exception.",
        [&] { stored = dataBase()->inTransactionAllOrNothing(writeSpace); });
    if (!stored) {
        if (joined)
            IGuardedEmit::deleteEvent(joined);
        if (!rowWritten || spaceID == 0)
            return 0;
        if (!rootRefusal.trusted())
            trustedSpaceFolder(rootRefusal);
        else if (!foldersMade)
            emit doShowMessageBox(tr("Fehler beim Erstellen der Space-Ordner!"),
                tr("Fehler beim Erstellen der Space-Ordner!"), cCreateWarningBox, cCreateOkButton);
        else
            emit doShowMessageBox(tr("Fehler"),
                tr("Der Beitritt zum Space konnte nicht gespeichert werden; der Space wurde nicht angelegt."),
                cCreateWarningBox, cCreateOkButton);
        return 0;
    }

    auto *entry = new CSpaceEntry;
    entry->setSpaceID(spaceID);
    entry->setSpaceName(pss.m_OriginalName);
    entry->setOrignalName(pss.m_OriginalName);
    entry->setLocalName(localName);
    entry->setURL(urlText);
    entry->setGlobalSpaceID(QString::fromLatin1(pss.m_GlobalSpaceID.toLatin1().constData()));
    entry->setSpaceRoot(spaceFolder);
    // The local user's join made the new space's first member its owner.
    entry->setSpaceOwner(ownerID);
    entry->setLocalUser(0);
    entry->setPollInterval(cNewSpaceModelPollInterval);
    entry->setPriority(1);
    entry->setSpacekey(pss.m_SpaceKey);
    entry->setSpacePassword(pss.m_SpacePassword);
    entry->setSpaceVersion(pss.m_SpaceVersionRegular);
    entry->setSpaceType(pss.m_SpaceType);
    entry->setLocalSpaceRootFileID(rootFileID);
    entry->setTransferEnabled(1);
    entry->setSpaceOwnerName(pss.m_GlobalOwnerName);
    entry->setSyncStatus(isNewCreated ? cCreatedSpaceRowSyncStatus : cJoinedSpaceRowSyncStatus);
    entry->setDownloadContent(quint32(downloadMode));
    entry->setDepotType(depotType);
    entry->setDepotUserName(depotUserName);
    entry->setDepotPassword(depotPassword);
    entry->setDepotGlobalID(QString::fromLatin1(pss.m_GlobalDepotID.constData()));
    entry->setVersionCount(pss.m_VersionCount);
    entry->setRestoreID(1);
    m_SpaceController->addSpaceEntry(entry);
    emit doSpacesAdd(spaceID);

    // 21. The local user as a member.
    if (!isNewCreated) {
        announceJoinMarker(spaceID, pss.m_GlobalSpaceID, markerID, pss.m_SpaceRights);
    } else {
        // Row and model record are active already: no second write.
        bringActiveSpaceIntoUse(spaceID);
        finishOwnJoin(joined, true);
        handOverOwnEvent(joined);
        const QMap<QString, QVariant> profile
            = userMetas.isEmpty() ? CIniFileSettings::instance()->readUserProfile() : userMetas;
        if (!profile.isEmpty())
            handOverOwnEvent(
                createOwnUserMetaDataBulkEvent(spaceID, QStringLiteral("QV_USERPROFILE"), profile));
    }

    // 22.
    emit doSendInvitationPollNowToThread(false);
    emit giveRightForSpace(spaceID, CRightMap::ERightFlags(int(pss.m_SpaceRights)));
    return spaceID;
}

bool CCore::trustedSpaceFolder(const CFolderTrust::SFinding &finding)
{
    if (finding.trusted())
        return true;
    QV_LOG_WARNING << "space folder refused:" << finding.folder << CFolderTrust::describe(finding);
    // The names come from the access file: the box shows them as they are.
    const QString text = tr("Quorvex does not put the space there: %1").arg(CFolderTrust::explain(finding));
    emit doShowMessageBox(tr("Space folder refused"), QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()),
        cCreateWarningBox, cCreateOkButton);
    return false;
}

void CCore::makeSpaceFolders(const CPSSFile &pss, quint32 spaceID, const QString &spaceFolder,
    bool isExistingFolder, CFolderTrust::SFinding &root)
{
    CGlobalData *global = QV2GlobalData();
    CFSOperations fs;
    const auto inside = [&](const QString &name) {
        return CPathOperations::concatPath(spaceFolder, name, QString(), false, false);
    };
    if (!isExistingFolder && !fs.directoryExists(spaceFolder))
        newFolder(fs, spaceFolder, false);
    // What stands at the root now, before anything is written into it: in a folder others may
    // write (a sticky one, as /tmp), another user may have taken the name first.
    root = CFolderTrust::examineSpaceRoot(spaceFolder);
    if (!root.trusted())
        return;
    for (const QString &folder :
        {global->localXChangeFolder(), global->localXChangeInFolder(), global->localXChangeOutFolder()}) {
        const QString path = inside(folder);
        if (!fs.directoryExists(path) && !newFolder(fs, path, false))
            throw std::runtime_error("could not create an exchange folder of the space");
    }
    const QString cookiePath
        = inside(global->getDefaultSpaceCookieFilePath() + global->getDefaultSpaceCookieFileName());

    const CSpaceCookie cookie = makeSpaceCookie(spaceFolder, pss.m_GlobalSpaceID);
    CDBSpaceMetaEntry fileSystem;
    fileSystem.setSpaceID(spaceID);
    fileSystem.setType(QByteArray("QV2_INTERNAL_FILESYSTEM"));
    fileSystem.setName(QByteArray("SPACE_FS"));
    fileSystem.setValue(cookie.m_VolumeDescription.m_FileSystem);
    dataBase()->insertSpaceMeta(fileSystem);

    CSpaceCookieFile cookieFile(cookiePath);
    if (!fs.fileExists(cookiePath)) {
        if (!cookieFile.addCookie(cookie) || !cookieFile.saveFile())
            QV_LOG_WARNING << "failed to create cookie file ..." << cookiePath;
    } else if (!cookieFile.loadFile()) {
        QV_LOG_WARNING << "failed to load cookie file" << cookiePath;
    } else {
        quint32 cookieID = 0;
        if (cookieFile.cookieExistsByGlobalDeviceID(global->getGlobalDeviceID(), cookieID)) {
            QV_LOG_WARNING << "found existing cookie with globalDeviceID" << global->getGlobalDeviceID()
                           << "- removing cookie ...";
            cookieFile.removeCookie(cookieID);
        }
        if (cookieFile.cookieExistsByGlobalSpaceID(pss.m_GlobalSpaceID, cookieID)) {
            QV_LOG_WARNING << "found existing cookie with globalSpaceID" << pss.m_GlobalSpaceID
                           << "- replacing cookie ...";
            if (!cookieFile.replaceCookie(cookieID, cookie) || !cookieFile.saveFile())
                QV_LOG_WARNING << "failed to create cookie file ..." << cookiePath;
        } else if (!cookieFile.addCookie(cookie) || !cookieFile.saveFile()) {
            QV_LOG_WARNING << "failed to create cookie file ..." << cookiePath;
        }
    }

    QString defaultFolder;
    const bool haveDefault = global->localSpaceDefaultFolder(defaultFolder, true);
    if (haveDefault) {
        QV_LOG_DEBUG << "existing folder: " << (isExistingFolder ? "true" : "false");
        QV_LOG_DEBUG << "pathAndName: " << spaceFolder;
        if (isExistingFolder && !spaceFolder.startsWith(defaultFolder)) {
            const QString link = defaultFolder + CSpaceDeleter::folderNameForSpace(pss.m_SpaceName, spaceID);
            // Never over something that is there already.
            if (QFileInfo(link).exists() || QFileInfo(link).isSymLink() || !QFile::link(spaceFolder, link))
                QV_LOG_WARNING << "symlink failed: " << spaceFolder << " -> " << link;
        }
    }
    CFolderDecoration decoration;
    if (!decoration.setDecoration(
            spaceFolder, pss.m_OnlyMeta ? CFolderDecoration::eMetaFolder : CFolderDecoration::eSpaceFolder))
        QV_LOG(decoration.failureLevel()) << "failed to decorate space" << spaceFolder;
    if (haveDefault && !decoration.setDecoration(defaultFolder, CFolderDecoration::eApplicationIcon))
        QV_LOG(decoration.failureLevel()) << "failed to decorate space" << pss.m_SpaceName;
}

void CCore::announceJoinMarker(
    quint32 spaceID, const QString &globalSpaceID, const QString &markerID, quint32 rights)
{
    auto *marker = new CEventUserMarker;
    marker->markerGlobalID = markerID;
    marker->userType = CRightMap::ERightFlags(int(rights));
    marker->setSpaceID(spaceID);
    marker->setGlobalSpaceID(globalSpaceID);
    bool queued = false;
    qvExceptionGuard(__FUNCTION__, "insertEventOut", "Unkown exception.",
        [&] { queued = recordOwnEvent(marker, spaceID, true); });
    IGuardedEmit::deleteEvent(marker);
    if (!queued) {
        // The space would wait for its own marker for ever: tell the user.
        emit doShowMessage(1,
            tr("Der Space konnte nicht beigetreten werden: die Beitrittsmeldung wurde nicht gespeichert."),
            spaceID, 10000);
        return;
    }
    emit doTryJoinSpace(spaceID);
    emit doSpacesChanged(spaceID);
}

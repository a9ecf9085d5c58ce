/*
 * Answers the commands of the "query" provider out of the controller's records. A request goes
 * from process to the base class's invokeCommandHandler; the command methods read their
 * attributes, split a combined ID into the global IDs of space, file and version where one is
 * given, and ask the controller. Look-ups return a code, 0 for success, and fill entries that the
 * ToXml methods then write as reply records. A command returns false as soon as a required step
 * fails, so the later steps may rely on the entries and IDs filled before them.
 */
#include "CQueryProtocolHandler.h"

#include "AChannelPeer.h"
#include "archiveManager/CFileVersionControler.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "socketApi/CApiInterfaceController.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

CAPIInterfaceController &CQueryProtocolHandler::controller()
{
    return *CSingleton<CAPIInterfaceController>::instance();
}

namespace {

const char *const cCannotParseFileID = "cannot parse fileid:";
const char *const cCannotParseVersionID = "cannot parse versionId:";
// These two codes are reported by the handler itself, together with its own text. Codes that come
// from the controller's look-ups go through checkCode instead, which takes the text from the
// controller.
const int cSplitError = 121;
const int cRightsError = 130;

} // namespace

CQueryProtocolHandler::CQueryProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : CXmlProtocolHandler(QStringLiteral("query"), channelConfig, portConfig, peer, parent)
{
}

// The three-argument form only adds a null parent. Both forms are invokable, so the meta-object
// system can create a handler with or without a parent.
CQueryProtocolHandler::CQueryProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CQueryProtocolHandler(channelConfig, portConfig, peer, nullptr)
{
}

CQueryProtocolHandler::~CQueryProtocolHandler() { }

bool CQueryProtocolHandler::initialize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "initialize";
    return CXmlProtocolHandler::initialize();
}

bool CQueryProtocolHandler::finalize()
{
    return CXmlProtocolHandler::finalize();
}

void CQueryProtocolHandler::process(const QByteArray &in, QByteArray &out)
{
    invokeCommandHandler(in, out, 0, true);
}

// The form without a reply buffer drops its input: the commands here exist for their replies, and
// there is no place to put one.
void CQueryProtocolHandler::process(const QByteArray &in)
{
    Q_UNUSED(in)
}

// Null when the handler has no peer. The commands pass the pointer on to the controller as it is
// and never delete it.
CDBAPI *CQueryProtocolHandler::dataBase() const
{
    return m_Peer ? m_Peer->dataBase() : nullptr;
}

// Case does not matter, so "LAST" gives eIncludeLast. Text that is none of the three words, such
// as "first", is logged and treated as none, so that a mistyped value costs the caller the
// versions but not the whole reply. The method name serves the log only and may be null.
CQueryProtocolHandler::_IncludeIdentifier_ CQueryProtocolHandler::parseInclude(
    const QVariant &value, const QString *method)
{
    const QString text = value.toString();
    if (text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return eIncludeAll;
    if (text.compare(QLatin1String("last"), Qt::CaseInsensitive) == 0)
        return eIncludeLast;
    // An empty text is the normal case of a request without the optional attribute, so it gives no
    // warning.
    if (text.isEmpty() || text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return eIncludeNone;
    QV_HANDLER_LOG(QtWarningMsg) << (method ? *method : QString()) << "unable to parse IncludeIdentifier"
                                 << text << "valid values are all, last and none";
    return eIncludeNone;
}

// Reads in the order of the list and stops at the first failure. Targets before that one are then
// already filled, so a caller must not use any of them after false.
bool CQueryProtocolHandler::readBytes(
    QXmlStreamReader *xmlIn, std::initializer_list<std::pair<const char *, QByteArray *>> attributes)
{
    for (const auto &attribute : attributes) {
        QVariant value;
        if (!assertAttribute(xmlIn, QString::fromLatin1(attribute.first), QVariant::ByteArray, value, true))
            return false;
        *attribute.second = value.toByteArray();
    }
    return true;
}

// The look-up is written as the argument of this call, so it has already run and filled its
// entries when the code is tested. With 0 nothing is written; any other code becomes an error
// reply with the controller's text, and the command has to return false.
bool CQueryProtocolHandler::checkCode(QXmlStreamReader *xmlIn, int code, const QString *method)
{
    if (code == 0)
        return true;
    xmlError(xmlIn, controller().errorIdToString(code), code, method);
    return false;
}

// Two checks in a row: the right to show details of this space's members, and for personal data
// also that the peer is authenticated as the own user. The second one does not replace the first,
// so the own user too needs the right in the space.
bool CQueryProtocolHandler::memberAccess(
    QXmlStreamReader *xmlIn, const QByteArray &spaceID, const QString *method, bool personal)
{
    if (!isAllowed(xmlIn, CActionValidator::ACTION_USER_SHOW_DETAILS, spaceID, 0, method))
        return false;
    // A member's metadata holds his e-mail addresses: only for the user himself.
    if (personal && !peerIsOwnUser()) {
        xmlError(xmlIn, QStringLiteral("Rights error: the peer is not authenticated as this user"),
            cRightsError, method);
        return false;
    }
    return true;
}

// ---- members and devices ----------------------------------------------------------

bool CQueryProtocolHandler::readMemberRequest(
    QXmlStreamReader *xmlIn, QByteArray &userID, QByteArray &spaceID, const QString *method, bool personal)
{
    // The order matters: the rights check needs the spaceId that readBytes has just filled, and
    // the short circuit keeps it from running on an empty one after a failed read.
    return readBytes(xmlIn, {{"userId", &userID}, {"spaceId", &spaceID}})
        && memberAccess(xmlIn, spaceID, method, personal);
}

bool CQueryProtocolHandler::getallusers(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray spaceID;
    if (!readBytes(xmlIn, {{"spaceId", &spaceID}}) || !memberAccess(xmlIn, spaceID, method, false))
        return false;
    QList<CUserEntry> users;
    CSpaceEntry space;
    if (!checkCode(xmlIn, controller().getAllUsersByGlobalID(spaceID, users, space), method))
        return false;
    // The look-up also fills the space entry, because each user record carries the ID of its
    // space. A space without users gives a reply without records, not an error.
    for (const CUserEntry &user : qAsConst(users))
        userEntryToXml(*xmlOut, space, user);
    return true;
}

bool CQueryProtocolHandler::getuser(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray userID;
    QByteArray spaceID;
    if (!readMemberRequest(xmlIn, userID, spaceID, method, false))
        return false;
    CUserEntry user;
    CSpaceEntry space;
    if (!checkCode(xmlIn, controller().getUserByGlobalIDs(userID, spaceID, user, space), method))
        return false;
    userEntryToXml(*xmlOut, space, user);
    return true;
}

// Passes true for personal, so unlike getuser and getalldevices this command answers only a peer
// authenticated as the own user.
bool CQueryProtocolHandler::getallusermetas(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray userID;
    QByteArray spaceID;
    if (!readMemberRequest(xmlIn, userID, spaceID, method, true))
        return false;
    CUserEntry user;
    CSpaceEntry space;
    QList<CUserMetaEntry> metas;
    if (!checkCode(xmlIn, controller().getUserMetasByGlobalIDs(userID, spaceID, user, space, metas), method))
        return false;
    for (const CUserMetaEntry &meta : qAsConst(metas))
        userMetaEntryToXml(*xmlOut, space, user, meta);
    return true;
}

bool CQueryProtocolHandler::getusermeta(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray userID;
    QByteArray spaceID;
    QVariant name;
    QVariant type;
    // Attributes come first and rights last, so a request that lacks name or type is answered with
    // the attribute error even if the peer would have no access. readMemberRequest is not used
    // here because it would check the rights before these two are read.
    if (!readBytes(xmlIn, {{"userId", &userID}, {"spaceId", &spaceID}})
        || !assertAttribute(xmlIn, QStringLiteral("name"), QVariant::String, name, true)
        || !assertAttribute(xmlIn, QStringLiteral("type"), QVariant::String, type, true)
        || !memberAccess(xmlIn, spaceID, method, true))
        return false;
    CUserEntry user;
    CSpaceEntry space;
    CUserMetaEntry meta;
    if (!checkCode(xmlIn,
            controller().getUserMetaByGlobalIDs(
                userID, spaceID, name.toString(), type.toString(), user, space, meta),
            method))
        return false;
    userMetaEntryToXml(*xmlOut, space, user, meta);
    return true;
}

bool CQueryProtocolHandler::getalldevices(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray userID;
    QByteArray spaceID;
    if (!readMemberRequest(xmlIn, userID, spaceID, method, false))
        return false;
    CUserEntry user;
    CSpaceEntry space;
    QList<CDeviceEntry> devices;
    if (!checkCode(
            xmlIn, controller().getUserDevicesByGlobalIDs(userID, spaceID, user, space, devices), method))
        return false;
    for (const CDeviceEntry &device : qAsConst(devices))
        userDeviceEntryToXml(*xmlOut, space, user, device);
    return true;
}

// The request names no user: the look-up finds the device by space and device ID and fills in the
// user it belongs to, whose ID the record needs.
bool CQueryProtocolHandler::getdevice(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray spaceID;
    QByteArray deviceID;
    if (!readBytes(xmlIn, {{"spaceId", &spaceID}, {"deviceId", &deviceID}})
        || !memberAccess(xmlIn, spaceID, method, false))
        return false;
    CUserEntry user;
    CSpaceEntry space;
    CDeviceEntry device;
    if (!checkCode(
            xmlIn, controller().getUserDeviceByGlobalIDs(spaceID, deviceID, user, space, device), method))
        return false;
    userDeviceEntryToXml(*xmlOut, space, user, device);
    return true;
}

// ---- spaces -------------------------------------------------------------------------

bool CQueryProtocolHandler::getallspaces(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    Q_UNUSED(xmlIn)
    Q_UNUSED(method)
    CAPIInterfaceController &spaces = controller();
    // The IDs are taken once and the entries fetched one by one, so a space may disappear in
    // between. The result of the copy is not tested, which keeps one record per listed ID.
    for (unsigned int spaceID : spaces.getAllSpaceIDs()) {
        // A space that went meanwhile is written from an empty record.
        CSpaceEntry space;
        spaces.getSpaceEntryCopy(spaceID, space);
        spaceEntryToXml(*xmlOut, space);
    }
    return true;
}

bool CQueryProtocolHandler::getspace(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray spaceID;
    if (!readBytes(xmlIn, {{"spaceId", &spaceID}}))
        return false;
    CSpaceEntry space;
    if (!checkCode(xmlIn, controller().getSpaceByGlobalID(spaceID, space), method))
        return false;
    spaceEntryToXml(*xmlOut, space);
    return true;
}

// ---- folders, files, versions ---------------------------------------------------------

bool CQueryProtocolHandler::getfileordir(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray fileID;
    QVariant include;
    if (!readBytes(xmlIn, {{"fileid", &fileID}}))
        return false;
    // The false at the end marks the attribute as optional, so the result is not tested and a
    // request without it goes on with an empty value, which parseInclude reads as none.
    assertAttribute(xmlIn, QStringLiteral("includeVersions"), QVariant::String, include, false);
    const _IncludeIdentifier_ identifier = parseInclude(include, method);
    QByteArray spaceGlobalID;
    QByteArray fileGlobalID;
    if (!parseCombinedId(fileID, spaceGlobalID, fileGlobalID)) {
        xmlError(xmlIn, QString::fromLatin1(cCannotParseFileID) + QString::fromLatin1(fileID), cSplitError,
            method);
        return false;
    }
    CDBApiFileEntry entry;
    // The ID does not tell whether it means a file or a folder, so the file look-up goes first and
    // any failure leads to the folder look-up. If both fail, the caller sees the code of the
    // second one.
    int code = controller().getFile(spaceGlobalID, fileGlobalID, dataBase(), entry);
    if (code != 0)
        code = controller().getDir(spaceGlobalID, fileGlobalID, dataBase(), entry);
    if (!checkCode(xmlIn, code, method))
        return false;
    // The empty list makes writeVersions fetch the versions itself if the request asked for them.
    // Its code comes back through apiFileEntryToXml and ends up as an error reply here.
    return checkCode(xmlIn, apiFileEntryToXml(*xmlOut, entry, identifier, {}), method);
}

bool CQueryProtocolHandler::getallversions(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray fileID;
    if (!readBytes(xmlIn, {{"fileId", &fileID}}))
        return false;
    QByteArray spaceGlobalID;
    QByteArray fileGlobalID;
    if (!parseCombinedId(fileID, spaceGlobalID, fileGlobalID)) {
        xmlError(xmlIn, QString::fromLatin1(cCannotParseFileID) + QString::fromLatin1(fileID), cSplitError,
            method);
        return false;
    }
    CDBApiFileEntry entry;
    if (!checkCode(xmlIn, controller().getFile(spaceGlobalID, fileGlobalID, dataBase(), entry), method))
        return false;
    // The version records are written directly, without a file element around them. The file entry
    // is still needed: its IDs select the versions and its flags tell whether conflicts have to be
    // looked up.
    return checkCode(xmlIn, writeVersions(*xmlOut, entry, eIncludeAll, {}), method);
}

bool CQueryProtocolHandler::getversion(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray versionID;
    if (!readBytes(xmlIn, {{"versionId", &versionID}}))
        return false;
    QByteArray space;
    QByteArray file;
    QByteArray version;
    if (!parseCombinedId(versionID, space, file, version)) {
        xmlError(xmlIn, QString::fromLatin1(cCannotParseVersionID) + QString::fromLatin1(versionID),
            cSplitError, method);
        return false;
    }
    CDBApiVersionEntry entry;
    if (!checkCode(
            xmlIn, controller().getFileVersion(space, file, version, dataBase(), entry, false), method))
        return false;
    apiVersionEntryToXml(*xmlOut, entry);
    return true;
}

bool CQueryProtocolHandler::getallversionmetas(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray versionID;
    if (!readBytes(xmlIn, {{"versionId", &versionID}}))
        return false;
    QByteArray space;
    QByteArray file;
    QByteArray version;
    if (!parseCombinedId(versionID, space, file, version)) {
        xmlError(xmlIn, QStringLiteral("cannot parse versionid:") + QString::fromLatin1(versionID),
            cSplitError, method);
        return false;
    }
    QList<CDBVersionMetaEntry> metas;
    // Only the version part of the ID is used for the look-up; the space and file parts merely
    // have to be there for the split to succeed.
    if (!checkCode(xmlIn, controller().getVersionMetasByGlobalID(version, dataBase(), metas), method))
        return false;
    for (const CDBVersionMetaEntry &meta : qAsConst(metas))
        versionMetaEntryToXml(*xmlOut, meta);
    return true;
}

bool CQueryProtocolHandler::getversionmeta(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray metaID;
    // The ID of a metadata item is a single global ID, not a combined one, so it goes to the
    // look-up without being split.
    if (!readBytes(xmlIn, {{"versionMetaId", &metaID}}))
        return false;
    CDBVersionMetaEntry meta;
    if (!checkCode(xmlIn, controller().getVersionMetaByGlobalID(metaID, dataBase(), meta), method))
        return false;
    versionMetaEntryToXml(*xmlOut, meta);
    return true;
}

// Collects folders, files and versions in separate look-ups before it writes the first record, so
// a look-up that fails here gives an error reply with no records before it. Versions are fetched
// for the whole folder at once rather than file by file.
bool CQueryProtocolHandler::getdircontent(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray fileID;
    QVariant include;
    if (!readBytes(xmlIn, {{"fileid", &fileID}}))
        return false;
    assertAttribute(xmlIn, QStringLiteral("includeVersions"), QVariant::String, include, false);
    const _IncludeIdentifier_ identifier = parseInclude(include, method);
    QByteArray spaceGlobalID;
    QByteArray dirGlobalID;
    if (!parseCombinedId(fileID, spaceGlobalID, dirGlobalID)) {
        xmlError(xmlIn, QString::fromLatin1(cCannotParseFileID) + QString::fromLatin1(fileID), cSplitError,
            method);
        return false;
    }
    CDBAPI *db = dataBase();
    QList<CDBApiFileEntry> items;
    if (!checkCode(xmlIn, controller().getDirsInDir(spaceGlobalID, dirGlobalID, db, items), method))
        return false;
    QList<CDBApiFileEntry> files;
    CDBApiFileEntry dir;
    // Besides the files this look-up fills the entry of the folder itself, which
    // getDirContentVersions takes below. It therefore has to stay ahead of the version look-up.
    if (!checkCode(xmlIn, controller().getFilesInDir(spaceGlobalID, dirGlobalID, db, files, dir), method))
        return false;
    QList<CDBApiVersionEntry> versions;
    if (identifier != eIncludeNone
        && !checkCode(
            xmlIn, controller().getDirContentVersions(dir, identifier == eIncludeLast, db, versions), method))
        return false;
    // Taken before the files are appended, so that the number of files can be told from the total
    // in the warning below. The folders stand first in the reply.
    const int dirCount = items.size();
    items.append(files);
    // One cursor over the versions, which come in the order of the files.
    int cursor = 0;
    for (const CDBApiFileEntry &item : qAsConst(items)) {
        QList<CDBApiVersionEntry> run;
        if (!item.isDirectory() && identifier != eIncludeNone) {
            // Takes the versions of this file and stops at the first one of another. With files A,
            // B, C and versions A1, A2, C1 the cursor goes to 2 at A, stays there at B and reaches
            // 3 at C. B's empty run makes writeVersions look that file up on its own. A version
            // whose file is not in the list holds the cursor, so the files after it are looked up
            // singly too.
            while (cursor < versions.size() && versions.at(cursor).getGlobalFileID() == item.getGlobalID())
                run.append(versions.at(cursor++));
        }
        if (!checkCode(xmlIn, apiFileEntryToXml(*xmlOut, item, identifier, run), method))
            return false;
    }
    // The reads are apart: a version recorded between them is not counted.
    if (cursor != versions.size())
        QV_HANDLER_LOG(QtWarningMsg) << "dir content version count mismatch" << QString::fromLatin1(fileID)
                                     << items.size() << items.size() - dirCount << versions.size();
    return true;
}

bool CQueryProtocolHandler::internalblobtofile(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    QByteArray versionID;
    if (!readBytes(xmlIn, {{"versionId", &versionID}}))
        return false;
    // Content leaves the archive only towards the user himself.
    if (!peerIsOwnUser()) {
        xmlError(xmlIn, QStringLiteral("Rights error: the peer is not authenticated as this user"),
            cRightsError, method);
        return false;
    }
    QByteArray space;
    QByteArray file;
    QByteArray version;
    if (!parseCombinedId(versionID, space, file, version)) {
        xmlError(xmlIn, QString::fromLatin1(cCannotParseVersionID) + QString::fromLatin1(versionID),
            cSplitError, method);
        return false;
    }
    CDBApiVersionEntry entry;
    if (!checkCode(xmlIn, controller().getFileVersion(space, file, version, dataBase(), entry, true), method))
        return false;
    QString path;
    bool restored = false;
    {
        // The restore reads the archive's records through an access object of its own on the
        // peer's database, made for this one request.
        CDBAPI *peerDataBase = dataBase();
        CDBSpaceModelAPI restoreDataBase(QStringLiteral("SocketApiRestore"),
            peerDataBase ? peerDataBase->dbConnection().getDataBaseName() : QString());
        // The restorer works on the access object declared just before it. Being declared later it
        // is destroyed first, so the object outlives its user, and both are gone before the reply
        // is written.
        CFileVersionControler restorer(&restoreDataBase);
        restored
            = restorer.restoreFileVersionFromArchive(entry.getSpaceID(), entry.getID(), entry.getFileID(),
                CAPIInterfaceController::globalIDText(space), path, QString(), QString(), true, true);
    }
    // A failed restore is still an answered request: the method returns true and the caller has to
    // read "ok" or "error" from value. The attributes go to the element that is already open in
    // the reply, so no child element may be written before them.
    xmlOut->writeAttribute(
        QStringLiteral("value"), restored ? QStringLiteral("ok") : QStringLiteral("error"));
    xmlOut->writeAttribute(QStringLiteral("path"), path);
    return true;
}

// The XML records of the query protocol's replies: one empty element per space, member,
// device, metadata item, file, folder, version and version metadata item; only files hold
// children, their versions.
#include "CQueryProtocolHandler.h"

#include "AChannelPeer.h"
#include "dbapi/CQDateTimeConverter.h"
#include "socketApi/CApiInterfaceController.h"

#include <QUrl>
#include <QXmlStreamWriter>

namespace {

// Latin-1 turns each byte into exactly one character, so no byte is lost or merged as it could be
// with UTF-8.
QString bytes(const QByteArray &value)
{
    return QString::fromLatin1(value);
}

// Builds the combined ID that the replies carry, for a file or folder from two parts and for a
// version from three. Requests are split by parseCombinedId, so both directions have to agree on
// the form.
QString combined(const QByteArray &space, const QByteArray &file, const QByteArray &version = QByteArray())
{
    QByteArray out;
    CProtocolHandler::combineId(out, space, file, version);
    return QString::fromLatin1(out);
}

QDateTime fromMilliseconds(double milliseconds)
{
    return CQDateTimeConverter::convertDoubleToQDateTime(milliseconds);
}

// Written only for a time after the epoch.
bool afterEpoch(const QDateTime &time)
{
    // Whole seconds are compared, so 0 ms and 999 ms both count as no time, while 1000 ms is
    // written. Callers leave the attribute out on false, so a reader sees a missing attribute
    // instead of a meaningless time.
    return !time.isNull() && time.isValid() && time.toSecsSinceEpoch() != 0;
}

// The words are part of the reply format, so changing one changes what local programs read.
QString statusWord(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("active");
    case 1:
        return QStringLiteral("notRegistered");
    case 2:
        return QStringLiteral("invited");
    case 3:
        return QStringLiteral("declined");
    case 4:
        return QStringLiteral("left");
    case 5:
        return QStringLiteral("kicked");
    case 10:
        return QStringLiteral("login24");
    case 11:
        return QStringLiteral("login72");
    case 12:
        return QStringLiteral("loginMoreThan72");
    // Numbers without a word, such as 6 to 9, give an empty text, on which userEntryToXml leaves
    // the status out.
    default:
        return QString();
    }
}

} // namespace

// Converts to UTC first, so replies do not depend on the time zone of the machine. The
// milliseconds follow a colon, not a point: 14:05:09 and 7 ms at two hours ahead of UTC ends as
// "12:05:09:007".
QString CQueryProtocolHandler::timeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
}

void CQueryProtocolHandler::spaceEntryToXml(QXmlStreamWriter &xmlOut, const CSpaceEntry &space)
{
    const QString spaceID = space.getGlobalSpaceID();
    xmlOut.writeStartElement(QStringLiteral("space"));
    xmlOut.writeAttribute(QStringLiteral("spaceId"), spaceID);
    QString localUser;
    // The space entry holds the program's own user numbers; the reply needs global IDs. If there
    // is none, the attribute is left out and the record goes on, so readers must not count on
    // LocalUserId or ownerId being there.
    if (controller().getGlobalUserIDByID(space.getLocalUser(), localUser))
        xmlOut.writeAttribute(QStringLiteral("LocalUserId"), localUser);
    else
        QV_HANDLER_LOG(QtWarningMsg) << "no global ID for local user";
    QString owner;
    if (controller().getGlobalUserIDByID(space.getSpaceOwner(), owner))
        xmlOut.writeAttribute(QStringLiteral("ownerId"), owner);
    else
        QV_HANDLER_LOG(QtWarningMsg) << "no global ID for owner";
    xmlOut.writeAttribute(QStringLiteral("name"), space.getSpaceName());
    xmlOut.writeAttribute(QStringLiteral("localName"), space.getLocalName());
    xmlOut.writeAttribute(QStringLiteral("originalName"), space.getOrignalName());
    // Depot credentials never leave the program, also not inside the address.
    xmlOut.writeAttribute(QStringLiteral("url"),
        space.getURL().isEmpty() ? QString()
                                 : QUrl(space.getURL()).adjusted(QUrl::RemoveUserInfo).toString());
    xmlOut.writeAttribute(QStringLiteral("root"), space.getSpaceRoot());
    // The root folder has the ID of the space as its file ID, so the space ID goes in twice. The
    // result has the same form as the fileId of any other folder.
    xmlOut.writeAttribute(QStringLiteral("rootId"), combined(spaceID.toLatin1(), spaceID.toLatin1()));
    // Present only for a deleted space, and then with the stored value as a number, not as "true".
    if (space.getDeleted())
        xmlOut.writeAttribute(QStringLiteral("deleted"), QString::number(int(space.getDeleted())));
    xmlOut.writeAttribute(QStringLiteral("versionCount"), QString::number(space.getVersionCount()));
    xmlOut.writeEndElement();
}

void CQueryProtocolHandler::userEntryToXml(
    QXmlStreamWriter &xmlOut, const CSpaceEntry &space, const CUserEntry &user)
{
    xmlOut.writeStartElement(QStringLiteral("user"));
    xmlOut.writeAttribute(QStringLiteral("userId"), user.getGlobalID());
    xmlOut.writeAttribute(QStringLiteral("spaceId"), space.getGlobalSpaceID());
    // Written only when it holds, so a missing isLocalUser means another member.
    if (user.getIsLocalUser())
        xmlOut.writeAttribute(QStringLiteral("isLocalUser"), QStringLiteral("true"));
    xmlOut.writeAttribute(QStringLiteral("name"), user.getUserName());
    xmlOut.writeAttribute(QStringLiteral("rights"), QString::number(int(user.getUserRights())));
    const QString status = statusWord(user.getUserStatus());
    if (!status.isEmpty())
        xmlOut.writeAttribute(QStringLiteral("status"), status);
    xmlOut.writeEndElement();
}

void CQueryProtocolHandler::userDeviceEntryToXml(
    QXmlStreamWriter &xmlOut, const CSpaceEntry &space, const CUserEntry &user, const CDeviceEntry &device)
{
    xmlOut.writeStartElement(QStringLiteral("device"));
    xmlOut.writeAttribute(QStringLiteral("userId"), user.getGlobalID());
    xmlOut.writeAttribute(QStringLiteral("spaceId"), space.getGlobalSpaceID());
    xmlOut.writeAttribute(QStringLiteral("deviceId"), device.getGlobalID());
    xmlOut.writeAttribute(QStringLiteral("name"), device.getDeviceName());
    // The device status goes out as a plain number; statusWord covers the user status only.
    xmlOut.writeAttribute(QStringLiteral("status"), QString::number(device.getDeviceStatus()));
    const QDateTime lastOnline = fromMilliseconds(device.getLastOnline());
    if (afterEpoch(lastOnline))
        xmlOut.writeAttribute(QStringLiteral("lastOnline"), timeText(lastOnline));
    xmlOut.writeEndElement();
}

// Reached only from getallusermetas and getusermeta, which both ask memberAccess for the personal
// check first. A new caller has to do the same, since nothing is checked here.
void CQueryProtocolHandler::userMetaEntryToXml(
    QXmlStreamWriter &xmlOut, const CSpaceEntry &space, const CUserEntry &user, const CUserMetaEntry &meta)
{
    xmlOut.writeStartElement(QStringLiteral("userMeta"));
    xmlOut.writeAttribute(QStringLiteral("userId"), user.getGlobalID());
    xmlOut.writeAttribute(QStringLiteral("spaceId"), space.getGlobalSpaceID());
    xmlOut.writeAttribute(QStringLiteral("type"), meta.getType());
    xmlOut.writeAttribute(QStringLiteral("name"), meta.getName());
    xmlOut.writeAttribute(QStringLiteral("value"), meta.getValue());
    xmlOut.writeEndElement();
}

// Returns 0 or the code of a failed version look-up, which the command turns into an error reply.
// An empty version list does not mean that the file has none: with include set, writeVersions then
// fetches them itself.
int CQueryProtocolHandler::apiFileEntryToXml(QXmlStreamWriter &xmlOut, const CDBApiFileEntry &file,
    _IncludeIdentifier_ include, const QList<CDBApiVersionEntry> &versions)
{
    const bool isDir = file.isDirectory();
    const QByteArray space = file.getGlobalSpaceID();
    const QByteArray id = file.getGlobalID();
    xmlOut.writeStartElement(isDir ? QStringLiteral("dir") : QStringLiteral("file"));
    xmlOut.writeAttribute(QStringLiteral("fileId"), combined(space, id));
    xmlOut.writeAttribute(QStringLiteral("path"), file.getPath());
    xmlOut.writeAttribute(QStringLiteral("name"), file.getName());
    xmlOut.writeAttribute(QStringLiteral("creatorId"), bytes(file.getCreatorID()));
    xmlOut.writeAttribute(QStringLiteral("created"), timeText(file.getCreated()));
    const QDateTime trashed = fromMilliseconds(file.getTrashTime());
    if (afterEpoch(trashed))
        xmlOut.writeAttribute(QStringLiteral("trashed"), timeText(trashed));
    // Conflict, current versions and version records belong to files; a folder ends after the
    // common attributes and ignores include and versions.
    if (!isDir) {
        if (file.getFlags() & CDBFileEntry::cFlagConflicted)
            xmlOut.writeAttribute(QStringLiteral("hasConflict"), QStringLiteral("true"));
        // Both are full version IDs of three parts, in the form of the versionId in the version
        // records, so a reader can compare them as text.
        xmlOut.writeAttribute(
            QStringLiteral("currentVersionId"), combined(space, id, file.getCurrentVersionGlobalID()));
        xmlOut.writeAttribute(QStringLiteral("currentVersionInFSId"),
            combined(space, id, file.getCurrentVersionInFSGlobalID()));
        // The versions become child elements. The stream writer takes attributes only until the
        // first child, so any new attribute of the file has to be written above this point.
        if (include != eIncludeNone) {
            const int code = writeVersions(xmlOut, file, include, versions);
            if (code != 0)
                return code;
        }
    }
    xmlOut.writeEndElement();
    return 0;
}

void CQueryProtocolHandler::apiVersionEntryToXml(QXmlStreamWriter &xmlOut, const CDBApiVersionEntry &version)
{
    const QList<QVariant> &parentIDs = version.getDisplayParentGlobalIDs();
    const QList<QVariant> &parentNumbers = version.getDisplayParentNumbers();
    // The two lists describe the same parents, by ID and by number, and should be equally long. If
    // they differ, this is logged and signalled but the record is still written; the loops below
    // walk each list by its own length, so neither reads past its end.
    if (parentIDs.size() != parentNumbers.size()) {
        QV_HANDLER_LOG(QtCriticalMsg) << "globalParentVersionIDs != globalParentVersionNos";
        emit error(QStringLiteral("internal error"));
    }
    const QByteArray space = version.getGlobalSpaceID();
    const QByteArray file = version.getGlobalFileID();
    xmlOut.writeStartElement(QStringLiteral("version"));
    xmlOut.writeAttribute(QStringLiteral("versionId"), combined(space, file, version.getGlobalID()));
    xmlOut.writeAttribute(QStringLiteral("versionNo"), QString::number(version.getVersionNo()));
    xmlOut.writeAttribute(QStringLiteral("size"), QString::number(version.getSize()));
    xmlOut.writeAttribute(QStringLiteral("creatorId"), bytes(version.getCreatorID()));
    xmlOut.writeAttribute(QStringLiteral("created"), timeText(version.getCreated()));
    const QDateTime trashed = fromMilliseconds(version.getTrashTime());
    if (afterEpoch(trashed))
        xmlOut.writeAttribute(QStringLiteral("trashed"), timeText(trashed));
    const QDateTime added = version.getAddedToSpace();
    // Tested for null only, unlike the other optional times here, so a time at the epoch itself is
    // written as well.
    if (!added.isNull())
        xmlOut.writeAttribute(QStringLiteral("addedToSpace"), timeText(added));
    const QDateTime archived = version.getArchiveTime();
    if (afterEpoch(archived))
        xmlOut.writeAttribute(QStringLiteral("archived"), timeText(archived));
    // Parents without an ID are skipped, and the attribute is left out if none remains, as for a
    // first version. The parents lie in the same file, so its space and file IDs complete theirs.
    QStringList idList;
    for (const QVariant &parent : parentIDs) {
        if (!parent.toByteArray().isEmpty())
            idList << combined(space, file, parent.toByteArray());
    }
    if (!idList.isEmpty())
        xmlOut.writeAttribute(QStringLiteral("parentVersionIdList"), idList.join(QStringLiteral(", ")));
    // Number 0 means no parent here, so the numbers 3 and 0 give "3". Both lists are filtered on
    // their own: their entries match by position only if an empty ID and a 0 stand at the same
    // place.
    QStringList numberList;
    for (const QVariant &number : parentNumbers) {
        if (number.toInt() != 0)
            numberList << QString::number(number.toInt());
    }
    if (!numberList.isEmpty())
        xmlOut.writeAttribute(QStringLiteral("parentVersionNoList"), numberList.join(QStringLiteral(", ")));
    // The fingerprint is raw bytes and not text, so it goes out as two hexadecimal digits per
    // byte: 16 bytes give 32 characters.
    const QByteArray fingerprint = version.getFingerprint();
    if (!fingerprint.isEmpty())
        xmlOut.writeAttribute(QStringLiteral("fingerprint"), QString::fromLatin1(fingerprint.toHex()));
    if (version.isCorrupted())
        xmlOut.writeAttribute(QStringLiteral("isCorrupted"), QStringLiteral("true"));
    if (version.isConflicted())
        xmlOut.writeAttribute(QStringLiteral("isConflicted"), QStringLiteral("true"));
    xmlOut.writeEndElement();
}

void CQueryProtocolHandler::versionMetaEntryToXml(QXmlStreamWriter &xmlOut, const CDBVersionMetaEntry &meta)
{
    xmlOut.writeStartElement(QStringLiteral("versionMeta"));
    // This ID is written uncombined, which is the form getversionmeta expects in its request.
    xmlOut.writeAttribute(QStringLiteral("versionMetaId"), bytes(meta.getGlobalID()));
    xmlOut.writeAttribute(QStringLiteral("type"), bytes(meta.getType()));
    xmlOut.writeAttribute(QStringLiteral("name"), bytes(meta.getName()));
    xmlOut.writeAttribute(QStringLiteral("value"), meta.getValue());
    const QDateTime created = meta.getCreated();
    if (afterEpoch(created))
        xmlOut.writeAttribute(QStringLiteral("created"), timeText(created));
    xmlOut.writeAttribute(QStringLiteral("creatorId"), bytes(meta.getCreatorID()));
    xmlOut.writeEndElement();
}

// Writes the versions it is given, or fetches them when the list is empty. Look-ups are finished
// before the first record is written, so a returned code means that this call has written nothing.
int CQueryProtocolHandler::writeVersions(QXmlStreamWriter &xmlOut, const CDBApiFileEntry &file,
    _IncludeIdentifier_ include, const QList<CDBApiVersionEntry> &versions)
{
    // A working copy, because look-ups may fill it and the loop at the end may mark its entries;
    // the caller's list stays as it was.
    QList<CDBApiVersionEntry> list = versions;
    QList<QByteArray> conflicted;
    // Versions handed in by the caller skip this block, so they keep the conflict mark they came
    // with.
    if (list.isEmpty() && include != eIncludeNone) {
        CDBAPI *db = m_Peer ? m_Peer->dataBase() : nullptr;
        if (include == eIncludeAll) {
            int code = controller().getFileVersions(file.getGlobalSpaceID(), file.getGlobalID(), db, list);
            if (code != 0)
                return code;
            // The conflicting versions are asked for only if the file is flagged, which saves a
            // look-up for the others.
            if (file.getFlags() & CDBFileEntry::cFlagConflicted) {
                code = controller().getConflictedVersions(file, db, conflicted);
                if (code != 0)
                    return code;
            }
        } else {
            // For eIncludeLast one look-up with the file's current version ID is enough. No
            // conflict list is read here, so the record shows the mark as the look-up set it.
            CDBApiVersionEntry current;
            const int code = controller().getFileVersion(file.getGlobalSpaceID(), file.getGlobalID(),
                file.getCurrentVersionGlobalID(), db, current, false);
            if (code != 0)
                return code;
            list << current;
        }
    }
    // A file without versions is worth a warning but is no error: 0 lets the file's own record be
    // completed and the rest of a folder listing go on.
    if (list.isEmpty()) {
        QV_HANDLER_LOG(QtWarningMsg) << "looks like file" << file.getPath() << file.getName()
                                     << "has no versions";
        return 0;
    }
    for (CDBApiVersionEntry &version : list) {
        // The mark has to be set before the record is written, since apiVersionEntryToXml reads it
        // from the entry. An entry not in the list keeps its mark; it is never cleared here.
        if (conflicted.contains(version.getGlobalID()))
            version.setIsConflicted(true);
        apiVersionEntryToXml(xmlOut, version);
    }
    return 0;
}

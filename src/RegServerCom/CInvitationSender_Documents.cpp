// The invitation document and the message bodies that members send each other.

#include "CInvitationSender.h"

#include "CInvitationDocument.h"
#include "InvitationGuard.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QXmlStreamWriter>

namespace {

const char cDocSpaceVersion[] = "1000";
const char cDocSpaceVersionRegular[] = "1001";
// Qt 5's ISO form would append "Z" to a UTC time; the peers read the form without a zone.
const char cDocDateFormat[] = "yyyy-MM-ddTHH:mm:ss";

// Element texts of one message, written without formatting, no root element.
class CMessageWriter
{
public:
    CMessageWriter()
        : m_Writer(&m_Text)
    {
        m_Writer.setAutoFormatting(false);
    }
    void declaration() { m_Writer.writeStartDocument(); }
    void element(const QString &tag, const QString &value) { m_Writer.writeTextElement(tag, value); }
    void element(const char *tag, const QString &value) { element(QString::fromLatin1(tag), value); }
    void start(const char *tag) { m_Writer.writeStartElement(QString::fromLatin1(tag)); }
    void end() { m_Writer.writeEndElement(); }
    // The text as it stands: the writer's end of document would add a line break.
    QString finish() { return m_Text; }

private:
    QString m_Text;
    QXmlStreamWriter m_Writer;
};

void writeVersions(CMessageWriter &writer, CGlobalData *data)
{
    writer.element(data->cXMLIniTagCorruptedSpaceVersion(), QString::fromLatin1(cDocSpaceVersion));
    writer.element(data->cXMLIniTagRegSpaceVersion(), QString::fromLatin1(cDocSpaceVersionRegular));
}

// The head every notice about one space begins with.
void writeSpaceNoticeHead(
    CMessageWriter &writer, CGlobalData *data, const QString &title, const QString &globalID, int command)
{
    writer.element("UserName", data->getLocalUserNameAtRegserver());
    writer.element("SpaceTitle", title);
    writer.element(data->cXMLIniTagGlobalID(), globalID);
    writer.element("Command", QString::number(command));
}

} // namespace

QString CInvitationSender::invitationDocument(const QString &xml)
{
    return CInvitationDocument::armour(xml.toUtf8());
}

bool CInvitationSender::createInvitationDocument(QString xml, QString &document)
{
    QV_LOG_DEBUG << "createInvitationDocument";
    document = invitationDocument(xml);
    return true;
}

QString CInvitationSender::encryptIfPassword(
    CStaticDataCrypter &crypter, bool encrypt, const QByteArray &value)
{
    if (!encrypt) {
        const int zero = value.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? value : value.left(zero));
    }
    QByteArray out;
    // A failed encryption leaves the element empty: the message still goes.
    crypter.encrypt(value, out);
    return QString::fromLatin1(out.toHex());
}

QString CInvitationSender::encryptIfPassword(CStaticDataCrypter &crypter, bool encrypt, const QString &value)
{
    return encryptIfPassword(crypter, encrypt, value.toUtf8());
}

bool CInvitationSender::createInvitationMessage(CInvitationData &invitationData,
    QFlags<CRightMap::ERightFlag> rights, bool storeForward, QString &document)
{
    CGlobalData *data = QV2GlobalData();
    const unsigned int spaceID = invitationData.getLocalSpaceID();
    unsigned long long logPageSize = 2000;
    int dirCount = 0;
    int fileCount = 0;
    unsigned long long archSize = 0;
    const bool hasPassword = invitationData.hasPassword();

    CSpaceEntry space;
    const bool known = m_SpaceAccess.entry
        ? m_SpaceAccess.entry(spaceID, space)
        : CExternalSpaceController::instance()->getSpaceEntryCopy(spaceID, space);
    if (!known) {
        QV_LOG_WARNING << "unable to get SpaceEntry for space" << spaceID;
        return false;
    }
    const bool webDAV = m_SpaceAccess.isWebDAV ? m_SpaceAccess.isWebDAV(spaceID)
                                               : CExternalSpaceController::instance()->isWebDAV(spaceID);
    if (webDAV) {
        const bool read = m_SpaceAccess.logPageSize
            ? m_SpaceAccess.logPageSize(spaceID, logPageSize)
            : CNetworkSettings::instance()->getLogPageSize(spaceID, logPageSize);
        if (!read) {
            QV_LOG_WARNING << "Could not get LogPageSize for Space " << spaceID;
            return false;
        }
    } else {
        // An own-protocol space is offered by the folder above it: …/p/s/ and …/p/s become …/p/.
        QString url = space.getURL();
        if (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        space.setURL(url.left(url.lastIndexOf(QLatin1Char('/')) + 1));
    }

    const bool counted = invitationGuarded("getSpaceSummary failed.", [&] {
        unsigned long long fileSystemSize = 0;
        dataBase()->getSpaceSummary(spaceID, dirCount, fileCount, archSize, fileSystemSize);
        if (space.getSpaceOwner() != 0) {
            QString userName, regServerName, userGlobalID, spaceGlobalID;
            dataBase()->getUserInfoBySpaceIDAndUserID(
                spaceID, space.getSpaceOwner(), userName, regServerName, userGlobalID, spaceGlobalID);
            // An owner row that is not there leaves the stored name rather than a bare "::".
            if (!userName.isEmpty())
                space.setSpaceOwnerName(userName + data->getRegServerUsernameDivider() + regServerName);
        }
    });
    if (!counted)
        return false;

    CStaticDataCrypter passwordCrypter {QString(), CEncryptionSettings()};
    if (hasPassword)
        passwordCrypter.setPassPhrase(invitationData.getPassword());
    CStaticDataCrypter accountCrypter(data->getLocalUserPasswordSHA256(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));

    const int command = storeForward ? INV_TYPE_INVITE_STOREFORWARD
                                     : (hasPassword ? INV_TYPE_INVITE_ENCRYPTED : INV_TYPE_INVITE);
    CMessageWriter writer;
    writer.declaration();
    writer.element("UserName", data->getLocalUserNameAtRegserver());
    writer.element("SpaceTitle", space.getSpaceName());
    writer.element("Comment", invitationData.getMessage());
    writer.element("DirCount", QString::number(dirCount));
    writer.element("FileCount", QString::number(fileCount));
    writer.element("ArchSize", QString::number(archSize));
    writer.element("Command", QString::number(command));
    writer.element("HasPassword", hasPassword ? QStringLiteral("true") : QStringLiteral("false"));
    writer.element("Password", QString());
    writer.element(
        data->cXMLIniTagCreationTimeVersion(), now().toUTC().toString(QString::fromLatin1(cDocDateFormat)));
    writer.start("Keydata");
    writer.element(data->cXMLIniTagSpaceName(), space.getSpaceName());
    writer.element(data->cXMLIniTagSpaceOrigName(), space.getOrignalName());
    writer.element(
        data->cXMLIniTagUrl(), encryptIfPassword(passwordCrypter, hasPassword, space.getCompleteURL()));
    writer.element(data->cXMLIniTagGlobalID(), space.getGlobalSpaceID());
    if (storeForward)
        writer.element(data->cXMLIniTagKey(), encryptIfPassword(accountCrypter, true, space.getSpacekey()));
    else
        writer.element(
            data->cXMLIniTagKey(), encryptIfPassword(passwordCrypter, hasPassword, space.getSpacekey()));
    writer.element(data->cXMLIniTagSpacePassword(), QString());
    writer.element(data->cXMLIniTagSpaceType(), QStringLiteral("STD"));
    writer.element(data->cXMLIniTagSpaceRights(),
        encryptIfPassword(passwordCrypter, hasPassword, QString::number(int(rights))));
    writer.element(data->cXMLIniTagVersionCount(), QString::number(space.getVersionCount()));
    writer.element(data->cXMLIniTagSpaceOwnerName(), space.getSpaceOwnerName());
    writeVersions(writer, data);
    writer.element(data->cXMLIniTagSpaceDeviceID(), QString::number(data->getRegServerDeviceID()));
    writer.element(data->cXMLIniTagAuthentication(), QStringLiteral("1"));
    writer.element(data->cXMLIniTagLogPageSize(), QString::number(logPageSize));
    writer.end();
    return createInvitationDocument(writer.finish(), document);
}

bool CInvitationSender::createRefuseMessage(InvitationInfo *info, QString &document)
{
    QV_LOG_DEBUG << "createRefuseMessage";
    CGlobalData *data = QV2GlobalData();
    CMessageWriter writer;
    writeSpaceNoticeHead(writer, data, info ? info->spaceName : QString(),
        info ? info->globalSpaceID : QString(), INV_TYPE_DECLINE);
    writeVersions(writer, data);
    return createInvitationDocument(writer.finish(), document);
}

bool CInvitationSender::createUserKickMessage(CInvitationData invitationData, QString &document)
{
    CGlobalData *data = QV2GlobalData();
    CMessageWriter writer;
    writeSpaceNoticeHead(
        writer, data, invitationData.getSpaceName(), invitationData.getGlobalSpaceID(), INV_TYPE_KICK);
    writeVersions(writer, data);
    return createInvitationDocument(writer.finish(), document);
}

bool CInvitationSender::createSpaceDeletedMessage(
    unsigned int spaceID, QString &document, QString spaceTitle, QString globalSpaceID)
{
    Q_UNUSED(spaceID)
    CGlobalData *data = QV2GlobalData();
    CMessageWriter writer;
    writeSpaceNoticeHead(writer, data, spaceTitle, globalSpaceID, INV_TYPE_SPACE_DELETED);
    writer.element("GlobalDeviceID", data->getGlobalDeviceID());
    writeVersions(writer, data);
    return createInvitationDocument(writer.finish(), document);
}

bool CInvitationSender::createNotifyEMailChange(QString newEmail, QString &document)
{
    CGlobalData *data = QV2GlobalData();
    CMessageWriter writer;
    writer.element("OldEmail", data->getLocalUserEmail());
    writer.element("NewEmail", newEmail);
    writer.element("UserName", data->getLocalUserNameAtRegserver());
    writer.element("Command", QString::number(INV_TYPE_EMAIL_CHANGED));
    writeVersions(writer, data);
    const QString xml = writer.finish();
    const bool built = createInvitationDocument(xml, document);
    // Addresses only, no secret; the length is enough for the log.
    QV_LOG_DEBUG << "e-mail change notice of" << xml.size() << "characters, document of" << document.size();
    return built;
}

bool CInvitationSender::createDepotDataChangedMessage(unsigned int spaceID, unsigned int depotType,
    const QString &spaceURL, const QString &userName, const QString &password,
    CNetworkSettings::_EAuthentication_ authentication, unsigned int logPageSize, QString &document)
{
    CGlobalData *data = QV2GlobalData();
    QString localName, globalID;
    bool known = false;
    if (m_SpaceAccess.invitationData) {
        known = m_SpaceAccess.invitationData(spaceID, localName, globalID);
    } else {
        QString originalName, url;
        QByteArray key;
        unsigned int spaceVersion = 0;
        known = CExternalSpaceController::instance()->getInvitationDataForSpace(
            spaceID, localName, originalName, url, globalID, key, spaceVersion);
    }
    if (!known)
        return false;
    CMessageWriter writer;
    writeSpaceNoticeHead(writer, data, localName, globalID, INV_TYPE_DEPOT_CHANGED);
    writer.element(data->cXMLIniTagUrl(), spaceURL);
    writer.element("DepotType", QString::number(depotType));
    writer.element("DepotUserName", userName);
    writer.element("DepotPassword", password);
    writeVersions(writer, data);
    writer.element(data->cXMLIniTagAuthentication(), QString::number(int(authentication)));
    writer.element(data->cXMLIniTagLogPageSize(), QString::number(logPageSize));
    return createInvitationDocument(writer.finish(), document);
}

void CInvitationSender::getSpaceHash(QString first, QString second, QString &hash)
{
    const QByteArray text = (first + QLatin1Char('_') + second).toUtf8();
    hash = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

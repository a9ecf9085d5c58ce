/*
 * Reads a client's login request, decides whether its channel may move to the group it names, and
 * computes salted password digests for channels already admitted. Packets go from process to the
 * base class's command handling, while auth and crypt each take the request reader and the reply
 * writer. auth collects the attributes through xmlToChannelConfig, checks them against the API
 * configuration and emits switchToChannelConfig on success. crypt depends on that switch having
 * happened, which it reads from the parent CApiProcessor.
 */
#include "fsEventsDeamon/daemon/channel/CAuthenticationProtocol.h"

#include "fsEventsDeamon/daemon/channel/CApiProcessor.h"
#include "ipcChannel/CApiConfig.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>

namespace Daemon {

namespace {

// Both programs salt the same way.
const char *const cSalt = "Qv2~Rg#5sA";

// For equal lengths the loop visits every byte, so the time taken does not show where the first
// difference lies. The OR keeps a difference once found: 'a' against 'b' gives 0x61 ^ 0x62 = 3,
// and later equal bytes cannot clear it.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    // Also keeps b.at(i) in range in the loop below.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// The next child element of the current one; false at its end.
bool nextChild(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType type = reader.readNext();
        if (type == QXmlStreamReader::StartElement)
            return true;
        // The caller consumes each child up to its own end tag with skipCurrentElement, so an end
        // tag met here closes the parent. Text and comments between children are passed over, and
        // a parse error makes atEnd true, which ends the loop.
        if (type == QXmlStreamReader::EndElement)
            return false;
    }
    return false;
}

} // namespace

CAuthenticationProtocol::CAuthenticationProtocol(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, CChannelServer *peer, QObject *parent)
    : CXmlProtocolHandler(QStringLiteral("authentication"), channelConfig, portConfig, peer, parent)
{
}

bool CAuthenticationProtocol::initialize()
{
    QV_LOG_DEBUG << "initialize";
    return CXmlProtocolHandler::initialize();
}

bool CAuthenticationProtocol::finalize()
{
    return CXmlProtocolHandler::finalize();
}

void CAuthenticationProtocol::process(const QByteArray &in, QByteArray &out)
{
    invokeCommandHandler(in, out, 4, false);
}

void CAuthenticationProtocol::getCryptedPW(const QString &password, QByteArray &digest)
{
    digest = QCryptographicHash::hash(password.toUtf8() + QByteArray(cSalt), QCryptographicHash::Md5);
}

// Accepts client, protocol and connection in exactly that order, then at most one login. On false,
// values may already hold some of the fields, so use it only after true.
bool CAuthenticationProtocol::xmlToChannelConfig(QXmlStreamReader &reader, QVariantMap &values)
{
    struct SField
    {
        const char *element;
        const char *attribute;
        const char *key;
        bool required;
    };
    static const SField fields[] = {{"client", "name", "clientName", true},
        {"client", "version", "clientVersion", true}, {"client", "Identifier", "clientIdentifier", true},
        {"protocol", "type", "protocolType", false}, {"protocol", "version", "protocolVersion", true},
        {"connection", "charMode", "connectionCharMode", true},
        {"connection", "identifier", "connectionIdentifier", true},
        {"connection", "connectionServerSideOpenMode", "connectionOpenMode", true},
        {"login", "username", "loginUser", true}, {"login", "password", "loginPassword", true}};
    const char *const order[] = {"client", "protocol", "connection"};
    int step = 0;
    while (nextChild(reader)) {
        const QString element = reader.name().toString();
        const bool expected
            = step < 3 ? element == QLatin1String(order[step]) : element == QLatin1String("login");
        // step counts the children accepted so far: 0 to 2 index order, 3 admits only login, and
        // at 4 another child is refused even if it is a second login.
        if (!expected || step > 3)
            return false;
        for (const SField &field : fields) {
            if (element != QLatin1String(field.element))
                continue;
            QVariant value;
            // A login element without its password fails the whole request instead of counting as
            // no login; only the protocol type may be absent.
            if (assertAttribute(reader, QLatin1String(field.attribute), QVariant::String, value, false))
                values.insert(QLatin1String(field.key), value);
            else if (field.required)
                return false;
        }
        reader.skipCurrentElement();
        ++step;
    }
    // step is 3 without a login and 4 with one. hasError is needed because nextChild returns false
    // for malformed XML just as it does at a regular end.
    return step >= 3 && !reader.hasError();
}

// Returns true for a refusal as well: the outcome travels in the value attribute, as ok or error.
// The caller must have just opened the reply element, since writeAttribute is valid only directly
// after a start element.
bool CAuthenticationProtocol::auth(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *)
{
    QVariantMap values;
    if (!xmlToChannelConfig(*xmlIn, values)) {
        QV_LOG_WARNING << logPrefix() << "cannot read Auth request";
        emit error(QStringLiteral("authentication failed"));
        xmlOut->writeAttribute(QStringLiteral("value"), QStringLiteral("error"));
        return true;
    }
    const QString requested = values.value(QStringLiteral("connectionIdentifier")).toString();
    QV_LOG_DEBUG << logPrefix() << "switching to new config:" << requested;
    const CChannelConfig *group = m_ApiConfig ? m_ApiConfig->channelConfig(requested) : nullptr;
    bool admitted = group != nullptr;
    // The login is compared only when the configuration holds both a user name and a password. A
    // request without a login element then fails at the contains test.
    if (admitted && m_ApiConfig && !m_ApiConfig->m_UserName.isEmpty() && !m_ApiConfig->m_Password.isEmpty()) {
        admitted = values.contains(QStringLiteral("loginUser"))
            && equalInConstantTime(values.value(QStringLiteral("loginUser")).toString().toUtf8(),
                m_ApiConfig->m_UserName.toUtf8())
            && equalInConstantTime(values.value(QStringLiteral("loginPassword")).toString().toUtf8(),
                m_ApiConfig->m_Password.toUtf8());
    }
    if (!admitted) {
        QV_LOG_WARNING << logPrefix() << "cannot switch to config" << requested << "not found";
        emit error(QStringLiteral("authentication failed"));
        xmlOut->writeAttribute(QStringLiteral("value"), QStringLiteral("error"));
        return true;
    }
    // The answer is written before the signal, so whatever the switch triggers finds the reply
    // already in the writer.
    xmlOut->writeAttribute(QStringLiteral("value"), QStringLiteral("ok"));
    emit switchToChannelConfig(group, false);
    return true;
}

bool CAuthenticationProtocol::crypt(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *)
{
    // The digest is what a login carries: nobody gets it computed before being admitted.
    const auto *processor = qobject_cast<const CApiProcessor *>(parent());
    // A parent that is not a CApiProcessor counts as not admitted.
    if (!processor || !processor->hasSwitched()) {
        xmlError(*xmlIn, QStringLiteral("crypt needs a login"), 122, QStringLiteral("crypt"));
        return false;
    }
    QVariant password;
    if (!assertAttribute(*xmlIn, QStringLiteral("password"), QVariant::String, password, true))
        return false;
    QByteArray digest;
    getCryptedPW(password.toString(), digest);
    // The 16 digest bytes go out as 32 hexadecimal digits.
    xmlOut->writeStartElement(QStringLiteral("password"));
    xmlOut->writeAttribute(QStringLiteral("md5"), QString::fromLatin1(digest.toHex()));
    xmlOut->writeEndElement();
    return true;
}

} // namespace Daemon

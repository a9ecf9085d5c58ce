/*
 * Writes the XML login request on the connecting end and answers it on the accepting end. The
 * client path runs from connectedToServer() to process(QByteArray &), which builds the request,
 * and then to process(const QByteArray &), which reads the reply. On the server, process(in, out)
 * passes the request and this object to CXmlEnvelope::dispatch; auth() and crypt() are the
 * invokable methods that write answers. Both sides only signal the switch of channel configuration
 * and leave it to the receiver. auth() reads the outcome back from its parent processor right
 * after the signal, so the connected slot has to run before emit returns.
 */
#include "socketApi/CAuthenticationProtocol.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CPasswordDigest.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CXmlEnvelope.h"
#include "socketApi/CApiProcessor.h"

#include <openssl/crypto.h>

namespace {

const char cAuthModule[] = "authentication";

// Constant-time equality of two texts' bytes; texts of different lengths still cost a full
// comparison of the longer one's length.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Padding with NUL lets CRYPTO_memcmp read n bytes from both buffers. The padding alone would
    // make "ab" equal to "ab" followed by a NUL byte, so the real sizes are compared as well. Two
    // empty texts give n == 0, skip the comparison and count as equal.
    const int n = qMax(a.size(), b.size());
    QByteArray x = a.leftJustified(n, '\0');
    QByteArray y = b.leftJustified(n, '\0');
    const bool same = n == 0 || CRYPTO_memcmp(x.constData(), y.constData(), size_t(n)) == 0;
    return same && a.size() == b.size();
}

// Values other than 1 and 2 all become "ReadWrite", so 0 and 3 give the same text.
QString openModeName(int mode)
{
    if (mode == 1)
        return QStringLiteral("Read");
    if (mode == 2)
        return QStringLiteral("Write");
    return QStringLiteral("ReadWrite");
}

} // namespace

CAuthenticationProtocol::CAuthenticationProtocol(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : CProtocolHandler(channelConfig, portConfig, peer, parent)
{
}

CAuthenticationProtocol::CAuthenticationProtocol(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CAuthenticationProtocol(channelConfig, portConfig, peer, nullptr)
{
}

bool CAuthenticationProtocol::initialize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "initialize";
    return CProtocolHandler::initialize();
}

bool CAuthenticationProtocol::finalize()
{
    return CProtocolHandler::finalize();
}

void CAuthenticationProtocol::getCryptedPW(const QString &password, QByteArray &digest)
{
    digest = CPasswordDigest::digest(password);
}

// The digest is compared as text with the stored text, so a different spelling of the same bytes
// does not match. The emptiness tests are needed because sameBytes() calls two empty texts equal:
// without them an unset local account would accept an empty login.
bool CAuthenticationProtocol::isLocalUserLogin(const QString &user, const QString &passwordDigest)
{
    CGlobalData *data = QV2GlobalData();
    const QByteArray localUser = data->getLocalUserName().toUtf8();
    const QByteArray localDigest = data->getLocalUserPasswordMD5().toUtf8();
    // Both are compared whatever the first gives, so the time tells nothing.
    const bool userMatches = sameBytes(user.toUtf8(), localUser);
    const bool passwordMatches = sameBytes(passwordDigest.toUtf8(), localDigest);
    return userMatches && passwordMatches && !localUser.isEmpty() && !localDigest.isEmpty() && !user.isEmpty()
        && !passwordDigest.isEmpty();
}

// Only stores the error text, in the buffer that process(in, out) hands to dispatch. The caller
// still has to return false or write its own refusal.
void CAuthenticationProtocol::raise(
    QXmlStreamReader *reader, const QString &method, const QString &message, int code)
{
    m_ErrorBuffer = CXmlEnvelope::raise(*reader, QString::fromLatin1(cAuthModule), method,
        m_ChannelConfig ? m_ChannelConfig->m_Name : QString(), message, code);
}

// ---- client side

void CAuthenticationProtocol::connectedToServer()
{
    QV_HANDLER_LOG(QtDebugMsg) << "sending auth...";
    // The request does not exist yet, so no real size can be given; it is built when
    // process(QByteArray &) is called.
    emit dataAvailable(-1);
}

void CAuthenticationProtocol::process(QByteArray &out)
{
    // Without both configurations `out` keeps its old content, as it is cleared only after this
    // check.
    if (!m_ChannelConfig || !m_ApiConfig)
        return;
    out.clear();
    QXmlStreamWriter writer(&out);
    // The elements must be written in the order client, protocol, connection, login, because
    // xmlToChannelConfig() on the server walks them in that sequence and refuses any other.
    CXmlEnvelope::writeBeginning(writer, QString::fromLatin1(cAuthModule), QStringLiteral("auth-request"));
    writer.writeStartElement(QStringLiteral("client"));
    writer.writeAttribute(QStringLiteral("name"), m_ApiConfig->m_ClientName);
    writer.writeAttribute(QStringLiteral("version"), m_ApiConfig->m_ClientVersion);
    writer.writeAttribute(QStringLiteral("identifier"), m_ApiConfig->m_ClientIdentifier);
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("protocol"));
    writer.writeAttribute(QStringLiteral("version"), m_ApiConfig->m_ProtocolVersion);
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("connection"));
    writer.writeAttribute(QStringLiteral("charMode"),
        m_ChannelConfig->m_CharMode ? QStringLiteral("true") : QStringLiteral("false"));
    writer.writeAttribute(
        QStringLiteral("connectionServerSideOpenMode"), openModeName(m_ChannelConfig->m_OpenMode));
    writer.writeAttribute(QStringLiteral("identifier"), m_ChannelConfig->m_Name);
    writer.writeEndElement();
    // With either half missing the whole element is left out, which the server accepts as a
    // request without a login. The password goes out exactly as configured, and the server
    // compares it with its stored digest text.
    if (!m_ApiConfig->m_UserName.isEmpty() && !m_ApiConfig->m_Password.isEmpty()) {
        writer.writeStartElement(QStringLiteral("login"));
        writer.writeAttribute(QStringLiteral("username"), m_ApiConfig->m_UserName);
        writer.writeAttribute(QStringLiteral("password"), m_ApiConfig->m_Password);
        writer.writeEndElement();
    }
    CXmlEnvelope::writeEnd(writer, QStringLiteral("auth-request"));
}

void CAuthenticationProtocol::process(const QByteArray &in)
{
    QXmlStreamReader reader(in);
    QString element;
    QString reason;
    if (!CXmlEnvelope::readBeginning(reader, QString::fromLatin1(cAuthModule), element, &reason)) {
        QV_HANDLER_LOG(QtWarningMsg) << "XML Error at Request" << reason;
        return;
    }
    if (element.compare(QLatin1String("auth-reply"), Qt::CaseInsensitive) != 0) {
        // What the other end sent is refused: the channel ends.
        QV_HANDLER_LOG(QtWarningMsg) << "unknown request type" << element;
        emit error(QStringLiteral("unknown request type"));
        return;
    }
    // A reply without the attribute is refused too, since only "ok", in upper or lower case,
    // passes.
    if (CXmlEnvelope::attribute(reader, QStringLiteral("value"))
            .compare(QLatin1String("ok"), Qt::CaseInsensitive)
        != 0) {
        QV_HANDLER_LOG(QtWarningMsg) << "server authentification failed";
        emit error(QStringLiteral("Authentification failed"));
        return;
    }
    QV_HANDLER_LOG(QtDebugMsg) << "switching to new config:"
                               << (m_ChannelConfig ? m_ChannelConfig->m_Name : QString());
    // The flag is false because this end has checked nobody's login; only auth() on the server
    // passes a real result.
    emit switchToChannelConfig(m_ChannelConfig, false);
    CXmlEnvelope::readEnd(reader, element, QString::fromLatin1(cAuthModule));
}

// ---- server side

void CAuthenticationProtocol::process(const QByteArray &in, QByteArray &out)
{
    out = CXmlEnvelope::dispatch(this, QString::fromLatin1(cAuthModule),
        m_ChannelConfig ? m_ChannelConfig->m_Name : QString(), in, false, m_ErrorBuffer);
}

// Fills `values` from a request of fixed shape, reading one token ahead: at the top of each round
// `token` is the first one not yet consumed. On failure it has called raise() and returns false,
// and `values` may hold the entries read so far.
bool CAuthenticationProtocol::xmlToChannelConfig(QXmlStreamReader *reader, QMap<QString, QVariant> &values)
{
    struct TElement
    {
        const char *name;
        QList<QPair<const char *, const char *>> attributes;
        bool optional;
    };
    // Each row gives an element, its required attributes with the map keys they are stored under,
    // and whether the element may be absent. auth() looks values up by these keys, so a key
    // renamed here must be renamed there.
    static const QList<TElement> elements {
        {"client", {{"name", "clientName"}, {"version", "clientVersion"}, {"Identifier", "clientIdentifier"}},
            false},
        {"protocol", {{"version", "protocolVersion"}}, false},
        {"connection",
            {{"charMode", "connectionCharMode"}, {"connectionServerSideOpenMode", "connectionOpenMode"},
                {"identifier", "connectionIdentifier"}},
            false},
        {"login", {{"username", "loginUser"}, {"password", "loginPassword"}}, true},
    };
    QXmlStreamReader::TokenType token = CXmlEnvelope::next(*reader);
    for (const TElement &e : elements) {
        const QString name = QString::fromLatin1(e.name);
        if (token != QXmlStreamReader::StartElement
            || reader->name().compare(name, Qt::CaseInsensitive) != 0) {
            // Skipping keeps the current token for the next check. In a request without a login,
            // the token after "connection" is already the end of "auth-request"; the "login" row
            // passes over it and the loop over `ends` then accepts it.
            if (e.optional)
                continue;
            raise(reader, QStringLiteral("auth"),
                QStringLiteral("name is ") + reader->name().toString() + QStringLiteral(", ") + name
                    + QStringLiteral(" expected."),
                CXmlEnvelope::cCodeUnexpected);
            return false;
        }
        // The type is stored without a check, so it may be absent; the client here sends only a
        // version.
        if (name == QLatin1String("protocol"))
            values.insert(
                QStringLiteral("protocolType"), CXmlEnvelope::attribute(*reader, QStringLiteral("type")));
        for (const auto &a : e.attributes) {
            const QString value = CXmlEnvelope::attribute(*reader, QString::fromLatin1(a.first));
            // Null means the attribute is missing and fails the request, while an attribute
            // present but empty is stored as it is.
            if (value.isNull()) {
                raise(reader, QStringLiteral("auth"),
                    QStringLiteral("no '") + QString::fromLatin1(a.first)
                        + QStringLiteral("' attribute given for element '") + name + QLatin1Char('\''),
                    CXmlEnvelope::cCodeAttribute);
                return false;
            }
            values.insert(QString::fromLatin1(a.second), value);
        }
        // The elements must be empty: a child or text inside one fails the request.
        if (CXmlEnvelope::next(*reader) != QXmlStreamReader::EndElement) {
            raise(reader, QStringLiteral("auth"),
                QStringLiteral("unexpected End, ") + name + QStringLiteral(" expected."),
                CXmlEnvelope::cCodeUnexpected);
            return false;
        }
        token = CXmlEnvelope::next(*reader);
    }
    // The end of the request, the module and the root element, and of the document.
    const QStringList ends {
        QStringLiteral("auth-request"), QString::fromLatin1(cAuthModule), QStringLiteral("quorvex")};
    // The closing tags are matched from the inside out, and anything extra before one of them,
    // such as an unknown element after "connection", is refused here.
    for (const QString &end : ends) {
        if (token != QXmlStreamReader::EndElement || reader->name().compare(end, Qt::CaseInsensitive) != 0) {
            raise(reader, QStringLiteral("auth"),
                QStringLiteral("unexpected End, ") + end + QStringLiteral(" expected."),
                CXmlEnvelope::cCodeUnexpected);
            return false;
        }
        token = CXmlEnvelope::next(*reader);
    }
    if (token != QXmlStreamReader::EndDocument || reader->hasError()) {
        raise(reader, QStringLiteral("auth"), QStringLiteral("unexpected End, end of document expected."),
            CXmlEnvelope::cCodeUnexpected);
        return false;
    }
    return true;
}

// Returns true even when it refuses, because the outcome travels in the `value` attribute that the
// client compares with "ok".
bool CAuthenticationProtocol::auth(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    Q_UNUSED(method)
    QMap<QString, QVariant> values;
    if (!xmlToChannelConfig(xmlIn, values)) {
        QV_HANDLER_LOG(QtWarningMsg) << "cannot read Auth request";
        emit error(QStringLiteral("authentication failed"));
        xmlOut->writeAttribute(QStringLiteral("value"), QStringLiteral("error"));
        return true;
    }
    const QString identifier = values.value(QStringLiteral("connectionIdentifier")).toString();
    QV_HANDLER_LOG(QtDebugMsg) << "switching to new config:" << identifier;
    const CChannelConfig *config = m_ApiConfig ? m_ApiConfig->channelConfig(identifier) : nullptr;
    if (!config) {
        QV_HANDLER_LOG(QtWarningMsg) << "cannot switch to config" << identifier << "not found";
        emit error(QStringLiteral("authentication failed"));
        xmlOut->writeAttribute(QStringLiteral("value"), QStringLiteral("error"));
        return true;
    }
    // A request without a login yields two empty strings here and so false. It still goes on to
    // the signal, since a missing login alone does not end the request.
    const bool authenticated = isLocalUserLogin(values.value(QStringLiteral("loginUser")).toString(),
        values.value(QStringLiteral("loginPassword")).toString());
    if (authenticated)
        QV_HANDLER_LOG(QtDebugMsg) << "authentication succesful";
    // The processor decides now whether the channel may switch; this handler stays alive.
    emit switchToChannelConfig(config, authenticated);
    // The reply reports what happened, not what was asked for. It is "ok" only if the processor
    // now has another handler and holds this very configuration object, compared by pointer; a
    // parent of another type, or none, gives "error".
    const auto *processor = qobject_cast<const CApiProcessor *>(parent());
    const bool switched
        = processor && processor->currentHandler() != this && processor->getCurrentChannelConfig() == config;
    xmlOut->writeAttribute(
        QStringLiteral("value"), switched ? QStringLiteral("ok") : QStringLiteral("error"));
    return true;
}

// Turns a plain password into its digest for a client that has logged in. Unlike auth() it returns
// false on refusal, with the reason left by raise().
bool CAuthenticationProtocol::crypt(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method)
{
    const QString password = CXmlEnvelope::attribute(*xmlIn, QStringLiteral("password"));
    if (password.isNull()) {
        raise(xmlIn, method ? *method : QString(),
            QStringLiteral("no 'password' attribute given for element '") + xmlIn->name().toString()
                + QLatin1Char('\''),
            CXmlEnvelope::cCodeAttribute);
        return false;
    }
    // The digest is what a login carries: nobody gets it computed before logging in.
    const auto *processor = qobject_cast<const CApiProcessor *>(parent());
    // A handler whose parent is no CApiProcessor cannot prove a login, so it is refused like a
    // channel that has not logged in.
    if (!processor || !processor->isAuthenticated()) {
        raise(xmlIn, method ? *method : QString(), QStringLiteral("crypt needs a login"),
            CXmlEnvelope::cCodeUnexpected);
        return false;
    }
    QByteArray digest;
    getCryptedPW(password, digest);
    xmlOut->writeStartElement(QStringLiteral("password"));
    // The 16 digest bytes are sent as 32 hexadecimal digits, since raw bytes could not stand in an
    // XML attribute.
    xmlOut->writeAttribute(QStringLiteral("md5"), QString::fromLatin1(digest.toHex()));
    xmlOut->writeEndElement();
    return true;
}

#include "socketApi/CXmlProtocolHandler.h"

#include "ipcChannel/CApiConfig.h"
#include "socketApi/CApiProcessor.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QMetaMethod>
#include <QXmlStreamWriter>

namespace {

const char *const cRoot = "quorvex";

QString tokenName(QXmlStreamReader::TokenType type)
{
    switch (type) {
    case QXmlStreamReader::NoToken:
        return QStringLiteral("NoToken");
    case QXmlStreamReader::Invalid:
        return QStringLiteral("Invalid");
    case QXmlStreamReader::StartDocument:
        return QStringLiteral("StartDocument");
    case QXmlStreamReader::EndDocument:
        return QStringLiteral("EndDocument");
    case QXmlStreamReader::StartElement:
        return QStringLiteral("StartElement");
    case QXmlStreamReader::EndElement:
        return QStringLiteral("EndElement");
    case QXmlStreamReader::Characters:
        return QStringLiteral("Characters");
    case QXmlStreamReader::Comment:
        return QStringLiteral("Comment");
    case QXmlStreamReader::DTD:
        return QStringLiteral("DTD");
    case QXmlStreamReader::EntityReference:
        return QStringLiteral("EntityReference");
    case QXmlStreamReader::ProcessingInstruction:
        return QStringLiteral("ProcessingInstruction");
    }
    return QStringLiteral("Invalid");
}

QByteArray commandSignature(const QString &name)
{
    return QMetaObject::normalizedSignature(
        (name.toLatin1() + "(QXmlStreamReader*,QXmlStreamWriter*,const QString*)").constData());
}

} // namespace

CXmlProtocolHandler::CXmlProtocolHandler(const QString &moduleName, const CChannelConfig *channelConfig,
    const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : CProtocolHandler(channelConfig, portConfig, peer, parent)
    , m_ModuleName(moduleName)
{
    qRegisterMetaType<QXmlStreamReader *>("QXmlStreamReader*");
    qRegisterMetaType<QXmlStreamWriter *>("QXmlStreamWriter*");
    qRegisterMetaType<const QString *>("const QString*");
}

CXmlProtocolHandler::~CXmlProtocolHandler() { }

bool CXmlProtocolHandler::initialize()
{
    return CProtocolHandler::initialize();
}

bool CXmlProtocolHandler::finalize()
{
    return CProtocolHandler::finalize();
}

QString CXmlProtocolHandler::documentationHost()
{
#ifdef QV_API_DOCUMENTATION_HOST
    return QStringLiteral(QV_API_DOCUMENTATION_HOST);
#else
    return QStringLiteral("api.quorvex.net");
#endif
}

bool CXmlProtocolHandler::peerIsOwnUser() const
{
    if (!m_ApiConfig || m_ApiConfig->m_SocketType != CSocketBase::eLocalSocket)
        return false;
    const auto *processor = qobject_cast<const CApiProcessor *>(parent());
    return processor && processor->hasSwitchedToProvider();
}

void CXmlProtocolHandler::writeBeginning(
    QXmlStreamWriter *xmlOut, const QString &payload, const QString &moduleOverride)
{
    const QString module = moduleOverride.isEmpty() ? m_ModuleName : moduleOverride;
    xmlOut->setAutoFormatting(true);
    xmlOut->setAutoFormattingIndent(4);
    xmlOut->writeStartDocument(QStringLiteral("1.0"));
    xmlOut->writeDTD(QStringLiteral("<!DOCTYPE %1 SYSTEM \"http://%2/dtd/qv_%3.dtd\">")
                         .arg(QLatin1String(cRoot), documentationHost(), module));
    xmlOut->writeStartElement(QLatin1String(cRoot));
    xmlOut->writeStartElement(module);
    if (!payload.isEmpty())
        xmlOut->writeStartElement(payload);
}

void CXmlProtocolHandler::writeEnd(QXmlStreamWriter *xmlOut, const QString &payload)
{
    if (!payload.isEmpty())
        xmlOut->writeEndElement();
    xmlOut->writeEndElement();
    xmlOut->writeEndElement();
    xmlOut->writeEndDocument();
}

void CXmlProtocolHandler::xmlError(QXmlStreamReader *xmlIn, int code, const QString *method)
{
    xmlError(xmlIn, QString(), code, method);
}

void CXmlProtocolHandler::xmlError(
    QXmlStreamReader *xmlIn, const QString &message, int code, const QString *method)
{
    // The first error stops the reader; every later check of the request reports it again.
    if (!xmlIn->hasError())
        xmlIn->raiseError(message);
    const QString methodText = method && !method->isEmpty() ? *method : QStringLiteral("unknown");
    const QString text = xmlIn->errorString();
    QV_HANDLER_LOG(QtWarningMsg) << "XML Error at Request" << methodText << "Line" << xmlIn->lineNumber()
                                 << "Character" << xmlIn->columnNumber() << text;
    m_ErrorReply.clear();
    QXmlStreamWriter writer(&m_ErrorReply);
    writeBeginning(&writer, QString(), QStringLiteral("error"));
    writer.writeAttribute(QStringLiteral("protocolHandler"), m_ModuleName);
    writer.writeAttribute(QStringLiteral("method"), methodText);
    writer.writeAttribute(
        QStringLiteral("channelName"), m_ChannelConfig ? channelName() : QStringLiteral("unknown_channel"));
    writer.writeAttribute(QStringLiteral("line"), QString::number(xmlIn->lineNumber()));
    writer.writeAttribute(QStringLiteral("character"), QString::number(xmlIn->columnNumber()));
    writer.writeAttribute(QStringLiteral("message"), text);
    writer.writeAttribute(QStringLiteral("code"), QString::number(code));
    writeEnd(&writer, QString());
}

bool CXmlProtocolHandler::assertNext(QXmlStreamReader *xmlIn, QXmlStreamReader::TokenType type,
    const QString &name, const QString &description, int flags)
{
    const QString suffix = description.isEmpty()
        ? QStringLiteral(".")
        : QStringLiteral(", ") + description + QStringLiteral(" expected.");
    const bool quiet = flags & eAssertQuiet;
    const bool search = flags & eAssertSearch;
    if (xmlIn->hasError()) {
        xmlError(xmlIn, 111, nullptr);
        return false;
    }
    auto skippable = [&]() {
        const QXmlStreamReader::TokenType found = xmlIn->tokenType();
        if (found == QXmlStreamReader::Comment) {
            QV_HANDLER_LOG(QtDebugMsg) << "ignoring" << tokenName(found);
            return true;
        }
        if (found == QXmlStreamReader::Characters && xmlIn->isWhitespace()
            && type != QXmlStreamReader::Characters)
            return true;
        if (search
            && !(
                found == type && (name.isEmpty() || xmlIn->name().compare(name, Qt::CaseInsensitive) == 0))) {
            QV_HANDLER_LOG(QtDebugMsg) << "ignoring" << tokenName(found);
            return true;
        }
        return false;
    };
    if (!(flags & eAssertCurrent))
        xmlIn->readNext();
    while (!xmlIn->atEnd() && skippable())
        xmlIn->readNext();
    if (xmlIn->hasError()) {
        // Not well-formed: the reader's own text is the message.
        if (!quiet)
            xmlError(xmlIn, 122, nullptr);
        return false;
    }
    if (xmlIn->atEnd() && xmlIn->tokenType() != type) {
        if (type == QXmlStreamReader::EndDocument)
            return true;
        if (!quiet)
            xmlError(xmlIn, QStringLiteral("unexpected End") + suffix, 122, nullptr);
        return false;
    }
    if (xmlIn->tokenType() == type) {
        if (!name.isEmpty() && xmlIn->name().compare(name, Qt::CaseInsensitive) != 0) {
            if (!quiet)
                xmlError(xmlIn,
                    QStringLiteral("name is \"") + xmlIn->name().toString() + QLatin1Char('"') + suffix, 122,
                    nullptr);
            return false;
        }
        return true;
    }
    if (!quiet)
        xmlError(xmlIn, QStringLiteral("xml token type is ") + tokenName(xmlIn->tokenType()) + suffix, 122,
            nullptr);
    return false;
}

bool CXmlProtocolHandler::readBeginning(QXmlStreamReader *xmlIn, QString &requestName)
{
    if (!assertNext(xmlIn, QXmlStreamReader::StartDocument, QString(), QStringLiteral("start document"), 0))
        return false;
    if (!assertNext(xmlIn, QXmlStreamReader::DTD, QString(), QStringLiteral("DTD"), 0))
        return false;
    if (xmlIn->dtdName() != QLatin1String(cRoot)) {
        xmlError(xmlIn,
            QStringLiteral("DTD name is ") + xmlIn->dtdName().toString()
                + QStringLiteral(" expected: quorvex"),
            122, nullptr);
        return false;
    }
    if (!assertNext(xmlIn, QXmlStreamReader::StartElement, QLatin1String(cRoot),
            QStringLiteral("root element \"quorvex\""), 0))
        return false;
    if (!assertNext(xmlIn, QXmlStreamReader::StartElement, m_ModuleName,
            QStringLiteral("module name element(") + m_ModuleName + QLatin1Char(')'), 0))
        return false;
    if (!assertNext(xmlIn, QXmlStreamReader::StartElement, QString(), QStringLiteral("request name"), 0))
        return false;
    requestName = xmlIn->name().toString();
    if (requestName.isEmpty()) {
        xmlError(xmlIn, QStringLiteral("request name is empty."), 122, nullptr);
        return false;
    }
    return true;
}

bool CXmlProtocolHandler::readEnd(QXmlStreamReader *xmlIn, const QString &requestName, int flags)
{
    return assertNext(xmlIn, QXmlStreamReader::EndElement, requestName, QStringLiteral("request name"), flags)
        && assertNext(xmlIn, QXmlStreamReader::EndElement, m_ModuleName,
            QStringLiteral("module name element(") + m_ModuleName + QLatin1Char(')'), 0)
        && assertNext(xmlIn, QXmlStreamReader::EndElement, QLatin1String(cRoot),
            QStringLiteral("root element(quorvex)"), 0)
        && assertNext(xmlIn, QXmlStreamReader::EndDocument, QString(), QStringLiteral("document end"), 0);
}

bool CXmlProtocolHandler::assertAttribute(
    QXmlStreamReader *xmlIn, const QString &name, QVariant::Type type, QVariant &value, bool report)
{
    const QString element = xmlIn->name().toString();
    for (const QXmlStreamAttribute &attribute : xmlIn->attributes()) {
        if (attribute.name().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QVariant found(attribute.value().toString());
        if (found.canConvert(int(type)) && found.convert(int(type))) {
            value = found;
            return true;
        }
        if (report)
            xmlError(xmlIn,
                QStringLiteral("cannot parse to '%1': '%2' (element:'%3' attribute:'%4')")
                    .arg(QString::fromLatin1(QVariant::typeToName(int(type))), attribute.value().toString(),
                        element, name),
                123, nullptr);
        return false;
    }
    if (report)
        xmlError(xmlIn,
            QStringLiteral("no '") + name + QStringLiteral("' attribute given for element '") + element
                + QStringLiteral("' "),
            123, nullptr);
    return false;
}

bool CXmlProtocolHandler::isAllowed(QXmlStreamReader *xmlIn, CActionValidator::_Action_ action,
    const QByteArray &spaceGlobalID, quint32 itemID, const QString *method)
{
    const int zero = spaceGlobalID.indexOf('\0');
    const QString spaceText = QString::fromLatin1(zero < 0 ? spaceGlobalID : spaceGlobalID.left(zero));
    unsigned int spaceID = 0;
    if (!CExternalSpaceController::instance()->getSpaceIDByGlobalID(spaceText, spaceID)) {
        xmlError(xmlIn, QStringLiteral("No such space"), 311, method);
        return false;
    }
    const CActionValidator::ValidationResults result = CActionValidator::isAllowed(action, spaceID, itemID);
    if (result == CActionValidator::ValidationResults(CActionValidator::RESULT_OK))
        return true;
    xmlError(
        xmlIn, QStringLiteral("Rights error: ") + CActionValidator::validResultToString(result), 130, method);
    return false;
}

QStringList CXmlProtocolHandler::commandNames() const
{
    QStringList names;
    const QMetaObject *meta = metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        QString name = QString::fromLatin1(meta->method(i).methodSignature());
        name = name.left(name.indexOf(QLatin1Char('(')));
        if (name.startsWith(QLatin1String("on")) || name == QLatin1String("switchToChannelConfig"))
            continue;
        names << name;
    }
    return names;
}

bool CXmlProtocolHandler::invokeCommandHandler(
    const QByteArray &request, QByteArray &reply, int flags, bool checkEnd)
{
    m_ErrorReply.clear();
    QXmlStreamReader reader(request);
    QString requestName;
    if (!readBeginning(&reader, requestName)) {
        if (!m_ErrorReply.isEmpty())
            reply = m_ErrorReply;
        return false;
    }
    reply.clear();
    QXmlStreamWriter writer(&reply);
    QString cleaned = requestName;
    cleaned.remove(QStringLiteral("request"));
    cleaned.remove(QLatin1Char('-'));
    const QString payload = cleaned + QStringLiteral("-reply");
    writeBeginning(&writer, payload);

    const int index = metaObject()->indexOfMethod(commandSignature(cleaned.toLower()).constData());
    if (index < 0) {
        xmlError(&reader,
            QStringLiteral("Unknown command '") + cleaned + QStringLiteral("'. Valid requests are: ")
                + commandNames().join(QStringLiteral(", ")),
            124, &requestName);
        reply = m_ErrorReply;
        return false;
    }
    bool done = false;
    const QMetaMethod command = metaObject()->method(index);
    const bool invoked = command.returnType() == QMetaType::Bool
        && command.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(bool, done),
            Q_ARG(QXmlStreamReader *, &reader), Q_ARG(QXmlStreamWriter *, &writer),
            Q_ARG(const QString *, &cleaned));
    if (invoked && done) {
        bool result = true;
        if (!checkEnd || readEnd(&reader, requestName, flags)) {
            writeEnd(&writer, payload);
        } else {
            QV_HANDLER_LOG(QtWarningMsg) << "failed" << requestName;
            result = false;
        }
        if (!m_ErrorReply.isEmpty()) {
            reply = m_ErrorReply;
            result = false;
        }
        return result;
    }
    QV_HANDLER_LOG(QtWarningMsg) << "failed" << requestName;
    if (m_ErrorReply.isEmpty()) {
        QV_HANDLER_LOG(QtWarningMsg) << "Unknown internal error in protocol handler";
        xmlError(&reader, QStringLiteral("Unknown internal error in '") + cleaned + QLatin1Char('\''), 112,
            &requestName);
    }
    reply = m_ErrorReply;
    return false;
}

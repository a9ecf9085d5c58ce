/*
 * Takes one XML request apart, calls the command method it names through Qt's meta-object system
 * and leaves a reply or an error document in `out`. invokeCommandHandler() drives the rest:
 * readBeginning(), method lookup, writeBeginning(), the command itself, readEnd() and writeEnd().
 * The checks report through xmlError(), which only stores a document in m_ErrorReply;
 * invokeCommandHandler() clears that member at the start and lets its content replace a
 * half-written reply at the end.
 */
#include "fsEventsDeamon/daemon/channel/CXmlProtocolHandler.h"

#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CXmlEnvelope.h"
#include "threading/LogMessageTemplate.h"

#include <QMetaMethod>

namespace Daemon {

namespace {

QString tokenName(QXmlStreamReader::TokenType type)
{
    switch (type) {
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
    case QXmlStreamReader::Invalid:
        return QStringLiteral("Invalid");
    default:
        return QStringLiteral("NoToken");
    }
}

// Appended to the command name for the lookup. A command method must have exactly these parameters
// and be a slot or Q_INVOKABLE, otherwise it is answered as unknown.
const char *const cCommandSignature = "(QXmlStreamReader*,QXmlStreamWriter*,const QString*)";

} // namespace

CXmlProtocolHandler::CXmlProtocolHandler(const QString &moduleName, const CChannelConfig *channelConfig,
    const CApiConfig *portConfig, CChannelServer *peer, QObject *parent)
    : CProtocolHandler(channelConfig, portConfig, peer, parent)
    , m_ModuleName(moduleName)
{
}

QString CXmlProtocolHandler::dtdUrl(const QString &module)
{
    return CXmlEnvelope::dtdLocation(module);
}

void CXmlProtocolHandler::writeBeginning(
    QXmlStreamWriter &writer, const QString &payload, const QString &moduleOverride)
{
    CXmlEnvelope::writeBeginning(writer, moduleOverride.isEmpty() ? m_ModuleName : moduleOverride, payload);
}

void CXmlProtocolHandler::writeEnd(QXmlStreamWriter &writer, const QString &payload)
{
    CXmlEnvelope::writeEnd(writer, payload);
}

// Stores the error document but sends nothing and stops nothing: the caller has to return false
// itself. A later call replaces the earlier document, so checks should end at the first failure.
// The position reported is where the reader stands now.
void CXmlProtocolHandler::xmlError(
    QXmlStreamReader &reader, const QString &message, int code, const QString &method)
{
    QV_LOG_WARNING << logPrefix() << "error" << code << message;
    m_ErrorReply = CXmlEnvelope::errorDocument(m_ModuleName, method,
        m_ChannelConfig ? m_ChannelConfig->m_Name : QString(), reader.lineNumber(), reader.columnNumber(),
        message, code);
}

// Advances the reader by one relevant token and leaves it there for the caller, also when the
// check fails. An empty `name` accepts any name.
bool CXmlProtocolHandler::assertNext(QXmlStreamReader &reader, QXmlStreamReader::TokenType type,
    const QString &name, const QString &description)
{
    // An error left from earlier reading is reported with the reader's own text and code 111; what
    // goes wrong with the token read here gets 122.
    if (reader.hasError()) {
        xmlError(reader, reader.errorString(), 111, QString());
        return false;
    }
    const QXmlStreamReader::TokenType found = CXmlEnvelope::next(reader);
    // With the description "DTD" and a start element found, the message becomes "xml token type is
    // StartElement, DTD expected."
    const QString suffix = description.isEmpty()
        ? QStringLiteral(".")
        : QStringLiteral(", ") + description + QStringLiteral(" expected.");
    if (reader.hasError() && found == QXmlStreamReader::Invalid) {
        xmlError(reader, QStringLiteral("unexpected End") + suffix, 122, QString());
        return false;
    }
    if (found != type) {
        xmlError(reader, QStringLiteral("xml token type is ") + tokenName(found) + suffix, 122, QString());
        return false;
    }
    if (!name.isEmpty() && reader.name() != name) {
        xmlError(reader, QStringLiteral("name is \"") + reader.name().toString() + QLatin1Char('"') + suffix,
            122, QString());
        return false;
    }
    return true;
}

// On success the reader stands on the request's start element, which is where the command methods
// read their attributes.
bool CXmlProtocolHandler::readBeginning(QXmlStreamReader &reader, QString &requestName)
{
    if (!assertNext(reader, QXmlStreamReader::StartDocument, QString(), QStringLiteral("start document"))
        || !assertNext(reader, QXmlStreamReader::DTD, QString(), QStringLiteral("DTD")))
        return false;
    // assertNext() could check only the token's kind here, as the document type's name is kept in
    // dtdName().
    if (reader.dtdName() != QLatin1String("quorvex")) {
        xmlError(reader,
            QStringLiteral("DTD name is ") + reader.dtdName().toString()
                + QStringLiteral(" expected: quorvex"),
            122, QString());
        return false;
    }
    if (!assertNext(reader, QXmlStreamReader::StartElement, QStringLiteral("quorvex"),
            QStringLiteral("root element \"quorvex\""))
        || !assertNext(reader, QXmlStreamReader::StartElement, m_ModuleName,
            QStringLiteral("module name element(") + m_ModuleName + QLatin1Char(')'))
        || !assertNext(reader, QXmlStreamReader::StartElement, QString(), QStringLiteral("request name")))
        return false;
    // Copied into a string because readEnd() compares it after the reader has moved on.
    requestName = reader.name().toString();
    if (requestName.isEmpty()) {
        xmlError(reader, QStringLiteral("request name is empty."), 122, QString());
        return false;
    }
    return true;
}

// Copes with the different places a command may leave the reader. If it read only attributes, the
// reader is still on the request's start and skipping leads to its end tag. If it stopped at a
// child, that child is skipped and the next token has to be the request's end tag.
bool CXmlProtocolHandler::readEnd(QXmlStreamReader &reader, const QString &requestName)
{
    // The request element may still hold children the command did not read.
    if (reader.isStartElement())
        reader.skipCurrentElement();
    if (!reader.isEndElement() || reader.name() != requestName) {
        if (!assertNext(reader, QXmlStreamReader::EndElement, requestName, QStringLiteral("request name")))
            return false;
    }
    // The chain stops at the first mismatch, so the stored error describes that one.
    return assertNext(reader, QXmlStreamReader::EndElement, m_ModuleName,
               QStringLiteral("module name element(") + m_ModuleName + QLatin1Char(')'))
        && assertNext(reader, QXmlStreamReader::EndElement, QStringLiteral("quorvex"),
            QStringLiteral("root element(quorvex)"))
        && assertNext(reader, QXmlStreamReader::EndDocument, QString(), QStringLiteral("document end"));
}

// `value` is written only on success. Only UInt is really converted; for other types the
// attribute's text is stored as a string.
bool CXmlProtocolHandler::assertAttribute(
    QXmlStreamReader &reader, const QString &attribute, QVariant::Type type, QVariant &value, bool report)
{
    const QString text = CXmlEnvelope::attribute(reader, attribute);
    // The test is for null, not empty: an attribute present with empty text counts as given,
    // though as a UInt it then fails to convert.
    if (!text.isNull()) {
        QVariant converted(text);
        if (type == QVariant::UInt) {
            bool ok = false;
            // "12" gives 12, while "7x" or "4294967296", one more than 32 bits hold, clears `ok`.
            const uint number = text.toUInt(&ok);
            if (!ok) {
                if (report)
                    xmlError(reader,
                        QStringLiteral("cannot parse to '%1': '%2' (element:'%3' attribute:'%4')")
                            .arg(QStringLiteral("uint"), text, reader.name().toString(), attribute),
                        123, QString());
                return false;
            }
            converted = QVariant(number);
        }
        value = converted;
        return true;
    }
    if (report)
        xmlError(reader,
            QStringLiteral("no '") + attribute + QStringLiteral("' attribute given for element '")
                + reader.name().toString() + QStringLiteral("' "),
            123, QString());
    return false;
}

// Returns true only if the command succeeded and, with `checkEnd`, the closing tags were right
// too. The end is checked after the command has run, so a false result does not mean that the
// command had no effect.
bool CXmlProtocolHandler::invokeCommandHandler(const QByteArray &in, QByteArray &out, int, bool checkEnd)
{
    // The handler serves many requests; an error kept from the last one would replace this one's
    // reply further down.
    m_ErrorReply.clear();
    QXmlStreamReader reader(in);
    QString requestName;
    if (!readBeginning(reader, requestName)) {
        if (!m_ErrorReply.isEmpty())
            out = m_ErrorReply;
        return false;
    }
    out.clear();
    QXmlStreamWriter writer(&out);
    // "add-watcher-request" becomes "add-watcher-" and then "addwatcher". `cleaned` keeps the
    // client's case and names the reply element, while `command` is in lower case for the lookup,
    // so command methods need names in lower case.
    QString cleaned = requestName;
    cleaned.remove(QStringLiteral("request"));
    cleaned.remove(QLatin1Char('-'));
    const QByteArray command = cleaned.toLower().toLatin1();
    // metaObject() is virtual, so the commands of the derived class are found from this base.
    const QMetaObject *meta = metaObject();
    const int index = meta->indexOfMethod(
        QMetaObject::normalizedSignature(QByteArray(command + cCommandSignature).constData()).constData());
    // An element called just "request" leaves an empty command.
    if (index < 0 || command.isEmpty()) {
        QStringList valid;
        // Starting at methodOffset() keeps the methods inherited from QObject and the base
        // handlers out of the list.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QString name = QString::fromLatin1(meta->method(i).name());
            if (!name.startsWith(QLatin1String("on")) && name != QLatin1String("switchToChannelConfig")
                && !valid.contains(name))
                valid.append(name);
        }
        xmlError(reader,
            QStringLiteral("Unknown command '") + cleaned + QStringLiteral("'. Valid requests are: ")
                + valid.join(QStringLiteral(", ")),
            124, requestName);
        out = m_ErrorReply;
        return false;
    }
    // Written before the call so that the command can add its own content inside the reply
    // element.
    writeBeginning(writer, cleaned + QStringLiteral("-reply"));
    bool result = false;
    QXmlStreamReader *readerArgument = &reader;
    QXmlStreamWriter *writerArgument = &writer;
    const QString *methodArgument = &cleaned;
    // The direct connection runs the command before the next line, so pointers to these locals
    // stay valid. If the call itself cannot be made, `result` keeps its false and the request
    // counts as failed.
    meta->method(index).invoke(this, Qt::DirectConnection, Q_RETURN_ARG(bool, result),
        Q_ARG(QXmlStreamReader *, readerArgument), Q_ARG(QXmlStreamWriter *, writerArgument),
        Q_ARG(const QString *, methodArgument));
    if (result) {
        if (!checkEnd || readEnd(reader, requestName)) {
            writeEnd(writer, cleaned + QStringLiteral("-reply"));
        } else {
            QV_LOG_WARNING << logPrefix() << "failed" << requestName;
            result = false;
        }
        // After a failed readEnd() `out` holds a reply without its end; the stored error document
        // takes its place.
        if (!m_ErrorReply.isEmpty())
            out = m_ErrorReply;
        return result;
    }
    QV_LOG_WARNING << logPrefix() << "failed" << requestName;
    // A command may return false without having called xmlError(). Code 112 fills that gap, so
    // that the client gets an error document and not the unfinished reply.
    if (m_ErrorReply.isEmpty()) {
        QV_LOG_WARNING << "Unknown internal error in protocol handler";
        xmlError(reader, QStringLiteral("Unknown internal error in '") + cleaned + QLatin1Char('\''), 112,
            requestName);
    }
    out = m_ErrorReply;
    return false;
}

} // namespace Daemon

#include "CXmlEnvelope.h"

#include "SocketApiLog.h"

#include <QMetaMethod>
#include <QStringList>

namespace {
const char cRoot[] = "quorvex";
} // namespace

QString CXmlEnvelope::dtdLocation(const QString &module)
{
    return QStringLiteral("http://api.quorvex.com/dtd/qv_") + module + QStringLiteral(".dtd");
}

void CXmlEnvelope::writeBeginning(QXmlStreamWriter &writer, const QString &module, const QString &element)
{
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeDTD(
        QStringLiteral("<!DOCTYPE quorvex SYSTEM \"") + dtdLocation(module) + QStringLiteral("\">"));
    writer.writeStartElement(QString::fromLatin1(cRoot));
    writer.writeStartElement(module);
    if (!element.isEmpty())
        writer.writeStartElement(element);
}

void CXmlEnvelope::writeEnd(QXmlStreamWriter &writer, const QString &element)
{
    if (!element.isEmpty())
        writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
}

QXmlStreamReader::TokenType CXmlEnvelope::next(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Comment
            || (token == QXmlStreamReader::Characters && reader.isWhitespace()))
            continue;
        return token;
    }
    return reader.tokenType();
}

bool CXmlEnvelope::readBeginning(
    QXmlStreamReader &reader, const QString &module, QString &element, QString *reason)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (next(reader) != QXmlStreamReader::StartDocument)
        return fail(QStringLiteral("xml token type is not StartDocument"));
    if (next(reader) != QXmlStreamReader::DTD)
        return fail(QStringLiteral("xml token type is not DTD"));
    if (reader.dtdName() != QLatin1String(cRoot))
        return fail(QStringLiteral("DTD name is ") + reader.dtdName().toString()
            + QStringLiteral(" expected: quorvex"));
    if (next(reader) != QXmlStreamReader::StartElement
        || reader.name().compare(QLatin1String(cRoot), Qt::CaseInsensitive) != 0)
        return fail(
            QStringLiteral("name is ") + reader.name().toString() + QStringLiteral(", quorvex expected."));
    if (next(reader) != QXmlStreamReader::StartElement
        || reader.name().compare(module, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("name is ") + reader.name().toString() + QStringLiteral(", ") + module
            + QStringLiteral(" expected."));
    if (next(reader) != QXmlStreamReader::StartElement)
        return fail(QStringLiteral("request name is empty."));
    element = reader.name().toString();
    if (element.isEmpty())
        return fail(QStringLiteral("request name is empty."));
    return true;
}

bool CXmlEnvelope::readEnd(QXmlStreamReader &reader, const QString &element, const QString &module)
{
    for (const QString &name : {element, module, QString::fromLatin1(cRoot)}) {
        if (next(reader) != QXmlStreamReader::EndElement
            || reader.name().compare(name, Qt::CaseInsensitive) != 0)
            return false;
    }
    return next(reader) == QXmlStreamReader::EndDocument && !reader.hasError();
}

QString CXmlEnvelope::attribute(const QXmlStreamReader &reader, const QString &name)
{
    for (const QXmlStreamAttribute &a : reader.attributes())
        if (a.name().compare(name, Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return QString();
}

QByteArray CXmlEnvelope::errorDocument(const QString &module, const QString &method,
    const QString &channelName, qint64 line, qint64 column, const QString &message, int code)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writeBeginning(writer, QStringLiteral("error"), QString());
    writer.writeAttribute(QStringLiteral("protocolHandler"), module);
    writer.writeAttribute(QStringLiteral("method"), method.isEmpty() ? QStringLiteral("unknown") : method);
    writer.writeAttribute(QStringLiteral("channelName"),
        channelName.isEmpty() ? QStringLiteral("unknown_channel") : channelName);
    writer.writeAttribute(QStringLiteral("line"), QString::number(line));
    writer.writeAttribute(QStringLiteral("character"), QString::number(column));
    writer.writeAttribute(QStringLiteral("message"), message);
    writer.writeAttribute(QStringLiteral("code"), QString::number(code));
    writeEnd(writer, QString());
    return out;
}

bool CXmlEnvelope::readRequest(
    QXmlStreamReader &reader, const QString &module, QString &request, QString &command, QString *reason)
{
    if (!readBeginning(reader, module, request, reason))
        return false;
    command = request;
    command.remove(QStringLiteral("request"), Qt::CaseInsensitive);
    command.remove(QLatin1Char('-'));
    return true;
}

QByteArray CXmlEnvelope::raise(QXmlStreamReader &reader, const QString &module, const QString &method,
    const QString &channelName, const QString &message, int code)
{
    if (!reader.hasError())
        reader.raiseError(message);
    // Where, and the reader's own text: the request's values stay out of the log.
    QV_CHANNELNAME_LOG(
        QtWarningMsg, channelName.isEmpty() ? QStringLiteral("<unknown channel>") : channelName)
        << "XML Error at Request" << (method.isEmpty() ? QStringLiteral("unknown") : method) << "Line"
        << reader.lineNumber() << "Character" << reader.columnNumber() << reader.errorString();
    return errorDocument(
        module, method, channelName, reader.lineNumber(), reader.columnNumber(), reader.errorString(), code);
}

QByteArray CXmlEnvelope::dispatch(QObject *handler, const QString &module, const QString &channelName,
    const QByteArray &in, bool checkEnd, QByteArray &errorBuffer)
{
    errorBuffer.clear();
    QXmlStreamReader reader(in);
    QString request;
    QString command;
    QString reason;
    if (!readRequest(reader, module, request, command, &reason))
        return errorBuffer = raise(reader, module, QString(), channelName, reason, cCodeUnexpected);
    // Only the class's own invokable commands of the command signature can be reached.
    const QMetaObject *meta = handler->metaObject();
    const QByteArray signature
        = command.toLower().toLatin1() + "(QXmlStreamReader*,QXmlStreamWriter*,const QString*)";
    const int index
        = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
    const QMetaMethod method = index >= meta->methodOffset() ? meta->method(index) : QMetaMethod();
    if (!method.isValid() || method.methodType() != QMetaMethod::Method
        || method.returnType() != QMetaType::Bool) {
        QStringList valid;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QString name = QString::fromLatin1(meta->method(i).name());
            if (!name.startsWith(QLatin1String("on")) && name != QLatin1String("switchToChannelConfig")
                && !valid.contains(name))
                valid.append(name);
        }
        return errorBuffer = raise(reader, module, command, channelName,
                   QStringLiteral("Unknown command '") + command + QStringLiteral("'. Valid requests are: ")
                       + valid.join(QStringLiteral(", ")),
                   cCodeUnknownCommand);
    }
    QByteArray reply;
    QXmlStreamWriter writer(&reply);
    writeBeginning(writer, module, command + QStringLiteral("-reply"));
    bool done = false;
    QXmlStreamReader *readerArg = &reader;
    QXmlStreamWriter *writerArg = &writer;
    const QString *commandArg = &command;
    method.invoke(handler, Qt::DirectConnection, Q_RETURN_ARG(bool, done),
        Q_ARG(QXmlStreamReader *, readerArg), Q_ARG(QXmlStreamWriter *, writerArg),
        Q_ARG(const QString *, commandArg));
    if (done && checkEnd && !readEnd(reader, request, module))
        errorBuffer = raise(reader, module, command, channelName,
            QStringLiteral("unexpected End, ") + request + QStringLiteral(" expected."), cCodeUnexpected);
    else if (done)
        writeEnd(writer, command + QStringLiteral("-reply"));
    else if (errorBuffer.isEmpty())
        errorBuffer = raise(reader, module, command, channelName,
            QStringLiteral("Unknown internal error in '") + command + QLatin1Char('\''), cCodeInternal);
    return errorBuffer.isEmpty() ? reply : errorBuffer;
}

#include "CXmlEnvelope.h"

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
    writer.writeDTD(QStringLiteral("<!DOCTYPE quorvex SYSTEM \"") + dtdLocation(module) + QStringLiteral("\">"));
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
        if (token == QXmlStreamReader::Comment || (token == QXmlStreamReader::Characters && reader.isWhitespace()))
            continue;
        return token;
    }
    return reader.tokenType();
}

bool CXmlEnvelope::readBeginning(QXmlStreamReader &reader, const QString &module, QString &element, QString *reason)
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
        return fail(QStringLiteral("DTD name is ") + reader.dtdName().toString() + QStringLiteral(" expected: quorvex"));
    if (next(reader) != QXmlStreamReader::StartElement
        || reader.name().compare(QLatin1String(cRoot), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("name is ") + reader.name().toString() + QStringLiteral(", quorvex expected."));
    if (next(reader) != QXmlStreamReader::StartElement || reader.name().compare(module, Qt::CaseInsensitive) != 0)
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
        if (next(reader) != QXmlStreamReader::EndElement || reader.name().compare(name, Qt::CaseInsensitive) != 0)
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

QByteArray CXmlEnvelope::errorDocument(const QString &module, const QString &method, const QString &channelName,
    qint64 line, qint64 column, const QString &message, int code)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writeBeginning(writer, QStringLiteral("error"), QString());
    writer.writeAttribute(QStringLiteral("protocolHandler"), module);
    writer.writeAttribute(QStringLiteral("method"), method.isEmpty() ? QStringLiteral("unknown") : method);
    writer.writeAttribute(QStringLiteral("channelName"), channelName.isEmpty() ? QStringLiteral("unknown_channel") : channelName);
    writer.writeAttribute(QStringLiteral("line"), QString::number(line));
    writer.writeAttribute(QStringLiteral("character"), QString::number(column));
    writer.writeAttribute(QStringLiteral("message"), message);
    writer.writeAttribute(QStringLiteral("code"), QString::number(code));
    writeEnd(writer, QString());
    return out;
}

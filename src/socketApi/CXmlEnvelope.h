#pragma once

#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// The envelope every socket-API XML message has: the declaration, the DOCTYPE "quorvex" with the
// module's DTD, the root element "quorvex", the module element, and one request or reply
// element. Element names are compared ignoring case.
namespace CXmlEnvelope {
// Codes of the error document.
const int cCodeInternal = 112;
const int cCodeUnexpected = 122;
const int cCodeAttribute = 123;
const int cCodeUnknownCommand = 124;

QString dtdLocation(const QString &module);
// Opens the document up to the module element and, when `element` is not empty, that element.
void writeBeginning(QXmlStreamWriter &writer, const QString &module, const QString &element);
// Closes `element` when not empty, then the module and root elements and the document.
void writeEnd(QXmlStreamWriter &writer, const QString &element);
// The next token that is not a comment or whitespace.
QXmlStreamReader::TokenType next(QXmlStreamReader &reader);
// Reads the document up to the start of the element inside the module element and gives its
// name; false (with the reason) when the envelope is not that of `module`.
bool readBeginning(QXmlStreamReader &reader, const QString &module, QString &element, QString *reason);
// Reads the ends of the element, the module and root elements and the document.
bool readEnd(QXmlStreamReader &reader, const QString &element, const QString &module);
// The value of the current element's attribute whose name equals `name` ignoring case; null
// when there is none.
QString attribute(const QXmlStreamReader &reader, const QString &name);
// The error document of a refused request.
QByteArray errorDocument(const QString &module, const QString &method, const QString &channelName,
    qint64 line, qint64 column, const QString &message, int code);
} // namespace CXmlEnvelope

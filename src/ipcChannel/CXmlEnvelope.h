#pragma once

#include <QObject>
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
// Reads the envelope of a request: `request` is the element's name, `command` that name without
// "request" and "-".
bool readRequest(
    QXmlStreamReader &reader, const QString &module, QString &request, QString &command, QString *reason);
// Raises `message` on the reader (unless it has an error already), logs where, and answers the
// error document of the request.
QByteArray raise(QXmlStreamReader &reader, const QString &module, const QString &method,
    const QString &channelName, const QString &message, int code);
// Answers a request: reads its envelope, calls the handler's invokable command named like the
// request (lower case, without "request" and "-") with (reader, writer, command name) and closes
// the reply; with `checkEnd` the request's closing elements are checked after the command. Any
// error written to `errorBuffer` (by the command or here) is the answer instead.
QByteArray dispatch(QObject *handler, const QString &module, const QString &channelName, const QByteArray &in,
    bool checkEnd, QByteArray &errorBuffer);
// The error document of a refused request.
QByteArray errorDocument(const QString &module, const QString &method, const QString &channelName,
    qint64 line, qint64 column, const QString &message, int code);
} // namespace CXmlEnvelope

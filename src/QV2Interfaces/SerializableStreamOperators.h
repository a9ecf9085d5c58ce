#pragma once

#include <QtGlobal>

class QDataStream;
class ISerializable;

// Ties ISerializable to Qt's data stream for the serialisation factory. Each sets the stream to
// format version 12 first: every stream of the binary form uses it, also those handed in by callers.

// Writes the object's data through its serializeObject and returns the stream; writes nothing of its own.
QDataStream &operator<<(QDataStream &stream, ISerializable &object);

// Not for use: always throws the plain text
// "use directly ISerializable::deSerializeObject(stream, streamVerstion) !" (a const char *). Reading
// needs the stream version, which an operator cannot pass.
QDataStream &operator>>(QDataStream &stream, ISerializable &object);

// Reads one signed byte (a class marker, a class type id or a value tag), sign-extended: 0xFF gives -1.
// Past the end it gives 0 and the stream's status records the short read.
int readInClassType(QDataStream &stream);

// Reads the signed 32-bit class version in the stream's byte order. Past the end it gives 0 and the
// stream's status records the short read.
qint32 readInClassVersion(QDataStream &stream);

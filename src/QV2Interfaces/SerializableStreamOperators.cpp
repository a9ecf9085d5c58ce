/*
 * Puts a stream on the format version of the binary form before an object is written or a header
 * field is read, so the caller's own version setting does not matter and is not restored.
 */
#include "SerializableStreamOperators.h"

#include "QV2Interfaces/ISerializable.h"

#include <QDataStream>

namespace {

// The Qt 4.6 format, which the stored events and the other members' devices rely on byte for byte.
const int cSerializeStreamVersion = 12;

// Thrown as a bare pointer: a handler for std::exception does not catch it.
const char *const cUseDeSerializeObject
    = "use directly ISerializable::deSerializeObject(stream, streamVerstion) !";

} // namespace

QDataStream &operator<<(QDataStream &stream, ISerializable &object)
{
    stream.setVersion(cSerializeStreamVersion);
    return object.serializeObject(stream);
}

QDataStream &operator>>(QDataStream &stream, ISerializable &object)
{
    Q_UNUSED(stream)
    Q_UNUSED(object)
    throw cUseDeSerializeObject;
}

int readInClassType(QDataStream &stream)
{
    stream.setVersion(cSerializeStreamVersion);
    qint8 value = 0;
    stream >> value;
    return value;
}

qint32 readInClassVersion(QDataStream &stream)
{
    stream.setVersion(cSerializeStreamVersion);
    qint32 value = 0;
    stream >> value;
    return value;
}

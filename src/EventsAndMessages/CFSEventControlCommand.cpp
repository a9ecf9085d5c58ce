/*
 * Builds control commands and converts them to and from a byte record made of a type byte, a space
 * id and a variant. The factory methods fix the type and value kind of the three commands they
 * make. Reading goes through local variables and checks before the object is changed, and it uses
 * the string reader of CFSNotification for the value. The type check also guards the name lookup
 * used for text output.
 */
#include "CFSEventControlCommand.h"

#include "CFSNotification.h"
#include "threading/LogMessageTemplate.h"

#include <QDataStream>
#include <QIODevice>

// The order must follow the enum, because typeName uses the type value as the index: 2 gives
// "RemoveWatcher".
const char *const CFSEventControlCommand::cControlCommandTypeStrings[cControlCommandTypeCount] = {
    "Invalid", "AddWatcher", "RemoveWatcher", "StartWatching", "StopWatching", "SetWatchFilter", "ShutDown"};

namespace {

// The same stream format as the notification record.
const QDataStream::Version cCommandStreamVersion = QDataStream::Qt_4_4;
// Variant type ids of that format: nothing, and a string.
const quint32 cVariantInvalid = 0;
const quint32 cVariantString = 10;

} // namespace

CFSEventControlCommand::CFSEventControlCommand()
    : type(eInvalid)
    , spaceId(0)
{
}

CFSEventControlCommand::CFSEventControlCommand(
    TControlCommandType type, quint32 spaceId, const QVariant &value)
    : type(type)
    , spaceId(spaceId)
    , value(value)
{
}

CFSEventControlCommand::CFSEventControlCommand(const CFSEventControlCommand &other)
    : IGuardedEmit(other)
    , type(other.type)
    , spaceId(other.spaceId)
    , value(other.value)
{
}

CFSEventControlCommand::~CFSEventControlCommand() { }

CFSEventControlCommand *CFSEventControlCommand::mkAddWatcher(quint32 spaceId, const QString &watchPath)
{
    return new CFSEventControlCommand(eAddWatcher, spaceId, QVariant(watchPath));
}

CFSEventControlCommand *CFSEventControlCommand::mkRemoveWatcher(quint32 spaceId, const QString &watchPath)
{
    return new CFSEventControlCommand(eRemoveWatcher, spaceId, QVariant(watchPath));
}

CFSEventControlCommand *CFSEventControlCommand::mkShutDown()
{
    // The daemon's protocol expects a string value, the empty one, not an invalid variant.
    return new CFSEventControlCommand(eShutDown, 0, QVariant(QStringLiteral("")));
}

CFSEventControlCommand *CFSEventControlCommand::copyEvent()
{
    return new CFSEventControlCommand(*this);
}

bool CFSEventControlCommand::serialize(QByteArray &out) const
{
    out.clear();
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(cCommandStreamVersion);
    // For mkAddWatcher(7, "/ab") the record has 20 bytes: 1 for the type, 4 for the space id, 4
    // for the variant type, 1 for its null flag, 4 for the byte count 6, and 6 of UTF-16 text.
    stream << quint8(quint32(type) & 0xFFu) << spaceId << value;
    return true;
}

bool CFSEventControlCommand::deserialize(const QByteArray &in)
{
    QDataStream stream(in);
    stream.setVersion(cCommandStreamVersion);
    quint8 rawType = 0;
    quint32 readSpaceId = 0;
    quint32 variantType = 0;
    qint8 variantNull = 0;
    // The variant is read piece by piece, so its type id can be checked before a value is built.
    // The null flag is read only to move past it.
    stream >> rawType >> readSpaceId >> variantType >> variantNull;
    if (stream.status() != QDataStream::Ok) {
        QV_LOG_WARNING << "refused control command: short record of size" << in.size();
        return false;
    }
    if (!isKnownType(rawType)) {
        QV_LOG_WARNING << "refused control command: unknown type" << rawType;
        return false;
    }
    // Only the two values the commands carry are read; any other variant type is refused rather
    // than built from untrusted bytes.
    QString text;
    // The string is read for both variant types because this stream format writes a null string
    // after an invalid variant. Bytes left over after it also refuse the record.
    if ((variantType != cVariantInvalid && variantType != cVariantString)
        || !CFSNotification::readString(stream, text) || !stream.atEnd()) {
        QV_LOG_WARNING << "refused control command: garbled value in record of size" << in.size();
        return false;
    }
    type = static_cast<TControlCommandType>(rawType);
    spaceId = readSpaceId;
    value = variantType == cVariantString ? QVariant(text) : QVariant();
    return true;
}

QString CFSEventControlCommand::typeName(int value)
{
    if (isKnownType(value))
        return QString::fromLatin1(cControlCommandTypeStrings[value]);
    return QStringLiteral("Unknown(%1)").arg(value);
}

QString CFSEventControlCommand::toString() const
{
    // The value is inserted last, so a path that contains a marker such as %2 isn't altered by a
    // later arg call.
    return QStringLiteral("%1 %2 %3").arg(typeName(type)).arg(spaceId).arg(value.toString());
}

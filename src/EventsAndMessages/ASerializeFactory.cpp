/*
 * Turns values and whole objects into a tagged big-endian byte stream and back. A value is a tag
 * byte followed by its data; an object is a frame of version, marker, type id, content and a zero
 * end byte, and frames may nest. Readers first try the expected tag in one device read, then fall
 * back to a general path that converts other known types. Lengths and counts are checked against
 * the bytes left before memory is taken, and damaged input ends in a CDeserializeException. The
 * stream's version and byte order are set again at each entry, because callers and nested objects
 * may have changed them.
 */
#include "ASerializeFactory.h"

#include "CDeserializeException.h"
#include "IGuardedEmit.h"

#include "QV2Interfaces/SerializableStreamOperators.h"
#include "threading/LogMessageTemplate.h"

#include <QIODevice>
#include <QVarLengthArray>

#include <QtEndian>
#include <cstring>

namespace {

// These numbers are the stream format, so changing one makes existing streams unreadable. The top
// three bits name the group: 0x28 & 0xE0 is 0x20, a value, while the class marker 0x41 gives 0x40.
enum : quint8
{
    cTagGroup = 0x20,
    cTagInt = 0x21,
    cTagUInt = 0x22,
    cTagInt64 = 0x24,
    cTagBool = 0x26,
    cTagString = 0x28,
    cTagByteArray = 0x29,
    cTagDateTime = 0x2A,
    cTagVariantList = 0x2B,
    cTagStringList = 0x2C
};

// Follows the version in a class frame. Readers test only its top three bits, so 0x40 to 0x5F all
// pass as a class marker.
const quint8 cMarker = 0x41;
// Stands for a null string or byte array as a length, and for a null time in a date.
const quint32 cNullLength = 0xFFFFFFFFu;
// QVariant's type number of an unsigned int in format 12.
const quint32 cVariantUInt = 3;
// Bytes of one variant-list item: type number, null flag, value.
const qint64 cVariantUIntSize = 9;
// The last byte of a stored date. Writing uses the first value for valid dates and the third for
// invalid ones; reading also accepts the second.
const qint8 cSpecUTC = 2;
const qint8 cSpecOffsetFromUTC = 3;
const qint8 cSpecLocalUnknown = -1;

const char *const cFnGetClassInstance = "getClassInstance";
const char *const cFnGetBaseType = "getBaseType";
const char *const cFnWriteValue = "writeValue";

const char *const cMsgUnknownBaseType = "BaseType is not registered!";
const char *const cSubUnknownBaseType = "Unknown Basetype";
const char *const cMsgNewer = "stream is newer version. need update";
const char *const cSubNewer = "Update Parser";
const char *const cMsgUnknownClass = "Parsed ClassType is not registered!";
const char *const cSubUnknownClass = "Unknown Classtype";
const char *const cMsgNoEndByte = "maybe scrambled stream, no class end byte found at end of restore";
const char *const cMsgTruncated = "stream ends inside a class frame";
const char *const cMsgLength = "length or count exceeds the bytes left in the stream";
const char *const cMsgOddString = "string byte count is odd";
const char *const cMsgNegativeVersion = "negative class version";
const char *const cMsgUnexpectedClass = "nested class frame of an unexpected class";
const char *const cMsgTooDeep = "class frames nested too deep";
const char *const cMsgListItem = "variant list item is not an unsigned int";
const char *const cSubCorrupt = "Corrupt Stream";

// One counter per thread, so frames read in parallel don't add to each other's depth.
thread_local int t_NestingDepth = 0;

// Marked noreturn because callers such as readTaggedValue rely on control not coming back.
[[noreturn]] void raise(const char *function, const char *message, const char *subText)
{
    Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDeserializeException(
        function, __FILE__, __LINE__, message, -1, -1, nullptr, subText);
}

inline void checkStatus(QDataStream &stream, const char *function)
{
    // QDataStream doesn't throw on a short read; it sets its status and delivers zero. Without
    // this check a cut stream would look like one full of zeros.
    if (stream.status() != QDataStream::Ok)
        raise(function, cMsgTruncated, cSubCorrupt);
}

inline qint64 bytesLeft(QDataStream &stream)
{
    QIODevice *device = stream.device();
    // Without a device the answer is 0, so any length above zero is refused. A sequential device
    // counts only what has already arrived, so the data has to be there before reading starts.
    return device ? device->bytesAvailable() : 0;
}

// A length or count read from the stream may promise at most what is left.
inline void checkAvailable(QDataStream &stream, qint64 needed, const char *function)
{
    // Must run before the memory is reserved: a length of 2,000,000,000 in a stream with ten bytes
    // left fails here instead of allocating that much.
    if (needed > bytesLeft(stream))
        raise(function, cMsgLength, cSubCorrupt);
}

template <class T> inline T readFixed(QDataStream &stream, const char *function)
{
    T value = 0;
    stream >> value;
    checkStatus(stream, function);
    return value;
}

inline int readTag(QDataStream &stream)
{
    // The mask brings the type byte into 0 to 255, the range in which the tags are compared.
    const int tag = readInClassType(stream) & 0xFF;
    checkStatus(stream, cFnGetBaseType);
    return tag;
}

// Reads the tag and the fixed part of a value in one device call when the tag is the
// expected one. On a random-access device a different tag is given back (the device
// steps back) for the general path; sequential devices always take that path.
template <int N> inline bool readExpected(QDataStream &stream, quint8 expectedTag, char (&value)[N])
{
    QIODevice *device = stream.device();
    // The device is read directly, past the stream, so a stream that has already failed must not
    // get that far. The general path then reports the failure.
    if (!device || stream.status() != QDataStream::Ok || device->isSequential())
        return false;
    char buffer[N + 1];
    const qint64 got = device->read(buffer, N + 1);
    if (got == N + 1 && quint8(buffer[0]) == expectedTag) {
        memcpy(value, buffer + 1, N);
        return true;
    }
    // Also covers a short read: the bytes go back and the general path meets the same position,
    // where it finds the other tag or raises the truncation error.
    if (got > 0)
        device->seek(device->pos() - got);
    return false;
}

QString readStringData(QDataStream &stream, quint32 bytes)
{
    if (bytes == cNullLength)
        return QString();
    // The length counts bytes and each UTF-16 unit takes two, so 4 bytes are two units and 5 can't
    // be a string.
    if (bytes & 1u)
        raise(cFnGetBaseType, cMsgOddString, cSubCorrupt);
    // Keeps an empty string apart from a null one, as the writer does.
    if (bytes == 0)
        return QString::fromLatin1("", 0);
    checkAvailable(stream, bytes, cFnGetBaseType);
    const int units = int(bytes / 2);
    QString text(units, Qt::Uninitialized);
    if (stream.readRawData(reinterpret_cast<char *>(text.data()), int(bytes)) != int(bytes))
        raise(cFnGetBaseType, cMsgTruncated, cSubCorrupt);
    // The units arrive big-endian and are converted in place to the machine's byte order.
    qFromBigEndian<quint16>(text.constData(), units, text.data());
    return text;
}

QString readStringBody(QDataStream &stream)
{
    return readStringData(stream, readFixed<quint32>(stream, cFnGetBaseType));
}

QByteArray readByteArrayData(QDataStream &stream, quint32 length)
{
    // Null and empty stay distinct here too: 0xFFFFFFFF gives a null array, 0 an empty one.
    if (length == cNullLength)
        return QByteArray();
    if (length == 0)
        return QByteArray("", 0);
    checkAvailable(stream, length, cFnGetBaseType);
    QByteArray bytes(int(length), Qt::Uninitialized);
    if (stream.readRawData(bytes.data(), int(length)) != int(length))
        raise(cFnGetBaseType, cMsgTruncated, cSubCorrupt);
    return bytes;
}

QByteArray readByteArrayBody(QDataStream &stream)
{
    return readByteArrayData(stream, readFixed<quint32>(stream, cFnGetBaseType));
}

QDateTime makeDateTime(quint32 julianDay, quint32 msecs, qint8 spec)
{
    // Format 12 keeps 0 for a null date and 0xFFFFFFFF for a null time.
    const QDate date = julianDay == 0 ? QDate() : QDate::fromJulianDay(julianDay);
    // Without a valid date the time and spec are ignored and the result is a null QDateTime.
    if (!date.isValid())
        return QDateTime();
    const QTime time = msecs == cNullLength ? QTime() : QTime::fromMSecsSinceStartOfDay(int(msecs));
    // An offset spec is treated as UTC, and every other value as local time. Day 2440588, 0
    // milliseconds and spec 2 give 1970-01-01 00:00 UTC.
    const Qt::TimeSpec timeSpec = (spec == cSpecUTC || spec == cSpecOffsetFromUTC) ? Qt::UTC : Qt::LocalTime;
    return QDateTime(date, time, timeSpec);
}

QDateTime readDateTimeBody(QDataStream &stream)
{
    const quint32 julianDay = readFixed<quint32>(stream, cFnGetBaseType);
    const quint32 msecs = readFixed<quint32>(stream, cFnGetBaseType);
    const qint8 spec = readFixed<qint8>(stream, cFnGetBaseType);
    return makeDateTime(julianDay, msecs, spec);
}

QStringList readStringListData(QDataStream &stream, quint32 count)
{
    // Every string takes at least its four-byte length.
    checkAvailable(stream, qint64(count) * 4, cFnGetBaseType);
    QStringList list;
    // The count is bounded by the check above: 1000 strings need at least 4000 bytes, so a small
    // stream can't ask for a huge list.
    list.reserve(int(count));
    for (quint32 i = 0; i < count; ++i)
        list.append(readStringBody(stream));
    return list;
}

QStringList readStringListBody(QDataStream &stream)
{
    return readStringListData(stream, readFixed<quint32>(stream, cFnGetBaseType));
}

void readUIntListData(QDataStream &stream, quint32 count, QList<unsigned int> &appendTo)
{
    // The count is widened before the multiplication; in 32 bits a large count times 9 would wrap
    // to a small number and pass.
    checkAvailable(stream, qint64(count) * cVariantUIntSize, cFnGetBaseType);
    appendTo.reserve(appendTo.size() + int(count));
    for (quint32 i = 0; i < count; ++i) {
        const quint32 type = readFixed<quint32>(stream, cFnGetBaseType);
        readFixed<qint8>(stream, cFnGetBaseType); // null flag: the value follows either way
        // Only the item type the events write; a registered type of another kind
        // could run arbitrary constructors.
        if (type != cVariantUInt)
            raise(cFnGetBaseType, cMsgListItem, cSubUnknownBaseType);
        // Goes straight into the caller's list, so after an exception the items read before it
        // remain there.
        appendTo.append(readFixed<quint32>(stream, cFnGetBaseType));
    }
}

void readUIntListBody(QDataStream &stream, QList<unsigned int> &appendTo)
{
    readUIntListData(stream, readFixed<quint32>(stream, cFnGetBaseType), appendTo);
}

// The value behind a tag already read; an invalid value for a tag outside the group.
void readTaggedValue(QDataStream &stream, int tag, QVariant &value)
{
    value = QVariant();
    // Only the tag has been consumed in this case. A tag of 0x41 gives 0x40 here and leaves the
    // value invalid, which the typed readers turn into an empty or zero result.
    if ((tag & 0xE0) != cTagGroup)
        return;
    switch (tag) {
    case cTagInt:
        value = QVariant(readFixed<qint32>(stream, cFnGetBaseType));
        return;
    case cTagUInt:
        value = QVariant(readFixed<quint32>(stream, cFnGetBaseType));
        return;
    case cTagInt64:
        value = QVariant(qlonglong(readFixed<qint64>(stream, cFnGetBaseType)));
        return;
    case cTagBool:
        value = QVariant(readFixed<qint8>(stream, cFnGetBaseType) != 0);
        return;
    case cTagString:
        value = QVariant(readStringBody(stream));
        return;
    case cTagByteArray:
        value = QVariant(readByteArrayBody(stream));
        return;
    case cTagDateTime:
        value = QVariant(readDateTimeBody(stream));
        return;
    case cTagVariantList: {
        // Read through the unsigned int list so that the same limits on count and item type apply,
        // then wrapped into variants.
        QList<unsigned int> ids;
        readUIntListBody(stream, ids);
        QVariantList list;
        list.reserve(ids.size());
        for (unsigned int id : ids)
            list.append(QVariant(id));
        value = QVariant(list);
        return;
    }
    case cTagStringList:
        value = QVariant(readStringListBody(stream));
        return;
    default:
        // The tag is in the value group but unknown, for example 0x23. Its length can't be known,
        // so reading can't step over it.
        raise(cFnGetBaseType, cMsgUnknownBaseType, cSubUnknownBaseType);
    }
}

// Bytes and global ids move between text and bytes as Latin-1.
QString variantToString(const QVariant &value)
{
    // QVariant's own conversion would decode the bytes as UTF-8. Latin-1 maps each byte to one
    // character, so 0xE9 becomes U+00E9 and can be turned back.
    if (value.userType() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

// Counts the class frames open on this thread, so that a deeply nested stream ends in an exception
// and not in a stack overflow.
class NestingGuard
{
public:
    NestingGuard()
    {
        // Tested before counting up: if a constructor throws, its destructor doesn't run, so an
        // increment made earlier would never be undone. Exactly cMaxNestingDepth frames may be
        // open at once.
        if (t_NestingDepth >= ASerializeFactory::cMaxNestingDepth)
            raise(cFnGetClassInstance, cMsgTooDeep, cSubCorrupt);
        ++t_NestingDepth;
    }
    ~NestingGuard() { --t_NestingDepth; }
    // A copy would count down a second time for one frame.
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
};

} // namespace

// Must run before any QDataStream operator is used on the stream, since both settings decide how
// those operators lay out their bytes.
void ASerializeFactory::prepareStream(QDataStream &stream)
{
    stream.setVersion(cStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
}

// ---- writing ---------------------------------------------------------------

// Each value goes to the device in one write: the tag and the fixed part together.

namespace {

inline void writeRaw(QDataStream &stream, const char *data, int length)
{
    stream.writeRawData(data, length);
}

// Also serves as the header of lists and byte arrays, with the count or length as the value. The
// tag 0x21 with -1 gives the bytes 21 FF FF FF FF.
inline void writeTagged32(QDataStream &stream, quint8 tag, quint32 value)
{
    char buffer[5];
    buffer[0] = char(tag);
    qToBigEndian(value, buffer + 1);
    writeRaw(stream, buffer, 5);
}

// List items go without a tag, since the list's own tag already tells their type. With a tag, "Hi"
// becomes 28 00 00 00 04 00 48 00 69.
inline void writeStringBody(QDataStream &stream, const QString &value, quint8 tag, bool withTag)
{
    char header[5];
    int headerLength = 0;
    if (withTag)
        header[headerLength++] = char(tag);
    // Format 12 writes a null string as the length 0xFFFFFFFF, an empty one as 0.
    const quint32 bytes = value.isNull() ? cNullLength : quint32(value.size()) * 2;
    qToBigEndian(bytes, header + headerLength);
    writeRaw(stream, header, headerLength + 4);
    // True for a null string as well, so in both cases only the header is written.
    if (value.isEmpty())
        return;
    // Up to 256 units are converted on the stack; only longer texts need heap memory.
    QVarLengthArray<quint16, 256> units(value.size());
    qToBigEndian<quint16>(value.constData(), value.size(), units.data());
    writeRaw(stream, reinterpret_cast<const char *>(units.constData()), int(bytes));
}

} // namespace

void ASerializeFactory::writeBool(QDataStream &stream, bool value)
{
    prepareStream(stream);
    const char buffer[2] = {char(cTagBool), char(value ? 1 : 0)};
    writeRaw(stream, buffer, 2);
}

void ASerializeFactory::writeInt(QDataStream &stream, qint32 value)
{
    prepareStream(stream);
    writeTagged32(stream, cTagInt, quint32(value));
}

void ASerializeFactory::writeUInt(QDataStream &stream, quint32 value)
{
    prepareStream(stream);
    writeTagged32(stream, cTagUInt, value);
}

void ASerializeFactory::writeInt64(QDataStream &stream, qint64 value)
{
    prepareStream(stream);
    char buffer[9];
    buffer[0] = char(cTagInt64);
    qToBigEndian(value, buffer + 1);
    writeRaw(stream, buffer, 9);
}

void ASerializeFactory::writeString(QDataStream &stream, const QString &value)
{
    prepareStream(stream);
    writeStringBody(stream, value, cTagString, true);
}

void ASerializeFactory::writeByteArray(QDataStream &stream, const QByteArray &value)
{
    prepareStream(stream);
    const quint32 length = value.isNull() ? cNullLength : quint32(value.size());
    writeTagged32(stream, cTagByteArray, length);
    if (!value.isEmpty())
        writeRaw(stream, value.constData(), value.size());
}

void ASerializeFactory::writeDateTime(QDataStream &stream, const QDateTime &value)
{
    prepareStream(stream);
    char buffer[10];
    buffer[0] = char(cTagDateTime);
    // An invalid date becomes day 0, a null time and the unknown spec. makeDateTime turns day 0
    // back into a null value.
    if (!value.isValid()) {
        qToBigEndian(quint32(0), buffer + 1);
        qToBigEndian(cNullLength, buffer + 5);
        buffer[9] = char(cSpecLocalUnknown);
    } else {
        // The moment is kept but not the zone: 14:30 at two hours ahead of UTC is stored as 12:30,
        // which is 45,000,000 milliseconds, and is read back as UTC.
        const QDateTime utc = value.toUTC();
        qToBigEndian(quint32(utc.date().toJulianDay()), buffer + 1);
        qToBigEndian(quint32(utc.time().msecsSinceStartOfDay()), buffer + 5);
        buffer[9] = char(cSpecUTC);
    }
    writeRaw(stream, buffer, 10);
}

void ASerializeFactory::writeStringList(QDataStream &stream, const QStringList &value)
{
    prepareStream(stream);
    writeTagged32(stream, cTagStringList, quint32(value.size()));
    // An empty list is just the header with count 0, so a reader finds the next value right after
    // it.
    for (const QString &text : value)
        writeStringBody(stream, text, 0, false);
}

void ASerializeFactory::writeUIntList(QDataStream &stream, const QList<unsigned int> &value)
{
    prepareStream(stream);
    writeTagged32(stream, cTagVariantList, quint32(value.size()));
    for (unsigned int id : value) {
        // QVariant in format 12: type number, null flag, value.
        char item[9];
        // The id 7 becomes 00 00 00 03 00 00 00 00 07. These nine bytes must match
        // cVariantUIntSize, by which the reader checks the count.
        qToBigEndian(cVariantUInt, item);
        item[4] = 0;
        qToBigEndian(quint32(id), item + 5);
        writeRaw(stream, item, 9);
    }
}

// Chooses by the exact type held and converts nothing, so the reader finds the tag of the type
// that was passed in.
QDataStream &ASerializeFactory::writeValue(QDataStream &stream, const QVariant &value) const
{
    switch (value.userType()) {
    case QMetaType::Bool:
        writeBool(stream, value.toBool());
        break;
    case QMetaType::Int:
        writeInt(stream, value.toInt());
        break;
    case QMetaType::UInt:
        writeUInt(stream, value.toUInt());
        break;
    case QMetaType::LongLong:
        writeInt64(stream, value.toLongLong());
        break;
    case QMetaType::QVariantList: {
        // Readers accept unsigned int items only; refuse anything else before a byte is written.
        QList<unsigned int> ids;
        const QVariantList list = value.toList();
        ids.reserve(list.size());
        for (const QVariant &item : list) {
            if (item.userType() != QMetaType::UInt)
                raise(cFnWriteValue, cMsgUnknownBaseType, cSubUnknownBaseType);
            ids.append(item.toUInt());
        }
        writeUIntList(stream, ids);
        break;
    }
    case QMetaType::QString:
        writeString(stream, value.toString());
        break;
    case QMetaType::QStringList:
        writeStringList(stream, value.toStringList());
        break;
    case QMetaType::QByteArray:
        writeByteArray(stream, value.toByteArray());
        break;
    case QMetaType::QDateTime:
        writeDateTime(stream, value.toDateTime());
        break;
    // Includes an invalid variant and types without a tag, such as double. Nothing has been
    // written at this point.
    default:
        raise(cFnWriteValue, cMsgUnknownBaseType, cSubUnknownBaseType);
    }
    return stream;
}

QDataStream &ASerializeFactory::writeQVClass(QDataStream &stream, const ISerializable *object) const
{
    prepareStream(stream);
    if (!object) {
        // The null frame is six bytes, FF FF FF FF FF 00: version -1, marker 0xFF and the end
        // byte. It has no type id.
        stream << qint32(-1) << quint8(0xFF);
    } else {
        // For version 1 and type id 5 the header is 00 00 00 01 41 05. The type id comes last, so
        // a reader can judge the marker before it creates an object.
        stream << qint32(object->getClassVersion()) << cMarker << quint8(object->getClassTypeID());
        // Writing takes the object's own lock, which is not part of its value.
        stream << *const_cast<ISerializable *>(object);
        // The object's own code has had the stream and may have changed its settings.
        prepareStream(stream);
    }
    // Lets the reader notice a class that reads more or fewer bytes than it wrote.
    stream << quint8(0);
    return stream;
}

QDataStream &ASerializeFactory::writeToStream(QDataStream &stream, const ISerializable *object) const
{
    return writeQVClass(stream, object);
}

bool ASerializeFactory::writeToByteArray(const ISerializable *object, QByteArray &array) const
{
    // The frame is the whole content, never written over the start of older bytes.
    array.clear();
    QDataStream stream(&array, QIODevice::WriteOnly);
    writeQVClass(stream, object);
    // A null object also counts as success and leaves the null frame in the array.
    return true;
}

// ---- reading ---------------------------------------------------------------

bool ASerializeFactory::readBool(QDataStream &stream)
{
    prepareStream(stream);
    char fixed[1];
    // The usual case: tag and value come in one device read. The other typed readers follow the
    // same pattern.
    if (readExpected(stream, cTagBool, fixed))
        return fixed[0] != 0;
    const int tag = readTag(stream);
    if (tag == cTagBool)
        return readFixed<qint8>(stream, cFnGetBaseType) != 0;
    // Reached when another type was stored; QVariant converts it, so an int of 5 reads as true.
    QVariant value;
    readTaggedValue(stream, tag, value);
    return value.toBool();
}

qint32 ASerializeFactory::readInt(QDataStream &stream)
{
    prepareStream(stream);
    char fixed[4];
    if (readExpected(stream, cTagInt, fixed))
        return qFromBigEndian<qint32>(fixed);
    const int tag = readTag(stream);
    if (tag == cTagInt)
        return readFixed<qint32>(stream, cFnGetBaseType);
    // A stored string such as "12" comes back as 12, and one that is no number as 0.
    QVariant value;
    readTaggedValue(stream, tag, value);
    return value.toInt();
}

quint32 ASerializeFactory::readUInt(QDataStream &stream)
{
    prepareStream(stream);
    char fixed[4];
    if (readExpected(stream, cTagUInt, fixed))
        return qFromBigEndian<quint32>(fixed);
    const int tag = readTag(stream);
    // Sequential devices get here even with the expected tag, because readExpected doesn't try
    // them.
    if (tag == cTagUInt)
        return readFixed<quint32>(stream, cFnGetBaseType);
    if (tag == cTagInt) // a signed value comes back with the same bits
        return quint32(readFixed<qint32>(stream, cFnGetBaseType));
    QVariant value;
    readTaggedValue(stream, tag, value);
    return value.toUInt();
}

qint64 ASerializeFactory::readInt64(QDataStream &stream)
{
    prepareStream(stream);
    char fixed[8];
    if (readExpected(stream, cTagInt64, fixed))
        return qFromBigEndian<qint64>(fixed);
    const int tag = readTag(stream);
    if (tag == cTagInt64)
        return readFixed<qint64>(stream, cFnGetBaseType);
    QVariant value;
    readTaggedValue(stream, tag, value);
    return value.toLongLong();
}

QString ASerializeFactory::readString(QDataStream &stream)
{
    prepareStream(stream);
    char length[4];
    // Only the tag and length are fixed in size, so only they are read together; the text follows
    // in a second read.
    if (readExpected(stream, cTagString, length))
        return readStringData(stream, qFromBigEndian<quint32>(length));
    const int tag = readTag(stream);
    if (tag == cTagString)
        return readStringBody(stream);
    QVariant value;
    readTaggedValue(stream, tag, value);
    return variantToString(value);
}

QByteArray ASerializeFactory::readByteArray(QDataStream &stream)
{
    prepareStream(stream);
    char length[4];
    if (readExpected(stream, cTagByteArray, length))
        return readByteArrayData(stream, qFromBigEndian<quint32>(length));
    const int tag = readTag(stream);
    if (tag == cTagByteArray)
        return readByteArrayBody(stream);
    QVariant value;
    readTaggedValue(stream, tag, value);
    // Converted as Latin-1, the reverse of variantToString; QVariant would produce UTF-8 and turn
    // a character above 0x7F into two bytes.
    if (value.userType() == QMetaType::QString)
        return value.toString().toLatin1();
    return value.toByteArray();
}

QDateTime ASerializeFactory::readDateTime(QDataStream &stream)
{
    prepareStream(stream);
    // Four bytes for the day, four for the milliseconds and one for the spec, as writeDateTime
    // lays them out.
    char fixed[9];
    if (readExpected(stream, cTagDateTime, fixed))
        return makeDateTime(
            qFromBigEndian<quint32>(fixed), qFromBigEndian<quint32>(fixed + 4), qint8(fixed[8]));
    const int tag = readTag(stream);
    if (tag == cTagDateTime)
        return readDateTimeBody(stream);
    QVariant value;
    readTaggedValue(stream, tag, value);
    return value.toDateTime();
}

QStringList ASerializeFactory::readStringList(QDataStream &stream)
{
    prepareStream(stream);
    char count[4];
    if (readExpected(stream, cTagStringList, count))
        return readStringListData(stream, qFromBigEndian<quint32>(count));
    const int tag = readTag(stream);
    if (tag == cTagStringList)
        return readStringListBody(stream);
    QVariant value;
    readTaggedValue(stream, tag, value);
    return value.toStringList();
}

// Adds to what the list already holds; a caller that wants only the stored ids has to pass an
// empty list.
void ASerializeFactory::readUIntList(QDataStream &stream, QList<unsigned int> &appendTo)
{
    prepareStream(stream);
    char count[4];
    if (readExpected(stream, cTagVariantList, count)) {
        readUIntListData(stream, qFromBigEndian<quint32>(count), appendTo);
        return;
    }
    const int tag = readTag(stream);
    if (tag == cTagVariantList) {
        readUIntListBody(stream, appendTo);
        return;
    }
    QVariant value;
    readTaggedValue(stream, tag, value);
    const QVariantList list = value.toList();
    // A stored string list is taken item by item, so "7" gives 7. A type that can't become a list
    // adds nothing.
    for (const QVariant &item : list)
        appendTo.append(item.toUInt());
}

// Reads the value in full and drops it, so damaged data raises here just as in a normal read.
void ASerializeFactory::skipValue(QDataStream &stream)
{
    QVariant value;
    ASerializeFactory().getBaseType(stream, value);
}

// Doesn't report failure through its result: errors are thrown, and a tag outside the value group
// shows only as an invalid variant.
bool ASerializeFactory::getBaseType(QDataStream &stream, QVariant &value) const
{
    prepareStream(stream);
    value = QVariant();
    const int tag = readTag(stream);
    readTaggedValue(stream, tag, value);
    return true;
}

ISerializable *ASerializeFactory::getClassInstance(QDataStream &stream) const
{
    // -1 lies outside the range of type ids and means that any registered class is accepted.
    return readClassFrame(stream, -1);
}

ISerializable *ASerializeFactory::getClassInstance(
    QDataStream &stream, unsigned char expectedClassTypeID) const
{
    return readClassFrame(stream, expectedClassTypeID);
}

ISerializable *ASerializeFactory::readFromByteArray(const QByteArray &array) const
{
    QDataStream stream(array);
    // Reads one frame and ignores bytes after it. A null result means a null frame; damaged
    // content throws.
    return getClassInstance(stream);
}

void ASerializeFactory::discard(ISerializable *object)
{
    if (!object)
        return;
    // Guarded objects may have other holders, so they only lose one reference. Everything else
    // belongs to the caller alone and is deleted.
    if (IGuardedEmit *guarded = dynamic_cast<IGuardedEmit *>(object))
        IGuardedEmit::deleteEvent(guarded);
    else
        delete object;
}

// Checks the frame's header, creates the object, lets it read its content and then looks for the
// end byte. Content with nested frames comes back here through getClassInstance, one level deeper.
ISerializable *ASerializeFactory::readClassFrame(QDataStream &stream, int expectedClassTypeID) const
{
    prepareStream(stream);
    // Lives until the function ends, so the depth is counted down on return and on every
    // exception.
    NestingGuard nesting;

    const qint32 classVersion = readInClassVersion(stream);
    checkStatus(stream, cFnGetClassInstance);
    const int marker = readInClassType(stream) & 0xFF;
    checkStatus(stream, cFnGetClassInstance);

    // Must be tested before the type id is read: a null frame has none, and its end byte would be
    // taken for one.
    if (classVersion == -1 && marker == 0xFF) {
        const int endByte = readInClassType(stream) & 0xFF;
        checkStatus(stream, cFnGetClassInstance);
        if (endByte != 0)
            raise(cFnGetClassInstance, cMsgNoEndByte, cSubCorrupt);
        return nullptr;
    }

    const int classTypeID = readInClassType(stream) & 0xFF;
    checkStatus(stream, cFnGetClassInstance);

    // 0x41 & 0xE0 is 0x40 and passes; 0x61 gives 0x60 and is reported as a newer format.
    if ((marker & 0xE0) != 0x40)
        raise(cFnGetClassInstance, cMsgNewer, cSubNewer);
    // Version -1 is valid only together with the marker 0xFF, which was handled above.
    if (classVersion < 0)
        raise(cFnGetClassInstance, cMsgNegativeVersion, cSubCorrupt);
    // Refused before anything is created: a nested frame of another class.
    if (expectedClassTypeID >= 0 && classTypeID != expectedClassTypeID)
        raise(cFnGetClassInstance, cMsgUnexpectedClass, cSubUnknownClass);

    ISerializable *object = createClassInstance(static_cast<unsigned char>(classTypeID));
    if (!object)
        raise(cFnGetClassInstance, cMsgUnknownClass, cSubUnknownClass);

    // From here until the return this function is the object's only owner, so every exception has
    // to pass through the handler below.
    try {
        // Has to come before the content is read: the object may refuse the version, and AEvent
        // stores it here for its readers. Class version 2 against stream version 3 gives -1 and is
        // refused.
        if (object->compareVersions(quint32(classVersion)) < 0)
            raise(cFnGetClassInstance, cMsgNewer, cSubNewer);
        // Only the low byte of the version fits this parameter, so 257 arrives as 1;
        // compareVersions has received the full number.
        object->deSerializeObject(stream, static_cast<unsigned char>(classVersion & 0xFF));
        // The object may have left other settings on the stream, or a failed status that it didn't
        // check itself.
        prepareStream(stream);
        checkStatus(stream, cFnGetClassInstance);
        const int endByte = readInClassType(stream) & 0xFF;
        checkStatus(stream, cFnGetClassInstance);
        // A value other than zero means that the content wasn't read to its exact end, so the
        // fields can't be relied on either.
        if (endByte != 0) {
            QV_LOG_WARNING << cMsgNoEndByte;
            raise(cFnGetClassInstance, cMsgNoEndByte, cSubCorrupt);
        }
    } catch (...) {
        // Also covers exceptions of other types, such as the string literal thrown by
        // AClientMessage::getClassTypeID. The rethrow passes the same exception on.
        discard(object);
        throw;
    }
    // The caller now owns the object and should release it with discard, as it may be a guarded
    // event.
    return object;
}

#pragma once

#include "QV2Interfaces/ISerializable.h"

#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>

// The one place that knows the binary form of events, client messages and the file
// record. An object is written as a class frame:
//
//   class version (qint32) | marker 0x41 | class type id (quint8) | data | end byte 0
//
// and its data is a row of tagged values (tag 0x20 + type number, then the value in
// QDataStream format 12, big-endian). A null object is the frame FF FF FF FF FF 00.
// Stored rows and other members' devices rely on these bytes.
//
// Frames read from a stream are untrusted: every length and count is checked against
// the bytes left before anything is allocated, nested frames must be of the class
// their owner expects, nesting is bounded, and any malformed frame raises
// Exceptions::CDeserializeException without leaking the partly read object.
//
// Stateless: make an instance wherever one is needed.
class ASerializeFactory
{
public:
    // QDataStream format of the binary form (the Qt 4.6 format).
    static const int cStreamVersion = 12;
    // Deepest nesting the form has is message > event > file record.
    static const int cMaxNestingDepth = 4;

    ASerializeFactory() { }
    virtual ~ASerializeFactory() { }

    // Writes one tagged value; a type without a tag raises CDeserializeException
    // ("BaseType is not registered!") and writes nothing.
    virtual QDataStream &writeValue(QDataStream &stream, const QVariant &value) const;
    // Writes one class frame, or the null frame for a null object.
    virtual QDataStream &writeQVClass(QDataStream &stream, const ISerializable *object) const;
    // The same as writeQVClass: one client message of a package.
    virtual QDataStream &writeToStream(QDataStream &stream, const ISerializable *object) const;
    // Replaces the array's content with one class frame; always true.
    virtual bool writeToByteArray(const ISerializable *object, QByteArray &array) const;
    // Reads one class frame from the array; the caller owns the result.
    virtual ISerializable *readFromByteArray(const QByteArray &array) const;

    // Reads one tagged value; a tag outside 0x20..0x3F leaves `value` invalid.
    bool getBaseType(QDataStream &stream, QVariant &value) const;
    // Reads one class frame of any registered class; null for the null frame. The
    // caller owns the object (events: one guarded reference).
    ISerializable *getClassInstance(QDataStream &stream) const;
    // Reads a nested frame: only the null frame or a frame of `expectedClassTypeID`
    // is accepted; anything else is refused before an object is made.
    ISerializable *getClassInstance(QDataStream &stream, unsigned char expectedClassTypeID) const;

    // The class table of the reader.
    static bool isRegisteredClassType(unsigned char classTypeID);
    static QList<unsigned char> registeredClassTypes();
    // A new empty object of a registered class (no parent), or null.
    static ISerializable *createClassInstance(unsigned char classTypeID);
    // Releases an object the reader made: guarded objects through their count.
    static void discard(ISerializable *object);

    // Typed values: the same bytes as writeValue with a QVariant of that type, and the
    // same results as getBaseType followed by the QVariant conversion to that type.
    static void writeBool(QDataStream &stream, bool value);
    static void writeInt(QDataStream &stream, qint32 value);
    static void writeUInt(QDataStream &stream, quint32 value);
    static void writeInt64(QDataStream &stream, qint64 value);
    static void writeString(QDataStream &stream, const QString &value);
    static void writeByteArray(QDataStream &stream, const QByteArray &value);
    static void writeDateTime(QDataStream &stream, const QDateTime &value);
    static void writeStringList(QDataStream &stream, const QStringList &value);
    // A variant list whose items are unsigned 32-bit variants.
    static void writeUIntList(QDataStream &stream, const QList<unsigned int> &value);

    static bool readBool(QDataStream &stream);
    static qint32 readInt(QDataStream &stream);
    static quint32 readUInt(QDataStream &stream);
    static qint64 readInt64(QDataStream &stream);
    static QString readString(QDataStream &stream);
    static QByteArray readByteArray(QDataStream &stream);
    static QDateTime readDateTime(QDataStream &stream);
    static QStringList readStringList(QDataStream &stream);
    // Appends the items of a variant list, each as an unsigned 32-bit number.
    static void readUIntList(QDataStream &stream, QList<unsigned int> &appendTo);
    // Reads one value and drops it.
    static void skipValue(QDataStream &stream);

    // Format 12, big-endian: set on every stream of the form, also those handed in.
    static void prepareStream(QDataStream &stream);

private:
    ISerializable *readClassFrame(QDataStream &stream, int expectedClassTypeID) const;
};

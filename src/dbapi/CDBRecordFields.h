/*
 * Generates typed storage and access for table rows by pasting each value's kind onto four macro
 * families: INIT, TYPE, ACCESS and SETVARIANT. All generated methods of one value work on the same
 * QVariant member. Result columns enter through setValues(), which hands each to its setVariant,
 * where it is brought to the kind's type; program code writes through the typed setters. For
 * binding, values() and getVariant read the members back unconverted. Names, reading and storing
 * follow one list, so position alone ties a result column to its value, and a SELECT must name its
 * columns in that order.
 */
#pragma once

#include "CQDateTimeConverter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Building blocks of the row records that hold one QVariant per column.
//
// A record lists its values once, in order, as an X-macro of F(Name, Kind) and
// expands QV_DB_RECORD_VALUES with it. Each value then has:
//   get<Name>()          the value converted to its kind (a null value reads 0,
//                        an empty text or array, an invalid date-time);
//   set<Name>(v)         stores a variant of its kind;
//   getVariant<Name>()   the stored variant, for binding (a null binds NULL);
//   setVariant<Name>(v)  stores a result column as it came, converted to the
//                        value's kind; NULL stays null.
// and the record offers valueNames(), values() and setValues() over all of them.
//
// Kinds: UInt, Int, UInt64, Int64, Text, Bytes, Double (a millisecond date read
// as a number), MsDate (a millisecond date read as a UTC date-time), DateTime
// (a DATETIME column, kept in UTC); UIntZero, UInt64Zero and Int64MinusOne start
// as 0, 0 and -1 instead of null; TextNotNull stores a null text as "".
namespace CDBRecordValue {

// `value` as a variant of `type`; null (of that type) when it is null or
// cannot be converted.
QVariant ofType(const QVariant &value, QVariant::Type type);

} // namespace CDBRecordValue

// ---- per kind: member type, null value, getter, setter ------------------------
#define QV_DB_INIT_UInt QVariant(QVariant::UInt)
// The starting 0 is a real value, not a null: a record nobody touched binds 0 here, where a UInt
// value would bind NULL. Reading both gives 0.
#define QV_DB_INIT_UIntZero QVariant(uint(0))
#define QV_DB_INIT_Int QVariant(QVariant::Int)
#define QV_DB_INIT_UInt64 QVariant(QVariant::ULongLong)
// The cast chooses the variant's type. A bare 0 would not give a ULongLong variant, and the stored
// type would then differ from the one QV_DB_TYPE_UInt64Zero names.
#define QV_DB_INIT_UInt64Zero QVariant(qulonglong(0))
#define QV_DB_INIT_Int64 QVariant(QVariant::LongLong)
// The qlonglong cast matters as above: QVariant(-1) would hold an Int. The -1 is only the starting
// value; nothing puts it back after a later null.
#define QV_DB_INIT_Int64MinusOne QVariant(qlonglong(-1))
#define QV_DB_INIT_Text QVariant(QVariant::String)
// Starts null just like Text. The replacement by "" takes place in the set and setVariant methods,
// not here.
#define QV_DB_INIT_TextNotNull QVariant(QVariant::String)
#define QV_DB_INIT_Bytes QVariant(QVariant::ByteArray)
#define QV_DB_INIT_Double QVariant(QVariant::Double)
// The member holds the milliseconds as a plain number, the form that is bound; the date-time
// exists only while a getter or setter runs.
#define QV_DB_INIT_MsDate QVariant(QVariant::Double)
#define QV_DB_INIT_DateTime QVariant(QVariant::DateTime)

// The type setVariant converts a result column to. It has to agree with the type the INIT macro
// and the typed setter store, so that a value has one type whichever way it came in. A new kind
// needs INIT, ACCESS and SETVARIANT macros, and a TYPE entry if it uses QV_DB_SETVARIANT_DEFAULT.
#define QV_DB_TYPE_UInt QVariant::UInt
#define QV_DB_TYPE_UIntZero QVariant::UInt
#define QV_DB_TYPE_Int QVariant::Int
#define QV_DB_TYPE_UInt64 QVariant::ULongLong
#define QV_DB_TYPE_UInt64Zero QVariant::ULongLong
#define QV_DB_TYPE_Int64 QVariant::LongLong
#define QV_DB_TYPE_Int64MinusOne QVariant::LongLong
#define QV_DB_TYPE_Text QVariant::String
#define QV_DB_TYPE_TextNotNull QVariant::String
#define QV_DB_TYPE_Bytes QVariant::ByteArray
#define QV_DB_TYPE_Double QVariant::Double
// Same type as Double, so a numeric column goes in without any date conversion; the two kinds
// differ in their accessors alone.
#define QV_DB_TYPE_MsDate QVariant::Double
#define QV_DB_TYPE_DateTime QVariant::DateTime

// The getter cannot tell null from zero: both read 0, and only the variant's isNull() shows the
// difference. The setter always stores a real number, so set<Name>(0) binds 0, not NULL; to return
// to null, pass an invalid variant to setVariant<Name>. Arguments convert implicitly to Type
// before they are stored, so -1 given to a uint setter is kept as 4294967295. fromValue<Type>
// fixes the variant's type to exactly Type.
#define QV_DB_NUMBER_ACCESSORS(Name, Type, Getter)                                                           \
    Type get##Name() const                                                                                   \
    {                                                                                                        \
        return m_##Name.Getter();                                                                            \
    }                                                                                                        \
    void set##Name(Type value)                                                                               \
    {                                                                                                        \
        m_##Name = QVariant::fromValue<Type>(value);                                                         \
    }

#define QV_DB_ACCESS_UInt(Name) QV_DB_NUMBER_ACCESSORS(Name, uint, toUInt)
// The accessors are those of UInt; the Zero kinds and MinusOne differ from their plain kinds only
// in the value a new record starts with.
#define QV_DB_ACCESS_UIntZero(Name) QV_DB_NUMBER_ACCESSORS(Name, uint, toUInt)
#define QV_DB_ACCESS_Int(Name) QV_DB_NUMBER_ACCESSORS(Name, int, toInt)
#define QV_DB_ACCESS_UInt64(Name) QV_DB_NUMBER_ACCESSORS(Name, qulonglong, toULongLong)
#define QV_DB_ACCESS_UInt64Zero(Name) QV_DB_NUMBER_ACCESSORS(Name, qulonglong, toULongLong)
#define QV_DB_ACCESS_Int64(Name) QV_DB_NUMBER_ACCESSORS(Name, qlonglong, toLongLong)
#define QV_DB_ACCESS_Int64MinusOne(Name) QV_DB_NUMBER_ACCESSORS(Name, qlonglong, toLongLong)
// Gives the number alone. A value that should also be read or set as a QDateTime needs the kind
// MsDate, which stores the same double.
#define QV_DB_ACCESS_Double(Name) QV_DB_NUMBER_ACCESSORS(Name, double, toDouble)
// A null QString is stored as a null text and "" as an empty one, and the variant keeps them apart
// for binding. The getter's result is empty for both, so test with isNull() rather than isEmpty()
// where the difference counts.
#define QV_DB_ACCESS_Text(Name)                                                                              \
    QString get##Name() const                                                                                \
    {                                                                                                        \
        return m_##Name.toString();                                                                          \
    }                                                                                                        \
    void set##Name(const QString &value)                                                                     \
    {                                                                                                        \
        m_##Name = QVariant(value);                                                                          \
    }
// isEmpty() holds for a null string as well as for "", so both end up as the same empty, non-null
// text. The QLatin1String("") is needed for that: a default-constructed QString() would be null
// again. Any other text is stored unchanged.
#define QV_DB_ACCESS_TextNotNull(Name)                                                                       \
    QString get##Name() const                                                                                \
    {                                                                                                        \
        return m_##Name.toString();                                                                          \
    }                                                                                                        \
    void set##Name(const QString &value)                                                                     \
    {                                                                                                        \
        m_##Name = QVariant(value.isEmpty() ? QString(QLatin1String("")) : value);                           \
    }
// The bytes are stored without any text decoding, so zero bytes and sequences that are not valid
// UTF-8 survive. Use this kind, not Text, for binary ids and blobs.
#define QV_DB_ACCESS_Bytes(Name)                                                                             \
    QByteArray get##Name() const                                                                             \
    {                                                                                                        \
        return m_##Name.toByteArray();                                                                       \
    }                                                                                                        \
    void set##Name(const QByteArray &value)                                                                  \
    {                                                                                                        \
        m_##Name = QVariant(value);                                                                          \
    }
// Two setters overload on the argument: a number is taken as milliseconds as it stands, a
// QDateTime goes through the converter first. get<Name>Milliseconds() returns the stored number, 0
// for null, without the detour over a date-time, so it suits comparing and copying. The date
// getter hands that same 0 to the converter for a null value. Since the extra getter's name is
// pasted together, a record cannot also have a value called <Name>Milliseconds with a getter of
// its own.
#define QV_DB_ACCESS_MsDate(Name)                                                                            \
    QDateTime get##Name() const                                                                              \
    {                                                                                                        \
        return CQDateTimeConverter::convertDoubleToQDateTime(m_##Name.toDouble());                           \
    }                                                                                                        \
    double get##Name##Milliseconds() const                                                                   \
    {                                                                                                        \
        return m_##Name.toDouble();                                                                          \
    }                                                                                                        \
    void set##Name(double milliseconds)                                                                      \
    {                                                                                                        \
        m_##Name = QVariant(milliseconds);                                                                   \
    }                                                                                                        \
    void set##Name(const QDateTime &value)                                                                   \
    {                                                                                                        \
        m_##Name = QVariant(CQDateTimeConverter::convertQDateTimeToDouble(value));                           \
    }
// The work is done on the way in: the setter stores what toDataBaseDateTime() makes of the
// date-time, and the getter returns it with no further conversion. A null value gives an invalid
// QDateTime.
#define QV_DB_ACCESS_DateTime(Name)                                                                          \
    QDateTime get##Name() const                                                                              \
    {                                                                                                        \
        return m_##Name.toDateTime();                                                                        \
    }                                                                                                        \
    void set##Name(const QDateTime &value)                                                                   \
    {                                                                                                        \
        m_##Name = CQDateTimeConverter::toDataBaseDateTime(value);                                           \
    }

// setVariant: a DATETIME result comes without a zone and holds UTC; a null
// text of a TextNotNull value becomes "".
#define QV_DB_SETVARIANT_DEFAULT(Name, Kind)                                                                 \
    void setVariant##Name(const QVariant &value)                                                             \
    {                                                                                                        \
        m_##Name = CDBRecordValue::ofType(value, QV_DB_TYPE_##Kind);                                         \
    }
// The kind is passed a second time because QV_DB_VALUE_ACCESSORS calls each SETVARIANT macro with
// the name alone, while the default body needs the kind to find its TYPE entry. Text "12" from a
// result is stored here as uint 12, and text that is no number as a null UInt.
#define QV_DB_SETVARIANT_UInt(Name) QV_DB_SETVARIANT_DEFAULT(Name, UInt)
// A NULL column overwrites the starting 0 with a null, so the value then binds NULL, although the
// getter still reads 0.
#define QV_DB_SETVARIANT_UIntZero(Name) QV_DB_SETVARIANT_DEFAULT(Name, UIntZero)
#define QV_DB_SETVARIANT_Int(Name) QV_DB_SETVARIANT_DEFAULT(Name, Int)
// A result that arrives in another integer type is converted, so a uint 7 is stored as ULongLong
// 7.
#define QV_DB_SETVARIANT_UInt64(Name) QV_DB_SETVARIANT_DEFAULT(Name, UInt64)
#define QV_DB_SETVARIANT_UInt64Zero(Name) QV_DB_SETVARIANT_DEFAULT(Name, UInt64Zero)
#define QV_DB_SETVARIANT_Int64(Name) QV_DB_SETVARIANT_DEFAULT(Name, Int64)
// After a NULL column the getter reads 0, not -1: the null replaces the starting value, and
// toLongLong() of a null variant is 0. Code that looks for -1 must check for null too.
#define QV_DB_SETVARIANT_Int64MinusOne(Name) QV_DB_SETVARIANT_DEFAULT(Name, Int64MinusOne)
// A result delivered as a byte array is decoded as UTF-8 here, which does not preserve bytes that
// are not valid UTF-8.
#define QV_DB_SETVARIANT_Text(Name) QV_DB_SETVARIANT_DEFAULT(Name, Text)
// A byte array is stored as it came; a result delivered as a string is turned into its UTF-8
// bytes.
#define QV_DB_SETVARIANT_Bytes(Name) QV_DB_SETVARIANT_DEFAULT(Name, Bytes)
#define QV_DB_SETVARIANT_Double(Name) QV_DB_SETVARIANT_DEFAULT(Name, Double)
#define QV_DB_SETVARIANT_MsDate(Name) QV_DB_SETVARIANT_DEFAULT(Name, MsDate)
// The null test has to follow ofType(), because a failed conversion also comes back as null. NULL
// and an unconvertible value therefore both end as "", and the value can be bound to a NOT NULL
// column after any setVariant call.
#define QV_DB_SETVARIANT_TextNotNull(Name)                                                                   \
    void setVariant##Name(const QVariant &value)                                                             \
    {                                                                                                        \
        m_##Name = CDBRecordValue::ofType(value, QVariant::String);                                          \
        if (m_##Name.isNull())                                                                               \
            m_##Name = QVariant(QString(QLatin1String("")));                                                 \
    }
// ofType() would not do here: it passes a date-time through unchanged, and Qt takes one without a
// zone as local time, so a stored 12:00 read at UTC+2 would mean 10:00 UTC. The first call reads
// the column as UTC; the second brings it to the form the typed setter stores, so both ways in
// leave the same kind of value.
#define QV_DB_SETVARIANT_DateTime(Name)                                                                      \
    void setVariant##Name(const QVariant &value)                                                             \
    {                                                                                                        \
        const QDateTime utc = CQDateTimeConverter::fromDataBaseDateTime(value);                              \
        m_##Name = CQDateTimeConverter::toDataBaseDateTime(utc);                                             \
    }

// ---- the pieces one value contributes ---------------------------------------
#define QV_DB_VALUE_ACCESSORS(Name, Kind)                                                                    \
    QV_DB_ACCESS_##Kind(Name) QV_DB_SETVARIANT_##Kind(Name) const QVariant *getVariant##Name() const         \
    {                                                                                                        \
        return &m_##Name;                                                                                    \
    }
// The semicolon belongs to the macro, since the value list puts its expansions side by side with
// no separator. getVariant<Name>() returns the address of this member, so that pointer is valid
// only as long as the record lives and shows later changes of the value.
#define QV_DB_VALUE_MEMBER(Name, Kind) QVariant m_##Name = QV_DB_INIT_##Kind;
// The name is used literally as the column name, so renaming a value in the list also renames its
// column in statements built from valueNames(). The comma after the last entry is allowed in a
// braced list.
#define QV_DB_VALUE_NAME(Name, Kind) QStringLiteral(#Name),
// Copies the variant as stored, nulls included, at the same position that valueNames() gives its
// name.
#define QV_DB_VALUE_GET(Name, Kind) m_##Name,
// Relies on the names `values` and `index` of the setValues() it expands in. value() returns an
// invalid variant past the end of the list, so with three values and two columns the third is set
// to null (or "" for TextNotNull), and its starting value is lost; surplus columns are ignored. A
// derived record builds on this: BASE::setValues() takes the whole list and uses only its front
// part, and with five base values the derived index starts at 5.
#define QV_DB_VALUE_SET(Name, Kind) setVariant##Name(values.value(index++));

// Expands the accessors, the value list and the members of a record. Leaves
// the class in its public section.
#define QV_DB_RECORD_VALUES(VALUES)                                                                          \
public:                                                                                                      \
    VALUES(QV_DB_VALUE_ACCESSORS)                                                                            \
    /* The value names in order; they are the table's column names. */                                       \
    static QStringList valueNames()                                                                          \
    {                                                                                                        \
        return QStringList {VALUES(QV_DB_VALUE_NAME)};                                                       \
    }                                                                                                        \
    /* Every value in order. */                                                                              \
    QVariantList values() const                                                                              \
    {                                                                                                        \
        return QVariantList {VALUES(QV_DB_VALUE_GET)};                                                       \
    }                                                                                                        \
    /* Stores result columns in order, as setVariant<Name> does. */                                          \
    void setValues(const QVariantList &values)                                                               \
    {                                                                                                        \
        int index = 0;                                                                                       \
        VALUES(QV_DB_VALUE_SET)                                                                              \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    VALUES(QV_DB_VALUE_MEMBER)                                                                               \
                                                                                                             \
public:

// The same for a record that extends another record class BASE by more values:
// valueNames(), values() and setValues() cover BASE's values first.
#define QV_DB_RECORD_MORE_VALUES(BASE, VALUES)                                                               \
public:                                                                                                      \
    VALUES(QV_DB_VALUE_ACCESSORS)                                                                            \
    static QStringList valueNames()                                                                          \
    {                                                                                                        \
        return BASE::valueNames() + QStringList {VALUES(QV_DB_VALUE_NAME)};                                  \
    }                                                                                                        \
    QVariantList values() const                                                                              \
    {                                                                                                        \
        return BASE::values() + QVariantList {VALUES(QV_DB_VALUE_GET)};                                      \
    }                                                                                                        \
    void setValues(const QVariantList &values)                                                               \
    {                                                                                                        \
        BASE::setValues(values);                                                                             \
        int index = BASE::valueNames().size();                                                               \
        VALUES(QV_DB_VALUE_SET)                                                                              \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    VALUES(QV_DB_VALUE_MEMBER)                                                                               \
                                                                                                             \
public:

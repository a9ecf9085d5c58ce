#pragma once

#include "EventKinds.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <map>
#include <memory>

class CDBAPI;
class ISerializable;
class QXmlStreamWriter;

// Writes one event, client message or file record as one XML element for the socket
// API. The objects report their class layers, nested objects and values through the
// operations below; the factory collects them into a tree first and writes the tree once
// the object is complete: plain values as attributes, nested objects as child elements,
// lists as child elements of "entry" items. Local ids never reach the text; global file
// and version ids are written combined with the ids of their space (and file).
class CSerializeXmlFactory
{
public:
    // The kind of a handed-over value. 3 to 20: three sets (own, parent, other),
    // each a local triple followed by a global triple, each triple space, file,
    // version. Local kinds are left out of the written XML; global file and version
    // ids are written combined with the qualifiers.
    enum _Attribute_
    {
        eAttrNone = 0,
        eAttrInternal = 1,
        eAttrClass = 2,
        eAttrLocalSpaceID = 3,
        eAttrLocalFileID = 4,
        eAttrLocalVersionID = 5,
        eAttrGlobalSpaceID = 6,
        eAttrGlobalFileID = 7,
        eAttrGlobalVersionID = 8,
        eAttrParentLocalSpaceID = 9,
        eAttrParentLocalFileID = 10,
        eAttrParentLocalVersionID = 11,
        eAttrParentGlobalSpaceID = 12,
        eAttrParentGlobalFileID = 13,
        eAttrParentGlobalVersionID = 14,
        eAttrOtherLocalSpaceID = 15,
        eAttrOtherLocalFileID = 16,
        eAttrOtherLocalVersionID = 17,
        eAttrOtherGlobalSpaceID = 18,
        eAttrOtherGlobalFileID = 19,
        eAttrOtherGlobalVersionID = 20
    };

    // One node of the collected tree: a value, a class layer (kind 0) or a nested
    // object (kind eAttrClass). Children are ordered by key, UTF-16 code unit by unit.
    class CListEntry
    {
    public:
        explicit CListEntry(int kind = eAttrNone, const QVariant &value = QVariant())
            : m_Kind(kind)
            , m_Value(value)
        {
        }
        int m_Kind;
        QVariant m_Value;
        std::map<QString, std::unique_ptr<CListEntry>> m_Children;
    };

    // What the operations do. The events see only this header, which lies beside them:
    // everything they call is inline here, so the event classes need none of the socket
    // API's code. The socket API makes the factory with its backend (socketApi/).
    class CBackend
    {
    public:
        virtual ~CBackend() { }
        virtual void writeValue(const QString &name, const QVariant &value, _Attribute_ kind,
            const QString &firstQualifier, const QString &secondQualifier)
            = 0;
        virtual void writeQVClass(const ISerializable *object) = 0;
        virtual void writeParent(const QString &name) = 0;
        virtual void writeEndParent() = 0;
        virtual void writeToXmlStream(const ISerializable *object) = 0;
        virtual void setPersonalDataAllowed(bool allowed) = 0;
    };

    // Neither the writer nor the database object (used only to find the file of a
    // version id that comes without one) is owned.
    CSerializeXmlFactory(QXmlStreamWriter &writer, CDBAPI *dataBase);
    virtual ~CSerializeXmlFactory() { delete m_Backend; }

    CSerializeXmlFactory(const CSerializeXmlFactory &) = delete;
    CSerializeXmlFactory &operator=(const CSerializeXmlFactory &) = delete;

    // Records one named value under the open entry. The qualifiers are the global
    // space id and, for a version id, the global file id; empty otherwise.
    virtual void writeValue(const QString &name, const QVariant &value, _Attribute_ kind,
        const QString &firstQualifier, const QString &secondQualifier)
    {
        if (m_Backend)
            m_Backend->writeValue(name, value, kind, firstQualifier, secondQualifier);
    }
    // Records a nested object (nothing for null).
    virtual void writeQVClass(const ISerializable *object)
    {
        if (m_Backend)
            m_Backend->writeQVClass(object);
    }
    // Opens a parent group named after a class type id (through the name form), or by name.
    virtual void writeParent(const unsigned char &classTypeID) { writeParent(elementNameOf(classTypeID)); }
    virtual void writeParent(const QString &name)
    {
        if (m_Backend)
            m_Backend->writeParent(name);
    }
    // Closes the current parent group.
    virtual void writeEndParent()
    {
        if (m_Backend)
            m_Backend->writeEndParent();
    }
    // Writes the whole object as one element at the writer's position (nothing for null).
    virtual void writeToXmlStream(const ISerializable *object)
    {
        if (m_Backend)
            m_Backend->writeToXmlStream(object);
    }

    // Members' e-mail addresses and first and last names are written only when allowed:
    // the event channel allows them to an authenticated peer of the same user alone.
    void setPersonalDataAllowed(bool allowed)
    {
        if (m_Backend)
            m_Backend->setPersonalDataAllowed(allowed);
    }

    // The element name of a class type id (EventKindTable.h); "unknownEvent" for one without a row.
    static QString elementName(unsigned char classTypeID) { return EventKinds::elementName(classTypeID); }
    // The name table.
    static QMap<unsigned char, QString> eventNames() { return EventKinds::elementNames(); }

protected:
    // For objects that only watch what the events hand over (they override every operation).
    CSerializeXmlFactory() = default;

private:
    static QString elementNameOf(unsigned char classTypeID) { return EventKinds::elementName(classTypeID); }

    CBackend *m_Backend = nullptr;
};

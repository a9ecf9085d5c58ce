#pragma once

#include <QString>
#include <QVariant>

class ISerializable;

// The socket API's XML serialiser, as the events, the file record and the client
// messages see it: they hand over their values, nested objects and class layers
// through these operations, and the serialiser decides what reaches the XML text.
// The writer behind it (entry tree, rendering, id translation) belongs to the
// socket API; until it exists this stays an interface.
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

    virtual ~CSerializeXmlFactory() { }

    // Records one named value under the open entry. The qualifiers are the global
    // space id and, for a version id, the global file id; empty otherwise.
    virtual void writeValue(const QString &name, const QVariant &value, _Attribute_ kind,
        const QString &firstQualifier, const QString &secondQualifier)
        = 0;
    // Records a nested object (nothing for null).
    virtual void writeQVClass(const ISerializable *object) = 0;
    // Opens a parent group named after a class type id, or by name.
    virtual void writeParent(const unsigned char &classTypeID) = 0;
    virtual void writeParent(const QString &name) = 0;
    // Closes the current parent group.
    virtual void writeEndParent() = 0;
};

#pragma once

#include <QDataStream>

class CSerializeXmlFactory;

// Everything the binary serialiser writes: events, client messages and the file
// record. ASerializeFactory writes the class frame around serializeObject and
// creates the object by its class type id before deSerializeObject reads it back.
class ISerializable
{
public:
    virtual ~ISerializable() { }

    // Writes the object's data as tagged values (no class header).
    virtual QDataStream &serializeObject(QDataStream &stream) = 0;
    // Reads the object's data. The version is the frame's class version cut to its
    // low 8 bits; classes that read differently by version use the full value that
    // compareVersions recorded.
    virtual QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) = 0;
    virtual unsigned char getClassTypeID() const = 0;
    virtual unsigned int getClassVersion() const = 0;
    // getClassVersion() minus the version found in a frame header: negative means
    // the frame was written by a newer program.
    virtual int compareVersions(unsigned int streamVersion) = 0;
    virtual unsigned int getSpaceID() = 0;
    // Hands the object's values to the socket API's XML serialiser.
    virtual void serializeObjectXml(CSerializeXmlFactory &factory) const = 0;
};

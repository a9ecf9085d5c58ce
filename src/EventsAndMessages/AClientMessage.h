#pragma once

#include "QV2Interfaces/ISerializable.h"

#include <QObject>
#include <QString>

class AEvent;

// Blob flag values of a client message.
const unsigned char C_FLAG_NO_BLOB = 0;
const unsigned char C_FLAG_BLOB_INCLUDED = 1; // embedded in the message package
const unsigned char C_FLAG_BLOB_EXTERNAL = 2; // uploaded as a file of its own

// The unit in which one event travels to the other members of a space: the event
// (its related event, of which the message holds one guarded reference), the
// message's identity in the space and how the file content travels. Only the
// concrete classes of EventKindTable.h are ever created.
class AClientMessage : public QObject, public ISerializable
{
    Q_OBJECT

public:
    explicit AClientMessage(QObject *parent = nullptr);
    AClientMessage(const QString &globalID, int number, unsigned int spaceID, QObject *parent = nullptr);
    // No parent; the related event is a copy of the source's, held by this message.
    AClientMessage(const AClientMessage &other);
    // Releases the related event's reference.
    ~AClientMessage() override;

    // Throws "base! instantiate subclass!".
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    int compareVersions(unsigned int streamVersion) override;
    QDataStream &serializeObject(QDataStream &stream) override;
    // The nested frame must be the event class this message carries (anything else is
    // refused before it is made); then the extended global id, space id and blob flag.
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    // Sets the extended global id to "<globalID>_<number>" and answers it.
    virtual QString extendGlobalID(const QString &globalID, int number);
    // Whether the carried event brings file content that travels with the message.
    virtual bool hasBlob() const;
    unsigned int getSpaceID() override;

    QString getExtendedGlobalID() const { return m_ExtendedGlobalID; }
    // The message builder renames a message whose blob travels inside the package.
    void setExtendedGlobalID(const QString &extendedGlobalID) { m_ExtendedGlobalID = extendedGlobalID; }
    // No reference is taken for the caller.
    AEvent *getRelatedEvent() const { return m_RelatedEvent; }
    // The message takes over one guarded reference of the event; a reference to an
    // event it held before is released.
    void setRelatedEvent(AEvent *event);
    unsigned char getBlobFlag() const { return m_BlobFlag; }
    void setBlobFlag(unsigned char blobFlag) { m_BlobFlag = blobFlag; }
    void setSpaceID(unsigned int spaceID) { m_SpaceID = spaceID; }

protected:
    QString m_ExtendedGlobalID;

public:
    // The download listener sets it to the local space's id after reading.
    unsigned int m_SpaceID;

protected:
    AEvent *m_RelatedEvent;
    unsigned char m_BlobFlag;

private:
    AClientMessage &operator=(const AClientMessage &) = delete;
};

// Family bases: no fields, no type id of their own (asked for one they log an
// assertion and answer 0), class version 1.
class CClientMessageFile : public AClientMessage
{
    Q_OBJECT

public:
    explicit CClientMessageFile(QObject *parent = nullptr);
    CClientMessageFile(const QString &globalID, int number, unsigned int spaceID, QObject *parent = nullptr);
    CClientMessageFile(const CClientMessageFile &other);
    ~CClientMessageFile() override;

    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
};

class CClientMessageUser : public AClientMessage
{
public:
    explicit CClientMessageUser(QObject *parent = nullptr);
    CClientMessageUser(const QString &globalID, int number, unsigned int spaceID, QObject *parent = nullptr);
    CClientMessageUser(const CClientMessageUser &other);
    ~CClientMessageUser() override;

    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
};

class CClientMessageSpace : public AClientMessage
{
public:
    explicit CClientMessageSpace(QObject *parent = nullptr);
    CClientMessageSpace(const QString &globalID, int number, unsigned int spaceID, QObject *parent = nullptr);
    CClientMessageSpace(const CClientMessageSpace &other);
    ~CClientMessageSpace() override;

    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
};

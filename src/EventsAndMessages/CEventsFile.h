#pragma once

#include "AEvent.h"

// Base of the file, folder and version events: the ids of the file (or folder, or
// version) and of its parent folder. The local ids have meaning only in this
// device's database and are cleared before the event is uploaded.
class CEventsFile : public AEvent
{
    Q_OBJECT

public:
    explicit CEventsFile(QObject *parent = nullptr);
    CEventsFile(const CEventsFile &other);
    ~CEventsFile() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    // A group class has no type id: throws "groupclass! instantiate subclass!".
    unsigned char getClassTypeID() const override;
    void resetLocalData() override;

    unsigned int getLocalID() const { return m_LocalID; }
    void setLocalID(unsigned int localID);
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(const QString &globalID);
    QString getParentGlobalID() const { return m_ParentGlobalID; }
    void setParentGlobalID(const QString &parentGlobalID) { m_ParentGlobalID = parentGlobalID; }
    unsigned int getLocalParentID() const { return m_LocalParentID; }
    void setLocalParentID(unsigned int localParentID);

protected:
    // The file-event base's values inside a parent group for the event base's type id.
    void writeFileEventGroup(CSerializeXmlFactory &factory) const;

    unsigned int m_LocalID;
    QString m_GlobalID;
    QString m_ParentGlobalID;
    unsigned int m_LocalParentID;
};

#pragma once

#include "CEventsFile.h"

// A file was created. Also the base of most version events.
class CEventFileCreated : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFileCreated(QObject *parent = nullptr);
    CEventFileCreated(const CEventFileCreated &other);
    ~CEventFileCreated() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    // Set on the receiving side once the version's blob is in the archive.
    bool getArchived() const { return m_Archived; }
    void setArchived(bool archived) { m_Archived = archived; }

protected:
    bool m_Archived;
};

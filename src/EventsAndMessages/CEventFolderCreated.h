#pragma once

#include "CEventsFile.h"

// A folder was created; the file-event base's data only.
class CEventFolderCreated : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFolderCreated(QObject *parent = nullptr);
    CEventFolderCreated(const CEventFolderCreated &other);
    ~CEventFolderCreated() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;
};

/*
 * Declares a file event that adds no data and overrides the stream, XML, identity and copy
 * methods.
 */
#pragma once

#include "CEventsFile.h"

// A file's content changed; the file-event base's data only.
class CEventFileModified : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFileModified(QObject *parent = nullptr);
    CEventFileModified(const CEventFileModified &other);
    ~CEventFileModified() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    // The narrower return type lets callers that hold this class use the copy without a cast.
    CEventFileModified *copyEvent() override;
};

#pragma once

#include "CEventsError.h"

// The content of a version could not be handled as usual; a history note.
class CEventBlobError : public CEventsError
{
    Q_OBJECT

public:
    explicit CEventBlobError(QObject *parent = nullptr);
    CEventBlobError(const CEventBlobError &other);
    ~CEventBlobError() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventsError *copyEvent() override;

    unsigned int getLocalID() const { return m_LocalID; }
    void setLocalID(unsigned int localID);
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(const QString &globalID);

protected:
    unsigned int m_LocalID;
    QString m_GlobalID;
};

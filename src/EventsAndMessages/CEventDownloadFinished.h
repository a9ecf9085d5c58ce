#pragma once

#include "AEvent.h"

// The blob of a version is now in the local archive. Stays on this device.
class CEventDownloadFinished : public AEvent
{
public:
    explicit CEventDownloadFinished(QObject *parent = nullptr);
    CEventDownloadFinished(const CEventDownloadFinished &other);
    ~CEventDownloadFinished() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    // The global id of the version whose blob is concerned.
    const QString &getGlobalID() const { return m_GlobalID; }
    void setGlobalID(const QString &globalID) { m_GlobalID = globalID; }

protected:
    QString m_GlobalID;
};

// A version's blob was uploaded; the download-finished form with its own type id.
class CEventUploadFinished : public CEventDownloadFinished
{
public:
    explicit CEventUploadFinished(QObject *parent = nullptr);
    CEventUploadFinished(const CEventUploadFinished &other);
    ~CEventUploadFinished() override;

    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;
};

#pragma once

#include "CEventFileCreated.h"
#include "EventClassHelpers.h"

// The user keeps the current state of a file and dismisses a conflict.
class CEventVersionConflictIgnored : public CEventFileCreated
{
public:
    explicit CEventVersionConflictIgnored(QObject *parent = nullptr);
    CEventVersionConflictIgnored(const CEventVersionConflictIgnored &other);
    ~CEventVersionConflictIgnored() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    QString getRelatedFileGlobalID() const { return m_RelatedFileGlobalID; }
    void setRelatedFileGlobalID(const QString &id) { m_RelatedFileGlobalID = id; }
    unsigned int getRelatedFileLocalID() const { return m_RelatedFileLocalID; }
    void setRelatedFileLocalID(unsigned int id) { m_RelatedFileLocalID = id; }

    QV_VERSION_ID_LISTS(ConflictedVersion)

protected:
    QString m_RelatedFileGlobalID;
    unsigned int m_RelatedFileLocalID;
};

#pragma once

#include "CEventFileCreated.h"
#include "EventClassHelpers.h"

// A new version that resolves a conflict between versions of one file; the
// inherited ids name the new version. Grew in class version 1001 (the conflicted
// lists); an older frame takes the previous-version lists as the conflicted ones.
class CEventVersionCreatedResolvingConflict : public CEventFileCreated
{
public:
    explicit CEventVersionCreatedResolvingConflict(QObject *parent = nullptr);
    CEventVersionCreatedResolvingConflict(const CEventVersionCreatedResolvingConflict &other);
    ~CEventVersionCreatedResolvingConflict() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    QString getRelatedFileGlobalID() const { return m_RelatedFileGlobalID; }
    void setRelatedFileGlobalID(const QString &id) { m_RelatedFileGlobalID = id; }
    unsigned int getRelatedFileLocalID() const { return m_RelatedFileLocalID; }
    void setRelatedFileLocalID(unsigned int id) { m_RelatedFileLocalID = id; }
    QString getClonedVersionGlobalID() const { return m_ClonedVersionGlobalID; }
    void setClonedVersionGlobalID(const QString &id) { m_ClonedVersionGlobalID = id; }
    unsigned int getClonedVersionLocalID() const { return m_ClonedVersionLocalID; }
    void setClonedVersionLocalID(unsigned int id) { m_ClonedVersionLocalID = id; }

    QV_VERSION_ID_LISTS(PrevVersion)
    QV_VERSION_ID_LISTS(ConflictedVersion)

protected:
    QString m_RelatedFileGlobalID;
    unsigned int m_RelatedFileLocalID;
    unsigned int m_ClonedVersionLocalID;
    QString m_ClonedVersionGlobalID;
};

#pragma once

#include "CEventFileCreated.h"
#include "EventClassHelpers.h"

// An older version made current again; the inherited ids name the new current
// version made as a clone of it. Grew in class version 1001 (the previous version);
// an older frame takes the cloned version as the previous one.
class CEventVersionMakeCurrent : public CEventFileCreated
{
    Q_OBJECT

public:
    explicit CEventVersionMakeCurrent(QObject *parent = nullptr);
    CEventVersionMakeCurrent(const CEventVersionMakeCurrent &other);
    ~CEventVersionMakeCurrent() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    QString getRelatedFileGlobalID() const { return m_RelatedFileGlobalID; }
    void setRelatedFileGlobalID(const QString &id) { m_RelatedFileGlobalID = id; }
    unsigned int getRelatedFileLocalID() const { return m_RelatedFileLocalID; }
    void setRelatedFileLocalID(unsigned int id) { m_RelatedFileLocalID = id; }
    QString &getPrevVersionGlobalID() { return m_PrevVersionGlobalID; }
    void setPrevVersionGlobalID(const QString &id) { m_PrevVersionGlobalID = id; }
    unsigned int getPrevVersionLocalID() const { return m_PrevVersionLocalID; }
    void setPrevVersionLocalID(unsigned int id) { m_PrevVersionLocalID = id; }
    QString getClonedVersionGlobalID() const { return m_ClonedVersionGlobalID; }
    void setClonedVersionGlobalID(const QString &id) { m_ClonedVersionGlobalID = id; }
    unsigned int getClonedVersionLocalID() const { return m_ClonedVersionLocalID; }
    void setClonedVersionLocalID(unsigned int id) { m_ClonedVersionLocalID = id; }

    QV_VERSION_ID_LISTS(ConflictedVersion)

protected:
    QString m_RelatedFileGlobalID;
    unsigned int m_RelatedFileLocalID;
    unsigned int m_PrevVersionLocalID;
    QString m_PrevVersionGlobalID;
    unsigned int m_ClonedVersionLocalID;
    QString m_ClonedVersionGlobalID;
};

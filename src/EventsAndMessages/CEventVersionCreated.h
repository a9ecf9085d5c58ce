#pragma once

#include "CEventFileCreated.h"

// A new version of an existing file. The inherited file-event ids name the version
// itself (and its directory); the related file is named by its own fields.
class CEventVersionCreated : public CEventFileCreated
{
public:
    explicit CEventVersionCreated(QObject *parent = nullptr);
    CEventVersionCreated(const CEventVersionCreated &other);
    ~CEventVersionCreated() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    QString getRelatedFileGlobalID() const { return m_RelatedFileGlobalID; }
    void setRelatedFileGlobalID(const QString &id) { m_RelatedFileGlobalID = id; }
    unsigned int getRelatedFileLocalID() const { return m_RelatedFileLocalID; }
    void setRelatedFileLocalID(unsigned int id) { m_RelatedFileLocalID = id; }
    QString getPrevVersionGlobalID() const { return m_PrevVersionGlobalID; }
    void setPrevVersionGlobalID(const QString &id) { m_PrevVersionGlobalID = id; }
    unsigned int getPrevVersionLocalID() const { return m_PrevVersionLocalID; }
    void setPrevVersionLocalID(unsigned int id) { m_PrevVersionLocalID = id; }

protected:
    QString m_RelatedFileGlobalID;
    unsigned int m_RelatedFileLocalID;
    QString m_PrevVersionGlobalID;
    unsigned int m_PrevVersionLocalID;
};

// A new file with its first version. The inherited file-event ids name the file;
// the version is named by the related-version fields.
class CEventFirstFileCreated : public CEventVersionCreated
{
public:
    explicit CEventFirstFileCreated(QObject *parent = nullptr);
    CEventFirstFileCreated(const CEventFirstFileCreated &other);
    ~CEventFirstFileCreated() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    // Clears the related version's local id and, like every file event, the file's
    // own local ids: no local id of this device is uploaded.
    void resetLocalData() override;
    IGuardedEmit *copyEvent() override;

    QString getRelatedVersionGlobalID() const { return m_RelatedVersionGlobalID; }
    void setRelatedVersionGlobalID(const QString &id) { m_RelatedVersionGlobalID = id; }
    unsigned int getRelatedVersionLocalID() const { return m_RelatedVersionLocalID; }
    void setRelatedVersionLocalID(unsigned int id) { m_RelatedVersionLocalID = id; }

protected:
    unsigned int m_RelatedVersionLocalID;
    QString m_RelatedVersionGlobalID;
};

#pragma once

#include "CEventsFile.h"

// A file returns from the trash.
class CEventFileUndeleted : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFileUndeleted(QObject *parent = nullptr);
    CEventFileUndeleted(const CEventFileUndeleted &other);
    ~CEventFileUndeleted() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileUndeleted *copyEvent() override;

    QString getNewPath();
    void setNewPath(const QString &newPath);
    QString getNewName();
    void setNewName(const QString &newName);
    QString getTargetParentGlobalID();
    void setTargetParentGlobalID(const QString &targetParentGlobalID);
    unsigned int getTargetLocalParentID();
    void setTargetLocalParentID(unsigned int targetLocalParentID);

protected:
    QString m_NewPath;
    QString m_NewName;
    QString m_TargetParentGlobalID;
    unsigned int m_TargetLocalParentID;
};

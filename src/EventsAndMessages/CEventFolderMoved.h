#pragma once

#include "CEventsFile.h"

#include <QList>
#include <QStringList>

// A folder moved, with the entries inside it. (No meta-object of its own: code
// tells the moved events apart by class type id.)
class CEventFolderMoved : public CEventsFile
{
public:
    explicit CEventFolderMoved(QObject *parent = nullptr);
    CEventFolderMoved(const CEventFolderMoved &other);
    ~CEventFolderMoved() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFolderMoved *copyEvent() override;

    QString getNewPath();
    void setNewPath(const QString &newPath);
    QList<unsigned int> &getLocalFileIDs() { return m_LocalFileIDs; }
    void addLocalID(unsigned int localID);
    void addLocalIDs(const QList<unsigned int> &localIDs);
    void clearLocalIDs() { m_LocalFileIDs.clear(); }
    QStringList &getGlobalFileIDs() { return m_GlobalFileIDs; }
    void addGlobalID(const QString &globalID);
    void addGlobalIDs(const QStringList &globalIDs);
    QString getTargetParentGlobalID();
    void setTargetParentGlobalID(const QString &targetParentGlobalID);
    unsigned int getTargetLocalParentID();
    void setTargetLocalParentID(unsigned int targetLocalParentID);

protected:
    QString m_NewPath;
    QList<unsigned int> m_LocalFileIDs;
    QStringList m_GlobalFileIDs;
    QString m_TargetParentGlobalID;
    unsigned int m_TargetLocalParentID;
};

// A folder moved and got a new name.
class CEventFolderMovedAndRenamed : public CEventFolderMoved
{
public:
    explicit CEventFolderMovedAndRenamed(QObject *parent = nullptr);
    CEventFolderMovedAndRenamed(const CEventFolderMovedAndRenamed &other);
    ~CEventFolderMovedAndRenamed() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFolderMovedAndRenamed *copyEvent() override;

    QString getNewName();
    void setNewName(const QString &newName);

protected:
    QString m_NewName;
};

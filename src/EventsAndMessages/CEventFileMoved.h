/*
 * Declares two events in one line of descent, so code that takes the first also accepts the
 * second, which adds a name. Data enters through the setters or deSerializeObject and leaves
 * through the getters, serializeObject or the XML form.
 */
#pragma once

#include "CEventsFile.h"

// A file moved to another folder. (No meta-object of its own: code tells the moved
// events apart by class type id.)
class CEventFileMoved : public CEventsFile
{
public:
    explicit CEventFileMoved(QObject *parent = nullptr);
    CEventFileMoved(const CEventFileMoved &other);
    ~CEventFileMoved() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileMoved *copyEvent() override;

    // Returned by value, because the lock is released when the call ends and a reference would be
    // read without it.
    QString getNewPath();
    void setNewPath(const QString &newPath);
    QString getTargetParentGlobalID();
    void setTargetParentGlobalID(const QString &targetParentGlobalID);
    unsigned int getTargetLocalParentID();
    void setTargetLocalParentID(unsigned int targetLocalParentID);

protected:
    QString m_NewPath;
    QString m_TargetParentGlobalID;
    // 0 in a new event until it is set or read from a stream.
    unsigned int m_TargetLocalParentID;
};

// A file moved and got a new name.
class CEventFileMovedAndRenamed : public CEventFileMoved
{
public:
    explicit CEventFileMovedAndRenamed(QObject *parent = nullptr);
    CEventFileMovedAndRenamed(const CEventFileMovedAndRenamed &other);
    ~CEventFileMovedAndRenamed() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    // Nests the base's form in a parent of its own and adds the new name after it.
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileMovedAndRenamed *copyEvent() override;

    QString getNewName();
    void setNewName(const QString &newName);

protected:
    // Comes last on the stream, behind the three fields of the base.
    QString m_NewName;
};

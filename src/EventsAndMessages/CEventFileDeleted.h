#pragma once

#include "CEventsFile.h"

#include <QStringList>

// A file was moved to the trash.
class CEventFileDeleted : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFileDeleted(QObject *parent = nullptr);
    CEventFileDeleted(const CEventFileDeleted &other);
    ~CEventFileDeleted() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileDeleted *copyEvent() override;

    QDateTime getDeleteTimeStamp();
    void setDeleteTimeStamp(const QDateTime &timeStamp);

protected:
    QDateTime m_DeleteTimeStamp;
};

// A file's versions are removed for good. Its binary form leaves out the delete
// time stamp of its base (a read event has a null one); the copy keeps it.
class CEventFileDeletedFinally : public CEventFileDeleted
{
    Q_OBJECT

public:
    explicit CEventFileDeletedFinally(QObject *parent = nullptr);
    CEventFileDeletedFinally(const CEventFileDeletedFinally &other);
    ~CEventFileDeletedFinally() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileDeletedFinally *copyEvent() override;

    // The list itself, without the lock; callers sharing the event guard it.
    QStringList &getGlobalVersionIDs() { return m_GlobalVersionIDs; }
    void addGlobalID(const QString &globalVersionID);
    // Adds each id not held yet; does not empty the list first.
    void setGlobalVersionIDs(const QStringList &globalVersionIDs);

protected:
    QStringList m_GlobalVersionIDs;
};

// The synchroniser removes only this machine's copy of a file; never leaves the machine.
class CEventFileDeletedLocally : public CEventFileDeletedFinally
{
public:
    explicit CEventFileDeletedLocally(QObject *parent = nullptr);
    CEventFileDeletedLocally(const CEventFileDeletedLocally &other);
    ~CEventFileDeletedLocally() override;

    unsigned char getClassTypeID() const override;
    CEventFileDeletedLocally *copyEvent() override;
};

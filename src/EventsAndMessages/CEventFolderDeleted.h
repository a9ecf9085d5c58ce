#pragma once

#include "CEventsFile.h"

#include <QList>
#include <QStringList>

// A folder was moved to the trash, with the entries inside it. The local ids are
// replaced by global ids before upload (the message builder adds the global ids and
// empties the local list).
class CEventFolderDeleted : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFolderDeleted(QObject *parent = nullptr);
    CEventFolderDeleted(const CEventFolderDeleted &other);
    ~CEventFolderDeleted() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFolderDeleted *copyEvent() override;

    // Lists themselves, without the lock; callers sharing the event guard them.
    QList<unsigned int> &getLocalFileIDs() { return m_LocalFileIDs; }
    void addLocalID(unsigned int localID);
    void addLocalIDs(const QList<unsigned int> &localIDs);
    void clearLocalIDs() { m_LocalFileIDs.clear(); }
    QStringList &getGlobalFileIDs() { return m_GlobalFileIDs; }
    void addGlobalID(const QString &globalID);
    void addGlobalIDs(const QStringList &globalIDs);
    QDateTime getDeleteTimeStamp() const { return m_DeleteTimeStamp; }
    void setDeleteTimeStamp(const QDateTime &timeStamp) { m_DeleteTimeStamp = timeStamp; }

protected:
    QList<unsigned int> m_LocalFileIDs;
    QStringList m_GlobalFileIDs;
    QDateTime m_DeleteTimeStamp;
};

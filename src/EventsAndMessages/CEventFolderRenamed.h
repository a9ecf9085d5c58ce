#pragma once

#include "CEventsFile.h"

#include <QList>
#include <QStringList>

// A folder got a new name. The id lists of the entries inside live only in memory:
// the binary form, the XML and a copy carry the new name alone.
class CEventFolderRenamed : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFolderRenamed(QObject *parent = nullptr);
    CEventFolderRenamed(const CEventFolderRenamed &other);
    ~CEventFolderRenamed() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFolderRenamed *copyEvent() override;

    QString getNewFileName();
    void setNewFileName(const QString &newFileName);
    QList<unsigned int> &getLocalFileIDs() { return m_LocalFileIDs; }
    void addLocalID(unsigned int localID);
    void addLocalIDs(const QList<unsigned int> &localIDs);
    void clearLocalIDs() { m_LocalFileIDs.clear(); }
    QStringList &getGlobalFileIDs() { return m_GlobalFileIDs; }
    void addGlobalID(const QString &globalID);
    void addGlobalIDs(const QStringList &globalIDs);

protected:
    QString m_NewFileName;
    QList<unsigned int> m_LocalFileIDs;
    QStringList m_GlobalFileIDs;
};

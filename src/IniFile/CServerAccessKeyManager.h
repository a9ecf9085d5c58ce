#pragma once

#include "CServerAccessKeyFile.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

// Process-wide index of the key files in the user's two key folders: the
// local keys (the user's own depots) by file name and global depot id, and
// the remote keys (single spaces on other members' depots) by file name and
// global space id. It does not watch the folders: users reload before reading.
// Every getter hands out copies, which carry no crypt credentials.
class CServerAccessKeyManager : public CSingleton<CServerAccessKeyManager>
{
public:
    CServerAccessKeyManager();
    ~CServerAccessKeyManager() override;

    CServerAccessKeyManager(const CServerAccessKeyManager &) = delete;
    CServerAccessKeyManager &operator=(const CServerAccessKeyManager &) = delete;

    // Reloads both folders; true when both halves loaded completely.
    bool loadFiles();

    bool getLocalFiles(QMap<QString, CServerAccessKeyFile> &files);
    bool getRemoteFiles(QMap<QString, CServerAccessKeyFile> &files);
    bool getLocalFileByGlobalDepotID(const QByteArray &globalDepotID, CServerAccessKeyFile &file);
    bool getRemoteFileByGlobalSpaceID(const QByteArray &globalSpaceID, CServerAccessKeyFile &file);

protected:
    // One half, under the lock taken by loadFiles().
    bool loadFiles(bool local);

private:
    QMutex m_Mutex;
    QList<CServerAccessKeyFile> m_ServerAccessKeyFiles;
    QList<CServerAccessKeyFile> m_RemoteServerAccessKeyFiles;
    QMap<QString, int> m_ServerAccessKeyFileNames;
    QMap<QString, int> m_RemoteServerAccessKeyFileNames;
    QMap<QByteArray, int> m_ServerAccessKeyGlobalDepotIDs;
    QMap<QByteArray, int> m_RemoteServerAccessKeyGlobalSpaceIDs;
};

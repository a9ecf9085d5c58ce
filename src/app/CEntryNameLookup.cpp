#include "app/CEntryNameLookup.h"

#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "threading/CBasicThread.h"

#include <QByteArray>
#include <QDateTime>

CEntryNameLookup::CEntryNameLookup(const QString &dataBaseName)
    : m_DataBaseName(dataBaseName)
{
}

CEntryNameLookup::CEntryNameLookup(CDBFileSystemAPI *dataBase, std::unique_ptr<CFSOperations> fileSystem)
    : m_DataBase(dataBase)
    , m_FileSystem(std::move(fileSystem))
{
}

CEntryNameLookup::~CEntryNameLookup() = default;

CDBFileSystemAPI *CEntryNameLookup::dataBase()
{
    if (!m_DataBase) {
        m_OwnDataBase = std::make_unique<CDBFileSystemAPI>(
            QStringLiteral("%1_%2")
                .arg(QString::fromLatin1(CBasicThread::getCurrentThreadName()))
                .arg(CBasicThread::getCurrentThreadId()),
            m_DataBaseName);
        m_OwnDataBase->initialize();
        m_DataBase = m_OwnDataBase.get();
    }
    return m_DataBase;
}

CFSOperations *CEntryNameLookup::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = std::make_unique<CFSOperations>();
    return m_FileSystem.get();
}

bool CEntryNameLookup::entryByID(quint32 spaceID, quint32 fileID, QString &path, QString &name)
{
    QByteArray creatorID;
    QDateTime created;
    QByteArray globalID;
    unsigned int currentVersionID = 0;
    unsigned int currentVersionInFSID = 0;
    return dataBase()->getFileEntryInfoByID(spaceID, fileID, path, name, creatorID, created, globalID,
        currentVersionID, currentVersionInFSID, false);
}

bool CEntryNameLookup::storedEntry(
    quint32 spaceID, const QString &folder, const QString &name, bool &isDirectory)
{
    unsigned int id = 0;
    return dataBase()->pathExists(spaceID, folder, name, id, isDirectory, false);
}

bool CEntryNameLookup::storedFolder(quint32 spaceID, const QString &folder, const QString &name)
{
    unsigned int id = 0;
    return dataBase()->directoryExists(spaceID, folder, name, id, false);
}

bool CEntryNameLookup::storedFile(quint32 spaceID, const QString &folder, const QString &name)
{
    unsigned int id = 0;
    return dataBase()->fileExists(spaceID, folder, name, id, false);
}

bool CEntryNameLookup::folderOnDisk(const QString &path)
{
    return fileSystem()->directoryExists(path);
}

bool CEntryNameLookup::fileOnDisk(const QString &path)
{
    return fileSystem()->fileExists(path);
}

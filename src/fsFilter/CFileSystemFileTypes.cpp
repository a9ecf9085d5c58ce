#include "CFileSystemFileTypes.h"

#include "CFSFileTypesFile.h"
#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"

#include <QReadLocker>
#include <QWriteLocker>

CFileSystemFileTypes::CFileSystemFileTypes()
    : m_FileTypes(nullptr)
{
    initialize();
}

CFileSystemFileTypes::CFileSystemFileTypes(const QString &fileName)
    : m_FileName(fileName)
    , m_FileTypes(nullptr)
{
    initialize();
}

CFileSystemFileTypes::~CFileSystemFileTypes()
{
    finalize();
}

bool CFileSystemFileTypes::initialize()
{
    // The program's read-only files, never the current working folder.
    const QString fileName
        = m_FileName.isEmpty() ? QV2GlobalData()->getDefaultFsFileTypesFile(true) : m_FileName;
    CFSFileTypesFile file(fileName);
    CFSFileTypes *loaded = file.load() ? file.getFileTypes() : nullptr;
    QWriteLocker locker(&m_Lock);
    delete m_FileTypes;
    m_FileTypes = loaded;
    if (!m_FileTypes) {
        QV_LOG_CRITICAL << "failed to load default file types file ...";
        return false;
    }
    return true;
}

void CFileSystemFileTypes::finalize()
{
    QWriteLocker locker(&m_Lock);
    delete m_FileTypes;
    m_FileTypes = nullptr;
}

bool CFileSystemFileTypes::isLoaded() const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes != nullptr;
}

bool CFileSystemFileTypes::getApplicationGroups(QList<QString> &groups) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->getApplicationGroups(groups);
}

bool CFileSystemFileTypes::getApplicationsByGroup(const QString &group, QList<QString> &applications) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->getApplicationsByGroup(group, applications);
}

bool CFileSystemFileTypes::getGroupByApplication(const QString &application, QString &group) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->getGroupByApplication(application, group);
}

bool CFileSystemFileTypes::getApplications(QList<QString> &applications) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->getApplications(applications);
}

bool CFileSystemFileTypes::getFileTypes(const QString &application, QStringList &fileTypes) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->getFileTypes(application, fileTypes);
}

bool CFileSystemFileTypes::fileTypesExists(const QString &application) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->fileTypesExists(application);
}

bool CFileSystemFileTypes::applicationGroupExists(const QString &group) const
{
    QReadLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->applicationGroupExists(group);
}

void CFileSystemFileTypes::setFileTypes(const QString &application, const QStringList &fileTypes)
{
    QWriteLocker locker(&m_Lock);
    if (m_FileTypes)
        m_FileTypes->setFileTypes(application, fileTypes);
}

bool CFileSystemFileTypes::addFileTypes(const QString &application, const QStringList &fileTypes)
{
    QWriteLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->addFileTypes(application, fileTypes);
}

bool CFileSystemFileTypes::removeFileTypes(const QString &application)
{
    QWriteLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->removeFileTypes(application);
}

void CFileSystemFileTypes::setFileTypes(
    const QString &group, const QString &application, const QStringList &fileTypes)
{
    // One critical section: other users see the group and the list change together.
    QWriteLocker locker(&m_Lock);
    if (m_FileTypes)
        m_FileTypes->setFileTypes(group, application, fileTypes);
}

bool CFileSystemFileTypes::addFileTypes(
    const QString &group, const QString &application, const QStringList &fileTypes)
{
    QWriteLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->addFileTypes(group, application, fileTypes);
}

bool CFileSystemFileTypes::removeFileTypesByGroup(const QString &group)
{
    QWriteLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->removeFileTypesByGroup(group);
}

void CFileSystemFileTypes::setAppGroup(const QString &application, const QString &group)
{
    QWriteLocker locker(&m_Lock);
    if (m_FileTypes)
        m_FileTypes->setAppGroup(application, group);
}

bool CFileSystemFileTypes::removeAppGroup(const QString &group)
{
    QWriteLocker locker(&m_Lock);
    return m_FileTypes && m_FileTypes->removeAppGroup(group);
}

#include "app/CSpaceAccessFiles.h"

#include "spaceFacts/CPSSManager.h"

std::unique_ptr<CPSSFile> CSpaceAccessFiles::read(const QString &path)
{
    return std::unique_ptr<CPSSFile>(CPSSFile::readFromFile(path));
}

std::unique_ptr<CPSSFile> CSpaceAccessFiles::newRecord(const QString &path)
{
    return std::unique_ptr<CPSSFile>(CPSSFile::newRecord(path));
}

bool CSpaceAccessFiles::save(CPSSFile &file)
{
    return file.saveToFile();
}

bool CSpaceAccessFiles::isOwn(const QString &path) const
{
    return CPSSManager::isOwnAccessFile(path);
}

QString CSpaceAccessFiles::ownCopyOf(const QString &path)
{
    return CPSSManager::ownCopyOf(path);
}

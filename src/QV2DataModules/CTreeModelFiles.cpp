#include "CTreeModelFiles.h"

#include "threading/LogMessageTemplate.h"

CTreeModelFiles::CTreeModelFiles(QObject *parent)
    : QStandardItemModel(parent)
{
}

CTreeModelFiles::~CTreeModelFiles() = default;

void CTreeModelFiles::onShowInFileSystem(quint32 spaceID, quint32 fileID, bool isVersion)
{
    QV_LOG_DEBUG << "show in file system not available yet: space" << spaceID << "file" << fileID
                 << isVersion;
}

void CTreeModelFiles::onRefresh(quint32 spaceID)
{
    QV_LOG_DEBUG << "file tree refresh not available yet: space" << spaceID;
}

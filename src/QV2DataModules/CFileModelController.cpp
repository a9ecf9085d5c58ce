#include "CFileModelController.h"

#include "CTreeModelFiles.h"
#include "threading/LogMessageTemplate.h"

#include <QSortFilterProxyModel>

CFileModelController::CFileModelController(QObject *parent)
    : QObject(parent)
    , m_Model(nullptr)
    , m_Proxy(nullptr)
{
}

CFileModelController::~CFileModelController()
{
    finalize();
}

void CFileModelController::finalize()
{
    delete m_Proxy;
    m_Proxy = nullptr;
    delete m_Model;
    m_Model = nullptr;
}

void CFileModelController::onInitModel()
{
    if (!m_Model)
        m_Model = new CTreeModelFiles;
    if (!m_Proxy) {
        m_Proxy = new QSortFilterProxyModel;
        m_Proxy->setSourceModel(m_Model);
        m_Proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
        m_Proxy->setFilterFixedString(m_Pattern);
    }
    QV_LOG_DEBUG << "file tree filled: not available yet, the tree stays empty";
}

void CFileModelController::setProxyPattern(QString pattern)
{
    m_Pattern = pattern;
    if (m_Proxy)
        m_Proxy->setFilterFixedString(pattern);
}

QString CFileModelController::getProxyPattern() const
{
    return m_Pattern;
}

void CFileModelController::onUpdateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "space update not available yet:" << spaceID;
}

void CFileModelController::onSpaceAdded(quint32 spaceID)
{
    QV_LOG_DEBUG << "space added not available yet:" << spaceID;
}

void CFileModelController::onSpaceDeleted(quint32 spaceID)
{
    QV_LOG_DEBUG << "space deleted not available yet:" << spaceID;
}

void CFileModelController::onRefreshDBPathInfo(quint32 spaceID, QString path)
{
    QV_LOG_DEBUG << "path refresh not available yet:" << spaceID << path;
}

void CFileModelController::onRefreshTrashedFiles(quint32 spaceID, int trashedFiles, quint64 trashedFileSize)
{
    QV_LOG_DEBUG << "trash refresh not available yet:" << spaceID << trashedFiles << trashedFileSize;
}

void CFileModelController::onSendSpaceEMail()
{
    QV_LOG_DEBUG << "space e-mail not available yet";
}

void CFileModelController::onPublishVersion()
{
    QV_LOG_DEBUG << "publish version not available yet";
}

void CFileModelController::onShowVersionDetails()
{
    QV_LOG_DEBUG << "version details not available yet";
}

void CFileModelController::onTreeViewKeyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    QV_LOG_DEBUG << "files tree clipboard not available yet:" << key << int(modifiers);
    m_LastKey = key;
    m_LastModifiers = modifiers;
    handled = false;
}

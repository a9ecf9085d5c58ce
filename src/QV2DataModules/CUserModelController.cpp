#include "CUserModelController.h"

#include "threading/LogMessageTemplate.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

CUserModelController::CUserModelController(QObject *parent)
    : QObject(parent)
    , m_Model(nullptr)
    , m_Proxy(nullptr)
{
}

CUserModelController::~CUserModelController()
{
    finalize();
}

void CUserModelController::finalize()
{
    delete m_Proxy;
    m_Proxy = nullptr;
    delete m_Model;
    m_Model = nullptr;
}

void CUserModelController::onInitModel()
{
    if (!m_Model)
        m_Model = new QStandardItemModel;
    if (!m_Proxy) {
        m_Proxy = new QSortFilterProxyModel;
        m_Proxy->setSourceModel(m_Model);
        m_Proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
        m_Proxy->setFilterFixedString(m_Pattern);
    }
    QV_LOG_DEBUG << "members model filled: not available yet, the model stays empty";
}

void CUserModelController::setProxyPattern(QString pattern)
{
    m_Pattern = pattern;
    if (m_Proxy)
        m_Proxy->setFilterFixedString(pattern);
}

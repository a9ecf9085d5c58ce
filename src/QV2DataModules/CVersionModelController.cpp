#include "CVersionModelController.h"

#include "threading/LogMessageTemplate.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>

CVersionModelController::CVersionModelController(QObject *parent)
    : QObject(parent)
    , m_Model(new QStandardItemModel(this))
    , m_Selection(new QItemSelectionModel(m_Model, this))
{
}

CVersionModelController::~CVersionModelController() = default;

void CVersionModelController::onUpdateVersionsByPath(quint32 spaceID, QString path)
{
    QV_LOG_DEBUG << "version list not available yet:" << spaceID << path;
}

void CVersionModelController::getVersionsForFile(quint32 fileID, quint32 spaceID)
{
    QV_LOG_DEBUG << "version list not available yet:" << spaceID << fileID;
    m_ShownFileID = fileID;
    m_ShownSpaceID = spaceID;
}

#include "CHistoryModel.h"

CHistoryModel::CHistoryModel(QObject *parent)
    : QStandardItemModel(parent)
{
}

CHistoryModel::~CHistoryModel() = default;

quint32 CHistoryModel::getMessageCount() const
{
    QMutexLocker locker(&m_Mutex);
    return quint32(rowCount());
}

void CHistoryModel::onSendMessageCount()
{
    QMutexLocker locker(&m_Mutex);
    emit doMessageCountChanged(quint32(rowCount()));
}

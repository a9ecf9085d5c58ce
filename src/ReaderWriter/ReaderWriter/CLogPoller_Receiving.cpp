#include "CLogPoller.h"

void CLogPoller::onNewMessage(quint32 spaceID, QString file, quint64 messageSize, QByteArray globalID)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(file);
    Q_UNUSED(messageSize);
    Q_UNUSED(globalID);
}

void CLogPoller::onChangeLogPage(quint64 spaceID)
{
    Q_UNUSED(spaceID);
}

void CLogPoller::onCorrectRestoreID(quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    m_ServerList.setError(quint32(spaceID));
    emit doLogCorrectRestoreID(spaceID, restoreID, logNumber, logPosition);
}

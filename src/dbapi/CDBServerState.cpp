#include "CDBServerState.h"

#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QThread>

CDBServerState *CDBServerState::instance()
{
    static CDBServerState *const s_Instance = new CDBServerState;
    return s_Instance;
}

CDBServerState::CDBServerState()
{
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

void CDBServerState::noteUnreachable(const QString &connectionName, const QString &why)
{
    if (m_Unreachable.exchange(true))
        return;
    QV_LOG_WARNING << "the database server does not answer:" << connectionName << why;
    emit doServerUnreachable();
}

void CDBServerState::noteAnswering()
{
    if (!m_Unreachable.load() || !m_Unreachable.exchange(false))
        return;
    ++m_Answers;
    QV_LOG_WARNING << "the database server answers again";
    emit doServerAnswering();
}

void CDBServerState::setDown(bool down)
{
    if (m_Down.exchange(down) == down)
        return;
    if (down)
        emit doServerDown();
    else
        emit doServerBack();
}

void CDBServerState::resetForTests()
{
    m_Unreachable = false;
    m_Down = false;
}

/*
 * Stores each accepted packet as its own heap copy, which passes to the caller of getFirstData()
 * or is deleted by clear(), also on destruction.
 */
#include "CByteArrayScheduler.h"

#include "threading/LogMessageTemplate.h"

CByteArrayScheduler::CByteArrayScheduler(quint32 limit, QObject *parent)
    : QObject(parent)
    , m_Limit(limit)
{
}

CByteArrayScheduler::~CByteArrayScheduler()
{
    clear();
}

void CByteArrayScheduler::clear()
{
    QV_LOG_DEBUG << "";
    qDeleteAll(m_Queue);
    m_Queue.clear();
}

void CByteArrayScheduler::shedule(QByteArray in)
{
    // The limit counts packets, not bytes: with a limit of 2, a third is refused until one is
    // taken.
    if (quint32(m_Queue.size()) >= m_Limit) {
        // The packet text may be anything a peer sent; only its size is logged.
        QV_LOG_WARNING << "overflow. unable to schedule:" << in.size() << "bytes";
        emit overflow();
        return;
    }
    auto *copy = new QByteArray(in);
    m_Queue.append(copy);
    emit dataAvailable(copy->size());
}

QByteArray *CByteArrayScheduler::getFirstData()
{
    if (m_Queue.isEmpty()) {
        QV_LOG_WARNING << "nothing stored";
        return nullptr;
    }
    return m_Queue.takeFirst();
}

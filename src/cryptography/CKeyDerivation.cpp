#include "CKeyDerivation.h"

#include "threading/LogMessageTemplate.h"

#include <QThread>

// What the thread hands back: written by it before it ends, read here after its end.
struct CKeyDerivation::TResult
{
    bool derived = false;
    CPassPhraseSeal::TKey key;
};

CKeyDerivation::CKeyDerivation(QObject *parent, TDeriver deriver)
    : QObject(parent)
    , m_Deriver(std::move(deriver))
{
}

CKeyDerivation::~CKeyDerivation()
{
    if (m_Thread) {
        // Bounded by one derivation: the reader takes no more rounds than about twice its own.
        m_Thread->wait();
        delete m_Thread;
        m_Thread = nullptr;
    }
}

void CKeyDerivation::setDeriver(TDeriver deriver)
{
    m_Deriver = std::move(deriver);
}

bool CKeyDerivation::start(const QString &passPhrase, const QByteArray &salt, quint32 iterations)
{
    if (m_Thread)
        return false;
    m_Key.wipe();
    m_Result = std::make_shared<TResult>();
    const std::shared_ptr<TResult> result = m_Result;
    const TDeriver deriver = m_Deriver ? m_Deriver : TDeriver(&CPassPhraseSeal::deriveKey);
    m_Thread = QThread::create([result, deriver, passPhrase, salt, iterations]() {
        result->derived = deriver(passPhrase, salt, iterations, result->key);
    });
    m_Thread->setObjectName(QStringLiteral("keyDerivation"));
    // The thread's end is told to this object's thread through its event queue.
    if (!connect(
            m_Thread, &QThread::finished, this, &CKeyDerivation::onThreadFinished, Qt::QueuedConnection)) {
        QV_LOG_CRITICAL << "the key derivation's end cannot be connected";
        delete m_Thread;
        m_Thread = nullptr;
        return false;
    }
    m_Thread->start();
    return true;
}

void CKeyDerivation::onThreadFinished()
{
    if (!m_Thread)
        return;
    m_Thread->wait();
    delete m_Thread;
    m_Thread = nullptr;
    const std::shared_ptr<TResult> result = std::move(m_Result);
    const bool derived = result && result->derived && result->key.isValid();
    if (derived)
        m_Key = result->key;
    if (result)
        result->key.wipe();
    emit finished(derived);
}

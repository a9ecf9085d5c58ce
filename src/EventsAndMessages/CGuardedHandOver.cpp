#include "CGuardedHandOver.h"

#include <QMutexLocker>
#include <QSet>

namespace {

// Live link counters per sender and signal. A sender's entries go when it is
// destroyed, so a new object at the same address starts afresh.
struct LinkRegistry
{
    QMutex mutex;
    QHash<const QObject *, QHash<int, std::weak_ptr<void>>> counters;
    QSet<const QObject *> watched;
};

LinkRegistry &registry()
{
    static LinkRegistry r;
    return r;
}

// QObject::receivers is protected; its address taken through a subclass is a
// plain pointer to a member of QObject.
class ReceiversAccess : public QObject
{
public:
    static int count(const QObject *object, const char *signal)
    {
        return (object->*(&ReceiversAccess::receivers))(signal);
    }
};

} // namespace

CGuardedHandOver::CLedger::CLedger(std::shared_ptr<CLinkCounter> counter)
    : m_Counter(std::move(counter))
{
    m_Counter->m_Links.ref();
}

CGuardedHandOver::CLedger::~CLedger()
{
    m_Counter->m_Links.deref();
    // Shares of deliveries that never happened (the receiver went away first).
    QHash<IGuardedEmit *, int> pending;
    {
        QMutexLocker lock(&m_Mutex);
        pending.swap(m_Pending);
    }
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        for (int i = 0; i < it.value(); ++i)
            IGuardedEmit::deleteEvent(it.key());
}

void CGuardedHandOver::CLedger::grant(IGuardedEmit *object)
{
    object->onEmitting(1);
    QMutexLocker lock(&m_Mutex);
    ++m_Pending[object];
}

bool CGuardedHandOver::CLedger::take(IGuardedEmit *object)
{
    QMutexLocker lock(&m_Mutex);
    auto it = m_Pending.find(object);
    if (it == m_Pending.end())
        return false;
    if (--it.value() == 0)
        m_Pending.erase(it);
    return true;
}

std::shared_ptr<CGuardedHandOver::CLinkCounter> CGuardedHandOver::acquireCounter(
    QObject *sender, int signalIndex)
{
    LinkRegistry &r = registry();
    std::shared_ptr<CLinkCounter> counter;
    bool watch = false;
    {
        QMutexLocker lock(&r.mutex);
        std::weak_ptr<void> &slot = r.counters[sender][signalIndex];
        counter = std::static_pointer_cast<CLinkCounter>(slot.lock());
        if (!counter) {
            counter = std::make_shared<CLinkCounter>();
            slot = counter;
        }
        if (!r.watched.contains(sender)) {
            r.watched.insert(sender);
            watch = true;
        }
    }
    if (watch) {
        QObject::connect(sender, &QObject::destroyed, [sender]() {
            LinkRegistry &reg = registry();
            QMutexLocker lock(&reg.mutex);
            reg.counters.remove(sender);
            reg.watched.remove(sender);
        });
    }
    return counter;
}

int CGuardedHandOver::guardedLinks(const QObject *sender, int signalIndex)
{
    LinkRegistry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto senderIt = r.counters.constFind(sender);
    if (senderIt == r.counters.constEnd())
        return 0;
    auto it = senderIt->constFind(signalIndex);
    if (it == senderIt->constEnd())
        return 0;
    std::shared_ptr<CLinkCounter> counter = std::static_pointer_cast<CLinkCounter>(it->lock());
    return counter ? counter->m_Links.loadAcquire() : 0;
}

int CGuardedHandOver::plainReceivers(const QObject *sender, const QMetaMethod &signal)
{
    if (!signal.isValid())
        return 0;
    const QByteArray signature = QByteArray("2") + signal.methodSignature();
    const int all = ReceiversAccess::count(sender, signature.constData());
    // Each guarded link is two connections: the share it takes and the delivery.
    const int plain = all - 2 * guardedLinks(sender, signal.methodIndex());
    return plain > 0 ? plain : 0;
}

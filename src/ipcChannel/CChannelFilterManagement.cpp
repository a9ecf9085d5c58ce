/*
 * Keeps one channel's chain of packet filters and runs packets through it, forwards with filter
 * and backwards with defilter. The filter objects belong to a process-wide table filled on first
 * request, so a chain holds plain pointers and deletes nothing. Adding and removing take the
 * chain's own lock first and the table's lock inside it, an order that new code has to keep.
 */
#include "CChannelFilterManagement.h"

#include "CChannelFilters.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>
#include <algorithm>
#include <functional>

QMap<IChannelFilterInterface::TChannelFilterType, IChannelFilterInterface *>
    CChannelFilterManagement::s_Prototypes;
QMutex CChannelFilterManagement::s_Mutex;

namespace {
// The shared filters serve every chain until the process ends; they go with it.
struct CSharedFilterRelease
{
    ~CSharedFilterRelease();
} s_SharedFilterRelease;
} // namespace

CSharedFilterRelease::~CSharedFilterRelease()
{
    // The releasing object is defined after the table and its mutex, so it is destroyed before
    // them and both still exist here.
    CChannelFilterManagement::releaseSharedFilters();
}

void CChannelFilterManagement::releaseSharedFilters()
{
    QMutexLocker locker(&s_Mutex);
    for (IChannelFilterInterface *shared : qAsConst(s_Prototypes))
        delete shared;
    s_Prototypes.clear();
}

CChannelFilterManagement::CChannelFilterManagement() { }

CChannelFilterManagement::~CChannelFilterManagement() { }

bool CChannelFilterManagement::initialize()
{
    return true;
}

void CChannelFilterManagement::finalize()
{
    removeAllFilter();
}

// The lookup and the creation share one lock, so two threads asking at once get the same object. A
// type other than Base64 gets a pass-through filter, stored under the type asked for.
IChannelFilterInterface *CChannelFilterManagement::getFilter(IChannelFilterInterface::TChannelFilterType type)
{
    QMutexLocker locker(&s_Mutex);
    IChannelFilterInterface *shared = s_Prototypes.value(type, nullptr);
    if (shared)
        return shared;
    if (type == IChannelFilterInterface::eBase64Filter)
        shared = new CBase64ChannelFilter();
    else
        shared = new CNullChannelFilter();
    s_Prototypes.insert(type, shared);
    return shared;
}

bool CChannelFilterManagement::addFilter(IChannelFilterInterface::TChannelFilterType type)
{
    QMutexLocker locker(&m_Mutex);
    IChannelFilterInterface *shared = getFilter(type);
    if (!shared) {
        QV_LOG_WARNING << "unknown filtertype" << type << "ignoring.";
        return false;
    }
    // A type added twice stands in the chain twice: with Base64, 3 bytes become 4 and then 8.
    m_Filters.append(shared);
    QV_LOG_DEBUG << "new Filter List: " << m_Filters;
    // A fixed order, whatever the order of the calls.
    std::sort(m_Filters.begin(), m_Filters.end(), std::less<IChannelFilterInterface *>());
    QV_LOG_DEBUG << "new Filter List (sorted): " << m_Filters;
    return true;
}

bool CChannelFilterManagement::removeFilter(IChannelFilterInterface::TChannelFilterType type)
{
    QMutexLocker locker(&m_Mutex);
    IChannelFilterInterface *shared = getFilter(type);
    if (m_Filters.contains(shared)) {
        QV_LOG_DEBUG << "removing filter" << shared;
        // Takes out every entry of this filter, also when it was added more than once; the shared
        // object lives on.
        m_Filters.removeAll(shared);
        return true;
    }
    QV_LOG_WARNING << "cannot remove filter" << shared;
    return false;
}

bool CChannelFilterManagement::removeAllFilter()
{
    QMutexLocker locker(&m_Mutex);
    m_Filters.clear();
    return true;
}

int CChannelFilterManagement::filterCount() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Filters.size();
}

QByteArray CChannelFilterManagement::filter(const QByteArray &data) const
{
    QByteArray current = data;
    for (const IChannelFilterInterface *f : m_Filters) {
        QV_LOG_DEBUG << "Before filter(hex)" << current.toHex();
        current = f->filter(current);
    }
    return current;
}

QByteArray CChannelFilterManagement::defilter(const QByteArray &data) const
{
    QByteArray current = data;
    // The filter applied last has to be undone first: if sending ran Base64 second, receiving
    // decodes it before the other filter sees the data.
    for (int i = m_Filters.size() - 1; i >= 0; --i) {
        QV_LOG_DEBUG << "Before defilter(hex)" << current.toHex();
        current = m_Filters.at(i)->defilter(current);
    }
    return current;
}

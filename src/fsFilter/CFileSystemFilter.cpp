#include "CFileSystemFilter.h"

#include "CFSFilterConfig.h"
#include "CFSFilterFile.h"
#include "CFSPlatformFilter.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CFileSystemFilter::CFileSystemFilter()
    : QObject(nullptr)
    , m_DefaultFilter(nullptr)
{
    initialize();
}

CFileSystemFilter::CFileSystemFilter(const QString &defaultFilterFile)
    : QObject(nullptr)
    , m_DefaultFilterFile(defaultFilterFile)
    , m_DefaultFilter(nullptr)
{
    initialize();
}

CFileSystemFilter::~CFileSystemFilter()
{
    finalize();
}

QObject *CFileSystemFilter::getIFSFilterInfoConsumer() const
{
    return const_cast<CFileSystemFilter *>(this);
}

QObject *CFileSystemFilter::getIFSFilterInfoProducer() const
{
    return const_cast<CFileSystemFilter *>(this);
}

bool CFileSystemFilter::initialize()
{
    return loadDefaultFilter();
}

void CFileSystemFilter::finalize()
{
    // Runs when no module uses the filters any more.
    delete m_DefaultFilter;
    m_DefaultFilter = nullptr;
    qDeleteAll(m_SpaceFilters);
    m_SpaceFilters.clear();
    qDeleteAll(m_RetiredFilters);
    m_RetiredFilters.clear();
}

bool CFileSystemFilter::wire(CFSFilter *filter)
{
    CFSPlatformFilter *platformFilter = dynamic_cast<CFSPlatformFilter *>(filter);
    if (!platformFilter)
        return true;
    return platformFilter->registerIFSFilterInfoConsumer(this);
}

void CFileSystemFilter::unwire(CFSFilter *filter)
{
    CFSPlatformFilter *platformFilter = dynamic_cast<CFSPlatformFilter *>(filter);
    if (platformFilter)
        platformFilter->unregisterIFSFilterInfoConsumer(this);
}

CFSFilter *CFileSystemFilter::newDefaultFilter()
{
    CFSFilter *filter = new CFSPlatformFilter(CFSFilterTypes::FilterNone);
    filter->freezeSpaceIdentity();
    return filter;
}

bool CFileSystemFilter::loadDefaultFilter()
{
    const QString fileName = m_DefaultFilterFile.isEmpty()
        ? CSingleton<CFSFilterConfig>::instance()->getDefaultFilterFile(true)
        : m_DefaultFilterFile;

    CFSFilterFile file(fileName);
    const bool loaded = file.load();
    if (!loaded) {
        QV_LOG_CRITICAL << "failed to load default filter file ...";
    }

    bool wired = false;
    {
        QMutexLocker locker(&m_DefaultFilterMutex);
        CFSFilter *filter = file.getFilter();
        if (!filter)
            filter = new CFSPlatformFilter(CFSFilterTypes::FilterNone);
        filter->freezeSpaceIdentity();
        if (m_DefaultFilter) {
            // Workers may hold the old one: it takes the new content in place.
            *m_DefaultFilter = *filter;
            delete filter;
            wired = true;
        } else {
            m_DefaultFilter = filter;
            wired = wire(m_DefaultFilter);
        }
    }
    return loaded && wired;
}

CFSFilter *CFileSystemFilter::getDefaultFilter()
{
    QMutexLocker locker(&m_DefaultFilterMutex);
    if (!m_DefaultFilter) {
        m_DefaultFilter = newDefaultFilter();
        wire(m_DefaultFilter);
    }
    return m_DefaultFilter;
}

bool CFileSystemFilter::addSpaceFilter(quint32 spaceID, CFSFilter *filter)
{
    bool taken = false;
    const bool added = storeSpaceFilter(spaceID, filter, taken);
    if (filter)
        emit spaceFilterChanged(spaceID);
    return added;
}

bool CFileSystemFilter::storeSpaceFilter(quint32 spaceID, CFSFilter *filter, bool &taken)
{
    taken = false;
    if (!filter)
        return false;
    QMutexLocker locker(&m_SpaceFilterMutex);
    const auto it = m_SpaceFilters.constFind(spaceID);
    if (it == m_SpaceFilters.constEnd()) {
        // The table owns the filter from now on, also when the wiring fails.
        const bool wired = wire(filter);
        m_SpaceFilters.insert(spaceID, filter);
        taken = true;
        return wired;
    }
    QV_LOG_DEBUG << "replacing filter for spaceID" << spaceID;
    // Modules holding the stored filter see the new lists at once.
    if (it.value() != filter)
        *it.value() = *filter;
    else
        taken = true;
    return true;
}

bool CFileSystemFilter::loadSpaceFilter(quint32 spaceID, const QString &spaceRootPath)
{
    CFSFilter *filter = new CFSPlatformFilter(*getDefaultFilter());
    filter->setSpaceID(spaceID);
    filter->setSpacePath(spaceRootPath);

    bool taken = false;
    const bool added = storeSpaceFilter(spaceID, filter, taken);
    if (!taken)
        delete filter;
    // Announced with the table unlocked: a receiver in this thread looks the filter up at once.
    emit spaceFilterChanged(spaceID);
    if (!added) {
        QV_LOG_CRITICAL << "failed to add space filter for spaceID" << spaceID;
        return false;
    }
    return true;
}

CFSFilter *CFileSystemFilter::getSpaceFilter(quint32 spaceID)
{
    QMutexLocker locker(&m_SpaceFilterMutex);
    const auto it = m_SpaceFilters.constFind(spaceID);
    if (it != m_SpaceFilters.constEnd())
        return it.value();
    QV_LOG_WARNING << "no space filter found for spaceID" << spaceID;
    QV_LOG_WARNING << "using default filter ...";
    return getDefaultFilter();
}

bool CFileSystemFilter::removeSpaceFilter(quint32 spaceID)
{
    {
        QMutexLocker locker(&m_SpaceFilterMutex);
        const auto it = m_SpaceFilters.find(spaceID);
        if (it == m_SpaceFilters.end())
            return false;
        CFSFilter *filter = it.value();
        m_SpaceFilters.erase(it);
        unwire(filter);
        // Not deleted: a worker may still be testing with it.
        m_RetiredFilters.append(filter);
    }
    emit spaceFilterChanged(spaceID);
    return true;
}

bool CFileSystemFilter::setSpaceRootPath(quint32 spaceID, const QString &spaceRootPath)
{
    {
        QMutexLocker locker(&m_SpaceFilterMutex);
        const auto it = m_SpaceFilters.constFind(spaceID);
        if (it != m_SpaceFilters.constEnd()) {
            it.value()->setSpacePath(spaceRootPath);
            return true;
        }
    }
    return loadSpaceFilter(spaceID, spaceRootPath);
}

void CFileSystemFilter::onPathFiltered(
    quint32 spaceID, const QString &path, const QString &name, quint32 type)
{
    emit pathFiltered(spaceID, path, name, type);
}

void CFileSystemFilter::onPathInvalid(quint32 spaceID, const QString &path, const QString &name)
{
    emit pathInvalid(spaceID, path, name);
}

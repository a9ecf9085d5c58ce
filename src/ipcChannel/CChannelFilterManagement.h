#pragma once

#include "IChannelFilterInterface.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>

// The ordered filter chain of one channel. The filters are shared, one per type for the whole
// process, made on first request and kept until the process ends; a chain only points at them.
class CChannelFilterManagement
{
public:
    CChannelFilterManagement();
    virtual ~CChannelFilterManagement();

    bool initialize();
    void finalize();

    static IChannelFilterInterface *getFilter(IChannelFilterInterface::TChannelFilterType type);
    bool addFilter(IChannelFilterInterface::TChannelFilterType type);
    bool removeFilter(IChannelFilterInterface::TChannelFilterType type);
    bool removeAllFilter();
    int filterCount() const;
    // Deletes the shared filters; only at the end of the process.
    static void releaseSharedFilters();

    QByteArray filter(const QByteArray &data) const;
    QByteArray defilter(const QByteArray &data) const;

private:
    mutable QMutex m_Mutex;
    QList<IChannelFilterInterface *> m_Filters;

    static QMap<IChannelFilterInterface::TChannelFilterType, IChannelFilterInterface *> s_Prototypes;
    static QMutex s_Mutex;
};

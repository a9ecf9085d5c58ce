#pragma once

#include "CFSFilter.h"
#include "QV2Interfaces/IFSFilterInfoConsumer.h"
#include "QV2Interfaces/IFSFilterInfoProducer.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

// The program-wide owner of filters: the default filter, read from the default filter file, and
// one filter per space, made as a copy of the default filter. Filters it makes report filtered
// and invalid paths to it, and it relays them as its own signals.
//
// Pointers it hands out are borrowed and stay valid until the manager ends: a filter taken out
// of the table is kept aside, unwired, because a worker may still be testing with it.
class CFileSystemFilter : public QObject,
                          public IFSFilterInfoConsumer,
                          public IFSFilterInfoProducer,
                          public CSingleton<CFileSystemFilter>
{
    Q_OBJECT

public:
    // Reads the default filter file named by the filter configuration.
    CFileSystemFilter();
    // Reads the given filter file instead (tests, tools).
    explicit CFileSystemFilter(const QString &defaultFilterFile);
    ~CFileSystemFilter() override;

    QObject *getIFSFilterInfoConsumer() const override;
    QObject *getIFSFilterInfoProducer() const override;

    bool initialize();
    void finalize();

    // True when the default filter file was read and the filter wired.
    bool loadDefaultFilter();
    // Never null; made with the built-in defaults when there is none.
    CFSFilter *getDefaultFilter();
    // Stores the filter for a space (the table owns it), or, when the space has one, copies the
    // given filter into the stored one (the caller keeps the given one). False for null.
    bool addSpaceFilter(quint32 spaceID, CFSFilter *filter);
    // The space's filter becomes a copy of the default filter with the space's ID and root path.
    bool loadSpaceFilter(quint32 spaceID, const QString &spaceRootPath);
    // The space's filter, or the shared default filter when it has none; never null. The
    // default filter belongs to no space: its space ID and root path cannot be changed.
    CFSFilter *getSpaceFilter(quint32 spaceID);
    // Takes the space's filter out of the table; true when there was one.
    bool removeSpaceFilter(quint32 spaceID);
    // Moves a space's root: its own filter takes the path; a space without one gets one.
    bool setSpaceRootPath(quint32 spaceID, const QString &spaceRootPath);

public slots:
    void onPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type) override;
    void onPathInvalid(quint32 spaceID, const QString &path, const QString &name) override;

signals:
    void pathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type);
    void pathInvalid(quint32 spaceID, const QString &path, const QString &name);
    // A space's own filter was stored or taken out of the table: a module holding the space's
    // filter looks it up again (a module set up before the space's filter was loaded holds the
    // default filter until then). Emitted with no lock of the manager held.
    void spaceFilterChanged(quint32 spaceID);

private:
    // addSpaceFilter; taken tells whether the table took the given filter.
    bool storeSpaceFilter(quint32 spaceID, CFSFilter *filter, bool &taken);
    bool wire(CFSFilter *filter);
    void unwire(CFSFilter *filter);
    CFSFilter *newDefaultFilter();

    // Empty: the filter configuration names the file.
    QString m_DefaultFilterFile;

    CFSFilter *m_DefaultFilter;
    QMutex m_DefaultFilterMutex;

    QHash<quint32, CFSFilter *> m_SpaceFilters;
    QMutex m_SpaceFilterMutex;
    // Filters taken out of the table, kept until the manager ends. Guarded by the table's mutex.
    QList<CFSFilter *> m_RetiredFilters;
};

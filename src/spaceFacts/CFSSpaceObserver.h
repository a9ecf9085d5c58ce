#pragma once

#include "QV2Interfaces/ISpaceObserverNotificationProducer.h"
#include "spaceFacts/CSpaceSpellLog.h"
#include "system/linux/CFSSpaceObserverLinuxPrivate.h"
#include "threading/CSingleton.h"

#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CDBAPI;
class CFSOperations;
class CFileSystemFilter;
class ISpaceObserverNotificationConsumer;

// The register of the root folder of every observed space: it tells the program a space's root,
// whether that root is still there, and relocates a space whose root has gone (ask the platform
// part for the new place, check it against the other observed roots, record it in the database
// and the space's filter, and announce it). Called from the GUI thread and from worker threads.
class CFSSpaceObserver : public QObject,
                         public ISpaceObserverNotificationProducer,
                         public CSingleton<CFSSpaceObserver>
{
    Q_OBJECT
    friend class CSingleton<CFSSpaceObserver>;

public:
    // Finds the new place of a space's root folder; false when there is none.
    typedef std::function<bool(quint32 spaceID, QString &rootPath)> TRootPathFinder;

    // An observer of its own beside the program's one: `finder` searches moved roots in place of
    // the platform part, and `dataBaseName` names the database of the observer's own connections
    // (empty: the configured one).
    CFSSpaceObserver(TRootPathFinder finder, const QString &dataBaseName);
    ~CFSSpaceObserver() override;

    // The program's observer when it has been made, else null (never makes one).
    static CFSSpaceObserver *existingInstance() { return s_Instance.load(std::memory_order_acquire); }

    QObject *getISpaceObserverNotificationProducer() const override;
    bool registerSpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer);
    bool unregisterSpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer);

    // The observed root of the space; false ("unknown space") and `rootPath` untouched otherwise.
    bool getSpaceRootPathByID(unsigned int spaceID, QString &rootPath);
    // Whether the observed space's root is available: the folder is there and holds the space's
    // hidden folder, so an unmounted disk or a removed folder never passes for an empty space.
    bool spaceRootPathExists(unsigned int spaceID);
    // The same for an observed root given by its path.
    bool spaceRootPathExists(const QString &spaceRootPath);
    // Whether `spaceRootPath` overlaps no observed root (neither equal to, above nor inside one).
    bool isValidSpaceRootPath(const QString &spaceRootPath) const;
    // Relocates a space whose root has gone; `rootPath` receives the new root. The database
    // object is the caller's (may be null; the observer then writes through its own). False when
    // no new root was found, it overlaps an observed root, or it could not be recorded.
    bool refreshSpaceRootPath(unsigned int spaceID, QString &rootPath, CDBAPI *dataBase);
    // The same for the space observed at `oldSpaceRootPath`.
    bool refreshSpaceRootPath(const QString &oldSpaceRootPath, QString &rootPath, CDBAPI *dataBase);

    // Whether the space is observed, and its observed root ("" when it is not), without a log line.
    bool isObserved(quint32 spaceID) const;
    QString observedPath(quint32 spaceID) const;

    CFSOperations *fileSystem() const;
    bool initialize();
    void finalize();

    // How often the observed root folders are checked.
    static const int cCheckIntervalMs = 5000;

public slots:
    // Starts observing a space. True as well when the space, or another space on the same root,
    // is observed already (the observed root stays); false when the folder does not exist.
    bool addSpace(uint spaceID, QString spaceRootPath);
    // Stops observing the space; false when it was not observed.
    bool removeSpace(uint spaceID);
    // Checks every observed root folder once: a missing one is reported lost, one that is no
    // longer a folder invalid; either way the space is no longer observed.
    void checkSpaces();

signals:
    void spaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath);
    void spaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath);
    void invalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath);

private:
    CFSSpaceObserver();
    void construct();

    // Steps of a refresh after the space is known, under the exclusive lock; the signal to send
    // once the lock is released goes into `changed` or `invalid`.
    bool relocate(unsigned int spaceID, const QString &oldRoot, QString &rootPath, CDBAPI *dataBase,
        bool &changed, bool &invalid);
    bool writeRootPath(unsigned int spaceID, const QString &rootPath, CDBAPI *dataBase);
    bool rootExists(const QString &rootPath) const;
    // The lowest observed ID holding that root; false when none does.
    bool idOfRoot(const QString &rootPath, unsigned int &spaceID) const;

    mutable QReadWriteLock m_Lock;
    std::unique_ptr<CFSOperations> m_FileSystem;
    QMap<unsigned int, QString> m_RootPaths;
    CFSSpaceObserverLinuxPrivate m_Private;
    CFileSystemFilter *m_FilterManager;
    TRootPathFinder m_Finder;
    QString m_DataBaseName;
    QTimer m_CheckTimer;
    // A root that stays away, and the look-ups of a space whose root went, are told once a spell:
    // every job of the space asks again.
    mutable CSpaceSpellLog m_SpellLog;
};

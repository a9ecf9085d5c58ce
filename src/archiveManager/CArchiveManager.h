#pragma once

#include "QV2Interfaces/IArchiveCacheProgressInfoProducer.h"
#include "QV2Interfaces/IArchiveManagerStatusProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>
#include <QString>

class IStatusInfoConsumer;
class IArchiveCacheProgressInfoConsumer;

// The archive manager: the least the program needs until it is built. It reports its status,
// takes part in the wiring and answers the archive folder paths under the archive group path; it
// runs no archive job yet, so it never asks to stop archive access.
class CArchiveManager : public QObject,
                        public IStatusInfoProducer,
                        public IArchiveCacheProgressInfoProducer,
                        public IArchiveManagerStatusProducer,
                        public CSingleton<CArchiveManager>
{
    Q_OBJECT
    friend class CSingleton<CArchiveManager>;

public:
    ~CArchiveManager() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIArchiveCacheProgressInfoProducer() const override;
    QObject *getIArchiveManagerStatusProducer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    bool unregisterArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    bool isStarted() const;

    // The root of every archive folder: "paths/defaultArchivGroup", or the user's data folder
    // (then stored as that setting) when it is empty; always ends with "/".
    static QString getLocalArchiveGroupPath(bool create);
    // "archiv/", under the group path when absolute.
    static QString getLocalArchiveFolder(bool absolute, bool create);
    // "temp/", under the archive folder when absolute: blob downloads in progress; a blob is
    // moved from here into the archive only once it is whole.
    static QString getLocalTempArchiveFolder(bool absolute, bool create);
    // "preArchiv/<spaceID>/", under the group path when absolute.
    static QString getLocalPreArchive(quint32 spaceID, bool absolute, bool create);
    // The folder of a version's blob in the archive: the archive folder, the space's global id in
    // upper case and the first two characters of the version's global id in upper case, ending in
    // "/"; the blob is that folder followed by the version's global id. Both ids become file names,
    // so one that is not a safe global id is refused: logged, and "" (never a folder) returned.
    // Nothing is created for a relative path; the archive folder itself is made in any case.
    static QString getPathToFileInArchive(
        const QString &globalSpaceID, const QString &globalVersionID, bool absolute, bool create);
    // "restoredVersions/", under the group path when absolute: read-only copies of old versions.
    static QString getLocalRestoredVersionsFolder(bool absolute, bool create);
    // "toDelete/", under the group path when absolute.
    static QString getLocalToDeleteFolder(bool absolute, bool create);
    // "publish/", under the group path when absolute: the published files.
    static QString getLocalPublishFolder(bool absolute, bool create);
    // "tmpCompare/", under the group path when absolute: where a scan decrypts archived versions
    // to compare them with the files on disk.
    static QString getLocalTempCompareFolder(bool absolute, bool create);

public slots:
    void startUp();
    void shutDown();
    void onStoppedArchiveAccess() override;

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void doStopArchiveAccess();
    void doStartArchiveAccess();
    void doAbortStopArchiveAccess();

    void archiveProcessingStarted();
    void archiveProcessingFinished();
    void checkArchiveStarted();
    void checkArchiveFinished();
    void cleanUpFragmentsStarted();
    void cleanUpFragmentsFinished();
    void checkArchiveProgress(quint32 total, quint32 actual, qint64 bytes);
    void cleanUpArchiveCacheStarted(qint64 archiveSize);
    void cleanUpArchiveCacheFinished(qint64 archiveSize);
    void cleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes);
    void scanArchiveStarted(quint32 type);
    void scanArchiveFinished(quint32 type);
    void moveArchiveStarted(quint32 type, qint64 size);
    void moveArchiveFinished(quint32 type, qint64 size);
    void moveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void safeMoveArchiveStarted(quint32 type, qint64 size);
    void safeMoveArchiveFinished(quint32 type, qint64 size);
    void safeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void exportArchiveStarted(quint32 type, qint64 size);
    void exportArchiveFinished(quint32 type, qint64 size);
    void exportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void importArchiveStarted(quint32 type, qint64 size);
    void importArchiveFinished(quint32 type, qint64 size);
    void importArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void deleteArchiveStarted(quint32 type, qint64 size);
    void deleteArchiveFinished(quint32 type, qint64 size);
    void deleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);

private:
    CArchiveManager();
    static QString groupFolder(const QString &name, bool absolute, bool create);

    mutable QMutex m_Mutex;
    bool m_Started;
};

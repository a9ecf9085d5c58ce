#pragma once

#include "CMessageBuilderDB.h"
#include "CMessagePackageWriter.h"
#include "EventsAndMessages/ASerializeFactory.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class AClientMessage;
class AEvent;
class CFSOperations;
class CTransferCommandSendMessages;
class CTransferCommandUploadBlob;
class ITransferMessageListener;

// One message builder of the pool: lent to a one-shot worker thread for one
// building run over one space (start). A run claims up to 500 of the space's
// waiting outgoing events, turns each into a client message with global ids,
// archives the blobs they bring, embeds the small ones and packs the messages
// into encrypted message packages.
//
// A package leaves the builder only as a whole, in three steps. First the
// global ids of all its messages are written to their files and versions in
// one transaction (the blobs not yet touched); then the blobs are moved (or
// copied) into the archive under those ids; then the package file is written
// under a temporary name, named, and recorded for upload together with its
// separate blob uploads and the blobs' archived flags in the same transaction
// that deletes its events; only then are the commands handed to the job
// manager. A package that could not be written or recorded takes its events
// with it back to the table (still claimed, for the next run of the space).
// Ids that were committed stay with their files and versions, so the next
// attempt finds the blobs again wherever the interrupted one left them; ids
// whose transaction never committed never named a blob.
class CMessageBuilder : public QObject
{
    Q_OBJECT

public:
    // Points of a run where a test can make it fail as if the program stopped
    // there (the hook throws); see setFaultHook.
    enum _FaultPoint_
    {
        eFaultAfterGlobalIDs = 1, // a message's ids are written, not yet committed
        eFaultAfterBlobMoved = 2, // a blob is in the archive
        eFaultAfterPackageFile = 3, // the package file has its name, nothing recorded
        eFaultAfterCommit = 4, // recorded and events deleted, commands not handed on
        eFaultAfterGlobalIDsCommitted = 5, // the package's ids are committed, no blob moved
        eFaultInPackageRecord = 6 // the package's record is being written (a database error there)
    };

    CMessageBuilder(long maxSmallBlobSize, long maxPackageSize, const ITransferMessageListener *listener,
        QObject *parent = nullptr, const QString &dataBaseName = QString());
    ~CMessageBuilder() override;

    // One building run for the space (the worker thread's body).
    void start(unsigned int spaceID);

    void setStopped() { m_Stopped.exchange(1); }
    // Clears a stop request before a run is started. (Not done by the run itself:
    // a stop that comes between the start of the thread and the run's first step
    // must not be lost.)
    void clearStopped() { m_Stopped.exchange(0); }
    bool isTerminated() const { return m_Stopped.load() != 0; }
    unsigned int getSpaceID() const { return m_SpaceID; }
    // Whether the last run left events behind because a package could not be
    // written or recorded (they wait, claimed, for a later run).
    bool lastRunFailed() const { return m_LastRunFailed.load(); }
    // Whether that failure was another connection's locks (a deadlock, a lock wait time-out),
    // which the same work done again gets past.
    bool lastRunMetLockConflict() const { return m_LastRunConflict.load(); }

    // The pause before a run loads its events, so that a burst of changes goes
    // into one package: it ends once no new event of the run's space has come for
    // the quiet period (250 ms), at the latest after the start delay (1000 ms). A
    // lone change thus leaves at once, a steady stream still fills whole packages.
    // Tests shorten or lengthen both.
    void setStartDelay(int milliseconds) { m_StartDelayMs.store(milliseconds); }
    void setQuietPeriod(int milliseconds) { m_QuietPeriodMs.store(milliseconds); }
    // Called from any thread for every new local event of the space being run.
    void noteNewEvent();
    // How long the start delay still lasts after `waitedMs` in it, the last new event
    // `quietMs` ago (0: the run goes on).
    static int startDelayLeft(qint64 waitedMs, qint64 quietMs, int delayMs, int quietPeriodMs);
    // A test hook: called at each fault point; it may throw.
    void setFaultHook(const std::function<void(int point)> &hook) { m_FaultHook = hook; }

    // The package id form: 16 hexadecimal digits from the time `t`, 7 decimal
    // digits from `d` and 8 hexadecimal digits from the counter `c`.
    static QString composePackageID(quint32 t, quint32 d, quint32 c);
    // The package id of a message's extended global id (what stands before "_").
    static QString packageIDOf(const QString &extendedGlobalID);
    // Names a pending id of this package's as the row that tells its transaction's commit.
    void markCommitByNewGlobalID();
    // Blob sizes in KB as the archive counts them.
    static qint64 sizeInKB(qint64 bytes);

signals:
    void notifyMessageReady(QSharedPointer<CTransferCommandSendMessages> message);
    void notifyBlobReady(QSharedPointer<CTransferCommandUploadBlob> transferMsg);
    void notifyFinished();

protected:
    CMessageBuilderDB *dataBase();
    CFSOperations *fileSystem();

    void reset();
    void initBuilder(unsigned int spaceID);
    AClientMessage *createClientMessage(AEvent *event);
    CTransferCommandSendMessages *createTransferCommandMessage();
    CTransferCommandUploadBlob *createTransferCommandUploadBlob(
        const QString &blobName, const QString &realFileName, qint64 size);
    void addBlobsToCommand(CTransferCommandSendMessages *command);
    int appendClientMsgToList(AClientMessage *message);
    int removeEventFromList(unsigned int eventID);
    void cleanUpMessages();
    // Closes the open package; true when it was written, recorded and handed on.
    bool sendMessages();
    bool generateTransferFile(quint32 spaceID, CTransferCommandSendMessages *command);

    void generateGlobalID();
    bool updateToGlobalIDinDB(AClientMessage *newMessage);
    // Finds the message's blob and plans its way into the archive (done when the
    // package's ids are committed); false when there is no blob to archive.
    bool moveBlobToArchiv(AClientMessage *message);
    bool isSmallBlob(AClientMessage *message);
    // The package's global ids. Looked up once for the events to come (one read for many) and
    // answered from there for the rest of the package's transaction; written into the rows with
    // the package's commit (flushGlobalIDs), one statement per table. A space whose written ids
    // did not find their rows goes back to one statement per id until a package of it commits,
    // so a row gone since its event was stored fails its one message, as it always did.
    bool writeFileGlobalID(unsigned int fileID, const QByteArray &globalID);
    bool writeVersionGlobalID(unsigned int versionID, const QByteArray &globalID);
    void readGlobalIDsAhead(unsigned int fileID, unsigned int versionID);
    bool flushGlobalIDs();
    void forgetGlobalIDs();
    bool writesIDsOneByOne() const;
    // A package of the space committed: its ids are batched again.
    void packageCommitted();

private:
    // One event of the run; false when the run must end (stop after a package).
    bool buildEvent(AEvent *event);
    void translateVersionReferences(AClientMessage *message);
    QString lookUpVersion(unsigned int versionID, bool &found);
    QString lookUpFile(unsigned int fileID, bool &found);
    // A version that an earlier attempt already named: that name is kept (see
    // the class comment); false when the version has none yet.
    bool adoptEarlierGlobalID(AClientMessage *message, unsigned int versionID, unsigned int fileID);
    QString archivePathOf(const QString &globalID) const;
    // The open package is given up: its events stay claimed for a later run, and
    // what its transaction wrote is rolled back.
    void dropOpenPackage();
    // The open package's transaction, started with its first message.
    void beginPackageTransaction();
    void rollbackPackageTransaction();
    // Commits the package's ids and moves its blobs into the archive; false
    // (nothing recorded, the package given up) on any failure.
    bool archivePackageBlobs();
    // Forces what the blob steps put into the archive to disk; false when that fails.
    bool forceArchivedBlobs();
    void fault(int point);
    void endRun();

    QMutex m_Mutex;
    unsigned int m_SpaceID = 0;
    QString m_GlobalSpaceID;
    QString m_PackageGlobalID;
    quint32 m_GlobalIDCounter = 0;
    int m_MessageNumber = 0;
    long m_MaxSmallBlobSize;
    long m_MaxPackageSize;
    quint32 m_PackageFill = 0;
    quint32 m_MessageCount = 0;
    CMessageBuilderDB *m_DataBase = nullptr;
    CFSOperations *m_FileSystem = nullptr;
    CMessagePackageWriter m_Writer;
    ASerializeFactory m_SerializeFactory;
    QList<AEvent *> m_Events;
    QList<unsigned int> m_ProcessedEventIDs;
    // Ordered by path: the package embeds its blobs in that order.
    QMap<QString, bool> m_RelatedBlobs;
    QList<AClientMessage *> m_ClientMessages;
    // The open package's own changes ("<FileID>/<EventTime>", CDBAPI::ownChangeKey), noted while
    // the events still hold their local ids: their rows get the package's mark when it is recorded.
    QStringList m_PackagedOwnChanges;
    // Uploads of the open package's separate blobs, handed on after the package.
    QList<QSharedPointer<CTransferCommandUploadBlob>> m_ExternalBlobs;
    // A blob of the open package on its way into the archive: moved (or copied)
    // from `from` to `to` once the ids are committed; `from == to` when it is
    // there already. The archived flag is set with the package's record.
    struct SBlobStep
    {
        QString from;
        QString to;
        bool copy = false;
        QString globalID;
        qint64 size = 0;
    };
    QList<SBlobStep> m_BlobSteps;
    // The step of the message being built (-1: none).
    int m_CurrentBlobStep = -1;
    std::atomic<int> m_Stopped {0};
    std::atomic<bool> m_LastRunFailed {false};
    std::atomic<bool> m_LastRunConflict {false};
    QString m_DataBaseName;
    // Read by the run while it waits, so a test may change them meanwhile.
    std::atomic<int> m_StartDelayMs {1000};
    std::atomic<int> m_QuietPeriodMs {250};
    // Monotonic time of the last new event of the space (ms).
    std::atomic<qint64> m_LastEventMs {0};
    std::function<void(int)> m_FaultHook;
    // Global ids by local id as this package's transaction sees them (read, or written by it).
    QHash<unsigned int, QByteArray> m_FileGlobalIDs;
    QHash<unsigned int, QByteArray> m_VersionGlobalIDs;
    // Written by the package, not yet sent to the server.
    QHash<unsigned int, QByteArray> m_PendingFileGlobalIDs;
    QHash<unsigned int, QByteArray> m_PendingVersionGlobalIDs;
};

#pragma once

#include "QV2Interfaces/IArchiveJobProducer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSRuleEngineJobConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "clipsInterface/CClipsEnvironment.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class CArchiveJob;
class CFSNotification;

// The rule files of an engine: the two text files from the read-only resources, and the places
// of the binary image (only during a conversion) and of its encoded copy, both writable.
struct SRuleEngineFiles
{
    QString folder;
    QString constructsFile;
    QString rulesFile;
    QString binaryFile;
    QString encodedFile;
    // The program's files: the text files in the resources folder, the images in the data folder
    // (an image belongs to the library it was made with, so it is made here, never shipped).
    static SRuleEngineFiles fromGlobalData();
};

// The rule engine's worker object. Notifications become CLIPS instances as they arrive; a cycle
// runs the rules over everything since the last cycle, reads the facts back as archive jobs and
// hands them to the archiver in a fixed order (file deletions, renames, moves, moves with rename,
// the same for directories, then directory creations parents first, file creations, new file
// versions). The environment is built, loaded and reset in the constructor, before any thread
// uses the engine; afterwards every use is under m_Mutex.
class CFSRuleEngine : public QObject,
                      public IFSNotificationConsumer,
                      public IFSRuleEngineJobConsumer,
                      public IArchiveJobProducer,
                      public IStatusInfoProducer,
                      public CSingleton<CFSRuleEngine>
{
    Q_OBJECT
    friend class CSingleton<CFSRuleEngine>;

public:
    // An engine on rule files of its own (the program uses the singleton on the program's files).
    explicit CFSRuleEngine(const SRuleEngineFiles &files);
    ~CFSRuleEngine() override;

    QObject *getIFSNotificationConsumer() const override;
    QObject *getIStatusInfoProducer() const override;
    QObject *getIFSRuleEngineJobConsumer() const override;
    QObject *getIArchiveJobProducer() const override;

    // Whether the rules were loaded when the engine was built.
    bool hasRules() const { return m_RulesLoaded; }

    // The instance commands of one notification, in the order the instances are made; each one
    // raises the notification count, whose new value is the command's _index.
    QList<QByteArray> formatNotification(const CFSNotification *notification);
    QList<QByteArray> formatNotifications(const QList<CFSNotification *> &notifications);
    // Formats the notification and makes its instances; the caller holds m_Mutex. A removal's
    // instance is held until the cycle (see SHeldRemoval).
    void insertNotification(const CFSNotification *notification);

    // One trigger: a cycle when notifications arrived since the last one (busy and ready around
    // it); false when there was nothing to do.
    bool runTrigger(long long limit);

    // Where a space's folder is; the default asks the space facade.
    void setSpaceFolderLookup(std::function<QString(quint32)> lookup);

    // The text "_STATE_..." of a fact state (set bits joined by "_").
    static QString stateText(quint32 state);

    // Process-wide: the fact walk calls plain functions, which reach the engine extracting now.
    static void factStateCallback(_FACT_FS_STATE_ *state);
    static void factStateCallback(_FACT_STSMOVE_STATE_ *state);

public slots:
    void onNewFSNotification(CFSNotification *notification) override;
    // A cycle with the job's run limit when notifications arrived since the last one.
    void onNewFSRuleEngineJob(CFSRuleEngineJob *job) override;
    void startUp();
    // Runs a last cycle over the notifications that arrived since the last one, then reports down.
    void shutDown();

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);
    void startingUp(quint32 type);
    void started(quint32 type);
    void shuttingDown(quint32 type);
    void shutDown(quint32 type);
    void ready(quint32 type);
    void busy(quint32 type);
    void abort(quint32 type);
    void overload(quint32 type);

    void newArchiveJob(CArchiveJob *job);

private:
    CFSRuleEngine();

    bool initialize();
    bool loadRulesAndConstructs();
    bool registerCallBackFunctions();
    void runEngine(long long limit);
    void emitJobList(QList<CArchiveJob *> &list);
    void processFileState(const _FACT_FS_STATE_ *state);
    void processDirState(const _FACT_FS_STATE_ *state);
    // A version job of a file renamed or moved in this cycle goes to where this cycle's folder
    // renames and moves took the file.
    void placeVersionsAfterFolderMoves();
    void sortCreateDirectoryJobs();
    // The removals, renames and moves of files and folders in the order they can be applied: a
    // job within a folder's new place after that folder's move, one within its old place before.
    QList<CArchiveJob *> orderRelocations();
    // Takes the moves into folders made in this cycle out of their lists (into `moves`, handed on
    // after the creations), and the creations inside the folders those moves bring (into
    // `createdInMoved`, handed on after them).
    void takeMovesIntoNewFolders(QList<CArchiveJob *> &moves, QList<CArchiveJob *> &createdInMoved);
    void scanMovedInDirectory();
    QString spaceFolder(quint32 spaceID) const;
    // When the change a job stands for came in this cycle: the index of the last notification of
    // its kind (removal or relocation) about its item; -1 when not known.
    int whenOf(const CArchiveJob *job) const;
    int lastNotificationOf(quint32 spaceID, quint64 fsid, bool relocation) const;
    struct SHeldRemoval;
    // Makes the instances of the removals held since the last cycle, in their order, except those
    // whose item still stands at its place.
    void insertHeldRemovals();
    // Whether the item a removal names stands at the removal's place now: its number there, and
    // its birth time where both are known.
    bool removedItemStands(const SHeldRemoval &removal) const;

    QList<CArchiveJob *> m_CreateDirectoryJobs;
    QList<CArchiveJob *> m_MovedInDirectoryJobs;
    QList<CArchiveJob *> m_DeleteDirectoryJobs;
    QList<CArchiveJob *> m_RenameDirectoryJobs;
    QList<CArchiveJob *> m_MoveDirectoryJobs;
    QList<CArchiveJob *> m_MoveAndRenameDirectoryJobs;
    QList<CArchiveJob *> m_CreateFileJobs;
    QList<CArchiveJob *> m_FileVersionJobs;
    QList<CArchiveJob *> m_DeleteFileJobs;
    QList<CArchiveJob *> m_RenameFileJobs;
    QList<CArchiveJob *> m_MoveFileJobs;
    QList<CArchiveJob *> m_MoveAndRenameFileJobs;
    // The version jobs of this cycle that follow a rename or move of their file.
    QSet<CArchiveJob *> m_VersionsAfterFileMoves;
    // A removal is judged when the cycle runs, not when it comes: a file taken out of the watched
    // folder and put back at once (a program that parks it to work on it) can be reported as made
    // there and, after the daemon's wait for a partner, as gone, and a save between the two must
    // not go with them. The removal keeps its _index; its instance is made only if the item is
    // gone by then.
    struct SHeldRemoval
    {
        QByteArray command;
        int index = 0;
        quint32 spaceID = 0;
        bool directory = false;
        QString path;
        QString name;
        quint64 fsid = 0;
        qint64 birthNs = 0;
    };
    QList<SHeldRemoval> m_HeldRemovals;
    // This cycle's notifications by the item they name ("<space>:<id>"): index and type of each.
    QHash<QString, QList<QPair<int, int>>> m_ItemNotifications;
    QMutex m_Mutex;
    int m_NotificationCount;
    SRuleEngineFiles m_Files;
    bool m_RulesLoaded;
    std::function<QString(quint32)> m_SpaceFolderLookup;
    CClipsEnvironment m_ClipsEnvironment;
};

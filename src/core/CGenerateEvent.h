#pragma once

#include "QV2Interfaces/IEventProducer.h"
#include "spaceTypes/CRightMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class AEvent;
class CDBAPI;
class CEventFileDeletedFinally;
class CEventFileInfo;
class CEventsFile;
class CFSOperations;
class QThread;

// Turns each file, folder or version command of the user into one incoming event with the GUI as
// creator: the event is stored in tbl_eventin and a copy of it is handed to the synchroniser's
// queue through newEvent, which carries the command out in the space folder. A new folder is made
// on disk here; only one that cannot be made here becomes an event.
//
// Every action slot runs the same road (runAction): under the mutex, the space's global id, the
// local user's rights and the command's names are checked before anything is stored; the event is
// looked up and filled, stored, and emitted only when its row exists. A slot never throws and never
// reports to its caller: its traces are the row, the emitted event and the log.
//
// The slots are split by concern: files (CGenerateEvent_Files.cpp), versions and conflicts
// (_Versions.cpp), the trash (_Trash.cpp) and folders (_Folders.cpp).
class CGenerateEvent : public QObject, public IEventProducer
{
    Q_OBJECT

public:
    explicit CGenerateEvent(const QString &name);
    // Copies the consumer list and the database name; no connection, database or file object.
    CGenerateEvent(const CGenerateEvent &other);
    ~CGenerateEvent() override;

    QObject *getIEventProducer() const override;
    const QString &getName() const { return m_DataBaseName; }

    // The generator's own database access, made on first use in the calling thread (connection
    // "<thread name>_<thread id>") and used only in that thread.
    CDBAPI *dataBase();
    // The generator's own file operations, made on first use.
    CFSOperations *fileSystem();
    // Disposes of the event of a failed action; with `stored` its incoming row is deleted too.
    void cleanUpEvent(AEvent *event, bool stored);

signals:
    void newEvent(AEvent *event);
    void doActivateSpace(quint32 spaceID);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);

public slots:
    void onCreateNewDirectory(quint32 spaceID, quint32 targetParentFID, QString name);
    void onRenameDirectory(quint32 spaceID, quint32 fID, quint32 parentFID, QString newName);
    void onMoveDirectory(quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID);
    void onTrashDirectory(quint32 spaceID, quint32 fID, quint32 parentFID);
    void onRenameFile(quint32 spaceID, quint32 fID, quint32 parentFID, QString newName);
    void onMoveFile(quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID);
    void onTrashFile(quint32 spaceID, quint32 fID, quint32 parentFID);
    void onUntrashFile(
        quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID, QString newName);
    void onRecoverFileFromTrash(quint32 spaceID, quint32 fID);
    void onRecoverFilesFromTrash(quint32 spaceID, QList<quint32> fIDs);
    void onDeleteFile(quint32 spaceID, quint32 fID, quint32 parentFID);
    void onDeleteVersion(quint32 spaceID, quint32 fID, quint32 vID);
    void onDeleteTrash(quint32 spaceID, QList<quint32> &fIDs);
    void onResolveConflict(quint32 spaceID, quint32 fID, QList<quint32> parentVersionIDs,
        QList<quint32> conflictedVersionIDs, quint32 clonedVersionID);
    void onIgnoreConflict(quint32 spaceID, quint32 fID, QList<quint32> conflictedVersionIDs);
    void onVersionMakeCurrent(
        quint32 spaceID, quint32 fID, QList<quint32> conflictedVersionIDs, quint32 clonedVersionID);
    void onDeleteFileLocally(quint32 spaceID, quint32 fID, quint32 parentFID);

private:
    // What an action needs to know while it runs.
    struct SAction
    {
        quint32 spaceID = 0;
        // The space's global id, from the space facade.
        QString globalSpaceID;
        // Set by the body: the event to store and emit (the body's one reference), null for an
        // action that ends without an event (a folder made on disk, a refusal it logged).
        AEvent *event = nullptr;
        // The file record until it is attached to the event.
        CEventFileInfo *info = nullptr;
    };
    typedef std::function<void(SAction &action)> TBody;

    // The common road of every action slot: the mutex, the space look-up, the rights check, the
    // guarded body (look-ups, filling), then storing and emitting. `failureText` names the action in
    // the catch step's line; `rights` are the rights the local user must hold.
    void runAction(const char *function, const char *failureText, quint32 spaceID,
        CRightMap::ERightFlags rights, const TBody &body);
    // Stores the action's event and, once its row exists, emits a copy of it.
    void storeAndEmit(const char *function, SAction &action, bool &stored);

    // Whether the local user holds `rights` in the space (logged when not).
    static bool hasRights(const char *function, quint32 spaceID, CRightMap::ERightFlags rights);
    // Whether a new name given by the user is one name that stays in its folder (logged when not).
    static bool isAcceptableName(const char *function, const QString &name);
    // A global id column as text: its bytes up to the first zero byte.
    static QString idText(const QByteArray &globalID);
    // The path-and-name of a row ("/" for the space root) with "/" separators.
    static QString pathAndName(const QString &path, const QString &name);
    // The whole row of a file or folder; throws when there is not exactly one.
    struct SRow
    {
        QString path;
        QString name;
        QByteArray creatorID;
        QDateTime created;
        QByteArray globalID;
        unsigned int currentVersionID = 0;
        unsigned int currentVersionInFSID = 0;
    };
    SRow fileRow(quint32 spaceID, quint32 fID);
    // The file record of an item: its place, name and creation time as stored.
    static void fillRecord(CEventFileInfo *info, const SRow &row);
    QByteArray parentGlobalID(quint32 spaceID, quint32 fID);
    // The look-ups and fields every event about one file shares: its row and its parent's global
    // id, logged under `function`, the record filled and attached, the global ids set.
    void fillFileEvent(const char *function, SAction &action, CEventsFile *event, quint32 spaceID,
        quint32 fID, quint32 parentFID);
    // Whether the row is in the trash (its Flags carry 2); throws when it is not found.
    bool isTrashed(quint32 spaceID, quint32 fID);
    // The file record of a version picked to become current (or to resolve a conflict): the file's
    // place, the version's size, compression and blob size in the archive, and the two global ids.
    // False, the event discarded and `notArchivedText` logged, when the version's blob is not here.
    bool fillClonedVersion(const char *function, const char *notArchivedText, SAction &action, quint32 fID,
        quint32 clonedVersionID, QString &clonedGlobalID, QString &fileGlobalID);
    // A final deletion of the file (for good or on this device only) with its versions' ids.
    void fillFinalDeletion(const char *function, SAction &action, CEventFileDeletedFinally *event,
        quint32 fID, quint32 parentFID, const QDateTime &deleted);

    CDBAPI *m_DataBase = nullptr;
    QThread *m_DataBaseThread = nullptr;
    CFSOperations *m_FileSystem = nullptr;
    QMutex m_Mutex;
    QString m_DataBaseName;
};

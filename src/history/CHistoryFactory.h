#pragma once

#include "threading/CRepeatedLines.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class AEvent;
class CDBAPI;
class CDBHistoryAPI;
class CHistoryItem;
struct SHistoryGroupVersions;

// Turns the events the core hands it into history entries: a row of tbl_history with its meta
// rows, written through its own database access object, and fills the caller's row so that the
// entry can go into the history list without reading it back. Runs in the GUI thread.
//
// A writer whose work makes an entry (a download put into the folder, an uploaded package) holds
// a factory of its own that borrows the writer's database access object: its entries are built
// and stored inside the writer's transaction, so they commit or roll back with that work and cost
// no transaction of their own; the writer hands them to CHistoryRelay after its commit.
class CHistoryFactory : public QObject
{
    Q_OBJECT

public:
    // Results of eventToDatabase.
    enum EResult
    {
        eNotRecorded = -1,
        eNotStored = 0,
        eStored = 1
    };

    CHistoryFactory();
    // A factory that builds and stores its entries on `borrowed` (not owned), in the thread that
    // uses it; only eventInTransaction stores through it.
    explicit CHistoryFactory(CDBAPI *borrowed);
    ~CHistoryFactory() override;

    // -1: not an event the history records (none, ended, a class it does not know);
    // 0: nothing stored (space not active, look-up failed, duplicate, store failed);
    // 1: stored, the item holds every field including the new row id. The event is not touched.
    int eventToDatabase(AEvent *event, CHistoryItem &item);
    // The same on the borrowed access object, inside the transaction its owner has open (the
    // results as eventToDatabase's). An entry that is already stored (the unique key) or whose
    // look-ups find nothing is not stored and leaves the transaction as it was; a failure of the
    // database itself (a refused statement, a deadlock, a lost connection) reaches the caller,
    // whose transaction then rolls back as a whole: an entry is never lost while its work commits.
    int eventInTransaction(AEvent *event, CHistoryItem &item);

    // The entries of a burst of blob transfer ends (uploaded, downloaded) on the borrowed access
    // object, inside its owner's transaction: the same entries, in the events' order, as
    // eventInTransaction one event after the other, the versions of up to 64 read in one statement
    // and their rows written in one statement per table. Other events are made one by one. Each
    // stored entry is appended to `items`; failures reach the caller as eventInTransaction's do.
    void eventsInTransaction(const QList<AEvent *> &events, QList<CHistoryItem> &items);
    // Keeps a copy of the event for storeQueued: a group that commits once writes its entries
    // together right before its commit.
    void queueInTransaction(AEvent *event);
    // eventsInTransaction of the queued events, in the order they came; the queue is empty after.
    void storeQueued(QList<CHistoryItem> &items);
    // Forgets the queued events (their owner's transaction rolled back).
    void dropQueued();
    int queuedCount() const { return m_Queued.size(); }

    // The factory's database access object, made on first use.
    CDBHistoryAPI *dataBase();
    // From now on every event gives -1; the access object goes.
    void endDataBase();
    // Entries whose store's commit lost its answer while no server answered: whether they are
    // stored is not known. Each is settled once the server answers again (at the server state's
    // word, or before the next event's entry): looked up by its row, stored when it is not there,
    // and announced through CHistoryRelay once either way. Never dropped for the run.
    int unsettledCount() const { return m_Unsettled.size(); }
    void settleUnsettled();
    // At most this many wait to be settled (cMaxUnsettled unless set): beyond it the oldest is
    // forgotten, told once a spell. The history keeps and shows the newest entries first (its
    // pruning takes the oldest), so the oldest is what loses least; refusing the newest would keep
    // entries the person no longer looks for. A forgotten entry whose commit went through stays
    // stored; only its place in this run's list waits for the next start.
    static const int cMaxUnsettled = 2000;
    void setUnsettledBound(int bound) { m_MaxUnsettled = qMax(1, bound); }

    bool isActiveSpace(quint32 spaceID) const { return m_activeSpaces.contains(spaceID); }
    bool isEnded() const { return m_ended; }

    // Pruning while the program runs: after every `everyStores` stored entries the factory
    // deletes, in batches, what lies beyond the `keepNewest` newest displayable entries (entries
    // of the kept error types stay). 0 for `everyStores` switches it off.
    void setPruning(unsigned int everyStores, unsigned int keepNewest);
    // One pruning pass now; the number of rows deleted, -1 on failure.
    int pruneNow();
    // Entries that other writers stored count towards the next pruning pass like this factory's own.
    void countStoredElsewhere(int entries);

    // The history types whose entries pruning and the history list keep.
    static QList<QVariant> keptErrorTypes();
    // Whether the event is of a class the builder of its kind's entry (EventKindTable.h) reads;
    // false for a kind without an entry.
    static bool fitsEntry(AEvent *event);

public slots:
    // Also known to every factory that borrows a writer's access object (the program's spaces).
    void addActiveSpace(quint32 spaceID);

private:
    // What one eventToDatabase call works with.
    struct SWork
    {
        unsigned int fileID = 0;
        unsigned int versionID = 0;
        QByteArray fileGlobalID;
        QByteArray versionGlobalID;
        QString spaceName;
        QString creatorName;
        QString text = QStringLiteral("");
        // Read with the version of a blob's transfer: its creator, and its file's name.
        bool fileRowRead = false;
        QByteArray versionCreatorID;
        QString fileName;
    };

    // The whole entry: fields, look-ups, class half and the store; throws what the look-ups and
    // the store raise.
    int entryOf(AEvent *event, CHistoryItem &item);
    // The access object every look-up and the store go through: the borrowed one, else the own.
    CDBAPI *db();
    bool isRecordedSpace(quint32 spaceID) const;
    int resolve(AEvent *event, CHistoryItem &item, SWork &work);
    // The class-specific half: text, metas, overrides, duplicate tests. 1 goes on to the store.
    int classEntry(AEvent *event, CHistoryItem &item, SWork &work);
    int spaceErrorEntry(AEvent *event, CHistoryItem &item, SWork &work);
    // The name of the file row of the given global id; false ends the call.
    bool fileRowName(unsigned int spaceID, const QByteArray &fileGlobalID, QString &name);
    // The same, but a raised failure is logged and gives an empty name.
    bool fileRowNameFallBack(unsigned int spaceID, const QByteArray &fileGlobalID, QString &name);
    // The store of one entry inside the borrowed transaction; a duplicate is not stored.
    int storeBorrowed(CHistoryItem &item);
    // eventToDatabase's work on the own access object, a few attempts against lock conflicts;
    // `waits` tells a failure after which the entry's store is to be settled later (its outcome
    // not known, or the server away while settling).
    int storeOwn(AEvent *event, CHistoryItem &item, bool *waits);
    void maybePrune();
    // The creator's user name, from a short-lived cache or the database; false as the look-up's.
    bool creatorName(unsigned int spaceID, const QByteArray &deviceID, QString &name);

    bool m_ended = false;
    QList<quint32> m_activeSpaces;
    CDBHistoryAPI *m_dataBase = nullptr;
    CDBAPI *m_Borrowed = nullptr;
    // Set while a borrowing factory writes the rows: a failure then is never passed over.
    bool m_Storing = false;
    // While eventsInTransaction makes its entries: the versions read for the burst; the transfer
    // entries are then made without their store, which follows for all of them together.
    const SHistoryGroupVersions *m_Group = nullptr;
    QList<AEvent *> m_Queued;
    // Copies of the events whose entries wait to be settled, in the order they came; set while
    // they are settled (their store looks the row up first).
    QList<AEvent *> m_Unsettled;
    int m_MaxUnsettled = cMaxUnsettled;
    // The Warning of entries forgotten beyond the bound, once a spell.
    CRepeatedLines m_UnsettledDropped;
    bool m_Settling = false;
    unsigned int m_PruneEvery = 500;
    unsigned int m_PruneKeepNewest = 5000;
    unsigned int m_StoresSincePrune = 0;
    // Creator names by (space, device): kept for a few seconds and dropped at every member event,
    // which is how names change, so a burst of entries costs one look-up per device.
    QHash<QPair<quint32, QByteArray>, QString> m_CreatorNames;
    QElapsedTimer m_CreatorNamesAge;

    // A space keeps the name it had at its first entry for as long as the program runs.
    static QMap<quint32, QString> m_spaceNames;
    static QMutex m_spaceNamesMutex;
    // The spaces any factory was told are active, for the factories that borrow.
    static QList<quint32> s_programActiveSpaces;
};

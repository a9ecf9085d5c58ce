#pragma once

#include "EventsAndMessages/CParkingMoves.h"
#include "synchronizer/ASyncPart.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/stat.h>

class CDBFileSystemAPI;

// Removal from disk: an item leaves the space folder parked first (moved into the exchange-out
// folder), compared second (with what the database records), removed third; what of it is the
// user's goes back to its place, never over something that took it meanwhile. And the proof that
// a file or folder on disk is the one the database records there.
class CSyncParking : public ASyncPart
{
public:
    explicit CSyncParking(CSyncContext &context);

    // The moments of a removal from the space folder a test can step into: the item has just been
    // parked in the exchange-out folder, and the parked copy has just been compared with the
    // database (the last moment before what is ours is removed).
    enum EDiskStep
    {
        eDiskStepParked,
        eDiskStepCompared
    };
    typedef std::function<void(EDiskStep step, const QString &original, const QString &parked)> TDiskStepHook;
    // Called at each moment of a removal from the space folder (null: none).
    void setDiskStepHook(const TDiskStepHook &hook) { m_DiskStepHook = hook; }
    // Steps into the hook, if one is set (the trash's taking back of written content parks too).
    void diskStep(EDiskStep step, const QString &original, const QString &parked) const;

    // Whether the file at `absoluteFile` is still the version the database records as in the
    // folder (size, whole-second modification time unless unknown, and content); a link, a folder
    // or no recorded version is not.
    bool isFileUnchangedOnDisk(quint32 spaceID, quint32 fileID, const QString &absoluteFile, bool fat);
    // The same against a recorded version's size and time (a time of "never" leaves the size).
    static bool isRecordedVersionOnDisk(const QString &absoluteFile, qint64 size, const QDateTime &recorded,
        const QByteArray &fingerprint, bool fat);
    // Whether everything below `absoluteFolder` is known to the database and shows its recorded
    // size and time (the content is not read: only whether a scan is due hangs on it); the first
    // entry that is not is logged.
    bool isFolderContentKnown(
        quint32 spaceID, const QString &rootPath, const QString &absoluteFolder, bool fat);

    // An item leaves the space folder parked first, compared second, removed third
    // (CFSJobSynchronizer_Park.cpp).
public:
    // What a parked item must be to be ours.
    enum EParkedKind
    {
        // The version the database records in the folder (`fileID`), unchanged.
        eParkedVersion,
        // A placeholder: an empty file.
        eParkedPlaceholder,
        // A folder the database knows (`folderContentPath`: its path + name + "/"); what is in it is
        // ours only where the database knows it unchanged.
        eParkedFolder
    };
    struct SParkedItem
    {
        struct SFile
        {
            QString path;
            struct stat compared;
        };
        EParkedKind kind = eParkedVersion;
        quint32 fileID = 0;
        // The space it belongs to (set by the park).
        quint32 spaceID = 0;
        QString rootPath;
        QString folderContentPath;
        // Where it stood and where it waits.
        QString original;
        QString parked;
        // What the comparison proved ours: files, and folders deepest first (the parked root last).
        QList<SFile> ourFiles;
        QStringList ourFolders;
        // Something of it is the user's.
        bool userContent = false;
        // The comparison may end at the first entry of the user's (only whether there is one counts).
        bool firstUserEntryEnough = false;
        // Size and whole-second time settle a file without reading it: only for a comparison on
        // whose word nothing is removed (whether a scan is due).
        bool sizeAndTimeEnough = false;
    };
    enum EParkResult
    {
        // Nothing stands at the place.
        eParkNothing,
        // Another kind of entry stands there (a folder for a file, a link, a FIFO): the user's.
        eParkForeign,
        // It could not be parked (its place in the exchange folder taken, a mount point in the
        // way): nothing changed.
        eParkRefused,
        eParkDone
    };
    enum ERemoval
    {
        // Nothing stood at the place: the removal is true already.
        eRemovalNothing,
        // Another kind of entry stands there; it stays.
        eRemovalForeign,
        // Not parked: nothing changed.
        eRemovalRefused,
        // It was ours and left the disk.
        eRemovalDone,
        // What of it is the user's stands at its place again; what was ours left.
        eRemovalKept,
        // What of it is the user's waits in the exchange folder: its place was taken meanwhile.
        eRemovalKeptParked
    };
    enum EDiskEntry
    {
        eDiskEntryUser,
        eDiskEntryOurFile,
        eDiskEntryOurFolder
    };
    // Parks the item at `original` as `parkName` in the exchange-out folder (`item.kind` and its
    // fileID or folderContentPath set by the caller).
    EParkResult parkItem(quint32 spaceID, const QString &rootPath, const QString &original,
        const QString &parkName, SParkedItem &item);
    // Compares the parked copy with the database; a failure puts the item back and raises.
    void compareParked(quint32 spaceID, bool fat, SParkedItem &item);
    // Removes what the comparison proved ours and puts the rest back.
    ERemoval finishParked(SParkedItem &item);
    // Puts the whole parked item back, never over something that took its place.
    ERemoval putBackParked(SParkedItem &item);
    // What a removal kept in the exchange folder because its place was taken meanwhile goes back
    // into the space folder (putKeptBack) under the clash rule for equal names; true when nothing
    // of it is left in the exchange folder. The caller's scan records what came back.
    bool putKeptBackInPlace(quint32 spaceID, const QString &rootPath, SParkedItem &item);

public:
    typedef std::function<QString(const QString &folder, const QString &name, const QDateTime &time)>
        TClashNamer;
    // Puts the kept item `kept` (in the program's exchange folder) back at `place` (absolute):
    // whole when the place is free; a kept folder whose place holds a folder again goes into it
    // entry by entry, deepest first where names meet; an entry meeting another of the same name
    // takes the clash name `namer` gives, beside it. Nothing is ever replaced and no link is
    // followed. True when nothing of the kept item is left where it was.
    // Each move into the space folder is told to the rule engine as our own (ownMoveReport).
    static bool putKeptBack(quint32 spaceID, const QString &rootPath, const QString &kept,
        const QString &place, const TClashNamer &namer);
    // Tells the rule engine that the file system's report of our own move of the item `moved` (as
    // it stands before the move) out of (`cameBack` false) or into the absolute `place` of the
    // space at `rootPath` is ours; with `expect` false, takes that back for a move that did not
    // happen.
    static void ownMoveReport(quint32 spaceID, const QString &rootPath, const QString &place, bool directory,
        bool cameBack, const CParkingMoves::SItem &moved, bool expect = true);
    // The clash names of the space at `rootPath` as freeClashName gives them (`db` may be null).
    static TClashNamer clashNamer(CDBFileSystemAPI *db, quint32 spaceID, const QString &rootPath);

public:
    // Whether a regular file (no link) of 0 bytes stands at `path`.
    static bool isEmptyPlaceholder(const QString &path);
    // The three steps in one.
    ERemoval removeFromDisk(quint32 spaceID, const QString &rootPath, const QString &original,
        const QString &parkName, bool fat, SParkedItem &item);

private:
    struct SKnownContent;
    void readKnownContent(quint32 spaceID, const QString &contentPath, SKnownContent &known);
    // Whether an entry of a folder leaving the disk is ours: a folder the database knows, a file
    // whose recorded version it is, unchanged, or an empty placeholder of a known file.
    // The entry `entry` (of type `type` as the listing gave it) of the folder open as `folderFd`
    // is looked at through that descriptor; `seen` receives a file's state as compared.
    EDiskEntry classifyDiskEntry(const SKnownContent &known, const QString &dbFolder, const QString &name,
        int folderFd, const char *entry, unsigned char type, bool fat, bool sizeAndTimeEnough,
        struct stat &seen);
    // Compares the folder open as `folderFd` (which it closes) at `diskFolder` with what the
    // database knows below `dbFolder`.
    void compareParkedFolder(const SKnownContent &known, const QString &dbFolder, const QString &diskFolder,
        int folderFd, bool fat, SParkedItem &item);

private:
    TDiskStepHook m_DiskStepHook;
};

#pragma once

#include "synchronizer/ASyncPart.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class AEvent;
class CEventFileInfo;
class CEventsFile;

// The steps every handler of a received file, folder or version event shares: what an event
// names is checked before anything is looked up or written, every disk step stays below the real
// path of the space root, and the placeholder, history, own-device and parent steps are done one
// way for all handlers. None of them ends the event: each answers, and the handler chooses the end
// (clean-up, delay, or row kept and retried).
class CSyncFrame : public ASyncPart
{
public:
    explicit CSyncFrame(CSyncContext &context);

    // The name suffix of a placeholder: a 0-byte file that stands for a file whose content is not
    // in the space folder.
    static const char *const C_PLACEHOLDER_SUFFIX;
    // One place an event names: a space-relative folder path and a name in it (empty for a folder
    // path alone).
    struct SFramePlace
    {
        QString path;
        QString name;
    };
    // Where the parent folder of a disk step stands, with symbolic links resolved.
    enum EDiskParent
    {
        // It exists and its real path is the root's real path or lies below it.
        eDiskParentInside,
        // It does not exist; its deepest existing ancestor lies inside.
        eDiskParentMissing,
        // Anything else: a link or a path leading out of the space, or no usable root.
        eDiskParentOutside
    };

    // The identity check, before any disk or database step: every id a safe global id, every path
    // a safe relative path, every name a safe name, and no place directly below the space root
    // named ".quorvex" or ".quorvex.spacecookie" (byte-exact). Logs each refusal; false refuses
    // the event.
    static bool isFrameIdentityAccepted(
        const char *handler, const QStringList &globalIDs, const QList<SFramePlace> &places);
    // The space's root folder (and key and FAT flag when asked for) from the worker's cache; false
    // (logged) when the root is empty or the space is not available, so that nothing is applied to
    // an unmounted disk or a removed folder.
    bool frameSpaceRoot(
        quint32 spaceID, QString &rootPath, QByteArray *spaceKey = nullptr, bool *fat = nullptr);
    // The real-path test of a disk step's parent folder (absolute) against the space root.
    static EDiskParent diskParentPlace(const QString &rootPath, const QString &absoluteFolder);
    // Whether an absolute path has more bytes in the local encoding than the system accepts; such
    // an event is refused for that entry (logged, cleaned up), never delayed.
    static bool isWholePathTooLong(const QString &absolutePath);
    // The placeholder's name of a file and its path beside a file's path (CPathOperations).
    static QString placeholderName(const QString &name);
    static QString placeholderPath(const QString &filePath);
    // Whether the entry `entryName` of the space folder `folder` is the placeholder of a file the
    // database knows there (a live row).
    bool isPlaceholderOfKnownFile(quint32 spaceID, const QString &folder, const QString &entryName);
    // Makes the placeholder of `name` in the space folder `path` (0 bytes, attributes 0). True
    // also when it is not made because the suffixed name or the whole path is too long (`made`
    // false). False, logged "failed to create .quorvex 0byte file", when the folder lies outside
    // the root or the disk refused.
    bool createPlaceholderFile(const QString &rootPath, const QString &path, const QString &name,
        const QDateTime &created, const QDateTime &modified, bool *made = nullptr);
    // Removes a folder that this event created when a later step of the event failed: only while
    // it is still empty, never following a link. True when it is gone.
    static bool removeFolderMadeForEvent(const QString &absolutePath);
    // History emission: a copy of the event goes to the history receivers; the caller keeps its own
    // reference.
    void emitHistoryCopy(AEvent *event);
    // Whether a change was made by this device (ids are hex: compared without regard to case).
    static bool isOwnDeviceEvent(const QString &globalCreatorID);
    // The read-back of this device's own change stamped `eventTime`: its pending row and older ones
    // go, the name-confirmed counter follows (CDBAPI::settleOwnChange); a failure is only logged.
    void lowerNameConfirmed(
        quint32 spaceID, quint32 fileID, const QDateTime &eventTime, const QString &targetPath);
    // The create handlers lower the counter of an entry already known whoever made the event: for
    // this device's own one as above; for another's by one, never below the own changes still
    // pending, none of which goes with it.
    void lowerNameConfirmedOfKnownEntry(quint32 spaceID, quint32 fileID, const QDateTime &eventTime,
        bool ownEvent, const QString &targetPath);
    // Whether `event` is one of this device's own changes read back from the space's log while a
    // newer own change of the entry is still on its way: every own creation, rename, move,
    // trashing and restoring keeps a pending row until its read-back. Such a read-back only
    // confirms; applying it would show the older state until the newer read-back arrives. An own
    // change that never comes back holds nothing here: only rows recorded after the change read
    // back count.
    bool isOutrunOwnReadBack(AEvent *event, quint32 spaceID, quint32 fileID);
    // An own user-interface change whose outgoing row could not be written is never sent: its
    // pending row goes, so that it cannot hold anything.
    void dropUnsentOwnChange(AEvent *event);
    // The confirmation of an own read-back that changes nothing: the counter goes down, the history
    // hears of it (unless the entry is in the trash) and the incoming row goes.
    void confirmOwnReadBack(
        AEvent *event, quint32 spaceID, quint32 fileID, const QString &targetPath, bool inTrash);
    // Parent split, look-up and rewrite: the folder that holds the row at `rowPath` must be known
    // to the database, and the event is filed under it (its parent global id and local parent id).
    // False (logged, "could not split path for parent!" or, with `versionText`, "failed to split
    // path"; "no parent file information found in db -> SKIP!!") skips the event.
    bool rewriteParentFromRow(CEventsFile *event, const QString &rowPath, bool versionText,
        QString &parentPath, QString &parentName, quint32 &parentID);
    // The file information of an event; null (logged, the event cleaned up: nothing in it could
    // ever be applied) when the event has none.
    CEventFileInfo *eventFileInfo(AEvent *event, const char *handler);
    // The entry of a received event's handler after its own checks: the identity check (a refused
    // event is cleaned up), then the space root (an unavailable space lets the event go with its
    // row kept). False when the event was ended there.
    bool enterFrame(AEvent *event, const char *handler, const QStringList &globalIDs,
        const QList<SFramePlace> &places, QString &rootPath, QByteArray *spaceKey = nullptr,
        bool *fat = nullptr);
};

#pragma once

#include "synchronizer/ASyncPart.h"

#include <QDateTime>
#include <QString>

class CDBFileSystemAPI;

// How a move or rename is carried out on disk (moved, made as a placeholder, exchanged, or left to
// the database alone), and the name clash rule: an entry whose place is taken by another the
// database does not record there goes aside under a clash name of its creation time and the local
// user's name, free in the database and on disk; nothing is ever replaced.
class CSyncOptions : public ASyncPart
{
public:
    explicit CSyncOptions(CSyncContext &context);

    bool checkFileMoveAndRenameOptions(quint32 spaceID, quint32 currentVersionInFSID, int pathLengthOrder,
        bool isSourcePlaceholderTooLong, bool isTargetPlaceholderTooLong, bool &isSourcePathTooLong,
        bool &isTargetPathTooLong, bool isSourceDeleted, bool isTargetDeleted, bool &moveInFS,
        bool &createPlaceholder, bool &deleteInFS, bool &exchangeInFS, bool &resetCurrentVersionInFS,
        bool &useSafeOperation);
    bool checkDirMoveAndRenameOptions(quint32 spaceID, quint32 currentVersionInFSID, bool isSourceDeleted,
        bool isTargetDeleted, int pathLengthOrder, bool &isSourcePathTooLong, bool &isTargetPathTooLong,
        bool &moveInFS, bool &createInFS, bool &deleteInFS, bool &resetCurrentVersionInFS, bool &changeInFS);
    // What a look-up of <path><name> just before found (so the check need not ask again).
    struct SKnownPath
    {
        bool exists = false;
        unsigned int localID = 0;
        bool isDirectory = false;
    };
    bool checkAndHandleNameClash(quint32 spaceID, const QString &spaceRoot, const QString &creatorID,
        const QDateTime &time, const QString &path, QString &name, bool &nameClashFound, bool isGuiEvent,
        const SKnownPath *known = nullptr);
    // The clash rule for an item on disk that is not the entry the database records there: the item
    // at <path><name> is renamed in its folder to a clash name of `clashOf` (its creation time and
    // the local user's name), free in the database and on disk; nothing is replaced. True also when
    // nothing stands there; the new absolute path in `movedTo`.
    bool moveDiskEntryAside(quint32 spaceID, const QString &spaceRoot, const QString &path,
        const QString &name, const QString &clashOf, QString *movedTo = nullptr);
    // A free clash name for `name` in the space folder `folder` (absolute, with "/" last; `path`
    // the same folder as the database writes it), from the entry's `time` and the local user's
    // name: free on disk and, with a database, of every live row. Empty when none is found.
    static QString freeClashName(CDBFileSystemAPI *db, quint32 spaceID, const QString &path,
        const QString &folder, const QString &name, const QDateTime &time);
    // The first clash name of `clashOf` for the item at <folder><name>, free in the database and on
    // disk.
    bool pickDiskEntryClashName(quint32 spaceID, const QString &folder, const QString &path,
        const QString &name, const QString &clashOf, QString &clashName);

protected:
    // The disk step of a name-clash rename: the safe form through `safePath` when one is given, else
    // the plain form. Never replaces an item at `target`. Virtual so that a test can put a failure or
    // a racing creation of the target in its way.
    virtual bool renameForNameClash(
        const QString &source, const QString &target, const QString &safePath, bool isDirectory);

private:
    // Moves the entry `localID` at path out of the way of an incoming one: the database row and the
    // item on disk are renamed to a clash name together, or neither is.
    bool moveClashingEntryAside(
        quint32 spaceID, const QString &spaceRoot, const QString &path, quint32 localID, bool isDirectory);
};

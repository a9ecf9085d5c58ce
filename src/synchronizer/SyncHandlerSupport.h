#pragma once

// Small pieces every received-event handler of the synchroniser uses.

#include "dbapi/CDBExceptions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

#include <utility>

namespace SyncHandler {

// What a handler logs for an exception of no known kind.
constexpr const char *cUnknownException = "Unkown exception.";

// Runs a look-up that raises when it finds no row (or several): false then, as for a look-up that
// answers false. Every other exception passes on.
template <typename LookUp> bool found(LookUp &&lookUp)
{
    try {
        return lookUp();
    } catch (Exceptions::CDBAPIException *e) {
        if (!e || e->getPrimaryErrorCode() != CDBAPIErrorCodes::ePrimaryUnexpectedRows
            || e->getSecondaryErrorCode() != CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries)
            throw;
        delete e;
        return false;
    }
}

// Hands the event, cast to the class `E` a family handler takes, to `handler`; false when the event
// is not of that class (the handler is never called with null).
template <class E, class AnyEvent, class Handler> bool routeTyped(AnyEvent *event, Handler &&handler)
{
    E *typed = dynamic_cast<E *>(event);
    if (!typed)
        return false;
    handler(typed);
    return true;
}

// How a handler's guarded step ended, told at its level in `function`'s name.
enum class EThrown
{
    eNothing,
    // The disk refused (a file-system exception).
    eDisk,
    // The database refused the event as it stands (CDBFileSystemException).
    eRefused,
    // A lock conflict (deadlock, lock wait time-out) or its trace, rolled back by the server: the
    // event is tried again in place (CSyncBookkeeping::retriesInPlace), told at debug level here.
    eLockConflict,
    // The connection, a transaction or anything else.
    eFailed
};

// What the exception in flight is, told at its level (call it inside a catch-all); `context` goes
// before a file system's refusal. A thread being cancelled passes through.
EThrown thrownNow(const char *function, quint32 spaceID, const QString &context = QString());

// Runs `body`; whatever it throws is told and swallowed (thrownNow).
template <typename Body>
EThrown guardStep(const char *function, quint32 spaceID, const QString &context, Body &&body)
{
    try {
        body();
        return EThrown::eNothing;
    } catch (...) {
        return thrownNow(function, spaceID, context);
    }
}
template <typename Body> EThrown guardStep(const char *function, quint32 spaceID, Body &&body)
{
    return guardStep(function, spaceID, QString(), std::forward<Body>(body));
}

// The level of a handler's line for a database step that failed as `thrown` says: Critical for a
// step that answered false (nothing thrown), debug for a lock conflict (tried again in place), a
// Warning otherwise (the throw was told at its own level).
QtMsgType stepFailureLevel(EThrown thrown);

// The space's exchange-out folder (absolute, ending with a separator): where an item a handler
// replaces or removes is parked under its global id until the step stood.
QString exchangeOutFolder(const QString &rootPath);
// The space's exchange-in folder (absolute, ending with a separator): where received content is
// made ready before it takes its place.
QString exchangeInFolder(const QString &rootPath);
// Makes `folder` (an exchange folder of the space) with its parents; false when it cannot stand. A
// failure (a full disk, a folder not writable) is a Warning once per space and cause until a folder
// of the space can be made again, the later ones of the same spell at debug level.
bool makeExchangeFolder(const char *function, quint32 spaceID, const QString &folder);
// A folder or placeholder of the space at `rootPath` could not be made: when its file system has
// no room (no inode, no block), the exchange meets the full disk there (told once, and its delayed
// events are taken again once there is room, not at the retry's period).
void reportIfNoRoom(const QString &rootPath);
// The level of a handler's line for an exchange into the space folder at `rootPath` that failed
// and, with `delay`, waits: a Debug line while the exchange waits for room on that folder's file
// system (the full disk's own Warning told it, once per spell, however many files wait), a Warning
// otherwise, also while another file system is full.
QtMsgType exchangeFailureLevel(bool delay, const QString &rootPath);

// The level a handler of the space logs a caught exception at when its event is applied again: the
// exception's own (CException::logLevelOf), except that a lost database connection is a Warning
// once per space and cause until a statement succeeds again, the later ones of the same spell at
// debug level; and a concurrent duplicate of a version number (the trace of a deadlock) is a
// Warning.
QtMsgType failureLevel(quint32 spaceID, const CException *e);

// A path in the local encoding without separators at its end (the root "/" stays): what the system
// calls of a disk step are given.
QByteArray encodedPath(const QString &path);
// The state of the entry at `path` itself, a link not followed; false when nothing stands there.
bool lstatOf(const QString &path, struct stat &st);

} // namespace SyncHandler

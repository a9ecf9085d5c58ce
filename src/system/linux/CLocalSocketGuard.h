#pragma once

#include <QString>
#include <QtGlobal>

// The rules every local channel socket follows on a machine with several users: the socket
// lives at an absolute path inside a folder that only we can enter, a file already standing
// there is removed only when it is a socket of ours, and both ends check that the other end
// runs as the same user.
namespace CLocalSocketGuard {
// The user id of the process at the other end of a connected local socket; -1 when unknown.
qint64 peerUserId(qintptr descriptor);
// The process id at the other end of a connected local socket (the one that connected it);
// -1 when unknown.
qint64 peerProcessId(qintptr descriptor);
// Whether the other end of the connected local socket runs as our effective user.
bool isSameUserPeer(qintptr descriptor);
// Whether `folder` (trailing separators do not count) is absolute and, itself and not what a
// link there points at, a real folder owned by our effective user with mode exactly 0700.
// Sets `reason` when not.
bool isPrivateFolder(const QString &folder, QString *reason);
// The one way runtime folders (instance channel, daemon, socket API) come to be: made with mode
// 0700 when missing (its parent is made when missing), then checked as isPrivateFolder. A folder
// that is there already is never mended: a wider mode, another owner or a link is refused.
bool preparePrivateFolder(const QString &folder, QString *reason);
// Whether `path` is absolute and its folder passes isPrivateFolder. Sets `reason` when not.
bool isPrivateSocketPath(const QString &path, QString *reason);
// Makes room for a new socket at `path`: nothing there is fine; a socket owned by us is an
// earlier run's left-over and removed; anything else (another user's entry, a link, an entry of
// ours of another kind) is set aside as CPrivateFile::setAside does, and told in one line.
bool clearStaleSocket(const QString &path, QString *reason);
// Restricts the socket file to its owner (0600) after it has been created.
bool restrictToOwner(const QString &path, QString *reason);
} // namespace CLocalSocketGuard

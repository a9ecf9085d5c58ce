#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The history's entry texts are stored in their source language, filled with the entry's names, so
// that the stored rows and the duplicate checks made against them do not depend on the language of
// the moment. The windows show them through the catalogue: a stored text is matched against the
// patterns the history builds its texts from, and the translated pattern is filled with the same
// names. A text that matches none (a message of a member, an error text of a server, a text
// stored translated by an older version) shows as stored.
//
// An entry's message, the words a module gives an error ("conflicted."), is stored in its source
// language too and shown translated, inside the pattern that holds it ("File Error: %1 %2") or on
// its own.
namespace CHistoryText {

// The catalogue context of the patterns.
extern const char *const cContext;

// The text to show for a stored entry text, in the language of the installed catalogue.
QString translated(const QString &stored);

// A message's words: the catalogue context and the source text, with placeholders the module fills
// in one pass (arg() with all values at once).
struct SMessage
{
    const char *context;
    const char *source;
};

// The source text to store.
QString source(const SMessage &message);
// The words in the catalogue's language, for a notice shown at once beside the stored entry.
QString shown(const SMessage &message);

// The messages the modules store. A version's content: conflicted, corrupted, not uploaded, not on
// the server.
extern const SMessage cConflicted;
extern const SMessage cCorrupted;
extern const SMessage cFatalUpload;
extern const SMessage cNotOnServer;
// A blob given up before (damaged, or not on the server) came sound after all.
extern const SMessage cArrivedAfterAll;
// A received change of a file given up: the earlier change it needs never arrived.
extern const SMessage cNeverCame;
// A received change given up so (cNeverCame) is taken in after all: its earlier change came.
extern const SMessage cCameAfterAll;
// Its entry: good news, filled with the file's name (the history's own pattern).
extern const char *const cChangeArrivedPattern;
// The entry of a blob given up before that came sound after all: good news, filled with the file's
// name (the history's own pattern, translated like the others).
extern const char *const cBlobArrivedPattern;
// Whether a module's stored message tells of something given up that came sound after all (a blob
// or a received message): its entry is good news, not an error.
bool isArrivedAfterAll(const QString &stored);
// An event the synchroniser gave up: what it would have done, then cSkipped.
extern const SMessage cSkipDelete;
extern const SMessage cSkipRename;
extern const SMessage cSkipUndelete;
extern const SMessage cSkipMove;
extern const SMessage cSkipMoveAndRename;
extern const SMessage cSkipCreate;
extern const SMessage cSkipCreateVersion;
extern const SMessage cSkipDeleteFinally;
extern const SMessage cSkipRestore;
extern const SMessage cSkipped;
// A space's errors.
extern const SMessage cLoginWrong;
extern const SMessage cParserOutdated;
extern const SMessage cFileSystem;
extern const SMessage cInitialisation;
extern const SMessage cParserError;
extern const SMessage cPathInvalid;
extern const SMessage cLastAdministrator;
// A received message that arrived damaged and was given up: what could be read of it (space, its
// log entry, sender, device, time, files), or only the space and the entry.
extern const SMessage cDamagedMessage;
extern const SMessage cDamagedMessageUnread;
// The text of a damaged message given up, filled (source words when `shown` is false, the
// catalogue's otherwise); empty parts are shown as "-".
QString damagedMessage(bool shown, const QString &space, const QString &entry, const QString &member,
    const QString &device, const QDateTime &time, const QStringList &files);
// A message given up as damaged that was looked at again and read sound: taken in after all.
extern const SMessage cDamagedMessageArrived;
QString damagedMessageArrived(bool shown, const QString &space, const QString &entry, const QString &member,
    const QString &device, const QDateTime &time, const QStringList &files);
// A spell of a space's depot away for a cause the person can act on, one line a spell: the depot's
// address, then the cause's values (a page of the network; a server that asks to wait, its status
// and until when; a depot that moved, where to; a storage server that cannot be reached, which).
extern const SMessage cDepotAwayPage;
extern const SMessage cDepotAwayWait;
extern const SMessage cDepotAwayWaitUntil;
extern const SMessage cDepotAwayMoved;
extern const SMessage cDepotAwayStorage;
extern const SMessage cDepotAwayUploadsElsewhere;
extern const SMessage cDepotAwayStorageLogin;
extern const SMessage cDepotAwayProxyLogin;
extern const SMessage cDepotAwayRealm;
// A start's notices, kept in the stored history as the program's own (no space): the database's
// option file set aside, or removed and written anew (filled with its name).
extern const SMessage cStartSetAside;
extern const SMessage cStartRewritten;
// Whether a stored message is such a line.
bool isDepotAway(const QString &stored);
// Told with a message given up as damaged: what happens to it from then on.
extern const SMessage cLooksAgain;
// A message this device wrote was lost on the depot and is written again (space, the log entry
// where it was read back, its files; empty parts shown as "-").
extern const SMessage cOwnMessageResent;
QString ownMessageResent(bool shown, const QString &space, const QString &entry, const QStringList &files);

} // namespace CHistoryText

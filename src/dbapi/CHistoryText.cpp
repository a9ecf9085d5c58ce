/*
 * Turns stored history texts into texts of the installed catalogue, and fills a few message texts
 * itself. The tables of source patterns and module messages are compiled once, on first use, into
 * anchored regular expressions, sorted so that the one with the most literal characters is tried
 * first. A stored text runs down that list; the first match yields the names, which go into the
 * translated message and then into the translated pattern around it. The yes/no tests compile
 * single messages the same way and look at source wording only.
 */
#include "CHistoryText.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <vector>

// The header's extern declaration gives this constant external linkage; a namespace-level const
// without one would be local to this file. The macros below repeat the name as a literal for the
// extraction tool, so both spellings must agree.
const char *const CHistoryText::cContext = "CHistoryFactory";

namespace {

// Every pattern the history factory fills; each translated in the factory's context.
const char *const cPatterns[] = {
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 : Data changed."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 : Rights changed."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 invited."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 joined."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 kicked."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 leaves."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : New version created resolving conflict."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : Version Meta created."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : Version conflict ignored."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 : Version deleted."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 created."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 deleted finally."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 deleted."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 moved to %3 and renamed to %4."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 moved to %3."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 recovered to %3%4."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 renamed to %3."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2 undeleted to %3%4."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%2\nNew Comment:\n%3"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "%1 came from the depot undamaged after all."),
    QT_TRANSLATE_NOOP("CHistoryFactory",
        "%1: a change given up before is taken in: the earlier change it needs arrived after all."),
    QT_TRANSLATE_NOOP("CHistoryFactory", "File Error: %1 %2"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "File Error: %1"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "Space Error: %1"),
    QT_TRANSLATE_NOOP("CHistoryFactory", "Synchronization Error: %1"),
};

// The patterns that hold a module's message, and the placeholder it fills.
struct SSlot
{
    // Compared by content with the entries of cPatterns, so it must be spelled exactly like one of
    // them; otherwise no message is combined with that pattern and its message part is shown as
    // stored.
    const char *source;
    // The digit of the placeholder in `source`: 2 for "File Error: %1 %2", where %1 stays a free
    // name.
    int number;
};

const SSlot cMessageSlots[] = {
    {"File Error: %1 %2", 2},
    {"File Error: %1", 1},
    {"Space Error: %1", 1},
    {"Synchronization Error: %1", 1},
};

} // namespace

// The context stands twice: the extraction tool files the text under the macro's context, while
// the lookup uses the struct's, so a difference would lose the translation. Changing the words
// also cuts off rows stored with the old ones, which this message then no longer matches.
const CHistoryText::SMessage CHistoryText::cConflicted
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "conflicted.")};
const CHistoryText::SMessage CHistoryText::cCorrupted
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "corrupted.")};
const CHistoryText::SMessage CHistoryText::cFatalUpload
    = {"CTransferManager", QT_TRANSLATE_NOOP("CTransferManager", "Fatal Upload-Error.")};
const CHistoryText::SMessage CHistoryText::cNotOnServer
    = {"CTransferManager", QT_TRANSLATE_NOOP("CTransferManager", "File not found on Server.")};
const CHistoryText::SMessage CHistoryText::cArrivedAfterAll
    = {"CTransferManager", QT_TRANSLATE_NOOP("CTransferManager", "arrived sound after all.")};
const CHistoryText::SMessage CHistoryText::cNeverCame = {"CFSJobSynchronizer",
    QT_TRANSLATE_NOOP("CFSJobSynchronizer", "change given up: the earlier change it needs never arrived.")};
const CHistoryText::SMessage CHistoryText::cCameAfterAll = {"CFSJobSynchronizer",
    QT_TRANSLATE_NOOP("CFSJobSynchronizer",
        "change given up before taken in: the earlier change it needs arrived after all.")};
const CHistoryText::SMessage CHistoryText::cSkipDelete
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Delete %1")};
const CHistoryText::SMessage CHistoryText::cSkipRename
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Rename %1 to %2")};
const CHistoryText::SMessage CHistoryText::cSkipUndelete
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Undelete %1")};
const CHistoryText::SMessage CHistoryText::cSkipMove
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Move %1 to %2")};
// "Move a to b and rename to c skipped." also fits cSkipMove. With the tail, this message has 33
// literal characters against 18, so it is tried first and the target b does not swallow the rest.
const CHistoryText::SMessage CHistoryText::cSkipMoveAndRename
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Move %1 to %2 and rename to %3")};
const CHistoryText::SMessage CHistoryText::cSkipCreate
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Create %1")};
const CHistoryText::SMessage CHistoryText::cSkipCreateVersion
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Create version of %1")};
const CHistoryText::SMessage CHistoryText::cSkipDeleteFinally
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Delete %1 conclusive")};
const CHistoryText::SMessage CHistoryText::cSkipRestore
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", "Restore %1")};
// The leading blank is the only separator, because the two parts are joined directly, both for
// matching and for display. A translated tail therefore needs its own blank.
const CHistoryText::SMessage CHistoryText::cSkipped
    = {"CFSJobSynchronizer", QT_TRANSLATE_NOOP("CFSJobSynchronizer", " skipped.")};
const CHistoryText::SMessage CHistoryText::cLoginWrong
    = {"CCore", QT_TRANSLATE_NOOP("CCore", "Logindaten falsch")};
const CHistoryText::SMessage CHistoryText::cParserOutdated
    = {"CCore", QT_TRANSLATE_NOOP("CCore", "Parser veraltet")};
const CHistoryText::SMessage CHistoryText::cFileSystem = {"CCore", QT_TRANSLATE_NOOP("CCore", "Filesys")};
const CHistoryText::SMessage CHistoryText::cInitialisation
    = {"CCore", QT_TRANSLATE_NOOP("CCore", "Fehler beim Initialisieren")};
const CHistoryText::SMessage CHistoryText::cParserError = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Der Space %1 kann nicht synchronisiert werden! Bitte fuehren Sie ein Update von Quorvex durch.")};
const CHistoryText::SMessage CHistoryText::cPathInvalid = {"CMainController",
    QT_TRANSLATE_NOOP(
        "CMainController", "Pfad bzw. Datei-/Verzeichnisname %1 im Space %2 enthaelt ungueltige Zeichen.")};
const CHistoryText::SMessage CHistoryText::cLastAdministrator = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Aendern der Rechte fuer User %1 fehlgeschlagen! Der letzte Admin darf nicht entfernt werden.")};
const CHistoryText::SMessage CHistoryText::cDamagedMessage = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "A damaged message of space %1 (log entry %2) was given up after several reads. Sender: %3 (device "
        "%4), time: %5, files: %6")};
const CHistoryText::SMessage CHistoryText::cDamagedMessageUnread = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "A damaged message of space %1 (log entry %2) was given up after several reads: nothing of it could "
        "be read.")};

const CHistoryText::SMessage CHistoryText::cDamagedMessageArrived = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "A message of space %1 (log entry %2) that was given up as damaged arrived after all. Sender: %3 "
        "(device %4), time: %5, files: %6")};

const CHistoryText::SMessage CHistoryText::cOwnMessageResent = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "A message this device sent to space %1 (log entry %2) was lost on the depot: it is sent again. "
        "Files: %3")};

const CHistoryText::SMessage CHistoryText::cLooksAgain = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Quorvex reads it again at every start and meanwhile at longer and longer intervals, and takes it "
        "in as soon as it reads undamaged.")};

const CHistoryText::SMessage CHistoryText::cDepotAwayPage = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Depot %1: the network answers with a page of its own (a sign-in page, say) instead of the depot: "
        "open a web page in a browser and sign in to the network")};
const CHistoryText::SMessage CHistoryText::cDepotAwayWait
    = {"CCore", QT_TRANSLATE_NOOP("CCore", "Depot %1: the server asks to wait (HTTP status %2)")};
// Has the literals of cDepotAwayWait and the 7 characters of " until " besides, so the sorted list
// tries it first.
const CHistoryText::SMessage CHistoryText::cDepotAwayWaitUntil
    = {"CCore", QT_TRANSLATE_NOOP("CCore", "Depot %1: the server asks to wait (HTTP status %2) until %3")};
const CHistoryText::SMessage CHistoryText::cDepotAwayMoved = {
    "CCore", QT_TRANSLATE_NOOP("CCore", "Depot %1: the depot moved to %2: change the depot's address to it")};
const CHistoryText::SMessage CHistoryText::cDepotAwayStorage = {"CCore",
    QT_TRANSLATE_NOOP(
        "CCore", "Depot %1: the server %2 that the depot keeps its files on cannot be reached")};
const CHistoryText::SMessage CHistoryText::cDepotAwayUploadsElsewhere = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Depot %1: the depot sends its files to another server (%2), whose redirects of uploads Quorvex "
        "does not follow: give the depot an address that stores the files itself")};
const CHistoryText::SMessage CHistoryText::cDepotAwayStorageLogin = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Depot %1: the depot sends its files to another server (%2), which asks for its own login: "
        "Quorvex gives the depot's login to the depot alone; let that server take the depot's requests "
        "without a login of its own")};
const CHistoryText::SMessage CHistoryText::cDepotAwayProxyLogin = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Depot %1: a proxy on the way to the server asks for a login of its own (HTTP status 407): "
        "enter the proxy and its login in the network settings")};
const CHistoryText::SMessage CHistoryText::cDepotAwayRealm = {"CCore",
    QT_TRANSLATE_NOOP("CCore",
        "Depot %1: the server asks for a login in another realm at every answer (HTTP status 401): "
        "this is no refusal of the depot's password, something answers in the depot's place")};

const CHistoryText::SMessage CHistoryText::cStartSetAside = {"CStartUp",
    QT_TRANSLATE_NOOP("CStartUp",
        "Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde beiseitegelegt: %1")};
const CHistoryText::SMessage CHistoryText::cStartRewritten = {"CStartUp",
    QT_TRANSLATE_NOOP("CStartUp",
        "Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde entfernt; Quorvex hat "
        "sie neu geschrieben: %1")};

// This pattern and the next repeat entries of cPatterns word for word. An entry built from a
// differing text would not be recognised when it is shown.
const char *const CHistoryText::cBlobArrivedPattern = "%1 came from the depot undamaged after all.";
const char *const CHistoryText::cChangeArrivedPattern
    = "%1: a change given up before is taken in: the earlier change it needs arrived after all.";

// All values go into one arg() call, which replaces the placeholders in a single pass: a space
// named "%2" stays as it is instead of taking the log entry.
QString CHistoryText::ownMessageResent(
    bool shown, const QString &space, const QString &entry, const QStringList &files)
{
    // The parameter `shown` hides the function of that name, so the call needs the namespace in
    // front.
    const QString text = shown ? CHistoryText::shown(cOwnMessageResent) : source(cOwnMessageResent);
    const QString none = QStringLiteral("-");
    // Files a and b give "a, b". The space's name is put in as given, even when it is empty.
    return text.arg(
        space, entry.isEmpty() ? none : entry, files.isEmpty() ? none : files.join(QStringLiteral(", ")));
}

namespace {

// The order of the values is the numbering of the placeholders: %1 space, %2 log entry, %3 sender,
// %4 device, %5 time, %6 files. A message passed in here must keep that numbering.
QString filledDamagedMessage(const CHistoryText::SMessage &message, bool shown, const QString &space,
    const QString &entry, const QString &member, const QString &device, const QDateTime &time,
    const QStringList &files)
{
    const QString text = shown ? CHistoryText::shown(message) : CHistoryText::source(message);
    const QString none = QStringLiteral("-");
    // The time is written in UTC and ISO form, so the text depends on neither the time zone nor
    // the locale.
    return text.arg(space, entry.isEmpty() ? none : entry, member.isEmpty() ? none : member,
        device.isEmpty() ? none : device, time.isValid() ? time.toUTC().toString(Qt::ISODate) : none,
        files.isEmpty() ? none : files.join(QStringLiteral(", ")));
}

} // namespace

// One known part is enough for the long text: if only the device could be read, then sender, time
// and files each become "-".
QString CHistoryText::damagedMessage(bool shown, const QString &space, const QString &entry,
    const QString &member, const QString &device, const QDateTime &time, const QStringList &files)
{
    // Space and log entry play no part in this test, because the short text names both of them
    // anyway.
    const bool unread = member.isEmpty() && device.isEmpty() && !time.isValid() && files.isEmpty();
    if (unread) {
        const QString text
            = shown ? CHistoryText::shown(cDamagedMessageUnread) : source(cDamagedMessageUnread);
        return text.arg(space, entry.isEmpty() ? QStringLiteral("-") : entry);
    }
    return filledDamagedMessage(cDamagedMessage, shown, space, entry, member, device, time, files);
}

// There is no short form here: when nothing was read, sender, device, time and files all become
// "-".
QString CHistoryText::damagedMessageArrived(bool shown, const QString &space, const QString &entry,
    const QString &member, const QString &device, const QDateTime &time, const QStringList &files)
{
    return filledDamagedMessage(cDamagedMessageArrived, shown, space, entry, member, device, time, files);
}

namespace {

using CHistoryText::SMessage;

// The hosting servers' conditions of a space (the space error event's own texts, stored in their
// source language from the start).
const SMessage cHostConditions[] = {
    {"QObject",
        QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Betreiber zwecks Wartung deaktiviert!")},
    {"QObject",
        QT_TRANSLATE_NOOP(
            "QObject", "Der Space wurde vom Host-Betreiber nach der Wartung wieder aktiviert!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Space-Besitzer deaktiviert!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Space-Besitzer wieder aktiviert!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde geloscht!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde wieder hergestellt!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Das Speicherlimit Ihres Depots wurde erreicht!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Das Speicherlimit Ihres Depots ist ok!")},
    {"QObject",
        QT_TRANSLATE_NOOP("QObject", "Das Transferlimit Ihres Depots fuer diesen Monat wurde erreicht!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Das Transferlimit Ihres Depots ist ok!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde deaktiviert!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde wieder aktiviert!")},
    {"QObject",
        QT_TRANSLATE_NOOP("QObject", "Der Space wurde auf Read-Only gesetzt. Keine Uploads mehr moeglich!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Uploads zum Space sind wieder moeglich!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Admin deaktiviert!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Admin wieder aktiviert!")},
    {"QObject",
        QT_TRANSLATE_NOOP(
            "QObject", "Der Space wurde zwecks Restore eines Backups verruebergehend deaktiviert!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Der Space wurde geloescht!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Logindaten sind falsch!")},
    {"QObject", QT_TRANSLATE_NOOP("QObject", "Logindaten werden wieder akzeptiert!")},
};

// A message as the modules store it: one text, or a text and a tail ("Delete %1" " skipped.").
struct SForm
{
    // Points to a constant with static lifetime, so forms can be copied and kept freely.
    const SMessage *first;
    // Null when the message is a single text.
    const SMessage *second;
};

// Decides which messages are recognised inside a stored text. For a message that is not listed,
// "Space Error: %1" still matches, but only the words around the message are translated.
std::vector<SForm> messageForms()
{
    using namespace CHistoryText;
    // The order here matters only between patterns of equal literal length, since the later sort
    // is stable and goes by length.
    std::vector<SForm> forms = {{&cConflicted, nullptr}, {&cCorrupted, nullptr}, {&cFatalUpload, nullptr},
        {&cNotOnServer, nullptr}, {&cLoginWrong, nullptr}, {&cParserOutdated, nullptr},
        {&cFileSystem, nullptr}, {&cInitialisation, nullptr}, {&cParserError, nullptr},
        {&cPathInvalid, nullptr}, {&cLastAdministrator, nullptr}, {&cDamagedMessage, nullptr},
        {&cDamagedMessageUnread, nullptr}, {&cDamagedMessageArrived, nullptr}, {&cArrivedAfterAll, nullptr},
        {&cNeverCame, nullptr}, {&cCameAfterAll, nullptr}, {&cDepotAwayPage, nullptr},
        {&cDepotAwayWaitUntil, nullptr}, {&cDepotAwayWait, nullptr}, {&cDepotAwayMoved, nullptr},
        {&cDepotAwayStorage, nullptr}, {&cDepotAwayUploadsElsewhere, nullptr},
        {&cDepotAwayStorageLogin, nullptr}, {&cDepotAwayProxyLogin, nullptr}, {&cDepotAwayRealm, nullptr},
        {&cStartSetAside, nullptr}, {&cStartRewritten, nullptr}};
    // These texts count only together with their tail: "Delete a.txt" without " skipped." is none
    // of the forms.
    for (const SMessage *skip : {&cSkipDelete, &cSkipRename, &cSkipUndelete, &cSkipMove, &cSkipMoveAndRename,
             &cSkipCreate, &cSkipCreateVersion, &cSkipDeleteFinally, &cSkipRestore})
        forms.push_back({skip, &cSkipped});
    // Taken by reference because the address is kept; a copy made by the loop would be gone after
    // its turn.
    for (const SMessage &condition : cHostConditions)
        forms.push_back({&condition, nullptr});
    return forms;
}

// Used for compiling and for filling, so both see the same placeholders. It takes a single digit:
// "%12" is read as %1 followed by a 2.
const QRegularExpression &placeholder()
{
    static const QRegularExpression expression(QStringLiteral("%(\\d)"));
    return expression;
}

// One text of a pattern: the history's pattern itself, or a message inside it.
struct SPiece
{
    // Null for a source that is used as it is, without a lookup, such as the bare "%1" that holds
    // a two-part message.
    const char *context;
    const char *source;
};

// Finding a stored text uses `match`, `head` and `tail`; rebuilding it in the catalogue's language
// uses `pieces`, `slot` and `groups`.
struct SPattern
{
    // Covers the whole text and has one capture group for each entry of `groups`, in the same
    // order.
    QRegularExpression match;
    // The literal text before the first and after the last placeholder: a cheap test first.
    QString head;
    QString tail;
    int literalLength = 0;
    // The pattern (piece 0) and the message's texts it holds (pieces 1 and 2), with the
    // placeholder of piece 0 the message fills (0: none; then piece 0 may be a message alone).
    QVector<SPiece> pieces;
    int slot = 0;
    // Per captured group, in order: the piece and its placeholder number.
    QVector<QPair<int, int>> groups;
};

// Appends the expression of one piece; at the placeholder `slot` the pieces given instead.
void compilePiece(
    SPattern &pattern, QString &expression, QString &literals, int piece, int slot, const QVector<int> &inner)
{
    // Walks from placeholder to placeholder. "File Error: %1 %2" with slot 2 filled by
    // "conflicted." becomes, escapes aside, "File Error: (.*?) conflicted." with the single group
    // (piece 0, number 1) and 12 + 1 + 11 = 24 literal characters.
    const QString text = QString::fromUtf8(pattern.pieces.at(piece).source);
    int at = 0;
    QRegularExpressionMatchIterator it = placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString literal = text.mid(at, m.capturedStart() - at);
        // The texts hold dots and brackets. Unescaped, the bracket of "(HTTP status %2)" would
        // open a capture group of its own and shift the numbering of all later ones.
        expression += QRegularExpression::escape(literal);
        literals += literal;
        pattern.literalLength += literal.size();
        const int number = m.captured(1).toInt();
        if (number == slot && !inner.isEmpty()) {
            // The inner pieces get slot 0 and no parts of their own, so the recursion ends after
            // one level and their placeholders become capture groups.
            for (int part : inner)
                compilePiece(pattern, expression, literals, part, 0, {});
        } else {
            // Lazy, so the earlier name gets the shorter share: "a renamed to b renamed to c."
            // gives "a" and "b renamed to c". The group may also match nothing, which admits an
            // empty name.
            expression += QStringLiteral("(.*?)");
            // A placeholder stands between literals: the head ends here.
            literals += QChar(0);
            // Appended in the same step that writes the group, which keeps entry n in line with
            // capture n + 1.
            pattern.groups.append(qMakePair(piece, number));
        }
        at = m.capturedEnd();
    }
    // What follows the last placeholder, or the whole text if it has none, as with "conflicted.".
    const QString rest = text.mid(at);
    expression += QRegularExpression::escape(rest);
    literals += rest;
    pattern.literalLength += rest.size();
}

// Piece 0 is the outer pattern; the pieces after it go one behind the other into its placeholder
// `slot`. With a single piece nothing is put in, and the slot has no effect.
SPattern compile(const QVector<SPiece> &pieces, int slot)
{
    SPattern pattern;
    pattern.pieces = pieces;
    pattern.slot = slot;
    QVector<int> inner;
    for (int piece = 1; piece < pieces.size(); ++piece)
        inner.append(piece);
    // Together with \z below this ties the match to the whole text. Unlike $, \z does not tolerate
    // a line break left over at the end.
    QString expression = QStringLiteral("\\A");
    QString literals;
    compilePiece(pattern, expression, literals, 0, slot, inner);
    expression += QStringLiteral("\\z");
    // A null character cannot occur within the C strings the pieces come from, so it marks the
    // gaps unmistakably. "Delete %1 skipped." gives the head "Delete " and the tail " skipped.";
    // without a gap both are the full text.
    const int firstGap = literals.indexOf(QChar(0));
    pattern.head = firstGap < 0 ? literals : literals.left(firstGap);
    pattern.tail = firstGap < 0 ? literals : literals.mid(literals.lastIndexOf(QChar(0)) + 1);
    // Without this option a dot stops at a line break, and a comment of several lines would not
    // match "%2\nNew Comment:\n%3".
    pattern.match = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Every pattern with words in it, the most specific first: "moved to … and renamed to …" before
// "moved to …", "File Error: %1 conflicted." before "File Error: %1 %2".
const std::vector<SPattern> &patterns()
{
    // Built on the first call; the language guarantees a single initialisation even when several
    // threads arrive at once. The list holds source texts only, so a change of catalogue needs no
    // rebuild.
    static const std::vector<SPattern> compiled = [] {
        std::vector<SPattern> list;
        // A pattern made of placeholders alone would match any text and hide the final fallback,
        // so only patterns with literal characters get in.
        const auto add = [&list](const SPattern &pattern) {
            if (pattern.literalLength > 0)
                list.push_back(pattern);
        };
        const std::vector<SForm> forms = messageForms();
        const auto messagePieces = [](const SForm &form) {
            QVector<SPiece> pieces {{form.first->context, form.first->source}};
            if (form.second)
                pieces.append(SPiece {form.second->context, form.second->source});
            return pieces;
        };
        for (const char *source : cPatterns) {
            // The plain pattern catches messages that are not among the forms: "File Error: a.txt
            // unreadable" gets its outer words translated and keeps "unreadable" as stored.
            add(compile({{CHistoryText::cContext, source}}, 0));
            for (const SSlot &slot : cMessageSlots) {
                if (qstrcmp(slot.source, source) != 0)
                    continue;
                for (const SForm &form : forms)
                    add(compile(QVector<SPiece> {{CHistoryText::cContext, source}} + messagePieces(form),
                        slot.number));
            }
        }
        // A message on its own: a space error that ends or a value of its own.
        for (const SForm &form : forms) {
            // A message of one text serves as piece 0 itself and is looked up in its own context.
            QVector<SPiece> pieces = messagePieces(form);
            if (pieces.size() == 1) {
                add(compile(pieces, 0));
            } else {
                // Held by an empty pattern of one placeholder.
                static const char *const cWhole = "%1";
                // Message and tail become pieces 1 and 2, so each is translated by its own
                // catalogue entry before they are joined in the "%1".
                add(compile(QVector<SPiece> {{nullptr, cWhole}} + pieces, 1));
            }
        }
        // "x moved to a and renamed to b." fits three patterns, with 27, 13 and 11 literal
        // characters. Trying the longest first finds the move with renaming; the shortest would
        // take "a and renamed to b" for the target.
        std::stable_sort(list.begin(), list.end(),
            [](const SPattern &a, const SPattern &b) { return a.literalLength > b.literalLength; });
        return list;
    }();
    return compiled;
}

// A piece's translation filled in one pass: a name holding "%1" is put in as it is, never filled
// again.
QString filled(const SPiece &piece, const QHash<int, QString> &values)
{
    // The translation may put its placeholders in another order, because values are looked up by
    // number and not by position.
    const QString target = piece.context ? QCoreApplication::translate(piece.context, piece.source)
                                         : QString::fromUtf8(piece.source);
    QString out;
    int at = 0;
    QRegularExpressionMatchIterator it = placeholder().globalMatch(target);
    while (it.hasNext()) {
        const QRegularExpressionMatch p = it.next();
        out += target.mid(at, p.capturedStart() - at);
        const auto value = values.constFind(p.captured(1).toInt());
        // A number without a value stays visible as written, for example "%3", instead of
        // vanishing.
        out += value != values.constEnd() ? *value : p.captured(0);
        at = p.capturedEnd();
    }
    return out + target.mid(at);
}

} // namespace

QString CHistoryText::source(const SMessage &message)
{
    return QString::fromUtf8(message.source);
}

// Where the catalogue has no entry, translate() hands back the source text, so the words appear
// untranslated but not empty.
QString CHistoryText::shown(const SMessage &message)
{
    return QCoreApplication::translate(message.context, message.source);
}

// For "File Error: a.txt Delete b.txt skipped." the winning pattern has the pieces "File Error: %1
// %2", "Delete %1" and " skipped.". The captures are a.txt for piece 0 and b.txt for piece 1; the
// last two pieces are translated and joined, then put in as %2 of the first.
QString CHistoryText::translated(const QString &stored)
{
    for (const SPattern &pattern : patterns()) {
        // Spares most texts the regular expression. An empty head, as in "%2 created.", lets any
        // text pass on to the tail test. Passing both is no match yet, since head and tail may
        // overlap in a short text.
        if (!stored.startsWith(pattern.head) || !stored.endsWith(pattern.tail))
            continue;
        const QRegularExpressionMatch m = pattern.match.match(stored);
        if (!m.hasMatch())
            continue;
        // Each piece has its own map because the numbers repeat: in "File Error: %1 %2" around
        // "Delete %1", both %1 stand for different names. Capture 0 is the whole match, hence the
        // group + 1 below.
        QVector<QHash<int, QString>> values(pattern.pieces.size());
        for (int group = 0; group < pattern.groups.size(); ++group)
            values[pattern.groups.at(group).first].insert(
                pattern.groups.at(group).second, m.captured(group + 1));
        // The message has to be complete before piece 0 is filled, as it is the value of that
        // piece's slot. A single piece has no message to build.
        if (pattern.pieces.size() > 1) {
            QString message;
            for (int piece = 1; piece < pattern.pieces.size(); ++piece)
                message += filled(pattern.pieces.at(piece), values.at(piece));
            values[0].insert(pattern.slot, message);
        }
        return filled(pattern.pieces.at(0), values.at(0));
    }
    return stored;
}

// Expects the bare message in its source wording: "arrived sound after all." gives true, but the
// same words behind "File Error: " give false.
bool CHistoryText::isArrivedAfterAll(const QString &stored)
{
    // A stored message that fills the words of a message taken in after all: good news, not an error.
    static const SPattern arrived
        = compile({{cDamagedMessageArrived.context, cDamagedMessageArrived.source}}, 0);
    // The first two messages have no placeholders, so plain equality is enough; the third carries
    // names and needs the compiled pattern.
    return stored == source(cArrivedAfterAll) || stored == source(cCameAfterAll)
        || arrived.match.match(stored).hasMatch();
}

// Tests the bare line in source wording as well. With "Space Error: " in front it does not match,
// because the patterns are anchored at both ends.
bool CHistoryText::isDepotAway(const QString &stored)
{
    static const std::vector<SPattern> away = [] {
        std::vector<SPattern> all;
        for (const SMessage *message : {&cDepotAwayPage, &cDepotAwayWait, &cDepotAwayWaitUntil,
                 &cDepotAwayMoved, &cDepotAwayStorage, &cDepotAwayUploadsElsewhere, &cDepotAwayStorageLogin,
                 &cDepotAwayProxyLogin, &cDepotAwayRealm})
            all.push_back(compile({{message->context, message->source}}, 0));
        return all;
    }();
    // Any hit gives the same answer, so this list needs no sorting by length.
    for (const SPattern &pattern : away) {
        if (pattern.match.match(stored).hasMatch())
            return true;
    }
    return false;
}

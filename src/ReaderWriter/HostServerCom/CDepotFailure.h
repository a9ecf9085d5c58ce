#pragma once

#include "AProtocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>
#include <QString>
#include <QStringList>
#include <QUrl>

// Why a request to a depot failed, in words a person can act on: the server's name cannot be
// resolved, nothing listens, no answer in time, the TLS handshake was refused, the login was
// refused, or the server answered with an error status (named). The boxes that report a failure
// name the depot by its address without user information and add this cause.
//
// The latest failure of each depot is kept here too, with its spell of outage, the cause its
// requests met and the wait it asked for, by the depot (CDepotKeys: scheme, host, port and root
// path; two folders on one server are two depots): the roads that tell the window of a failure
// carry the space or the host only, and the box looks the cause up by it. Any thread.
class CDepotFailure
{
public:
    enum EKind
    {
        eNoFailure,
        eHostNotFound, // the name does not resolve
        eConnectionRefused, // nothing listens at the address
        eNotReachable, // the connection broke off or could not be made
        eTimeOut, // no answer in time
        eTlsRefused, // the TLS handshake failed (protocol, or a cause not known)
        eCertificateUntrusted, // the server's certificate is not trusted (the detail: the SSL errors)
        ePlainHttpAnswer, // an https address answered without TLS (plain HTTP)
        eLoginRefused, // 401 or the depot's own refusal of the credentials
        eProxyNotReachable,
        eServerError, // an answer of 500 or above
        eRequestRefused, // an answer between 400 and 499 other than 401
        eIncompatible, // answers, but not those a depot needs
        eUnknown,
        ePageOfItsOwn, // the network answers in the depot's place with a page of its own (a sign-in)
        eAsksToWait, // the server asks to wait (429, 503); until(): till when, where it said so
        eMoved, // the depot's address redirects elsewhere; where(): to what address
        eStorageNotReachable, // the server the depot sends its objects to cannot be reached; where()
        // The depot redirects its writes, listings and moves to another server (where()), as a
        // storage split does for every request of an object; only an object's GET is followed.
        eUploadsElsewhere,
        // The server the depot sends its objects to (where()) asks for a login of its own, which
        // it never gets: the depot's credentials stay with the depot.
        eStorageAsksLogin,
        // A proxy on the way asks for a login of its own (407): no refusal of the depot's password.
        eProxyAsksLogin,
        // The server's challenge names another realm at every answer: something answers in the
        // depot's place; no refusal of the depot's password either.
        eRealmChanges
    };

    CDepotFailure() = default;
    explicit CDepotFailure(EKind kind, int httpStatus = 0);

    // From what the network layer reported: its error, and the HTTP status when an answer came.
    static CDepotFailure fromNetwork(QNetworkReply::NetworkError error, int httpStatus);
    // From a protocol's classification; the status where the class stands for one.
    static CDepotFailure fromInternalError(AProtocol::TInternalErrorType error);
    // The server asks to wait (HTTP `status`); `until` is invalid where it did not say till when.
    static CDepotFailure asksToWait(int status, const QDateTime &until);
    // The depot's address leads to `where` now (kept without user information or query).
    static CDepotFailure moved(const QUrl &where);
    // The storage server at `where` (its scheme, host and port are kept) cannot be reached.
    static CDepotFailure storageNotReachable(const QUrl &where);
    // A cause of `kind` that names another server (eUploadsElsewhere, eStorageAsksLogin): its
    // scheme, host and port are kept.
    static CDepotFailure otherServer(EKind kind, const QUrl &where);

    // A TLS handshake that failed, from the SSL errors the certificate check reported (their
    // words; none when the check never ran, as when the other side speaks no TLS at all).
    static CDepotFailure fromTlsHandshake(const QStringList &certificateErrors);

    // What a failure tells of the depot that had the request.
    enum EDepotAnswer
    {
        eNoAnswer = -1, // it did not answer: the space is not connected
        eSaysNothing = 0, // local causes, a depot file not found
        eAnswered = 1, // it answered (not with a yes): it is there
        eRefusesLogin = 2 // it answered and refused the credentials: it is there, but nothing passes
    };
    static int depotAnswerOf(AProtocol::TInternalErrorType error);
    // The failure of a request to the depot's own folder (the space's root): a 403 there refuses
    // the account as much as a 401 does.
    static int depotAnswerOfOwnFolder(AProtocol::TInternalErrorType error);

    EKind kind() const { return m_Kind; }
    int httpStatus() const { return m_Status; }
    // What the cause names beyond its kind (the SSL errors of an untrusted certificate).
    QString detail() const { return m_Detail; }
    bool isFailure() const { return m_Kind != eNoFailure; }
    // Till when the server asked to wait (UTC; invalid: it did not say).
    QDateTime until() const { return m_Until; }
    // Where the depot moved, or the storage server that cannot be reached (no user information).
    QUrl where() const { return m_Where; }

    // The cause in words, translated.
    QString causeText() const;
    // The depot's address for a person: scheme, host, port and path, never the user information
    // nor the query (which may carry keys).
    static QString depotText(const QUrl &depot);
    // The depot's server for a log line: scheme, host and port.
    static QString serverText(const QUrl &depot);
    // "<depot>: <cause>", translated.
    QString describe(const QUrl &depot) const;

    // Keeps `failure` as the latest of the depot (CDepotKeys::keyOf); a success of that depot is
    // noted with a failure of eNoFailure and forgets it. A failure of the road a cause noted by
    // noteCause() belongs to (the network's page, a wait asked for, a lost connection)
    // is kept as that cause, which names more.
    static void note(const QUrl &depot, const CDepotFailure &failure);
    // What a request of the depot met, beyond the road its failure takes: the network's
    // page, a wait asked for, a move, a storage server that cannot be reached. The request layer
    // notes it as it meets it (`request`: the URL it was sent to); the next note() of that road
    // takes it over; an answer forgets it. A move is told as the depot's own address at the new
    // place, never the URL of the object whose request met it.
    static void noteCause(const QUrl &request, const CDepotFailure &cause);
    // Where the depot `depot` moved, from a request of it (`request`) that was sent to `target`:
    // the depot's own path at the target's scheme, host and port where the target keeps the
    // request's path below the depot; else the target as it stands.
    static QUrl movedDepot(const QUrl &depot, const QUrl &request, const QUrl &target);

    // The longest wait a server's Retry-After is honoured for.
    static constexpr qint64 cMaxAskedWaitMs = 10 * 60 * 1000;
    // A Retry-After header (seconds or an HTTP-date, read against `now`) as milliseconds, bounded
    // by cMaxAskedWaitMs; -1 when there is none or it cannot be read.
    static qint64 retryAfterMs(const QByteArray &header, const QDateTime &now);
    // The server asked to wait `waitMs` from the monotonic `nowMs` (-1: the process's clock).
    static void noteAskedWait(const QUrl &depot, qint64 waitMs, qint64 nowMs = -1);
    // How much of a wait the server asked for is left at the monotonic `nowMs`; 0 when none.
    static qint64 askedWaitLeftMs(const QUrl &depot, qint64 nowMs = -1);
    // The same, of the depot of the key `depotKey` (CDepotKeys).
    static qint64 askedWaitLeftMsOf(const QString &depotKey, qint64 nowMs = -1);
    // Whether the latest failure noted for the depot is an answer of something else in its place:
    // the network's page, a move, a wait asked for.
    static bool answeredInItsPlace(const QUrl &depot);
    // The latest failure noted for a server named by its host (any port); false when none.
    static bool lastFor(const QString &host, QUrl &depot, CDepotFailure &failure);
    // The latest failure noted for the depot `server` lies on (CDepotKeys::keyOf); a server named
    // without a path: the latest of its depots at that port. False when none.
    static bool lastFor(const QUrl &server, QUrl &depot, CDepotFailure &failure);
    // Forgets every noted failure, spell of outage and held-back line (tests).
    static void forgetAll();

    // The level a failed request of a depot server is logged at; none is a fault of the program.
    // A failure that only says the server is away for a while (nothing listens, no answer, no
    // name, a gateway or 503; see isOutage) is told once a spell: the first of a spell logs a
    // warning, the others of the spell only at debug level, until a request of that server passes
    // (outageEnded). Any other (a refused login, a refusal, an error of the server, a TLS refusal)
    // comes again at every try while nobody mends it: it is a warning once a minute per server and
    // `line` (see repeatLevel), `more` telling how many were held back.
    static QtMsgType failureLogLevel(const QUrl &depot, bool outage, const char *line, QByteArray *more);
    // Whether the depot is in a spell of outage (a spell is the depot's, not its server's).
    static bool inOutage(const QUrl &depot);
    // A request of the depot passed: its spell of outage (if any) is over. True when one was;
    // `failed` (when given) gets how many failures of the spell were logged at debug level.
    static bool outageEnded(const QUrl &depot, int *failed = nullptr);
    // Whether a failure with this HTTP status (0: none came) and network error is an outage.
    static bool isOutage(int httpStatus, QNetworkReply::NetworkError error, bool timedOut);

    // A line a server makes come again at every request (a refused or malformed answer, an
    // error status, a depot that is full): a warning once a minute per server (host and port)
    // and `line`, debug level in between. A depot (CDepotKeys::keyOf) meets many kinds of line
    // while it is away: in a window of cRepeatWindowMs the first of each kind is a warning, but
    // only cRepeatBudget of their repeats; the rest is debug level too, and the depot's next
    // warning counts it. `more` gets "(N more since the last such line; M more of this depot's
    // lines held back)", the parts there are, or nothing. `nowMs`: a monotonic clock's
    // milliseconds (-1: the process's own).
    static QtMsgType repeatLevel(const QUrl &depot, const char *line, QByteArray *more, qint64 nowMs = -1);
    static constexpr qint64 cRepeatIntervalMs = 60 * 1000;
    static constexpr qint64 cRepeatWindowMs = 10 * 60 * 1000;
    static constexpr int cRepeatBudget = 2;

private:
    EKind m_Kind = eNoFailure;
    int m_Status = 0;
    QString m_Detail;
    QDateTime m_Until;
    QUrl m_Where;
};

// One line of a depot server that may come again at every request, at the level
// CDepotFailure::repeatLevel gives it:
//     const CDepotLine told(url, "too large");
//     QV_LOG(told.level()) << "Answer of" << ... << told.more();
class CDepotLine
{
public:
    CDepotLine(const QUrl &depot, const char *line, qint64 nowMs = -1)
        : m_Level(CDepotFailure::repeatLevel(depot, line, &m_More, nowMs))
    {
    }
    QtMsgType level() const { return m_Level; }
    // Empty, or how many lines were held back since the last warning: of the kind, and of the
    // depot where its budget held them.
    const char *more() const { return m_More.constData(); }

private:
    QByteArray m_More;
    QtMsgType m_Level;
};

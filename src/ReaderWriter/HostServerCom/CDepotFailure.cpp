#include "CDepotFailure.h"

#include "CDepotKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <iterator>

#include <time.h>

#include "threading/CLogThrottle.h"

namespace {

const char *const cContext = "CDepotFailure";

// What a request of a depot met beyond its road (see noteCause), with the monotonic time it was
// noted.
struct SCause
{
    CDepotFailure cause;
    qint64 atMs = 0;
    // The request that met it (no user information).
    QUrl request;
};

// All that is kept of one depot (CDepotKeys: scheme, host, port and root path): its latest
// failure, its spell of outage, the cause its requests met and the wait it asked for. Two depots
// on one server keep their own; the spaces of one depot share it.
struct SDepotRecord
{
    // The latest failure; order 0: none. The order of noting: "the latest" of a host with several
    // depots is this, not the hash's.
    QUrl depot;
    CDepotFailure failure;
    quint64 order = 0;
    // In a spell of outage: how many failures of it were logged at debug level; -1: none.
    int outage = -1;
    bool hasCause = false;
    SCause cause;
    // The monotonic end of the wait it asked for; 0: none.
    qint64 askedWaitEndMs = 0;

    bool isEmpty() const { return order == 0 && outage < 0 && !hasCause && askedWaitEndMs == 0; }
};

// Guarded by notedMutex().
quint64 &noteCount()
{
    static quint64 count = 0;
    return count;
}

QMutex &notedMutex()
{
    static QMutex mutex;
    return mutex;
}

// By CDepotKeys::keyOf; guarded by notedMutex().
QHash<QString, SDepotRecord> &depots()
{
    static QHash<QString, SDepotRecord> records;
    return records;
}

// A record that holds nothing any more is dropped (under notedMutex()).
void tidy(QHash<QString, SDepotRecord>::iterator record)
{
    if (record->isEmpty())
        depots().erase(record);
}

const SDepotRecord *findDepot(const QString &key)
{
    const auto it = depots().constFind(key);
    return it == depots().constEnd() ? nullptr : &it.value();
}

// The lines that come again are told once a minute per server, whichever depot of it they name.
QString serverKey(const QUrl &depot)
{
    return depot.host().toLower() + QLatin1Char(':') + QString::number(depot.port(0));
}

// A cause noted longer ago says nothing of a failure now.
const qint64 cCauseFreshMs = 5 * 60 * 1000;

// Whether a failure of this road is told as `cause` when one was noted.
bool causeTellsRoad(const CDepotFailure &cause, const CDepotFailure &failure)
{
    switch (cause.kind()) {
    case CDepotFailure::ePageOfItsOwn:
    case CDepotFailure::eMoved:
        // Also an object fetched from the depot's new address that did not answer there.
        return failure.kind() == CDepotFailure::ePageOfItsOwn
            || failure.kind() == CDepotFailure::eNotReachable || failure.kind() == CDepotFailure::eTimeOut;
    case CDepotFailure::eAsksToWait:
        return failure.kind() == CDepotFailure::eAsksToWait;
    case CDepotFailure::eUploadsElsewhere:
        return failure.kind() == CDepotFailure::ePageOfItsOwn
            || failure.kind() == CDepotFailure::eNotReachable || failure.kind() == CDepotFailure::eTimeOut;
    case CDepotFailure::eStorageNotReachable:
    case CDepotFailure::eStorageAsksLogin:
        return failure.kind() == CDepotFailure::eNotReachable || failure.kind() == CDepotFailure::eTimeOut
            || failure.kind() == CDepotFailure::eHostNotFound
            || failure.kind() == CDepotFailure::eConnectionRefused;
    case CDepotFailure::eProxyAsksLogin:
        return failure.kind() == CDepotFailure::eProxyNotReachable
            || failure.kind() == CDepotFailure::eLoginRefused;
    case CDepotFailure::eRealmChanges:
        return failure.kind() == CDepotFailure::ePageOfItsOwn
            || failure.kind() == CDepotFailure::eLoginRefused;
    default:
        return false;
    }
}

// Lines that come again at every request, by server and line; guarded by notedMutex().
CLogThrottle &repeatedLines()
{
    static CLogThrottle throttle(CDepotFailure::cRepeatIntervalMs);
    return throttle;
}

// What a depot told of its lines that come again, in the window of its budget (see repeatLevel).
struct SRepeatBudget
{
    qint64 windowStartMs = 0;
    qint64 lastSeenMs = 0;
    // The lines told as a warning in this window, and how many of those were a line's repeat.
    QSet<QString> told;
    int repeatsTold = 0;
    // Lines the budget held back since the depot's last warning (with those each line held back).
    int heldBack = 0;
};

// By CDepotKeys::keyOf; guarded by notedMutex().
QHash<QString, SRepeatBudget> &repeatBudgets()
{
    static QHash<QString, SRepeatBudget> budgets;
    return budgets;
}

// The budget of the depot `key` at `now`, a new window where the last one ended; the depots are
// bounded as the lines are (under notedMutex()).
SRepeatBudget &repeatBudget(const QString &key, qint64 now)
{
    QHash<QString, SRepeatBudget> &budgets = repeatBudgets();
    auto it = budgets.find(key);
    if (it == budgets.end()) {
        const int cMaxDepots = 256;
        makeRoomForOneMore(budgets, cMaxDepots, now, CDepotFailure::cRepeatWindowMs,
            [](const SRepeatBudget &budget) { return budget.lastSeenMs; });
        it = budgets.insert(key, SRepeatBudget());
        it->windowStartMs = now;
    } else if (now - it->windowStartMs >= CDepotFailure::cRepeatWindowMs) {
        it->windowStartMs = now;
        it->told.clear();
        it->repeatsTold = 0;
    }
    it->lastSeenMs = now;
    return it.value();
}

// The monotonic clock's milliseconds, the one the transfer queue and the poller pass in too.
qint64 processNowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

CDepotFailure::CDepotFailure(EKind kind, int httpStatus)
    : m_Kind(kind)
    , m_Status(httpStatus)
{
}

CDepotFailure CDepotFailure::asksToWait(int status, const QDateTime &until)
{
    CDepotFailure failure(eAsksToWait, status);
    failure.m_Until = until.isValid() ? until.toUTC() : QDateTime();
    return failure;
}

CDepotFailure CDepotFailure::moved(const QUrl &where)
{
    CDepotFailure failure(eMoved);
    failure.m_Where = where.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return failure;
}

CDepotFailure CDepotFailure::storageNotReachable(const QUrl &where)
{
    CDepotFailure failure(eStorageNotReachable);
    failure.m_Where
        = where.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return failure;
}

CDepotFailure CDepotFailure::otherServer(EKind kind, const QUrl &where)
{
    CDepotFailure failure(kind);
    failure.m_Where
        = where.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return failure;
}

QUrl CDepotFailure::movedDepot(const QUrl &depot, const QUrl &request, const QUrl &target)
{
    QUrl where = target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString root = depot.path();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString path = request.path();
    if (!path.startsWith(root))
        return where;
    // The request's own object below the depot: not part of where the depot went.
    const QString below = path.mid(root.size());
    if (below.isEmpty() || !where.path().endsWith(QLatin1Char('/') + below))
        return where;
    QString moved = where.path().left(where.path().size() - below.size());
    if (!depot.path().endsWith(QLatin1Char('/')) && moved.size() > 1)
        moved.chop(1);
    where.setPath(moved);
    return where;
}

CDepotFailure CDepotFailure::fromNetwork(QNetworkReply::NetworkError error, int httpStatus)
{
    if (httpStatus == 407)
        return CDepotFailure(eProxyAsksLogin, httpStatus);
    if (httpStatus == 401)
        return CDepotFailure(eLoginRefused, httpStatus);
    if (httpStatus == 429 || httpStatus == 503)
        return asksToWait(httpStatus, QDateTime());
    if (httpStatus == 511)
        return CDepotFailure(ePageOfItsOwn, httpStatus);
    if (httpStatus >= 500)
        return CDepotFailure(eServerError, httpStatus);
    if (httpStatus >= 400)
        return CDepotFailure(eRequestRefused, httpStatus);
    switch (error) {
    case QNetworkReply::NoError:
        return CDepotFailure();
    case QNetworkReply::HostNotFoundError:
        return CDepotFailure(eHostNotFound);
    case QNetworkReply::ConnectionRefusedError:
        return CDepotFailure(eConnectionRefused);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        // The transfers cancel a request that stays silent past its limit.
        return CDepotFailure(eTimeOut);
    case QNetworkReply::SslHandshakeFailedError:
        return CDepotFailure(eTlsRefused);
    case QNetworkReply::AuthenticationRequiredError:
        return CDepotFailure(eLoginRefused, 401);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return CDepotFailure(eNotReachable);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return CDepotFailure(eProxyNotReachable);
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return CDepotFailure(eProxyAsksLogin, 407);
    default:
        return CDepotFailure(eUnknown);
    }
}

CDepotFailure CDepotFailure::fromInternalError(AProtocol::TInternalErrorType error)
{
    switch (error) {
    case AProtocol::eHostNotReachable:
        return CDepotFailure(eNotReachable);
    case AProtocol::eRedirectedToUnknownWebsite:
        return CDepotFailure(ePageOfItsOwn);
    case AProtocol::eProxyNotReachable:
        return CDepotFailure(eProxyNotReachable);
    case AProtocol::eAuthenticationFailed:
        return CDepotFailure(eLoginRefused);
    case AProtocol::eInternalServerError:
        return CDepotFailure(eServerError, 500);
    case AProtocol::eBadGateway:
        return CDepotFailure(eServerError, 502);
    case AProtocol::eServiceUnavailable:
        // 503 and 429: the server is there and asks to wait.
        return asksToWait(503, QDateTime());
    case AProtocol::eForbidden:
        return CDepotFailure(eRequestRefused, 403);
    case AProtocol::eNotFound:
    case AProtocol::eDepotNotFound:
        return CDepotFailure(eRequestRefused, 404);
    case AProtocol::eBadRequest:
        return CDepotFailure(eRequestRefused, 400);
    case AProtocol::eMethodNotAllowed:
        return CDepotFailure(eRequestRefused, 405);
    case AProtocol::eConflict:
        return CDepotFailure(eRequestRefused, 409);
    case AProtocol::eExpectationFailed:
        return CDepotFailure(eRequestRefused, 417);
    default:
        return CDepotFailure(eUnknown);
    }
}

CDepotFailure CDepotFailure::fromTlsHandshake(const QStringList &certificateErrors)
{
    if (certificateErrors.isEmpty())
        return CDepotFailure(eTlsRefused);
    CDepotFailure failure(eCertificateUntrusted);
    failure.m_Detail = certificateErrors.join(QStringLiteral("; "));
    return failure;
}

int CDepotFailure::depotAnswerOf(AProtocol::TInternalErrorType error)
{
    switch (error) {
    case AProtocol::eHostNotReachable:
    case AProtocol::eProxyNotReachable:
    // The network's own page in the depot's place: the depot cannot be reached through it.
    case AProtocol::eRedirectedToUnknownWebsite:
    case AProtocol::eBadGateway:
    case AProtocol::eServiceUnavailable:
    case AProtocol::eUnknownError:
        return eNoAnswer;
    case AProtocol::eWritingDestination:
    case AProtocol::eReadingSource:
    case AProtocol::eDepotNotFound:
        return eSaysNothing;
    case AProtocol::eAuthenticationFailed:
        return eRefusesLogin;
    default:
        return eAnswered;
    }
}

int CDepotFailure::depotAnswerOfOwnFolder(AProtocol::TInternalErrorType error)
{
    return error == AProtocol::eForbidden ? eRefusesLogin : depotAnswerOf(error);
}

QString CDepotFailure::causeText() const
{
    switch (m_Kind) {
    case eNoFailure:
        return QCoreApplication::translate(cContext, "no error");
    case eHostNotFound:
        return QCoreApplication::translate(cContext, "the server name could not be resolved (no such host)");
    case eConnectionRefused:
        return QCoreApplication::translate(
            cContext, "the server refused the connection (nothing listens at this address)");
    case eNotReachable:
        return QCoreApplication::translate(cContext, "the server cannot be reached");
    case eTimeOut:
        return QCoreApplication::translate(cContext, "the server did not answer in time");
    case eTlsRefused:
        return QCoreApplication::translate(cContext, "the secure connection (TLS) was refused");
    case eCertificateUntrusted:
        return QCoreApplication::translate(cContext, "the server's certificate is not trusted: %1")
            .arg(m_Detail);
    case ePlainHttpAnswer:
        return QCoreApplication::translate(cContext,
            "the server answered without TLS (plain HTTP) at this https address: use http:// or the "
            "server's https port");
    case eLoginRefused:
        if (m_Status > 0)
            return QCoreApplication::translate(
                cContext, "the server refused the login (user name or password; HTTP status %1)")
                .arg(m_Status);
        return QCoreApplication::translate(cContext, "the server refused the login (user name or password)");
    case eProxyNotReachable:
        return QCoreApplication::translate(cContext, "the proxy server cannot be reached");
    case eServerError:
        return QCoreApplication::translate(cContext, "server error (HTTP status %1)").arg(m_Status);
    case eRequestRefused:
        return QCoreApplication::translate(cContext, "the server refused the request (HTTP status %1)")
            .arg(m_Status);
    case eIncompatible:
        return QCoreApplication::translate(cContext, "the server does not support what a depot needs");
    case ePageOfItsOwn:
        return QCoreApplication::translate(cContext,
            "the network answers with a page of its own (a sign-in page, say) instead of the depot: "
            "open a web page in a browser and sign in to the network");
    case eAsksToWait:
        if (m_Until.isValid())
            return QCoreApplication::translate(cContext, "the server asks to wait (HTTP status %1) until %2")
                .arg(m_Status)
                .arg(QLocale().toString(m_Until.toLocalTime(), QLocale::ShortFormat));
        return QCoreApplication::translate(cContext, "the server asks to wait (HTTP status %1)")
            .arg(m_Status);
    case eMoved:
        return QCoreApplication::translate(
            cContext, "the depot moved to %1: change the depot's address to it")
            .arg(m_Where.toDisplayString());
    case eStorageNotReachable:
        return QCoreApplication::translate(
            cContext, "the server %1 that the depot keeps its files on cannot be reached")
            .arg(m_Where.toDisplayString());
    case eUploadsElsewhere:
        return QCoreApplication::translate(cContext,
            "the depot sends its files to another server (%1), whose redirects of uploads Quorvex does "
            "not follow: give the depot an address that stores the files itself")
            .arg(m_Where.toDisplayString());
    case eStorageAsksLogin:
        return QCoreApplication::translate(cContext,
            "the depot sends its files to another server (%1), which asks for its own login: Quorvex "
            "gives the depot's login to the depot alone; let that server take the depot's requests "
            "without a login of its own")
            .arg(m_Where.toDisplayString());
    case eProxyAsksLogin:
        return QCoreApplication::translate(cContext,
            "a proxy on the way to the server asks for a login of its own (HTTP status 407): enter "
            "the proxy and its login in the network settings");
    case eRealmChanges:
        return QCoreApplication::translate(cContext,
            "the server asks for a login in another realm at every answer (HTTP status 401): this is "
            "no refusal of the depot's password, something answers in the depot's place");
    case eUnknown:
        break;
    }
    return QCoreApplication::translate(cContext, "unknown network error");
}

QString CDepotFailure::depotText(const QUrl &depot)
{
    return depot.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

QString CDepotFailure::serverText(const QUrl &depot)
{
    return depot.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toDisplayString();
}

QString CDepotFailure::describe(const QUrl &depot) const
{
    return QCoreApplication::translate(cContext, "Depot %1: %2").arg(depotText(depot), causeText());
}

void CDepotFailure::note(const QUrl &depot, const CDepotFailure &failure)
{
    const QString key = CDepotKeys::keyOf(depot);
    QMutexLocker locker(&notedMutex());
    if (!failure.isFailure()) {
        // One port speaks one protocol: where the depot answers at its address, the same place
        // under another scheme (an https address the person changed to http) failed for that
        // scheme alone, and its failure is mended too.
        const QStringRef place = key.midRef(key.indexOf(QLatin1String("://")));
        for (auto record = depots().begin(); record != depots().end();) {
            if (record.key().midRef(record.key().indexOf(QLatin1String("://"))) != place) {
                ++record;
                continue;
            }
            record->order = 0;
            record->failure = CDepotFailure();
            record->hasCause = false;
            record = record->isEmpty() ? depots().erase(record) : std::next(record);
        }
        return;
    }
    SDepotRecord &record = depots()[key];
    CDepotFailure told = failure;
    if (record.hasCause && processNowMs() - record.cause.atMs <= cCauseFreshMs
        && causeTellsRoad(record.cause.cause, failure)) {
        told = record.cause.cause;
        if (told.kind() == eMoved)
            told.m_Where = movedDepot(depot, record.cause.request, told.m_Where);
    }
    if (told.kind() == eAsksToWait && !told.m_Until.isValid() && record.askedWaitEndMs != 0) {
        const qint64 left = record.askedWaitEndMs - processNowMs();
        if (left > 0)
            told.m_Until = QDateTime::currentDateTimeUtc().addMSecs(left);
    }
    // Only the address is kept: the credentials have no business in a box.
    record.depot = depot.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    record.failure = told;
    record.order = ++noteCount();
}

void CDepotFailure::noteCause(const QUrl &request, const CDepotFailure &cause)
{
    if (!cause.isFailure())
        return;
    const QString key = CDepotKeys::keyOf(request);
    QMutexLocker locker(&notedMutex());
    SDepotRecord &record = depots()[key];
    // A depot that moved to https on its host and fetches of its objects that fail there: the
    // move is what the person mends.
    if (record.hasCause && record.cause.cause.kind() == eMoved && cause.kind() == eStorageNotReachable
        && record.cause.cause.where().host().toLower() == cause.where().host().toLower()
        && processNowMs() - record.cause.atMs <= cCauseFreshMs)
        return;
    // A depot whose writes and listings go to another server: that server's login (or its
    // silence) met by a fetch there would not let the uploads through either.
    if (record.hasCause && record.cause.cause.kind() == eUploadsElsewhere
        && (cause.kind() == eStorageAsksLogin || cause.kind() == eStorageNotReachable)
        && record.cause.cause.where() == cause.where() && processNowMs() - record.cause.atMs <= cCauseFreshMs)
        return;
    record.hasCause = true;
    record.cause = SCause {cause, processNowMs(),
        request.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)};
}

qint64 CDepotFailure::retryAfterMs(const QByteArray &header, const QDateTime &now)
{
    const QByteArray text = header.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return -1;
    bool digits = true;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // Any number of seconds beyond the bound is the bound.
        if (text.size() > 9)
            return cMaxAskedWaitMs;
        return qMin(text.toLongLong() * 1000, cMaxAskedWaitMs);
    }
    // An HTTP-date: the preferred form, the obsolete RFC 850 one and asctime's.
    // The day's name says nothing the date does not (and a two-digit year would not match it).
    QString date = QString::fromLatin1(text).simplified();
    const int comma = date.indexOf(QLatin1Char(','));
    date = comma >= 0 ? date.mid(comma + 1).trimmed() : date.mid(date.indexOf(QLatin1Char(' ')) + 1);
    QDateTime at;
    for (const char *format :
        {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'", "MMM d HH:mm:ss yyyy"}) {
        at = QLocale::c().toDateTime(date, QLatin1String(format));
        if (at.isValid())
            break;
    }
    if (!at.isValid())
        return -1;
    at.setTimeSpec(Qt::UTC);
    // Two-digit years of the obsolete form lie in this century.
    if (at.date().year() < 1970)
        at = at.addYears(100);
    const qint64 ms = now.toUTC().msecsTo(at);
    return qBound<qint64>(0, ms, cMaxAskedWaitMs);
}

void CDepotFailure::noteAskedWait(const QUrl &depot, qint64 waitMs, qint64 nowMs)
{
    if (waitMs <= 0)
        return;
    const QString key = CDepotKeys::keyOf(depot);
    QMutexLocker locker(&notedMutex());
    const qint64 now = nowMs < 0 ? processNowMs() : nowMs;
    depots()[key].askedWaitEndMs = now + qMin(waitMs, cMaxAskedWaitMs);
}

qint64 CDepotFailure::askedWaitLeftMs(const QUrl &depot, qint64 nowMs)
{
    return askedWaitLeftMsOf(CDepotKeys::keyOf(depot), nowMs);
}

qint64 CDepotFailure::askedWaitLeftMsOf(const QString &key, qint64 nowMs)
{
    QMutexLocker locker(&notedMutex());
    const qint64 now = nowMs < 0 ? processNowMs() : nowMs;
    const auto record = depots().find(key);
    if (record == depots().end() || record->askedWaitEndMs == 0)
        return 0;
    if (record->askedWaitEndMs <= now) {
        record->askedWaitEndMs = 0;
        tidy(record);
        return 0;
    }
    return qMin(record->askedWaitEndMs - now, cMaxAskedWaitMs);
}

bool CDepotFailure::answeredInItsPlace(const QUrl &depot)
{
    const QString key = CDepotKeys::keyOf(depot);
    QMutexLocker locker(&notedMutex());
    const SDepotRecord *record = findDepot(key);
    if (!record || record->order == 0)
        return false;
    const EKind kind = record->failure.kind();
    return kind == ePageOfItsOwn || kind == eMoved || kind == eAsksToWait || kind == eUploadsElsewhere
        || kind == eRealmChanges;
}

bool CDepotFailure::lastFor(const QString &host, QUrl &depot, CDepotFailure &failure)
{
    QMutexLocker locker(&notedMutex());
    const QString wanted = host.toLower();
    const SDepotRecord *latest = nullptr;
    for (auto it = depots().cbegin(); it != depots().cend(); ++it) {
        if (it->order != 0 && it->depot.host().toLower() == wanted && (!latest || it->order > latest->order))
            latest = &it.value();
    }
    if (!latest)
        return false;
    depot = latest->depot;
    failure = latest->failure;
    return true;
}

bool CDepotFailure::lastFor(const QUrl &server, QUrl &depot, CDepotFailure &failure)
{
    const QString key = CDepotKeys::keyOf(server);
    QMutexLocker locker(&notedMutex());
    const SDepotRecord *record = findDepot(key);
    const QString path = server.path();
    if ((!record || record->order == 0) && (path.isEmpty() || path == QLatin1String("/"))) {
        // A server named without a depot's path: the latest of its depots.
        record = nullptr;
        const QString host = server.host().toLower();
        for (auto it = depots().cbegin(); it != depots().cend(); ++it) {
            if (it->order != 0 && it->depot.host().toLower() == host && it->depot.port(-1) == server.port(-1)
                && (!record || it->order > record->order))
                record = &it.value();
        }
    }
    if (!record || record->order == 0)
        return false;
    depot = record->depot;
    failure = record->failure;
    return true;
}

void CDepotFailure::forgetAll()
{
    QMutexLocker locker(&notedMutex());
    depots().clear();
    repeatedLines() = CLogThrottle(cRepeatIntervalMs);
    repeatBudgets().clear();
}

QtMsgType CDepotFailure::failureLogLevel(const QUrl &depot, bool outage, const char *line, QByteArray *more)
{
    if (!outage)
        return repeatLevel(depot, line, more);
    more->clear();
    const QString key = CDepotKeys::keyOf(depot);
    QMutexLocker locker(&notedMutex());
    SDepotRecord &record = depots()[key];
    if (record.outage >= 0) {
        ++record.outage;
        return QtDebugMsg;
    }
    record.outage = 0;
    return QtWarningMsg;
}

bool CDepotFailure::inOutage(const QUrl &depot)
{
    const QString key = CDepotKeys::keyOf(depot);
    QMutexLocker locker(&notedMutex());
    const SDepotRecord *record = findDepot(key);
    return record && record->outage >= 0;
}

bool CDepotFailure::outageEnded(const QUrl &depot, int *failed)
{
    const QString key = CDepotKeys::keyOf(depot);
    QMutexLocker locker(&notedMutex());
    const auto record = depots().find(key);
    const bool inSpell = record != depots().end() && record->outage >= 0;
    if (failed)
        *failed = inSpell ? record->outage : 0;
    if (!inSpell)
        return false;
    record->outage = -1;
    tidy(record);
    return true;
}

bool CDepotFailure::isOutage(int httpStatus, QNetworkReply::NetworkError error, bool timedOut)
{
    if (timedOut)
        return true;
    // A proxy that asks for a login stays until the person sets one: told once a spell.
    if (httpStatus != 0)
        return httpStatus == 407 || httpStatus == 429 || httpStatus == 502 || httpStatus == 503
            || httpStatus == 504;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return true;
    default:
        return false;
    }
}

QtMsgType CDepotFailure::repeatLevel(const QUrl &depot, const char *line, QByteArray *more, qint64 nowMs)
{
    more->clear();
    const qint64 now = nowMs < 0 ? processNowMs() : nowMs;
    const QString depotKey = CDepotKeys::keyOf(depot);
    const QString kind = QLatin1String(line);
    QMutexLocker locker(&notedMutex());
    int heldBack = 0;
    if (!repeatedLines().admit(serverKey(depot) + QLatin1Char(' ') + kind, now, &heldBack))
        return QtDebugMsg;
    // A depot that is away meets many kinds of line, each once a minute: beyond the first of each
    // kind in a window, only a few repeats of the depot are warnings.
    SRepeatBudget &budget = repeatBudget(depotKey, now);
    const bool repeat = budget.told.contains(kind);
    if (repeat && budget.repeatsTold >= cRepeatBudget) {
        budget.heldBack += heldBack + 1;
        return QtDebugMsg;
    }
    budget.told.insert(kind);
    if (repeat)
        ++budget.repeatsTold;
    QList<QByteArray> counts;
    if (heldBack > 0)
        counts << QByteArray::number(heldBack) + " more since the last such line";
    if (budget.heldBack > 0)
        counts << QByteArray::number(budget.heldBack) + " more of this depot's lines held back";
    budget.heldBack = 0;
    if (!counts.isEmpty())
        *more = '(' + counts.join("; ") + ')';
    return QtWarningMsg;
}

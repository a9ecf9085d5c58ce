#include "CDepotAnswerJudge.h"

#include "CWebDAVImpl.h"

namespace {

bool startsWithNoCase(const QByteArray &text, int at, const char *word)
{
    const QByteArray w(word);
    return text.size() - at >= w.size() && text.mid(at, w.size()).toLower() == w;
}

// Where the document's first markup of interest begins: blanks, a byte order mark, an XML
// declaration and comments skipped. -1 when the bytes end first (or a comment is still open).
int firstMarkup(const QByteArray &start)
{
    int at = 0;
    if (start.startsWith("\xEF\xBB\xBF"))
        at = 3;
    for (;;) {
        while (at < start.size()
            && (start[at] == ' ' || start[at] == '\t' || start[at] == '\r' || start[at] == '\n'
                || start[at] == '\f'))
            ++at;
        if (at >= start.size())
            return -1;
        if (startsWithNoCase(start, at, "<?xml")) {
            const int end = start.indexOf("?>", at);
            if (end < 0)
                return -1;
            at = end + 2;
            continue;
        }
        if (start.mid(at, 4) == "<!--") {
            const int end = start.indexOf("-->", at + 4);
            if (end < 0)
                return -1;
            at = end + 3;
            continue;
        }
        return at;
    }
}

const char *const cDocumentStarts[] = {"<!doctype html", "<html", "<head", "<body"};

bool endsTag(const QByteArray &start, int at)
{
    // "<html>" or "<html lang=...>", not "<htmlfoo".
    if (at >= start.size())
        return true;
    const char c = start[at];
    return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/';
}

} // namespace

bool CDepotAnswerJudge::expectedSuccess(const QByteArray &verb, int status, bool ranged)
{
    if (status < 200 || status > 299)
        return false;
    if (verb == "PROPFIND")
        return status == 207;
    if (verb == "GET")
        return status == 200 || (ranged && status == 206);
    if (verb == "HEAD")
        return status == 200;
    if (verb == "PUT")
        return status == 200 || status == 201 || status == 204;
    if (verb == "DELETE")
        return status == 200 || status == 204 || status == 207;
    if (verb == "MKCOL")
        return status == 201;
    if (verb == "MOVE" || verb == "COPY")
        return status == 201 || status == 204 || status == 207;
    if (verb == "LOCK")
        return status == 200 || status == 201;
    if (verb == "UNLOCK")
        return status == 200 || status == 204;
    if (verb == "OPTIONS")
        return status == 200 || status == 204;
    // A form's POST and anything else: its server decides.
    return true;
}

bool CDepotAnswerJudge::carriesDepotData(const QByteArray &verb)
{
    return verb == "GET" || verb == "PROPFIND";
}

bool CDepotAnswerJudge::isHtmlDocument(const QByteArray &start)
{
    const int at = firstMarkup(start);
    if (at < 0)
        return false;
    for (const char *word : cDocumentStarts) {
        const int length = int(qstrlen(word));
        if (startsWithNoCase(start, at, word) && (word[1] == '!' || endsTag(start, at + length)))
            return true;
    }
    return false;
}

bool CDepotAnswerJudge::mayBecomeHtmlDocument(const QByteArray &start)
{
    if (isHtmlDocument(start))
        return false;
    const int at = firstMarkup(start);
    if (at < 0)
        return true;
    const QByteArray rest = start.mid(at).toLower();
    for (const char *word : cDocumentStarts) {
        const QByteArray w(word);
        if (rest.size() <= w.size() && w.startsWith(rest))
            return true;
    }
    return false;
}

bool CDepotAnswerJudge::isReadingType(const QByteArray &contentType)
{
    const QByteArray type = contentType.trimmed().toLower();
    return type.startsWith("text/") || type == "application/xhtml+xml";
}

bool CDepotAnswerJudge::isDepotSuccess(const QByteArray &verb, int status, bool ranged,
    const QByteArray &bodyStart, qint64 objectSize, qint64 contentLength, const QByteArray &contentType)
{
    if (!expectedSuccess(verb, status, ranged))
        return false;
    if (carriesDepotData(verb) && isHtmlDocument(bodyStart))
        return false;
    // A depot that does not serve ranges sends the whole object, so a whole answer of another
    // length is not the object as recorded. It is the depot's all the same unless it is a text
    // for a person: an object cut short on the depot (an interrupted copy, a full disk there) comes
    // empty or untyped, and is a damaged object, not the network answering in the depot's place.
    if (verb == "GET" && status == 200 && ranged && objectSize > 0 && contentLength >= 0
        && contentLength != objectSize)
        return contentLength == 0 || !isReadingType(contentType);
    return true;
}

bool CDepotAnswerJudge::keepsObjectName(const QUrl &current, const QUrl &target)
{
    QString path = current.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty())
        return false;
    QString to = target.path();
    while (to.endsWith(QLatin1Char('/')))
        to.chop(1);
    return to.endsWith(QLatin1Char('/') + name);
}

CDepotAnswerJudge::ERedirect CDepotAnswerJudge::redirect(
    const QByteArray &verb, const QUrl &current, const QUrl &target, const QUrl &depot)
{
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return eRefused;
    if (current.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        return eRefused;
    if (CWebDAVBasicOrigins::sameOrigin(target, depot))
        return eFollow;
    // Objects may be served by another server (a storage split, another port or scheme): fetched
    // from there, without the depot's credentials.
    if (verb == "GET")
        return eFollowElsewhere;
    // The depot's own address elsewhere on its host (https, another port): the depot moved there;
    // its credentials stay with the address the person gave.
    const bool sameHost = target.host().toLower() == depot.host().toLower();
    return sameHost ? eMoved : eForeign;
}

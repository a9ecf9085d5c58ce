#pragma once

#include <QByteArray>
#include <QUrl>

// Whether an answer is the depot's, judged by what its request expects rather than by its type.
// A listing is a 207 multistatus; an object's bytes are never a web page; a write, a move, a lock
// has the statuses WebDAV defines for it. Anything else is not the depot's answer: the network
// answers in its place (a sign-in page, a proxy's text, "please wait"), whatever type it names.
// What comes to a redirect is judged here too: where a request may follow it, and how.
class CDepotAnswerJudge
{
public:
    // Whether `status` (2xx) is a success the method's answer has (`ranged`: a range was asked).
    static bool expectedSuccess(const QByteArray &verb, int status, bool ranged);
    // Whether the method's successful answer carries data of the depot's (a listing, an object's
    // bytes), which is never a web page; other answers may come with any body (Apache answers a
    // PUT or MKCOL with a small HTML page of its own).
    static bool carriesDepotData(const QByteArray &verb);
    // Whether bytes begin an HTML document (after blanks, a byte order mark, an XML declaration
    // and comments: a document type of html, or an html, head or body element). A fragment ("<p
    // ...") is no document: an object of the depot that holds such bytes is damaged, not a page.
    static bool isHtmlDocument(const QByteArray &start);
    // Whether the start seen so far may still turn into an HTML document once more bytes come.
    static bool mayBecomeHtmlDocument(const QByteArray &start);

    // The verdict on a 2xx answer to a WebDAV request: true when it is the depot's. `bodyStart`
    // is the first bytes of its body; `objectSize` the size the object is known to have (0: not
    // known), `contentLength` the length the answer announced (-1: none) and `contentType` the
    // type it named, without parameters (empty: none).
    static bool isDepotSuccess(const QByteArray &verb, int status, bool ranged, const QByteArray &bodyStart,
        qint64 objectSize, qint64 contentLength, const QByteArray &contentType = QByteArray());
    // Whether a content type is one a person reads (text, a web page): what a network shows in
    // the depot's place, never the type a depot gives an object of its own.
    static bool isReadingType(const QByteArray &contentType);

    // What a request does with a redirect to `target` from `current` (the URL it was sent to; the
    // depot's address is `depot`).
    enum ERedirect
    {
        eFollow, // within the depot's own origin: followed with its credentials
        eFollowElsewhere, // an object's GET to another origin: followed without credentials
        eMoved, // any other request to another scheme or port of the depot's host: the depot moved
        eForeign, // to another host: the network's page, not the depot
        eRefused // never followed (another scheme than http or https, https to http)
    };
    static ERedirect redirect(
        const QByteArray &verb, const QUrl &current, const QUrl &target, const QUrl &depot);
    // Whether a redirect from `current` to `target` keeps the name of the object asked for (the
    // last segment of its path): a server set up to keep the depot's files elsewhere, not a page
    // of the network (which sends every request to its own sign-in path).
    static bool keepsObjectName(const QUrl &current, const QUrl &target);
};

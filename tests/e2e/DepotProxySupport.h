#pragma once

// A forwarding proxy on 127.0.0.1 in front of a depot's HTTP port: it passes
// bytes both ways, or plays an unreachable depot for a while (every request
// answered 503, or accepted and never answered, or answered by something else in
// the depot's place) until it passes again. While
// passing it keeps a log of the requests it handed on: method, path, whether it
// asked for a range (Content-Range) or carried credentials, and the body bytes it passed; and it can type
// the answers to one object's GETs as a web page.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

class CDepotProxy : public QObject
{
    Q_OBJECT

public:
    struct SRequest
    {
        QByteArray method;
        QByteArray path;
        bool ranged = false;
        // Whether it carried credentials (a first try the server then challenges carries none).
        bool credentialed = false;
        // The body's declared length, and how much of it was handed on.
        qint64 declared = 0;
        qint64 passed = 0;
    };

    enum EMode
    {
        ePass,
        e503, // every request is answered "503 Service Unavailable" and its connection closed
        eStall, // connections are accepted, read and never answered
        ePage, // every request is answered "200 OK" with the network's own web page (a sign-in
               // page) and its connection closed
        eText200, // "200 OK" with one line typed text/plain
        eUntyped200, // "200 OK" with a short body and no Content-Type
        e511, // "511 Network Authentication Required"
        e429, // "429 Too Many Requests" with Retry-After: 30
        e503Wait, // "503 Service Unavailable" with Retry-After: 30
        eLoop302, // "302 Found" to the very URL asked for
        eHalfBody, // passing, but every answer cut after half its body (one without a body after
                   // half its head), the connection then closed
        eJson200, // "200 OK" typed application/json with a small object of the network's
        eOctet200, // "200 OK" typed application/octet-stream with a few bytes of the network's
        eRealm401, // "401 Unauthorized" asking for Basic in a new realm at every answer
        eSignIn302, // "302 Found" to the network's sign-in path here, which serves its sign-in page
        e407, // "407 Proxy Authentication Required" asking for a proxy login of its own
        eHttps301, // "301 Moved Permanently" to https on the same host (its default port)
        eHttps308, // "308 Permanent Redirect" to https on the same host (its default port)
        eElsewhere307, // "307 Temporary Redirect" of every request to the same path on elsewhere()
    };

    CDepotProxy();
    ~CDepotProxy() override;

    // Listens on 127.0.0.1 (any free port) and forwards to 127.0.0.1:upstreamPort.
    bool start(quint16 upstreamPort);
    quint16 port() const { return m_Server.serverPort(); }

    // A new mode drops every open connection, so that a kept-alive connection neither
    // bypasses an outage nor stays stalled after it.
    void setMode(EMode mode);
    EMode mode() const { return m_Mode; }
    // Connections accepted so far (while not passing, one per request).
    int connectionCount() const { return m_Connections; }
    // From now on, the connections of each of `processes` are counted by process (the client
    // processes on this machine it tells apart; 0 counts those of any other).
    void countBy(const QList<qint64> &processes) { m_CountedProcesses = processes; }
    int connectionCountOf(qint64 process) const { return m_ConnectionsOf.value(process); }
    // Requests answered 503 (or the page) so far with this method.
    int refusedCount(const QByteArray &method) const { return m_Refused.value(method); }
    // Sockets open now, and how many of them send each piece at once (no Nagle delay).
    int openSocketCount() const;
    int lowDelaySocketCount() const;
    // While passing: each connection hands on at most `bytes` of what the client sends, then the
    // client waits (its sending stands still, as on a slow line) until release() (0: no hold).
    void holdAfter(qint64 bytes);
    void release() { holdAfter(0); }
    // The requests handed on since the start (or the last clearRequests()).
    const QList<SRequest> &requests() const { return m_Requests; }
    void clearRequests();
    // While passing, on the connections accepted from now on: every 2xx answer to a GET of the
    // object named `name` (the last part of its path) comes typed "text/html", its own type header
    // replaced and its body as it came, as from a server that guesses a type from an object's
    // first bytes. Empty: every answer as the depot gave it.
    void servePageTyped(const QByteArray &name) { m_PageTyped = name; }
    // The answers retyped so far.
    int pageTypedAnswers() const { return m_PageTypedAnswers; }
    // Where eElsewhere307 sends every request ("http://host:port", no path).
    void setElsewhere(const QByteArray &origin) { m_Elsewhere = origin; }

private:
    void accept();
    void forward(QTcpSocket *client);
    void refuse(QTcpSocket *client);
    void dropAll();
    // Hands on what the client sent, as far as the hold lets it.
    void pass(QTcpSocket *client, QTcpSocket *upstream);
    // Reads the requests' heads out of what a client sent (bodies only counted).
    void record(QTcpSocket *client, const QByteArray &data);
    // What the depot answered on a client's connection, retyped where servePageTyped() asks.
    QByteArray answered(QTcpSocket *client, const QByteArray &data);
    // In eHalfBody: hands on the depot's answer up to half its body, then closes the connection.
    void cut(QTcpSocket *client, QTcpSocket *upstream, const QByteArray &data, bool closed);
    // The answer in the depot's place to a request whose head is `head`, in a mode that refuses.
    QByteArray refusal(const QByteArray &head);

    // The answers coming back on a connection whose answers may be retyped: read head by head,
    // their bodies (of a length, in chunks or up to the close) passed on as they are.
    struct SAnswers
    {
        enum EState
        {
            eHead,
            eLength,
            eChunkSize,
            eChunkData,
            eTrailer,
            eToClose
        };
        // The path's end of the object whose answers are retyped ("/name").
        QByteArray tail;
        // The requests handed on and not yet answered: was it a HEAD, is its answer retyped.
        QList<QPair<bool, bool>> asked;
        QByteArray pending;
        EState state = eHead;
        qint64 left = 0;
    };
    // Declared before the server: the sockets it owns, destroyed with it, still find them.
    struct SReading
    {
        QByteArray head;
        qint64 bodyLeft = 0;
        int request = -1;
        SAnswers answers;
        // eHalfBody: the answer so far, the first request's method, whether it was cut.
        QByteArray cutAnswer;
        QByteArray firstMethod;
        bool cutDone = false;
    };
    QHash<QObject *, SReading> m_Reading;
    QList<SRequest> m_Requests;
    QTcpServer m_Server;
    quint16 m_Upstream = 0;
    EMode m_Mode = ePass;
    int m_Connections = 0;
    QList<qint64> m_CountedProcesses;
    QHash<qint64, int> m_ConnectionsOf;
    QHash<QByteArray, int> m_Refused;
    qint64 m_Hold = 0;
    QByteArray m_PageTyped;
    int m_PageTypedAnswers = 0;
    QByteArray m_Elsewhere;
    // The realm eRealm401 names next.
    int m_Realm = 0;
    // Every socket this proxy opened or accepted and not yet closed.
    std::vector<QPointer<QTcpSocket>> m_Open;
};

#pragma once

// Small peers on 127.0.0.1 for the server and maintenance dialogs: an HTTP server whose answer
// each test chooses, recording every request it was sent.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One request as the server read it.
struct CLoopbackRequest
{
    QByteArray method;
    // As sent: a request through a proxy carries the absolute address.
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

// Answers every request with what the handler returns (a whole HTTP reply; an empty one keeps
// the connection open and unanswered) and closes the connection after the answer.
class CLoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    typedef std::function<QByteArray(const CLoopbackRequest &)> THandler;

    CLoopbackHttpServer();
    ~CLoopbackHttpServer() override;

    bool listen();
    quint16 port() const { return m_Server.serverPort(); }
    QString baseUrl() const;
    void setHandler(THandler handler) { m_Handler = std::move(handler); }
    QList<CLoopbackRequest> requests() const { return m_Requests; }
    void clearRequests() { m_Requests.clear(); }

    // A complete reply with Content-Length and "Connection: close".
    static QByteArray reply(int status, const QByteArray &body,
        const QList<QPair<QByteArray, QByteArray>> &headers = QList<QPair<QByteArray, QByteArray>>());

private:
    void onNewConnection();
    void onReadable(QTcpSocket *socket);

    QTcpServer m_Server;
    THandler m_Handler;
    QList<CLoopbackRequest> m_Requests;
};

#pragma once

// Small peers on 127.0.0.1 for the server and maintenance dialogs: an HTTP server whose answer
// each test chooses, recording every request it was sent.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QTcpServer>

#include "IniFile/CServerAccessKeyFile.h"
#include "gui/dialogs/CModalPrompt.h"

#include <functional>
#include <memory>

namespace TestSupport {
class TempDir;
}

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

// Answers every box with `answer` (OK unless a test says otherwise) and records what the dialog
// wanted to show ("title|text") and which addresses it wanted to open, once installed as the
// program's modal answerers; leaving removes them.
class CRecordingPrompter
{
public:
    ~CRecordingPrompter() { CModalPrompt::clearAnswerers(); }
    void install()
    {
        CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
            boxes << request.title + QLatin1Char('|') + request.text;
            return answer;
        });
        CModalPrompt::setFolderAnswerer([this](const CModalPrompt::Request &) { return nextPath; });
        CModalPrompt::setUrlOpener([this](const CModalPrompt::Request &request) {
            opened << request.url.toString();
            return true;
        });
    }
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QString nextPath;
    QStringList boxes;
    QStringList opened;
};

// The support request's bed: HOME in a temporary folder of its own, no proxy, the server listening
// as the log-upload server.
bool startLogUploadBed(std::unique_ptr<TestSupport::TempDir> &dir, CLoopbackHttpServer &server);
// The program's log with one line naming an address with `secret` as its password.
bool writeLogWithSecret(const QByteArray &secret);

// The key file as the local user reads it; `loaded` tells whether it could be read.
CServerAccessKeyFile loadUserKey(const QString &path, bool *loaded = nullptr);

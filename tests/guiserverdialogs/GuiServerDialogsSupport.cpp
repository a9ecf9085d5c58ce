/*
 * Runs a small HTTP server on loopback that the dialog tests can script, and prepares the home
 * folder, settings, log and key file they work with. Each new connection gets its own buffer;
 * incoming bytes collect there until one request is complete, which is then recorded and passed to
 * the handler, whose bytes go back as the answer. The recorded requests belong to the server
 * object, so a test that reuses it has to clear them. listen() must come before baseUrl(), because
 * the port is known only once the system has assigned it.
 */
#include "GuiServerDialogsSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QDir>
#include <QFile>

#include <QHostAddress>
#include <QTcpSocket>

QByteArray CLoopbackRequest::header(const QByteArray &name) const
{
    // Names are compared without regard to case, as HTTP asks, and the first match wins. A missing
    // header gives an empty array, which onReadable turns into a body length of 0.
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return QByteArray();
}

CLoopbackHttpServer::CLoopbackHttpServer()
{
    connect(&m_Server, &QTcpServer::newConnection, this, &CLoopbackHttpServer::onNewConnection);
    m_Handler = [](const CLoopbackRequest &) { return reply(200, "ok"); };
}

CLoopbackHttpServer::~CLoopbackHttpServer() = default;

bool CLoopbackHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide.
    return m_Server.listen(QHostAddress::LocalHost, 0);
}

QString CLoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QByteArray CLoopbackHttpServer::reply(
    int status, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto &entry : headers)
        text += entry.first + ": " + entry.second + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + body;
}

void CLoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_Server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CLoopbackHttpServer::onReadable(QTcpSocket *socket)
{
    // TCP may deliver a request in pieces, so the new bytes are joined to those kept from earlier
    // calls and parsing starts again from the front.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    CLoopbackRequest request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    length = request.header("Content-Length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With end at 35, a Content-Length of 5 and 42 bytes
    // received, only 42 - 35 - 4 = 3 body bytes are there, so the next readyRead has to bring the
    // rest.
    if (buffer.size() - end - 4 < length)
        return;
    request.body = buffer.mid(end + 4, int(length));
    socket->setProperty("buffer", QByteArray());
    m_Requests.append(request);
    const QByteArray answer = m_Handler(request);
    if (answer.isEmpty())
        return; // stalls: the connection stays open without an answer
    socket->write(answer);
    // The socket closes only after the pending answer has been written, and its disconnected
    // signal then deletes it.
    socket->disconnectFromHost();
}

CServerAccessKeyFile loadUserKey(const QString &path, bool *loaded)
{
    CServerAccessKeyFile key(path);
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    const bool ok = key.load();
    if (loaded)
        *loaded = ok;
    return key;
}

bool startLogUploadBed(std::unique_ptr<TestSupport::TempDir> &dir, CLoopbackHttpServer &server)
{
    dir.reset(new TestSupport::TempDir);
    if (!dir->isValid())
        return false;
    TestSupport::redirectHome(*dir);
    // A proxy set in the environment could draw the requests away from the loopback server.
    qunsetenv("http_proxy");
    if (!server.listen())
        return false;
    CIniFileSettings::instance()->setLogUploadServerURL(server.baseUrl());
    return true;
}

bool writeLogWithSecret(const QByteArray &secret)
{
    const QString logs = QV2GlobalData()->localLogsFolder(true);
    QDir().mkpath(logs);
    QFile log(logs + QStringLiteral("quorvex.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    log.write(QByteArray("[ 1 : MainThread ] connecting to https://anna:") + secret
        + "@dav.example/remote.php/webdav/ ...\n[ 1 : MainThread ] scan finished\n");
    return true;
}

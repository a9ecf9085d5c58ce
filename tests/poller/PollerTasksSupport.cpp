/*
 * Prepares the process and database for tests of the poller's other tasks, and plays the hosting
 * server they talk to. prepareProcess makes the database whose name is then given to a
 * CTestPoller. The poller's constructors turn the test's pointers into callbacks, so a changed
 * clock, space list or online flag shows at the next call. CHostStatServer gathers bytes per
 * socket until a request is complete, records it, and then answers or stalls.
 */
#include "PollerTasksSupport.h"

#include "RegServerSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CGetInvitations.h"
#include "RegServerCom/CRegServerPoll.h"
#include "dbapi/CDBSchema.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace {

// One connection name serves both database helpers below, so each has to close it before the other
// opens it.
const char *const cPollerAdmin = "poller_tasks_admin";

bool pollerAdminExec(const QString &dataBase, const QStringList &statements)
{
    const QString name = QString::fromLatin1(cPollerAdmin);
    QSqlDatabase admin = TestDatabase::openFixtureConnection(name, dataBase);
    bool ok = admin.isOpen();
    for (const QString &statement : statements) {
        // After the first failure the remaining statements are skipped, but the connection is
        // still closed below.
        if (ok)
            ok = TestDatabase::exec(admin, statement);
    }
    // Qt wants no handle left on a connection when it is removed, so this one is emptied first.
    admin = QSqlDatabase();
    TestDatabase::closeConnection(name);
    return ok;
}

} // namespace

bool PollerTest::prepareProcess(const QString &home, const QString &dataBase, int timeoutMs)
{
    // This comes first because the socket link further down is placed under QDir::homePath(),
    // which has to be the test's folder by then.
    if (!RegTest::prepareProcess(home, timeoutMs))
        return false;
    // The registration side the program's supervisor hands in.
    static CRegServerPollMaker regServerPollMaker;
    IRegServerPoll::handIn(&regServerPollMaker);
    // The modules started here poll the registration server of a first start unless a test names one.
    for (const QString &key : TestSupport::outsideServiceKeys())
        RegTest::setSetting(key, QString::fromLatin1(TestSupport::cClosedLocalPort));
    const TestDatabase::FixtureServer server = TestDatabase::fixtureServer();
    if (!server.isValid())
        return false;
    // The program's connections find the shared server through its socket in the user folder.
    if (!TestDatabase::linkFixtureSocket(server, QDir::homePath()))
        return false;
    // Dropping first clears a database left by an earlier run. The statements run on a connection
    // to "mysql", as the test's own database may not exist yet.
    QStringList statements {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dataBase)};
    statements += CDBSchema::createStatements(dataBase);
    return pollerAdminExec(QStringLiteral("mysql"), statements);
}

void PollerTest::dropDataBase(const QString &dataBase)
{
    pollerAdminExec(QStringLiteral("mysql"), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dataBase)});
}

QStringList PollerTest::spaceMeta(const QString &dataBase, quint32 spaceID, const QString &type)
{
    const QString name = QString::fromLatin1(cPollerAdmin);
    QSqlDatabase admin = TestDatabase::openFixtureConnection(name, dataBase);
    const QStringList rows = TestDatabase::rows(admin,
        QStringLiteral(
            "SELECT Name, Value FROM tbl_spacemeta WHERE SpaceID = %1 AND Type = '%2' ORDER BY Name")
            .arg(spaceID)
            .arg(type));
    admin = QSqlDatabase();
    TestDatabase::closeConnection(name);
    return rows;
}

// The cast gives null for a missing registration side as well as for one of another class, so both
// cases end in a null result.
CGetInvitations *CTestPoller::messagePoll() const
{
    auto *side = qobject_cast<CRegServerPoll *>(m_RegServer);
    return side ? side->messagePoll() : nullptr;
}

namespace {

CLogPollerOptions pollerTestOptions(const QString &dataBase, qint64 *clock)
{
    CLogPollerOptions options;
    options.dataBaseName = dataBase;
    // The pointer is captured, not the time, so the test's variable must outlive the poller.
    options.clock = [clock]() { return *clock; };
    return options;
}

} // namespace

CTestPoller::CTestPoller(const QString &dataBase, qint64 *clock)
    : CLogPoller(pollerTestOptions(dataBase, clock))
{
}

namespace {

// Adds to the plain options a restore id that can always be read and is 0. The space map is copied
// at each call, so edits show at the next one; `spaces` and `online` must outlive the poller.
CLogPollerOptions pollerTestHookedOptions(
    const QString &dataBase, qint64 *clock, const QMap<unsigned int, QString> *spaces, const bool *online)
{
    CLogPollerOptions options = pollerTestOptions(dataBase, clock);
    options.spaceURLsForPolling = [spaces](QMap<unsigned int, QString> &urls) {
        urls = *spaces;
        return true;
    };
    options.restoreIDForSpace = [](unsigned int, unsigned long long &restoreID) {
        restoreID = 0;
        return true;
    };
    options.onlineState = [online]() { return *online; };
    return options;
}

} // namespace

CTestPoller::CTestPoller(
    const QString &dataBase, qint64 *clock, const QMap<unsigned int, QString> *spaces, const bool *online)
    : CLogPoller(pollerTestHookedOptions(dataBase, clock, spaces, online))
{
}

void CTestPoller::addSpace(quint32 spaceID, const QString &url, const QString &position)
{
    const CTransferUrl2 spaceUrl(url);
    const QString key = CServerList::serverKeyFor(spaceUrl);
    const CLogSpaceEntry entry(spaceID, position, spaceUrl);
    // Spaces whose URLs give the same key share one server entry. The first is inserted together
    // with the values 60000 and 5, and later ones are only appended.
    if (m_ServerList.contains(key))
        m_ServerList.append(key, entry);
    else
        m_ServerList.insert(key, 60000, 5, entry);
}

CHostStatServer::CHostStatServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_Server, &QTcpServer::newConnection, this, [this]() {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = m_Server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                // Without the removal, a later socket at the same address would inherit old bytes.
                // The socket is deleted later because its own signal is still being handled.
                m_Buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool CHostStatServer::start()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    return m_Server.listen(QHostAddress::LocalHost, 0);
}

// TCP may deliver a request in pieces, so each call adds to the socket's buffer and returns until
// all is there. With the head ending at 100 and a content length of 20, that takes 100 + 4 + 20 =
// 124 bytes.
void CHostStatServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_Buffers[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = buffer.left(headEnd);
    int length = 0;
    for (const QByteArray &line : head.split('\n')) {
        // The header name is matched in any case and is 15 characters long with its colon.
        // Trimming removes the carriage return left by the split. Without this header the length
        // stays 0 and the blank line ends the request.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
    m_Paths.append(requestLine.value(1));
    m_Bodies.append(body);
    buffer.clear();
    const int index = m_Bodies.size() - 1;
    // A stalled request is recorded and signalled, but its socket stays open without an answer.
    // The test for empty is needed because every body contains the empty string.
    if (!m_StallOn.isEmpty() && body.contains(m_StallOn)) {
        emit requestServed(index);
        return;
    }
    QByteArray answer;
    // A name request is answered before the script is looked at, so it uses up no scripted answer.
    if (body.contains("<command>getServerName</command>"))
        answer = "<?xml version=\"1.0\"?><quorvex><servername>" + m_ServerName + "</servername></quorvex>";
    else if (!m_Script.isEmpty())
        answer = m_Script.takeFirst();
    else
        answer = m_Default;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    // Qt closes the socket only after the pending bytes are written, so the answer is not cut off.
    socket->disconnectFromHost();
    emit requestServed(index);
}

/*
 * Gives the start-up tests a real core that runs without the GUI, a way into its private state,
 * and a local replacement for the network. A test starts the HTTP server, which picks a free port,
 * and then installs the protocol with that port. Protocols made by the default constructor
 * afterwards send their downloads to this server, whatever host the URL names. The installed port
 * is static and shared by the whole process, so the server has to be listening before install() is
 * called.
 */
#include "CoreSlotsSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "QV2Interfaces/ICoreViews.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "app/CCoreViews.h"
#include "app/CCoreWiring.h"
#include "core/CCore.h"
#include "core/CWatchDog.h"
#include "misc/CPrototypeFactory.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

// ---- CCoreTestAccess --------------------------------------------------------------------

std::unique_ptr<CCore> CCoreTestAccess::makeCore()
{
    // Has to be written before the core is made further down, so that the setting is in place when
    // the core is built.
    CIniFileSettings::instance()->writeUiSettings(
        QStringLiteral("general"), {{QStringLiteral("startGUI"), false}});
    // The core leaves the version list controller and the history model controller to their
    // creator: they stay for the run and go with the application object.
    auto *versions = new CVersionModelController(QCoreApplication::instance());
    auto *history = new CHistoryModelController(QCoreApplication::instance());
    // As the start-up does: the models exist before the core wires them.
    auto *files = new CFileModelController;
    files->onInitModel();
    auto *users = new CUserModelController;
    users->onInitModel();
    std::unique_ptr<CCore> core;
    try {
        core.reset(CCoreWiring::makeCore(nullptr, 1, files, new CSpaceController, users, versions, history));
    } catch (CException *e) {
        // Exceptions are thrown as pointers here, so the handler must delete them, and only after
        // what() has been read. The caller gets a null pointer and has to check for it.
        qWarning() << "the core could not be made:" << e->what();
        delete e;
        return nullptr;
    }
    // Drops the queued calls that were posted to the watch dog while the core was made. Otherwise
    // they would run as soon as a test enters the event loop.
    QCoreApplication::removePostedEvents(CWatchDog::instance(), QEvent::MetaCall);
    return core;
}

CSpaceController *CCoreTestAccess::spaceController(CCore *core)
{
    return core->m_SpaceController;
}

void CCoreTestAccess::setDataBase(CCore *core, CDBSpaceModelAPI *dataBase)
{
    // Only swaps the pointer; the previous object is not deleted here.
    core->m_DataBase = dataBase;
}

void CCoreTestAccess::addServerDeletion(CCore *core, AProtocol *protocol, const QString &url)
{
    CCore::SServerDeletion deletion;
    deletion.spaceURL = url;
    core->addServerDeletion(protocol, deletion);
    // Connects the login signal as well, so that a test can emit it and let the core carry on with
    // the deletion. Each call adds another connection.
    QObject::connect(protocol, &AProtocol::doLoginSuccessful, core, &CCore::onLoginSuccessful);
}

QString CCoreTestAccess::serverDeletionURL(CCore *core, AProtocol *protocol)
{
    // value() adds nothing to the map. For a protocol without an entry it gives a default one,
    // whose URL is empty.
    return core->m_ServerDeletions.value(protocol).spaceURL;
}

quint32 CCoreTestAccess::balanceRequestCount(CCore *core)
{
    return core->m_BalanceRequestCount;
}

quint32 CCoreTestAccess::logLevel(CCore *core)
{
    return core->m_LogLevel;
}

CRegServerThreads *CCoreTestAccess::regServerThreads(CCore *core)
{
    return core->m_RegServerThreads;
}

CFileModelController *CCoreTestAccess::fileModelController(CCore *core)
{
    // An unchecked cast: it holds only as long as the core's views are a CCoreViews. The next two
    // accessors rely on the same.
    return static_cast<CCoreViews *>(core->m_Views.get())->files();
}

CUserModelController *CCoreTestAccess::userModelController(CCore *core)
{
    return static_cast<CCoreViews *>(core->m_Views.get())->users();
}

CHistoryModelController *CCoreTestAccess::historyModelController(CCore *core)
{
    return static_cast<CCoreViews *>(core->m_Views.get())->history();
}

AProtocol *CCoreTestAccess::balanceProtocol(CCore *core, bool repoll)
{
    return repoll ? core->m_BalanceRepollProtocol : core->m_BalanceProtocol;
}

void CCoreTestAccess::setLogLevel(CCore *core, quint32 level)
{
    core->m_LogLevel = level;
}

// ---- CTestHttpServer ----------------------------------------------------------------------

CTestHttpServer::CTestHttpServer()
{
    connect(this, &QTcpServer::newConnection, this, &CTestHttpServer::onNewConnection);
}

bool CTestHttpServer::start()
{
    // Port 0 lets the system pick a free one, so parallel runs do not collide. The real number is
    // known only after this call.
    return listen(QHostAddress::LocalHost, 0);
}

void CTestHttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the loop takes them all.
    while (QTcpSocket *socket = nextPendingConnection()) {
        // One buffer per connection, shared with the lambda and freed when that connection goes.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            // A request can arrive in pieces. Nothing is answered before the blank line that ends
            // the headers.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // "GET <target> HTTP/1.1"
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            // For "GET /a?x=1 HTTP/1.1" this records "/a?x=1". value() gives an empty entry if the
            // line has no second word.
            m_Targets.append(requestLine.value(1));
            buffer->clear();
            QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
            response += "Content-Length: " + QByteArray::number(m_Body.size()) + "\r\n\r\n";
            response += m_Body;
            socket->write(response);
            // Closes only after the pending bytes are written, so the answer is not cut off.
            socket->disconnectFromHost();
            emit requestServed();
        });
    }
}

// ---- CTestHttpProtocol --------------------------------------------------------------------

CTestHttpProtocol::CTestHttpProtocol()
    : CTestHttpProtocol(s_InstalledPort)
{
}

// The network manager cannot be copied, so each copy has its own and must switch the proxy off
// again. The port comes from the original, not from the last install().
CTestHttpProtocol::CTestHttpProtocol(const CTestHttpProtocol &other)
    : CPrototype<CTestHttpProtocol, 0, AProtocol, AProtocol>(other)
    , m_Port(other.m_Port)
{
    m_Network.setProxy(QNetworkProxy::NoProxy);
}

CTestHttpProtocol::CTestHttpProtocol(quint16 port, QObject *parent)
    : m_Port(port)
{
    setParent(parent);
    // The test server is local: no proxy of the environment in between.
    m_Network.setProxy(QNetworkProxy::NoProxy);
}

void CTestHttpProtocol::download(
    quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange)
{
    // The offset is ignored: each download starts at the first byte of the body.
    Q_UNUSED(seekPos)
    Q_UNUSED(plainRange)
    QUrl target;
    target.setScheme(QStringLiteral("http"));
    target.setHost(QStringLiteral("127.0.0.1"));
    target.setPort(m_Port);
    // A QUrl with a host is invalid if its path lacks the leading slash, so "a/b" becomes "/a/b".
    // The query is carried over, and the server records both.
    QString path = url.getUrl().path();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    target.setPath(path);
    target.setQuery(url.getUrl().query());
    QNetworkReply *reply = m_Network.get(QNetworkRequest(target));
    // With this protocol as the context, the lambda is not called once the protocol is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply, maxLength]() {
        reply->deleteLater();
        auto *data = new CHostServerTransferData;
        // Hands on at most maxLength bytes, even if the body is longer.
        data->setData(reply->read(qint64(maxLength)));
        emitTransferData(data, SIGNAL(doDownloadComplete(ITransferData *)),
            [this](ITransferData *copy) { emit doDownloadComplete(copy); });
    });
}

void CTestHttpProtocol::deleteDirectory(const CTransferUrl2 &url, ITransferData *data)
{
    // Sends nothing; it only notes the call, the URL and the key code for the test to look at.
    ++m_DeleteCalls;
    m_DeletedUrl = url.getUrl().toString();
    // With null or another kind of data, the key code noted before stays.
    if (auto *host = dynamic_cast<CHostServerTransferData *>(data))
        m_DeletedKeyCode = host->getKeyCode();
    // Comes last, because the key code has to be read before the data is given away.
    IGuardedEmit::deleteEvent(data);
}

void CTestHttpProtocol::install(quint16 port)
{
    // Set before the prototype is added, since the default constructor reads it.
    s_InstalledPort = port;
    auto *factory = CPrototypeFactory<AProtocol, false>::instance();
    // Takes the place of whatever prototype holds id 0, so a test can call install() again with a
    // new port.
    if (factory->hasPrototype(0))
        factory->unregisterPrototype(0);
    factory->add<CTestHttpProtocol>();
}

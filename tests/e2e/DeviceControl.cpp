#include "DeviceControl.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "app/CHostingSpaceRequest.h"
#include "app/CNetworkAccess.h"
#include "core/CCore.h"
#include "core/CGenerateEvent.h"
#include "core/CWatchDog.h"
#include "fsapi/CDiskFull.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceWizard/CSpaceCreator.h"
#include "system/CProcess.h"
#include "threading/LogMessageTemplate.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

QJsonObject failure(const QString &why)
{
    return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

// Tests only: the packing of the next large blob stops at its first report until the test lets it
// go on ("releasePartPacking"), or after this bound, so that a failed test never holds it for good.
const int cPackingHoldBoundMs = 10 * 60000;

struct SPackingHold
{
    std::atomic<bool> armed {false};
    std::atomic<bool> connected {false};
    QSemaphore release;
};

SPackingHold &packingHold()
{
    static SPackingHold hold;
    return hold;
}

} // namespace

CDeviceControl::CDeviceControl(CCore *core, QObject *parent)
    : QObject(parent)
    , m_Core(core)
{
}

bool CDeviceControl::listen(const QString &path)
{
    QFile::remove(path);
    m_Server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_Server.listen(path)) {
        QV_LOG_CRITICAL << "device control: cannot listen on" << path << m_Server.errorString();
        return false;
    }
    return bool(connect(&m_Server, &QLocalServer::newConnection, this, &CDeviceControl::onNewConnection));
}

void CDeviceControl::onNewConnection()
{
    while (QLocalSocket *socket = m_Server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(line, &error);
                const QJsonObject reply = document.isObject() ? handle(document.object())
                                                              : failure(QStringLiteral("not a JSON object"));
                socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
                socket->flush();
            }
        });
    }
}

QJsonObject CDeviceControl::handle(const QJsonObject &request)
{
    const QString command = request.value(QStringLiteral("command")).toString();
    QV_LOG_DEBUG << "device control:" << command;
    if (command == QLatin1String("ping"))
        return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("core"), !m_Core.isNull()}};
    if (command == QLatin1String("gui"))
        return m_Gui.handle(request);
    if (command == QLatin1String("diskFull")) {
        // The roads that meet a full disk now (tests only; the answer needs no room on the disk).
        QJsonArray roads;
        for (int road = 0; road < CDiskFull::eRoadCount; ++road) {
            if (CDiskFull::instance()->isFull(CDiskFull::ERoad(road)))
                roads.append(QString::fromLatin1(CDiskFull::roadName(CDiskFull::ERoad(road))));
        }
        return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("full"), roads}};
    }
    if (command == QLatin1String("depotCause")) {
        // The cause the windows give for the depot's server named by "host" and, where a host
        // holds several, "port" (tests only).
        QUrl depot;
        CDepotFailure noted;
        const QString host = request.value(QStringLiteral("host")).toString();
        const int port = request.value(QStringLiteral("port")).toInt();
        QUrl server;
        server.setScheme(QStringLiteral("http"));
        server.setHost(host);
        server.setPort(port);
        const bool known = port > 0 ? CDepotFailure::lastFor(server, depot, noted)
                                    : CDepotFailure::lastFor(host, depot, noted);
        return QJsonObject {{QStringLiteral("ok"), true},
            {QStringLiteral("kind"), known ? int(noted.kind()) : 0},
            {QStringLiteral("cause"), known ? noted.causeText() : QString()},
            {QStringLiteral("until"), known ? noted.until().toString(Qt::ISODate) : QString()},
            {QStringLiteral("where"), known ? noted.where().toString() : QString()}};
    }
    if (!m_Core)
        return failure(QStringLiteral("the core does not run yet"));
    if (command == QLatin1String("addSpace"))
        return addSpace(request);
    if (command == QLatin1String("scan"))
        return scanSpace(request);
    if (command == QLatin1String("syncNow")) {
        // The user's "sync now": every space's log is read at once instead of at the next poll.
        emit CSwitchBoard::instance()->doSyncNow(true);
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    if (command == QLatin1String("trashFile") || command == QLatin1String("trashFolder")
        || command == QLatin1String("recoverFromTrash") || command == QLatin1String("untrashFile")
        || command == QLatin1String("makeCurrent"))
        return userCommand(command, request);
    if (command == QLatin1String("stopDatabaseInPackage") || command == QLatin1String("databaseStopped"))
        return databaseCommand(command, request);
    if (command == QLatin1String("invite") || command == QLatin1String("kick")
        || command == QLatin1String("stopLogPolling"))
        return memberCommand(command, request);
    // A member's own leave of a space (the leave dialog's answer).
    if (command == QLatin1String("leave"))
        return leaveSpace(request);
    if (command == QLatin1String("heldBackRetry")) {
        // Tests only: the period of the reader-writer's retry of held-back events ("ms"), so that a
        // test sees what else takes them up.
        CReaderWriterMain *rw
            = CWatchDog::instance() ? CWatchDog::instance()->getReaderWriterMain() : nullptr;
        if (!rw)
            return failure(QStringLiteral("no reader-writer"));
        const int ms = request.value(QStringLiteral("ms")).toInt();
        // In the reader-writer's thread, where its timer lives; the answer follows once it is set.
        const Qt::ConnectionType type
            = rw->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
        if (!QMetaObject::invokeMethod(
                rw, [rw, ms]() { rw->setHeldBackRetryInterval(ms); }, type))
            return failure(QStringLiteral("the period was not handed over"));
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    if (command == QLatin1String("holdBlobRequests") || command == QLatin1String("heldBlobRequests")) {
        // Tests only: from now on every blob request of a received version stops where a stop of
        // the program between the version's record and its request would stop it; and how many
        // were held so.
        static std::atomic<int> held {0};
        if (command == QLatin1String("heldBlobRequests"))
            return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("held"), held.load()}};
        CReaderWriterMain *rw
            = CWatchDog::instance() ? CWatchDog::instance()->getReaderWriterMain() : nullptr;
        CDownLoadMessageListener *listener = rw ? rw->downLoadListener() : nullptr;
        if (!listener)
            return failure(QStringLiteral("no download listener"));
        const Qt::ConnectionType type = listener->thread() == QThread::currentThread()
            ? Qt::DirectConnection
            : Qt::BlockingQueuedConnection;
        if (!QMetaObject::invokeMethod(
                listener,
                [listener]() {
                    listener->setBlobRequestHook([](quint32, const QString &) {
                        ++held;
                        return false;
                    });
                },
                type))
            return failure(QStringLiteral("the hook was not handed over"));
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    if (command == QLatin1String("holdPartPacking")) {
        // Tests only: the next blob packed while its part is written stops at its first report (in
        // the packer's thread) until "releasePartPacking", so that the part's writer has the
        // packed bytes before the blob is finished however fast the packer is. The relay's own
        // receivers were connected at the start, before this one: they have the report already.
        SPackingHold &hold = packingHold();
        if (!hold.connected.exchange(true))
            connect(
                CBlobPartRelay::instance(), &CBlobPartRelay::doPartPacked, CBlobPartRelay::instance(),
                [](quint32, quint32, const QString &, qint64) {
                    if (packingHold().armed.exchange(false))
                        packingHold().release.tryAcquire(1, cPackingHoldBoundMs);
                },
                Qt::DirectConnection);
        hold.release.tryAcquire(hold.release.available());
        hold.armed = true;
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    if (command == QLatin1String("releasePartPacking")) {
        packingHold().armed = false;
        packingHold().release.release();
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    if (command == QLatin1String("spentTransfers")) {
        // A read for the test: the space's queued transfers that failed until their tries were spent.
        const quint32 spaceID = quint32(request.value(QStringLiteral("spaceID")).toDouble());
        int spent = 0;
        for (const CJobContainer::SHeld &held : CJobContainer::instance()->heldBySpace().value(spaceID))
            spent += held.triesLeft ? 0 : 1;
        return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("spent"), spent}};
    }
    return failure(QStringLiteral("unknown command"));
}

// A new space on a depot the request describes ("depot") is made by the program's own creation
// road, as the space wizard makes it: the folders on the depot, the key, the access file and the
// core's space; the answer carries what a joining device needs. Otherwise writes a space access
// file of this device's user and hands it to the core, as an access file the user opens (joining)
// or the own hosting service's road would.
QJsonObject CDeviceControl::addSpace(const QJsonObject &r)
{
    if (r.value(QStringLiteral("isNew")).toBool() && r.contains(QStringLiteral("depot")))
        return createSpace(r);
    const auto text = [&r](const char *key) { return r.value(QLatin1String(key)).toString(); };
    const QString name = text("name");
    CGlobalData *global = QV2GlobalData();
    const QString file = QDir(global->getUserAppPath())
                             .filePath(QStringLiteral("device-%1-%2.pss")
                                           .arg(text("globalID"),
                                               r.value(QStringLiteral("isNew")).toBool() ? "new" : "join"));
    CPSSFile pss(file, name, text("url"), text("globalID"), text("key").toLatin1(), QString(),
        text("password"), quint32(r.value(QStringLiteral("version")).toInt(1001)), 1000, QStringLiteral("1"),
        quint32(r.value(QStringLiteral("rights")).toInt(0x7ff)), name, text("owner"), QString(), QString(),
        false, false, QByteArray(), quint32(r.value(QStringLiteral("versionCount")).toInt(10)), 1, 2000);
    if (!pss.saveToFile())
        return failure(QStringLiteral("access file not written"));
    const quint32 spaceID
        = m_Core->createNewSpace(file, r.value(QStringLiteral("isNew")).toBool(), text("base"), false, {});
    if (spaceID == 0)
        return failure(QStringLiteral("space refused"));
    return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("spaceID"), qint64(spaceID)}};
}

QJsonObject CDeviceControl::createSpace(const QJsonObject &r)
{
    const QJsonObject depot = r.value(QStringLiteral("depot")).toObject();
    auto *key = new CServerAccessKeyFile;
    key->setType(CServerAccessKeyFile::eWebDav);
    key->setHostUrl(depot.value(QStringLiteral("hostUrl")).toString());
    key->setUserName(depot.value(QStringLiteral("user")).toString());
    key->setPassword(depot.value(QStringLiteral("password")).toString());
    key->setStartDir(depot.value(QStringLiteral("startDir")).toString());
    key->setAuthentication(1);
    key->setLogPageSize(2000);
    CNetworkAccess network;
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), network);
    bool connected = connect(&creator,
        SIGNAL(doCreateNewSpace(QString, bool, QString, bool, quint32 &, bool, bool)), m_Core,
        SLOT(onCreateNewSpace(QString, bool, QString, bool, quint32 &, bool, bool)), Qt::DirectConnection);
    QEventLoop loop;
    bool success = false;
    QString text = QStringLiteral("no result in time");
    connected
        = connected && connect(&creator, &CSpaceCreator::onCreatedSpace, &loop, [&](bool ok, QString why) {
              success = ok;
              text = why;
              loop.quit();
          });
    if (!connected)
        return failure(QStringLiteral("creation not wired"));
    creator.setData(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("base")).toString(),
        key, false, quint32(r.value(QStringLiteral("versionCount")).toInt(10)), false);
    QTimer::singleShot(0, &creator, &CSpaceCreator::onCreateNewSpace);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    std::unique_ptr<CPSSFile> pss(success ? CPSSFile::readFromFile(creator.lastSpaceFile()) : nullptr);
    if (!pss)
        return failure(QStringLiteral("space not created: ") + text);
    return QJsonObject {{QStringLiteral("ok"), true},
        {QStringLiteral("spaceID"), qint64(creator.spaceData().m_SpaceID)},
        {QStringLiteral("url"), pss->m_SpaceURL}, {QStringLiteral("globalID"), pss->m_GlobalSpaceID},
        {QStringLiteral("key"), QString::fromLatin1(pss->m_SpaceKey)},
        {QStringLiteral("password"), pss->m_SpacePassword},
        {QStringLiteral("version"), qint64(pss->m_SpaceVersionRegular)}};
}

// What the file-system daemon would ask for after a change: a scan of the whole space.
QJsonObject CDeviceControl::scanSpace(const QJsonObject &r)
{
    const quint32 spaceID = quint32(r.value(QStringLiteral("spaceID")).toInt());
    if (spaceID == 0)
        return failure(QStringLiteral("no space id"));
    QMetaObject::invokeMethod(
        CWatchDog::instance(), [spaceID]() { CWatchDog::instance()->onSpaceForScann(spaceID); },
        Qt::QueuedConnection);
    return QJsonObject {{QStringLiteral("ok"), true}};
}

// The generator's slots run in the core's thread, as the GUI's calls do; they report nothing to the
// caller (their traces are the stored event and the log), so the answer only says it was handed on.
QJsonObject CDeviceControl::userCommand(const QString &command, const QJsonObject &r)
{
    const auto id = [&r](const char *key) { return quint32(r.value(QLatin1String(key)).toDouble()); };
    const quint32 spaceID = id("spaceID");
    const quint32 fileID = id("fileID");
    CGenerateEvent *generator = m_Core->getEventGenerator();
    if (!generator)
        return failure(QStringLiteral("no event generator"));
    if (spaceID == 0 || fileID == 0)
        return failure(QStringLiteral("no space or file id"));
    if (command == QLatin1String("trashFile"))
        generator->onTrashFile(spaceID, fileID, id("parentID"));
    else if (command == QLatin1String("trashFolder"))
        generator->onTrashDirectory(spaceID, fileID, id("parentID"));
    else if (command == QLatin1String("recoverFromTrash"))
        generator->onRecoverFileFromTrash(spaceID, fileID);
    else if (command == QLatin1String("untrashFile"))
        generator->onUntrashFile(spaceID, fileID, id("parentID"), id("targetParentID"),
            r.value(QStringLiteral("name")).toString());
    else if (command == QLatin1String("makeCurrent")) {
        if (id("versionID") == 0)
            return failure(QStringLiteral("no version id"));
        generator->onVersionMakeCurrent(spaceID, fileID, QList<quint32>(), id("versionID"));
    }
    return QJsonObject {{QStringLiteral("ok"), true}};
}

// "invite": the member wizard's result for one user of the registration server, handed to the
// invitation sender as the wizard does; the sender's result comes back to the core's own slot.
// "kick": the members view's removal of one member row (the view hands its selected rows).
// Neither reports more than the hand-over: the traces are the member rows, the log and the events.
// "stopLogPolling" (tests only): the space's log is no longer read here, as when the space goes,
// while its own changes still go out; a test holds back what the device would read next.
QJsonObject CDeviceControl::memberCommand(const QString &command, const QJsonObject &r)
{
    const quint32 spaceID = quint32(r.value(QStringLiteral("spaceID")).toDouble());
    if (spaceID == 0)
        return failure(QStringLiteral("no space id"));
    if (command == QLatin1String("stopLogPolling")) {
        emit m_Core->doRemoveSpaceForPolling(spaceID);
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    if (command == QLatin1String("kick")) {
        const quint32 userID = quint32(r.value(QStringLiteral("userID")).toDouble());
        if (userID == 0)
            return failure(QStringLiteral("no member id"));
        // The members model's roles of a row's space and member ids.
        QStandardItemModel selection;
        auto *row = new QStandardItem;
        row->setData(spaceID, 44);
        row->setData(userID, 45);
        selection.appendRow(row);
        // The slot is the members view's: reached through the meta-object, as the view's signal does.
        const QModelIndexList rows {selection.index(0, 0)};
        if (!QMetaObject::invokeMethod(
                m_Core, "onGetSelectedMembersToKick", Qt::DirectConnection, Q_ARG(QModelIndexList, rows)))
            return failure(QStringLiteral("kick not handed over"));
        return QJsonObject {{QStringLiteral("ok"), true}};
    }
    const QString userName = r.value(QStringLiteral("userName")).toString();
    if (userName.isEmpty())
        return failure(QStringLiteral("no user name"));
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString spaceName;
    QString globalSpaceID;
    if (!spaces->getSpaceNameForSpace(spaceID, spaceName)
        || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID))
        return failure(QStringLiteral("no such space"));
    CInvitationData invitation(INV_TYPE_INVITE);
    CMemberInviteDataWrapper member;
    member.setUserName(userName);
    member.setRights(QFlags<CRightMap::ERightFlag>(r.value(QStringLiteral("rights")).toInt()));
    invitation.addMember(member);
    invitation.setLocalSpaceID(spaceID);
    invitation.setGlobalSpaceID(globalSpaceID);
    invitation.setSpaceName(spaceName);
    invitation.setMessage(r.value(QStringLiteral("message")).toString());
    invitation.setInvitationType(INV_TYPE_INVITE);
    emit m_Core->doSendInvitationToThread(invitation);
    return QJsonObject {{QStringLiteral("ok"), true}};
}

// "stopDatabaseInPackage" (tests only): the next package of several messages the download
// listener takes is cut in its middle: once its first message is taken, inside the package's
// transaction, the processes
// named ("launchers" first, then "servers") are killed, and the listener goes on only when they
// are gone. What a device meets when its database server dies under a package, at a fixed point.
// "databaseStopped" tells whether that happened.
QJsonObject CDeviceControl::databaseCommand(const QString &command, const QJsonObject &r)
{
    static std::atomic<bool> stopped {false};
    if (command == QLatin1String("databaseStopped"))
        return QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("stopped"), stopped.load()}};
    const auto pidsOf = [&r](const char *key) {
        QList<qint64> pids;
        for (const QJsonValue &value : r.value(QLatin1String(key)).toArray())
            pids << qint64(value.toDouble());
        return pids;
    };
    const QList<qint64> launchers = pidsOf("launchers");
    const QList<qint64> servers = pidsOf("servers");
    if (servers.isEmpty())
        return failure(QStringLiteral("no server process"));
    stopped = false;
    CDownLoadMessageListener::setPackageStepHook(
        [launchers, servers](quint32, const QString &fileName, int taken, int count) {
            // The middle of a package: after its first message, with more to come.
            if (taken != 1 || count < 2 || stopped.load())
                return;
            QV_LOG_WARNING << "device control: killing the database server after message 1 of" << count
                           << "of package" << fileName;
            for (qint64 pid : launchers)
                ::kill(pid_t(pid), SIGKILL);
            for (qint64 pid : servers)
                ::kill(pid_t(pid), SIGKILL);
            // Gone once nothing but an entry for its parent to reap is left.
            const auto gone = [](qint64 pid) {
                const QString state = CProcess::processState(pid);
                return state.isEmpty() || state.startsWith(QLatin1Char('Z'));
            };
            QElapsedTimer waited;
            waited.start();
            for (;;) {
                bool left = false;
                for (qint64 pid : launchers + servers)
                    left = left || !gone(pid);
                if (!left || waited.elapsed() > 60000)
                    break;
                QThread::msleep(20);
            }
            stopped = true;
            CDownLoadMessageListener::setPackageStepHook({});
        });
    return QJsonObject {{QStringLiteral("ok"), true}};
}

// What the leave dialog answers once the user confirmed: the leave goes out as an event, and the
// space is removed here when this device reads its own leave back from the log.
QJsonObject CDeviceControl::leaveSpace(const QJsonObject &r)
{
    const quint32 spaceID = quint32(r.value(QStringLiteral("spaceID")).toInt());
    if (spaceID == 0)
        return failure(QStringLiteral("no space id"));
    const bool deleteFolder = r.value(QStringLiteral("deleteFolder")).toBool();
    // The slot is the leave dialog's: reached through the meta-object, as the dialog's signal does.
    if (!QMetaObject::invokeMethod(m_Core, "onSpaceDeleteLeave", Qt::QueuedConnection,
            Q_ARG(quint32, spaceID), Q_ARG(bool, deleteFolder), Q_ARG(bool, false), Q_ARG(bool, false)))
        return failure(QStringLiteral("leave not handed over"));
    return QJsonObject {{QStringLiteral("ok"), true}};
}

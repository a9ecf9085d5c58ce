/*
 * Lets tests run the daemon in a private folder and talk to it over its local socket.
 * CDaemonInstall lays out the folder with program, filter and configuration, and owns the
 * processes started from it. CDaemonClient then opens channels, each of which must pass an
 * authentication request before it is used. Packets on the notification channel become
 * CFSNotification objects and go to a CNoteRecorder, which keeps them as plain SNote copies to be
 * listed or counted. Control commands use a channel of their own and wait for the reply.
 */
#include "DaemonSupport.h"

#include "EventsAndMessages/CFSNotification.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

// Path and name are joined without a separator, so the path has to bring its own. The arrow
// appears when either new part is set: path "/a/", name "x" and new name "y" end in "/a/x -> y".
QString SNote::text() const
{
    QString t = CFSNotification::typeName(type) + QLatin1Char(' ') + path + name;
    if (!newPath.isEmpty() || !newName.isEmpty())
        t += QStringLiteral(" -> ") + newPath + newName;
    return t;
}

CNoteRecorder::CNoteRecorder(QObject *parent)
    : QObject(parent)
{
}

// The recorder is its own consumer; the cast is needed because the getter is const but hands out a
// mutable object.
QObject *CNoteRecorder::getIFSNotificationConsumer() const
{
    return const_cast<CNoteRecorder *>(this);
}

// Takes over the notification: the fields are copied first, then the object is deleted, so the
// caller must not touch it afterwards. Null is ignored.
void CNoteRecorder::onNewFSNotification(CFSNotification *n)
{
    if (!n)
        return;
    SNote note;
    note.type = int(n->type);
    note.spaceId = n->spaceId;
    note.path = n->path;
    note.name = n->name;
    note.newPath = n->newPath;
    note.newName = n->newName;
    note.fsid = n->fsid;
    note.newFsid = n->newFsid;
    note.birthNs = n->birthNs;
    notes.append(note);
    IGuardedEmit::deleteEvent(n);
}

QStringList CNoteRecorder::texts(quint32 spaceId, const QString &skipPrefix) const
{
    QStringList list;
    for (const SNote &note : notes) {
        if (note.spaceId != spaceId)
            continue;
        // An empty prefix has to be ruled out first, since every string starts with it and all
        // notes would be skipped. The names are tested, not the paths, and a rename is left out if
        // either its old or its new name matches.
        if (!skipPrefix.isEmpty()
            && (note.name.startsWith(skipPrefix) || note.newName.startsWith(skipPrefix)))
            continue;
        list.append(note.text());
    }
    return list;
}

int CNoteRecorder::count(int type, quint32 spaceId) const
{
    int n = 0;
    for (const SNote &note : notes)
        n += note.type == type && note.spaceId == spaceId ? 1 : 0;
    return n;
}

namespace DaemonSupport {
QString testRoot()
{
    const QString base = qEnvironmentVariable("QV_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    return base;
}

// Replaces a file that already exists. A short write counts as failure; the folder must be there
// already.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool ok = file.write(content) == content.size();
    file.close();
    return ok;
}

quint64 inodeOf(const QString &path)
{
    struct stat st;
    // A symbolic link gives its own inode, not that of its target. 0 stands for a path that could
    // not be read.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

// Birth time in nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The seconds are widened
// to 64 bits before they are multiplied. The mask is checked because statx can succeed on a file
// system that has no birth time; that case and a failed call both give 0.
qint64 birthOf(const QString &path)
{
    struct statx st;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0
        || !(st.stx_mask & STATX_BTIME))
        return 0;
    return qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
}

// Stops at the first folder that cannot be made; those made before it stay. A folder that exists
// already counts as success.
bool makePaths(const QStringList &paths)
{
    for (const QString &p : paths) {
        if (!QDir().mkpath(p))
            return false;
    }
    return true;
}
} // namespace DaemonSupport

#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#ifndef QV_DAEMON_PROGRAM
#define QV_DAEMON_PROGRAM ""
#endif
#ifndef QV_RESOURCES_DIR
#define QV_RESOURCES_DIR ""
#endif

// Each step that fails returns early and leaves m_Valid false; only a written configuration sets
// it. An empty argument selects the default configuration.
CDaemonInstall::CDaemonInstall(const QString &config)
    : m_Valid(false)
    , m_Dir(nullptr)
{
    auto *dir = new QTemporaryDir(DaemonSupport::testRoot() + QStringLiteral("/fsd-XXXXXX"));
    // Stored before the validity check so that the destructor deletes the object on every path.
    m_Dir = dir;
    if (!dir->isValid())
        return;
    // Kept for a look at the daemon's logs when asked.
    dir->setAutoRemove(qEnvironmentVariableIsEmpty("QV_TEST_KEEP"));
    m_Root = dir->path();
    const QString resources = m_Root + QStringLiteral("/inst/Resources");
    if (!DaemonSupport::makePaths({binFolder(), resources + QStringLiteral("/fsConfig/filter"),
            resources + QStringLiteral("/fsEventsDaemon/api"), m_Root + QStringLiteral("/spaces")}))
        return;
    // Made on its own with mkdir, which, unlike the paths above, fails if the folder exists, and
    // then limited to its owner.
    if (!QDir().mkdir(dataFolder())
        || !QFile::setPermissions(
            dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return;
    // QFile::copy takes the permissions along, so the copied program stays executable. It does not
    // overwrite an existing target.
    if (!QFile::copy(QStringLiteral(QV_DAEMON_PROGRAM), program())
        || !QFile::copy(QStringLiteral(QV_RESOURCES_DIR) + QStringLiteral("/fsConfig/filter/default.ini"),
            resources + QStringLiteral("/fsConfig/filter/default.ini")))
        return;
    m_Valid = writeConfig(config.isEmpty() ? defaultConfig() : config);
}

// Processes still running are killed and waited for before the folder is removed, so that none of
// them writes into it meanwhile.
CDaemonInstall::~CDaemonInstall()
{
    for (QProcess *process : qAsConst(m_Processes)) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
        delete process;
    }
    // Deleting through the real type runs the QTemporaryDir destructor, which removes the folder
    // unless auto-remove was switched off.
    auto *dir = static_cast<QTemporaryDir *>(m_Dir);
    // A failed test leaves the installation with the daemon's logs for a look.
    if (QTest::currentTestFailed() && dir->autoRemove()) {
        dir->setAutoRemove(false);
        qWarning("daemon installation kept: %s", qPrintable(m_Root));
    }
    delete dir;
}

// A section's name and its protocolHandler are separate things: "echo" is served by the
// authentication handler.
QString CDaemonInstall::defaultConfig(const QString &logLevel)
{
    return QStringLiteral(
        "quorvex=server\nclientName=QuorvexFSEventsDaemon\nsocketType=Local\n"
        "localPipeName=fsevents.sock\nloglevel=%1\n\n"
        "[fsnotification]\nconnectionServerSideOpenMode=ReadWrite\nprotocolHandler=fsnotification\n\n"
        "[macfscontrolcommand]\nconnectionServerSideOpenMode=ReadWrite\n"
        "protocolHandler=macfscontrolcommand\n\n"
        "[echo]\nconnectionServerSideOpenMode=ReadWrite\nprotocolHandler=authentication\n")
        .arg(logLevel);
}

bool CDaemonInstall::writeConfig(const QString &config)
{
    return DaemonSupport::writeFile(
        m_Root + QStringLiteral("/inst/Resources/fsEventsDaemon/api/fsevents.ini"), config.toUtf8());
}

bool CDaemonInstall::removeConfig()
{
    return QFile::remove(m_Root + QStringLiteral("/inst/Resources/fsEventsDaemon/api/fsevents.ini"));
}

// The process stays owned by the installation, so callers must not delete it. An empty argument
// list means the data folder, and an empty working folder means the program's own. A failed start
// is not reported here; the caller sees it in the state of the process.
QProcess *CDaemonInstall::start(const QStringList &arguments, const QString &workingFolder)
{
    auto *process = new QProcess;
    m_Processes.append(process);
    process->setProgram(program());
    process->setArguments(arguments.isEmpty() ? QStringList({dataFolder()}) : arguments);
    process->setWorkingDirectory(workingFolder.isEmpty() ? binFolder() : workingFolder);
    // The daemon's error output shows up in that of the test, while its standard output stays
    // readable through the returned process.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    process->waitForStarted(10000);
    return process;
}

// Gives -1 if the process crashed or was not done within 30 s. One that is still running then is
// left to the destructor.
int CDaemonInstall::run(const QStringList &arguments, const QString &workingFolder)
{
    QProcess *process = start(arguments, workingFolder);
    if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}

CDaemonClient::CDaemonClient(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_SocketPath(socketPath)
{
}

// The filters go last because the channels were built with pointers to them.
CDaemonClient::~CDaemonClient()
{
    delete notifications;
    delete controlChannel;
    qDeleteAll(m_Filters);
}

// The module names the DTD and the element around the payload. Both values are inserted by one
// arg() call, so a "%1" inside the payload is not replaced in turn.
QByteArray CDaemonClient::envelope(const QString &module, const QString &payload)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE quorvex SYSTEM \"http://api.quorvex.com/dtd/qv_%1.dtd\">\n"
                           "<quorvex>\n    <%1>\n        %2\n    </%1>\n</quorvex>\n")
                .arg(module, payload))
        .toUtf8();
}

// The login is inserted as ready XML behind the connection element, so the caller must pass
// well-formed markup or nothing.
QByteArray CDaemonClient::authRequest(const QString &group, const QString &login)
{
    return envelope(QStringLiteral("authentication"),
        QStringLiteral(
            "<auth-request><client name=\"Quorvex\" version=\"2.0\" identifier=\"com.quorvex.client\"/>"
            "<protocol version=\"1.0\"/><connection charMode=\"true\" "
            "connectionServerSideOpenMode=\"ReadWrite\" identifier=\"%1\"/>%2</auth-request>")
            .arg(group, login));
}

// Sends one packet and runs the event loop until data or a close arrives, for at most 10 s. An
// empty result covers a failed send, a timeout and a close without data.
QByteArray CDaemonClient::request(CChannel *channel, const QByteArray &packet)
{
    // The spies must exist before the packet is sent, or a close during sending would go unnoticed
    // and cost the full wait.
    QSignalSpy received(channel, &CChannel::dataReceived);
    QSignalSpy closed(channel, &CChannel::closed);
    if (!channel->sendData(packet))
        return QByteArray();
    if (!QTest::qWaitFor([&] { return channel->hasReceivedData() || !closed.isEmpty(); }, 10000))
        return QByteArray();
    // The caller owns the returned buffer, so it is copied and deleted here.
    QByteArray *reply = channel->getReceivedData();
    if (!reply)
        return QByteArray();
    const QByteArray copy = *reply;
    delete reply;
    return copy;
}

// Returns the value of the auth-reply, or an empty string if there is none. The channel is handed
// out even then, so that the destructor can delete it.
QString CDaemonClient::openChannel(const QString &group, CChannel *&channel)
{
    auto *filters = new CChannelFilterManagement;
    m_Filters.append(filters);
    channel = new CChannel(nullptr, nullptr, true, filters, QIODevice::ReadWrite, 1000000);
    QSignalSpy opened(channel, &CChannel::opened);
    channel->open(m_SocketPath);
    // The signal may already come from within open(). wait() reports only later ones, so the spy
    // is checked first.
    if (opened.isEmpty() && !opened.wait(10000))
        return QString();
    const QByteArray reply = request(channel, authRequest(group));
    QXmlStreamReader reader(reply);
    // readNextStartElement() goes one level down per call and returns false at an end tag, hence
    // the loop. A malformed or empty reply sets the reader's error, which also makes atEnd() true.
    while (!reader.atEnd()) {
        if (reader.readNextStartElement() && reader.name() == QLatin1String("auth-reply"))
            return reader.attributes().value(QStringLiteral("value")).toString();
    }
    return QString();
}

bool CDaemonClient::openNotifications(const QString &group)
{
    if (openChannel(group, notifications) != QLatin1String("ok"))
        return false;
    // Connected only after the authentication reply was read, because onNotification() would
    // otherwise take that reply off the channel before request() sees it.
    return bool(connect(notifications, &CChannel::dataReceived, this, &CDaemonClient::onNotification));
}

bool CDaemonClient::openControl(const QString &group)
{
    return openChannel(group, controlChannel) == QLatin1String("ok");
}

// Needs a successful openControl() first. The reply comes back as raw XML and is empty if none
// arrived.
QByteArray CDaemonClient::control(const QString &element, const QString &attributes)
{
    return request(controlChannel,
        envelope(QStringLiteral("macfscontrolcommand"), QStringLiteral("<%1 %2/>").arg(element, attributes)));
}

void CDaemonClient::onNotification(qint64, quint32)
{
    // Empties the channel at each signal, so packets that were already waiting are handled too.
    while (QByteArray *packet = notifications->getReceivedData()) {
        auto *notification = new CFSNotification();
        // The recorder takes over a notification that could be read; a refused one is counted and
        // deleted here. The packet itself is deleted in both cases.
        if (notification->deserialize(*packet))
            recorder.onNewFSNotification(notification);
        else {
            ++refusedPackets;
            IGuardedEmit::deleteEvent(notification);
        }
        delete packet;
    }
}

#pragma once

#include "QV2Interfaces/IFSNotificationConsumer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CFSNotification;

// One received notification, by value.
struct SNote
{
    int type = 0;
    quint32 spaceId = 0;
    QString path;
    QString name;
    QString newPath;
    QString newName;
    quint64 fsid = 0;
    quint64 newFsid = 0;
    qint64 birthNs = 0;

    // "Type /path/name -> /newPath/newName" (the arrow part only when there is a target).
    QString text() const;
};

// A consumer of the listener's notifications that keeps what it receives.
class CNoteRecorder : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    explicit CNoteRecorder(QObject *parent = nullptr);
    QObject *getIFSNotificationConsumer() const override;

    QList<SNote> notes;
    // The notes' texts of one space, leaving out names that start with `skipPrefix`.
    QStringList texts(quint32 spaceId, const QString &skipPrefix = QStringLiteral(".probe")) const;
    int count(int type, quint32 spaceId) const;

public slots:
    void onNewFSNotification(CFSNotification *notification) override;
};

// Helpers on real folders.
namespace DaemonSupport {
// The test's temporary folder root (below the build tree).
QString testRoot();
bool writeFile(const QString &path, const QByteArray &content);
quint64 inodeOf(const QString &path);
// The item's birth time in nanoseconds since the epoch (no link followed); 0 where the file system
// keeps none.
qint64 birthOf(const QString &path);
// mkdir -p of every path; false at the first failure.
bool makePaths(const QStringList &paths);
} // namespace DaemonSupport

class CChannel;
class CChannelFilterManagement;
class QProcess;

// A temporary installation of the daemon: bin/ with a copy of the program, Resources/ with the
// filter file and a channel configuration of the test's choice, and a private data folder.
class CDaemonInstall
{
public:
    explicit CDaemonInstall(const QString &config = QString());
    ~CDaemonInstall();

    bool isValid() const { return m_Valid; }
    QString binFolder() const { return m_Root + QStringLiteral("/inst/bin"); }
    QString program() const { return binFolder() + QStringLiteral("/QuorvexFSEventsDaemon"); }
    QString dataFolder() const { return m_Root + QStringLiteral("/run/"); }
    QString pidFile() const { return dataFolder() + QStringLiteral("fsd.pid"); }
    // Per-thread log files: the main thread writes "MainThread_log.log".
    QString logFile() const { return dataFolder() + QStringLiteral("logs/MainThread_log.log"); }
    QString socketPath() const { return dataFolder() + QStringLiteral("fsevents.sock"); }
    QString spaceFolder(const QString &name) const { return m_Root + QStringLiteral("/spaces/") + name; }
    QString root() const { return m_Root; }
    bool writeConfig(const QString &config);
    bool removeConfig();

    // Starts the daemon with these arguments in this working folder (defaults: the data folder,
    // bin/); the process is ended when the object goes.
    QProcess *start(const QStringList &arguments = QStringList(), const QString &workingFolder = QString());
    // Runs it to its end and answers the exit code (-1 when it did not end in time).
    int run(const QStringList &arguments, const QString &workingFolder = QString());

    static QString defaultConfig(const QString &logLevel = QStringLiteral("debug"));

private:
    QString m_Root;
    bool m_Valid;
    QList<QProcess *> m_Processes;
    void *m_Dir;
};

// The main program's side of the daemon's channels, spoken by hand: a notification channel and a
// control channel, each authenticated by its group name.
class CDaemonClient : public QObject
{
    Q_OBJECT

public:
    explicit CDaemonClient(const QString &socketPath, QObject *parent = nullptr);
    ~CDaemonClient() override;

    // Opens a channel and authenticates it for the group; the reply's "value" ("ok", "error")
    // or empty when none came (the channel closed).
    QString openChannel(const QString &group, CChannel *&channel);
    bool openNotifications(const QString &group = QStringLiteral("fsnotification"));
    bool openControl(const QString &group = QStringLiteral("macfscontrolcommand"));
    // Sends one control request and answers the reply document.
    QByteArray control(const QString &element, const QString &attributes);
    QByteArray request(CChannel *channel, const QByteArray &packet);

    static QByteArray envelope(const QString &module, const QString &payload);
    static QByteArray authRequest(const QString &group, const QString &login = QString());

    CNoteRecorder recorder;
    CChannel *notifications = nullptr;
    CChannel *controlChannel = nullptr;
    int refusedPackets = 0;

private slots:
    void onNotification(qint64 bytes, quint32 channelID);

private:
    QString m_SocketPath;
    QList<CChannelFilterManagement *> m_Filters;
};

#pragma once

// The depot two devices share in the scenarios, behind one small interface so
// that every scenario runs through each kind: a private WebDAV server (Apache
// mod_dav, lighttpd or nginx) behind a forwarding proxy of the tests, or the own-protocol test server with
// the fake registration server. Both can be made unreachable for a while.

#include "DepotProxySupport.h"
#include "DeviceSupport.h"
#include "OwnDepotSupport.h"
#include "WebDavSupport.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace E2E {

class CDevice;

class ADepot
{
public:
    enum EOutage
    {
        e503, // every request is answered 503
        eStall, // requests are never answered
        ePage, // every request is answered "200 OK" with the network's own page (a sign-in page)
        eText200, // "200 OK" with one line typed text/plain
        eUntyped200, // "200 OK" with a short body and no Content-Type
        e511, // the network's "511 Network Authentication Required"
        e429, // "429 Too Many Requests" with Retry-After: 30
        e503Wait, // "503" with Retry-After: 30
        // Only in front of a WebDAV depot (the tests' proxy):
        eLoop302, // "302" to the very URL asked for
        eHalfBody, // the depot's answers, each cut after half its body
        eJson200, // "200 OK" typed application/json
        eOctet200, // "200 OK" typed application/octet-stream
        eRealm401, // "401" naming a new realm at every answer
        eSignIn302, // "302" to the network's sign-in path, which serves a sign-in page
        e407, // "407 Proxy Authentication Required" (no proxy set)
        eHttps301, // "301" to https on the same host
        eHttps308, // "308" to https on the same host
        eElsewhere307, // "307" of every request to a second server (the same depot behind it)
    };

    virtual ~ADepot() = default;

    virtual QString name() const = 0;
    // Starts the depot's servers; false with the reason.
    virtual bool start(QString &error) = 0;
    virtual void stop() { }
    // What a device needs in its settings before and after the harness prepares it.
    virtual bool beforePrepare(CDevice &) { return true; }
    virtual bool afterPrepare(CDevice &) { return true; }
    // A new space on the depot, as a space access file holds it (name, url, keys, owner), or as
    // the creating device makes it (name, the depot's access, owner).
    virtual QJsonObject createSpace(const QString &name) = 0;
    // A space whose depot goes away before the creating device has handed it to its core: the
    // depot's side is ready before the device is told of it.
    virtual QJsonObject createSpaceBeforeOutage(const QString &name) { return createSpace(name); }

    virtual void beginOutage(EOutage outage) = 0;
    virtual void endOutage() = 0;
    // Every connection hands the depot at most `bytes` more of what a device sends; the device's
    // sending then stands still (a slow line) until releaseUploads().
    virtual void holdUploadsAfter(qint64 bytes) = 0;
    virtual void releaseUploads() = 0;
    // Requests (or connections) that reached the depot's front so far (and a second server's
    // that eElsewhere307 sends them to).
    virtual int requestCount() const = 0;
    // From now on, the requests (or connections) of each of `processes` (the devices' programs)
    // are counted apart too; requestCountOf() gives a process's since then.
    virtual void countRequestsBy(const QList<qint64> &processes) = 0;
    virtual int requestCountOf(qint64 process) const = 0;
    // Whether beginOutage() can play that outage in front of this depot.
    virtual bool plays(EOutage outage) const { return outage <= e503Wait; }
    // The tries of uploading a package that met an outage so far: each starts with one request of
    // its own (a WebDAV PUT into the log, the own protocol's login), which the outage refuses.
    virtual int refusedPackageTries() const = 0;
    // The folder on this machine under which the depot's server keeps the spaces' objects (log,
    // packages, blobs), for a test that damages one in place.
    virtual QString objectsFolder() const = 0;
    // The reads so far of the object whose name is `name` (the last part of its path), since the
    // start or the last clearRequests(): whole fetches, each counted once from its start (and once
    // when a server first challenged it for credentials).
    virtual int readsOf(const QString &name) const = 0;
    // The small requests so far that ask of that object no more than whether it is still the copy
    // it was (a HEAD on WebDAV, a read of at most a look's bytes from its start on the own protocol).
    virtual int smallLooksAt(const QString &name) const = 0;
    virtual void clearRequests() = 0;
    // Whether the depot can serve the GET answers of one object typed as a web page, and from now
    // on does so for the object whose name is `name` (its bytes as they stand); the answers it
    // served so.
    virtual bool canServePageTyped() const { return false; }
    virtual void servePageTyped(const QString &) { }
    virtual int pageTypedAnswers() const { return 0; }
};

// Makes the device's installation for the depot and starts it; false with the reason.
bool startDeviceOn(ADepot &depot, CDevice &device, QString &error);
// Stops (orderly) whichever of the devices still run; false with the first one's diagnostics
// when it did not end cleanly.
bool stopDevices(const QList<CDevice *> &devices, QString &error);
// The Warning lines the device logged so far, all threads.
QStringList warningLines(const CDevice &device);
// Those of its Warning lines now that are not among `before` (warningLines() earlier): the log
// text is the threads' files one after another, so an offset into it says nothing of when a line
// came once several files grow.
QStringList newWarningLines(const CDevice &device, const QStringList &before);
// The cause the device's windows give for the depot's server at `host`: "kind" (a
// CDepotFailure::EKind), "cause" (its words), "until" and "where".
QJsonObject depotCause(CDevice &device, const QString &host = QStringLiteral("127.0.0.1"), int port = 0);

// A WebDAV depot: a private WebDAV server of the kind behind the forwarding proxy.
class CDavDepot : public ADepot
{
public:
    explicit CDavDepot(CDavServer::EKind kind = CDavServer::eApache)
        : m_Dav(kind)
    {
    }
    QString name() const override { return m_Dav.name(); }
    bool start(QString &error) override;
    void stop() override;
    QJsonObject createSpace(const QString &name) override;
    QJsonObject createSpaceBeforeOutage(const QString &name) override;
    void beginOutage(EOutage outage) override;
    void endOutage() override
    {
        m_Proxy.setMode(CDepotProxy::ePass);
        m_Second.setMode(CDepotProxy::ePass);
    }
    void holdUploadsAfter(qint64 bytes) override { m_Proxy.holdAfter(bytes); }
    void releaseUploads() override { m_Proxy.release(); }
    int requestCount() const override { return m_Proxy.connectionCount() + m_Second.connectionCount(); }
    void countRequestsBy(const QList<qint64> &processes) override
    {
        m_Proxy.countBy(processes);
        m_Second.countBy(processes);
    }
    int requestCountOf(qint64 process) const override
    {
        return m_Proxy.connectionCountOf(process) + m_Second.connectionCountOf(process);
    }
    bool plays(EOutage) const override { return true; }
    int refusedPackageTries() const override { return m_Proxy.refusedCount("PUT"); }
    QString objectsFolder() const override { return folder(); }
    int readsOf(const QString &name) const override;
    int smallLooksAt(const QString &name) const override;
    void clearRequests() override { m_Proxy.clearRequests(); }
    bool canServePageTyped() const override { return true; }
    void servePageTyped(const QString &name) override { m_Proxy.servePageTyped(name.toUtf8()); }
    int pageTypedAnswers() const override { return m_Proxy.pageTypedAnswers(); }
    // The password the depot's server takes from now on for the user of createSpace(), as when
    // the server's owner changes it while the devices run.
    bool setPassword(const QByteArray &password) { return m_Dav.setBasicPassword(password); }
    // The proxy's log of the requests it handed on.
    const CDepotProxy &proxy() const { return m_Proxy; }
    CDepotProxy &proxy() { return m_Proxy; }
    // The server's folder of the spaces createSpace() makes, and that of the space `name`.
    QString folder() const { return m_Dav.folder(location()); }
    QString spaceFolder(const QString &name) const { return folder() + QLatin1Char('/') + name; }

private:
    // The requests of the object `name` with this method that the server served.
    int requestsOf(const QString &name, const QByteArray &method) const;
    // Behind Basic authentication where the kind serves it (rclone serves no such location).
    QString location() const
    {
        return m_Dav.serves(QStringLiteral("basic")) ? QStringLiteral("basic") : QStringLiteral("open");
    }

    CDavServer m_Dav;
    CDepotProxy m_Proxy;
    // The second server eElsewhere307 sends every request to: the same depot on another origin.
    CDepotProxy m_Second;
};

class COwnProtocolDepot : public ADepot
{
public:
    QString name() const override { return QStringLiteral("own protocol"); }
    bool start(QString &error) override;
    void stop() override { m_Depot.endOutage(); }
    bool beforePrepare(CDevice &device) override { return writeSettings(device, false); }
    // The device also pins the key of the registration server it is pointed at: what it sends
    // there encrypted (the default depot's request at start-up) is for that server's key.
    bool afterPrepare(CDevice &device) override;
    QJsonObject createSpace(const QString &name) override;
    void beginOutage(EOutage outage) override;
    void endOutage() override { m_Depot.endOutage(); }
    void holdUploadsAfter(qint64 bytes) override { m_Depot.server().holdAfter(bytes); }
    void releaseUploads() override { m_Depot.server().release(); }
    int requestCount() const override { return m_Depot.server().requestCount(); }
    void countRequestsBy(const QList<qint64> &processes) override { m_Depot.server().countBy(processes); }
    int requestCountOf(qint64 process) const override { return m_Depot.server().requestCountOf(process); }
    int refusedPackageTries() const override;
    QString objectsFolder() const override { return m_Depot.server().rootPath() + QStringLiteral("/spaces"); }
    int readsOf(const QString &name) const override;
    int smallLooksAt(const QString &name) const override;
    void clearRequests() override { m_Depot.server().clearRequests(); }
    // The registration server of the depot's hosting service.
    CFakeRegServer &regServer() { return m_Depot.regServer(); }

private:
    // The GETs of the object `name` from its start: the small ones (a look) or the others.
    int readsFromStartOf(const QString &name, bool small) const;
    // The fake registration server's address goes into the settings before the local account
    // is written (it takes its registration host from there) and again after the harness wrote
    // its own.
    bool writeSettings(CDevice &device, bool append);

    mutable COwnDepot m_Depot;
    quint32 m_NextServerID = 4711;
};

// Two devices of one user ("anna") on the depot, each prepared with the depot's settings and
// started. False with the reason.
bool startTwoDevices(ADepot &depot, const QString &nameA, const QString &nameB, std::unique_ptr<CDevice> &a,
    std::unique_ptr<CDevice> &b, QString &error);

// The orderly stop of both devices (those still running), then of the depot. False with the
// diagnostics of a device that did not end cleanly.
bool stopTwoDevices(ADepot &depot, std::unique_ptr<CDevice> &a, std::unique_ptr<CDevice> &b, QString &why);

// `a` makes the space `name` on the depot and `b` joins it once a's own events are on the
// depot (as after an invitation: the new space's events come before the joining device's
// marker). True once b has read its marker back and both devices know both devices, with the
// space's id on each; false with what was seen (bounded by boundMs each wait).
bool createAndJoinSpace(ADepot &depot, CDevice &a, CDevice &b, const QString &name, int boundMs,
    quint32 &spaceA, quint32 &spaceB, QString &why);

// What a two-device test holds: the depot, the user's two devices on it and the space they share
// (made on A, joined by B), with the steps every such test takes.
struct STwoDeviceSpace
{
    explicit STwoDeviceSpace(ADepot &depotToUse)
        : depot(depotToUse)
    {
    }
    // The depot, then both devices (startTwoDevices).
    bool start(const QString &nameA, const QString &nameB, QString &error);
    bool stop(QString &why) { return stopTwoDevices(depot, a, b, why); }
    // stop(), and no device logged a Critical line it was not expected to (named in `why`).
    bool stopWithoutFaults(QString &why);
    // createAndJoinSpace, then both space folders are found.
    bool createAndJoin(const QString &name, int boundMs, QString &why);
    // start, createAndJoin (the space "Shared") and waitForBoth; false with the reason and both
    // devices' diagnostics.
    bool startSharing(const QString &nameA, const QString &nameB, int boundMs, QString &why);
    // Both folders agree and both devices' queues are empty (waitForSameTrees), and are `expected`
    // when it is given.
    bool waitForBoth(int boundMs, QString &why, const TTree *expected = nullptr);
    // `why` and both devices' diagnostics.
    QString failureText(const QString &why) const { return why + a->diagnostics() + b->diagnostics(); }

    ADepot &depot;
    std::unique_ptr<CDevice> a;
    std::unique_ptr<CDevice> b;
    quint32 spaceA = 0;
    quint32 spaceB = 0;
    QString rootA;
    QString rootB;
};

// Runs a two-device test object through each depot kind, one after the other; QV_E2E_DEPOT=dav or
// own runs one of them (the suite runs each as a test of its own, side by side).
template <class TTest, class TDav = CDavDepot, class TOwn = COwnProtocolDepot>
int runOnEachDepot(int argc, char **argv)
{
    const QByteArray only = qgetenv("QV_E2E_DEPOT");
    if (!only.isEmpty() && only != "dav" && only != "own") {
        qWarning("QV_E2E_DEPOT is dav or own, not %s", only.constData());
        return 2;
    }
    int failed = 0;
    if (only.isEmpty() || only == "dav") {
        TDav dav;
        TTest test(dav);
        failed += runTwoDeviceTest(test, argc, argv);
    }
    if (only.isEmpty() || only == "own") {
        TOwn own;
        TTest test(own);
        failed += runTwoDeviceTest(test, argc, argv);
    }
    return failed;
}

} // namespace E2E

/*
 * Sets up two devices on a shared test depot, takes that depot through outages and checks what the
 * devices then asked of it. A start brings up the depot first, then writes the settings around
 * each device's preparation, then starts the device; a stop runs the other way, devices before
 * depot. The WebDAV depot puts a proxy between the devices and the server, so outages, holds and
 * request counts come from the proxy, while the own-protocol depot takes them from its test
 * server. Spaces travel as JSON objects made by the depot and handed to both devices. Failures
 * come back as false with the reason in a string the caller passes in.
 */
#include "DepotSupport.h"

#include "DeviceSupport.h"
#include "ReaderWriter/HostServerCom/CDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Draws each digit by itself, so leading zeros stay and the text has exactly `digits` characters;
// zero or less gives an empty text.
QString depotRandomHexDigits(int digits)
{
    QString text;
    for (int i = 0; i < digits; ++i)
        text += QString::number(QRandomGenerator::global()->bounded(16), 16).toUpper();
    return text;
}

} // namespace

namespace E2E {

bool startDeviceOn(ADepot &depot, CDevice &device, QString &error)
{
    // The two settings hooks have to enclose prepare(): the own-protocol depot starts the settings
    // file anew in the first and appends to it in the second, after the harness has written its
    // own.
    if (!depot.beforePrepare(device)) {
        error = QStringLiteral("the depot's settings could not be written before the installation");
        return false;
    }
    if (!device.prepare(error))
        return false;
    if (!depot.afterPrepare(device)) {
        error = QStringLiteral("the depot's settings could not be written after the installation");
        return false;
    }
    return device.start(error);
}

QStringList warningLines(const CDevice &device)
{
    QStringList found;
    for (const QString &line : device.logText().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("[Warning]")))
            found << line;
    }
    return found;
}

QStringList newWarningLines(const CDevice &device, const QStringList &before)
{
    // Counts equal lines instead of keeping a set, so a repeated warning is still noticed: with a
    // line twice in `before` and three times now, two are used up and the third is reported.
    QHash<QString, int> seen;
    for (const QString &line : before)
        ++seen[line];
    QStringList found;
    for (const QString &line : warningLines(device)) {
        // A line not in `before` gets an entry of 0 here and so goes straight to `found`.
        int &left = seen[line];
        if (left > 0)
            --left;
        else
            found << line;
    }
    return found;
}

QJsonObject depotCause(CDevice &device, const QString &host, int port)
{
    return device.command(QJsonObject {{QStringLiteral("command"), QStringLiteral("depotCause")},
                              {QStringLiteral("host"), host}, {QStringLiteral("port"), port}},
        60000, true);
}

bool stopDevices(const QList<CDevice *> &devices, QString &error)
{
    bool stopped = true;
    for (CDevice *device : devices) {
        // Null and already ended devices are skipped, and stop() is called only on a running one.
        // After a failure the loop goes on, so no later device is left running, but `error` keeps
        // the first diagnostics.
        if (!device || !device->isRunning() || device->stop())
            continue;
        if (stopped)
            error = device->diagnostics();
        stopped = false;
    }
    return stopped;
}

bool CDavDepot::start(QString &error)
{
    if (!m_Dav.start()) {
        error = m_Dav.errorText();
        return false;
    }
    // Both proxies forward to the server's port, so the server has to be up before them; the
    // second one's own port, in turn, is known only once it listens.
    if (!m_Proxy.start(m_Dav.port()) || !m_Second.start(m_Dav.port())) {
        error = QStringLiteral("the proxy in front of the WebDAV server does not listen");
        return false;
    }
    // Another origin of this machine: another name and port.
    m_Proxy.setElsewhere("http://localhost:" + QByteArray::number(m_Second.port()));
    return true;
}

void CDavDepot::stop()
{
    // Only the first proxy needs this: an outage never changes the mode of the second.
    m_Proxy.setMode(CDepotProxy::ePass);
    m_Dav.stop();
}

QJsonObject CDavDepot::createSpace(const QString &name)
{
    // The creating device makes the space's folders on the depot itself, through the proxy and
    // behind Basic authentication, as the space wizard does.
    QUrl host = m_Dav.url(location(), false);
    // Without the proxy's port the device would talk to the server directly, past the outages, the
    // holds and the request log.
    host.setPort(m_Proxy.port());
    return QJsonObject {{"name", name},
        {"depot",
            QJsonObject {{"hostUrl", host.toString()}, {"user", QLatin1String(CDavServer::cUser)},
                {"password", QLatin1String(CDavServer::cPassword)}, {"startDir", QString()}}},
        {"owner", "anna::local"}};
}

QJsonObject CDavDepot::createSpaceBeforeOutage(const QString &name)
{
    // The program's creation road needs the depot; here the depot is gone before the device hands
    // the space to its core, so its folder is made on the depot directly (the program makes
    // everything inside it).
    const QString folder = spaceFolder(name);
    QDir().mkpath(folder);
    m_Dav.handOver(folder);
    // The server's user and password go into the URL here, since this form has no depot object to
    // carry them; the "password" field below is the space's own random one. The name is appended
    // directly, so the URL has to end in a slash to meet the folder made above.
    QUrl url = m_Dav.url(
        location(), false, QLatin1String(CDavServer::cUser), QLatin1String(CDavServer::cPassword));
    url.setPort(m_Proxy.port());
    url.setScheme(QStringLiteral("dav"));
    return QJsonObject {{"name", name}, {"url", url.toString() + name + QLatin1Char('/')},
        {"globalID", depotRandomHexDigits(31)}, {"key", depotRandomHexDigits(32)},
        {"password", depotRandomHexDigits(32)}, {"owner", "anna::local"}};
}

void CDavDepot::beginOutage(EOutage outage)
{
    // The requests the outage ends are warnings of the devices, once a spell: the device-log check
    // shows that none of them is critical.
    static const QHash<int, CDepotProxy::EMode> modes = {{eStall, CDepotProxy::eStall},
        {ePage, CDepotProxy::ePage}, {eText200, CDepotProxy::eText200},
        {eUntyped200, CDepotProxy::eUntyped200}, {e511, CDepotProxy::e511}, {e429, CDepotProxy::e429},
        {e503Wait, CDepotProxy::e503Wait}, {eLoop302, CDepotProxy::eLoop302},
        {eHalfBody, CDepotProxy::eHalfBody}, {eJson200, CDepotProxy::eJson200},
        {eOctet200, CDepotProxy::eOctet200}, {eRealm401, CDepotProxy::eRealm401},
        {eSignIn302, CDepotProxy::eSignIn302}, {e407, CDepotProxy::e407}, {eHttps301, CDepotProxy::eHttps301},
        {eHttps308, CDepotProxy::eHttps308}, {eElsewhere307, CDepotProxy::eElsewhere307}};
    // The two enums number their values differently, so a cast would not do: eStall is 1 in
    // ADepot, but 1 is e503 in the proxy. ADepot::e503 is left out of the table and comes from the
    // default. The second proxy keeps passing, which lets requests redirected by eElsewhere307
    // reach the depot.
    m_Proxy.setMode(modes.value(outage, CDepotProxy::e503));
}

void COwnProtocolDepot::beginOutage(EOutage outage)
{
    static const QHash<int, COwnServer::EFault> faults = {{eStall, COwnServer::eStall},
        {ePage, COwnServer::ePage}, {eText200, COwnServer::eText200}, {eUntyped200, COwnServer::eUntyped200},
        {e511, COwnServer::e511}, {e429, COwnServer::e429}, {e503Wait, COwnServer::e503Wait}};
    // The outages after e503Wait have no entry and would be played as a plain 503; plays() tells a
    // scenario beforehand which ones this depot knows.
    m_Depot.beginOutage(faults.value(outage, COwnServer::e503));
}

bool COwnProtocolDepot::start(QString &error)
{
    if (m_Depot.start())
        return true;
    error = QStringLiteral("the own-protocol test server or the registration server does not listen");
    return false;
}

int CDavDepot::readsOf(const QString &name) const
{
    return requestsOf(name, "GET");
}

int CDavDepot::smallLooksAt(const QString &name) const
{
    return requestsOf(name, "HEAD");
}

int CDavDepot::requestsOf(const QString &name, const QByteArray &method) const
{
    // Behind Basic authentication a request is served once it carries the credentials: a first try
    // the server challenges for them (as each run's first request there is) is not one.
    const bool challenged = location() == QLatin1String("basic");
    // The slash makes the whole last part of the path count: "ab12" matches "/log/ab12" but not
    // "/log/xab12".
    const QByteArray tail = '/' + name.toUtf8();
    int requests = 0;
    for (const CDepotProxy::SRequest &request : m_Proxy.requests())
        requests += request.method == method && request.path.endsWith(tail)
                && (request.credentialed || !challenged)
            ? 1
            : 0;
    return requests;
}

int COwnProtocolDepot::readsOf(const QString &name) const
{
    return readsFromStartOf(name, false);
}

int COwnProtocolDepot::smallLooksAt(const QString &name) const
{
    return readsFromStartOf(name, true);
}

int COwnProtocolDepot::readsFromStartOf(const QString &name, bool small) const
{
    // A blob comes in parts, each a request from its seek position: a read is one from the start,
    // and a look one that asks for no more than a look's bytes.
    const QString tail = QLatin1Char('/') + name;
    int reads = 0;
    for (const COwnServer::SRequest &request : m_Depot.server().requests()) {
        const QString seek = request.hasHeader("Seek-Pos") ? QString::fromLatin1(request.header("Seek-Pos"))
                                                           : request.queryItem(QStringLiteral("SeekPos"));
        const QString length = request.hasHeader("Maximum-Length")
            ? QString::fromLatin1(request.header("Maximum-Length"))
            : request.queryItem(QStringLiteral("MaximumLength"));
        // A missing or unreadable number becomes 0. Without a length the request is therefore a
        // full read and not a look, and without a seek position it counts as one from the start. A
        // blob fetched in parts from 0, 1000 and 2000 adds one read, by its first part.
        const quint64 asked = length.toULongLong();
        const bool look = asked != 0 && asked <= CDownload::cLookBytes;
        reads += request.method == "GET" && request.path.endsWith(tail) && seek.toULongLong() == 0
                && look == small
            ? 1
            : 0;
    }
    return reads;
}

int COwnProtocolDepot::refusedPackageTries() const
{
    // A log append starts with a login; a poll reads without one.
    int tries = 0;
    for (const COwnServer::SRequest &request : m_Depot.server().requests()) {
        if (request.method == "POST" && request.body == "LOGIN")
            ++tries;
    }
    return tries;
}

QJsonObject COwnProtocolDepot::createSpace(const QString &name)
{
    // The number moves on with each call, so spaces of one depot object get different ones: 4711,
    // then 4712.
    const COwnDepot::SSpace created = m_Depot.createSpace(m_NextServerID++);
    return QJsonObject {{"name", name}, {"url", created.url}, {"globalID", created.globalID},
        {"key", QString::fromLatin1(created.key)}, {"password", QString::fromLatin1(created.passwordHex)},
        {"owner", "anna::QuorvexMaster"}};
}

bool COwnProtocolDepot::afterPrepare(CDevice &device)
{
    return writeSettings(device, true)
        && appendDeviceSettings(device,
            {{QStringLiteral("security/regServerMasterKey"), m_Depot.regServer().serverKey().publicBlock()}});
}

bool COwnProtocolDepot::writeSettings(CDevice &device, bool append)
{
    const QByteArray settings = m_Depot.deviceSettings();
    const QString path = device.home() + QStringLiteral("/.config/Quorvex/Quorvex.ini");
    // Before the device's preparation the folder may not exist yet, and opening the file does not
    // create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The line break first keeps the settings from running into an unfinished last line when
    // appending. It is the one extra byte in the check: 40 bytes of settings have to give 41
    // written.
    return file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write("\n" + settings) == settings.size() + 1;
}

bool startTwoDevices(ADepot &depot, const QString &nameA, const QString &nameB, std::unique_ptr<CDevice> &a,
    std::unique_ptr<CDevice> &b, QString &error)
{
    // Both devices are made before either is prepared, so after a failure with the first one both
    // pointers can still be used for diagnostics.
    a.reset(new CDevice(QStringLiteral("anna"), nameA));
    b.reset(new CDevice(QStringLiteral("anna"), nameB));
    for (CDevice *device : {a.get(), b.get()}) {
        if (!depot.beforePrepare(*device) || !device->prepare(error) || !depot.afterPrepare(*device)) {
            // An empty `error` is taken to mean that a settings hook failed, as the hooks give no
            // reason; the caller therefore has to pass in an empty string.
            if (error.isEmpty())
                error = QStringLiteral("the depot's settings could not be written for ") + device->home();
            return false;
        }
        if (!device->start(error))
            return false;
    }
    return true;
}

bool stopTwoDevices(ADepot &depot, std::unique_ptr<CDevice> &a, std::unique_ptr<CDevice> &b, QString &why)
{
    bool clean = true;
    for (CDevice *device : {a.get(), b.get()}) {
        if (device && device->isRunning() && !device->stop()) {
            // Diagnostics are added for each device that fails, and have to be read before the
            // resets below destroy the devices.
            why += device->diagnostics();
            clean = false;
        }
    }
    a.reset();
    b.reset();
    depot.stop();
    return clean;
}

bool createAndJoinSpace(ADepot &depot, CDevice &a, CDevice &b, const QString &name, int boundMs,
    quint32 &spaceA, quint32 &spaceB, QString &why)
{
    QJsonObject space = depot.createSpace(name);
    spaceA = a.addSpace(true, space, why);
    if (spaceA == 0)
        return false;
    // `b` may join only after this wait, so that the space's first events lie on the depot before
    // anything of the joining device. Each of the two waits has the full boundMs, so the call can
    // take about twice that.
    if (!waitUntil([&]() { return a.queuesEmpty(spaceA); }, boundMs, {&a})) {
        why = QStringLiteral("the new space's events did not reach the depot: ") + a.queueSummary(spaceA);
        return false;
    }
    spaceB = b.addSpace(false, space, why);
    if (spaceB == 0)
        return false;
    const QString devices = QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1");
    const bool joined = waitUntil(
        [&]() {
            // The space's id is local to each device, so each database is asked with its own. Two
            // device rows on both sides show that the news went both ways: `b` knows `a`, and `a`
            // has read of `b`.
            return b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND SyncStatus = 0")
                               .arg(spaceB))
                == 1
                && a.count(devices.arg(spaceA)) == 2 && b.count(devices.arg(spaceB)) == 2;
        },
        boundMs, {&a, &b});
    if (!joined) {
        const QString deviceRows = QStringLiteral("SELECT SpaceID, GlobalID, UserID FROM tbl_device");
        why = QStringLiteral("the join did not complete: ") + a.rows(deviceRows).join(QLatin1Char(';'))
            + QStringLiteral(" / ") + b.rows(deviceRows).join(QLatin1Char(';')) + QStringLiteral(" / ")
            + b.rows(QStringLiteral("SELECT SyncStatus, MarkerID FROM tbl_space")).join(QLatin1Char(';'));
        return false;
    }
    return true;
}

bool STwoDeviceSpace::start(const QString &nameA, const QString &nameB, QString &error)
{
    return depot.start(error) && startTwoDevices(depot, nameA, nameB, a, b, error);
}

bool STwoDeviceSpace::createAndJoin(const QString &name, int boundMs, QString &why)
{
    // Needs a successful start() before it, as both device pointers are dereferenced.
    if (!createAndJoinSpace(depot, *a, *b, name, boundMs, spaceA, spaceB, why))
        return false;
    rootA = a->spaceRoot(spaceA);
    rootB = b->spaceRoot(spaceB);
    if (!QFileInfo(rootA).isDir() || !QFileInfo(rootB).isDir()) {
        why = QStringLiteral("no space folder: ") + rootA + QLatin1Char(' ') + rootB;
        return false;
    }
    return true;
}

bool STwoDeviceSpace::startSharing(const QString &nameA, const QString &nameB, int boundMs, QString &why)
{
    // Returns without failureText(), which dereferences both devices: if the depot itself did not
    // start, they were never made.
    if (!start(nameA, nameB, why))
        return false;
    if (createAndJoin(QStringLiteral("Shared"), boundMs, why) && waitForBoth(boundMs, why))
        return true;
    why = failureText(why);
    return false;
}

bool STwoDeviceSpace::stopWithoutFaults(QString &why)
{
    if (!stop(why))
        return false;
    // Looked up only after the stop, so that lines logged while the devices shut down count too.
    // With none found, `why` ends up empty.
    const QStringList critical = unexpectedCriticalLines();
    why = critical.join(QLatin1Char('\n'));
    return critical.isEmpty();
}

bool STwoDeviceSpace::waitForBoth(int boundMs, QString &why, const TTree *expected)
{
    return waitForSameTrees(*a, spaceA, *b, spaceB, boundMs, why, expected);
}

} // namespace E2E

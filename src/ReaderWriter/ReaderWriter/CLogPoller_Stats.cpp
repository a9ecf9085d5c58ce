#include "CLogPoller.h"
#include "CStatisticReply.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CXMLReader.h"
#include "QV2Interfaces/IRegServerPoll.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QRegularExpression>

// The hosting servers' statistics: per server of the own protocol, the state
// of this device's spaces there and the figures of their depots, asked at the
// server's statistic interval. Every value of a reply is checked before use:
// the reply comes from outside, and the poll timing it sets must neither stop
// polling nor make it spin.

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

const char *const cStatsArmourHeader = "-----BEGIN KVLM MESSAGE-----";
const char *const cStatsMetaType = "QV2_INTERNAL_HOST";
constexpr qint64 cStatsBusyRetry = 9000;
constexpr qint64 cStatsHostNameHeadStart = 240000;
constexpr qint64 cStatsHostNameLost = 300000;
// The key store's code for a key it does not hold.
constexpr int cStatsKeyNotFound = -29734;

QString statsRequestTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz"));
}

const char *statsFlag(bool value)
{
    return value ? "true" : "false";
}

QString statsIdList(const QList<quint32> &ids)
{
    QStringList texts;
    for (quint32 id : ids)
        texts.append(QString::number(id));
    return texts.join(QStringLiteral(", "));
}

// The text up to its first NUL byte.
QByteArray statsUpToNul(const QByteArray &data)
{
    const int nul = data.indexOf('\0');
    return nul < 0 ? data : data.left(nul);
}

// A hosting server's name is the name of its key in the key store.
bool statsUsableHostName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[a-z0-9][a-z0-9._:@-]{0,254}$"));
    return form.match(name).hasMatch();
}

} // namespace

QByteArray CLogPoller::statisticRequest(const CTransferUrl2 &url, const QList<quint32> &remoteIDs) const
{
    const QString version = QV2GlobalData()->getProgramVersion();
    if (url.getType() == CTransferUrl2::eQVP) {
        return QStringLiteral(
            "<?xml version=1.0 encoding=UTF-8 ?><quorvex><version>%1</version><command>%2</command>"
            "<requesttime>%3</requesttime><space><version>%4</version><list>%5</list></space>"
            "</quorvex>")
            .arg(QStringLiteral("1000"), QStringLiteral("GetSpaceStatistik"), statsRequestTime(), version,
                statsIdList(remoteIDs))
            .toLatin1();
    }
    const unsigned int deviceID = QV2GlobalData()->getRegServerDeviceID();
    const QString publicKey = m_RegServer ? m_RegServer->extractPublicKey(deviceID) : QString();
    return QStringLiteral(
        "<?xml version=1.0 encoding=UTF-8 ?><quorvex><version>%1</version><command>%2</command>"
        "<requesttime>%3</requesttime><enduser><deviceid>%4</deviceid><publickey>%5</publickey>"
        "</enduser><space><version>%6</version><list>%7</list></space></quorvex>")
        .arg(QStringLiteral("1000"), QStringLiteral("getSpaceStatistic"), statsRequestTime(),
            QString::number(deviceID), publicKey, version, statsIdList(remoteIDs))
        .toLatin1();
}

AProtocol *CLogPoller::makeStatisticProtocol(bool forHostName)
{
    AProtocol *protocol = CPrototypeFactory<AProtocol, false>::instance()->make(0);
    if (!protocol) {
        QV_LOG_CRITICAL << "Could not get a http-Object!";
        return nullptr;
    }
    bool connectionResult = false;
    if (forHostName) {
        connectionResult = bool(connect(protocol, &AProtocol::doPostSuccessful, this,
            &CLogPoller::onHostnameSuccessful, Qt::QueuedConnection));
        QV_THROW_ASSERT(connectionResult);
        // A host-name request that fails must not leave the next one refused
        // as still running.
        const auto failed = [this]() {
            if (m_HostNameFailed.contains(m_HostNameServer)) {
                QV_LOG_DEBUG << "Could not get the name of host server" << m_HostNameServer;
            } else {
                QV_LOG_WARNING << "Could not get the name of host server" << m_HostNameServer;
                m_HostNameFailed.insert(m_HostNameServer);
            }
            m_HostNameServer.clear();
        };
        connectionResult = bool(connect(protocol, &AProtocol::doTimeOut, this, failed, Qt::QueuedConnection));
        QV_THROW_ASSERT(connectionResult);
        connectionResult
            = bool(connect(protocol, &AProtocol::doInternalError, this, failed, Qt::QueuedConnection));
        QV_THROW_ASSERT(connectionResult);
        return protocol;
    }
    connectionResult
        = bool(connect(protocol, &AProtocol::doInternalError, this, &CLogPoller::onInternalStatisticError));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(
        protocol, &AProtocol::doProxyAuthenticationFailed, this, &CLogPoller::doProxyAuthenticationFailed));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(protocol, &AProtocol::doTimeOut, this, &CLogPoller::onStatisticTimeOut));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(protocol, &AProtocol::doPostSuccessful, this,
        &CLogPoller::onStatisticSuccessful, Qt::QueuedConnection));
    QV_THROW_ASSERT(connectionResult);
    return protocol;
}

void CLogPoller::onPollForStatistic()
{
    if (m_StatisticPollRunning || m_LogPollRunning || m_InvitationPollRunning) {
        QV_LOG_DEBUG << "A task is already active! " << statsFlag(m_StatisticPollRunning)
                     << statsFlag(m_LogPollRunning) << statsFlag(m_InvitationPollRunning);
        if (!m_StatisticPollRunning)
            m_StatisticPollPending = true;
        if (m_StatisticTimer == 0)
            saveStartTimer(m_StatisticTimer, cStatsBusyRetry, "m_StatisticTimer");
        return;
    }
    saveKillTimer(m_StatisticTimer, "m_StatisticTimer");
    m_StatisticPollRunning = true;

    if (m_StatisticURLs.isEmpty())
        m_StatisticURLs = m_ServerList.getAllServerURLsForStatistic(now());
    if (m_StatisticURLs.isEmpty()) {
        QV_LOG_DEBUG << "No Spaces to poll!";
        m_StatisticPollRunning = false;
        if (m_StatisticTimer == 0)
            saveStartTimer(
                m_StatisticTimer, quint64(m_ServerList.getStatisticIntervall(now())), "m_StatisticTimer");
        // Nothing to ask ends the turn like an answer would: a log poll that waited for it goes on.
        if (m_LogPollPending) {
            m_LogPollPending = false;
            onPollLogs(false);
        }
        return;
    }

    CTransferUrl2 url = m_StatisticURLs.first();
    if (!url.isValid()) {
        // Dropped, not kept in front: it would stop the statistics of every
        // server behind it for good.
        QV_LOG_CRITICAL << "Can not get Space-Statistic for Space! URL is invalid";
        m_StatisticPollRunning = false;
        startNextStatisticPoll();
        return;
    }
    url.setKVID(QString());
    const QString server = CServerList::serverKeyFor(url);
    const bool encrypted = url.getType() != CTransferUrl2::eQVP;
    QByteArray body = statisticRequest(url, m_ServerList.getRemoteSpaceIDsForServer(server));

    if (encrypted) {
        if (!m_HostServerNames.contains(server))
            getHostServerName(url, server);
        if (!m_HostServerNames.contains(server)) {
            m_StatisticPollRunning = false;
            startNextStatisticPoll();
            return;
        }
        int error = 0;
        const QByteArray block = m_RegServer ? m_RegServer->encrypt(QString::fromLatin1(statsUpToNul(body)),
                                     m_HostServerNames.value(server), &error)
                                             : QByteArray();
        if (block.isEmpty()) {
            if (error == cStatsKeyNotFound)
                installHostServerKey(url, m_HostServerNames.value(server));
            m_StatisticPollRunning = false;
            startNextStatisticPoll();
            return;
        }
        body = block;
    }

    if (!m_StatisticProtocol)
        m_StatisticProtocol = makeStatisticProtocol(false);
    if (!m_StatisticProtocol) {
        m_StatisticPollRunning = false;
        return;
    }
    m_StatisticRequestEncrypted = encrypted;
    m_ServerList.touchStatistic(server, now());
    m_StatisticProtocol->uploadPerPost(url, body);
}

void CLogPoller::installHostServerKey(const CTransferUrl2 &url, const QString &keyName)
{
    QString host = url.getHost();
    if (url.getPort() > 0)
        host += QLatin1Char(':') + QString::number(url.getPort());
    // The key is what every later request is encrypted for: it is taken only
    // over a verified TLS connection, never from a plain http answer anyone on
    // the way could have written.
    if (url.getScheme() != QLatin1String("https")) {
        // The depot the person set up speaks plain http: its statistics stay away, told once a spell.
        if (int held = 0; tellsOnce(QStringLiteral("plainkey:") + host, &held))
            QV_LOG_WARNING << "The key of host server" << host << "is not fetched over plain http"
                           << THeldBack {held};
        return;
    }
    if (m_RegServer)
        installHostServerKeyFrom(m_RegServer->hostingServiceUrl(host), keyName);
}

bool CLogPoller::installHostServerKeyFrom(const QString &serviceUrl, const QString &keyName)
{
    // Filed under the server's own name, the name its requests are encrypted
    // for; the key page's block must carry that name, so a server cannot
    // plant a key under another's.
    const bool installed = m_RegServer && m_RegServer->installServerKey(keyName, serviceUrl);
    // The key service away or its answer refused: asked again at the next statistic turn.
    if (int held = 0; !installed && tellsOnce(QStringLiteral("key:") + keyName, &held))
        QV_LOG_WARNING << "Could not install the key of host server" << keyName << THeldBack {held};
    return installed;
}

void CLogPoller::getHostServerName(const CTransferUrl2 &url, QString server)
{
    // One host-name request at a time: its answer is filed under the server
    // it was asked of, never under one asked later.
    // A request that ended unheard (aborted by a restart) does not hold the
    // next one back for longer than this.
    const bool lost = now() - m_HostNameAskedAt > cStatsHostNameLost;
    if (!m_HostNameServer.isEmpty() && !lost) {
        QV_LOG_DEBUG << "Host name of" << m_HostNameServer << "still asked; " << server << "waits";
        return;
    }
    QByteArray request = QStringLiteral("<?xml version=1.0 encoding=UTF-8 ?><quorvex><version>%1</version>"
                                        "<command>%2</command><requesttime>%3</requesttime></quorvex>")
                             .arg(QStringLiteral("1000"), QStringLiteral("getServerName"), statsRequestTime())
                             .toLatin1();
    if (!m_HostNameProtocol)
        m_HostNameProtocol = makeStatisticProtocol(true);
    if (!m_HostNameProtocol)
        return;
    if (lost && !m_HostNameServer.isEmpty())
        m_HostNameProtocol->abort();
    m_HostNameServer = server;
    m_HostNameAskedAt = now();
    const qint64 earlier = qMax<qint64>(0, now() - cStatsHostNameHeadStart);
    QV_LOG_DEBUG << "next statistic of" << server << "measured from" << earlier;
    m_ServerList.touchStatistic(server, earlier);
    m_HostNameProtocol->uploadPerPost(url, request);
}

void CLogPoller::onHostnameSuccessful(QByteArray data)
{
    const QString server = m_HostNameServer;
    m_HostNameServer.clear();
    if (server.isEmpty()) {
        QV_LOG_WARNING << "host name answer without a request dropped";
        return;
    }
    CXMLReader reader;
    // A server's answer refused: asked again at the next statistic turn, told once a spell.
    int held = 0;
    if (!reader.loadInXMLByString(QString::fromUtf8(statsUpToNul(data)))) {
        if (tellsOnce(QStringLiteral("namexml:") + server, &held))
            QV_LOG_WARNING << "Could not load xml!" << THeldBack {held};
        return;
    }
    const QString name = reader.getValue(QStringLiteral("servername")).trimmed().toLower();
    if (!statsUsableHostName(name)) {
        if (tellsOnce(QStringLiteral("name:") + server, &held))
            QV_LOG_WARNING << "host server" << server << "named itself unusably; refused" << THeldBack {held};
        return;
    }
    m_HostNameFailed.remove(server);
    if (!m_HostServerNames.contains(server))
        m_HostServerNames.insert(server, name);
}

void CLogPoller::onStatisticSuccessful(QByteArray data)
{
    m_StatisticPollRunning = false;
    if (m_StatisticURLs.isEmpty())
        return;
    const QString server = CServerList::serverKeyFor(m_StatisticURLs.first());

    QString text;
    const bool armoured = data.startsWith(cStatsArmourHeader);
    if (m_StatisticRequestEncrypted && !armoured) {
        // Whoever answers an encrypted request in the clear is not the
        // server it was encrypted for.
        if (int held = 0; tellsOnce(QStringLiteral("plain:") + server, &held))
            QV_LOG_WARNING << "Plain statistic answer to an encrypted request refused from" << server
                           << THeldBack {held};
        startNextStatisticPoll();
        return;
    }
    if (armoured && m_RegServer)
        text = m_RegServer->decrypt(QString::fromLatin1(statsUpToNul(data)));
    else if (!armoured)
        text = QString::fromUtf8(statsUpToNul(data));

    CStatisticReply reply;
    if (!reply.parse(text)) {
        // Decrypted text may carry figures of the user's spaces: only its size is logged.
        if (int held = 0; tellsOnce(QStringLiteral("xml:") + server, &held))
            QV_LOG_WARNING << "Could not load xml: "
                           << (armoured ? QStringLiteral("(%1 bytes)").arg(text.size()) : text.left(200))
                           << THeldBack {held};
        startNextStatisticPoll();
        return;
    }
    if (reply.hasFactor())
        m_ServerList.setStatisticFactor(server, reply.factor());
    if (reply.hasInterval())
        m_ServerList.setPollIntervall(server, reply.interval());
    if (int held = 0; reply.refusedRecords() > 0 && tellsOnce(QStringLiteral("records:") + server, &held))
        QV_LOG_WARNING << reply.refusedRecords() << "space records of" << server
                       << "refused: a value is no number" << THeldBack {held};

    const QHash<quint32, quint32> mapping = m_ServerList.getSpaceIDMappingServerToLocal(server);
    QList<quint32> handled;
    for (const CStatisticReply::SRecord &values : reply.records()) {
        const quint32 local = mapping.value(values.sid, 0);
        if (local != 0 && m_ServerList.getEntryForSpaceID(local).getSpaceStatus() != values.sstat) {
            m_ServerList.setSpaceStatus(local, values.sstat);
            emit doSpaceStatusChanged(local, values.sstat);
        }

        if (m_ServerList.depotDataChanged(
                server, values.did, values.dtrafl, values.dtrafu, values.ddiscl, values.ddiscu, values.sid)) {
            for (quint32 id : m_ServerList.getLocalIDsForDepotID(server, values.did)) {
                if (handled.contains(id))
                    continue;
                handled.append(id);
                for (int i = 0; i < 8; ++i) {
                    if (!addStatisticDataToDB(
                            id, QByteArray(CStatisticReply::metaName(i)), values.metaValues[i])) {
                        // The failure told its cause (a database outage, a space that went).
                        QV_LOG_WARNING << "Could not save Statistic-Data to DB!";
                        break;
                    }
                }
                emit doUpdateServerData(id, values.dtrafl, values.dtrafu, values.ddiscl, values.ddiscu);
            }
        }

        if (m_FirstServerStatusPending) {
            const double traffic = double(values.dtrafu) / double(values.dtrafl) * 100.0;
            const double disc = double(values.ddiscu) / double(values.ddiscl) * 100.0;
            if ((traffic > 80.0 || disc > 80.0) && local != 0) {
                emit doGotFirstServerStatus(
                    local, values.dtrafl, values.dtrafu, values.ddiscl, values.ddiscu);
                m_FirstServerStatusPending = false;
            }
        }
    }
    startNextStatisticPoll();
}

bool CLogPoller::addStatisticDataToDB(quint32 spaceID, const QByteArray &name, const QString &value)
{
    CDBSpaceMetaEntry entry;
    entry.setSpaceID(spaceID);
    entry.setType(QByteArray(cStatsMetaType));
    entry.setName(name);
    entry.setValue(value);
    bool stored = false;
    if (!qvExceptionGuard(__FUNCTION__, "refreshSpaceMeta failed", " Unkown exception.",
            [&] { stored = dataBase()->refreshSpaceMeta(entry); }))
        return false;
    return stored;
}

void CLogPoller::startNextStatisticPoll()
{
    if (!m_StatisticURLs.isEmpty())
        m_StatisticURLs.removeFirst();
    if (!m_StatisticURLs.isEmpty()) {
        onPollForStatistic();
        return;
    }
    if (m_StatisticTimer == 0)
        saveStartTimer(
            m_StatisticTimer, quint64(m_ServerList.getStatisticIntervall(now())), "m_StatisticTimer");
    if (m_LogPollPending) {
        m_LogPollPending = false;
        onPollLogs(false);
    } else if (m_InvitationPollPending) {
        m_InvitationPollPending = false;
        onPollForInvitations();
    }
}

void CLogPoller::onStatisticTimeOut()
{
    // A server away: the next turn asks again; told once a spell.
    const QString server
        = m_StatisticURLs.isEmpty() ? QString() : CServerList::serverKeyFor(m_StatisticURLs.first());
    if (int held = 0; tellsOnce(QStringLiteral("timeout:") + server, &held))
        QV_LOG_WARNING << "Timeout while getting space-statistic" << THeldBack {held};
    m_StatisticPollRunning = false;
    startNextStatisticPoll();
}

void CLogPoller::onInternalStatisticError(AProtocol::TInternalErrorType error)
{
    const QString server
        = m_StatisticURLs.isEmpty() ? QString() : CServerList::serverKeyFor(m_StatisticURLs.first());
    if (int held = 0; tellsOnce(QStringLiteral("error:%1:").arg(int(error)) + server, &held))
        QV_LOG_WARNING << "Error while getting space-statistic " << int(error) << THeldBack {held};
    m_StatisticPollRunning = false;
    startNextStatisticPoll();
}

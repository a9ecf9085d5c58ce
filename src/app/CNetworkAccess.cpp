#include "app/CNetworkAccess.h"

#include "EventsAndMessages/IGuardedEmit.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTest.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTestManager.h"
#include "ReaderWriter/HostServerCom/ITransferData.h"
#include "misc/CPrototypeFactory.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <memory>

namespace {

// A probe over one transport object of the factory, which it owns.
class CServerProbe : public IServerProbe
{
public:
    explicit CServerProbe(AProtocol *protocol)
        : m_Protocol(protocol)
    {
        QV_CHECKED_CONNECT(
            "connectionResult", protocol, &AProtocol::doPingSuccessful, this, &IServerProbe::pinged);
        QV_CHECKED_CONNECT(
            "connectionResult", protocol, &AProtocol::doDirectoryExists, this, &IServerProbe::folderChecked);
        QV_CHECKED_CONNECT(
            "connectionResult", protocol, &AProtocol::doDirectoryCreated, this, &IServerProbe::folderMade);
        QV_CHECKED_CONNECT(
            "connectionResult", protocol, &AProtocol::doDownloadComplete, this, [this](ITransferData *data) {
                // The transfer record is released here, whoever listens.
                const QByteArray body = data ? data->getReplyBody() : QByteArray();
                if (data)
                    IGuardedEmit::deleteEvent(data);
                else
                    qvPrintAssert("data", __FILE__, __LINE__);
                emit downloaded(body);
            });
        QV_CHECKED_CONNECT(
            "connectionResult", protocol, &AProtocol::doShowInBrowser, this, &IServerProbe::showInBrowser);
        QV_CHECKED_CONNECT(
            "connectionResult", protocol, &AProtocol::doProxyError, this, &IServerProbe::proxyError);
        QV_CHECKED_CONNECT("connectionResult", protocol, &AProtocol::doCreateSpaceComplete, this,
            [this](ITransferData *data) { answerSpaceRequest(data); });
        QV_CHECKED_CONNECT("connectionResult", protocol, &AProtocol::doProxyAuthenticationFailed, this,
            &IServerProbe::proxyAuthenticationFailed);
        QV_CHECKED_CONNECT("connectionResult", protocol, &AProtocol::doTimeOut, this, &IServerProbe::timeOut);
        QV_CHECKED_CONNECT("connectionResult", protocol, &AProtocol::doInternalError, this,
            [this](AProtocol::TInternalErrorType error) { emit transferError(int(error)); });
    }
    ~CServerProbe() override
    {
        // It may be reporting right now: deleted from the event loop.
        m_Protocol->abort();
        m_Protocol->deleteLater();
    }

    void ping(const CTransferUrl2 &url, const QByteArray &body) override { m_Protocol->ping(url, body); }
    void checkFolder(const CTransferUrl2 &url) override { m_Protocol->directoryExists(url); }
    void makeFolder(const CTransferUrl2 &url) override { m_Protocol->createDirectory(url); }
    void download(const CTransferUrl2 &url, qint64 maxBytes) override
    {
        m_Protocol->download(0, quint64(qMax<qint64>(0, maxBytes)), url, true);
    }
    void requestSpace(const CTransferUrl2 &url, const QByteArray &body) override
    {
        m_Protocol->createSpace(url, nullptr, body);
    }
    void abort() override { m_Protocol->abort(); }

private:
    void answerSpaceRequest(ITransferData *data)
    {
        std::unique_ptr<IGuardedEmit, IGuardedEmit::Releaser> held(data);
        if (!data) {
            QV_LOG_CRITICAL << "No data!";
        } else if (data->getType() == ITransferData::eWebDAVServer) {
            QV_LOG_CRITICAL << "You cant do this for WebDAV!";
        } else if (data->getType() != ITransferData::eHostServer) {
            QV_LOG_CRITICAL << "Unknown Transferdata-Type!";
        } else {
            emit spaceRequested(true, data->getReplyBody());
            return;
        }
        emit spaceRequested(false, QByteArray());
    }

    AProtocol *const m_Protocol;
};

// The compatibility test manager of the transports, which it owns.
class CDavCompatibilityTest : public IDavCompatibilityTest
{
public:
    CDavCompatibilityTest(const QString &deviceName, int requestTimeoutMs)
        : m_Manager(new CWebDAVCompatibilityTestManager(deviceName))
    {
        CWebDAVCompatibilityTestManager *manager = m_Manager;
        manager->setRequestTimeout(requestTimeoutMs);
        QV_CHECKED_CONNECT("connectionResult", manager, &CWebDAVCompatibilityTestManager::progress, this,
            &IDavCompatibilityTest::progress);
        QV_CHECKED_CONNECT("connectionResult", manager, &CWebDAVCompatibilityTestManager::doTestFinished,
            this, &IDavCompatibilityTest::passed);
        QV_CHECKED_CONNECT("connectionResult", manager, &CWebDAVCompatibilityTestManager::doTestFailed, this,
            [this](const QString &host) { reportFailure(host); });
    }
    ~CDavCompatibilityTest() override
    {
        m_Manager->onAbort();
        m_Manager->disconnect(this);
        // It may be reporting right now: deleted from the event loop.
        m_Manager->deleteLater();
    }

    void start(const QUrl &server, const QString &settingsFile) override
    {
        m_Manager->onStartTests(QList<QUrl> {server}, settingsFile);
    }
    int steps() const override { return m_Manager->getMaximumProgress(); }
    void abort() override { m_Manager->onAbort(); }

private:
    // The failed test's folder and its cause, in the words the main window's box uses.
    void reportFailure(const QString &host)
    {
        for (const CWebDAVCompatibilityTest *test : m_Manager->tests()) {
            if (test->testFolderUrl().host() != host || test->verdict() != CWebDAVCompatibilityTest::eFailed)
                continue;
            emit failed(CDepotFailure::depotText(test->testFolderUrl()), test->failureCause().causeText());
            return;
        }
        qvPrintAssert("test", __FILE__, __LINE__);
        emit failed(host, CDepotFailure(CDepotFailure::eUnknown).causeText());
    }

    CWebDAVCompatibilityTestManager *const m_Manager;
};

} // namespace

IDavCompatibilityTest *CNetworkAccess::makeCompatibilityTest(const QString &deviceName)
{
    return new CDavCompatibilityTest(deviceName, m_CompatibilityTimeoutMs);
}

IServerProbe *CNetworkAccess::makeProbe(ETransport transport, const QNetworkProxy *proxy)
{
    // The factory's numbers: 0 the own protocol's HTTP, 1 WebDAV, 2 WebDAV over TLS.
    const int id = transport == eWebDavs ? 2 : transport == eWebDav ? 1 : 0;
    AProtocol *protocol = CSingleton<CPrototypeFactory<AProtocol, false>>::instance()->make(id);
    if (!protocol) {
        QV_LOG_CRITICAL << "no transport of kind" << id;
        return nullptr;
    }
    if (proxy) {
        if (CHttp *http = qobject_cast<CHttp *>(protocol))
            http->setProxy(*proxy);
    }
    return new CServerProbe(protocol);
}

void CNetworkAccess::reloadUserSettings()
{
    CNetworkSettings::instance()->reloadUserSettings();
}

bool CNetworkAccess::isOfficialHost(const QString &host) const
{
    return CNetworkSettings::instance()->isInOfficialWhiteList(host);
}

QNetworkProxy CNetworkAccess::proxy() const
{
    return CNetworkSettings::instance()->getProxy();
}

void CNetworkAccess::setProxy(const QNetworkProxy &proxy)
{
    CNetworkSettings::instance()->setProxy(proxy);
}

QNetworkProxy CNetworkAccess::systemProxy() const
{
    return CNetworkSettings::findSystemProxy();
}

QString CNetworkAccess::proxyDescription() const
{
    return CNetworkSettings::instance()->getCurrentProxySettings();
}

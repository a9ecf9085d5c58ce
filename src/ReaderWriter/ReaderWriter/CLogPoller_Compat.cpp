#include "CLogPoller.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CWebDAVCompatibilityTestManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVFailedTests.h"
#include "ReaderWriter/HostServerCom/CWebDAVUserSettingsFile.h"
#include "misc/CPath.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QUrl>

// Before the WebDAV spaces are polled, every WebDAV host that neither the
// shipped nor the user's host settings list, and that did not fail its test
// with the same settings before, is tested once; the existence check follows
// when the test run has ended, whatever its outcome.

void CLogPoller::releaseCompatibilityTest()
{
    if (!m_CompatibilityTest)
        return;
    disconnect(m_CompatibilityTest, nullptr, this, nullptr);
    m_CompatibilityTest->onAbort();
    m_CompatibilityTest->deleteLater();
    m_CompatibilityTest = nullptr;
}

void CLogPoller::checkWebDAVCompatibility()
{
    CNetworkSettings *settings = CNetworkSettings::instance();
    const QString userSettings
        = QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName();
    const CWebDAVFailedTests failedBefore(userSettings);
    QList<CTransferUrl2> testUrls;
    QList<QUrl> urls;
    m_ServerList.resetIndex();
    CLogSpaceEntry space;
    while (m_ServerList.getNextWebDAVSpace(space)) {
        const CTransferUrl2 spaceUrl = space.getSpaceURL();
        const QString host = spaceUrl.getHost();
        if (settings->isInOfficialWhiteList(spaceUrl.getUrl())) {
            QV_LOG_DEBUG << "Host is in official White-List." << host;
            continue;
        }
        // The test files its results under the host with its port (unless it is the
        // scheme's default): asked by the host alone, a server on another port would be
        // tested again at every start.
        const QString hostKey = CWebDAVUserSettingsFile::hostKey(spaceUrl.getUrl());
        if (settings->isInUserWhiteList(spaceUrl.getUrl())) {
            QV_LOG_DEBUG << "Host is in User-White-List." << hostKey;
            continue;
        }
        // The folder that holds the space folder; the credentials stay in
        // the URL, as the test logs in with them.
        CTransferUrl2 testUrl(spaceUrl);
        testUrl.setPath(spaceUrl.getPath().parent());
        if (!testUrl.isValid())
            qvPrintAssert("url.isValid()", __FILE__, __LINE__);
        bool known = false;
        for (const CTransferUrl2 &other : qAsConst(testUrls)) {
            if (CWebDAVUserSettingsFile::hostKey(other.getUrl()) == hostKey
                && other.getScheme() == testUrl.getScheme())
                known = true;
        }
        if (known)
            continue;
        // A server that failed with these settings is not tested again at every start.
        if (failedBefore.failedBefore(testUrl.getUrl())) {
            QV_LOG_DEBUG << "Host failed its test with these settings before; not tested again:" << hostKey;
            continue;
        }
        testUrls.append(testUrl);
        urls.append(testUrl.getUrl());
    }

    if (urls.isEmpty()) {
        checkWebDAVExistence();
        return;
    }

    // A start while an earlier run still tests (the sync switch turned during
    // initialisation) replaces that run: its end would start the check twice.
    releaseCompatibilityTest();
    m_CompatibilityTest = new CWebDAVCompatibilityTestManager(QV2GlobalData()->getLocalDeviceName());
    bool connectionResult = bool(connect(m_CompatibilityTest,
        &CWebDAVCompatibilityTestManager::doTestFinished, this, &CLogPoller::onTestFinished));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(m_CompatibilityTest, &CWebDAVCompatibilityTestManager::doTestFailed, this,
        &CLogPoller::doTestFailed));
    QV_THROW_ASSERT(connectionResult);
    m_CompatibilityTest->onStartTests(urls, userSettings);
}

void CLogPoller::onTestFinished()
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Test finished - startPollingLogs";
    if (m_CompatibilityTest) {
        disconnect(m_CompatibilityTest, nullptr, this, nullptr);
        m_CompatibilityTest->deleteLater();
        m_CompatibilityTest = nullptr;
    }
    CNetworkSettings::instance()->reloadUserSettings();
    // The check follows only while the start it belongs to is still on.
    if (m_State.loadAcquire() == eInitialising && m_Online)
        checkWebDAVExistence();
}

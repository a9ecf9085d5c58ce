#include "CWebDAVCompatibilityTestManager.h"

#include "CWebDAVCompatibilityTest.h"
#include "CWebDAVFailedTests.h"
#include "CWebDAVUserSettingsFile.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QBuffer>
#include <QHash>
#include <QXmlStreamWriter>

namespace {

// The statuses every written entry names besides those observed, per keyword, in the order added.
const struct
{
    const char *keyword;
    QList<int> statuses;
} cManagerBaseStatuses[] = {{"PUT", {0, 200, 202, 204}}, {"POST", {200, 204}}, {"HEAD", {200, 404}},
    {"GET", {200, 206, 404}}, {"DELETE", {200, 202, 204, 404}}, {"MOVE", {201, 204, 403}},
    {"PROPFIND", {207, 200, 404, 405}}, {"MKCOL", {201, 403, 405}}};

// The keywords a HOST entry holds, in the order written.
const char *const cManagerWrittenKeywords[] = {"PROPFIND", "MKCOL", "HEAD", "DELETE", "MOVE", "PUT", "GET"};

QString managerServerKey(const QUrl &url)
{
    return url.scheme().toLower() + QStringLiteral("://") + CWebDAVUserSettingsFile::hostKey(url);
}

} // namespace

CWebDAVCompatibilityTestManager::CWebDAVCompatibilityTestManager(const QString &deviceName, QObject *parent)
    : QObject(parent)
    , m_DeviceName(deviceName)
{
}

CWebDAVCompatibilityTestManager::CWebDAVCompatibilityTestManager(
    const QList<QUrl> &tests, const QString &webdavUserSettings, const QString &deviceName, QObject *parent)
    : QObject(parent)
    , m_WebdavUserSettings(webdavUserSettings)
    , m_DeviceName(deviceName)
{
    init(tests, webdavUserSettings);
}

// The tests are the manager's own: none outlives it. The manager goes by deleteLater, never
// from inside a test's report, so the tests may go at once.
CWebDAVCompatibilityTestManager::~CWebDAVCompatibilityTestManager()
{
    for (CWebDAVCompatibilityTest *test : qAsConst(m_Order)) {
        test->disconnect(this);
        test->abortTest();
        delete test;
    }
    m_Order.clear();
    m_Tests.clear();
}

int CWebDAVCompatibilityTestManager::getMaximumProgress() const
{
    if (m_Order.isEmpty())
        return 0;
    return m_Order.size() * m_Order.first()->getNumberOfTests();
}

void CWebDAVCompatibilityTestManager::init(const QList<QUrl> &tests, const QString &webdavUserSettings)
{
    onAbort();
    m_WebdavUserSettings = webdavUserSettings;
    m_FinishedCount = 0;
    QSet<QString> servers;
    int number = 0;
    for (const QUrl &given : tests) {
        const QString scheme = given.scheme().toLower();
        if (!given.isValid() || given.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || !(given.path().isEmpty() || given.path().endsWith(QLatin1Char('/')))) {
            qvPrintAssert("folder URL", __FILE__, __LINE__);
            QV_LOG_CRITICAL << "not a WebDAV folder URL, not tested:"
                            << given.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).left(200);
            continue;
        }
        // The results are kept per server: one test for each.
        const QString server = managerServerKey(given);
        if (servers.contains(server)) {
            QV_LOG_DEBUG << "server already in this run:" << server;
            continue;
        }
        servers.insert(server);
        QUrl url(given);
        const QString user = url.userName();
        const QString password = url.password();
        url.setUserInfo(QString());
        auto *test = new CWebDAVCompatibilityTest(url, user, password, m_DeviceName, ++number);
        if (m_RequestTimeoutMs > 0)
            test->setRequestTimeout(m_RequestTimeoutMs);
        m_Tests.insert(test, 0);
        m_Order << test;
        m_Given.insert(test, given);
        bool ok = bool(connect(test, &CWebDAVCompatibilityTest::testSucceeded, this,
            &CWebDAVCompatibilityTestManager::onTestSucceeded));
        ok = ok
            && connect(test, &CWebDAVCompatibilityTest::testFailed, this,
                &CWebDAVCompatibilityTestManager::onTestFailed);
        ok = ok
            && connect(test, &CWebDAVCompatibilityTest::testProgress, this,
                &CWebDAVCompatibilityTestManager::onTestProgress);
        if (!ok)
            qvThrowAssert("connectResult", __FILE__, __LINE__);
    }
}

void CWebDAVCompatibilityTestManager::onStartTests(
    const QList<QUrl> &tests, const QString &webdavUserSettings)
{
    init(tests, webdavUserSettings);
    onStartTests();
}

void CWebDAVCompatibilityTestManager::onStartTests()
{
    if (m_Order.isEmpty()) {
        emit finished(true);
        return;
    }
    // A test may report at once (it never does today): walk a copy.
    const QList<CWebDAVCompatibilityTest *> order = m_Order;
    for (CWebDAVCompatibilityTest *test : order)
        test->startTest();
}

void CWebDAVCompatibilityTestManager::processTest()
{
    onStartTests();
}

void CWebDAVCompatibilityTestManager::onAbort()
{
    for (CWebDAVCompatibilityTest *test : qAsConst(m_Order)) {
        test->disconnect(this);
        test->abortTest();
        test->deleteLater();
    }
    m_Tests.clear();
    m_Order.clear();
    m_Reported.clear();
    m_Given.clear();
}

CWebDAVCompatibilityTest *CWebDAVCompatibilityTestManager::reportingTest()
{
    auto *test = qobject_cast<CWebDAVCompatibilityTest *>(sender());
    if (!test) {
        qvPrintAssert("test", __FILE__, __LINE__);
        return nullptr;
    }
    if (!m_Tests.contains(test)) {
        qvPrintAssert("m_Tests.contains(test)", __FILE__, __LINE__);
        return nullptr;
    }
    return test;
}

void CWebDAVCompatibilityTestManager::onTestProgress(int value, const QString &what)
{
    CWebDAVCompatibilityTest *test = reportingTest();
    if (!test)
        return;
    m_Tests[test] = value;
    int sum = 0;
    for (const int v : qAsConst(m_Tests))
        sum += v;
    emit progress(sum, what);
}

CWebDAVCompatibilityTest *CWebDAVCompatibilityTestManager::firstReport()
{
    CWebDAVCompatibilityTest *test = reportingTest();
    if (!test)
        return nullptr;
    if (m_Reported.contains(test)) {
        QV_LOG_CRITICAL << "second report of a test ignored:" << test->testFolderUrl().host();
        return nullptr;
    }
    m_Reported.insert(test);
    return test;
}

void CWebDAVCompatibilityTestManager::onTestSucceeded()
{
    CWebDAVCompatibilityTest *test = firstReport();
    if (!test)
        return;
    recordVerdict(test);
    CDepotFailure::note(test->testFolderUrl(), CDepotFailure());
    testFinished();
}

void CWebDAVCompatibilityTestManager::onTestFailed()
{
    CWebDAVCompatibilityTest *test = firstReport();
    if (!test)
        return;
    recordVerdict(test);
    // The signal carries the host only: the box that reports it finds the cause by the host.
    CDepotFailure::note(test->testFolderUrl(), test->failureCause());
    emit doTestFailed(test->testFolderUrl().host());
    testFinished();
}

void CWebDAVCompatibilityTestManager::recordVerdict(CWebDAVCompatibilityTest *test)
{
    if (m_WebdavUserSettings.isEmpty() || !m_Given.contains(test))
        return;
    CWebDAVFailedTests record(m_WebdavUserSettings);
    const QUrl given = m_Given.value(test);
    if (test->failedForGood()) {
        QV_LOG_WARNING << "WebDAV server" << CWebDAVUserSettingsFile::hostKey(given)
                       << "failed the compatibility test; not tested again until its settings change";
        record.recordFailure(given);
    } else {
        record.forget(given);
    }
}

void CWebDAVCompatibilityTestManager::testFinished()
{
    ++m_FinishedCount;
    if (m_FinishedCount < m_Tests.size())
        return;
    bool anyPassed = false;
    for (const CWebDAVCompatibilityTest *test : qAsConst(m_Order))
        anyPassed = anyPassed || test->passed();
    const bool stored = !anyPassed || writeXml();
    emit finished(stored);
    emit doTestFinished();
}

bool CWebDAVCompatibilityTestManager::writeXml()
{
    QList<QByteArray> hosts;
    for (CWebDAVCompatibilityTest *test : qAsConst(m_Order)) {
        if (!test->passed())
            continue;
        QByteArray element;
        QBuffer buffer(&element);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter writer(&buffer);
        writeHostElement(test, writer);
        buffer.close();
        hosts << element;
    }
    return CWebDAVUserSettingsFile(m_WebdavUserSettings).store(hosts);
}

void CWebDAVCompatibilityTestManager::writeHostElement(
    CWebDAVCompatibilityTest *test, QXmlStreamWriter &writer)
{
    if (!test) {
        qvPrintAssert("test", __FILE__, __LINE__);
        return;
    }
    QHash<QString, QList<int>> expected;
    for (const auto &base : cManagerBaseStatuses)
        expected[QString::fromLatin1(base.keyword)] = base.statuses;
    const QList<CWebDavTestStep::CResult> results = test->getResults(QStringLiteral("TestStage"));
    for (const CWebDavTestStep::CResult &result : results) {
        if (result.m_Status == -1)
            continue;
        QList<int> &statuses = expected[result.m_Request];
        if (!statuses.contains(result.m_Status))
            statuses << result.m_Status;
    }

    const QUrl url = test->testFolderUrl();
    writer.writeStartElement(QStringLiteral("HOST"));
    writer.writeTextElement(QStringLiteral("URL"), CWebDAVUserSettingsFile::hostKey(url));
    writer.writeStartElement(QStringLiteral("PROTOCOL"));
    writer.writeAttribute(QStringLiteral("name"), url.scheme().toLower());
    for (const char *keyword : cManagerWrittenKeywords) {
        const QString name = QString::fromLatin1(keyword);
        writer.writeStartElement(QStringLiteral("REQUEST"));
        writer.writeTextElement(QStringLiteral("KEYWORD"), name);
        // The observed statuses first, the last observed first.
        const QList<int> statuses = expected.value(name);
        for (int i = statuses.size() - 1; i >= 0; --i) {
            const int status = statuses.at(i);
            writer.writeTextElement(status >= 200 && status <= 299 ? QStringLiteral("RESULTSUCCESS")
                                                                   : QStringLiteral("RESULTFAIL"),
                QString::number(status));
        }
        writer.writeEndElement();
    }
    for (const CWebDavTestStep::CResult &result : results) {
        if (result.m_Status == -1)
            continue;
        for (auto it = result.m_Attributes.constBegin(); it != result.m_Attributes.constEnd(); ++it)
            writer.writeTextElement(it.key(),
                it.value().type() == QVariant::Bool
                    ? (it.value().toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                    : it.value().toString().toUpper());
    }
    writer.writeEndElement();
    writer.writeEndElement();
}

void CWebDAVCompatibilityTestManager::debugStatus()
{
    QStringList lines;
    for (const CWebDAVCompatibilityTest *test : qAsConst(m_Order)) {
        const int value = m_Tests.value(const_cast<CWebDAVCompatibilityTest *>(test));
        lines << QStringLiteral("%1: %2").arg(test->testFolderUrl().host(),
            value == test->getNumberOfTests() ? QStringLiteral("finished") : QString::number(value));
    }
    QV_LOG_DEBUG << lines.join(QLatin1Char('\n'));
}

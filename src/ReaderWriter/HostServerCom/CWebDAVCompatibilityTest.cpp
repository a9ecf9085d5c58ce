/*
 * Runs a WebDAV server through a fixed series of requests and judges from the answers whether it
 * can hold a depot. A Qt state machine passes through three stages, cleanup, test and cleanup
 * again, whose child states each send one request through a shared CWebDAVImpl and keep the
 * outcome in a CResult. A run starts once CSlotManager grants a slot, and the slot stays held
 * until the verdict, an abort, a stop or destruction. When the machine ends, a given folder that
 * the run created may be removed, the stored results are compared, and a refused TLS handshake may
 * lead to a plain HTTP probe before the verdict is signalled.
 */
#include "CWebDAVCompatibilityTest.h"

#include "CSlotManager.h"
#include "CWebDAVCompatibilitySteps.h"
#include "CWebDAVImpl.h"
#include "CWebDAVLayout.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QSignalTransition>

// This text, the next two and cNoLockModel are failure reasons for runs in which each stage
// succeeded, but the answers compared with one another show that the server cannot be used.
// evaluateTestResults() puts them into m_FailureReason.
const char *const CWebDAVCompatibilityTest::cSameListingStatus
    = "a missing folder is listed like an existing one (Test1, Test3)";
const char *const CWebDAVCompatibilityTest::cSameMkcolStatus
    = "creating an existing folder answers like creating a new one (Test2, Test4)";
const char *const CWebDAVCompatibilityTest::cNoSizeNoRange = "neither HEAD sizes nor exact ranges";
const char *const CWebDAVCompatibilityTest::cOwnFolderPrefix = ".quorvex-";
const char *const CWebDAVCompatibilityTest::cNoLockModel
    = "a LOCK of an unmapped name leaves nothing the log can use (Lock1, Lock2)";

namespace {

// Tests of two runs at the same time (the depot dialog's and the log poller's)
// must never share a slot id, or one would give back the other's slot.
QAtomicInteger<quint64> compatTestSerial(0);

CSlotManager *compatSlots()
{
    return CSingleton<CSlotManager>::instance();
}

// Transitions from a step or a stage on its three outcomes, to each target that is not null.
template <class S>
void compatTransitions(
    S *state, QAbstractState *onSucceeded, QAbstractState *onFailed, QAbstractState *onRetry)
{
    if (onSucceeded)
        state->addTransition(state, &S::succeeded, onSucceeded);
    if (onFailed)
        state->addTransition(state, &S::failed, onFailed);
    if (onRetry)
        state->addTransition(state, &S::retry, onRetry);
}

// Makes a server's body fit for the log: line breaks, control characters and non-ASCII bytes
// become percent codes, so a body cannot spread over several log lines. The cut is made before the
// encoding, so 512 bytes can grow to 1536 characters, and "..." follows when something was cut
// off.
QString compatEscaped(const QByteArray &body)
{
    const int cShown = 512;
    return QString::fromLatin1(body.left(cShown).toPercentEncoding(" /<>=\":.-_"))
        + (body.size() > cShown ? QStringLiteral("...") : QString());
}

} // namespace

// ---- CResult -------------------------------------------------------------------------------------

CWebDavTestStep::CResult::CResult(const QString &request)
    : m_Request(request)
{
}

// Everything but m_Request is cleared, since the request name belongs to the step and not to one
// run of it. A status of -1 means that the step has no answer yet; the stage, lockModel() and
// evaluateTestResults() all rely on that value.
void CWebDavTestStep::CResult::reset()
{
    m_Status = -1;
    m_Success = false;
    m_Attributes.clear();
    m_Data.clear();
    m_NetworkError = 0;
    m_TlsFailure = CDepotFailure();
    m_LockToken.clear();
}

// ---- CWebDavTestStep -----------------------------------------------------------------------------

CWebDavTestStep::CWebDavTestStep(const QString &name, QSharedPointer<CWebDAVImpl> webDav, const QUrl &url,
    const QString &request, int index, QState *parent)
    : CWebDavStep(webDav, parent)
    , m_Url(url)
    , m_Index(index)
    , m_Result(request)
{
    if (!m_WebDav)
        qvThrowAssert("m_WebDav", __FILE__, __LINE__);
    setObjectName(name);
}

void CWebDavTestStep::connectState(
    QAbstractState *onSucceeded, QAbstractState *onFailed, QAbstractState *onRetry)
{
    compatTransitions(this, onSucceeded, onFailed, onRetry);
}

// The name is appended without a separator, so the path of url must end in a slash: "/dav/" and
// "a" give "/dav/a", while "/dav" would give "/dava".
QUrl CWebDavTestStep::childUrl(const QUrl &url, const QString &name)
{
    QUrl child(url);
    child.setPath(url.path() + name);
    return child;
}

// Lets a step read what another step of the same stage found. The short name is enough, because
// getStep() also tries the name with the stage in front. The result is null when the parent is no
// stage or has no such step, and the step found may still have the status -1.
const CWebDavTestStep *CWebDavTestStep::sibling(const char *name) const
{
    const auto *stage = qobject_cast<const CWebDavTestStage *>(parentState());
    return stage ? stage->getStep(QString::fromLatin1(name)) : nullptr;
}

// The old result is cleared here, on entry to the step, and not when the stage is entered. After a
// retry, the steps further on therefore keep their results of the earlier pass until the machine
// reaches them again. The request is started last, so its answer meets a cleared result.
void CWebDavTestStep::onEntry(QEvent *event)
{
    CWebDavStep::onEntry(event);
    m_Result.reset();
    emit progress(m_Index, objectName());
    start(m_Url);
}

void CWebDavTestStep::onFinished(bool error)
{
    // The body is kept just for answers outside 200 to 299, where it helps to explain a failure in
    // the log, and is cut to cMaxStoredBody.
    const int status = m_WebDav->getLastStatusCode();
    if (status < 200 || status > 299)
        m_Result.m_Data = m_WebDav->getData().left(cMaxStoredBody);
    // evaluate() has to judge by its arguments: m_Result still holds the status -1 while it runs.
    // The result is complete before a signal goes out, because receivers read it at once, as the
    // handler of Pre1 in makeTestStage() does.
    const bool verdict = evaluate(error, status);
    m_Result.m_Success = verdict;
    m_Result.m_Status = status;
    m_Result.m_NetworkError = int(m_WebDav->error());
    m_Result.m_TlsFailure = m_WebDav->tlsFailure();
    if (verdict)
        emit succeeded();
    else if (retryToBeDone())
        emit retry();
    else
        emit failed();
}

// Allows a limited number of retries. Counting from 0, the first two failures are retried (0 to 1,
// 1 to 2) and the third is not. onEntry() does not reset the counter, so the limit holds over all
// passes of the run and keeps the loop back to the cleanup from going on without end.
bool CWebDavTestStep::retryToBeDone()
{
    if (m_RetryCount <= 1) {
        ++m_RetryCount;
        return true;
    }
    return false;
}

// ---- CWebDavTestStage ----------------------------------------------------------------------------

CWebDavTestStage::CWebDavTestStage(const QString &name, int progressOffset, QState *parent)
    : QState(parent)
    , m_ProgressOffset(progressOffset)
    , m_Final(new QFinalState(this))
{
    setObjectName(name);
    // QState emits finished when its final child state is entered. Steps lead there on success of
    // the last one and on a failure for good, so the slot has to find out which it was.
    if (!connect(this, &QState::finished, this, &CWebDavTestStage::onFinished))
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

void CWebDavTestStage::connectState(
    QAbstractState *onSucceeded, QAbstractState *onFailed, QAbstractState *onRetry)
{
    compatTransitions(this, onSucceeded, onFailed, onRetry);
}

// Returns the steps in the order in which they were added, which is also the order they run in.
// Callers depend on it: last() gets its own transitions, and the first failed step gives the
// reason of a failure.
QList<CWebDavTestStep *> CWebDavTestStage::getSteps() const
{
    return findChildren<CWebDavTestStep *>(QString(), Qt::FindDirectChildrenOnly);
}

// Looks for the exact name among all steps first, and then for the name with the stage in front:
// "Test1" asked of "TestStage" also finds "TestStage_Test1". Returns null when neither matches.
CWebDavTestStep *CWebDavTestStage::getStep(const QString &name) const
{
    const QList<CWebDavTestStep *> steps = getSteps();
    for (CWebDavTestStep *step : steps) {
        if (step->objectName() == name)
            return step;
    }
    const QString qualified = QStringLiteral("%1_%2").arg(objectName(), name);
    for (CWebDavTestStep *step : steps) {
        if (step->objectName() == qualified)
            return step;
    }
    return nullptr;
}

void CWebDavTestStage::onEntry(QEvent *event)
{
    reset();
    QState::onEntry(event);
}

void CWebDavTestStage::onExit(QEvent *event)
{
    QState::onExit(event);
}

void CWebDavTestStage::reset()
{
    m_Succeeded = false;
}

// Decides the stage by the stored results, as its final state is reached after a failure too. A
// step that failed for good leaves the later ones at -1 in a first pass, and either sign makes the
// stage fail. A step that asks for a retry leaves the stage without passing through here.
void CWebDavTestStage::onFinished()
{
    for (const CWebDavTestStep *step : getSteps()) {
        if (step->result().m_Status == -1 || !step->result().m_Success) {
            m_Succeeded = false;
            emit failed();
            return;
        }
    }
    // Set before the signal, and read again through hasSucceeded() when the whole run is judged.
    m_Succeeded = true;
    emit succeeded();
}

// Steps count within their own stage; the offset turns that into one count over the whole run.
void CWebDavTestStage::onProgress(int value, const QString &text)
{
    emit progress(value + m_ProgressOffset, text);
}

// ---- CWebDAVCompatibilityTest --------------------------------------------------------------------

CWebDAVCompatibilityTest::CWebDAVCompatibilityTest(
    const QUrl &url, const QString &user, const QString &password, const QString &deviceName, int testNumber)
    : m_WebDav(new CWebDAVImpl)
    , m_Url(url.adjusted(QUrl::RemoveUserInfo))
    , m_TestNumber(testNumber)
    , m_SlotID(~quint64(compatTestSerial.fetchAndAddOrdered(1) + 1))
{
    // The own folder's name is appended straight to this path, so a path without a closing slash
    // would place the folder beside the given one and not inside it.
    if (!(m_Url.path().isEmpty() || m_Url.path().endsWith(QLatin1Char('/'))))
        qvThrowAssert("m_Url.path().isEmpty() || m_Url.path().endsWith(\"/\")", __FILE__, __LINE__);
    // The test works only inside the folder it was given: nothing of it lands beside or above.
    if (m_Url.path().isEmpty())
        m_Url.setPath(QStringLiteral("/"));
    // Must be set before initialize(), which hands the address of the own folder to the steps as
    // it creates them. The full url is passed, though just its host, port and scheme enter the
    // name.
    m_Subfolder = QString::fromLatin1(cOwnFolderPrefix) + generateSubfolder(url, user, deviceName);
    // m_Url has lost its user info, so the login reaches the server through this call and not
    // through the address. One of the two being filled is enough.
    if (!user.isEmpty() || !password.isEmpty())
        m_WebDav->addAuthorization(user, password);
    initialize();
}

CWebDAVCompatibilityTest::~CWebDAVCompatibilityTest()
{
    finalize();
}

// Derives a name that is the same on each run for one host, port, scheme, user and device, so the
// next run finds the leftovers of a run that died and deletes them. Host h, scheme https, user u
// and device d give "h_https_u_d", and with port 8443 "h:8443_https_u_d"; the name is the MD5 of
// that text as 32 hex digits and a slash. The path of the url plays no part.
QString CWebDAVCompatibilityTest::generateSubfolder(
    const QUrl &url, const QString &user, const QString &deviceName)
{
    QString text;
    // port() returns -1 when the address names no port. User and device go in with one arg() call
    // in both branches, so a "%1" inside either of them is not taken for a placeholder.
    if (url.port() < 1)
        text = QStringLiteral("%1_%2_%3_%4").arg(url.host(), url.scheme(), user, deviceName);
    else
        text = QStringLiteral("%1:%2_%3_%4_%5")
                   .arg(url.host())
                   .arg(url.port())
                   .arg(url.scheme(), user, deviceName);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex())
        + QLatin1Char('/');
}

// Holds for a test that ended with a failed verdict. A test that is still running, was aborted or
// has passed gives false, whatever the failure fields contain.
bool CWebDAVCompatibilityTest::failedForGood() const
{
    if (m_Verdict != eFailed || m_Passed)
        return false;
    return failureIsFinal();
}

bool CWebDAVCompatibilityTest::loginRefused() const
{
    return m_FailureStatus == 401 || m_FailureStatus == 407;
}

bool CWebDAVCompatibilityTest::failureIsFinal() const
{
    // Asked first, because this value marks a failed comparison between answers and is no HTTP
    // status to be put through the range check below.
    if (m_FailureStatus == cConditionFailed)
        return true;
    // A refused login, or a given folder that cannot be made (its parent missing, no right to
    // write there), says nothing of what the server can do: the person mends the address or the
    // account and the server is tested again.
    if (loginRefused() || m_FailureReason == QLatin1String("TestStage_Pre1"))
        return false;
    // An answer from 200 to 499 is the server's settled behaviour, apart from 408, 423 and 429,
    // which can pass. So 404 or 302 is final, while 503 is not, and neither is 0, which stands for
    // a stage that failed without a failed step.
    const int s = m_FailureStatus;
    return s >= 200 && s < 500 && s != 408 && s != 423 && s != 429;
}

// Turns the stored failure into a cause for the caller, the most telling source first: a failed
// comparison, then the TLS details, then the network error together with the HTTP status. Without
// a failed verdict it returns an empty CDepotFailure.
CDepotFailure CWebDAVCompatibilityTest::failureCause() const
{
    if (m_Verdict != eFailed || m_Passed)
        return CDepotFailure();
    if (m_FailureStatus == cConditionFailed)
        return CDepotFailure(CDepotFailure::eIncompatible);
    // A refused handshake says why: an untrusted certificate, or no TLS at all at that port.
    if (m_FailureNetworkError == int(QNetworkReply::SslHandshakeFailedError) && m_FailureTls.isFailure())
        return m_FailureTls;
    // A status below 100 is no HTTP answer and is passed on as 0, so the network error alone
    // decides.
    const CDepotFailure failure = CDepotFailure::fromNetwork(
        QNetworkReply::NetworkError(m_FailureNetworkError), m_FailureStatus >= 100 ? m_FailureStatus : 0);
    // An answer inside 200 to 399 that the test could not use: the server is not fit for a depot.
    return failure.isFailure() ? failure : CDepotFailure(CDepotFailure::eIncompatible);
}

// Reads the model that the HEAD after the probe's LOCK stored as an attribute. An empty string
// means that Lock2 has not run, failed or stored no model, and evaluateTestResults() counts that
// as a failure.
QString CWebDAVCompatibilityTest::lockModel() const
{
    const CWebDavTestStage *stage = getStage(QStringLiteral("TestStage"));
    const CWebDavTestStep *head = stage ? stage->getStep(QStringLiteral("Lock2")) : nullptr;
    if (!head || head->result().m_Status == -1 || !head->result().m_Success)
        return QString();
    return head->result()
        .m_Attributes.value(QString::fromLatin1(WebDAVCompatibility::cLockModelAttribute))
        .toString();
}

// Gives the folder all steps but Pre1 work in: "/dav/" becomes "/dav/", the prefix, 32 hex digits
// and a slash. The closing slash lets childUrl() append names to it.
QUrl CWebDAVCompatibilityTest::ownFolderUrl() const
{
    QUrl own(m_Url);
    own.setPath(m_Url.path() + m_Subfolder);
    return own;
}

// Applies to the requests of the test and also sets the waiting time of the plain HTTP probe,
// there held between 1000 and 10000 ms: 30000 becomes 10000, and 200 becomes 1000.
void CWebDAVCompatibilityTest::setRequestTimeout(int ms)
{
    m_WebDav->setTimeoutInterval(ms);
}

void CWebDAVCompatibilityTest::initialize()
{
    m_StateMachine.clearError();
    auto *machineEnd = new QFinalState;
    // The stages are built in running order, because each offset is the number of steps before it:
    // the first cleanup has 6 steps and starts at 0, the test has 23 and starts at 6, the second
    // cleanup starts at 29.
    CWebDavTestStage *cleanupBefore = makeCleanupStage(QStringLiteral("CleanupBeforeStage"), 0);
    const int stepsBefore = cleanupBefore->getSteps().count();
    CWebDavTestStage *testStage = makeTestStage(QStringLiteral("TestStage"), stepsBefore, cleanupBefore);
    const int stepsTest = testStage->getSteps().count();
    CWebDavTestStage *cleanupAfter
        = makeCleanupStage(QStringLiteral("CleanupAfterStage"), stepsBefore + stepsTest);

    // A failed first cleanup ends the run, since leftovers would spoil the answers of the test.
    // The test stage leads to the second cleanup on success and on failure alike, so what it wrote
    // is removed either way. A retry of the test goes back to the first cleanup and so begins with
    // an empty place.
    cleanupBefore->connectState(testStage, machineEnd, cleanupBefore);
    testStage->connectState(cleanupAfter, cleanupAfter, cleanupBefore);
    cleanupAfter->connectState(machineEnd, machineEnd, cleanupAfter);
    m_StateMachine.addState(cleanupBefore);
    m_StateMachine.addState(testStage);
    m_StateMachine.addState(cleanupAfter);
    m_StateMachine.addState(machineEnd);
    m_StateMachine.setInitialState(cleanupBefore);

    bool ok = true;
    for (CWebDavTestStage *stage : {cleanupBefore, testStage, cleanupAfter})
        ok = ok
            && bool(
                connect(stage, &CWebDavTestStage::progress, this, &CWebDAVCompatibilityTest::testProgress));
    // finished comes when the machine reaches machineEnd by itself and leads to the verdict;
    // stopped comes after stop() and just gives the slot back.
    ok = ok
        && connect(
            &m_StateMachine, &QStateMachine::finished, this, &CWebDAVCompatibilityTest::onTestFinished);
    ok = ok
        && connect(&m_StateMachine, &QStateMachine::started, this, &CWebDAVCompatibilityTest::onRunControl);
    ok = ok
        && connect(&m_StateMachine, &QStateMachine::stopped, this, &CWebDAVCompatibilityTest::onRunControl);
    if (!ok)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

// Builds the stage whose steps depend on one another, so their order is part of the test. Inner1
// writes a file into the new folder before Test4 creates that folder again, and Inner2 then looks
// whether the file survived. Test10 to Test12, List1 and Size1 need the files that Test5 to Test9
// wrote and moved, and Lock2 to Lock4 follow up the lock of Lock1.
CWebDavTestStage *CWebDAVCompatibilityTest::makeTestStage(
    const QString &name, int offset, QAbstractState *retryTarget)
{
    auto *stage = new CWebDavTestStage(name, offset);
    QFinalState *end = stage->finalState();
    const QUrl own = ownFolderUrl();
    CPre1 *given = stage->appendStep<CPre1>(QStringLiteral("Pre1"), m_WebDav, m_Url, end, retryTarget);
    // A given folder this run made is removed again at its end (a retry finds it there).
    if (!connect(given, &CWebDavTestStep::succeeded, this, [this, given]() {
            // A status outside 200 to 299 with which Pre1 still succeeds does not mark the folder
            // as made by this run. The flag is not cleared on a retry, where the folder already
            // exists and would no longer look new.
            const int status = given->result().m_Status;
            if (status >= 200 && status <= 299)
                m_MadeGivenFolder = true;
        }))
        qvThrowAssert("connRes", __FILE__, __LINE__);
    stage->appendStep<CPre1>(QStringLiteral("Pre2"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest1>(QStringLiteral("Test1"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest2>(QStringLiteral("Test2"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest3>(QStringLiteral("Test3"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CInnerPutTest>(QStringLiteral("Inner1"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest4>(QStringLiteral("Test4"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CInnerHeadTest>(QStringLiteral("Inner2"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest5>(QStringLiteral("Test5"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest6>(QStringLiteral("Test6"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest7>(QStringLiteral("Test7"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest8>(QStringLiteral("Test8"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest9>(QStringLiteral("Test9"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest10>(QStringLiteral("Test10"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest11>(QStringLiteral("Test11"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest12>(QStringLiteral("Test12"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CListTest>(QStringLiteral("List1"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CSizeTest>(QStringLiteral("Size1"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CTest13>(QStringLiteral("Test13"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CLockProbeTest>(QStringLiteral("Lock1"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CLockHeadTest>(QStringLiteral("Lock2"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CLockReleaseTest>(QStringLiteral("Lock3"), m_WebDav, own, end, retryTarget);
    stage->appendStep<CLockDeleteTest>(QStringLiteral("Lock4"), m_WebDav, own, end, retryTarget);
    // The last step has no step after it, so its success leads to the final state as well, and the
    // stage then judges by the results.
    stage->getSteps().last()->connectState(end, end, retryTarget);
    return stage;
}

// Builds the same stage for the start and the end of a run. A retry enters the stage itself again
// and so repeats the cleanup from its beginning, within the retry limit of each step.
CWebDavTestStage *CWebDAVCompatibilityTest::makeCleanupStage(const QString &name, int offset)
{
    auto *stage = new CWebDavTestStage(name, offset);
    QFinalState *end = stage->finalState();
    const QUrl own = ownFolderUrl();
    stage->appendStep<CCleanup1Test>(QStringLiteral("Cleanup1"), m_WebDav, own, end, stage);
    stage->appendStep<CCleanup2Test>(QStringLiteral("Cleanup2"), m_WebDav, own, end, stage);
    stage->appendStep<CCleanup3Test>(QStringLiteral("Cleanup3"), m_WebDav, own, end, stage);
    stage->appendStep<CCleanup4Test>(QStringLiteral("Cleanup4"), m_WebDav, own, end, stage);
    stage->appendStep<CCleanup5Test>(QStringLiteral("Cleanup5"), m_WebDav, own, end, stage);
    stage->appendStep<CCleanup6Test>(QStringLiteral("Cleanup6"), m_WebDav, own, end, stage);
    stage->getSteps().last()->connectState(end, end, stage);
    return stage;
}

CWebDavTestStage *CWebDAVCompatibilityTest::getStage(const QString &name) const
{
    CWebDavTestStage *found = nullptr;
    for (CWebDavTestStage *stage : m_StateMachine.findChildren<CWebDavTestStage *>()) {
        if (stage->objectName() == name)
            found = stage;
    }
    return found;
}

// Returns copies of the results in running order. Steps that have not run are included with the
// status -1, and an unknown stage name gives an empty list.
QList<CWebDavTestStep::CResult> CWebDAVCompatibilityTest::getResults(const QString &stageName) const
{
    QList<CWebDavTestStep::CResult> results;
    const CWebDavTestStage *stage = getStage(stageName);
    if (!stage) {
        qvPrintAssert("stage", __FILE__, __LINE__);
        return results;
    }
    for (const CWebDavTestStep *step : stage->getSteps()) {
        if (!step) {
            qvPrintAssert("step", __FILE__, __LINE__);
            continue;
        }
        results << step->result();
    }
    return results;
}

// Counts the steps of all three stages, 6 + 23 + 6 = 35, the value report() uses as the final
// progress of a failed test.
int CWebDAVCompatibilityTest::getNumberOfTests() const
{
    return m_StateMachine.findChildren<CWebDavTestStep *>().count();
}

// Called by the owner and again by the slot manager's signal while the test waits. Dropping the
// old connection first means that there is at most one, however often this is called.
void CWebDAVCompatibilityTest::startTest()
{
    stopWaitingForSlot();
    if (m_isRunning || m_HoldsSlot || m_Verdict != eNoVerdict)
        return;
    if (m_Started) {
        QV_LOG_CRITICAL << "a compatibility test runs only once:" << m_Url.host();
        return;
    }
    CSlotManager *slotManager = compatSlots();
    // The slot id is the complement of a serial number counted over the process: the first test
    // has ~1 (0xFFFFFFFFFFFFFFFE), the second ~2. m_HoldsSlot is set before the machine starts, so
    // that each way out gives the slot back.
    if (slotManager->getSlotIfFree(m_SlotID)) {
        m_HoldsSlot = true;
        m_Started = true;
        QV_LOG_DEBUG << "Acquired slot:" << m_SlotID << ", free slots:" << slotManager->freeSlots()
                     << ", active:" << slotManager->getActiveIDs();
        m_StateMachine.start();
        return;
    }
    // Asked again at every release; queued when the release happens in another thread.
    m_SlotWait = connect(
        slotManager, &CSlotManager::activeSlotCountChanged, this, &CWebDAVCompatibilityTest::startTest);
    if (!m_SlotWait)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

void CWebDAVCompatibilityTest::stopWaitingForSlot()
{
    if (m_SlotWait) {
        disconnect(m_SlotWait);
        m_SlotWait = QMetaObject::Connection();
    }
}

// Can be called from every way a run ends, as the flag lets just the first call release the slot.
// The flag is cleared before releaseSlot(), because the release wakes waiting tests and may run
// their code at once.
void CWebDAVCompatibilityTest::releaseHeldSlot(const char *why)
{
    if (!m_HoldsSlot)
        return;
    m_HoldsSlot = false;
    CSlotManager *slotManager = compatSlots();
    QV_LOG_DEBUG << "Release slot:" << m_SlotID << ", free slots:" << slotManager->freeSlots()
                 << ", active:" << slotManager->getActiveIDs() << why;
    slotManager->releaseSlot(m_SlotID);
}

// Serves both started and stopped and takes the state from the machine. A run that ends by itself
// does not pass here, so the slot stays held through the removal of the given folder and the plain
// HTTP probe until report() releases it.
void CWebDAVCompatibilityTest::onRunControl()
{
    m_isRunning = m_StateMachine.isRunning();
    if (m_isRunning)
        return;
    releaseHeldSlot("(stopped)");
}

void CWebDAVCompatibilityTest::onTestFinished()
{
    m_MachineFinished = true;
    if (m_Verdict != eNoVerdict)
        return;
    // The verdict waits for the removal, and onRemovalStep() calls report() when that is over. A
    // folder that was there before the run is left alone.
    if (m_MadeGivenFolder && m_Removal == eNoRemoval) {
        removeMadeFolder();
        return;
    }
    report();
}

void CWebDAVCompatibilityTest::removeMadeFolder()
{
    // Only an empty folder goes: whatever another writer put there meanwhile stays.
    m_Removal = eListingGiven;
    // The machine has ended, so no step is there to take the answers; this connection takes them
    // for the listing and then for the DELETE.
    m_RemovalStep = connect(
        m_WebDav.data(), &CWebDAVImpl::requestFinished, this, &CWebDAVCompatibilityTest::onRemovalStep);
    if (!m_RemovalStep)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    m_WebDav->setRequestURL(m_Url);
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 1);
}

// Receives two answers in turn, and m_Removal tells which one it is. The DELETE is sent just after
// a 207 whose body could be parsed and holds no entries; an error, another status or an unreadable
// body keeps the folder. A failed removal is logged and leaves the verdict as it is.
void CWebDAVCompatibilityTest::onRemovalStep(bool error)
{
    const int status = m_WebDav->getLastStatusCode();
    if (m_Removal == eListingGiven) {
        QList<CPath> entries;
        const QByteArray body = (!error && status == 207) ? m_WebDav->getData() : QByteArray();
        if (!body.isEmpty() && parseListDirContent(body, CPath(m_Url.path()), entries) && entries.isEmpty()) {
            m_Removal = eDeletingGiven;
            m_WebDav->setRequestURL(m_Url);
            m_WebDav->del();
            return;
        }
        QV_LOG_WARNING << "the folder the compatibility test made is kept: it is not empty or was not listed"
                       << m_Url.toString(QUrl::RemoveUserInfo) << "status" << status;
    } else if (error || status < 200 || status > 299) {
        QV_LOG_WARNING << "the folder the compatibility test made could not be removed:"
                       << m_Url.toString(QUrl::RemoveUserInfo) << "status" << status;
    }
    m_Removal = eRemovalDone;
    disconnect(m_RemovalStep);
    m_RemovalStep = QMetaObject::Connection();
    report();
}

// Runs once after the machine or the removal has ended, and a second time when the plain HTTP
// probe has answered. The first call may return without a verdict while the probe is under way,
// with the slot still held.
void CWebDAVCompatibilityTest::report()
{
    if (m_Verdict != eNoVerdict)
        return;
    // Evaluated once: after the probe only its answer is added.
    if (m_PlainProbeState == eNotProbed)
        m_Passed = evaluateTestResults();
    if (!m_Passed && probeForPlainHttp())
        return;
    m_isRunning = false;
    // The slot is free and m_Verdict is set before the signals go out, so a receiver can start
    // another test or ask failedForGood() and failureCause() right away.
    releaseHeldSlot("(finished)");
    if (m_Passed) {
        m_Verdict = eSucceeded;
        emit testSucceeded();
        return;
    }
    m_Verdict = eFailed;
    emit testProgress(getNumberOfTests(), QStringLiteral("Test Failed"));
    emit testFailed();
}

// Returns true while the verdict has to wait for the probe. The first call starts it and returns
// true; the call after its answer returns false, so report() goes on to the failed verdict.
// Failures other than a refused TLS handshake at an https address return false at once.
bool CWebDAVCompatibilityTest::probeForPlainHttp()
{
    const bool refusedHandshake = m_FailureNetworkError == int(QNetworkReply::SslHandshakeFailedError)
        && m_FailureTls.kind() == CDepotFailure::eTlsRefused
        && m_Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!refusedHandshake)
        return false;
    if (m_PlainProbeState == ePlainAnswer) {
        // Replaces the TLS cause and leaves the network error alone, so failureCause() still takes
        // its handshake branch and returns this more exact cause.
        m_FailureTls = CDepotFailure(CDepotFailure::ePlainHttpAnswer);
        QV_LOG_WARNING << "the https address answers in plain HTTP, without TLS:"
                       << CDepotFailure::serverText(m_Url);
        return false;
    }
    // What is left here is a probe under way, which gives true, or one that got no plain answer,
    // which gives false and keeps the TLS cause found before.
    if (m_PlainProbeState != eNotProbed)
        return m_PlainProbeState == eProbing;
    m_PlainProbeState = eProbing;
    m_PlainProbe = new CPlainHttpProbe(this);
    if (!connect(m_PlainProbe, &CPlainHttpProbe::finished, this, [this](bool plainHttp) {
            m_PlainProbeState = plainHttp ? ePlainAnswer : eNoPlainAnswer;
            report();
        }))
        qvThrowAssert("connRes", __FILE__, __LINE__);
    // As long as a request of the test may stay silent, and never longer than a few seconds.
    m_PlainProbe->start(m_Url, qBound(1000, m_WebDav->timeoutInterval(), 10000));
    return true;
}

void CWebDAVCompatibilityTest::abortTest()
{
    if (m_Verdict != eNoVerdict)
        return;
    // Set before anything is stopped: onTestFinished(), report() and startTest() all return early
    // once there is a verdict, so a late signal of the machine or the probe cannot turn the abort
    // into another outcome.
    m_Verdict = eAborted;
    stopWaitingForSlot();
    // The request still under way reaches no step any more.
    disconnect(m_WebDav.data(), &CWebDAVImpl::requestFinished, nullptr, nullptr);
    if (m_StateMachine.isRunning())
        m_StateMachine.stop();
    releaseHeldSlot("(aborted)");
    emit testAborted();
}

// Used by the destructor. The connections to this object are cut before the machine is stopped, so
// nothing calls back into an object being destroyed. Unlike abortTest(), it sets no verdict and
// emits no signal.
void CWebDAVCompatibilityTest::finalize()
{
    stopWaitingForSlot();
    disconnect(m_WebDav.data(), &CWebDAVImpl::requestFinished, nullptr, nullptr);
    m_StateMachine.disconnect(this);
    releaseHeldSlot("(discarded)");
    m_StateMachine.stop();
}

// Judges the run in two parts: first whether each stage succeeded, then whether the answers differ
// where they must. Each later check runs just while the result is still good, so the reason stored
// is that of the first failure.
bool CWebDAVCompatibilityTest::evaluateTestResults()
{
    if (m_StateMachine.isRunning() && !m_MachineFinished)
        qvPrintAssert("!m_StateMachine.isRunning()", __FILE__, __LINE__);
    m_FailureReason.clear();
    // Preset for the comparisons below, which store a reason and no status of their own and so
    // count as final. A failed stage overwrites it with the status of its failed step.
    m_FailureStatus = cConditionFailed;
    m_FailureNetworkError = 0;
    m_FailureTls = CDepotFailure();
    const CWebDavTestStage *cleanupBefore = getStage(QStringLiteral("CleanupBeforeStage"));
    const CWebDavTestStage *cleanupAfter = getStage(QStringLiteral("CleanupAfterStage"));
    const CWebDavTestStage *test = getStage(QStringLiteral("TestStage"));
    if (!cleanupBefore || !cleanupAfter || !test) {
        qvPrintAssert(
            !cleanupBefore ? "cleanupBefore" : (!cleanupAfter ? "cleanupAfter" : "test"), __FILE__, __LINE__);
        m_FailureReason = QStringLiteral("stage missing");
        return false;
    }
    struct
    {
        const char *name;
        const char *assertText;
        const CWebDavTestStep *step;
    } needed[] = {{"Test1", "test->getStep(\"Test1\")", nullptr},
        {"Test2", "test->getStep(\"Test2\")", nullptr}, {"Test3", "test->getStep(\"Test3\")", nullptr},
        {"Test4", "test->getStep(\"Test4\")", nullptr}, {"Test10", "test->getStep(\"Test10\")", nullptr},
        {"Test11", "test->getStep(\"Test11\")", nullptr}};
    // The steps are taken out of the table by position afterwards, so a change in its order must
    // be made there too.
    for (auto &n : needed) {
        n.step = test->getStep(QString::fromLatin1(n.name));
        if (!n.step) {
            qvPrintAssert(n.assertText, __FILE__, __LINE__);
            m_FailureReason = QStringLiteral("step missing");
            return false;
        }
    }
    const CWebDavTestStep *test1 = needed[0].step;
    const CWebDavTestStep *test2 = needed[1].step;
    const CWebDavTestStep *test3 = needed[2].step;
    const CWebDavTestStep *test4 = needed[3].step;
    const CWebDavTestStep *test10 = needed[4].step;
    const CWebDavTestStep *test11 = needed[5].step;

    const QList<const CWebDavTestStage *> stages = {cleanupBefore, test, cleanupAfter};
    bool result = true;
    // The stages are visited in running order and the first one that did not succeed gives the
    // reason, so a failed second cleanup also fails the test, but does not hide a failure of the
    // test stage.
    for (const CWebDavTestStage *stage : stages) {
        if (stage->hasSucceeded())
            continue;
        result = false;
        // The step that failed for good: the first of the stage that ran and failed.
        for (const CWebDavTestStep *step : stage->getSteps()) {
            if (step->result().m_Status != -1 && !step->result().m_Success) {
                m_FailureReason = step->objectName();
                m_FailureStatus = step->result().m_Status;
                m_FailureNetworkError = step->result().m_NetworkError;
                m_FailureTls = step->result().m_TlsFailure;
                break;
            }
        }
        // No step has failed, for example because the stage was not reached. The status 0 keeps
        // such a failure from being final.
        if (m_FailureReason.isEmpty()) {
            m_FailureReason = stage->objectName();
            m_FailureStatus = 0;
        }
        break;
    }
    // A client must be able to tell a missing folder from an existing one by the status: 404 and
    // 207 pass, 207 for both does not.
    if (result && test1->result().m_Status == test3->result().m_Status) {
        result = false;
        m_FailureReason = QString::fromLatin1(cSameListingStatus);
    }
    // A second MKCOL answered 201 like the first counts: the folder kept its file (Inner2
    // passed with the stage). Any other pair of equal answers tells nothing apart.
    if (result && test2->result().m_Status == test4->result().m_Status && test4->result().m_Status != 201) {
        // So 200 twice fails here, while 201 twice or 201 followed by 405 does not.
        result = false;
        m_FailureReason = QString::fromLatin1(cSameMkcolStatus);
    }
    // One of the two abilities is enough, sizes from HEAD or exact ranges from GET. An attribute
    // that a step did not store reads as false.
    if (result
        && !(test10->result().m_Attributes.value(QStringLiteral("VERIFICATIONWITHHEAD")).toBool()
            || test11->result().m_Attributes.value(QStringLiteral("PROGRESSENABLED")).toBool())) {
        result = false;
        m_FailureReason = QString::fromLatin1(cNoSizeNoRange);
    }

    if (result && lockModel().isEmpty()) {
        result = false;
        m_FailureReason = QString::fromLatin1(cNoLockModel);
    }

    QV_LOG_DEBUG << "TestResult for" << m_WebDav->getUrl().toString(QUrl::RemoveUserInfo);
    if (!result && failureIsFinal()) {
        QV_LOG_WARNING << "Failed!";
        QV_LOG_WARNING << "Server incompatible!" << m_FailureReason;
    } else if (!result && loginRefused()) {
        // Wrong credentials are the person's to mend, not a fault of the server.
        QV_LOG_WARNING << "the server refused the login of the compatibility test:" << m_FailureReason
                       << "status" << m_FailureStatus;
    } else if (!result) {
        // A server that is away or busy (no answer, 5xx, 408, 423, 429) says nothing of what it
        // can do: the test is made again later, and the server is not called incompatible.
        QV_LOG_WARNING << "the compatibility test could not finish:" << m_FailureReason << "status"
                       << m_FailureStatus << "network error" << m_FailureNetworkError;
    }
    // Logs each step that ran and failed in any stage, not just the one that gave the reason.
    // Steps still at -1 are left out.
    for (const CWebDavTestStage *stage : {cleanupBefore, test, cleanupAfter}) {
        for (const CWebDavTestStep *step : stage->getSteps()) {
            if (step->result().m_Status == -1 || step->result().m_Success)
                continue;
            QV_LOG_DEBUG << "\"" << m_Url.host() << "\""
                         << "\"" << step->objectName() << "\"";
            QV_LOG_DEBUG << step;
        }
    }
    return result;
}

// Writes one step's outcome for the log: request, status, network error, attributes and, for a
// failed step, the escaped body. The saver puts back the stream's spacing on return, so nospace()
// does not affect what the caller writes next.
QDebug operator<<(QDebug dbg, const CWebDavTestStep *step)
{
    if (!step) {
        dbg << " ";
        return dbg;
    }
    const CWebDavTestStep::CResult &r = step->result();
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "\"" << r.m_Request << "\" " << ((r.m_Status == -1 || !r.m_Success) ? "error" : "")
                  << " Status: " << r.m_Status;
    if (r.m_NetworkError != 0)
        dbg << " Error: " << enumToString<QNetworkReply>(r.m_NetworkError, "NetworkError");
    for (auto it = r.m_Attributes.constBegin(); it != r.m_Attributes.constEnd(); ++it)
        dbg << "\nAttribute  :" << it.key() << "->" << it.value().toBool();
    if (!r.m_Success)
        dbg << "\nData: \"" << compatEscaped(r.m_Data) << "\"";
    return dbg;
}

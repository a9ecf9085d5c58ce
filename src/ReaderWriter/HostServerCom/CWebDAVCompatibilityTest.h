#pragma once

// The WebDAV compatibility test: single WebDAV requests in a private folder on
// a server, each judged by its HTTP status (and for some by headers and bytes),
// grouped into stages that a state machine runs while the test holds one
// transfer slot. The concrete steps are in CWebDAVCompatibilitySteps.h.

#include "CDepotFailure.h"
#include "CPlainHttpProbe.h"
#include "CWebDAV2.h"

#include <QByteArray>
#include <QDebug>
#include <QFinalState>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSharedPointer>
#include <QState>
#include <QStateMachine>
#include <QString>
#include <QUrl>
#include <QVariant>

class CWebDAVImpl;

// One request of the test and its verdict.
class CWebDavTestStep : public CWebDavStep
{
    Q_OBJECT

public:
    class CResult
    {
    public:
        explicit CResult(const QString &request = QString());
        void reset();

        // -1: the step has not run since it was last entered.
        int m_Status = -1;
        bool m_Success = false;
        QMap<QString, QVariant> m_Attributes;
        QString m_Request;
        // The start of the reply body when the status lies outside 200 to 299.
        QByteArray m_Data;
        int m_NetworkError = 0;
        // Why the TLS handshake failed, when it did.
        CDepotFailure m_TlsFailure;
        // The lock token a LOCK step was granted (never written anywhere).
        QByteArray m_LockToken;
    };

    // What is kept of an error body: it only goes into the failure log.
    static const int cMaxStoredBody = 4096;

    CWebDavTestStep(const QString &name, QSharedPointer<CWebDAVImpl> webDav, const QUrl &url,
        const QString &request, int index, QState *parent);

    // Signal transitions to each target that is not null.
    void connectState(QAbstractState *onSucceeded, QAbstractState *onFailed, QAbstractState *onRetry);

    const CResult &result() const { return m_Result; }
    int index() const { return m_Index; }
    unsigned int retryCount() const { return m_RetryCount; }

signals:
    void progress(int value, const QString &text);
    void succeeded();
    void failed();
    void retry();

protected:
    void onEntry(QEvent *event) override;
    // Sends this step's one request, built from url (the folder the step works in).
    virtual void start(QUrl url) = 0;
    // The verdict of the finished request: error is true when no HTTP answer came.
    virtual bool evaluate(bool error, int status) = 0;
    // At most two retries in the whole life of the test.
    virtual bool retryToBeDone();

    // url with name appended to its path.
    static QUrl childUrl(const QUrl &url, const QString &name);
    void setAttribute(const QString &name, bool value) { m_Result.m_Attributes.insert(name, value); }
    // A finding with a value of its own (written in upper case).
    void setAttribute(const QString &name, const QString &value)
    {
        m_Result.m_Attributes.insert(name, value);
    }
    // Another step of the same stage, by its short name; null when there is none.
    const CWebDavTestStep *sibling(const char *name) const;

protected slots:
    void onFinished(bool error) override;

protected:
    QUrl m_Url;
    unsigned int m_RetryCount = 0;
    int m_Index = 0;
    CResult m_Result;
};

// An ordered group of steps with a verdict of its own: it succeeds when every
// step has run and succeeded. A step's failure ends the stage; its retry leaves
// the stage for the target the stage was built with.
class CWebDavTestStage : public QState
{
    Q_OBJECT

public:
    CWebDavTestStage(const QString &name, int progressOffset, QState *parent = nullptr);

    void connectState(QAbstractState *onSucceeded, QAbstractState *onFailed, QAbstractState *onRetry);
    QList<CWebDavTestStep *> getSteps() const;
    // By object name, else by "<stage>_<name>"; null when neither exists.
    CWebDavTestStep *getStep(const QString &name) const;
    QFinalState *finalState() const { return m_Final; }
    bool hasSucceeded() const { return m_Succeeded; }

    template <class T>
    T *appendStep(const QString &name, QSharedPointer<CWebDAVImpl> webDav, const QUrl &url,
        QAbstractState *onFailed, QAbstractState *onRetry)
    {
        const QList<CWebDavTestStep *> steps = getSteps();
        T *step = new T(QStringLiteral("%1_%2").arg(objectName(), name), webDav, url,
            QString::fromLatin1(T::cRequest), steps.count() + 1, this);
        connect(step, &CWebDavTestStep::progress, this, &CWebDavTestStage::onProgress);
        if (steps.isEmpty())
            setInitialState(step);
        else
            steps.last()->connectState(step, onFailed, onRetry);
        return step;
    }

signals:
    void progress(int value, const QString &text);
    void succeeded();
    void failed();
    // Never emitted: a stage ends with succeeded or failed.
    void retry();

public slots:
    void onFinished();
    void onProgress(int value, const QString &text);

protected:
    void onEntry(QEvent *event) override;
    void onExit(QEvent *event) override;

private:
    void reset();

    bool m_Succeeded = false;
    int m_ProgressOffset = 0;
    QFinalState *m_Final = nullptr;
};

// One compatibility test against one folder URL: a cleanup stage, the test
// stage and a second cleanup stage, run once while the test holds a transfer
// slot. The test makes and removes its folders only inside the folder it was
// given (and the given folder itself, when it was missing, removes it again
// once it is empty). Every run that was started ends with exactly one of
// testSucceeded, testFailed or testAborted.
class CWebDAVCompatibilityTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning)

public:
    enum EVerdict
    {
        eNoVerdict,
        eSucceeded,
        eFailed,
        eAborted
    };
    Q_ENUM(EVerdict)

    // url: a folder URL without user information (its path empty or ending in "/").
    CWebDAVCompatibilityTest(const QUrl &url, const QString &user, const QString &password,
        const QString &deviceName, int testNumber);
    ~CWebDAVCompatibilityTest() override;

    // The digest part of a test's own folder name: the MD5 hex of host, port,
    // scheme, user and device, followed by "/".
    static QString generateSubfolder(const QUrl &url, const QString &user, const QString &deviceName);

    CWebDavTestStage *getStage(const QString &name) const;
    QList<CWebDavTestStep::CResult> getResults(const QString &stageName) const;
    // The number of steps of a run (the progress a finished run reports).
    int getNumberOfTests() const;
    bool evaluateTestResults();

    bool isRunning() const { return m_isRunning; }
    bool passed() const { return m_Passed; }
    EVerdict verdict() const { return m_Verdict; }
    // Why the last evaluation failed: the object name of the step that failed
    // for good, or the evaluation's condition; empty after a pass.
    QString failureReason() const { return m_FailureReason; }
    // Whether the last evaluation failed on what the server answered (a status that
    // rules it out, or a condition on its answers), not on no answer, one that may
    // pass later (a server error, 408, 423 Locked, 429), a refused login, or a given
    // folder that could not be made.
    bool failedForGood() const;
    // The last evaluation's failure in words for the user: the step's answer or the missing one,
    // or the server's incompatibility when a condition on its answers failed.
    CDepotFailure failureCause() const;
    // What the lock probe found ("LOCKNULL", "CREATES" or "NONE"); empty when it did not pass.
    QString lockModel() const;
    // The folder under test, as given (without user information).
    QUrl testFolderUrl() const { return m_Url; }
    // The folder of this test's own files, directly inside the given folder:
    // cOwnFolderPrefix followed by generateSubfolder's digest.
    QUrl ownFolderUrl() const;
    // Whether this run made the given folder (it did not exist before).
    bool madeGivenFolder() const { return m_MadeGivenFolder; }
    int testNumber() const { return m_TestNumber; }
    // The id under which the test holds its transfer slot.
    quint64 slotID() const { return m_SlotID; }
    bool holdsSlot() const { return m_HoldsSlot; }
    // Inactivity limit of the test's requests (tests shorten it).
    void setRequestTimeout(int ms);

    // The evaluation's texts for a failure that no single step explains.
    static const char *const cSameListingStatus;
    static const char *const cSameMkcolStatus;
    static const char *const cNoSizeNoRange;
    static const char *const cNoLockModel;
    // The start of the name of a test's own folder (".quorvex-").
    static const char *const cOwnFolderPrefix;

signals:
    void testSucceeded();
    void testFailed();
    void testAborted();
    void testProgress(int value, const QString &text);

public slots:
    void startTest();
    void abortTest();

private slots:
    void onRunControl();
    void onTestFinished();
    void onRemovalStep(bool error);

private:
    // The failure just evaluated rules the server out (see failedForGood).
    bool failureIsFinal() const;
    // The failure just evaluated is a refused login (401, 407).
    bool loginRefused() const;
    // The given folder this run made: listed, and deleted when it holds nothing.
    void removeMadeFolder();
    // Evaluates the finished run and reports its verdict.
    void report();
    // Whether the evaluated failure is a refused handshake that the plain HTTP probe may explain;
    // starts the probe then (report() follows when it ends).
    bool probeForPlainHttp();
    void initialize();
    CWebDavTestStage *makeTestStage(const QString &name, int offset, QAbstractState *retryTarget);
    CWebDavTestStage *makeCleanupStage(const QString &name, int offset);
    void releaseHeldSlot(const char *why);
    void stopWaitingForSlot();
    void finalize();

    QStateMachine m_StateMachine;
    QSharedPointer<CWebDAVImpl> m_WebDav;
    QUrl m_Url;
    QString m_Subfolder;
    int m_TestNumber = 0;
    bool m_isRunning = false;
    bool m_Passed = false;

    quint64 m_SlotID = 0;
    bool m_HoldsSlot = false;
    bool m_Started = false;
    bool m_MachineFinished = false;
    EVerdict m_Verdict = eNoVerdict;
    QString m_FailureReason;
    // The status of the step that failed for good; cConditionFailed for a condition.
    int m_FailureStatus = 0;
    // The network layer's error of that step (a QNetworkReply::NetworkError).
    int m_FailureNetworkError = 0;
    CDepotFailure m_FailureTls;
    // Asks, once, whether an https address whose handshake failed without a word on its
    // certificate answers in plain HTTP; the verdict waits for it.
    CPlainHttpProbe *m_PlainProbe = nullptr;
    enum EPlainProbe
    {
        eNotProbed,
        eProbing,
        ePlainAnswer,
        eNoPlainAnswer
    };
    EPlainProbe m_PlainProbeState = eNotProbed;
    static const int cConditionFailed = -2;
    QMetaObject::Connection m_SlotWait;
    bool m_MadeGivenFolder = false;
    enum ERemoval
    {
        eNoRemoval,
        eListingGiven,
        eDeletingGiven,
        eRemovalDone
    };
    ERemoval m_Removal = eNoRemoval;
    QMetaObject::Connection m_RemovalStep;
};

// The step's keyword, verdict, status, network error, attributes and (after a
// failure) the start of the stored reply body, escaped.
QDebug operator<<(QDebug dbg, const CWebDavTestStep *step);

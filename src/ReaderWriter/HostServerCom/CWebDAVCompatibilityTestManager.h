#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class CWebDAVCompatibilityTest;
class QXmlStreamWriter;

// Runs the WebDAV compatibility test against a list of folder URLs, one test
// per server (scheme, host and port), all at once as far as transfer slots
// allow; sums their progress, reports every server whose test failed and,
// when all have ended, stores the results of those that passed in the user's
// WebDAV host settings file. Lives in the thread that made it; whoever
// discards a manager calls onAbort first.
class CWebDAVCompatibilityTestManager : public QObject
{
    Q_OBJECT

public:
    explicit CWebDAVCompatibilityTestManager(const QString &deviceName, QObject *parent = nullptr);
    // Prepares the tests without starting them.
    CWebDAVCompatibilityTestManager(const QList<QUrl> &tests, const QString &webdavUserSettings,
        const QString &deviceName, QObject *parent = nullptr);
    ~CWebDAVCompatibilityTestManager() override;

    // The number of tests times the steps of one.
    int getMaximumProgress() const;
    // The tests of the current run, in the order of their URLs.
    QList<CWebDAVCompatibilityTest *> tests() const { return m_Order; }
    // Inactivity limit of the requests of the tests made from now on (0: the request
    // object's own); tests shorten it.
    void setRequestTimeout(int ms) { m_RequestTimeoutMs = ms; }

public slots:
    void onStartTests(const QList<QUrl> &tests, const QString &webdavUserSettings);
    void onStartTests();
    void processTest();
    void onAbort();
    void debugStatus();

signals:
    // success is false when passed tests could not be stored.
    void finished(bool success);
    void progress(int current, const QString &what);
    void doTestFinished();
    void doTestFailed(const QString &host);

protected slots:
    void onTestSucceeded();
    void onTestFailed();
    void onTestProgress(int value, const QString &what);

protected:
    bool writeXml();
    void writeHostElement(CWebDAVCompatibilityTest *test, QXmlStreamWriter &writer);

private:
    void init(const QList<QUrl> &tests, const QString &webdavUserSettings);
    CWebDAVCompatibilityTest *reportingTest();
    // The reporting test on its first report, else null (logged).
    CWebDAVCompatibilityTest *firstReport();
    void testFinished();
    // A failure for good is recorded (the server is not tested again until its settings
    // change), any other end forgets an earlier record.
    void recordVerdict(CWebDAVCompatibilityTest *test);

    QMap<CWebDAVCompatibilityTest *, int> m_Tests;
    int m_FinishedCount = 0;
    QString m_WebdavUserSettings;
    QString m_DeviceName;

    QList<CWebDAVCompatibilityTest *> m_Order;
    QSet<CWebDAVCompatibilityTest *> m_Reported;
    // The URL each test was made from, credentials included (the record's digest needs them).
    QHash<CWebDAVCompatibilityTest *, QUrl> m_Given;
    int m_RequestTimeoutMs = 0;
};

#include "CDataBaseWatch.h"

#include "CDataBase.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBServerState.h"
#include "threading/LogMessageTemplate.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

// Seconds; a server that took the connection but hangs fails the look instead of holding it.
const char *const cWatchProbeTimeouts
    = "MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=10";
// Once told to stop, a look has left at most a probe under way (its time-outs above) or the end of a
// server it had begun to start.
const int cWatchStopBoundMs = 30000;

} // namespace

// The watch's work, in the watch's thread.
class CDataBaseWatchWorker : public QObject
{
    Q_OBJECT

public:
    explicit CDataBaseWatchWorker(CDataBaseWatch *watch)
        : m_Watch(watch)
        , m_ConnectionName(QStringLiteral("DataBaseWatch%1").arg(quintptr(this)))
    {
    }

public slots:
    void begin()
    {
        m_Timer = new QTimer(this);
        m_Timer->setSingleShot(true);
        connect(m_Timer, &QTimer::timeout, this, &CDataBaseWatchWorker::look);
        // A connection of the program that could not reach the server has the watch look at once.
        connect(CDBServerState::instance(), &CDBServerState::doServerUnreachable, this,
            &CDataBaseWatchWorker::lookSoon, Qt::QueuedConnection);
        m_RestartPauseMs = m_Watch->m_Policy.firstRestartPauseMs;
        look();
    }

    // The last call the thread serves: it ends the thread's loop too.
    void end()
    {
        m_Ended = true;
        if (m_Timer)
            m_Timer->stop();
        disconnect(CDBServerState::instance(), nullptr, this, nullptr);
        closeProbe();
        QThread::currentThread()->quit();
    }

    void lookSoon()
    {
        if (!m_Ended && !m_Looking && m_Timer)
            m_Timer->start(0);
    }

private:
    void look()
    {
        // The server's start lets the thread's events run: a look asked for meanwhile waits.
        if (m_Ended || m_Looking || stopping())
            return;
        m_Looking = true;
        ++m_Watch->m_Looks;
        const int next = lookOnce();
        m_Looking = false;
        if (!m_Ended && !stopping())
            m_Timer->start(next);
    }

    // One look (and a start when it is time); the pause until the next.
    int lookOnce()
    {
        const CDataBaseWatch::SPolicy &policy = m_Watch->m_Policy;
        CDBServerState *state = CDBServerState::instance();
        const bool answers = probe();
        // Told to stop meanwhile: what the probe found is no news for anyone (the program is
        // stopping its server itself), and nothing is started.
        if (stopping())
            return policy.downProbeMs;
        if (answers) {
            if (m_Down) {
                m_Down = false;
                QV_LOG_WARNING << "the database server answers again after" << m_DownSince.elapsed() << "ms";
            }
            m_RestartPauseMs = policy.firstRestartPauseMs;
            m_RestartFailureTold = false;
            m_SinceStart.invalidate();
            state->noteAnswering();
            state->setDown(false);
            return policy.probeMs;
        }
        state->noteUnreachable(m_ConnectionName, m_LastError);
        if (!m_Down) {
            m_Down = true;
            m_DownSince.start();
            QV_LOG_WARNING << "the database server does not answer:" << m_LastError;
            state->setDown(true);
        }
        CDataBase *server = CDataBase::instance();
        // A launcher of ours starts its server again by itself: it is given its while first.
        if (m_DownSince.elapsed() < policy.launcherGraceMs && server->isLauncherRunning())
            return policy.downProbeMs;
        if (m_SinceStart.isValid() && m_SinceStart.elapsed() < m_RestartPauseMs)
            return policy.downProbeMs;
        m_SinceStart.start();
        const bool started = server->startAgain(&m_Watch->m_Abort);
        if (m_Ended || stopping())
            return policy.downProbeMs;
        if (started) {
            ++m_Watch->m_Restarts;
            QV_LOG_WARNING << "the database server was started again";
            emit m_Watch->doRestarted();
            // The next look tells whether it answers.
            return 0;
        }
        ++m_Watch->m_FailedRestarts;
        const QString cause = server->lastStartError();
        // Told once per spell and cause: a server that stays away fails each try the same way.
        const bool told = m_RestartFailureTold && cause == m_ToldCause;
        m_RestartFailureTold = true;
        m_ToldCause = cause;
        QV_LOG(told ? QtDebugMsg : QtWarningMsg)
            << "the database server could not be started again, next try in" << m_RestartPauseMs
            << "ms:" << cause;
        emit m_Watch->doRestartFailed(cause);
        m_RestartPauseMs = qMin(2 * m_RestartPauseMs, policy.maxRestartPauseMs);
        return policy.downProbeMs;
    }

    bool probe()
    {
        // A session of a server that was replaced meanwhile fails once: a new one tells.
        if (probeOnce())
            return true;
        closeProbe();
        return !stopping() && probeOnce();
    }

    bool stopping() const { return m_Watch->m_Abort.load(); }

    bool probeOnce()
    {
        QSqlDatabase db = QSqlDatabase::database(m_ConnectionName, false);
        if (!db.isValid()) {
            CGlobalData *data = QV2GlobalData();
            db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_ConnectionName);
            if (!data->DBHostName().isEmpty())
                db.setHostName(data->DBHostName());
            if (data->DBPort() > 0)
                db.setPort(data->DBPort());
            db.setDatabaseName(data->DBDataBaseName());
            db.setUserName(data->DBUserName());
            db.setPassword(data->DBPassword());
            db.setConnectOptions(QStringLiteral("%1;UNIX_SOCKET=%2%3")
                                     .arg(QString::fromLatin1(cWatchProbeTimeouts),
                                         data->getMysqlDataPathUser(true), data->getMysqlSocketName()));
        }
        if (!db.isOpen() && !db.open()) {
            m_LastError = db.lastError().text();
            return false;
        }
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT 1")))
            return true;
        m_LastError = query.lastError().text();
        return false;
    }

    void closeProbe()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_ConnectionName, false);
            if (db.isValid())
                db.close();
        }
        if (QSqlDatabase::contains(m_ConnectionName))
            QSqlDatabase::removeDatabase(m_ConnectionName);
    }

    CDataBaseWatch *m_Watch;
    const QString m_ConnectionName;
    QTimer *m_Timer = nullptr;
    bool m_Ended = false;
    bool m_Looking = false;
    bool m_Down = false;
    QElapsedTimer m_DownSince;
    QElapsedTimer m_SinceStart;
    int m_RestartPauseMs = 0;
    QString m_LastError;
    // Whether a failed restart of this spell was logged, and its cause.
    bool m_RestartFailureTold = false;
    QString m_ToldCause;
};

CDataBaseWatch::CDataBaseWatch()
    : CDataBaseWatch(SPolicy())
{
}

CDataBaseWatch::CDataBaseWatch(const SPolicy &policy)
    : QObject(nullptr)
    , m_Policy(policy)
{
    m_Thread.setObjectName(QStringLiteral("DataBaseWatch"));
}

CDataBaseWatch::~CDataBaseWatch()
{
    stop();
}

void CDataBaseWatch::start()
{
    if (m_Thread.isRunning())
        return;
    m_Abort = false;
    m_Worker = std::make_unique<CDataBaseWatchWorker>(this);
    m_Worker->moveToThread(&m_Thread);
    m_Thread.start();
    QMetaObject::invokeMethod(m_Worker.get(), "begin", Qt::QueuedConnection);
}

void CDataBaseWatch::requestStop()
{
    if (!m_Worker || m_Abort.exchange(true))
        return;
    // Served once the look under way is over; every step of a look asks for the flag first.
    if (m_Thread.isRunning())
        QMetaObject::invokeMethod(m_Worker.get(), "end", Qt::QueuedConnection);
}

void CDataBaseWatch::stop()
{
    if (!m_Worker)
        return;
    requestStop();
    if (m_Thread.isRunning() && !m_Thread.wait(cWatchStopBoundMs)) {
        // A thread that does not end keeps its worker: deleting it under the thread would be worse.
        QV_LOG_CRITICAL << "the database watch does not end";
        (void)m_Worker.release();
        return;
    }
    m_Worker.reset();
}

#include "CDataBaseWatch.moc"

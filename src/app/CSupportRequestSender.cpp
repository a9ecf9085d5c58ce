#include "app/CSupportRequestSender.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CVersionNumber.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QUrl>

namespace {

// How long a stop waits for the sender's thread; its steps end soon after the zip is aborted.
const unsigned long cStopWaitMsecs = 1000;

QString programVersion(const QString &file)
{
    CVersionNumber version(0, 0, 0);
    if (!version.readFromFile(file, QLatin1Char('.')))
        QV_LOG_CRITICAL << "failed to read VersionNumber from:" << file;
    return version.isNull() ? QString() : version.toString(QLatin1Char('.'));
}

} // namespace

#define QV_SRS_CONNECT(...) QV_CHECKED_CONNECT("connectionResult", __VA_ARGS__)

CSupportRequestSender::CSupportRequestSender(QObject *parent)
    : ISupportRequestSender(parent)
{
    qRegisterMetaType<AProtocol::TInternalErrorType>("AProtocol::TInternalErrorType");
    CQVLogFilesSender *sender = &m_Sender;
    // The sender's signals come from its thread: each reaches the dialog in the GUI thread.
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::zipStarted, this, &ISupportRequestSender::zipStarted);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::zipProgress, this, &ISupportRequestSender::zipProgress);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::zipFinished, this, &ISupportRequestSender::zipFinished);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::zipError, this, &ISupportRequestSender::zipError);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::preparing, this, &ISupportRequestSender::preparing);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::sending, this, &ISupportRequestSender::sending);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::sendLogsFailed, this, &ISupportRequestSender::sendFailed);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::internalError, this,
        [this](AProtocol::TInternalErrorType error) { emit transferError(int(error)); });
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::proxyAuthenticationFailed, this,
        &ISupportRequestSender::proxyAuthenticationFailed);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::timeOut, this, &ISupportRequestSender::timeOut);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::allFinished, this, &ISupportRequestSender::allFinished);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::uploadProgress, this, &ISupportRequestSender::uploadProgress);
    QV_SRS_CONNECT(sender, &CQVLogFilesSender::aborted, this, &ISupportRequestSender::aborted);
    QV_SRS_CONNECT(&m_Thread, &CBasicThread::threadStarted, sender, &CQVLogFilesSender::onStart);
    QV_SRS_CONNECT(&m_Thread, &CBasicThread::threadFinished, sender, &CQVLogFilesSender::onFinished);
    QV_SRS_CONNECT(&m_Thread, &CBasicThread::threadTerminated, sender, &CQVLogFilesSender::onAbort);
}

CSupportRequestSender::~CSupportRequestSender()
{
    end();
    // The sender and its thread go with this object: the thread must have ended (nothing is
    // terminated).
    if (m_Thread.QThread::isRunning()) {
        QV_LOG_WARNING << "waiting for the log sender's thread to end";
        m_Thread.wait();
    }
    settle();
}

void CSupportRequestSender::settle()
{
    // The end of the thread's run reaches the sender now (it releases what it made there), and a
    // transport made after the stop was asked for goes while the thread object still stands.
    m_Thread.settlePreviousRun(0);
    m_Sender.releaseTransport();
}

void CSupportRequestSender::begin(const QString &archiveName)
{
    const CGlobalData *data = QV2GlobalData();
    m_Sender.reset();
    QStringList urls;
    if (CExternalSpaceController *spaces = CExternalSpaceController::instance()) {
        for (const unsigned int id : spaces->getAllSpaceIDs()) {
            QString url;
            if (spaces->getSpaceURLForSpace(id, url))
                urls << QUrl(url).toString(QUrl::RemoveUserInfo);
        }
    }
    m_Sender.setSpaceUrls(urls);
    m_Sender.setLanguage(data->getSelectedLanguage());
    m_Sender.setLastVersionNumber(programVersion(data->getOldVersionFile()));
    m_Sender.setVersionNumber(programVersion(data->getVersionFile()));
    m_Sender.setLocalDeviceName(data->getLocalDeviceName());
    m_Sender.setIsUSB(data->runsOnRemovableDevice());
    m_Sender.setPlatform(data->getPlatform());
    m_Sender.setLocalUserName(data->getLocalUserName());
    m_Sender.setRegistrationEmail(data->getLocalUserEmail());
    m_Sender.setFileName(QDir(data->localLogsForSend(true)).absolutePath() + QLatin1Char('/') + archiveName);
    // A thread that outlived its stop has ended by now: its state is brought up to date.
    if (m_Thread.isRunning() && !m_Thread.QThread::isRunning())
        m_Thread.exitThread(0, cStopWaitMsecs, false);
    if (!m_Thread.isRunning()) {
        // The end of an earlier run is delivered first, so it cannot reach the new run.
        settle();
        m_Thread.startThread(&m_Sender, QThread::InheritPriority);
    }
}

void CSupportRequestSender::handOver(const SRequest &request)
{
    m_Sender.setContactName(request.contactName);
    m_Sender.setContactEmail(request.contactEmail);
    m_Sender.setContactTel(request.contactTel);
    m_Sender.setDescription(request.description);
    m_Sender.setAttachLogFiles(request.attachLogFiles);
    m_Sender.setAttachments(request.attachments);
}

void CSupportRequestSender::pack(const SRequest &request)
{
    handOver(request);
    // Runs in the sender's thread, after its start.
    QV_THROW_ASSERT(QMetaObject::invokeMethod(&m_Sender, "onProcess", Qt::QueuedConnection));
}

void CSupportRequestSender::send(const SRequest &request)
{
    handOver(request);
    QV_THROW_ASSERT(QMetaObject::invokeMethod(&m_Sender, "onSend", Qt::QueuedConnection));
}

void CSupportRequestSender::end()
{
    m_Sender.abortZipper();
    if (!m_Thread.isRunning())
        return;
    // The transport is released in the thread it lives in, then the thread's loop ends.
    m_Sender.releaseTransport();
    m_Thread.exitThread(0, cStopWaitMsecs, false);
    if (!m_Thread.wait(cStopWaitMsecs)) {
        // Not terminated: the step in progress ends on its own (the zip was aborted).
        QV_LOG_WARNING << "log sender's thread still running after" << cStopWaitMsecs << "ms";
        return;
    }
    settle();
}

bool CSupportRequestSender::isRunning() const
{
    return m_Thread.isRunning();
}

/*
 * Drives the transfer manager's handling of download results without transferring anything. A
 * queued command is given an idle operation that only notes its start, and the test then reports
 * the outcome itself through the manager. What the manager signals is kept as lines of text, in
 * order, for the test to compare. The job container and the slot manager are shared by the whole
 * process, so a case has to begin with freshCase and finish with endCase, after startFrame has set
 * up the database.
 */
#include "DownloadResultSupport.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"

#include <QCoreApplication>
#include <QEvent>

namespace DownloadTest {

CIdleDownload::CIdleDownload(quint64 id)
    : CDownload(id)
{
}

// Marks the outcome as running and returns; no data is fetched and no result is signalled, so the
// transfer stays open until the test reports one or aborts it.
void CIdleDownload::processObject()
{
    ++m_Starts;
    m_Outcome.start();
}

// Only a running outcome turns into a failure; one in another state is left as it is.
void CIdleDownload::abort()
{
    if (m_Outcome.isRunning())
        m_Outcome.failed();
}

CResultManager::CResultManager(const QString &dataBaseName)
    : CTransferManager(nullptr, dataBaseName)
{
}

// Takes the place of the base class's preparation unless m_RealPreparation is set. A command that
// is not a blob download is refused with false.
bool CResultManager::prepareCommand(QSharedPointer<ATransferCommand> &command)
{
    if (m_RealPreparation)
        return CTransferManager::prepareCommand(command);
    auto *download = dynamic_cast<CTransferCommandDownloadBlob *>(command.data());
    if (!download)
        return false;
    // The operation carries the command's own ID, the same number a test passes to finished() or
    // failed().
    auto *operation = new CIdleDownload(download->getCommandID());
    const auto direct = Qt::DirectConnection;
    // Direct connections run the manager's handler inside the emitting call, so its effects are
    // there when that call returns.
    connect(operation, &ITransfer::doTransferFinished, this, &CResultManager::onDownloadFinished, direct);
    connect(operation, &ITransfer::doTransferFailed, this, &CResultManager::onDownloadFailed, direct);
    connect(operation, &ITransfer::doTransferFailedInternal, this, &CResultManager::onDownloadFailedInternal,
        direct);
    download->setDownload(operation);
    return true;
}

// True only when exactly one transfer is active. With two slots, two started commands would give 2
// and so false.
bool CResultManager::startQueued()
{
    CSlotManager::instance()->setSlotCount(2);
    start();
    return CSlotManager::instance()->activeTransfers() == 1;
}

// Calls the handler straight away, past the idle operation, whose own outcome therefore does not
// change.
void CResultManager::finished(quint64 id)
{
    onDownloadFinished(id);
}

void CResultManager::failed(quint64 id)
{
    onDownloadFailed(id);
}

void CResultManager::failedInternal(quint64 id, AProtocol::TInternalErrorType error)
{
    onDownloadFailedInternal(id, error);
}

// The log is the context object of each connection, so destroying it ends them all and the manager
// can outlive it.
CSignalLog::CSignalLog(CTransferManager *manager)
{
    connect(manager, &CTransferManager::doTransferMessage, this,
        [this](CTransferManager::TTransferMessage m, QString gid, quint32 space, quint32 count, quint32 max) {
            // Built by the same msg() that tests can use for the expected line, so both sides
            // share one format.
            m_Lines << msg(int(m), gid, space, count, max);
        });
    connect(manager, &CTransferManager::doNewTransferCount, this,
        [this](qint16 type, bool increment, quint64 id) {
            m_Lines << QStringLiteral("count %1 %2 %3").arg(type).arg(increment).arg(id);
        });
    connect(manager, &CTransferManager::doNewEventForHistory, this, [this](AEvent *event) {
        QString text;
        if (auto *error = dynamic_cast<CEventBlobError *>(event)) {
            // The four texts go in with a single arg call, so a "%2" inside an error message is
            // not taken for a place marker. An event without file info gives an empty name.
            text = QStringLiteral("history %1 %2 %3 %4 %5")
                       .arg(int(event->getClassTypeID()))
                       .arg(error->getGlobalID(), error->getErrorMessage(),
                           event->getFileInfo() ? event->getFileInfo()->getFileName() : QString(),
                           event->getGlobalSpaceID());
        } else {
            text = QStringLiteral("history %1").arg(int(event->getClassTypeID()));
        }
        m_Lines << text;
        // The log owns the event it receives and frees it once its line is written.
        IGuardedEmit::deleteEvent(event);
    });
    connect(manager, &CTransferManager::doNewEvent, this, [this](AEvent *event) {
        m_Lines << QStringLiteral("event %1 %2 %3")
                       .arg(int(event->getClassTypeID()))
                       .arg(event->getGlobalSpaceID())
                       .arg(event->getEventID());
        IGuardedEmit::deleteEvent(event);
    });
    connect(manager, &CTransferManager::newMessageFile, this,
        [this](quint32 msgID, quint32 space, QString name, bool manual) {
            m_Lines << QStringLiteral("file %1 %2 %3 %4").arg(msgID).arg(space).arg(name).arg(manual);
        });
    connect(manager, &CTransferManager::doEventInStarted, this,
        [this](quint32 type) { m_Lines << QStringLiteral("started %1").arg(type); });
    connect(manager, &CTransferManager::doRemoveTransferEntry, this,
        [this](QString gid) { m_Lines << QStringLiteral("remove ") + gid; });
    connect(manager, &CTransferManager::doNewBlobInProgress, this,
        [this](quint32 space, quint32 version, QString gid, QString name, qint64 size, quint32 direction) {
            m_Lines << QStringLiteral("blob %1 %2 %3 %4 %5 %6")
                           .arg(space)
                           .arg(version)
                           .arg(gid, name)
                           .arg(size)
                           .arg(direction);
        });
}

// Empties the log, so the next call returns only what was signalled in between.
QStringList CSignalLog::take()
{
    QStringList lines = m_Lines;
    m_Lines.clear();
    return lines;
}

// Filters without emptying, so it can be called before take().
QStringList CSignalLog::messages() const
{
    QStringList out;
    for (const QString &line : m_Lines) {
        if (line.startsWith(QLatin1String("msg ")))
            out << line;
    }
    return out;
}

// Compares plain text from the start of the line: "count 1" also matches "count 12 0 7", so end
// the prefix with a space to match a whole number.
int CSignalLog::count(const QString &prefix) const
{
    int n = 0;
    for (const QString &line : m_Lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// The online state is set through the settings and read back from the network state; false means
// either the fixture or that state is not ready.
bool CDownloadFrame::startFrame(const char *testName)
{
    m_Fixture = std::make_unique<JobQueueTest::CQueueFixture>(testName);
    CIniFileSettings::instance()->setOnlineState(true);
    return m_Fixture->isValid() && CNetworkState::instance()->getSyncState() == CNetworkState::eOnline;
}

// The space is added before the spaces are loaded, so that loading finds it, and the manager
// exists before the log connects to it. On false the manager and log of an earlier case are not
// replaced.
bool CDownloadFrame::freshCase(const QString &spaceName)
{
    if (!m_Fixture->clear())
        return false;
    CSlotManager::instance()->clear();
    m_Space = m_Fixture->addSpace(spaceName);
    if (!m_Space)
        return false;
    m_Fixture->loadSpaces();
    m_Manager = std::make_unique<CResultManager>(m_Fixture->db().dataBaseName());
    m_Log = std::make_unique<CSignalLog>(m_Manager.get());
    return true;
}

// The log goes first, so signals caused by the aborting are not recorded. Jobs are aborted while
// the manager still exists. The last call carries out pending deleteLater() requests now, since no
// event loop may run between cases.
void CDownloadFrame::endCase()
{
    m_Log.reset();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    m_Manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TTransferCommandPtr queueDownload(
    quint32 spaceID, quint64 id, const QString &globalID, bool message, qint64 size, const QString &url)
{
    auto *command = new CTransferCommandDownloadBlob();
    command->setCommandID(id);
    // Differs from the command ID, 107 for ID 7, so a mix-up of the two numbers shows.
    command->setTransferID(id + 100);
    command->setSpaceID(spaceID);
    command->setGlobalID(globalID);
    command->setIsMessage(message);
    command->setSize(size);
    command->setFileName(QStringLiteral("file-") + globalID);
    command->setSpaceURL(CTransferUrl2(url));
    // The container and the caller share this one command, so a test can still look at it after
    // queueing.
    TTransferCommandPtr shared(command);
    CJobContainer::instance()->addJob(shared);
    return shared;
}

// For example, code 3, ID "A", space 8, count 1 and maximum 2 give "msg 3 A 8 1 2".
QString msg(int code, const QString &globalID, quint32 spaceID, quint32 count, quint32 max)
{
    return QStringLiteral("msg %1 %2 %3 %4 %5").arg(code).arg(globalID).arg(spaceID).arg(count).arg(max);
}

} // namespace DownloadTest

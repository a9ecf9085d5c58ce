/*
 * Runs one poll of a log or one append of a message as a chain of requests, where each reply slot
 * starts the next request or ends the run. A poll reads the page named by logCount, or "last.log"
 * while that page is missing, then fetches the messages its lines name one after another. An
 * append logs in, uploads the file in blocks, measures the depot's copy and only then writes the
 * log line. init has to come first; m_PutMode, m_Verify, m_Moving and m_DownloadingMessage tell
 * the slots which request a reply belongs to.
 */
#include "CQV1.h"
#include "CDepotFailure.h"

#include "ATransferObject.h"
#include "CHostServerTransferData.h"
#include "CKeyCode.h"
#include "CNetworkSettings.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

// The open page, to which appends add their lines. Closing it moves it to its number.
const QLatin1String cQV1LastPage("last");
const char cQV1UploadedSuffix[] = "_uploaded";
// A message being fetched lies beside its final name until it is whole.
const char cQV1PartSuffix[] = ".part";

// A page name becomes part of a request path: "last" or a decimal page number only.
bool qv1IsPageName(const QString &page)
{
    if (page == cQV1LastPage)
        return true;
    if (page.isEmpty() || page.size() > 20)
        return false;
    // Compared with the ASCII digits, since QChar::isDigit would also take digits of other
    // scripts. "12" passes; "-1", "12a" and "../12" are refused, so no dot or slash gets into the
    // path.
    for (const QChar c : page) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// An empty path becomes "/", which is why getLog takes a folder of one character as none.
QString qv1FolderPath(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

CQV1::CQV1() = default;

// Takes over the base only. Protocol, transfer object and run state stay with the other object,
// which deletes what it owns; the copy needs an init of its own.
CQV1::CQV1(const CQV1 &other)
    : CPrototype<CQV1, 0, ALogicalProtocol, ALogicalProtocol>(other)
{
}

CQV1::~CQV1()
{
    // The flags go first, so that a signal arriving during the teardown finds no run to continue.
    m_Running = false;
    m_Aborted = true;
    takeQueuedReplies();
    if (m_TransferObject) {
        // Disconnected before the delete, so nothing the object emits while dying reaches this
        // half-destroyed one. The protocol below is treated the same way.
        m_TransferObject->disconnect(this);
        delete m_TransferObject;
    }
    if (m_Protocol) {
        m_Protocol->disconnect(this);
        delete m_Protocol;
    }
    m_Lines.items.clear();
}

// Takes ownership of protocol and object, which the destructor deletes; the database is only
// borrowed and may be null. Meant to be called once, as the pointers are overwritten without a
// delete.
void CQV1::init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url,
    const QString &logCountText, const QString &globalID, quint64 blockSize, quint64 id, quint64 transferId,
    CDBAPI *dbapi)
{
    m_Protocol = protocol;
    m_TransferObject = object;
    m_Url = url;
    logCount = logCountText;
    m_GlobalID = globalID;
    // Block size 0 would ask for whole objects at once; it is a local value, bounded all the same.
    m_BlockSize = blockSize == 0 ? CNetworkSettings::cMinimumBlocksize
                                 : qMin<quint64>(blockSize, CNetworkSettings::cMaximumBlocksize);
    m_Id = id;
    m_TransferId = transferId;
    m_DataBase = dbapi;
    // Where this poll begins in its page. The numbered page is asked from here again after
    // "last.log" was read in its place.
    m_StartSeekPos = m_TransferObject ? m_TransferObject->getSeekPos() : 0;
    m_InFolder = m_TransferObject ? qv1FolderPath(m_TransferObject->getPathName()) : QString();
    bool connRes = true;
    if (m_Protocol)
        connRes = connectToProtocol(this, m_Protocol);
    if (connRes && m_TransferObject)
        connRes = connectToTransferObject(this, m_TransferObject);
    // Without its connections a run would wait for replies that no slot receives.
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

bool CQV1::isDAV() const
{
    return m_Protocol && m_Protocol->isDAV();
}

// ---- Addresses ----------------------------------------------------------------------------

CTransferUrl2 CQV1::makeLogUrl(const QString &page) const
{
    // Every refusal gives a default URL, which the callers recognise by isValid.
    if (page.isEmpty()) {
        qvPrintAssert("!logCount.isEmpty()", __FILE__, __LINE__);
        return CTransferUrl2();
    }
    if (!qv1IsPageName(page)) {
        QV_LOG_CRITICAL << "Refused log page name" << page.left(40);
        return CTransferUrl2();
    }
    CTransferUrl2 result(m_Url);
    // With the path "/space" and page "12" this gives "/space/protolog/12.log".
    result.setPath(qv1FolderPath(m_Url.getPathText()) + QStringLiteral("protolog/%1.log").arg(page));
    return result;
}

CTransferUrl2 CQV1::makeMessageUrl(const QString &fileName) const
{
    if (fileName.isEmpty()) {
        qvPrintAssert("!fileName.isEmpty()", __FILE__, __LINE__);
        return CTransferUrl2();
    }
    // The depot's file name ends in M: an ID without it gets one, a name taken from a log line
    // keeps its own.
    const QString name = fileName.endsWith(QLatin1Char('M')) ? fileName : QStringLiteral("%1M").arg(fileName);
    // The name may come from a downloaded log line, so it is checked before it becomes part of a
    // path.
    if (!CQV1LogLines::isValidLine(name.toLatin1())) {
        QV_LOG_WARNING << "Refused message name" << name.left(40);
        return CTransferUrl2();
    }
    CTransferUrl2 result(m_Url);
    result.setPath(qv1FolderPath(m_Url.getPathText()) + QStringLiteral("messages/") + name);
    return result;
}

// ---- Runs ---------------------------------------------------------------------------------

bool CQV1::beginRun()
{
    // A second start is refused before anything is reset, so the run in progress keeps its state.
    if (m_Running) {
        QV_LOG_CRITICAL << "Already in Progress!";
        return false;
    }
    // m_PutMode is not set here; getLog and putLog do that themselves right after. m_Session also
    // stays as it was.
    m_Running = true;
    m_Aborted = false;
    m_Failed = false;
    m_OnLastLog = false;
    m_Recheck = false;
    m_Moving = false;
    m_DownloadingMessage = false;
    m_PageListLoaded = false;
    m_Verify = false;
    m_LogLineSent = false;
    m_ReceivedTotal = 0;
    m_PageBytes = 0;
    m_Page.clear();
    m_Lines = CQV1LogLines::Result();
    m_NextLine = 0;
    return true;
}

// The argument goes out unchanged with doNextTransfer. It is true only where the lines ran out
// after a message was fetched or skipped, false for every other end.
void CQV1::endPoll(bool polledWithoutData)
{
    if (!m_Running)
        return;
    // Cleared before any signal goes out: a receiver that calls abort finds no run any more, and
    // doNextTransfer is sent once per run.
    m_Running = false;
    if (m_DownloadingMessage && m_TransferObject) {
        // A poll that ends inside a message leaves nothing of it behind.
        m_DownloadingMessage = false;
        m_TransferObject->removeOnSource();
    }
    emit doNextTransfer(polledWithoutData);
}

void CQV1::endPut()
{
    if (!m_Running)
        return;
    m_Running = false;
    emit doTransferFinished(m_Id);
}

// An append ends with the one failure signal. A poll reports the failure and then still sends
// doNextTransfer, so that polling goes on.
void CQV1::failInternal(AProtocol::TInternalErrorType error)
{
    if (!m_Running)
        return;
    if (m_PutMode) {
        m_Running = false;
        emit doTransferFailedInternal(m_Id, error);
        return;
    }
    // m_Running is still set here. If the receiver aborts the run, the check in endPoll keeps the
    // end from being reported twice.
    emit doTransferFailedInternal(m_Id, error);
    endPoll(false);
}

// Like failInternal, but with the signal that carries no error code.
void CQV1::failDamaged()
{
    if (!m_Running)
        return;
    if (m_PutMode) {
        m_Running = false;
        emit doTransferFailed(m_Id);
        return;
    }
    emit doTransferFailed(m_Id);
    endPoll(false);
}

// Deletes the reply when it answers false, so the caller just returns. On true the caller still
// owns it.
bool CQV1::takesReply(ITransferData *data)
{
    if (m_Running && !m_Aborted && !m_Failed)
        return true;
    IGuardedEmit::deleteEvent(data);
    return false;
}

// Null means that the reply is gone and the run has ended, so callers return without cleaning up.
// Otherwise the result is the same object as the argument, still to be deleted by the caller.
CHostServerTransferData *CQV1::hostData(ITransferData *data)
{
    if (!data) {
        QV_LOG_CRITICAL << "Empty Signal!! " << m_Id;
        failInternal(AProtocol::eUnknownError);
        return nullptr;
    }
    auto *host = dynamic_cast<CHostServerTransferData *>(data);
    if (data->getType() != ITransferData::eHostServer || !host) {
        QV_LOG_CRITICAL << "Invalid Transferdata-Type!" << int(data->getType());
        IGuardedEmit::deleteEvent(data);
        // Nothing else would end the run.
        failInternal(AProtocol::eUnknownError);
        return nullptr;
    }
    return host;
}

// Turns the code in a reply into the key code of the following request. The reply stays the
// caller's, and so does the new request until it is given to the protocol. Null means that the run
// has failed already.
CHostServerTransferData *CQV1::nextRequest(const CHostServerTransferData *reply)
{
    // A reply without a session leaves the one in use.
    if (!reply->getSession().isEmpty())
        m_Session = reply->getSession();
    QByteArray keyCode;
    if (!CKeyCode::compute(reply->getKeyCode(), m_Url.getPassword(), keyCode)) {
        QV_LOG_WARNING << "next code from" << m_Url
                       << "gives no key code (no depot password, or a shorter next code)";
        failInternal(AProtocol::eAuthenticationFailed);
        return nullptr;
    }
    auto *request = new (std::nothrow) CHostServerTransferData;
    if (!request) {
        QV_LOG_CRITICAL << "out of memory for the request data";
        failInternal(AProtocol::eUnknownError);
        return nullptr;
    }
    request->setSession(m_Session);
    request->setKeyCode(keyCode);
    return request;
}

// The flag is set first, so that replies set off by rollBack or by the protocol's own abort are
// dropped. Object and protocol are stopped even when no run is in progress; only a run gets a
// closing signal.
void CQV1::abort()
{
    m_Aborted = true;
    if (m_TransferObject)
        m_TransferObject->rollBack();
    if (m_Protocol)
        m_Protocol->abort();
    if (!m_Running)
        return;
    QV_LOG_DEBUG << "Aborted:" << m_Id;
    if (m_PutMode) {
        m_Running = false;
        emit doTransferFailed(m_Id);
    } else {
        endPoll(false);
    }
}

// ---- Reading the log ---------------------------------------------------------------------

void CQV1::getLog()
{
    if (!beginRun())
        return;
    m_PutMode = false;
    if (!m_Protocol || !m_TransferObject || m_InFolder.size() <= 1) {
        QV_LOG_CRITICAL << "No protocol, transfer object or transfer-in folder for the log of" << m_Id;
        endPoll(false);
        return;
    }
    // Starts where the object stands, so a page that was read before is continued instead of read
    // again.
    requestLog(logCount, m_TransferObject->getSeekPos());
}

void CQV1::requestLog(const QString &page, quint64 seekPos)
{
    const CTransferUrl2 url = makeLogUrl(page);
    if (!url.isValid()) {
        qvPrintAssert("transferUrl.isValid()", __FILE__, __LINE__);
        endPoll(false);
        return;
    }
    // The page comes back through onFinished, a missing one through onInternalError as eNotFound.
    m_Protocol->download(seekPos, m_BlockSize, url, false);
}

void CQV1::onFinished(ITransferData *data)
{
    if (!takesReply(data))
        return;
    if (m_PutMode && !m_Verify) {
        // An append downloads only to measure its copy.
        IGuardedEmit::deleteEvent(data);
        return;
    }
    CHostServerTransferData *host = hostData(data);
    if (!host)
        return;
    if (m_Verify) {
        handleVerification(host);
        IGuardedEmit::deleteEvent(host);
        return;
    }
    // The full length of the file on the depot, not that of this block. Without it neither the end
    // of a page nor the size of a message can be told.
    quint64 total = 0;
    const bool ok = host->getLengthValue(total);
    // Taken out now because the reply is deleted before the block is handled.
    const QByteArray body = host->getData();
    IGuardedEmit::deleteEvent(host);
    if (!ok) {
        const CDepotLine told(m_Url.getRequestUrl(), "log length");
        QV_LOG(told.level()) << "Log reply of" << m_Url.toLogString() << "without a usable length: refused"
                             << told.more();
        failInternal(AProtocol::eUnknownError);
        return;
    }
    if (m_DownloadingMessage)
        handleMessageBlock(body, total);
    else
        handleLogBlock(body, total);
}

// Collects a page block by block. With blocks of 1000 bytes, 2500 unread bytes arrive as 1000,
// 1000 and 500, and the short third ends the reading. With 2000 unread bytes the second block is
// full too, so a third request is made before the end is noticed.
void CQV1::handleLogBlock(const QByteArray &body, quint64 total)
{
    if (m_Recheck) {
        // The numbered page exists after all: its bytes replace those of "last.log".
        m_TransferObject->reset();
        m_PageBytes = 0;
        m_Recheck = false;
    }
    // The buffer is given a copy, since the size of the body is still counted below.
    QByteArray block = body;
    if (!m_TransferObject->addToBuffer(block)) {
        // The object has reported why; a silent refusal still ends the poll.
        failInternal(AProtocol::eWritingDestination);
        return;
    }
    m_PageBytes += body.size();
    const quint64 length = quint64(body.size());
    // A page cut off at this limit does not count as read to its end, so it is not reported as
    // complete while part of it is unread.
    const bool bounded = m_PageBytes >= cMaxPageRead;
    if (length == m_BlockSize && !bounded) {
        requestLog(m_OnLastLog ? QString(cQV1LastPage) : logCount, m_TransferObject->getSeekPos());
        return;
    }
    // Only the length the server gives for the page says that it was read to its end; a
    // short answer in the middle of it is no end. The open page never ends.
    const bool atEnd = !bounded && m_TransferObject->getSeekPos() >= total && logCount != cQV1LastPage;
    if (m_PageBytes == 0) {
        // Nothing beyond the position: a numbered page is complete.
        if (!m_OnLastLog && atEnd)
            emit doChangeLogPage(m_Id);
        endPoll(false);
        return;
    }
    if (m_OnLastLog) {
        // "last.log" was read as the page: ask for the numbered page once more, in case
        // another client closed it meanwhile and these bytes belong to the next page.
        m_TransferObject->init(m_StartSeekPos, m_TransferObject->getPathName(), 0);
        // From here the bytes of "last.log" are provisional: a reply with the numbered page
        // replaces them, while eNotFound lets them stand as the open page.
        m_OnLastLog = false;
        m_Recheck = true;
        requestLog(logCount, m_StartSeekPos);
        return;
    }
    if (bounded)
        QV_LOG_DEBUG << "Page read bounded at" << m_PageBytes << "bytes; the rest follows with the next poll";
    takeLines(atEnd);
    // True means that a message download is under way and endMessage goes on with the lines, so
    // the poll must stay open.
    if (!processQV1Log()) {
        emit doTransferFinished(m_Id);
        endPoll(false);
    }
}

void CQV1::takeLines(bool closed)
{
    // m_Page has to stay unchanged until the last line is handled, as the items read their IDs out
    // of it.
    m_Page.clear();
    if (m_TransferObject)
        m_TransferObject->getBuffer(0, m_Page);
    m_Lines = CQV1LogLines::parse(m_Page, CIniFileSettings::instance()->parseQV1LogStrict(), closed);
    m_NextLine = 0;
    // Remembers for processQV1Log whether running out of lines completes the page or only what
    // could be read of it so far.
    m_PageListLoaded = closed;
}

// Reports entries until one needs a download. True leaves the poll open for that download, false
// says that no line is left to handle. m_NextLine keeps the place between the calls.
bool CQV1::processQV1Log()
{
    while (m_Running) {
        // A look at one entry: what lies behind it is the space's own read's.
        if (m_FirstEntryOnly && m_NextLine > 0)
            return false;
        if (m_NextLine >= m_Lines.items.size()) {
            // Every line of a numbered page read to its end is handled: the page is complete.
            if (m_PageListLoaded && m_Lines.end == CQV1LogLines::eAllRead) {
                // Cleared before the signal, so the page change is reported once.
                m_PageListLoaded = false;
                emit doChangeLogPage(m_Id);
            }
            return false;
        }
        const CQV1LogLines::Item item = m_Lines.items.at(m_NextLine++);
        // A damaged or foreign entry is reported without name and ID but with its length, so that
        // the reader's position still moves past it.
        if (item.kind != CQV1LogLines::eMessage) {
            emit doNewMessage(quint32(m_Id), QString(), item.consumed, QByteArray());
            continue;
        }
        const QByteArray line = item.id(m_Page);
        // The ID alone is wanted: it goes out with an empty file name and nothing is downloaded.
        if (m_IdsOnly) {
            emit doNewMessage(quint32(m_Id), QString(), item.consumed, line);
            continue;
        }
        const QString name = QString::fromLatin1(line);
        QV_LOG_DEBUG << "Downloading " << name;
        const CTransferUrl2 url = makeMessageUrl(name);
        if (!url.isValid()) {
            qvPrintAssert("transferUrl.isValid()", __FILE__, __LINE__);
            // A refused name counts as consumed like a damaged line; otherwise the next poll would
            // meet it again.
            emit doNewMessage(quint32(m_Id), QString(), item.consumed, QByteArray());
            continue;
        }
        const QString marker = m_InFolder + name + QLatin1String(cQV1UploadedSuffix);
        if (QFileInfo::exists(marker)) {
            // This client uploaded the message itself: nothing to fetch.
            QV_LOG_DEBUG << "File exists: " << marker;
            emit doNewMessage(quint32(m_Id), QFileInfo(marker).fileName(), item.consumed, line);
            emit doTransferFinished(m_Id);
            continue;
        }
        // The message goes to a file beside its final name and is renamed into place whole.
        m_TransferObject->init(0, m_InFolder + name + QLatin1String(cQV1PartSuffix), 0);
        m_TransferObject->reset();
        // The transfer object now serves the message. The rest of the page lives on in m_Page and
        // m_Lines.
        m_DownloadingMessage = true;
        m_MessageLine = line;
        // Zero marks that no block has arrived yet; the first one sets the length that later ones
        // are held to.
        m_MessageTotal = 0;
        m_ReceivedTotal = 0;
        m_Protocol->download(0, m_BlockSize, url, false);
        return true;
    }
    // Reached when a receiver of one of the signals ended the run. True keeps the caller from
    // ending it again.
    return true;
}

// Goes on with the lines and ends the poll when no download was started. endMessage sends its own
// doTransferFinished, so it is left out after a message.
void CQV1::continueLines(bool afterMessage)
{
    if (processQV1Log())
        return;
    if (!afterMessage)
        emit doTransferFinished(m_Id);
    endPoll(afterMessage);
}

void CQV1::handleMessageBlock(const QByteArray &body, quint64 total)
{
    const QString name = QString::fromLatin1(m_MessageLine);
    if (m_MessageTotal == 0) {
        if (total == 0 || total > cMaxMessageLength) {
            // A depot file that no sound append leaves: skipped like a damaged line.
            QV_LOG_WARNING << "Damaged message file" << name << "of" << total << "bytes: skipped";
            m_TransferObject->removeOnSource();
            m_DownloadingMessage = false;
            emit doNewMessage(quint32(m_Id), QString(), CQV1LogLines::cEntryLength, QByteArray());
            continueLines(true);
            return;
        }
        m_MessageTotal = total;
    }
    // The depot must announce the same length with each block, and no more may arrive than that.
    // With 1000 bytes announced and 900 received, a block of 200 would make 1100 and ends the
    // download as broken.
    if (total != m_MessageTotal || m_ReceivedTotal + quint64(body.size()) > m_MessageTotal) {
        QV_LOG_WARNING << "Message" << name << "changed while it was read:" << total << "bytes announced, "
                       << m_MessageTotal << "before";
        endMessage(false);
        return;
    }
    QByteArray block = body;
    if (!m_TransferObject->addToBuffer(block) || !m_TransferObject->flush()) {
        failInternal(AProtocol::eWritingDestination);
        return;
    }
    m_TransferObject->setSize(m_MessageTotal);
    m_ReceivedTotal += quint64(body.size());
    // Goes on only after a full block: with blocks of 1000 a message of 2500 bytes is asked for at
    // 0, 1000 and 2000. A block that is short too early goes to endMessage as well, where
    // isComplete decides.
    if (quint64(body.size()) == m_BlockSize && m_ReceivedTotal < m_MessageTotal) {
        emit doTransferProgress(m_Id, qint64(m_ReceivedTotal), qint64(m_MessageTotal));
        m_Protocol->download(m_ReceivedTotal, m_BlockSize, makeMessageUrl(name), false);
        return;
    }
    endMessage(true);
}

void CQV1::endMessage(bool received)
{
    const QString name = QString::fromLatin1(m_MessageLine);
    const QString partial = m_TransferObject->getPathName();
    const QString target = m_InFolder + name;
    bool damaged = false;
    // isComplete is not asked when the reading broke off, so damaged stays false then and the
    // message is dropped without doTransferFailed.
    const bool complete = received && m_TransferObject->isComplete(damaged);
    // Cleared before the run can end below, so endPoll does not remove the file a second time.
    m_DownloadingMessage = false;
    if (!complete) {
        QV_LOG_WARNING << "Message-Download failed!";
        if (damaged) {
            QV_LOG_DEBUG << "Removing " << partial;
            emit doTransferFailed(m_Id);
        }
        // Nothing of a broken download stays; the next poll fetches it afresh.
        m_TransferObject->removeOnSource();
        m_ReceivedTotal = 0;
        emit doTransferFinished(m_Id);
        endPoll(false);
        return;
    }
    emit doTransferProgress(m_Id, qint64(m_ReceivedTotal), qint64(m_MessageTotal));
    m_ReceivedTotal = 0;
    if (!CTransferObjectFiles::renameOver(partial, target)) {
        failInternal(AProtocol::eWritingDestination);
        return;
    }
    const QFileInfo fileInfo(target);
    if (!fileInfo.exists()) {
        qvPrintAssert("fileInfo.exists()", __FILE__, __LINE__);
        failInternal(AProtocol::eWritingDestination);
        return;
    }
    QV_LOG_DEBUG << fileInfo.fileName();
    // Announced only after the rename, so a receiver finds the whole message under its final name.
    // The line's length goes along to move the log position.
    emit doNewMessage(quint32(m_Id), fileInfo.fileName(), CQV1LogLines::cEntryLength, m_MessageLine);
    emit doTransferFinished(m_Id);
    continueLines(true);
}

// The closing move is answered, and the lines read before it are handled now. An answer without a
// pending move is ignored.
void CQV1::onMoveFinished()
{
    if (!m_Running || m_Aborted || !m_Moving)
        return;
    m_Moving = false;
    // Other clients may have appended between the read and the move: the page is complete
    // only once the next poll has read the numbered page to its end.
    takeLines(false);
    continueLines(false);
}

// In a poll eNotFound mostly tells the state of the log and chooses the next step; other errors
// end the run. In an append every error ends it, and two of them first send the next attempt back
// to the start.
void CQV1::onInternalError(AProtocol::TInternalErrorType error)
{
    if (!m_Running || m_Aborted)
        return;
    if (m_PutMode) {
        // Once the copy has been measured, eNotFound no longer speaks of the message file, hence
        // the look at m_LogLineSent.
        if (m_Verify && !m_LogLineSent && error == AProtocol::eNotFound) {
            // The depot holds no copy: the next attempt uploads the whole file again.
            restartUpload();
            failInternal(AProtocol::eFatalServerError);
            return;
        }
        if (!m_Verify && error == AProtocol::eRequestRangeNotSatisfiable) {
            // The depot has no partial copy to resume: start over with the next attempt.
            QV_LOG_WARNING << "The depot refused the resume position of" << m_GlobalID;
            restartUpload();
        }
        // Makes takesReply drop whatever still arrives for this run.
        m_Failed = true;
        if (m_TransferObject)
            m_TransferObject->rollBack();
        failInternal(error);
        return;
    }
    if (m_Failed)
        return;
    if (error != AProtocol::eNotFound) {
        m_Failed = true;
        if (m_TransferObject)
            m_TransferObject->rollBack();
        failInternal(error);
        return;
    }
    // The move found no page to close. The lines already read are handled all the same, with the
    // page left open.
    if (m_Moving) {
        m_Moving = false;
        takeLines(false);
        continueLines(false);
        return;
    }
    // The log names a message that the depot does not have. It gets its own error code, so that it
    // is not mistaken for a page not yet written.
    if (m_DownloadingMessage) {
        failInternal(AProtocol::eCriticalLogErrorFileNotFound);
        return;
    }
    if (!m_OnLastLog && !m_Recheck) {
        // No numbered page yet: it is still the open page, "last.log".
        m_OnLastLog = true;
        requestLog(cQV1LastPage, m_TransferObject->getSeekPos());
        return;
    }
    const quint64 seekPos = m_TransferObject->getSeekPos();
    QV_LOG_DEBUG << "Vergleiche Offset " << seekPos;
    if (m_OnLastLog) {
        // Neither the numbered page nor "last.log": nothing to read yet.
        endPoll(false);
        return;
    }
    // The open page has grown past the limit and is to be closed. The move needs a key code, so a
    // login comes first, and the lines wait until the move is answered. The page "last" itself has
    // no number to be moved to.
    if (seekPos > cPageCloseOffset && logCount != cQV1LastPage) {
        m_Protocol->login(m_Url);
        return;
    }
    // The numbered page is still missing: the bytes from "last.log" are the open page.
    takeLines(false);
    continueLines(false);
}

// An append ends with doTimeOut alone, a poll sends doNextTransfer after it. The object is rolled
// back first, so receivers find it in that state.
void CQV1::onTimeOut()
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << "Time Out: " << m_Id;
    if (m_TransferObject)
        m_TransferObject->rollBack();
    if (m_PutMode) {
        m_Running = false;
        emit doTimeOut(m_Id);
        return;
    }
    emit doTimeOut(m_Id);
    endPoll(false);
}

void CQV1::onErrorReadingSource()
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << "Upload failed reading Source: " << m_Id;
    failInternal(AProtocol::eReadingSource);
}

void CQV1::onErrorWritingDestination()
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << "Download failed writing Destination: " << m_Id;
    failInternal(AProtocol::eWritingDestination);
}

// The run does not wait itself: it ends with this code and leaves another try to whoever receives
// it.
void CQV1::onWaitForSlot()
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << "Wait for slot: " << m_Id;
    failInternal(AProtocol::eMessageWaitForSlot);
}

void CQV1::onDamaged()
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << "Damaged: " << m_Id;
    failDamaged();
}

// ---- Appending a message -----------------------------------------------------------------

void CQV1::putLog()
{
    if (!beginRun())
        return;
    // Set before the first check, so that a failure there is already reported as that of an
    // append.
    m_PutMode = true;
    if (!m_Protocol || !m_TransferObject) {
        QV_LOG_CRITICAL << "No protocol or transfer object for the append of" << m_Id;
        failInternal(AProtocol::eReadingSource);
        return;
    }
    if (!checkLocalFile())
        return;
    m_Protocol->login(m_Url);
}

// Asked at the start and again after each login or block, because the file can vanish or change
// between two replies. False means that the run has failed already.
bool CQV1::checkLocalFile()
{
    const QFileInfo fileInfo(m_TransferObject->getPathName());
    if (!fileInfo.isFile()) {
        qvPrintAssert("fileInfo.exists()", __FILE__, __LINE__);
        failInternal(AProtocol::eReadingSource);
        return false;
    }
    // Both the name on the depot and the log line are made from m_GlobalID, so a file with another
    // name would be announced under an ID that is not its own.
    if (fileInfo.fileName() != m_GlobalID || !CQV1LogLines::isValidGlobalId(m_GlobalID)) {
        qvPrintAssert("(QString(\"%1\").arg(fileInfo.fileName()) == m_GlobalID)", __FILE__, __LINE__);
        failInternal(AProtocol::eReadingSource);
        return false;
    }
    if (fileInfo.size() == 0) {
        QV_LOG_CRITICAL << "Empty message file" << fileInfo.filePath() << ": nothing to append";
        failInternal(AProtocol::eReadingSource);
        return false;
    }
    return true;
}

// A login serves three ends: closing a page in a poll, starting or resuming an upload, and writing
// the log line once m_Verify is set. The request made here is passed on or deleted on every path.
void CQV1::onLoginSuccessful(ITransferData *data)
{
    if (!takesReply(data))
        return;
    CHostServerTransferData *host = hostData(data);
    if (!host)
        return;
    m_Session = host->getSession();
    CHostServerTransferData *request = nextRequest(host);
    IGuardedEmit::deleteEvent(host);
    if (!request)
        return;
    if (!m_PutMode) {
        // Closing the page: "last.log" becomes the numbered page.
        const CTransferUrl2 source = makeLogUrl(cQV1LastPage);
        const CTransferUrl2 target = makeLogUrl(logCount);
        if (!source.isValid() || !target.isValid()) {
            qvPrintAssert(
                source.isValid() ? "targetUrl.isValid()" : "transferUrl.isValid()", __FILE__, __LINE__);
            IGuardedEmit::deleteEvent(request);
            endPoll(false);
            return;
        }
        // Set before the move is asked for, so that even an immediate answer is recognised.
        m_Moving = true;
        m_Protocol->move(source, target, false, false, request);
        return;
    }
    if (!checkLocalFile()) {
        IGuardedEmit::deleteEvent(request);
        return;
    }
    if (m_Verify) {
        sendLogLine(request);
        return;
    }
    // The size is asked too, so that an object without a size does not pass for a finished upload.
    if (m_TransferObject->isAllRead() && m_TransferObject->getSize() != 0) {
        // Every byte was confirmed by an earlier run: only the check and the line are left.
        IGuardedEmit::deleteEvent(request);
        startVerification();
        return;
    }
    sendBlock(request);
}

// Takes over the request: it goes to the protocol or is deleted on each early return.
void CQV1::sendBlock(CHostServerTransferData *request)
{
    // Read before getBuffer, which moves the position on. From position 0 a block of 1000 bytes is
    // sent for 0, while the object then stands at 1000.
    const quint64 seekPos = m_TransferObject->getSeekPos();
    QV_LOG_DEBUG << "seekPos: " << seekPos << m_Id;
    m_UploadBuffer.clear();
    m_TransferObject->getBuffer(m_BlockSize, m_UploadBuffer);
    if (!m_Running) {
        // The object could not read its source and has said so.
        IGuardedEmit::deleteEvent(request);
        return;
    }
    if (m_UploadBuffer.isEmpty() && !m_TransferObject->isAllRead()) {
        QV_LOG_WARNING << "Could not read" << m_TransferObject->getPathName() << "at" << seekPos;
        IGuardedEmit::deleteEvent(request);
        failInternal(AProtocol::eReadingSource);
        return;
    }
    // The depot checks the whole file's digest, which travels with the last block.
    if (m_TransferObject->isAllRead())
        request->setMD5Check(m_TransferObject->getHash());
    // Every block goes as its own bytes at its own position.
    m_Protocol->upload(
        seekPos, m_BlockSize, makeMessageUrl(m_GlobalID), request, m_UploadBuffer, true, false);
}

void CQV1::onUploadFinished(ITransferData *data)
{
    if (!m_Running || m_Aborted || !m_PutMode) {
        IGuardedEmit::deleteEvent(data);
        return;
    }
    // This answers the log line, the last step of an append. No further request follows, so its
    // code is not used.
    if (m_Verify && m_LogLineSent) {
        IGuardedEmit::deleteEvent(data);
        m_Verify = false;
        endPut();
        return;
    }
    CHostServerTransferData *host = hostData(data);
    if (!host)
        return;
    if (!checkLocalFile()) {
        IGuardedEmit::deleteEvent(host);
        return;
    }
    CHostServerTransferData *request = nextRequest(host);
    IGuardedEmit::deleteEvent(host);
    if (!request)
        return;
    // The object already stands behind the block just confirmed, so this is the position from
    // which a later run resumes.
    const quint64 seekPos = m_TransferObject->getSeekPos();
    QV_LOG_DEBUG << "seekPos: " << seekPos << m_Id;
    emit doTransferProgress(m_Id, qint64(seekPos), qint64(m_TransferObject->getSize()));
    // Also after the last block: a run interrupted before the line resumes with the check.
    recordPosition(seekPos);
    if (m_TransferObject->isAllRead() && m_TransferObject->getSize() != 0) {
        IGuardedEmit::deleteEvent(request);
        startVerification();
        return;
    }
    sendBlock(request);
}

void CQV1::startVerification()
{
    m_Verify = true;
    QV_LOG_DEBUG << "Verifiziere Upload...";
    const CTransferUrl2 url = makeMessageUrl(m_GlobalID);
    if (!url.isValid()) {
        qvPrintAssert("transferUrl.isValid()", __FILE__, __LINE__);
        failInternal(AProtocol::eBadRequest);
        return;
    }
    // One byte is enough, because the reply also carries the length of the whole file.
    m_Protocol->download(0, 1, url, false);
}

void CQV1::handleVerification(const CHostServerTransferData *reply)
{
    quint64 total = 0;
    const qint64 local = QFileInfo(m_TransferObject->getPathName()).size();
    // With 5000 bytes here and 4096 on the depot the append fails without a log line, so other
    // clients are not pointed to a message cut short.
    if (!reply->getLengthValue(total) || total != quint64(local)) {
        // Only a copy of the full length counts; the next attempt uploads it again.
        QV_LOG_WARNING << "Message upload incomplete on the depot:" << m_GlobalID << "holds"
                       << reply->getLength().left(24) << "of" << local << "bytes";
        restartUpload();
        failInternal(AProtocol::eExpectationFailed);
        return;
    }
    // Set before the login: from now on a finished upload means that the line is written, and
    // eNotFound no longer sends the file again.
    m_LogLineSent = true;
    m_Protocol->login(m_Url);
}

// Called only after the copy on the depot was found to have the full length; the line is what
// makes the message visible to other clients.
void CQV1::sendLogLine(CHostServerTransferData *request)
{
    const CTransferUrl2 url = makeLogUrl(cQV1LastPage);
    if (!url.isValid()) {
        qvPrintAssert("transferUrl.isValid()", __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(request);
        failInternal(AProtocol::eBadRequest);
        return;
    }
    QV_LOG_DEBUG << "Uploading " << m_GlobalID;
    // Seek position and length 0: appended at the end of the open page.
    QByteArray line = CQV1LogLines::makeLine(m_GlobalID.toLatin1());
    m_Protocol->upload(0, 0, url, request, line, true, false);
}

// Prepares the next attempt only: each caller ends the present run right after it.
void CQV1::restartUpload()
{
    // Progress and the stored position go back together, as they go forward together.
    emit doTransferProgress(m_Id, 0, qint64(m_TransferObject->getSize()));
    recordPosition(0);
}

void CQV1::recordPosition(quint64 position)
{
    // Without a database the upload still works, but a later run has no stored position to resume
    // from.
    if (!m_DataBase)
        return;
    // Run under the guard because the transfer itself does not depend on this record.
    qvExceptionGuard(__FUNCTION__, "updateTransferOutPosition failed.", "Unkown exception.",
        [&] { m_DataBase->updateTransferOutPosition(position, m_TransferId); });
}

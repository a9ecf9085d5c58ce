#include "CQV2.h"

#include "ATransferObject.h"
#include "CDepotFailure.h"
#include "CHostServerTransferData.h"
#include "CKeyCode.h"
#include "CNetworkSettings.h"
#include "CQV2Checksum.h"
#include "CQV2LogPage.h"
#include "CTransferObjectFiles.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <limits>
#include <new>

namespace {

const QString cQV2LastPage = QStringLiteral("last");

qint64 qv2ProgressValue(quint64 value)
{
    return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(value);
}

} // namespace

const qint64 CQV2::cMaxHeldBytes = CTransferObjectFiles::cMaxBufferedBytes;

CQV2::CQV2() = default;

CQV2::CQV2(const CQV2 &other)
    : CPrototype<CQV2, 1, ALogicalProtocol, ALogicalProtocol>(other)
{
}

CQV2::~CQV2()
{
    m_Running = false;
    m_Aborted = true;
    takeQueuedReplies();
    if (m_Protocol) {
        m_Protocol->disconnect(this);
        m_Protocol->deleteLater();
    }
    if (m_TransferObject) {
        m_TransferObject->disconnect(this);
        m_TransferObject->deleteLater();
    }
}

void CQV2::init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url,
    const QString &logCountText, const QString &globalID, quint64 blockSize, quint64 id, quint64 unused,
    CDBAPI *dbapi)
{
    Q_UNUSED(unused)
    Q_UNUSED(dbapi)
    if (m_Protocol || m_TransferObject) {
        QV_LOG_CRITICAL << "Already initialised: the protocol and object given now are not taken";
        return;
    }
    m_Protocol = protocol;
    m_TransferObject = object;
    m_Url = url;
    logCount = logCountText;
    m_GlobalID = globalID;
    m_Id = id;
    // The settings keep the block size in its range; a caller's zero would ask for whole pages.
    m_BlockSize = qBound(quint64(1), blockSize, CNetworkSettings::cMaximumBlocksize);
    if (blockSize == 0)
        m_BlockSize = CNetworkSettings::cMinimumBlocksize;
    if (m_BlockSize != blockSize)
        QV_LOG_WARNING << "Block size" << blockSize << "taken as" << m_BlockSize;
    m_StartSeekPos = object ? object->getSeekPos() : 0;

    // The message files go into the transfer object's folder: its path is that folder
    // (or a file in it).
    QString folder = object ? object->getPathName() : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !QFileInfo(folder).isDir())
        folder = QFileInfo(folder).path();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_MessageFolder = folder;

    // Null arguments are logged by the connectors; every run is refused then.
    const bool protocolConnected = connectToProtocol(this, m_Protocol);
    const bool objectConnected = connectToTransferObject(this, m_TransferObject);
    // After the relay made by connectToProtocol: the owner hears why before the run ends.
    if (protocolConnected
        && (!connect(m_Protocol, &AProtocol::doCorrectRestoreID, this, &CQV2::onCorrectRestoreID)
            || !connect(m_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
                &CQV2::onProxyAuthenticationFailed)))
        qvThrowAssert("connRes", __FILE__, __LINE__);
    if (!protocolConnected || !objectConnected)
        qvPrintAssert("connRes", __FILE__, __LINE__);
}

void CQV2::abort()
{
    m_Aborted = true;
    if (m_Protocol)
        m_Protocol->abort();
    if (!endRun())
        return;
    QV_LOG_DEBUG << "Aborted: " << m_Id;
    // The owner hears of the aborted run once, like of any other.
    if (m_PutMode)
        emit doTransferFailed(m_Id);
    else
        emit doNextTransfer(false);
}

bool CQV2::isDAV() const
{
    return m_Protocol && m_Protocol->isDAV();
}

// ---- Runs ------------------------------------------------------------------------------------

bool CQV2::beginRun(const char *what)
{
    if (m_Running) {
        QV_LOG_CRITICAL << what << "Already in Progress!";
        return false;
    }
    m_Running = true;
    if (m_Used) {
        // A read leaves the transfer object at its last message file: a second run
        // would start from nowhere. The owner makes a new protocol for each run.
        QV_LOG_CRITICAL << what << "refused: this log protocol has already served its run";
        failDamaged();
        return false;
    }
    m_Used = true;
    m_Aborted = false;
    m_Failed = false;
    m_OnLastLog = false;
    m_Recheck = false;
    m_CheckPageEnd = false;
    m_Moving = false;
    m_LoginPending = false;
    m_ReceivedTotal = 0;
    if (!m_Protocol || !m_TransferObject) {
        QV_LOG_CRITICAL << what << "refused: no protocol or no transfer object";
        failDamaged();
        return false;
    }
    return true;
}

bool CQV2::endRun()
{
    const bool wasRunning = m_Running;
    m_Running = false;
    m_LoginPending = false;
    return wasRunning;
}

void CQV2::finishRead(bool noNewData)
{
    if (endRun())
        emit doNextTransfer(noNewData);
}

void CQV2::endFailed(const std::function<void()> &report)
{
    if (!endRun())
        return;
    report();
    if (!m_PutMode)
        emit doNextTransfer(false);
}

void CQV2::failInternal(AProtocol::TInternalErrorType error)
{
    m_Failed = true;
    endFailed([this, error]() { emit doTransferFailedInternal(m_Id, error); });
}

void CQV2::failDamaged()
{
    endFailed([this]() { emit doTransferFailed(m_Id); });
}

void CQV2::failTimeOut()
{
    endFailed([this]() { emit doTimeOut(m_Id); });
}

bool CQV2::acceptsReply(ITransferData *data, bool awaited, const char *kind)
{
    if (!data) {
        QV_LOG_CRITICAL << "Error: no transferData" << m_Id;
        failDamaged();
        return false;
    }
    if (!m_Running || m_Aborted || m_Failed || !awaited) {
        if (m_Running && !m_Aborted && !m_Failed)
            QV_LOG_CRITICAL << kind << "reply while none is awaited: dropped";
        IGuardedEmit::deleteEvent(data);
        return false;
    }
    return true;
}

CHostServerTransferData *CQV2::hostData(ITransferData *data)
{
    auto *host = dynamic_cast<CHostServerTransferData *>(data);
    if (data->getType() == ITransferData::eHostServer && host)
        return host;
    QV_LOG_CRITICAL << "Invalid Transferdata-Type!" << int(data->getType());
    return nullptr;
}

// ---- Reading ---------------------------------------------------------------------------------

void CQV2::getLog()
{
    m_PutMode = false;
    if (!beginRun("getLog"))
        return;
    if (m_MessageFolder.isEmpty()) {
        QV_LOG_CRITICAL << "getLog refused: the transfer object names no folder for the messages";
        failDamaged();
        return;
    }
    m_StartSeekPos = m_TransferObject->getSeekPos();
    if (m_StartSeekPos > cMaxLogOffset) {
        QV_LOG_CRITICAL << "getLog refused: log position" << m_StartSeekPos << "is beyond any page";
        failDamaged();
        return;
    }
    m_TransferURL = makeLogUrl(logCount);
    if (!m_TransferURL.isValid()) {
        qvPrintAssert("m_TransferURL.isValid()", __FILE__, __LINE__);
        failDamaged();
        return;
    }
    requestBlock();
}

quint64 CQV2::heldBytes() const
{
    QByteArray held;
    m_TransferObject->getBuffer(0, held);
    return quint64(held.size());
}

void CQV2::setReadLimit(quint64 bytes)
{
    m_ReadLimit = qBound(quint64(1), bytes, quint64(cMaxHeldBytes));
}

void CQV2::requestBlock()
{
    const quint64 held = heldBytes();
    const quint64 room = m_ReadLimit > held ? m_ReadLimit - held : 0;
    if (room == 0) {
        // As much as one read may hold: what is there is reported, the next poll goes on.
        QV_LOG_DEBUG << "Read limit of" << m_ReadLimit << "bytes reached at"
                     << m_TransferObject->getSeekPos();
        if (m_OnLastLog)
            onShortReadOfLastLog();
        else
            parseAndEnd(false, true);
        return;
    }
    downloadFrom(m_TransferObject->getSeekPos(), qMin(m_BlockSize, room));
}

void CQV2::downloadFrom(quint64 seekPos, quint64 length)
{
    m_RequestedLength = length;
    m_RequestedFrom = seekPos;
    m_Protocol->download(seekPos, length, m_TransferURL, false);
}

bool CQV2::pageEndReached() const
{
    return m_ReadEnd >= m_PageTotal;
}

void CQV2::onFinished(ITransferData *data)
{
    if (!acceptsReply(data, !m_PutMode && !m_LoginPending && !m_Moving, "Download"))
        return;
    CHostServerTransferData *host = hostData(data);
    if (!host) {
        IGuardedEmit::deleteEvent(data);
        failDamaged();
        return;
    }
    QByteArray body = host->getData();
    quint64 total = 0;
    const bool ok = host->getLengthValue(total);
    IGuardedEmit::deleteEvent(data);
    if (!ok) {
        const CDepotLine told(m_Url.getRequestUrl(), "log length");
        QV_LOG(told.level()) << "Log reply of" << m_Url.toLogString() << "without a usable length: refused"
                             << told.more();
        failDamaged();
        return;
    }
    const quint64 length = quint64(body.size());
    // A read begins where an entry does: its first block is judged by what stands there.
    if (CQV2LogPage::isNotThePage(body, m_RequestedFrom, m_RequestedFrom == m_StartSeekPos, total)) {
        // Nothing of it is taken as log bytes: the page stays where it is, nothing is counted as
        // damaged, and the read ends as one that met the network's page.
        const CDepotLine told(m_Url.getRequestUrl(), "page of its own");
        QV_LOG(told.level()) << "Log reply of" << m_Url.toLogString() << "at" << m_RequestedFrom << "is"
                             << length << "bytes of no log page (a length of" << total
                             << "): the network answers in its place" << told.more();
        CDepotFailure::noteCause(
            m_TransferURL.getRequestUrl(), CDepotFailure(CDepotFailure::ePageOfItsOwn, 200));
        failInternal(AProtocol::eRedirectedToUnknownWebsite);
        return;
    }
    if (length > m_RequestedLength) {
        const CDepotLine told(m_Url.getRequestUrl(), "log bytes");
        QV_LOG(told.level()) << "Server sent" << length << "log bytes where" << m_RequestedLength
                             << "were asked for" << told.more();
        failDamaged();
        return;
    }
    if (m_Recheck) {
        // The numbered page is there after all: its bytes replace those of "last.log".
        m_TransferObject->reset();
        m_Recheck = false;
    }
    if (length > 0 && !m_TransferObject->addToBuffer(body)) {
        failInternal(AProtocol::eWritingDestination);
        return;
    }
    // An empty reply after full blocks ends the read like a short one: the blocks held
    // are the end of the page and must be parsed, not dropped.
    const bool endOfHeldBytes = length == 0 && heldBytes() > 0;

    if (length > 0 && length == m_RequestedLength) {
        m_ReceivedTotal += length;
        emit doTransferProgress(m_Id, qv2ProgressValue(m_ReceivedTotal), qv2ProgressValue(total));
        requestBlock();
        return;
    }
    if (length > 0 || endOfHeldBytes) {
        m_ReceivedTotal += length;
        emit doTransferProgress(m_Id, qv2ProgressValue(m_ReceivedTotal), qv2ProgressValue(total));
        m_ReceivedTotal = 0;
        if (m_OnLastLog) {
            onShortReadOfLastLog();
            return;
        }
        m_PageTotal = total;
        m_ReadEnd = m_TransferObject->getSeekPos();
        m_CheckPageEnd = true;
        parseAndEnd(true, true);
        return;
    }
    if (!m_OnLastLog) {
        // A numbered page that yields nothing more is complete, unless the server itself
        // says there is more: then its reply was cut, and the page stays.
        m_PageTotal = total;
        m_ReadEnd = m_TransferObject->getSeekPos();
        if (!pageEndReached()) {
            const CDepotLine told(m_Url.getRequestUrl(), "empty reply");
            QV_LOG(told.level()) << "Empty reply at" << m_ReadEnd << "of a page of" << total << "bytes"
                                 << told.more();
            failDamaged();
            return;
        }
        emit doChangeLogPage(m_Id);
    }
    finishRead(true);
}

void CQV2::onShortReadOfLastLog()
{
    m_TransferURL = makeLogUrl(logCount);
    if (!m_TransferURL.isValid()) {
        qvPrintAssert("m_TransferURL.isValid()", __FILE__, __LINE__);
        failDamaged();
        return;
    }
    m_Protocol->resetRedirect();
    // Keeps the bytes of "last.log": they are the page's own if the numbered page is still missing.
    m_TransferObject->init(m_StartSeekPos, m_TransferObject->getPathName(), 0);
    m_OnLastLog = false;
    m_Recheck = true;
    downloadFrom(m_StartSeekPos, qMin(m_BlockSize, m_ReadLimit));
}

void CQV2::parseAndEnd(bool checkPageEnd, bool reportFinished)
{
    QByteArray page;
    m_TransferObject->getBuffer(0, page);
    m_CheckPageEnd = checkPageEnd;
    const bool complete = processQV2Log(page);
    if (complete && checkPageEnd && m_Running) {
        if (pageEndReached())
            emit doChangeLogPage(m_Id);
        else
            QV_LOG_DEBUG << "Reply ended at" << m_ReadEnd << "before the page's end at" << m_PageTotal
                         << ": the next poll goes on";
    }
    m_CheckPageEnd = false;
    if (!m_Running)
        return;
    if (reportFinished)
        emit doTransferFinished(m_Id);
    finishRead(false);
}

bool CQV2::processQV2Log(const QByteArray &page)
{
    const CQV2LogPage::Result result = CQV2LogPage::parse(page);
    const quint32 id = quint32(m_Id & 0xFFFFFFFFu);
    if (result.damagedFraming > 0) {
        const CDepotLine told(m_Url.getRequestUrl(), "log framing");
        QV_LOG(told.level()) << "Damaged Message, wrong Start/End-Sequenz: " << result.firstDamage << "in"
                             << m_Url.toLogString() << "(" << result.damagedFraming << "places )"
                             << told.more();
    }
    for (const CQV2LogPage::Item &item : result.items) {
        // An abort or a failed write ends the run: the rest stays for the next poll.
        if (m_Aborted || (m_Running && m_Failed))
            return false;
        switch (item.kind) {
        case CQV2LogPage::eMessage: {
            if (m_IdsOnly) {
                emit doNewMessage(id, QString(), item.consumed, item.id);
                emit doTransferFinished(m_Id);
                break;
            }
            m_TransferObject->reset();
            const QString name = QString::fromLatin1(item.id);
            const QString marker = name + QStringLiteral("_uploaded");
            if (QFileInfo::exists(m_MessageFolder + marker)) {
                emit doNewMessage(id, marker, item.consumed, item.id);
            } else {
                QByteArray message = page.mid(item.messageOffset, item.messageLength);
                m_TransferObject->init(0, m_MessageFolder + name, 0);
                // On disk with its name before it is reported: the poller records it and reads
                // the log past it.
                if (!m_TransferObject->addToBuffer(message) || !m_TransferObject->flush()
                    || !CDiskFlush::file(m_MessageFolder + name) || !CDiskFlush::folder(m_MessageFolder)) {
                    // Never reported without its file: the position stays before the entry. A
                    // message that finds no room is the local disk's state, not the depot's: told
                    // as a full disk, and the poll goes on once there is room.
                    const qint64 needed = qMax<qint64>(message.size(), 1);
                    if (CDiskFull::failedForWantOfRoom(
                            m_MessageFolder, CTransferObjectFiles::lastWriteError(), needed))
                        CDiskFull::instance()->report(CDiskFull::eMessages, m_MessageFolder, needed);
                    else
                        QV_LOG_WARNING << "Message" << name << "not written: the read stops before it";
                    failInternal(AProtocol::eWritingDestination);
                    return false;
                }
                CDiskFull::instance()->wrote(CDiskFull::eMessages, qMax<qint64>(message.size(), 1));
                emit doNewMessage(id, name, item.consumed, item.id);
            }
            emit doTransferFinished(m_Id);
            break;
        }
        case CQV2LogPage::eBadChecksum:
        case CQV2LogPage::eBadId:
            // Logged by the parser; reported without a file as damaged, to be read again before
            // the reader passes it by its own length.
            emit doNewMessage(id, QString(), item.consumed, QByteArray(cDamagedEntryID));
            emit doTransferFinished(m_Id);
            break;
        case CQV2LogPage::eRepeated:
            if (!m_IdsOnly) {
                // A later copy of an id already reported in this read: its writer sent it again,
                // and the earlier copy may be one the reader gives up (its package damaged). The
                // read ends before it, so the next one starts at it and the copy is judged by what
                // was recorded, as had it come in a read of its own.
                QV_LOG_DEBUG << "Retry ... a later copy of" << item.id;
                emit doTransferFinished(m_Id);
                return false;
            }
            // Logged by the parser; skipped by its own length, reported without a file.
            emit doNewMessage(id, QString(), item.consumed, QByteArray());
            emit doTransferFinished(m_Id);
            break;
        case CQV2LogPage::eSkipped:
            if (item.entryStart) {
                // An entry cut or with a length that lies: its package is lost as surely as one
                // with a wrong checksum, so it goes the same road (read again, passed, told once).
                emit doNewMessage(id, QString(), item.consumed, QByteArray(cDamagedEntryID));
                emit doTransferFinished(m_Id);
                break;
            }
            QV_LOG_DEBUG << "Skipped" << item.consumed << "damaged bytes";
            emit doNewMessage(id, QString(), item.consumed, QByteArray());
            break;
        }
        // A look at one entry: what lies behind it is the space's own read's.
        if (m_FirstEntryOnly)
            return false;
    }
    if (result.complete)
        return true;
    if (m_CheckPageEnd && pageEndReached()) {
        // A closed page never continues on the next one: its cut tail is abandoned.
        QV_LOG_DEBUG << "Changing Page ...";
        emit doChangeLogPage(m_Id);
    } else {
        QV_LOG_DEBUG << "Retry ...";
        emit doTransferFinished(m_Id);
    }
    return false;
}

void CQV2::onInternalError(AProtocol::TInternalErrorType error)
{
    if (!m_Running || m_Aborted || m_Failed)
        return;
    // A missing page matters only to a read's download; anything else ends the run.
    if (error != AProtocol::eNotFound || m_PutMode || m_LoginPending) {
        failInternal(error);
        return;
    }
    onNotFound();
}

void CQV2::onNotFound()
{
    if (m_Moving) {
        // The move's source or target is gone: another client closed the page.
        m_Moving = false;
        parseAndEnd(false, false);
        return;
    }
    if (!m_OnLastLog && !m_Recheck) {
        // The numbered page does not exist yet, so it is still the open page.
        m_OnLastLog = true;
        m_TransferURL = makeLogUrl(cQV2LastPage);
        if (!m_TransferURL.isValid()) {
            qvPrintAssert("m_TransferURL.isValid()", __FILE__, __LINE__);
            failDamaged();
            return;
        }
        m_Protocol->resetRedirect();
        requestBlock();
        return;
    }
    const quint64 position = m_TransferObject->getSeekPos();
    QV_LOG_DEBUG << "Vergleiche Offset " << position;
    if (position > cClosePageAbove && logCount != cQV2LastPage) {
        m_LoginPending = true;
        m_Protocol->login(m_Url);
        return;
    }
    if (m_OnLastLog) {
        finishRead(false);
        return;
    }
    QByteArray page;
    m_TransferObject->getBuffer(0, page);
    if (page.size() > 3)
        QV_LOG_DEBUG << qPrintable(
            QStringLiteral("\"%1\"").arg(QString::fromLatin1(page.left(4).toHex().toUpper())));
    parseAndEnd(false, false);
}

void CQV2::onMoveFinished()
{
    if (!m_Running || !m_Moving)
        return;
    m_Moving = false;
    parseAndEnd(false, true);
}

// ---- Appending and closing the page -------------------------------------------------------

void CQV2::putLog()
{
    m_PutMode = true;
    if (!beginRun("putLog"))
        return;
    // Readers refuse an entry whose id is not of the protocol's form: such an append would be lost.
    if (!CQV2LogPage::isValidId(m_GlobalID.toLatin1() + 'M')) {
        QV_LOG_CRITICAL << "putLog refused: the global id" << m_GlobalID << "is not of the protocol's form";
        failDamaged();
        return;
    }
    if (!QFileInfo(m_TransferObject->getPathName()).isFile()) {
        QV_LOG_WARNING << "Could not open " << m_TransferObject->getPathName();
        failInternal(AProtocol::eReadingSource);
        return;
    }
    m_LoginPending = true;
    m_Protocol->login(m_Url);
}

void CQV2::onLoginSuccessful(ITransferData *data)
{
    if (!acceptsReply(data, m_LoginPending, "Login"))
        return;
    m_LoginPending = false;
    CHostServerTransferData *host = hostData(data);
    if (!host) {
        IGuardedEmit::deleteEvent(data);
        failDamaged();
        return;
    }
    QByteArray keyCode;
    const bool computed = CKeyCode::compute(host->getKeyCode(), m_Url.getPassword(), keyCode);
    const QByteArray session = host->getSession();
    IGuardedEmit::deleteEvent(data);
    if (!computed) {
        QV_LOG_WARNING << "next code from" << m_Url.toLogString()
                       << "gives no key code (no depot password, or a shorter next code)";
        failDamaged();
        return;
    }
    auto *request = new (std::nothrow) CHostServerTransferData;
    if (!request) {
        QV_LOG_CRITICAL << "out of memory for the request after the login";
        failDamaged();
        return;
    }
    request->setSession(session);
    request->setKeyCode(keyCode);
    if (m_PutMode)
        appendEntry(request);
    else
        closePage(request);
}

void CQV2::appendEntry(CHostServerTransferData *request)
{
    // Opening the source would create a missing file, and an empty entry would go up.
    if (!QFileInfo(m_TransferObject->getPathName()).isFile()) {
        QV_LOG_WARNING << "Could not open " << m_TransferObject->getPathName();
        IGuardedEmit::deleteEvent(request);
        failInternal(AProtocol::eReadingSource);
        return;
    }
    // A source that cannot be opened reports itself (onErrorReadingSource).
    const QSharedPointer<QIODevice> source = m_TransferObject->getSource();
    if (!source) {
        IGuardedEmit::deleteEvent(request);
        failInternal(AProtocol::eReadingSource);
        return;
    }
    const qint64 size = source->size();
    if (size < 0 || size > CQV2LogPage::cMaxMessageLength) {
        QV_LOG_CRITICAL << "Message" << m_TransferObject->getPathName() << "of" << size
                        << "bytes is larger than a log entry may be";
        IGuardedEmit::deleteEvent(request);
        failInternal(AProtocol::eReadingSource);
        return;
    }
    const QByteArray message = source->readAll();
    if (message.size() != size) {
        QV_LOG_WARNING << "Could not read " << m_TransferObject->getPathName();
        IGuardedEmit::deleteEvent(request);
        failInternal(AProtocol::eReadingSource);
        return;
    }
    QV_LOG_DEBUG << "Message length" << message.size() << "GlobalID" << m_GlobalID;
    const QFileInfo fileInfo(m_TransferObject->getPathName());
    if (!fileInfo.exists())
        qvPrintAssert("fileInfo.exists()", __FILE__, __LINE__);
    if (fileInfo.fileName() != m_GlobalID)
        qvPrintAssert("(QString(\"%1\").arg(fileInfo.fileName()) == m_GlobalID)", __FILE__, __LINE__);

    const QByteArray id = m_GlobalID.toLatin1() + 'M';
    QByteArray entry = CQV2LogPage::makeEntry(id, message);
    QV_LOG_DEBUG << "Checksum" << CQV2Checksum::entryChecksum(id, message);
    QV_LOG_DEBUG << "Size" << message.size() << "entry" << entry.size();

    m_TransferURL = makeLogUrl(cQV2LastPage);
    if (!m_TransferURL.isValid()) {
        qvPrintAssert("m_TransferURL.isValid()", __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(request);
        failDamaged();
        return;
    }
    // Seek position 0 and length 0: the server appends at the end of "last.log".
    m_Protocol->upload(0, 0, m_TransferURL, request, entry, true, false);
}

void CQV2::closePage(CHostServerTransferData *request)
{
    m_TransferURL = makeLogUrl(cQV2LastPage);
    const CTransferUrl2 targetUrl = makeLogUrl(logCount);
    if (!m_TransferURL.isValid() || !targetUrl.isValid()) {
        qvPrintAssert(
            m_TransferURL.isValid() ? "targetUrl.isValid()" : "m_TransferURL.isValid()", __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(request);
        failDamaged();
        return;
    }
    m_Moving = true;
    m_Protocol->move(m_TransferURL, targetUrl, false, false, request);
}

void CQV2::onUploadFinished(ITransferData *data)
{
    IGuardedEmit::deleteEvent(data);
    if (!m_Running || !m_PutMode || m_Aborted)
        return;
    if (endRun())
        emit doTransferFinished(m_Id);
}

// ---- Other reports ---------------------------------------------------------------------------

void CQV2::onTimeOut()
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << "Time Out: " << m_Id;
    // The protocol only reports its time-out: the request is given up here, so that no late
    // reply follows the outcome.
    if (m_Protocol)
        m_Protocol->abort();
    failTimeOut();
}

void CQV2::onProxyAuthenticationFailed()
{
    if (!m_Running || m_Aborted)
        return;
    // The protocol reports nothing else for this request: the run ends here.
    QV_LOG_DEBUG << "Proxy authentication failed: " << m_Id;
    failDamaged();
}

void CQV2::onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    if (!m_Running || m_Aborted)
        return;
    if (restoreID == 0 || restoreID > quint64(std::numeric_limits<qint64>::max()) || logNumber > cMaxLogNumber
        || logPosition > cMaxLogOffset) {
        QV_LOG_WARNING << "Restore correction out of range, refused:" << restoreID << logNumber
                       << logPosition;
        failInternal(AProtocol::eDisabledToRestore);
        return;
    }
    if (!endRun())
        return;
    emit doCorrectRestoreID(m_Id, restoreID, logNumber, logPosition);
    if (m_PutMode)
        return;
    // The transfers pass the correction on through the event loop: the end of the poll
    // follows it the same way, so that the owner hears of the correction first.
    QMetaObject::invokeMethod(
        this, [this]() { emit doNextTransfer(false); }, Qt::QueuedConnection);
}

void CQV2::onErrorReadingSource()
{
    objectFailed("Upload failed reading Source: ", AProtocol::eReadingSource);
}

void CQV2::onErrorWritingDestination()
{
    objectFailed("Download failed writing Destination: ", AProtocol::eWritingDestination);
}

void CQV2::onWaitForSlot()
{
    objectFailed("Wait for slot: ", AProtocol::eMessageWaitForSlot);
}

void CQV2::onDamaged()
{
    objectFailed("Damaged: ", AProtocol::eUnknownError, true);
}

void CQV2::objectFailed(const char *text, AProtocol::TInternalErrorType error, bool damaged)
{
    if (!m_Running || m_Aborted)
        return;
    QV_LOG_DEBUG << text << m_Id;
    if (damaged)
        failDamaged();
    else
        failInternal(error);
}

// ---- Helpers ---------------------------------------------------------------------------------

bool CQV2::isValidLogCount(const QString &text)
{
    if (text == cQV2LastPage)
        return true;
    static const QRegularExpression number(QStringLiteral("^(0|[1-9][0-9]{0,8})$"));
    return number.match(text).hasMatch();
}

CTransferUrl2 CQV2::makeLogUrl(const QString &text) const
{
    if (text.isEmpty()) {
        qvPrintAssert("!logCount.isEmpty()", __FILE__, __LINE__);
        return CTransferUrl2();
    }
    if (!isValidLogCount(text)) {
        QV_LOG_CRITICAL << "Not a log page:" << text.left(64);
        return CTransferUrl2();
    }
    CTransferUrl2 url(m_Url);
    QString path = url.getPathText();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("protolog/%1.log").arg(text));
    return url;
}

int CQV2::hashArray(int seed, const QByteArray &data, int index, int count)
{
    return int(CQV2Checksum::hashArray(quint32(seed), data, index, count));
}

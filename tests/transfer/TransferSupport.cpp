/*
 * Replaces the network with an in-memory depot, so that transfers can be driven through an event
 * loop without a server. A request is logged in the depot first, which also picks the fault
 * planned for it; the protocol then reads or changes the stored objects and queues its answer as a
 * signal on a zero timer. Because of that timer nothing is reported until events are processed,
 * and an abort in between silences the answer. The depot is shared through a static pointer, so
 * install() must come before any request. The outcome recorder and the helpers at the end turn the
 * signals into lists a test can compare.
 */
#include "TransferSupport.h"

#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CQV2Checksum.h"
#include "misc/CPrototypeFactory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <new>

// ---- Depot ---------------------------------------------------------------------------------

QString CFakeDepot::faultName(EFault fault)
{
    switch (fault) {
    case eNoFault:
        return QStringLiteral("none");
    case eStall:
        return QStringLiteral("stall");
    case eTimeOut:
        return QStringLiteral("time-out");
    case eInternalError:
        return QStringLiteral("internal error");
    case eShortBody:
        return QStringLiteral("short body");
    case eLongBody:
        return QStringLiteral("long body");
    case eBadLength:
        return QStringLiteral("bad length");
    case eHugeTotal:
        return QStringLiteral("huge total");
    case eReplyDroppedAfterWrite:
        return QStringLiteral("reply dropped after the write");
    case eNotFound:
        return QStringLiteral("not found");
    case eRangeNotSatisfiable:
        return QStringLiteral("range not satisfiable");
    case eProxyLogin:
        return QStringLiteral("a proxy asks for a login");
    }
    return QString();
}

// Appending before the lookup makes the numbering start at 1: a fault stored under key 2 hits the
// second request. Requests that fail are counted too, so a retry has a number of its own.
CFakeDepot::EFault CFakeDepot::beginRequest(const QString &line)
{
    m_Requests.append(line);
    return m_Faults.value(m_Requests.size(), eNoFault);
}

// Issuing a code replaces the expected key code, so a key derived from an earlier reply stops
// working. The MD5 result has 16 bytes, and keyCodeByRule() indexes it by password position, so
// the decoded password may have at most 16 bytes.
QByteArray CFakeDepot::issueNextCode(const QString &passwordHex)
{
    ++m_NextCodeCount;
    // Deterministic, different for every reply, and as long as the password.
    const QByteArray seed = QByteArray::number(m_NextCodeCount) + "next-code";
    QByteArray next = QCryptographicHash::hash(seed, QCryptographicHash::Md5);
    m_ExpectedKeyCode = keyCodeByRule(next, passwordHex);
    return next;
}

// Until a first code has been issued the expected key is empty; the middle test refuses an empty
// key in that state instead of matching it.
bool CFakeDepot::checkKeyCode(const QByteArray &session, const QByteArray &keyCode) const
{
    return session == this->session() && !m_ExpectedKeyCode.isEmpty() && keyCode == m_ExpectedKeyCode;
}

// XORs code and password byte by byte and returns the MD5 of the result as 32 uppercase hex
// characters. The client must use the same rule and the same letter case, since the comparison is
// exact.
QByteArray CFakeDepot::keyCodeByRule(const QByteArray &nextCode, const QString &passwordHex)
{
    const QByteArray password = QByteArray::fromHex(passwordHex.toLatin1());
    QByteArray k(password.size(), '\0');
    for (int i = 0; i < password.size(); ++i) {
        const unsigned char x
            = static_cast<unsigned char>(nextCode.at(i)) ^ static_cast<unsigned char>(password.at(i));
        // No byte of the hashed key may be zero: 0x5A ^ 0x0F gives 0x55 and is kept, while 0x5A ^
        // 0x5A gives 0 and becomes 1.
        k[i] = char(x == 0 ? 1 : x);
    }
    return QCryptographicHash::hash(k, QCryptographicHash::Md5).toHex().toUpper();
}

// ---- Protocol ------------------------------------------------------------------------------

IGuardedEmit *CFakeWebDAVData::copyEvent()
{
    return new (std::nothrow) CFakeWebDAVData(*this);
}

CFakeProtocol::CFakeProtocol(const CFakeProtocol &other)
    : CPrototype<CFakeProtocol, 0, AProtocol, AProtocol>(other)
{
}

// Takes over prototype id 0, removing whatever is registered there, so it can be called again with
// another depot. The depot is only borrowed and must outlive its use, up to uninstall().
void CFakeProtocol::install(CFakeDepot *depot)
{
    s_Depot = depot;
    auto *factory = CPrototypeFactory<AProtocol, false>::instance();
    if (factory->hasPrototype(0))
        factory->unregisterPrototype(0);
    factory->add<CFakeProtocol>();
}

// Registers CHttp under id 0 again. Fake protocols that still exist must not start requests
// afterwards, because the request methods use the depot pointer without a check.
void CFakeProtocol::uninstall()
{
    auto *factory = CPrototypeFactory<AProtocol, false>::instance();
    if (factory->hasPrototype(0))
        factory->unregisterPrototype(0);
    factory->add<CHttp>();
    s_Depot = nullptr;
}

// Queues a reply that carries no data. The generation is captured now and compared when the timer
// fires: queued under 3, the reply is dropped if abort() has since moved the counter to 4.
void CFakeProtocol::later(std::function<void()> reply)
{
    const quint64 generation = m_Generation;
    QPointer<CFakeProtocol> self(this);
    QTimer::singleShot(0, this, [self, generation, reply]() {
        if (self && self->m_Generation == generation)
            reply();
    });
}

// Same generation rule as later(), but for a reply with a data object, which the caller hands over
// and must not use again. A stale reply has to delete that object, not just skip the signal.
void CFakeProtocol::deliver(
    ITransferData *data, const char *signature, void (AProtocol::*signal)(ITransferData *))
{
    const quint64 generation = m_Generation;
    QPointer<CFakeProtocol> self(this);
    QTimer::singleShot(0, this, [self, generation, data, signature, signal]() {
        if (!self || self->m_Generation != generation) {
            // An aborted request reports nothing; its reply is let go.
            IGuardedEmit::deleteEvent(data);
            return;
        }
        self->emitTransferData(data, signature, [&](ITransferData *copy) { (self.data()->*signal)(copy); });
    });
}

// Handles the faults that replace the whole answer. True means the request is over and the caller
// must return, after releasing any request data it still holds. Faults that alter a body, a length
// or the moment of failure return false and are left to the caller.
bool CFakeProtocol::faulted(CFakeDepot::EFault fault)
{
    switch (fault) {
    // Nothing is queued, so the request stays open until the client gives up on it.
    case CFakeDepot::eStall:
        return true;
    case CFakeDepot::eTimeOut:
        later([this]() { emit doTimeOut(); });
        return true;
    case CFakeDepot::eInternalError:
        later([this]() { emit doInternalError(eInternalServerError); });
        return true;
    case CFakeDepot::eNotFound:
        later([this]() { emit doInternalError(eNotFound); });
        return true;
    case CFakeDepot::eRangeNotSatisfiable:
        later([this]() { emit doInternalError(eRequestRangeNotSatisfiable); });
        return true;
    case CFakeDepot::eProxyLogin:
        later([this]() { emit doProxyAuthenticationFailed(); });
        return true;
    default:
        return false;
    }
}

// Has a side effect: every call moves the key chain on by one step. Call it only for a reply that
// is really going out, or the client will hold a key the depot no longer expects. The reply
// carries the raw code; the client's next request must carry the key derived from it.
CHostServerTransferData *CFakeProtocol::newReply(const CTransferUrl2 &url)
{
    auto *reply = new CHostServerTransferData;
    reply->setSession(s_Depot->session());
    reply->setKeyCode(s_Depot->issueNextCode(url.getPassword()));
    return reply;
}

// Consumes the data whether or not it is accepted, so callers must read what they need beforehand.
// Null or data of another type is refused. On refusal the error is already queued and the caller
// just returns.
bool CFakeProtocol::acceptRequestData(ITransferData *data)
{
    auto *request = dynamic_cast<CHostServerTransferData *>(data);
    const bool accepted = request && s_Depot->checkKeyCode(request->getSession(), request->getKeyCode());
    IGuardedEmit::deleteEvent(data);
    if (!accepted)
        later([this]() { emit doInternalError(eAuthenticationFailed); });
    return accepted;
}

void CFakeProtocol::login(const CTransferUrl2 &url)
{
    if (faulted(s_Depot->beginRequest(QStringLiteral("login"))))
        return;
    if (s_Depot->isDav()) {
        // The WebDAV protocol has no session: its login is a check of the depot.
        deliver(
            new CFakeWebDAVData, SIGNAL(doLoginSuccessful(ITransferData *)), &AProtocol::doLoginSuccessful);
        return;
    }
    deliver(newReply(url), SIGNAL(doLoginSuccessful(ITransferData *)), &AProtocol::doLoginSuccessful);
}

void CFakeProtocol::upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
    QByteArray &body, bool, bool)
{
    const CFakeDepot::EFault fault
        = s_Depot->beginRequest(QStringLiteral("upload %1 %2 %3").arg(seekPos).arg(length).arg(body.size()));
    auto *request = dynamic_cast<CHostServerTransferData *>(data);
    // Read here because acceptRequestData() deletes the request.
    const QByteArray digest = request ? request->getMD5Check() : QByteArray();
    if (faulted(fault)) {
        IGuardedEmit::deleteEvent(data);
        return;
    }
    if (!acceptRequestData(data))
        return;
    QByteArray &stored = s_Depot->objectRef(url.getPathText());
    // A block may overwrite or append but not leave a gap: with 100 bytes stored, positions 0 to
    // 100 are accepted and 101 is refused.
    if (quint64(stored.size()) < seekPos) {
        later([this]() { emit doInternalError(eRequestRangeNotSatisfiable); });
        return;
    }
    // The body faults work on a copy, so the caller's buffer stays intact for a retry.
    QByteArray kept = body;
    if (fault == CFakeDepot::eShortBody)
        kept.chop(1);
    else if (fault == CFakeDepot::eLongBody)
        kept.append('#');
    // Everything from seekPos on is cut off before the block is added. Sending the same block
    // twice is therefore harmless: 10 bytes at position 20 leave 30 bytes both times.
    stored = stored.left(int(seekPos)) + kept;
    // The digest of the whole object travels with the last block; a different one is refused.
    if (!digest.isEmpty() && fault == CFakeDepot::eNoFault
        && digest != QCryptographicHash::hash(stored, QCryptographicHash::Md5)) {
        // The block has already been written at this point; the refusal does not take it back.
        later([this]() { emit doInternalError(eExpectationFailed); });
        return;
    }
    // The data is stored but no new code is issued, so a retry with the same key code is still
    // accepted.
    if (fault == CFakeDepot::eReplyDroppedAfterWrite) {
        later([this]() { emit doTimeOut(); });
        return;
    }
    deliver(newReply(url), SIGNAL(doUploadComplete(ITransferData *)), &AProtocol::doUploadComplete);
}

// Stores the source as the whole object, replacing what was there; seekPos and length only reach
// the log. The request data is not checked, so it is released at once. A null source stores an
// empty object.
void CFakeProtocol::upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
    QSharedPointer<QIODevice> source, bool, bool)
{
    IGuardedEmit::deleteEvent(data);
    const CFakeDepot::EFault fault
        = s_Depot->beginRequest(QStringLiteral("stream %1 %2").arg(seekPos).arg(length));
    if (faulted(fault))
        return;
    QByteArray content = source ? source->readAll() : QByteArray();
    if (fault == CFakeDepot::eShortBody)
        content.chop(1);
    else if (fault == CFakeDepot::eLongBody)
        content.append('#');
    s_Depot->setObject(url.getPathText(), content);
    if (fault == CFakeDepot::eReplyDroppedAfterWrite) {
        later([this]() { emit doTimeOut(); });
        return;
    }
    later([this]() { emit doUploadAllComplete(); });
}

void CFakeProtocol::download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange)
{
    const CFakeDepot::EFault fault = s_Depot->beginRequest(
        QStringLiteral("download %1 %2%3").arg(seekPos).arg(maxLength).arg(plainRange ? " plain" : ""));
    if (faulted(fault))
        return;
    const QString path = url.getPathText();
    if (!s_Depot->hasObject(path)) {
        later([this]() { emit doInternalError(eNotFound); });
        return;
    }
    const QByteArray stored = s_Depot->object(path);
    // Without range support the requested position is ignored and the whole object is sent from
    // byte 0.
    const quint64 from = s_Depot->noRangeRequests() ? 0 : seekPos;
    if (from > quint64(stored.size())) {
        later([this]() { emit doInternalError(eRequestRangeNotSatisfiable); });
        return;
    }
    // A maxLength of 0 means up to the end. For 10 stored bytes, position 4 and maxLength 3 give
    // bytes 4 to 6; position 10 gives an empty body, not an error.
    QByteArray body
        = stored.mid(int(from), maxLength == 0 || s_Depot->noRangeRequests() ? -1 : int(maxLength));
    // This is the size of the whole object, not of the part sent, so it stays 10 in that example.
    QByteArray length = QByteArray::number(stored.size());
    if (fault == CFakeDepot::eShortBody && !body.isEmpty())
        body.chop(1);
    else if (fault == CFakeDepot::eLongBody)
        body.append("###");
    else if (fault == CFakeDepot::eBadLength)
        length = QByteArrayLiteral("12x4");
    else if (fault == CFakeDepot::eHugeTotal)
        length = QByteArray::number(quint64(stored.size()) + (quint64(1) << 40));
    ITransferData *reply = nullptr;
    if (s_Depot->isDav()) {
        auto *dav = new CFakeWebDAVData;
        dav->m_Body = body;
        dav->m_Length = length;
        reply = dav;
    } else {
        auto *own = new CHostServerTransferData;
        own->setData(body);
        own->setLength(length);
        reply = own;
    }
    if (fault == CFakeDepot::eReplyDroppedAfterWrite) {
        // The reply is never delivered, so it has to be released here.
        IGuardedEmit::deleteEvent(reply);
        later([this]() { emit doTimeOut(); });
        return;
    }
    deliver(reply, SIGNAL(doDownloadComplete(ITransferData *)), &AProtocol::doDownloadComplete);
}

void CFakeProtocol::del(const CTransferUrl2 &url, ITransferData *data)
{
    const CFakeDepot::EFault fault = s_Depot->beginRequest(QStringLiteral("delete"));
    if (faulted(fault)) {
        IGuardedEmit::deleteEvent(data);
        return;
    }
    // Both branches release the data, but only the non-DAV one checks the key. Success issues no
    // new code, so the expected key code stays as it was.
    if (s_Depot->isDav())
        IGuardedEmit::deleteEvent(data);
    else if (!acceptRequestData(data))
        return;
    const QString path = url.getPathText();
    if (!s_Depot->hasObject(path)) {
        later([this]() { emit doInternalError(eNotFound); });
        return;
    }
    s_Depot->removeObject(path);
    // The object is already gone, so a repeated delete is answered with "not found".
    if (fault == CFakeDepot::eReplyDroppedAfterWrite) {
        later([this]() { emit doTimeOut(); });
        return;
    }
    later([this]() { emit doDeleted(); });
}

void CFakeProtocol::fileExists(const CTransferUrl2 &url)
{
    const CFakeDepot::EFault fault = s_Depot->beginRequest(QStringLiteral("exists"));
    if (faulted(fault))
        return;
    const QString path = url.getPathText();
    const bool exists = s_Depot->hasObject(path);
    qint64 size = exists ? s_Depot->object(path).size() : 0;
    // Reports one byte too few; for a missing object the size becomes -1.
    if (fault == CFakeDepot::eShortBody)
        --size;
    later([this, exists, size]() { emit doFileExists(exists, size); });
}

// Raising the generation invalidates every reply still queued. No signal is emitted, and changes
// already made to the depot remain.
void CFakeProtocol::abort()
{
    ++m_AbortCalls;
    ++m_Generation;
}

bool CFakeProtocol::isDAV() const
{
    return s_Depot && s_Depot->isDav();
}

bool CFakeProtocol::hostDontSupportRangeRequest(const QString &, const QString &) const
{
    return s_Depot && s_Depot->noRangeRequests();
}

// ---- Logical protocol ----------------------------------------------------------------------

CFakeLogicalProtocol::CFakeLogicalProtocol(const CFakeLogicalProtocol &other)
    : CPrototype<CFakeLogicalProtocol, 10, ALogicalProtocol, ALogicalProtocol>(other)
{
}

// ---- Outcomes ------------------------------------------------------------------------------

CTransferOutcomes::CTransferOutcomes(ITransfer *transfer)
{
    // With this object as context, the connections end when either the recorder or the transfer is
    // destroyed.
    connect(transfer, &ITransfer::doTransferFinished, this,
        [this](quint64 id) { add(id, QStringLiteral("finished")); });
    connect(transfer, &ITransfer::doTransferFailed, this,
        [this](quint64 id) { add(id, QStringLiteral("failed")); });
    connect(transfer, &ITransfer::doTransferFailedInternal, this,
        [this](quint64 id, AProtocol::TInternalErrorType error) { add(id, failedInternal(error)); });
    connect(
        transfer, &ITransfer::doTimeOut, this, [this](quint64 id) { add(id, QStringLiteral("time-out")); });
    connect(transfer, &ITransfer::doCorrectRestoreID, this,
        [this](quint64 id, quint64, quint64, quint64) { add(id, QStringLiteral("restore-id")); });
    // Progress goes into a list of its own without the id, so it does not mix with the outcomes.
    connect(transfer, &ITransfer::doTransferProgress, this,
        [this](quint64, qint64 done, qint64 total) { m_Progress.append(qMakePair(done, total)); });
}

QString CTransferOutcomes::failedInternal(AProtocol::TInternalErrorType error)
{
    return QStringLiteral("failed-internal %1").arg(int(error));
}

// Both lists grow together: the same index gives an outcome and the transfer it belongs to.
void CTransferOutcomes::add(quint64 id, const QString &outcome)
{
    m_Ids.append(id);
    m_Outcomes.append(outcome);
}

// Several rounds are needed because handling one reply may queue the next request or timer.
// processEvents() does not carry out deleteLater() by itself, hence the explicit DeferredDelete
// pass.
void TransferTest::drainEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The first drain lets queued signals arrive while the transfer still exists; the second carries
// out the deletion. The pointer must not be used afterwards.
void TransferTest::finish(ITransfer *transfer)
{
    drainEvents();
    transfer->deleteLater();
    drainEvents(5);
}

ATransferObject *TransferTest::makeBlob()
{
    return CPrototypeFactory<ATransferObject, false>::instance()->make(0);
}

// Builds start marker, checksum, size, id, message and end marker, with both numbers in
// little-endian order. The checksum covers id and message, but the size counts the message alone:
// a 9-byte id with a 5-byte message has size 5 and makes 4 + 2 + 4 + 9 + 5 + 4 = 28 bytes.
QByteArray TransferTest::logEntry(const QByteArray &id, const QByteArray &message)
{
    QByteArray checksum(2, '\0');
    qToLittleEndian<quint16>(CQV2Checksum::entryChecksum(id, message), checksum.data());
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(message.size()), size.data());
    return QByteArray("\xFA\x01\xAB\x02", 4) + checksum + size + id + message
        + QByteArray("\xFA\x02\xCD\xFE", 4);
}

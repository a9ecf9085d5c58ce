#pragma once

#include "AProtocol.h"
#include "CDepotCopy.h"
#include "CTransferUrl2.h"
#include "CWebDAVImpl.h"
#include "misc/CPath.h"

#include <QDebug>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QState>
#include <QStateMachine>

#include <functional>

#include "threading/QVAssert.h"

class QFinalState;
class QAbstractState;

// How one finished WebDAV request ends for the transfer framework, decided from
// its HTTP status first; the network error matters only when there was no answer.
struct CWebDAVFailure
{
    bool failed = false;
    AProtocol::TInternalErrorType error = AProtocol::eUnknownError;
    bool timeOut = false;
    bool proxyAuthentication = false;
    int status = 0;

    static CWebDAVFailure classify(int status, QNetworkReply::NetworkError networkError, bool timedOut,
        bool authenticationFailed, bool proxyAuthenticationFailed);
};

// Runs one depot operation at a time against a WebDAV server as a chain of single
// requests (one prepared recipe per operation, run by a state machine) that ends in
// exactly one requestFinished. The recipes write through temporary names, move
// without overwriting, check what the server stored and wait until deletions show.
class CWebDAV2 : public QObject
{
    Q_OBJECT

public:
    enum ERequestType
    {
        eUploadBlob = 0,
        eUploadMessage = 1,
        eDownload = 2,
        eDownloadBlob = 3,
        eMove = 4,
        eDelete = 5,
        eCreateDirectory = 6,
        eExists = 7,
        ePostMultipart = 8,
        eReadLogSlot = 9,
        eAppendBlobPart = 10,
        eCompleteBlobPart = 11,
        eStartBlobPart = 12,
        eAppendConfirmedBlobPart = 13,
        eLook = 14
    };
    // What reading a log slot found.
    enum ESlotRead
    {
        eSlotMessage = 0, // a message: the body
        eSlotEmpty = 1, // nothing yet (free, or a writer is at work)
        eSlotSkipped = 2, // empty for good (its writer died): readers go on behind it
        eSlotUnreadable = 3, // a body the slot check refuses, and no writer at work on the slot
        eSlotMissing = 4 // answered as missing (no lock either), a message behind it: passed
    };
    enum ETransferPath
    {
        eFirst = 0,
        eSecond = 1,
        eThird = 2
    };

    // Base of the pauses between passes, and the longest pause.
    static const unsigned cSleepIntervalMs = 1000;
    static const unsigned cMaxSleepMs = 30000;
    // Polls of a deleted resource before the delete is given up as not confirmed.
    static const int cMaxDeletePolls = 6;
    // Seconds a message slot stays locked by a writer that vanished.
    static const int cSlotLockSeconds = 60;
    // Slots one message upload tries before it gives up, and slots that one log may cost
    // within an hour without a message landing in them (locked, created and left).
    static const int cMaxSlotAttempts = 6;
    static const int cMaxWastedSlotsPerHour = 64;
    // A reader waits this long for the writer holding an empty slot's lock, when later
    // messages exist, before it takes the writer for dead and breaks the lock.
    static const int cStaleSlotLockMs = 10000;
    // Sources up to this size are compared with what the server stored byte for byte.
    static const qint64 cFullCheckLimit = 1024 * 1024;
    // Messages handed from the writer's check to the reader that are held at most (the oldest
    // go first): a device's reader trails its writer by a few packages.
    static const int cMaxHandedSlots = 64;
    static const qint64 cMaxHandedBytes = 16 * 1024 * 1024;

    explicit CWebDAV2(QObject *parent = nullptr);
    ~CWebDAV2() override;

public slots:
    void uploadBlob(QIODevice *src, const CTransferUrl2 &dest);
    void uploadBlob(const QByteArray &src, const CTransferUrl2 &dest);
    void uploadMessage(
        QIODevice *src, const CTransferUrl2 &dest, const CTransferUrl2 &temp, uint logPageSize);
    void uploadMessage(
        const QByteArray &src, const CTransferUrl2 &dest, const CTransferUrl2 &temp, uint logPageSize);
    void download(const CTransferUrl2 &src, const CWebDAVImpl::CDownloadRange &range);
    void download(const CTransferUrl2 &src);
    // Into a device opened for writing at its end; a device that already holds bytes resumes.
    // With an expected size above 0 the server's size must be exactly that; without one the
    // blob may not be larger than unknownSizeLimit() (announced or sent), as for the own protocol.
    void download(const CTransferUrl2 &src, QIODevice *dest, qint64 expectedSize = 0);
    void move(const CTransferUrl2 &src, const CTransferUrl2 &dest);
    void del(const CTransferUrl2 &src);
    void createDirectory(const CTransferUrl2 &url);
    void exists(const CTransferUrl2 &url);
    // The cheap look at an object (one HEAD): answeredCopy() tells what the depot holds; a 404
    // fails with that status.
    void look(const CTransferUrl2 &url);
    void uploadSupportForm(const CMultipartFormData &data, const CTransferUrl2 &dest);
    // Reads the message slot `src` into memory; `slotRead` tells what was found. With a page
    // size of 0 an empty slot is only reported empty, never skipped.
    void readLogSlot(const CTransferUrl2 &src, uint logPageSize);
    // A blob written up while it is still being made: `length` bytes of `src` from `offset`
    // go to the temporary `part` (its name ends in "_part"); at offset 0 the part is created
    // (replacing a leftover), later ranges are appended. Before an append the part must hold
    // exactly `offset` bytes and after every range exactly `offset + length`; otherwise the
    // operation fails without writing (before) or is refused (after: the server does not
    // append ranges or misreports sizes), and partStoredSize() tells what the depot holds, so
    // the caller resumes there or starts again. `src` stays open and random-access; only the
    // range is read, on demand.
    void appendBlobPart(QIODevice *src, qint64 offset, qint64 length, const CTransferUrl2 &part);
    // The part is compared with the whole `src` (its first bytes and its size) and moved to
    // `dest` without overwriting. A move whose answer was lost, or a `dest` that already holds
    // the same blob (an earlier attempt moved it), ends as success; the part is removed then.
    void completeBlobPart(QIODevice *src, const CTransferUrl2 &part, const CTransferUrl2 &dest);

public:
    void abort();
    bool isRunning() const { return m_Running; }
    // Whether the last request was ended by abort().
    bool wasAborted() const;

    QPair<QNetworkReply::NetworkError, int> getLastStatus() const;
    QByteArray getLastContent();
    QVariant header(QNetworkRequest::KnownHeaders header) const;
    QString header(const QByteArray &name) const;
    qint64 getLastExistsResultSize() const { return m_PropfindResult; }
    // What the last blob-part step found stored in the part (0 when it was missing); -1
    // when nothing was measured.
    qint64 partStoredSize() const { return m_PartStored; }
    void setPartStoredSize(qint64 size) { m_PartStored = size; }
    // Whether the server took the last blob-part range behind the part's beginning as written
    // (answered it with success), whatever the part held afterwards.
    bool partRangeWritten() const { return m_PartRangeWritten; }
    void setPartRangeWritten() { m_PartRangeWritten = true; }
    // The range of a blob-part append: where it starts, its bytes read from the source.
    qint64 partOffset() const { return m_PartOffset; }
    QIODevice *partWindow() const { return m_PartWindow.data(); }
    // The part's size this engine confirmed last: the next range there needs no look first.
    void notePartConfirmed(const CPath &part, qint64 size);
    qint64 getCompleteSizeFromHeaders(bool *ok) const;
    // The depot's copy the answers of the last look or blob download named: one copy for all of
    // them, else nothing (answers that differ, or a download continued behind an earlier part
    // whose answer this engine never saw).
    CDepotCopy answeredCopy() const { return m_CopyLost ? CDepotCopy() : m_Copy; }
    // The answer in hand (2xx) names the copy; a copy that differs from the one named before
    // leaves nothing known.
    void noteAnsweredCopy();
    // The bytes kept before the first request came from an answer not seen here.
    void loseCopy() { m_CopyLost = true; }
    int copyAnswers() const { return m_CopyAnswers; }
    uint getLogPageSize() const;
    uint logPageSize() const { return m_LogPageSize; }
    // Why the last operation failed: the first request of it that ended it, not the
    // clean-up that may have followed.
    CWebDAVFailure lastFailure() const { return m_Failure; }
    QString lastErrorText() const { return m_FailureText; }

    QIODevice *device() const { return m_Device; }
    QByteArray data() const { return m_Data; }
    QByteArray multipart() const { return m_MultipartData; }
    CWebDAVImpl::CDownloadRange range() const { return m_Range; }
    void setRange(const CWebDAVImpl::CDownloadRange &range) { m_Range = range; }
    qint64 expectedSize() const { return m_ExpectedSize; }
    // The most bytes a blob download may bring: its expected size, else the limit of a blob of
    // unknown size.
    qint64 downloadBound() const { return m_ExpectedSize > 0 ? m_ExpectedSize : m_UnknownSizeLimit; }
    qint64 unknownSizeLimit() const { return m_UnknownSizeLimit; }
    // Tests use a small limit.
    void setUnknownSizeLimit(qint64 limit) { m_UnknownSizeLimit = qMax<qint64>(1, limit); }
    void setPropfindResult(qint64 size) { m_PropfindResult = size; }
    CTransferUrl2 url(ETransferPath path) const;
    // The address of the latest operation (its depot).
    const CTransferUrl2 &transferUrl() const { return m_Url; }
    CPath path(ETransferPath path) const { return m_Paths.value(path); }
    void setPath(ETransferPath path, const CPath &value) { m_Paths[path] = value; }

    // The lock held on the target slot of a message upload.
    QByteArray lockToken() const { return m_LockToken; }
    void setLockToken(const QByteArray &token);
    bool lockUnsupported() const { return m_LockUnsupported; }
    void setLockUnsupported() { m_LockUnsupported = true; }
    // The slot's LOCK created an empty resource (answered 201): it is removed when unused.
    bool slotCreated() const { return m_SlotCreated; }
    void setSlotCreated(bool created) { m_SlotCreated = created; }
    // The locked slot holds an empty resource: the move replaces it.
    bool slotHoldsEmpty() const { return m_SlotHoldsEmpty; }
    void setSlotHoldsEmpty(bool empty) { m_SlotHoldsEmpty = empty; }
    // The locked slot already holds another writer's message: passing it costs the log nothing.
    bool slotHoldsMessage() const { return m_SlotHoldsMessage; }
    void setSlotHoldsMessage(bool holds) { m_SlotHoldsMessage = holds; }
    // One more slot attempt of this upload; false (with the failure noted) once the
    // upload's or the log's bound is reached.
    bool takeSlotAttempt();
    // A slot tried that took no message.
    void noteSlotWasted();
    // Where the message goes once the slot it leaves is released.
    CPath nextSlot() const { return m_NextSlot; }
    void setNextSlot(const CPath &slot) { m_NextSlot = slot; }
    ESlotRead slotRead() const { return m_SlotRead; }
    // What a slot's body must pass to be a message (empty: every body is one). A body it refuses
    // is looked at as an empty slot is: while a writer's lock lies on the slot the read waits (a
    // writer that writes into its locked slot may be at work), up to the bound of a dead writer's
    // lock; then, or at once without a lock, the slot is reported eSlotUnreadable.
    void setSlotCheck(const std::function<bool(const QByteArray &)> &check) { m_SlotCheck = check; }
    bool slotBodyRefused(const QByteArray &body) const { return m_SlotCheck && !m_SlotCheck(body); }
    // The slot read found a body the check refused (the slot state step then looks for a writer).
    bool slotUnreadable() const { return m_SlotUnreadable; }
    void setSlotUnreadable(bool unreadable) { m_SlotUnreadable = unreadable; }
    void setSlotRead(ESlotRead read) { m_SlotRead = read; }
    int staleSlotLockMs() const { return m_StaleSlotLockMs; }
    // Tests shorten the wait for a dead writer's lock.
    void setStaleSlotLockMs(int ms) { m_StaleSlotLockMs = qMax(0, ms); }
    // Forgets what the log bounds counted and the empty slots seen (tests).
    static void resetSlotBudgets();
    // A reader found the slot it reads (eFirst) empty with nothing named behind it: whether
    // the page's listing is due, that is, the slot is seen so for the first time, or it has
    // stayed empty for staleSlotLockMs() since then and was not listed within that time
    // (doubled after each later listing of it, up to 32 times the bound). Kept for this program
    // run across reads (each poll makes a new engine), bounded in the slots it remembers.
    bool emptySlotListingDue();
    // The slot read holds a message or was given up: what was seen of it is forgotten.
    void forgetEmptySlot();
    // A reader saw a message in the slot `page`/`slot` of the log it reads: an empty slot before
    // it has a message behind it, and a run of lost slots is passed without a listing each.
    // Kept for this program run, bounded in the logs it remembers.
    void noteMessageBehind(quint32 page, quint32 slot);
    // Whether a message was seen behind the slot read (eFirst).
    bool messageKnownBehind() const;

    // A message upload's move onto its slot was confirmed (answered, or read back): the
    // message is stored under the eSecond path even when the check after it fails, so it is
    // never appended again.
    bool messageMoved() const { return m_Moved; }
    void setMessageMoved() { m_Moved = true; }

    // The writer's check read found the stored message byte for byte equal to the whole of
    // what was written: once the upload ends, the bytes are handed to this program's reader.
    void setStoredVerified(bool verified) { m_StoredVerified = verified; }
    // A reader at its slot: whether this program's writer handed the slot's bytes over (its
    // check read saw them stored). They become the last content once, then are forgotten, as
    // is every one handed for an earlier slot of the log.
    bool takeHandedSlot();
    // Where this program's messages landed last and the bytes handed over (tests).
    static void forgetLandedSlots();
    // The writer's check found no message behind its slot, as of `since` (checkClock(), taken
    // when the listing was asked for).
    void noteNothingBehind(qint64 since);
    // Whether the writer's check of its slot can be spared: the slot lies right behind the one
    // this program's last message to the log landed in, and behind that one nothing lay when
    // a check looked less than half the readers' bound ago. Any message behind the slot is
    // younger, so no reader has passed the slot on its account (that takes the whole bound),
    // and the slot's lock keeps readers from passing it until the move.
    bool laterCheckSpared();
    static qint64 checkClock();

    // Called by a step that ends the operation: the first one is kept.
    void noteFailure();
    // The answer was an object other than the one expected (its size differs): damaged, not the
    // depot away. Kept as the operation's failure unless one came first.
    void noteDamaged(const QString &why);

    // Tests shorten the waits: the request time-out and the base of the pauses.
    void setRequestTimeout(int ms);
    void setSleepInterval(unsigned ms);
    QSharedPointer<CWebDAVImpl> requestObject() const { return m_WebDav; }

signals:
    void requestFinished(bool error);
    void downloadProgress(qint64 bytes, qint64 total);
    void uploadProgress(qint64 bytes, qint64 total);

protected slots:
    void success();
    void fail();
    void onDownloadProgress(qint64 bytes, qint64 total);

private:
    void init(const CTransferUrl2 &url, const CPath &first, const CPath &second, QIODevice *device,
        const QByteArray *bytes, ERequestType request);
    void reset();
    void createTransferSteps();
    void createExists(QAbstractState *success, QAbstractState *failure);
    void createDelete(QAbstractState *success, QAbstractState *failure);
    void createUploadBlob(QAbstractState *success, QAbstractState *failure);
    void createUploadMessage(QAbstractState *success, QAbstractState *failure);
    void createDownload(QAbstractState *success, QAbstractState *failure);
    void createDownloadBlob(QAbstractState *success, QAbstractState *failure);
    void createCreateDirectory(QAbstractState *success, QAbstractState *failure);
    void createMove(QAbstractState *success, QAbstractState *failure);
    void createPostMultipart(QAbstractState *success, QAbstractState *failure);
    void createReadLogSlot(QAbstractState *success, QAbstractState *failure);
    void createBlobPart(QAbstractState *success, QAbstractState *failure);
    void createCompleteBlobPart(QAbstractState *success, QAbstractState *failure);
    void createLook(QAbstractState *success, QAbstractState *failure);
    QString slotBudgetKey() const;
    // The log folder of a slot path (as a key without credentials) and its page and slot;
    // false for a path not of the slot form.
    bool slotOf(const CPath &slot, QString &logKey, QPair<quint32, quint32> &pageSlot) const;
    // A message upload begins behind the slot this program's last message to the log landed in.
    void startBehindLanded();
    // The upload's message is in its slot: remembered, and its bytes handed to the reader when
    // the check read saw them whole.
    void noteLanded(bool verified);

    QSharedPointer<CWebDAVImpl> m_WebDav;
    QStateMachine m_StateMachine;
    CTransferUrl2 m_Url;
    QMap<ETransferPath, CPath> m_Paths;
    QIODevice *m_Device = nullptr;
    QByteArray m_Data;
    QByteArray m_MultipartData;
    CWebDAVImpl::CDownloadRange m_Range;
    uint m_LogPageSize = 0;
    qint64 m_PropfindResult = 0;
    qint64 m_PartStored = -1;
    bool m_PartRangeWritten = false;
    qint64 m_PartOffset = 0;
    QSharedPointer<QIODevice> m_PartWindow;
    CPath m_ConfirmedPart;
    qint64 m_ConfirmedPartSize = -1;
    qint64 m_ExpectedSize = 0;
    qint64 m_UnknownSizeLimit;
    QMap<ERequestType, QState *> m_InitialSteps;
    bool m_Running = false;
    // The kind of the running (or last) request: its failures are told apart by it.
    ERequestType m_Request = eExists;
    QByteArray m_LockToken;
    bool m_LockUnsupported = false;
    bool m_SlotCreated = false;
    bool m_SlotHoldsEmpty = false;
    bool m_SlotHoldsMessage = false;
    int m_SlotAttempts = 0;
    CPath m_NextSlot;
    ESlotRead m_SlotRead = eSlotEmpty;
    std::function<bool(const QByteArray &)> m_SlotCheck;
    bool m_SlotUnreadable = false;
    int m_StaleSlotLockMs = cStaleSlotLockMs;
    bool m_Moved = false;
    bool m_StoredVerified = false;
    CPath m_NothingBehindSlot;
    qint64 m_NothingBehindSince = -1;
    bool m_ContentHanded = false;
    QByteArray m_HandedContent;
    CWebDAVFailure m_Failure;
    QString m_FailureText;
    CDepotCopy m_Copy;
    int m_CopyAnswers = 0;
    bool m_CopyLost = false;
};

QDebug operator<<(QDebug dbg, const QPair<QNetworkReply::NetworkError, int> &status);

// ---- States -------------------------------------------------------------------------------------

// A state that makes one request: only the active step hears the request object.
class CWebDavStep : public QState
{
    Q_OBJECT

public:
    CWebDavStep(QSharedPointer<CWebDAVImpl> impl, QState *parent);

protected:
    void onEntry(QEvent *event) override;
    void onExit(QEvent *event) override;

protected slots:
    virtual void onFinished(bool error) = 0;
    // Every answer comes here first: one that is not the depot's goes to onForeignAnswer.
    void onRequestAnswered(bool error);

protected:
    // The network answered in the depot's place (CWebDAVImpl::foreignAnswer): by default the
    // request failed without an answer.
    virtual void onForeignAnswer() { onFinished(true); }

    QSharedPointer<CWebDAVImpl> m_WebDav;
};

class CWebDavTransferStep : public CWebDavStep
{
    Q_OBJECT

public:
    CWebDavTransferStep(
        CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent);

    virtual void reset() { m_Retries = 3; }
    int retriesLeft() const { return m_Retries; }

signals:
    void succeeded();
    void error();
    void fatal();

protected:
    void onEntry(QEvent *event) override;
    void onFinished(bool error) override;
    // Neither a retry nor another step of the operation would reach the depot past the network's
    // page: the operation ends at once, and its owner waits as for a depot that is away.
    void onForeignAnswer() override;
    virtual void start() = 0;

    // Emits `signal` while retries are left (one is used up), else fatal.
    template <class S> void maxRetries(void (S::*signal)())
    {
        const int c = m_Retries;
        m_Retries = c - 1;
        S *self = qobject_cast<S *>(this);
        if (!self) {
            qvPrintAssert("self", __FILE__, __LINE__);
            emitFatal();
            return;
        }
        if (c <= 0)
            emitFatal();
        else
            (self->*signal)();
    }
    template <class S> void resetRetries(void (S::*signal)())
    {
        S *self = qobject_cast<S *>(this);
        if (!self) {
            qvPrintAssert("self", __FILE__, __LINE__);
            emitFatal();
            return;
        }
        (self->*signal)();
    }
    void emitFatal();
    // The default outcome: success on 2xx, fatal for what no retry mends, error for
    // other 4xx and time-outs, fatal otherwise.
    void defaultOutcome(bool error);
    int status() const;
    bool answered2xx(bool error) const;

    QIODevice *device() const { return m_Owner->device(); }
    QByteArray data() const { return m_Owner->data(); }
    CWebDAVImpl::CDownloadRange range() const { return m_Owner->range(); }
    void setRange(const CWebDAVImpl::CDownloadRange &r) { m_Owner->setRange(r); }
    CTransferUrl2 url() const { return m_Owner->url(m_Path); }
    CPath path() const { return m_Owner->path(m_Path); }
    void setPath(const CPath &p) { m_Owner->setPath(m_Path, p); }

    int m_Retries = 3;
    CWebDAV2 *m_Owner;
    CWebDAV2::ETransferPath m_Path;
};

class CWebDavTransferStage : public QState
{
    Q_OBJECT

public:
    explicit CWebDavTransferStage(QState *parent);
    virtual void reset();

signals:
    void succeeded();
    void error();
    void fatal();
};

class CWebDavSleepStage : public CWebDavTransferStage
{
    Q_OBJECT

public:
    // maxEntries 0: no limit; beyond the limit the stage reports error instead of waiting.
    CWebDavSleepStage(unsigned interval, QState *parent, int maxEntries = 0);
    void reset() override;
    void setInterval(unsigned interval) { m_Interval = interval; }
    // The wait of the next entry.
    unsigned nextWait() const;

protected:
    void onEntry(QEvent *event) override;

private:
    QTimer m_Timer;
    int m_Count = 0;
    unsigned m_Interval;
    int m_MaxEntries;
};

// Closes and reopens a device write-only and truncated.
bool trunkateDevice(QIODevice *dev);

#pragma once

// The request steps and the stages of the WebDAV transfer engine's recipes.

#include "CWebDAV2.h"

#include <QElapsedTimer>

class CWebDavGet : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;

protected:
    void start() override;
    void onFinished(bool error) override;
};

// Resumable GET appended to the engine's device.
class CWebDavGetBlob : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void retry();

protected:
    void start() override;
    void onFinished(bool error) override;

private:
    void restartFromZero();
    qint64 m_SizeBefore = 0;
};

class CWebDavPut : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;

protected:
    void start() override;
    void onFinished(bool error) override;
};

// One range of a blob part, read on demand from the engine's window of the source and
// written at its offset of the part. A range behind the beginning that the server refuses as a
// request it does not take (400, 405, 411, 415, 416, 501) is not sent again: the operation
// ends, and the part's writer judges what the part holds.
class CWebDavPutAt : public CWebDavPut
{
    Q_OBJECT
public:
    using CWebDavPut::CWebDavPut;

protected:
    void start() override;
    void onFinished(bool error) override;
};

// What the blob part holds, by a listing of it (404: nothing). It must be exactly what was
// written before this range (eBefore) or with it (eAfter); anything else ends the operation
// with the stored size noted, as does a listing that names no size.
class CWebDavPartSize : public CWebDavTransferStep
{
    Q_OBJECT
public:
    enum EWhen
    {
        eBefore,
        eAfter
    };
    CWebDavPartSize(EWhen when, CWebDAV2 *owner, CWebDAV2::ETransferPath path,
        QSharedPointer<CWebDAVImpl> impl, QState *parent);

protected:
    void start() override;
    void onFinished(bool error) override;

private:
    void judge(qint64 stored);
    EWhen m_When;
};

// MOVE to the eSecond slot without overwriting, naming the slot's lock when one is held.
class CWebDavMove : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
    void reset() override { m_Retries = 6; }
signals:
    // No HTTP answer: whether the move happened is not known.
    void unanswered();
    // Refused onto the empty slot this writer holds locked.
    void refusedOntoOwn();

protected:
    void start() override;
    void onFinished(bool error) override;
};

// The message written straight into the empty slot this writer holds locked, for servers
// that refuse a move onto a locked resource even with its token.
class CWebDavPutInSlot : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;

protected:
    void start() override;
    void onFinished(bool error) override;
};

class CWebDavDelete : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void notFound();

protected:
    void start() override;
    void onFinished(bool error) override;
};

class CWebDavExists : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void notFound();

protected:
    void start() override;
    void onFinished(bool error) override;
};

class CWebDavParentFolderExists : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;

protected:
    void start() override;
};

class CWebDavMkCol : public CWebDavTransferStep
{
    Q_OBJECT
public:
    CWebDavMkCol(int levels, CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl,
        QState *parent);
signals:
    // 405 or 403: the folder may exist already.
    void alreadyThere();

protected:
    void start() override;
    void onFinished(bool error) override;

private:
    int m_Levels;
};

// Compares what the server stored with the local source: small sources byte for
// byte, larger ones by their first 50 bytes and the server's total size.
class CWebDavCheckHeader : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    // The bytes agree but the server named no total size.
    void sizeUnknown();
    // No (complete) answer: nothing is known about what is stored.
    void unanswered();

protected:
    void start() override;
    void onFinished(bool error) override;

private:
    qint64 localSize() const;
    QByteArray localStart(qint64 n) const;
    qint64 m_Asked = 0;
};

// Lists the target's page folder and moves the target to the next free slot.
class CWebDavUpdateLogPos : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void missing();
    void logPageIncremented();

protected:
    void start() override;
    void onFinished(bool error) override;
};

class CWebDavPostMultipart : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;

protected:
    void start() override;
};

// An exclusive lock on the target slot, so that two writers never move onto one slot.
// A LOCK without answer may have been granted: the step asks again, and when the slot is
// found locked it looks for a lock in its own name (the temporary path) and takes it over,
// rather than leaving the slot locked and empty behind a message in the next one.
class CWebDavLock : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
    void reset() override;
signals:
    void locked();
    void unsupported();
    void retry();

protected:
    void start() override;
    void onFinished(bool error) override;

private:
    QByteArray ownerName() const;
    bool m_Discovering = false;
};

// Releases the slot's lock when one is held; its outcome never stops the recipe. A slot
// left unused whose empty resource this writer's LOCK created is deleted with the lock.
class CWebDavUnlock : public CWebDavTransferStep
{
    Q_OBJECT
public:
    enum EMode
    {
        eKeep, // the message is in the slot
        eLeft // the slot is given up
    };
    CWebDavUnlock(EMode mode, CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl,
        QState *parent);

protected:
    void onEntry(QEvent *event) override;
    void start() override;
    void onFinished(bool error) override;

private:
    void done();
    EMode m_Mode;
    bool m_Deleting = false;
    bool m_DeleteTried = false;
};

// Whether the locked slot is free for this writer: HEAD answers 404 (nothing there, the
// lock alone) or 200 with length 0 (an empty resource under this writer's lock). A HEAD
// answer that names no length (Apache sends none for an empty file) is asked again by
// PROPFIND.
class CWebDavTargetFree : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void taken();

protected:
    void onEntry(QEvent *event) override;
    void start() override;
    void onFinished(bool error) override;

private:
    void judge(qint64 length);
    bool m_Listing = false;
};

// After a move without answer: the temporary file is gone when the move happened.
class CWebDavReadBack : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void moved();
    void notMoved();

protected:
    void start() override;
    void onFinished(bool error) override;
};

// Whether a message lies behind the path's slot: in a later slot of its page, or, when every
// later slot of the page is listed, in the next page; for a reader, in the first page behind
// the slot's own that the log folder's listing names (a run of lost slots that reaches into
// later pages, a whole page lost). With `retarget` (a writer) only
// messages older than half the readers' bound count, and the slot behind the last message
// found becomes the writer's next slot, taken once it has released this one.
class CWebDavLaterMessage : public CWebDavTransferStep
{
    Q_OBJECT
public:
    CWebDavLaterMessage(bool retarget, CWebDAV2 *owner, CWebDAV2::ETransferPath path,
        QSharedPointer<CWebDAVImpl> impl, QState *parent);
signals:
    void later();

protected:
    void onEntry(QEvent *event) override;
    void start() override;
    void onFinished(bool error) override;

private:
    void found(quint32 page, quint32 highest);
    void nothingBehind();
    // The log folder's listing names a page behind the slot's: the first one in m_LaterPage.
    bool laterPageListed();
    enum EPhase
    {
        ePage, // the slot's own page
        eNextPage, // a writer's: the next page by name, behind a page whose slots are all listed
        eLogFolder, // a reader's: the log folder, for the pages behind the slot's
        eLaterPage // a reader's: the first of those pages
    };
    bool m_Retarget;
    EPhase m_Phase = ePage;
    quint32 m_LaterPage = 0;
    qint64 m_AskedAt = -1;
};

// A reader's look behind an empty slot without listing its page: the next slot by its name
// (slot 0 of the next page behind a page's last one), by a PROPFIND of depth 0. A message
// there is a later message; nothing there leaves it to the page's listing the first time the
// empty slot is seen so (a run of slots the depot lost), and then once it stayed empty for
// the readers' bound, once per bound (a run of several dead writers' slots), and ends the log
// for now between those; an empty resource or a lock there (a writer at work, or one that
// died) is left to the page's listing too. Behind a slot of a log where a message
// further on was seen already (a run of lost slots), the next slot is not asked again.
class CWebDavNextSlot : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void later();
    void unsure();

protected:
    void onEntry(QEvent *event) override;
    void start() override;
    void onFinished(bool error) override;
};

// GET of a log slot: a body is a message; 404 or an empty body is no message (yet); a body
// the owner's slot check refuses is unreadable. A slot whose bytes this program's writer saw
// stored is not asked for again.
class CWebDavGetSlot : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void empty();
    void unreadable();

protected:
    void onEntry(QEvent *event) override;
    void start() override;
    void onFinished(bool error) override;
};

// An empty slot with a message behind it: one the depot answers as missing (not even a lock)
// is passed at once (eSlotMissing, looked at again later by the reader's ledger); an empty
// resource without a lock is skipped once it stayed so for the owner's bound; while one lock
// stays on it the step waits, and after that bound takes the writer for dead and breaks the lock
// (its move then fails and it goes on elsewhere).
// An unreadable slot (the owner's slotUnreadable()): while a lock lies on it the step waits the
// same bound (a writer writing into its locked slot), then reads the slot again once the lock
// went; without a lock, after that one read again, or once the bound passed, it is reported
// eSlotUnreadable. Its lock is never broken: the slot holds bytes.
class CWebDavSlotState : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
    void reset() override;
signals:
    void content();
    void wait();

protected:
    void start() override;
    void onFinished(bool error) override;

private:
    void skip();
    void unreadableState(const QByteArray &token);
    QByteArray m_SeenToken;
    QElapsedTimer m_Seen;
    bool m_Breaking = false;
    bool m_Broken = false;
    bool m_ReadAgain = false;
};

// ---- Stages ----------------------------------------------------------------------------------

class CWebDavDeleteStage : public CWebDavTransferStage
{
    Q_OBJECT
public:
    CWebDavDeleteStage(
        CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent);
};

class CWebDavCheckFolderStage : public CWebDavTransferStage
{
    Q_OBJECT
public:
    CWebDavCheckFolderStage(CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl,
        int levels, QState *parent);
signals:
    void created();
};

class CWebDavEndOfLogStage : public CWebDavTransferStage
{
    Q_OBJECT
public:
    CWebDavEndOfLogStage(
        CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent);
};

class CWebDavCheckUploadStage : public CWebDavTransferStage
{
    Q_OBJECT
public:
    CWebDavCheckUploadStage(
        CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent);
private slots:
    void onPropfindFinished();

private:
    CWebDAV2 *m_Owner;
};

// A final state of `parent` whose entry calls `member` of `receiver`.
QFinalState *finalState(QState *parent, QObject *receiver, const char *member, Qt::ConnectionType type);
QFinalState *finalState(QState *parent, const char *signal);
// A transition, checked.
void webDavTransition(QState *from, const QObject *sender, const char *signal, QAbstractState *to);

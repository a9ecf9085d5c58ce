#pragma once

// The request steps and the stages of the WebDAV transfer engine's recipes.

#include "CWebDAV2.h"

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
class CWebDavLock : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void locked();
    void unsupported();
protected:
    void start() override;
    void onFinished(bool error) override;
};

// Releases the slot's lock when one is held; its outcome never stops the recipe.
class CWebDavUnlock : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
protected:
    void onEntry(QEvent *event) override;
    void start() override;
    void onFinished(bool error) override;
};

// Whether the locked slot is still free (HEAD answers 404).
class CWebDavTargetFree : public CWebDavTransferStep
{
    Q_OBJECT
public:
    using CWebDavTransferStep::CWebDavTransferStep;
signals:
    void taken();
protected:
    void start() override;
    void onFinished(bool error) override;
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

// ---- Stages ----------------------------------------------------------------------------------

class CWebDavDeleteStage : public CWebDavTransferStage
{
    Q_OBJECT
public:
    CWebDavDeleteStage(CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl,
        QState *parent);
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
    CWebDavEndOfLogStage(CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl,
        QState *parent);
};

class CWebDavCheckUploadStage : public CWebDavTransferStage
{
    Q_OBJECT
public:
    CWebDavCheckUploadStage(CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl,
        QState *parent);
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

/*
 * Wires a logical protocol to its physical protocol and its transfer object, from two tables of
 * signal and slot signatures. Replies that carry data arrive with a hold on it, which the
 * receiving slot gives back through IGuardedEmit::deleteEvent(). Replies still queued when a
 * protocol ends are delivered by takeQueuedReplies(), so that their holds are given back as well.
 */
#include "ALogicalProtocol.h"

#include "ATransferObject.h"
#include "ITransferData.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QThread>

ALogicalProtocol::ALogicalProtocol(QObject *parent)
    : QObject(parent)
{
    // Qt can queue a signal's arguments only if their types are known to its meta-type system, and
    // some of the connections below are queued.
    AProtocol::registerMetaTypes();
}

// The copy has no parent and none of the source's connections, so it must be connected anew.
ALogicalProtocol::ALogicalProtocol(const ALogicalProtocol &other)
    : QObject(nullptr)
    , APrototypeBase(other)
{
    AProtocol::registerMetaTypes();
}

ALogicalProtocol::~ALogicalProtocol() = default;

// The base's slots take no interest in the data, but the hold they were given is theirs.
void ALogicalProtocol::onLoginSuccessful(ITransferData *data)
{
    IGuardedEmit::deleteEvent(data);
}

void ALogicalProtocol::onFinished(ITransferData *data)
{
    IGuardedEmit::deleteEvent(data);
}

void ALogicalProtocol::onUploadFinished(ITransferData *data)
{
    IGuardedEmit::deleteEvent(data);
}

bool ALogicalProtocol::connectToProtocol(ALogicalProtocol *logicalProtocol, AProtocol *protocol)
{
    if (!logicalProtocol) {
        qvPrintAssert("logicalProtocol", __FILE__, __LINE__);
        return false;
    }
    if (!protocol) {
        qvPrintAssert("protocol", __FILE__, __LINE__);
        return false;
    }
    struct Link
    {
        const char *signal;
        // Either a slot or a signal of the logical protocol; with a signal the reply is simply
        // passed on.
        const char *member;
        Qt::ConnectionType type;
    };
    // A queued reply runs from the receiver's event loop, after the emitting code has gone on,
    // even within one thread. An AutoConnection is a direct call within one thread, so there
    // doTimeOut can arrive before a doDownloadComplete that was emitted earlier.
    static const Link links[] = {
        {SIGNAL(doLoginSuccessful(ITransferData *)), SLOT(onLoginSuccessful(ITransferData *)),
            Qt::AutoConnection},
        {SIGNAL(doDownloadComplete(ITransferData *)), SLOT(onFinished(ITransferData *)),
            Qt::QueuedConnection},
        {SIGNAL(doInternalError(AProtocol::TInternalErrorType)),
            SLOT(onInternalError(AProtocol::TInternalErrorType)), Qt::QueuedConnection},
        {SIGNAL(doTimeOut()), SLOT(onTimeOut()), Qt::AutoConnection},
        {SIGNAL(doProxyAuthenticationFailed()), SIGNAL(doProxyAuthenticationFailed()), Qt::AutoConnection},
        {SIGNAL(doMoveFinished()), SLOT(onMoveFinished()), Qt::AutoConnection},
        {SIGNAL(doUploadComplete(ITransferData *)), SLOT(onUploadFinished(ITransferData *)),
            Qt::QueuedConnection},
        {SIGNAL(doShowInBrowser(QString)), SIGNAL(doShowInBrowser(QString)), Qt::AutoConnection},
    };
    for (const Link &link : links) {
        // Signatures given as text are checked only here at run time, so a mistyped one ends in
        // the throw; the links made before it stay connected.
        if (!QObject::connect(protocol, link.signal, logicalProtocol, link.member, link.type))
            qvThrowAssert("connRes", __FILE__, __LINE__);
    }
    return true;
}

bool ALogicalProtocol::connectToTransferObject(
    ALogicalProtocol *logicalProtocol, ATransferObject *transferObject)
{
    if (!logicalProtocol) {
        qvPrintAssert("logicalProtocol", __FILE__, __LINE__);
        return false;
    }
    if (!transferObject) {
        qvPrintAssert("transferObject", __FILE__, __LINE__);
        return false;
    }
    static const char *const links[][2] = {
        {SIGNAL(doErrorReadingSource()), SLOT(onErrorReadingSource())},
        {SIGNAL(doErrorWritingDestination()), SLOT(onErrorWritingDestination())},
        {SIGNAL(doWaitForSlot()), SLOT(onWaitForSlot())},
        {SIGNAL(doDamaged()), SLOT(onDamaged())},
    };
    for (const auto &link : links) {
        if (!QObject::connect(transferObject, link[0], logicalProtocol, link[1]))
            qvThrowAssert("connRes", __FILE__, __LINE__);
    }
    return true;
}

void ALogicalProtocol::takeQueuedReplies()
{
    // Qt delivers posted events only in the receiver's own thread, so from another thread this
    // does nothing. The MetaCall filter picks the queued slot calls and leaves other posted events
    // waiting.
    if (thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

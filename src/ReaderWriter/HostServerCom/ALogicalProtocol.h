#pragma once

#include "AProtocol.h"
#include "CTransferUrl2.h"
#include "misc/CPrototype.h"
#include "misc/CPrototypeFactory.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class ATransferObject;
class CDBAPI;
class ITransferData;

// Base of the logical protocols that read and append to a space's log on a
// depot through a physical protocol. A concrete class owns the physical
// protocol and the transfer object it is given in init() and deletes them
// with itself.
class ALogicalProtocol : public QObject, public APrototypeBase
{
    Q_OBJECT

public:
    // The global id of a doNewMessage without a file that reports a damaged entry (framing
    // right, content not: a wrong checksum or id): the reader reads it again a few times before
    // it passes it by its bytes, and tells it once.
    static constexpr const char *cDamagedEntryID = "!damaged";
    // The global id of a doNewMessage without a file that reports an entry the depot answers as
    // missing while a message stands behind it: passed at once, kept to be looked at again, and
    // told only if nobody mends it.
    static constexpr const char *cMissingEntryID = "!missing";

    explicit ALogicalProtocol(QObject *parent = nullptr);
    // QObject cannot be copied: a copy starts as empty as a new object.
    ALogicalProtocol(const ALogicalProtocol &other);
    ~ALogicalProtocol() override;

    // Which of the texts and numbers a class uses (and which number is the id in its
    // signals) is the concrete protocol's to say.
    virtual void init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url,
        const QString &text1, const QString &text2, quint64 number1, quint64 number2, quint64 number3,
        CDBAPI *dbapi)
        = 0;
    virtual void abort() = 0;
    virtual void getLog() = 0;
    virtual void putLog() = 0;
    virtual void reset() = 0;
    virtual bool isDAV() const { return false; }
    // A read of one entry alone (a look at an entry where it lies): the read ends after the first
    // entry it finds, so nothing behind it is fetched or written. A WebDAV read is one slot anyway.
    virtual void setFirstEntryOnly(bool only) { Q_UNUSED(only); }
    // A read of the entries' ids alone (a writer looking for its own entries in the log): each
    // entry is told with its id and no file, and no message is fetched or written.
    virtual void setIdsOnly(bool only) { Q_UNUSED(only); }
    // An append of a package written again because its entry at `position` was lost: a log that has
    // room for it names that entry in the new one, so that a reader that passed it can tell.
    virtual void setLostEntry(const QString &position) { Q_UNUSED(position); }

    bool initialize() override { return true; }
    void finalize() override { }

    // Connects the physical protocol's replies to the logical protocol's slots (by
    // signature, so a concrete class's slots of the same signature are reached).
    // False and nothing connected for a null argument; a failed connection throws.
    static bool connectToProtocol(ALogicalProtocol *logicalProtocol, AProtocol *protocol);
    // Connects the transfer object's error signals the same way.
    static bool connectToTransferObject(ALogicalProtocol *logicalProtocol, ATransferObject *transferObject);

protected:
    // A reply queued to a protocol that goes before it is delivered would keep its data for ever
    // (each receiver holds it until it takes it): the ending protocol takes what is queued to it
    // now, with its run ended so that each reply is only released. Called first in the ending
    // class's destructor, in its own thread.
    void takeQueuedReplies();

signals:
    void doTimeOut(quint64 id);
    void doProxyAuthenticationFailed();
    void doTransferProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);
    void doTransferFailedInternal(quint64 id, AProtocol::TInternalErrorType error);
    void doTransferFinished(quint64 id);
    void doTransferFailed(quint64 id);
    void doNextTransfer(bool successfullPolledWithoutData);
    void doNewMessage(quint32 id, QString filename, quint64 offset, QByteArray globalID);
    // Told just before the doNewMessage of a package its writer wrote again: the entry, as the log
    // writes positions, whose loss it was written again for.
    void doEntrySentAgain(quint32 id, QByteArray lostEntry);
    void doChangeLogPage(quint64 page);
    void doShowInBrowser(QString html);
    void doCorrectRestoreID(quint64 id, quint64 restoreID, quint64 logNumber, quint64 logPosition);

public slots:
    // Empty here: a concrete protocol declares slots of the same signatures. Each one
    // that receives data must release it (IGuardedEmit::deleteEvent).
    void onLoginSuccessful(ITransferData *data);
    void onFinished(ITransferData *data);
    void onUploadFinished(ITransferData *data);
    void onMoveFinished() { }
    void onInternalError(AProtocol::TInternalErrorType) { }
    void onErrorReadingSource() { }
    void onErrorWritingDestination() { }
    void onTimeOut() { }
    void onWaitForSlot() { }
    void onDamaged() { }

private:
    ALogicalProtocol &operator=(const ALogicalProtocol &) = delete;
};

// The factory's constructor registers the classes of this root by id (in
// CPrototypeFactoryLogicalProtocols.cpp); declared here, before any use of the factory can instantiate it.
template <> CPrototypeFactory<ALogicalProtocol, false>::CPrototypeFactory();

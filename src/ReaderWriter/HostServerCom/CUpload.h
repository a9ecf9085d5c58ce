#pragma once

#include "AProtocol.h"
#include "CTransferOutcome.h"
#include "CTransferUrl2.h"
#include "ITransfer.h"

#include <QByteArray>

class ATransferObject;
class CDBAPI;
class ITransferData;

// Moves one local file to a depot and then makes sure the depot holds all of
// it. Over the own protocol the file goes up in blocks, each confirmed before
// the next is read, and the confirmed position is recorded so that a later
// upload resumes there; over WebDAV it goes up as one stream. An upload is
// finished only when the depot's copy has been measured: by a one-byte range
// download whose reply carries the total length (own protocol) or by the
// existence query's size (WebDAV). Nothing else counts as success.
//
// Every run started by processObject() ends with exactly one of
// doTransferFinished, doTransferFailed, doTransferFailedInternal, doTimeOut or
// doCorrectRestoreID; abort() of a running upload ends it with doTransferFailed,
// and whatever the protocol still reports afterwards is released and ignored.
class CUpload : public ITransfer
{
    Q_OBJECT

public:
    // Takes over the transfer object (initialised with the resume position, path and size,
    // initHash called) and the protocol.
    CUpload(ATransferObject *object, AProtocol *protocol, const CTransferUrl2 &url, quint64 blockSize,
        quint64 commandId, quint64 transferOutId, CDBAPI *database);
    ~CUpload() override;

    void processObject() override;
    void abort() override;
    void reset() override;
    bool hostDontSupportRangeRequest() const override { return false; }
    bool isDAV() const override;

public slots:
    void onLoginSuccessful(ITransferData *data);
    void onFinished(ITransferData *data);
    void onAllFinished();
    void onFinishedDEBUG(ITransferData *data);
    void onFileExists(bool exists, qint64 size);
    void onErrorReadingSource();
    void onUploadFailedInternal(AProtocol::TInternalErrorType error);
    void onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void onTimeOut();
    void onUploadProgress(qint64 done, qint64 total);

private:
    // Reads the next block and sends it with the session and the given key code.
    void sendBlock(const QByteArray &keyCode);
    // Starts the measuring of the depot's copy.
    void startVerification();
    // One measuring request: the existence query for WebDAV, the one-byte download otherwise.
    void requestVerification();
    // One failed or timed-out measuring attempt: true when another may follow.
    bool retryVerification(const char *warning);
    // The key code for the next request from the reply's next code; false (the run ended
    // failed) when the code cannot give one.
    bool nextKeyCode(const QByteArray &nextCode, QByteArray &keyCode);
    void recordPosition(quint64 position);
    qint64 localFileSize() const;
    // The host's upload-overwrite flag handed to the protocol with every upload (the WebDAV
    // protocols' own; the own protocol ignores it).
    bool uploadOverwrite() const;

    // Gives the running request up and reports the time-out.
    void endTimeOut();

    ATransferObject *m_Object;
    AProtocol *m_Protocol;
    CTransferUrl2 m_Url;
    quint64 m_BlockSize;
    quint64 m_CommandId;
    quint64 m_TransferOutId;
    CDBAPI *m_Database;
    QByteArray m_Session;
    QByteArray m_Block;
    bool m_Aborted = false;
    bool m_Verifying = false;
    unsigned int m_VerificationRetries = 0;
    CTransferOutcome m_Outcome;
};

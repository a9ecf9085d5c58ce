#pragma once

#include "CBlobPartWriter.h"
#include "CTransferUrl2.h"
#include "ITransfer.h"

#include <memory>

class CDBAPI;

// One run of a blob part's writer as a transfer of the scheduler, so that going offline, an
// abort, the shutdown and the retries with their back-off apply to it as to every upload.
//   eWrite     the ranges while the blob is packed (the packer's reports come through the
//              relay): finished once every byte of the finished blob is confirmed, or once the
//              writer fell back or the packer gave the part up (the part deleted then); a blob
//              packed in this run before its first range went is sent whole (the part deleted);
//              every confirmed size is recorded in the part's row
//   eComplete  the part, whole, moved to the blob's name: finished once it stands there; a
//              part that is not the blob is deleted with its row and the run ends with
//              eExpectationFailed (the next try sends the blob whole)
//   eDiscard   the part deleted from the depot: finished once it is gone (or was not there)
// A request without a usable answer ends the run with doTimeOut or doTransferFailedInternal;
// the next processObject() goes on behind what the depot holds.
class CBlobPartTransfer : public ITransfer
{
    Q_OBJECT

public:
    enum EMode
    {
        eWrite,
        eComplete,
        eDiscard
    };
    enum EOutcome
    {
        eRunning,
        eWhole, // eWrite: every byte confirmed
        eFellBack, // the part is deleted (or left for the clean-up): the blob goes whole
        eCompleted, // eComplete: the blob stands under its name
        eDiscarded // eDiscard: the part is gone
    };

    // `recorded`: the size the part's row records (the writing measures the depot first when
    // it is above 0); `packed`/`total`: what the packer reported so far (total -1: packing).
    CBlobPartTransfer(EMode mode, quint64 commandID, quint32 spaceID, quint32 partRowID,
        const QString &source, const CTransferUrl2 &partUrl, qint64 recorded, qint64 packed, qint64 total,
        CDBAPI *database, const CTransferUrl2 &blobUrl = CTransferUrl2());
    ~CBlobPartTransfer() override;

    void processObject() override;
    void abort() override;
    void reset() override { }
    bool isDAV() const override { return true; }

    EMode mode() const { return m_Mode; }
    EOutcome outcome() const { return m_Outcome; }
    const CBlobPartWriter *writer() const { return m_Writer.get(); }
    // The engine's pause between passes (tests shorten it).
    void setSleepInterval(unsigned ms);

public slots:
    void onPartPacked(quint32 spaceID, quint32 partRowID, QString file, qint64 bytes);
    void onPartFinished(quint32 spaceID, quint32 partRowID, qint64 total);
    void onPartAbandoned(quint32 spaceID, quint32 partRowID);

private:
    void onConfirmed(qint64 size);
    void onInterrupted(bool timedOut, AProtocol::TInternalErrorType error);
    void end(EOutcome outcome);
    bool nothingWritten() const;
    void giveUpUnwritten();

    EMode m_Mode;
    quint64 m_CommandID;
    quint32 m_SpaceID;
    quint32 m_PartRowID;
    CTransferUrl2 m_BlobUrl;
    qint64 m_Recorded;
    qint64 m_Packed;
    qint64 m_Total;
    CDBAPI *m_Database;
    std::unique_ptr<CBlobPartWriter> m_Writer;
    bool m_Started = false;
    bool m_Abandoned = false;
    // Packed in this run (the relay knew the part when this was made).
    bool m_Live = false;
    EOutcome m_Outcome = eRunning;
};

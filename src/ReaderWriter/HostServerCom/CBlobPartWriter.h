#pragma once

#include "AProtocol.h"
#include "CBlobPartPlan.h"
#include "CTransferUrl2.h"

#include <QFile>
#include <QObject>
#include <QSharedPointer>

#include <memory>

class CWebDAV;

// Writes one blob up to a WebDAV depot while it is being packed. The packer's reports
// (packed, finished) become appends to the blob's part ("parts/<N>_part", named on its own:
// the blob has no global id yet), one in flight at a time, as CBlobPartPlan decides; every
// size the depot confirmed is reported (the owner records it, so that a restart resumes at
// the smaller of the recorded and the stored size). Once the blob is finished and every byte
// confirmed, complete() moves the part to the blob's name, which nothing reaches before.
//
// The file is read through one descriptor opened at the start: the packer appends to it and
// may rename it (the descriptor follows). Outcomes:
//   confirmed(size)  the part holds `size` bytes of the blob
// A depot that has shown that it writes no ranges (CNetworkSettings::takesRangedWrites) gets
// none: the writer falls back before its first range. One that shows it here is noted there,
// with one warning, so that later blobs go whole at once. A depot not known to write ranges is
// probed with the plan's few bytes first (CBlobPartPlan::probe), so that showing it costs no
// range of the blob; a probe that passes is noted there for this run. The sizes the probe's
// ranges confirm are not reported (a restart sends those few bytes again).
//
//   fellBack()       the depot does not take ranges (or misreports sizes), the part is not
//                    the blob, or the file cannot be read: the writer has deleted the part
//                    (partRemoved() false when that failed: the part row's clean-up removes it
//                    later) and the owner sends the blob whole, the way every depot takes it
//   interrupted(t, e) a request got no usable answer (t: it timed out, else the failure e):
//                    the owner waits its back-off and calls retry(), which measures the part
//                    first and goes on behind what it holds (a range whose answer was lost is
//                    not sent again); an interrupted completion is only asked again. Failed
//                    ranges count (CBlobPartPlan::failed): the retry waits a back-off that
//                    doubles with each failure in a row, and after a few the writer falls back
//   completed()      the blob stands under its name, whole
// After fellBack() or completed() the writer sends nothing more.
class CBlobPartWriter : public QObject
{
    Q_OBJECT

public:
    // `resumeAt`: what the part holds (CBlobPartPlan::resumeOffset of the recorded and the
    // stored size); 0 for a new part.
    CBlobPartWriter(const QString &sourcePath, const CTransferUrl2 &partUrl, qint64 resumeAt = 0,
        qint64 step = CBlobPartPlan::cStep, QObject *parent = nullptr);
    ~CBlobPartWriter() override;

    const CBlobPartPlan &plan() const { return m_Plan; }
    CTransferUrl2 partUrl() const { return m_PartUrl; }
    bool isBusy() const { return m_Busy; }
    bool isInterrupted() const { return m_Interrupted; }
    bool isDone() const { return m_Done; }
    bool partRemoved() const { return m_PartRemoved; }
    // The engine's pause between passes (tests shorten it).
    void setSleepInterval(unsigned ms);
    // The wait before the retry after the first failed range in a row (doubling with each one,
    // up to cMaxRetryWaitMs; tests shorten it).
    static constexpr int cFirstRetryWaitMs = 1000;
    static constexpr int cMaxRetryWaitMs = 30000;
    void setRetryWait(int firstMs) { m_FirstRetryWaitMs = qMax(0, firstMs); }
    // Failed ranges in a row that an earlier writer of the same part had (so that a writer made
    // anew does not count from 0).
    void setFailures(int failures) { m_Plan.setFailures(failures); }
    // Where the blob lies now (the packer renamed it), for a writer that has not opened it yet.
    void setSourcePath(const QString &path)
    {
        if (!m_Source && !path.isEmpty())
            m_SourcePath = path;
    }

public slots:
    void packed(qint64 bytes);
    void finished(qint64 total);
    // Moves the part to `blobUrl` once every byte is confirmed (at once when it is).
    void complete(const CTransferUrl2 &blobUrl);
    void retry();
    void abort();
    // Before the first range of a writer made anew for a part that may hold bytes already: the
    // part is measured and the writing goes on from the smaller of `recorded` and what it holds.
    void resumeMeasured(qint64 recorded);
    // The part is of no use: it is deleted once no request is in flight (fellBack() follows),
    // nothing more is sent.
    void discard();

signals:
    void confirmed(qint64 size);
    void fellBack();
    void interrupted(bool timedOut, AProtocol::TInternalErrorType error);
    void completed();

private:
    void next();
    void giveUp();
    void onStored(qint64 size);
    void onRefused(qint64 size);
    void onFailed(bool timedOut, AProtocol::TInternalErrorType error);
    void onCompleted();
    void onMeasured(bool exists, qint64 size);
    void onDeleted(bool removed);
    bool openSource();
    // The depot has shown (to any writer) that it writes no ranges.
    bool depotWritesNoRanges() const;
    void noteNoRanges();
    void measureAgain();

    QString m_SourcePath;
    CTransferUrl2 m_PartUrl;
    CTransferUrl2 m_BlobUrl;
    CBlobPartPlan m_Plan;
    QSharedPointer<QFile> m_Source;
    std::unique_ptr<AProtocol> m_Protocol;
    CWebDAV *m_Dav = nullptr;
    bool m_Busy = false;
    bool m_CompleteWanted = false;
    bool m_CompleteInFlight = false;
    bool m_CompletionInterrupted = false;
    bool m_Measuring = false;
    // The size recorded for the part while it is measured before its first range; -1 otherwise.
    qint64 m_MeasureCap = -1;
    bool m_DiscardWanted = false;
    bool m_Deleting = false;
    bool m_PartRemoved = false;
    bool m_Interrupted = false;
    bool m_Done = false;
    int m_FirstRetryWaitMs = cFirstRetryWaitMs;
    // Counts the waits before a retry, so that one that an abort overtook does nothing.
    int m_RetryGeneration = 0;
};

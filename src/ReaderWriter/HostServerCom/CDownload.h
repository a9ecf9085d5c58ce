#pragma once

#include "AProtocol.h"
#include "CDepotCopy.h"
#include "CTransferOutcome.h"
#include "CTransferUrl2.h"
#include "ITransfer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>

class ATransferObject;
class CStreamingDecoder;
class CStreamingDigest;
class ITransferData;

// Fetches one object from a depot of the own protocol into a local file: a
// blob, or a message read straight out of a space's log file. It asks for
// ranges of at most one block from the object's position and appends every
// reply until a short one ends the download.
//
// The object's path is where the finished file appears, and its size is the
// size the creator expects. The bytes go to a temporary file beside it (the
// path with ".part" appended), which is also where an interrupted download is
// continued from; only a file of exactly the expected size, and of the
// expected fingerprint when one is given, is renamed to the path. The
// server's total can never raise the expected size: a depot that reports or
// sends more than expected fails the transfer.
//
// Every run started by processObject() ends with exactly one of
// doTransferFinished, doTransferFailed, doTransferFailedInternal, doTimeOut or
// doCorrectRestoreID; abort() of a running download ends it with
// doTransferFailed, and whatever the protocol still reports afterwards is
// released and ignored.
class CDownload : public ITransfer
{
    Q_OBJECT

public:
    // The expected size of an object whose size nobody knows beforehand. Such a download takes
    // the size the depot announces with its first reply, but never more than
    // cUnknownSizeLimit; a depot that announces none fails it.
    static constexpr quint64 cUnknownSize = ~quint64(0);
    static constexpr quint64 cUnknownSizeLimit = quint64(4) << 30;

    // Takes over the transfer object (initialised with the position, the final path and the
    // expected size) and the protocol. For a blob, the position to continue from is the
    // temporary file's size, whatever `downloaded` says.
    CDownload(ATransferObject *object, AProtocol *protocol, const CTransferUrl2 &url, quint64 blockSize,
        quint64 commandId, quint64 downloaded, bool plain);
    ~CDownload() override;

    void processObject() override;
    void abort() override;
    void reset() override;
    bool hostDontSupportRangeRequest() const override;
    bool isDAV() const override;
    // Points a log download at the open page "last.log" of its folder; starts nothing.
    virtual void changeToLastLog();

    // The digest the finished file must have (the version's fingerprint of the stored
    // object); empty: only the size is checked.
    void setExpectedFingerprint(
        const QByteArray &digest, QCryptographicHash::Algorithm algorithm = QCryptographicHash::Md5);

    // The SHA-256 of the finished file, taken while its bytes arrived; empty when not known
    // (a download continued behind an earlier part, a message, or not finished).
    virtual QByteArray contentDigest() const { return m_ContentDigest; }
    // What a cheap look at a blob found (see setCheapLook).
    enum ECheapLook
    {
        eNoLook = 0,
        // The depot still holds the very copy refused before: nothing was fetched.
        eSameCopy = 1,
        // It holds another copy, or its answer cannot tell: the blob is to be fetched whole.
        eOtherCopy = 2
    };
    // The depot's copy the answers of the last run named: its entity tag where the protocol tells
    // one (see CWebDAV2::answeredCopy), else its whole size and the digest of its first bytes
    // (CDepotCopy::fromFirstBytes) where the run read them; none where nothing is known.
    virtual CDepotCopy answeredCopy() const { return m_AnsweredCopy; }
    // The run that follows is a cheap look at a blob given up as damaged: one small request (a
    // HEAD on WebDAV, a range of the first cLookBytes bytes on the own protocol) that tells the
    // depot's copy, and nothing fetched. It ends failed as eDamagedObject with cheapLookFound()
    // telling whether that is still `refused` (empty: any copy is another), or as eNotFound where
    // the depot has no copy; a look that gets no answer fails as any download does and is taken
    // again by the next run. Before processObject().
    virtual void setCheapLook(const CDepotCopy &refused);
    ECheapLook cheapLookFound() const { return m_CheapLookFound; }
    // The bytes a cheap look of the own protocol reads, and a copy's first bytes are named by.
    static constexpr quint64 cLookBytes = 4096;
    // The blob of the run that follows is also decoded while its bytes arrive, into the
    // decoder's file (a run continued behind an earlier part, or begun afresh, gets none).
    // Before processObject(); later runs decode nothing.
    virtual void setSideDecoder(std::unique_ptr<CStreamingDecoder> decoder);
    // A decoder for the blob of the run under way, which has written part of it already: the
    // decoder reads that part back from the temporary file and follows the rest. False (the
    // decoder left with the caller) when no blob is arriving now or one decodes already.
    virtual bool joinSideDecoder(std::unique_ptr<CStreamingDecoder> &decoder);
    // The decoder whose file holds the content of the blob the last run placed; null when
    // there is none. The caller takes it.
    virtual std::unique_ptr<CStreamingDecoder> takeSideDecoded();

    // Where the object is fetched from.
    CTransferUrl2 getTransferUrl() const { return m_Url; }
    // The file the bytes are written to until they have passed the checks.
    QString temporaryPath() const { return m_TempPath; }
    QString finalPath() const { return m_FinalPath; }

    static QString temporaryPathFor(const QString &finalPath);

public slots:
    void onFinished(ITransferData *data);
    void onInternalError(AProtocol::TInternalErrorType error);
    void onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void onTimeOut();
    void onErrorWritingDestination();

protected:
    // For a subclass that performs the transfer itself: no object, no protocol, nothing
    // connected; only the outcome under `commandId`.
    explicit CDownload(quint64 commandId);

    // Points the object at the temporary file and finds where to continue; false (the run
    // ended failed) when the temporary file cannot be used.
    bool prepareTemporaryFile();
    void requestRange();
    void request(quint64 maxLength);
    // The reply was the last one: check, rename and report.
    void completeRun(quint64 received, quint64 total);
    // True for a message read out of a log file, judged after its first reply.
    bool isLogMessage() const;
    void discardTemporaryFile();
    bool matchesFingerprint();
    void checkWithoutRequest();

    // Gives the running request up and reports the time-out.
    void endTimeOut();
    // The cheap look of the own protocol: its one request, its verdict from the reply, its end.
    void startCheapLook();
    void lookReplied(const QByteArray &length, const QByteArray &body);
    void endCheapLook(ECheapLook found);

    ATransferObject *m_Object;
    AProtocol *m_Protocol;
    CTransferUrl2 m_Url;
    quint64 m_BlockSize;
    quint64 m_CommandId;
    quint64 m_Downloaded;
    bool m_Plain;
    QByteArray m_ReplyBuffer;
    bool m_InProgress = false;
    bool m_FirstReplyPending = true;

    QString m_FinalPath;
    QString m_TempPath;
    quint64 m_ExpectedSize = 0;
    quint64 m_StartSeekPos = 0;
    // 0: no limit (a range that runs to the object's end).
    quint64 m_RequestedLength = 0;
    unsigned int m_RangeRetries = 0;
    QByteArray m_Fingerprint;
    std::unique_ptr<CStreamingDigest> m_StreamingDigest;
    // Asked for, used by the run, and finished with the blob placed.
    std::unique_ptr<CStreamingDecoder> m_SideDecoder;
    std::unique_ptr<CStreamingDecoder> m_RunDecoder;
    std::unique_ptr<CStreamingDecoder> m_SideDecoded;
    QByteArray m_ContentDigest;
    QCryptographicHash::Algorithm m_FingerprintAlgorithm = QCryptographicHash::Md5;
    CTransferOutcome m_Outcome;
    // The cheap look asked for (until a run ends with its verdict), its refused copy and verdict,
    // and the copy the last run's answers named.
    bool m_CheapLook = false;
    bool m_Looking = false;
    CDepotCopy m_RefusedCopy;
    ECheapLook m_CheapLookFound = eNoLook;
    CDepotCopy m_AnsweredCopy;
};

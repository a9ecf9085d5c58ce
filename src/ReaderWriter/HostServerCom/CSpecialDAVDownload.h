#pragma once

#include "CDAV2.h"
#include "CDownload.h"

// The download from a WebDAV depot, in place of CDownload: a blob or a log
// message file, fetched with its own job layer straight into the local file.
// A blob is appended to "<path>.part" (a download cut short continues behind
// what is there; a server that ignores the range is handled by the engine) and
// renamed to the path only when it has exactly the object's size: a server
// naming another complete size, a body shorter or longer than expected or a
// time-out is never a success. A message file replaces the path whole.
// Every processObject() ends in exactly one outcome; abort() ends it failed.
class CSpecialDAVDownload : public CDownload
{
    Q_OBJECT

public:
    enum EKind
    {
        eNone = 0,
        eBlob = 1,
        eLogMessage = 2
    };

    // Takes over the transfer object (its path and size) and deletes it and the protocol;
    // `transferID` is carried by every signal; the other numbers and the flag are not used.
    CSpecialDAVDownload(ATransferObject *object, AProtocol *protocol, const CTransferUrl2 &url, quint64 kept,
        quint64 transferID, quint64 unused, bool unusedFlag);
    ~CSpecialDAVDownload() override;

    void processObject() override;
    void abort() override;
    bool hostDontSupportRangeRequest() const override { return false; }
    bool isDAV() const override { return true; }
    void changeToLastLog() override { }
    // A blob's SHA-256 as it arrived (see CDAV2::blobDigest).
    QByteArray contentDigest() const override { return m_Kind == eBlob ? m_Dav->blobDigest() : QByteArray(); }
    // What the depot's answers named (see CDAV2::answeredCopy), and the cheap look (a HEAD).
    CDepotCopy answeredCopy() const override
    {
        return m_Kind == eBlob ? m_Dav->answeredCopy() : CDepotCopy();
    }
    // A blob's cheap look is one HEAD.
    void setCheapLook(const CDepotCopy &refused) override;
    // A blob decoded on its way in (see CDAV2::setSideDecoder).
    void setSideDecoder(std::unique_ptr<CStreamingDecoder> decoder) override;
    bool joinSideDecoder(std::unique_ptr<CStreamingDecoder> &decoder) override;
    std::unique_ptr<CStreamingDecoder> takeSideDecoded() override;

    EKind kind() const { return m_Kind; }
    CDAV2 *jobLayer() const { return m_Dav.get(); }
    // Tests shorten the engine's waits.
    CWebDAV2 *engine() const { return m_Dav->getWebDav2(); }

public slots:
    void onProgress(qint64 done, qint64 total);
    void onRequestFinished(CDAV2::CStatus status);

private:
    // The cheap look ended with its verdict, or failed as any request does.
    void endLook(const CDAV2::CStatus &status);
    // The run failed: its outcome from the status and the engine's last failure.
    void endFailed(const CDAV2::CStatus &status);

    std::unique_ptr<CDAV2> m_Dav;
    CPath m_LocalPath;
    CTransferUrl2 m_DavUrl;
    quint64 m_TransferID;
    EKind m_Kind = eNone;
    qint64 m_Size = 0;
    quint64 m_Kept;
};

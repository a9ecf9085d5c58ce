#pragma once

#include "AProtocol.h"
#include "CWebDAV2.h"

#include <QSharedPointer>

// The physical protocol of WebDAV depots (prototype id 1; CWebDAVS, id 2, is the
// same protocol for https depots: the URL's scheme alone decides the transport).
// Each operation is one job of the transfer engine, answered by exactly one
// AProtocol signal from the event loop; HTTP failures map through
// getInternalError. Log messages never travel through it: an upload under the
// space's "log/" folder is refused.
class CWebDAV : public CPrototype<CWebDAV, 1, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    enum EJob
    {
        eInvalid = 0,
        eDownloadJob = 1,
        eUploadJob = 2,
        eMoveJob = 3,
        eCreateDirectoryJob = 4,
        eDirectoryExistsJob = 5,
        eFileExistsJob = 6,
        eDeleteJob = 7,
        eAppendBlobPartJob = 8,
        eCompleteBlobPartJob = 9
    };

    CWebDAV();
    // A copy starts without engine, job or device.
    CWebDAV(const CWebDAV &other);
    ~CWebDAV() override;

    void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange) override;
    void login(const CTransferUrl2 &url) override;
    void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QByteArray &body, bool overwrite, bool verify) override;
    void upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
        QSharedPointer<QIODevice> source, bool overwrite, bool verify) override;
    void uploadPerPost(const CTransferUrl2 &url, QByteArray &body) override;
    // The support form of the log sender.
    void uploadPerPost(const CTransferUrl2 &url, const CMultipartFormData &form);
    void abort() override;
    void ping(const CTransferUrl2 &url, const QByteArray &body) override;
    void del(const CTransferUrl2 &url, ITransferData *data) override;
    void createSpace(const CTransferUrl2 &url, ITransferData *data, const QByteArray &body) override;
    void move(const CTransferUrl2 &source, const CTransferUrl2 &target, bool overwrite, bool isDirectory,
        ITransferData *data) override;
    void createDirectory(const CTransferUrl2 &url) override;
    void directoryExists(const CTransferUrl2 &url) override;
    void fileExists(const CTransferUrl2 &url) override;
    void deleteDirectory(const CTransferUrl2 &url, ITransferData *data) override;
    // A blob written up while it is still being packed (see CWebDAV2::appendBlobPart): `length`
    // bytes of `source` from `offset` into the part `part`. Answered by doBlobPartStored with
    // the size the part holds now (offset + length), by doBlobPartRefused when the depot
    // answered and the part does not hold what it must (the server does not write ranges,
    // misreports sizes, or the part holds another size than `offset`; with what it holds, -1
    // when nothing was measured), and otherwise as every job (doTimeOut, doInternalError: the
    // same range may be tried again).
    void appendBlobPart(
        QSharedPointer<QIODevice> source, qint64 offset, qint64 length, const CTransferUrl2 &part);
    // The part compared with the whole `source` and moved to `blob` without overwriting (see
    // CWebDAV2::completeBlobPart): doBlobPartCompleted; doBlobPartRefused when the part is not
    // the blob or the blob's name holds another file; other failures as every job.
    void completeBlobPart(
        QSharedPointer<QIODevice> source, const CTransferUrl2 &part, const CTransferUrl2 &blob);
    bool isDAV() const override { return true; }
    bool hostDontSupportRangeRequest(const QString &host, const QString &path) const override;
    void resetRedirect() override { }

    bool initialize() override;
    void finalize() override { }

    // The failure of a finished engine operation as the framework's error type.
    static AProtocol::TInternalErrorType getInternalError(
        const QPair<QNetworkReply::NetworkError, int> &status, CWebDAV2 *engine);

    CWebDAV2 *engine() const { return m_Impl; }

    // Whether a failed blob-part operation was a judgement on what the depot holds (refused,
    // not worth the same request again) rather than a request that got no usable answer.
    static bool isBlobPartRefusal(const CWebDAVFailure &failure);

signals:
    void doBlobPartStored(qint64 size);
    void doBlobPartRefused(qint64 size);
    void doBlobPartCompleted();

protected slots:
    void onRequestFinished(bool error);

private:
    CWebDAV &operator=(const CWebDAV &) = delete;
    bool startJob(EJob job);
    bool refusedLogUpload(const CTransferUrl2 &url);
    // A part operation that cannot start: its failure comes from the event loop.
    bool refusedBlobPart(const QSharedPointer<QIODevice> &source, const CTransferUrl2 &part);
    void emitGenericError();

    CWebDAV2 *m_Impl = nullptr;
    EJob m_CurrentJob = eInvalid;
    QSharedPointer<QIODevice> m_UploadDevice;
};

class CWebDAVS : public CPrototype<CWebDAVS, 2, CWebDAV, AProtocol>
{
    Q_OBJECT

public:
    CWebDAVS() = default;
    CWebDAVS(const CWebDAVS &other) = default;
};

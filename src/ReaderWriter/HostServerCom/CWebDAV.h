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
        eDeleteJob = 7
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
    bool isDAV() const override { return true; }
    bool hostDontSupportRangeRequest(const QString &host, const QString &path) const override;
    void resetRedirect() override {}

    bool initialize() override;
    void finalize() override {}

    // The failure of a finished engine operation as the framework's error type.
    static AProtocol::TInternalErrorType getInternalError(const QPair<QNetworkReply::NetworkError, int> &status,
        CWebDAV2 *engine);

    CWebDAV2 *engine() const { return m_Impl; }

protected slots:
    void onRequestFinished(bool error);

private:
    CWebDAV &operator=(const CWebDAV &) = delete;
    bool startJob(EJob job);
    bool refusedLogUpload(const CTransferUrl2 &url);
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

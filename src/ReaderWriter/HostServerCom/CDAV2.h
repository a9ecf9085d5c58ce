#pragma once

#include "CWebDAV2.h"
#include "misc/CPath.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPair>

#include <memory>

class CStreamingDecoder;

// The jobs under the WebDAV logical protocol and the WebDAV download: one of
// reading a log message, writing a log message, reading a blob or writing a
// blob at a time, each through the object's own transfer engine and each
// reported by exactly one doRequestFinished.
//
// A message file on the depot is "1.0,XX,<global id>;<package>". Its header is
// the server's: the global id is taken only in the form of a depot name
// (letters, digits, '-', '_', 30 to 64 characters) and the package must not be
// empty. Local files are only ever replaced whole: a message is written to
// "<path>.part" and renamed, a blob download appends to "<path>.part" and is
// renamed only when it has exactly the expected size.
class CDAV2 : public QObject
{
    Q_OBJECT

public:
    enum EJob
    {
        eNoJob = 0,
        eGetLogJob = 1,
        ePutLogJob = 2,
        eGetBlobJob = 3,
        ePutBlobJob = 4,
        eLookJob = 5
    };
    enum ELogicalError
    {
        eNoLogicalError = 0,
        eRequestFailed = 1,
        eMessageFormatError = 2,
        eDestinationError = 3,
        eSourceError = 4,
        // The slot read stays empty for good (its writer died): the log goes on behind it.
        eSlotSkipped = 5,
        // The depot answers the slot read as missing, a message behind it: passed at once, and
        // looked at again later (a writer that was late may still fill it).
        eSlotMissing = 6
    };
    using CStatus = QPair<ELogicalError, QPair<QNetworkReply::NetworkError, int>>;

    static const char *const cMessagePrefix;
    // The first field of that head.
    static const char *const cMessageVersion;
    // Bounds of a global id in a message file or an upload name ("M" included).
    static const int cMinGlobalIDLength = 30;
    static const int cMaxGlobalIDLength = 64;
    // Bytes a message header may take before its ";".
    static const int cMaxHeaderLength = 3 + 1 + 2 + 1 + cMaxGlobalIDLength;

    explicit CDAV2(QObject *parent = nullptr);
    ~CDAV2() override;

    // With the log's page size an empty slot that has messages behind it and whose writer
    // died is reported as eSlotSkipped; without it (0) an empty slot is only not found.
    void getLog(const CTransferUrl2 &url, const CPath &localPath, quint64 pageSize = 0);
    // expectedSize above 0: the blob must have exactly that size (what is already in
    // "<path>.part" counts); 0: the server's size is taken, up to the engine's limit for a blob
    // of unknown size (a larger one fails and leaves no part).
    void getBlob(const CTransferUrl2 &url, const CPath &localPath, qint64 expectedSize = 0);
    // `url` is the temporary name of the upload in the page folder ("<global id>M"); the
    // message goes to slot `messageNumber` of that folder or, when it is taken, to the next
    // free slot the engine finds.
    // `lostSlot` (a package written again because its entry there was lost, else -1) goes into
    // the message's head, where every reader may read it (and an older one passes over it).
    void putLog(const CPath &localPath, const CTransferUrl2 &url, quint64 messageNumber, quint64 pageSize,
        qint64 lostSlot = -1);
    void putBlob(const CPath &localPath, const CTransferUrl2 &url);
    // The cheap look at a blob (see CWebDAV2::look): answeredCopy() tells what the depot holds.
    void lookAtBlob(const CTransferUrl2 &url);
    // The copy the last look or blob download was answered with (see CWebDAV2::answeredCopy).
    CDepotCopy answeredCopy() const { return m_Engine.answeredCopy(); }
    void abort();
    void reset();

    QByteArray getNewLogGlobalID() const { return m_LastGlobalID; }
    // The slot whose lost entry the message last read was written again for (-1: none).
    qint64 lastReadLostSlot() const { return m_LastLostSlot; }
    CWebDAV2 *getWebDav2() { return &m_Engine; }
    // The SHA-256 of the blob the last getBlob placed, taken while it arrived; empty when
    // not known (a download continued behind an earlier part, or none placed).
    QByteArray blobDigest() const { return m_BlobDigest; }
    // The next getBlob decodes the blob on its way in with `decoder` (see CDownload::setSideDecoder).
    void setSideDecoder(std::unique_ptr<CStreamingDecoder> decoder);
    // A decoder for the blob getBlob is downloading now (see CDigestingFile::joinDecoder); false
    // (the decoder left with the caller) when no blob download is under way or it decodes already.
    bool joinSideDecoder(std::unique_ptr<CStreamingDecoder> &decoder);
    // The decoder whose file holds the content of the blob the last getBlob placed; null when
    // there is none. The caller takes it.
    std::unique_ptr<CStreamingDecoder> takeSideDecoded();
    EJob currentJob() const { return m_CurrentJob; }
    // Where the last message written landed: its folder path and slot, from the engine.
    CTransferUrl2 storedMessageUrl() const { return m_Engine.url(CWebDAV2::eSecond); }

    // The parts of a message file; false (with the reason) for a malformed one.
    // `lostSlot` (may be null) gets the slot a package written again names in its head, -1 for none.
    static bool parseMessage(const QByteArray &body, QByteArray &globalID, QByteArray &package,
        QByteArray &why, qint64 *lostSlot = nullptr);
    static QByteArray makeMessage(
        const QByteArray &globalID, const QByteArray &package, qint64 lostSlot = -1);
    // A global id as a depot file name may carry it (see above).
    static bool isUsableMessageID(const QByteArray &globalID);
    static CStatus makeError(ELogicalError error);

signals:
    void doProgress(qint64 done, qint64 total);
    void doRequestFinished(CDAV2::CStatus status);

public slots:
    void onRequestFinished(bool error);

private:
    void beginJob(EJob job, const CPath &localPath);
    // Resets and reports.
    void finish(ELogicalError error, const QPair<QNetworkReply::NetworkError, int> &status);
    void finish(ELogicalError error) { finish(error, makeError(error).second); }
    // Reports on the next pass of the event loop, so that a caller hears of a job that never
    // started the same way as of one that ran.
    void finishLater(ELogicalError error);
    // Whether the request that ended the operation found the depot away for a while: the engine
    // told that once a spell, the failure is not told again at warning level.
    bool endedByOutage() const;
    // The level of the failure `line` the request met: debug where the engine told it already
    // (`toldAlready`, an outage), else a line the depot's server makes come again at every
    // request (CDepotFailure::repeatLevel, `more` its count).
    QtMsgType failureLevel(bool toldAlready, const char *line, QByteArray *more) const;
    QPair<QNetworkReply::NetworkError, int> engineStatus() const;
    bool makeParentFolder();
    void finishGetLog(bool error);
    void finishGetBlob(bool error);

    CWebDAV2 m_Engine;
    CPath m_LocalPath;
    EJob m_CurrentJob = eNoJob;
    std::unique_ptr<QFile> m_File;
    qint64 m_ExpectedSize = 0;
    QByteArray m_LastGlobalID;
    qint64 m_LastLostSlot = -1;
    QByteArray m_BlobDigest;
    std::unique_ptr<CStreamingDecoder> m_SideDecoder;
    std::unique_ptr<CStreamingDecoder> m_SideDecoded;
};

Q_DECLARE_METATYPE(CDAV2::CStatus)

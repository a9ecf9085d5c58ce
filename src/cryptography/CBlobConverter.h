#pragma once

#include "CCompressionSettings.h"
#include "CCompressor.h"
#include "CCrypter.h"
#include "CEncryptionSettings.h"
#include "CHasher.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QFile;
class QIODevice;
class CAtomicTargetFile;

// Turns files and byte arrays into blobs and back. A blob is the IV as one
// data-stream item followed by one item per block: each plain block (the
// converter's block size) compressed unless filtered, then encrypted as a
// whole from the blob's IV. Fingerprints digest the plain and the encrypted
// side in one pass. Targets are written to a temporary file and renamed into
// place only when the whole conversion succeeded.
//
// Sparse files: the holes of a source (as its file system reports them) are taken as zeros
// without being read, and a block of zeros is packed once per conversion (its item depends only
// on its bytes, the key and the IV), so the blob is the same byte for byte as for a file
// without holes. A restored file leaves every whole page of zeros as a hole.
class CBlobConverter
{
public:
    // Values 9 to 17 of the same enum are the synchroniser's own.
    enum _ConvertError_ : qint32
    {
        eNoError = 0,
        eSourceFileNotExists = 1,
        eTargetDeleteFailed = 2,
        eTargetFileExists = 3,
        eCopyFailed = 4,
        eCompressionFailed = 5,
        eDecompressionFailed = 6,
        eEncryptionFailed = 7,
        eDecryptionFailed = 8,
        eLastConvertError = 17
    };
    typedef _ConvertError_ TConvertError;
    typedef QPair<QByteArray, QByteArray> TFingerprints;

    CBlobConverter(quint64 blockSize, const CCompressionSettings &compressionSettings,
        const CEncryptionSettings &encryptionSettings, const CHasher::_HashMode_ &hashMode);
    virtual ~CBlobConverter();

    bool init(quint64 blockSize, const CCompressionSettings &compressionSettings,
        const CEncryptionSettings &encryptionSettings, const CHasher::_HashMode_ &hashMode);
    bool initializeCompression();
    bool initializeEncryption();

    bool fileToBlob(const QString &source, const QString &target, QByteArray &key, QByteArray &iv,
        bool &compressed, qint64 &blobSize, TFingerprints &fingerprints, bool hashPlain, bool hashEncrypted,
        bool overwrite);
    bool fileToBlob(const QString &source, const QString &target, QByteArray &key, QByteArray &iv,
        bool &compressed, qint64 &blobSize, bool overwrite);
    bool blobToFile(const QString &blob, const QString &target, const QByteArray &key,
        TFingerprints &fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, bool overwrite);
    bool blobToFile(
        const QString &blob, const QString &target, const QByteArray &key, bool decompress, bool overwrite);
    // The same for a blob of `size` bytes read from `in` as it comes (in order, never sought: a
    // download on its way); an empty blob is refused. The target appears only when the whole
    // blob was restored.
    bool streamToFile(QIODevice &in, qint64 size, const QString &target, const QByteArray &key,
        TFingerprints &fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, bool overwrite);
    bool arrayToBlob(const QByteArray &data, QByteArray &blob, QByteArray &key, QByteArray &iv,
        qint64 &blobSize, TFingerprints &fingerprints, bool hashPlain, bool hashEncrypted, bool compress);
    bool arrayToBlob(const QByteArray &data, QByteArray &blob, QByteArray &key, QByteArray &iv,
        qint64 &blobSize, bool compress);
    // Appends the restored content to `data`; on failure `data` is left as it was.
    bool blobToArray(const QByteArray &blob, QByteArray &data, const QByteArray &key,
        TFingerprints &fingerprints, bool hashEncrypted, bool hashPlain, bool decompress);
    bool blobToArray(const QByteArray &blob, QByteArray &data, const QByteArray &key, bool decompress);

    bool hashFile(const QString &path, QByteArray &digest);
    bool readInCompressionFilter(const QString &path);

    bool compressFile(const QString &source, const QString &target, qint64 &targetSize, bool overwrite);
    bool decompressFile(const QString &source, const QString &target, bool overwrite);
    bool encryptFile(const QString &source, const QString &target, QByteArray &key, QByteArray &iv,
        qint64 &targetSize, bool overwrite);
    bool decryptFile(const QString &source, const QString &target, const QByteArray &key, bool overwrite);

    // Asks a conversion running in another thread to end at its next stop test
    // (failing with eCopyFailed); later conversions end at once until the
    // request is cleared. Callable from any thread. A file conversion tests
    // before every slice of at most C_STOP_TEST_SLICE bytes it reads,
    // digests, compresses, encrypts, decrypts, decompresses or writes.
    void requestStop() { m_StopRequested.store(true); }
    void clearStopRequest() { m_StopRequested.store(false); }
    bool isStopRequested() const { return m_StopRequested.load(); }
    // A further stop test asked at every stop test in the converting thread
    // (e.g. whether that thread was told to finish); none when empty.
    void setStopCondition(const std::function<bool()> &condition) { m_StopCondition = condition; }

    // A file of more than one block is packed with its blocks compressed and encrypted in
    // worker threads, and such a blob restored with its blocks decrypted and decompressed
    // in them (on by default); the digests and the writing of the target run in order on
    // threads of their own beside them, so the converting thread only reads. A lane hands its
    // block to those threads and takes its next one at once: at most two blocks wait for them
    // so. The blob, the file and the fingerprints are the same either way.
    void setParallelPacking(bool parallel) { m_ParallelPacking = parallel; }
    bool isParallelPacking() const { return m_ParallelPacking; }

    // Told while a file is packed (fileToBlob), on the thread that writes the blob, each time it
    // has grown by at least `step` bytes since the last report (the first report once it holds
    // `step`): the file being written (its temporary name beside the target until the
    // conversion succeeds) and its length so far. Those bytes are final and handed to the
    // system, so a reader of that file sees them: a blob can be sent on while it is still being
    // made. The last item's end is reported like any other (the commit may still fail); other
    // conversions report nothing.
    // None when `step` is 0 or less or the observer is empty.
    typedef std::function<void(const QString &file, qint64 written)> TPackedProgress;
    void setPackedProgress(qint64 step, const TPackedProgress &observer);

    // The restored file is forced to disk by the caller once it is in place (a download's
    // content, a received version): its disk writing starts while it is being restored
    // (CAtomicTargetFile::setEarlyWriteback). Off by default.
    void setEarlyWriteback(bool early) { m_EarlyWriteback = early; }

    TConvertError getLastError() const { return m_LastError; }
    // The errno of the failed write of the last file conversion's target (ENOSPC on a full
    // disk); 0 when none failed or the system gave no cause.
    int getLastWriteError() const { return m_LastWriteError.load(); }
    // The most work done between two stop tests: a block of several megabytes
    // is no indivisible step, so a stop is answered quickly on a loaded machine too.
    static constexpr int C_STOP_TEST_SLICE = 256 * 1024;
    quint64 getBlockSize() const { return m_BlockSize; }
    const QList<QString> &getCompressionFilter() const { return m_CompressionFilter; }

private:
    typedef std::function<bool()> TStopTest;
    struct CPackLane;
    struct CPackLanes;
    class COrderedLine;
    class CHandOff;
    struct CAbandonOnExit;
    class CSourceHoles;
    struct CZeroItems;

    CBlobConverter(const CBlobConverter &) = delete;
    CBlobConverter &operator=(const CBlobConverter &) = delete;

    bool fileToBlobImpl(const QString &source, const QString &target, QByteArray &key, QByteArray &iv,
        bool &compressed, qint64 &blobSize, TFingerprints *fingerprints, bool hashPlain, bool hashEncrypted,
        bool overwrite);
    bool blobToFileImpl(const QString &blob, const QString &target, const QByteArray &key,
        TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, bool overwrite);
    // The blob's items from `in` (named `blob` in the log) restored into the open `out`; false
    // with m_LastError set, `out` left to the caller to cancel.
    bool unpackInto(QIODevice &in, const QString &blob, qint64 size, const QByteArray &key,
        TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress,
        CAtomicTargetFile &out);
    bool arrayToBlobImpl(const QByteArray &data, QByteArray &blob, QByteArray &key, QByteArray &iv,
        qint64 &blobSize, TFingerprints *fingerprints, bool hashPlain, bool hashEncrypted, bool compress);
    bool blobToArrayImpl(const QByteArray &blob, QByteArray &data, const QByteArray &key,
        TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress);

    // Common checks of the file operations; false with m_LastError set.
    bool checkSource(const QString &source, bool linkRule);
    bool checkTarget(const QString &target, bool overwrite);
    // Start of every file operation: clears the last error, then checks source and target.
    bool beginFileOperation(
        const QString &source, bool linkRule, const QString &target, bool overwrite, bool &targetExisted);
    bool openSource(QFile &file);
    bool openTarget(CAtomicTargetFile &file);
    bool openFiles(QFile &in, CAtomicTargetFile &out);
    // Renames the target into place; `writtenSize` receives its size on success.
    bool commitTarget(CAtomicTargetFile &file, bool targetExisted, qint64 *writtenSize = nullptr);
    // Write to the target slice by slice, logging a failure that is no stop; writeItem reports
    // the packed progress while a file is packed.
    bool writeItem(CAtomicTargetFile &file, const QByteArray &item, const TStopTest &stopped);
    bool writeBytes(CAtomicTargetFile &file, const QByteArray &bytes, const TStopTest &stopped = TStopTest());
    // As writeBytes, but whole pages of zeros (at the target's page edges) are skipped as holes.
    bool writeSparse(CAtomicTargetFile &file, const QByteArray &bytes, const TStopTest &stopped);
    // One data-stream item (CDataStreamItem::write) into the target; a failure is logged.
    bool writeStreamItem(CAtomicTargetFile &file, const QByteArray &item);
    // Logs the failed write of the target with its cause and keeps its errno.
    void logFailedWrite(const CAtomicTargetFile &file);
    // `ownerOnly`: a new target is the user's alone (CAtomicTargetFile).
    bool createEmptyTarget(const QString &target, bool targetExisted, bool ownerOnly = false);
    bool copyUnchanged(
        const QString &source, const QString &target, bool targetExisted, bool ownerOnly = false);
    bool isFiltered(const QString &path) const;

    // One block: compress (unless told not to) and encrypt; false with m_LastError set.
    // `stopped` (may be empty) is asked between slices. With `zeros`, a block of zeros takes
    // the item packed for its length before, if any, and leaves its own there otherwise.
    bool packBlock(const QByteArray &plain, bool compress, QByteArray &encrypted, bool hashPlain,
        bool hashEncrypted, const TStopTest &stopped, CZeroItems *zeros = nullptr);
    // How many blocks of a file of `size` bytes are packed at once (1: block by block).
    int packLaneCount(qint64 size) const;
    // One block in a worker thread; no logging, no member state.
    static TConvertError packInLane(CPackLane &lane, bool compress, const std::function<bool()> &stopped);
    // The blocks of `in` after the IV item, packed in `lanes` worker threads and written in
    // order; false with m_LastError set (eCopyFailed after a stop).
    bool packBlocksInParallel(QFile &in, const QString &source, qint64 size, int lanes, bool compress,
        QByteArray &key, QByteArray &iv, bool hashPlain, bool hashEncrypted, CAtomicTargetFile &out);
    static TConvertError unpackInLane(
        CPackLane &lane, bool decompress, quint64 maxPlain, const std::function<bool()> &stopped);
    // How many blocks of a blob of `blobSize` bytes are restored at once (1: block by block).
    int unpackLaneCount(qint64 blobSize) const;
    // The blocks of the blob `in` after its IV item, restored in `lanes` worker threads and
    // written to `out` in order; false with m_LastError set, as unpackBlob.
    bool unpackBlocksInParallel(QIODevice &in, const QString &blob, qint64 size, int lanes,
        const QByteArray &key, const QByteArray &iv, qint64 &bytesRead, TFingerprints *fingerprints,
        bool hashEncrypted, bool hashPlain, bool decompress, CAtomicTargetFile &out);
    // A line that digests the blocks handed to it into `hasher`, asking `stopped` between
    // slices; none when not `wanted`.
    std::unique_ptr<COrderedLine> digestLine(bool wanted, CHasher &hasher, const TStopTest &stopped);
    // `count` lanes set up for this conversion's key and IV; false with m_LastError set.
    bool startLanes(CPackLanes &lanes, int count, QByteArray key, QByteArray iv, bool encrypt);
    // Waits for the lane's block, asking the converting thread's stop test meanwhile (a stop
    // abandons the lanes); false with m_LastError set when the block failed or a stop came.
    bool collectLane(CPackLanes &pool, CPackLane &lane, const TStopTest &stopTest, const bool &stopped);
    // Digests `data` slice by slice; false when `stopped` answered true.
    bool hashInSlices(CHasher &hasher, const QByteArray &data, const TStopTest &stopped);
    // The `length` bytes of the source at `offset`: its holes as zeros, the rest read slice by
    // slice with `stopped` asked before each; false when the file ends (or shrank) first or
    // `stopped` answers true.
    static bool readSourceBlock(QFile &file, CSourceHoles &holes, qint64 offset, QByteArray &buffer,
        int length, const TStopTest &stopped);
    // After a failed step: names the failure `error` (logging `what`) unless a stop ended it.
    bool failUnlessStopped(TConvertError error, const char *what);
    // Reverse of packBlock; false with m_LastError set.
    bool unpackBlock(const QByteArray &encrypted, bool decompress, QByteArray &restored, bool hashEncrypted,
        bool hashPlain, const TStopTest &stopped);
    void reserveBuffers(QByteArray &encrypted, QByteArray &restored) const;
    void startHashing(bool first, bool second);
    void finishHashing(TFingerprints *fingerprints, bool first, bool second);
    void logStreamingError(qint64 bytesRead, qint64 size) const;
    // Between two blocks: whether a stop was asked for (logged, m_LastError set).
    bool stopRequestedAt(const QString &path, qint64 offset);
    // The stop test of one file conversion: asks stopRequestedAt() at the current `offset` until it
    // answers yes, then keeps answering yes (in `stopped` too) without logging again.
    TStopTest latchedStopTest(const QString &path, const qint64 &offset, bool &stopped);
    // Whether every byte of the source was used; logs a cut source.
    bool allRead(qint64 bytesRead, qint64 size);

    // The cipher started for one conversion; false with m_LastError set.
    bool startEncryption(QByteArray &key, QByteArray &iv);
    // Also counts the IV item in `bytesRead`.
    bool startDecryption(const QByteArray &key, const QByteArray &iv, qint64 &bytesRead);

    // The first `size` bytes of `in`, block by block, into `step(plain, stopped)`;
    // false when the file ends early, a step fails or a stop was asked for.
    template <typename Step>
    bool forEachSourceBlock(QFile &in, const QString &source, qint64 size, Step step);
    // Items from `read` up to the first empty one (the end, or what cannot be
    // read), counted in `bytesRead`; false when a step fails.
    template <typename Read, typename Step>
    static bool forEachItem(Read read, QByteArray &item, qint64 &bytesRead, Step step);
    // The blocks of a blob after its IV, restored into `write(restored, stopped)`; false with
    // m_LastError set, when the blob was not used up to `size`, or when `stopped` (may be
    // empty, and is also `read`'s business) answered true.
    template <typename Read, typename Write>
    bool unpackBlob(Read read, const qint64 &offset, Write write, qint64 size, qint64 &bytesRead,
        TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress,
        const TStopTest &stopped);

    // Effective block size: at least one byte, at most what one array holds.
    int blockLength() const;
    // The longest encrypted block a writer with this block size can produce.
    qint64 maxEncryptedBlockLength() const;

    quint64 m_BlockSize;
    CCompressor m_Compressor;
    CCompressionSettings m_CompressionSettings;
    CCrypter m_Crypter;
    CEncryptionSettings m_EncryptionSettings;
    QList<QString> m_CompressionFilter;
    TConvertError m_LastError;
    std::atomic<int> m_LastWriteError {0};
    CHasher m_InputHasher;
    CHasher m_OutputHasher;
    CHasher::_HashMode_ m_HashMode;
    // Compressed or decrypted payload of the current block, reused across blocks.
    QByteArray m_PayloadBuffer;
    std::atomic<bool> m_StopRequested {false};
    bool m_ParallelPacking = true;
    bool m_EarlyWriteback = false;
    std::function<bool()> m_StopCondition;
    qint64 m_ProgressStep = 0;
    TPackedProgress m_ProgressObserver;
    // While a file is packed: the length at which the next report is due (0: no reports). Only
    // the thread that writes the blob touches it then.
    qint64 m_ProgressDue = 0;
};

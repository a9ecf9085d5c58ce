#include "CBlobConverter.h"

#include "CAtomicTargetFile.h"
#include "CDataStreamItem.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Largest IV of any cipher type; a longer IV item is refused before it is read.
const qint64 cMaxIVLength = 16;
// Largest plain block accepted as a block size.
const quint64 cMaxBlockLength = quint64(1) << 30;

bool asked(const std::function<bool()> &stopped)
{
    return stopped && stopped();
}

// The IV item at the start of a blob; empty when there is none.
QByteArray readIV(QIODevice *device)
{
    QByteArray iv;
    CDataStreamItem::read(device, iv, cMaxIVLength);
    return iv;
}

// Most blocks a file conversion packs at once, and the most plain bytes these
// lanes may hold together (each lane keeps about three block-sized buffers).
const int cMaxPackLanes = 4;
const qint64 cMaxPackLaneBytes = qint64(64) * 1024 * 1024;
// How often the converting thread asks its own stop test while it waits for a lane.
const std::chrono::milliseconds cPackLanePoll(20);
// Blocks whose arrays the ordered lines may still hold while the lanes go on (see CHandOff).
const int cHandOffDepth = 2;

// The unit of a restored file's holes: a whole page of zeros at the file's page edges.
const qint64 cHolePage = 4096;

bool allZero(const char *data, qint64 length)
{
    return length <= 0 || (data[0] == 0 && std::memcmp(data, data + 1, size_t(length - 1)) == 0);
}

// The result of a lane whose block needed no work.
template <typename T> std::future<T> readyResult(T value)
{
    std::promise<T> done;
    done.set_value(value);
    return done.get_future();
}

} // namespace

// Where the holes of an open source lie, as its file system reports them (SEEK_DATA, SEEK_HOLE),
// asked through a descriptor of its own so that the reading position stays the source's. A file
// system that cannot tell reports the whole file as data.
class CBlobConverter::CSourceHoles
{
public:
    CSourceHoles(const QFile &file, qint64 size)
        : m_Size(size)
    {
        // The same open file, not whatever the name points to by now.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.handle());
        m_Fd = file.handle() < 0 ? -1 : ::open(self.constData(), O_RDONLY | O_CLOEXEC);
    }
    ~CSourceHoles()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    CSourceHoles(const CSourceHoles &) = delete;
    CSourceHoles &operator=(const CSourceHoles &) = delete;

    // The first byte of data at or after `offset`, the size when only a hole follows; -1 when
    // the file has shrunk below the size meanwhile (its end is no hole of it).
    qint64 nextData(qint64 offset)
    {
        if (m_Fd < 0)
            return offset;
        const off_t at = ::lseek(m_Fd, off_t(offset), SEEK_DATA);
        if (at >= 0)
            return qBound(offset, qint64(at), m_Size);
        if (errno != ENXIO) {
            ::close(m_Fd);
            m_Fd = -1;
            return offset;
        }
        struct stat st;
        return ::fstat(m_Fd, &st) == 0 && qint64(st.st_size) >= m_Size ? m_Size : -1;
    }
    // The end of the data that starts at `offset` (at least one byte, at most the size).
    qint64 nextHole(qint64 offset)
    {
        if (m_Fd < 0)
            return m_Size;
        const off_t at = ::lseek(m_Fd, off_t(offset), SEEK_HOLE);
        // A file cut meanwhile fails the read that follows.
        return at < 0 ? m_Size : qBound(offset + 1, qint64(at), m_Size);
    }

private:
    int m_Fd = -1;
    const qint64 m_Size;
};

// The items of the blocks of zeros one conversion packed, by plain length (a file has at most
// two lengths of blocks).
struct CBlobConverter::CZeroItems
{
    const QByteArray *find(int length) const
    {
        for (const auto &item : m_Items) {
            if (item.first == length)
                return &item.second;
        }
        return nullptr;
    }
    void keep(int length, const QByteArray &item)
    {
        if (!find(length))
            m_Items.append(qMakePair(length, item));
    }

    QList<QPair<int, QByteArray>> m_Items;
};

// One block on its way through a worker thread: its own compressor and cipher (set
// up with the conversion's key and IV), so that blocks pack independently.
struct CBlobConverter::CPackLane
{
    CPackLane(const CCompressionSettings &compression, const CEncryptionSettings &encryption)
        : m_Compressor(compression)
        , m_Crypter(encryption)
    {
    }

    CCompressor m_Compressor;
    CCrypter m_Crypter;
    QByteArray m_Plain;
    QByteArray m_Payload;
    QByteArray m_Encrypted;
    // m_Plain is all zeros (unpacking: taken from an equal item before, not restored).
    bool m_Zero = false;
    // Unpacking: m_Encrypted in, m_Payload decrypted, m_Plain restored.
    std::future<CBlobConverter::TConvertError> m_Result;
    // Tickets of the ordered lines that work on m_Plain and m_Encrypted (their digests, the
    // writing of the one that goes to the target), until the lane's arrays go to the hand-off.
    qint64 m_PlainTicket = 0;
    qint64 m_EncryptedTicket = 0;
    qint64 m_WriteTicket = 0;
};

// One step (a running digest, the writing of the target) done block by block, in order, on a
// thread of its own: the converting thread hands a block over and goes on while the blocks
// before are still worked on. A block handed over is shared, not copied; the caller waits for
// its ticket before it writes into that array again. After a failed step the rest is skipped;
// finish() and failed() tell.
class CBlobConverter::COrderedLine
{
public:
    typedef std::function<bool(const QByteArray &)> TStep;

    explicit COrderedLine(const TStep &step)
        : m_Step(step)
        , m_Thread([this] { run(); })
    {
    }
    // Works off (or, after a failure, skips) what is still queued, then ends the thread.
    ~COrderedLine()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Closed = true;
        }
        m_Queued.notify_all();
        m_Thread.join();
    }
    COrderedLine(const COrderedLine &) = delete;
    COrderedLine &operator=(const COrderedLine &) = delete;

    // The ticket of `data`, worked on after everything added before.
    qint64 add(const QByteArray &data)
    {
        qint64 ticket = 0;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(data);
            ticket = ++m_Added;
        }
        m_Queued.notify_one();
        return ticket;
    }
    // Returns once the block of `ticket` (and every one before it) is done and let go.
    void waitFor(qint64 ticket)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [&] { return m_Finished >= ticket; });
    }
    // Waits for every block added; false when a step failed.
    bool finish()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [&] { return m_Finished >= m_Added; });
        return !m_Failed;
    }
    bool failed() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Failed;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Queued.wait(lock, [&] { return m_Closed || !m_Queue.empty(); });
            if (m_Queue.empty())
                return;
            QByteArray data = m_Queue.front();
            m_Queue.pop_front();
            const bool skip = m_Failed;
            lock.unlock();
            const bool ok = skip || m_Step(data);
            // Let go before the ticket is announced: the caller writes into its array next.
            data = QByteArray();
            lock.lock();
            m_Failed = m_Failed || !ok;
            ++m_Finished;
            m_Done.notify_all();
        }
    }

    const TStep m_Step;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Queued;
    std::condition_variable m_Done;
    std::deque<QByteArray> m_Queue;
    qint64 m_Added = 0;
    qint64 m_Finished = 0;
    bool m_Failed = false;
    bool m_Closed = false;
    // Last: started once everything above is set up.
    std::thread m_Thread;
};

// The arrays of the blocks handed to the ordered lines, kept apart from the lanes: a lane takes
// its next block at once instead of waiting until the slowest line (a digest is one stream, the
// slowest step of all) is through with its last one. So the lines keep work queued while the
// lanes decrypt or encrypt ahead, and the converting thread reads on beside them. At most
// `depth` blocks are kept so (what is in flight stays bounded); their arrays go back to the lanes
// once every line is done with them, so no array is written into while a line reads it.
class CBlobConverter::CHandOff
{
public:
    // `keepPlain` / `keepEncrypted`: whether the lines read the lanes' plain or encrypted arrays.
    CHandOff(int depth, bool keepPlain, bool keepEncrypted, COrderedLine *plainDigest,
        COrderedLine *encryptedDigest, COrderedLine *writer)
        : m_Depth(size_t(qMax(1, depth)))
        , m_KeepPlain(keepPlain)
        , m_KeepEncrypted(keepEncrypted)
        , m_PlainDigest(plainDigest)
        , m_EncryptedDigest(encryptedDigest)
        , m_Writer(writer)
    {
    }

    // The lane's block went to the lines (its tickets are set): its arrays are kept here, and the
    // lane gets arrays no line holds, those of the oldest block kept once the lines are through
    // with it (waiting for that when `depth` blocks are kept already).
    void take(CPackLane &lane)
    {
        SKept kept;
        kept.plainTicket = lane.m_PlainTicket;
        kept.encryptedTicket = lane.m_EncryptedTicket;
        kept.writeTicket = lane.m_WriteTicket;
        if (m_KeepPlain)
            kept.plain.swap(lane.m_Plain);
        if (m_KeepEncrypted)
            kept.encrypted.swap(lane.m_Encrypted);
        lane.m_PlainTicket = lane.m_EncryptedTicket = lane.m_WriteTicket = 0;
        m_Kept.push_back(std::move(kept));
        if (m_Kept.size() <= m_Depth)
            return;
        SKept &oldest = m_Kept.front();
        if (m_PlainDigest)
            m_PlainDigest->waitFor(oldest.plainTicket);
        if (m_EncryptedDigest)
            m_EncryptedDigest->waitFor(oldest.encryptedTicket);
        if (m_Writer)
            m_Writer->waitFor(oldest.writeTicket);
        // The lines let go of a block before its ticket is announced: these are the only
        // references now, so the lane writes into them in place.
        if (m_KeepPlain)
            lane.m_Plain.swap(oldest.plain);
        if (m_KeepEncrypted)
            lane.m_Encrypted.swap(oldest.encrypted);
        m_Kept.pop_front();
    }

private:
    struct SKept
    {
        QByteArray plain;
        QByteArray encrypted;
        qint64 plainTicket = 0;
        qint64 encryptedTicket = 0;
        qint64 writeTicket = 0;
    };

    const size_t m_Depth;
    const bool m_KeepPlain;
    const bool m_KeepEncrypted;
    COrderedLine *const m_PlainDigest;
    COrderedLine *const m_EncryptedDigest;
    COrderedLine *const m_Writer;
    std::deque<SKept> m_Kept;
};

// The lanes of one conversion. The lanes ask no stop test of the converting thread (it
// may depend on that thread): that one asks it while it waits and abandons the lanes.
// Every lane has ended before its buffers, the flag or the target go.
struct CBlobConverter::CPackLanes
{
    explicit CPackLanes(const std::atomic<bool> &stopRequested)
        : m_Stopped([this, &stopRequested] { return m_Abandoned.load() || stopRequested.load(); })
    {
    }
    ~CPackLanes()
    {
        m_Abandoned.store(true);
        for (auto &lane : m_Pool) {
            if (lane->m_Result.valid())
                lane->m_Result.wait();
        }
    }
    CPackLane &at(qint64 index) { return *m_Pool[size_t(index % qint64(m_Pool.size()))]; }

    std::atomic<bool> m_Abandoned {false};
    const std::function<bool()> m_Stopped;
    std::vector<std::unique_ptr<CPackLane>> m_Pool;
};

// Declared after a conversion's ordered lines: whatever way the conversion ends, the lines skip
// what is still queued for it instead of finishing work nobody uses.
struct CBlobConverter::CAbandonOnExit
{
    ~CAbandonOnExit() { m_Pool.m_Abandoned.store(true); }
    CPackLanes &m_Pool;
};

CBlobConverter::CBlobConverter(quint64 blockSize, const CCompressionSettings &compressionSettings,
    const CEncryptionSettings &encryptionSettings, const CHasher::_HashMode_ &hashMode)
    : m_BlockSize(blockSize)
    , m_Compressor(compressionSettings)
    , m_CompressionSettings(compressionSettings)
    , m_Crypter(encryptionSettings)
    , m_EncryptionSettings(encryptionSettings.getCipherType(), encryptionSettings.getCipherMode(),
          encryptionSettings.getPaddingScheme())
    , m_LastError(eNoError)
    , m_HashMode(hashMode)
{
    m_InputHasher.initHash(m_HashMode);
    m_OutputHasher.initHash(m_HashMode);
}

CBlobConverter::~CBlobConverter() { }

bool CBlobConverter::init(quint64 blockSize, const CCompressionSettings &compressionSettings,
    const CEncryptionSettings &encryptionSettings, const CHasher::_HashMode_ &hashMode)
{
    m_BlockSize = blockSize;
    m_CompressionSettings = compressionSettings;
    m_EncryptionSettings = CEncryptionSettings(encryptionSettings.getCipherType(),
        encryptionSettings.getCipherMode(), encryptionSettings.getPaddingScheme());
    m_HashMode = hashMode;
    // The compressor and cipher follow the new settings, not only the copies.
    m_Compressor.init(m_CompressionSettings);
    m_Crypter.init(m_EncryptionSettings);
    m_InputHasher.initHash(m_HashMode);
    m_OutputHasher.initHash(m_HashMode);
    return true;
}

bool CBlobConverter::initializeCompression()
{
    return false;
}

bool CBlobConverter::initializeEncryption()
{
    return false;
}

int CBlobConverter::blockLength() const
{
    return int(qBound(quint64(1), m_BlockSize, cMaxBlockLength));
}

qint64 CBlobConverter::maxEncryptedBlockLength() const
{
    // Worst case: an incompressible block in the qCompress layout, plus a full
    // block of padding.
    const quint64 plain = quint64(blockLength());
    return qint64(qMax(plain, CCompressor::maxCompressedSize(plain)) + 32);
}

// ---- common checks ---------------------------------------------------------------

bool CBlobConverter::checkSource(const QString &source, bool linkRule)
{
    bool exists = QFile::exists(source);
    if (!exists && linkRule && source.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        exists = QFileInfo(source).size() > 0;
    if (!exists) {
        QV_LOG_WARNING << "Source file does not exist" << source;
        m_LastError = eSourceFileNotExists;
        return false;
    }
    return true;
}

bool CBlobConverter::checkTarget(const QString &target, bool overwrite)
{
    if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
        return true;
    if (!overwrite) {
        QV_LOG_WARNING << "Target file allready exists" << target;
        m_LastError = eTargetFileExists;
        return false;
    }
    // The existing target is replaced only when the new content is complete
    // (commitTarget): a failed conversion keeps it.
    return true;
}

bool CBlobConverter::beginFileOperation(
    const QString &source, bool linkRule, const QString &target, bool overwrite, bool &targetExisted)
{
    m_LastError = eNoError;
    m_LastWriteError = 0;
    if (!checkSource(source, linkRule))
        return false;
    targetExisted = QFileInfo::exists(target);
    return checkTarget(target, overwrite);
}

bool CBlobConverter::openSource(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << file.fileName();
        return false;
    }
    return true;
}

bool CBlobConverter::openTarget(CAtomicTargetFile &file)
{
    file.setEarlyWriteback(m_EarlyWriteback);
    if (!file.open()) {
        m_LastWriteError = file.errorNumber();
        QV_LOG_WARNING << file.fileName() << file.errorString();
        return false;
    }
    return true;
}

bool CBlobConverter::openFiles(QFile &in, CAtomicTargetFile &out)
{
    return openSource(in) && openTarget(out);
}

bool CBlobConverter::commitTarget(CAtomicTargetFile &file, bool targetExisted, qint64 *writtenSize)
{
    // Taken before the commit closes the file.
    const qint64 written = file.size();
    if (file.commit()) {
        if (writtenSize)
            *writtenSize = written;
        return true;
    }
    if (targetExisted) {
        m_LastWriteError = file.errorNumber();
        QV_LOG_WARNING << "Error deleting existing target file" << file.fileName() << file.errorString();
        m_LastError = eTargetDeleteFailed;
    } else {
        logFailedWrite(file);
    }
    return false;
}

void CBlobConverter::setPackedProgress(qint64 step, const TPackedProgress &observer)
{
    m_ProgressStep = step;
    m_ProgressObserver = observer;
}

bool CBlobConverter::writeItem(CAtomicTargetFile &file, const QByteArray &item, const TStopTest &stopped)
{
    // The same bytes as CDataStreamItem::write, with a stop test between the slices.
    const QByteArray prefix = CDataStreamItem::lengthPrefix(item);
    if (!file.write(prefix)) {
        logFailedWrite(file);
        return false;
    }
    if (!writeBytes(file, item, stopped))
        return false;
    if (m_ProgressDue <= 0 || file.size() < m_ProgressDue)
        return true;
    // Reported bytes must be readable through the file: out of the write buffer first.
    if (!file.flush()) {
        logFailedWrite(file);
        return false;
    }
    const qint64 written = file.size();
    m_ProgressDue = written + m_ProgressStep;
    m_ProgressObserver(file.temporaryName(), written);
    return true;
}

bool CBlobConverter::writeStreamItem(CAtomicTargetFile &file, const QByteArray &item)
{
    // The bytes of CDataStreamItem::write, through the target that keeps the cause of a failure.
    if (file.write(CDataStreamItem::lengthPrefix(item)) && (item.isEmpty() || file.write(item)))
        return true;
    logFailedWrite(file);
    return false;
}

void CBlobConverter::logFailedWrite(const CAtomicTargetFile &file)
{
    m_LastWriteError = file.errorNumber();
    // A full disk is the caller's to tell, once per spell (its road's full state): every held file
    // that meets it again is no new Warning.
    const bool noRoom = m_LastWriteError == ENOSPC || m_LastWriteError == EDQUOT;
    QV_LOG(noRoom ? QtDebugMsg : QtWarningMsg)
        << "failed to write target file" << file.fileName() << file.errorString();
}

bool CBlobConverter::writeBytes(CAtomicTargetFile &file, const QByteArray &bytes, const TStopTest &stopped)
{
    bool written = true;
    for (int offset = 0; written && offset < bytes.size(); offset += C_STOP_TEST_SLICE) {
        if (asked(stopped))
            return false;
        const int length = qMin(C_STOP_TEST_SLICE, bytes.size() - offset);
        written = file.write(bytes.constData() + offset, length);
    }
    file.wrote();
    if (written)
        return true;
    logFailedWrite(file);
    return false;
}

bool CBlobConverter::writeSparse(CAtomicTargetFile &file, const QByteArray &bytes, const TStopTest &stopped)
{
    // Runs of data are written and runs of whole zero pages skipped, one call per run.
    qint64 position = file.size();
    const char *data = bytes.constData();
    int runStart = 0;
    bool runIsHole = false;
    bool written = true;
    const auto endRun = [&](int at) {
        const int length = at - runStart;
        if (length > 0)
            written = runIsHole ? file.skip(length) : file.write(data + runStart, length);
        runStart = at;
    };
    for (int offset = 0; written && offset < bytes.size(); offset += C_STOP_TEST_SLICE) {
        if (asked(stopped))
            return false;
        const int sliceEnd = qMin(offset + C_STOP_TEST_SLICE, bytes.size());
        for (int at = offset; written && at < sliceEnd;) {
            const int piece = int(qMin(qint64(sliceEnd - at), cHolePage - position % cHolePage));
            const bool hole = piece == cHolePage && allZero(data + at, piece);
            if (hole != runIsHole) {
                endRun(at);
                runIsHole = hole;
            }
            at += piece;
            position += piece;
        }
    }
    if (written)
        endRun(bytes.size());
    file.wrote();
    if (written)
        return true;
    logFailedWrite(file);
    return false;
}

bool CBlobConverter::createEmptyTarget(const QString &target, bool targetExisted, bool ownerOnly)
{
    CAtomicTargetFile file(target, ownerOnly);
    if (!openTarget(file))
        return false;
    return commitTarget(file, targetExisted);
}

bool CBlobConverter::copyUnchanged(
    const QString &source, const QString &target, bool targetExisted, bool ownerOnly)
{
    QFile in(source);
    CAtomicTargetFile out(target, ownerOnly);
    bool ok = in.open(QIODevice::ReadOnly) && out.open();
    QByteArray buffer;
    while (ok && !in.atEnd()) {
        buffer = in.read(blockLength());
        ok = !buffer.isEmpty() && out.write(buffer);
    }
    if (ok && out.commit())
        return true;
    Q_UNUSED(targetExisted);
    m_LastWriteError = out.errorNumber();
    out.cancel();
    if (m_LastWriteError != 0)
        QV_LOG_WARNING << "Failed to copy file" << source << target << out.errorString();
    else
        QV_LOG_WARNING << "Failed to copy file" << source << target;
    m_LastError = eCopyFailed;
    return false;
}

bool CBlobConverter::isFiltered(const QString &path) const
{
    if (m_CompressionFilter.isEmpty())
        return false;
    return m_CompressionFilter.contains(QFileInfo(path).suffix());
}

void CBlobConverter::reserveBuffers(QByteArray &encrypted, QByteArray &restored) const
{
    // Kept across the blocks of one conversion: one allocation each, not one per block.
    encrypted.reserve(int(qMin(maxEncryptedBlockLength(), qint64(64 * 1024))));
    restored.reserve(int(qMin(qint64(blockLength()), qint64(64 * 1024))));
}

void CBlobConverter::startHashing(bool first, bool second)
{
    // Every hashing operation starts from empty hashers.
    if (first)
        m_InputHasher.initHash(m_HashMode);
    if (second)
        m_OutputHasher.initHash(m_HashMode);
}

void CBlobConverter::finishHashing(TFingerprints *fingerprints, bool first, bool second)
{
    if (first)
        m_InputHasher.hashFinal(fingerprints->first, m_HashMode);
    if (second)
        m_OutputHasher.hashFinal(fingerprints->second, m_HashMode);
}

void CBlobConverter::logStreamingError(qint64 bytesRead, qint64 size) const
{
    QV_LOG_WARNING << "Streaming Error. Assuming incomplete blob ...";
    QV_LOG_WARNING << "bytesReadTotal:" << bytesRead;
    QV_LOG_WARNING << "SourceSize:" << size;
}

bool CBlobConverter::allRead(qint64 bytesRead, qint64 size)
{
    if (bytesRead == size)
        return true;
    logStreamingError(bytesRead, size);
    // A blob whose items do not end where the blob ends (cut, a length hit, bytes after the end)
    // cannot be decoded: it is damaged, as a block that fails to decrypt is, never a failed copy.
    if (m_LastError == eNoError)
        m_LastError = eDecryptionFailed;
    return false;
}

bool CBlobConverter::startEncryption(QByteArray &key, QByteArray &iv)
{
    if (m_Crypter.initEncryption(key, iv))
        return true;
    QV_LOG_CRITICAL << "failed to init encryption ...";
    m_LastError = eEncryptionFailed;
    return false;
}

bool CBlobConverter::startDecryption(const QByteArray &key, const QByteArray &iv, qint64 &bytesRead)
{
    bytesRead = iv.isEmpty() ? 0 : 4 + iv.size();
    if (m_Crypter.initDecryption(key, iv))
        return true;
    // The IV comes from the blob, the key from the version's record: damaged input, no fault here.
    QV_LOG_WARNING << "failed to init decryption ...";
    m_LastError = eDecryptionFailed;
    return false;
}

// ---- streaming -------------------------------------------------------------------

bool CBlobConverter::readSourceBlock(
    QFile &file, CSourceHoles &holes, qint64 offset, QByteArray &buffer, int length, const TStopTest &stopped)
{
    buffer.resize(length);
    const qint64 end = offset + length;
    for (qint64 at = offset; at < end;) {
        const qint64 data = holes.nextData(at);
        if (data < 0)
            return false;
        if (data > at) {
            const qint64 zeros = qMin(data, end) - at;
            std::memset(buffer.data() + (at - offset), 0, size_t(zeros));
            at += zeros;
            continue;
        }
        const qint64 run = qMin(holes.nextHole(at), end) - at;
        if (file.pos() != at && !file.seek(at))
            return false;
        for (qint64 got = 0; got < run;) {
            if (asked(stopped))
                return false;
            const qint64 n
                = file.read(buffer.data() + (at - offset) + got, qMin(qint64(C_STOP_TEST_SLICE), run - got));
            if (n <= 0)
                return false;
            got += n;
        }
        at += run;
    }
    return true;
}

template <typename Step>
bool CBlobConverter::forEachSourceBlock(QFile &in, const QString &source, qint64 size, Step step)
{
    const int block = blockLength();
    CSourceHoles holes(in, size);
    QByteArray plain;
    qint64 done = 0;
    // Asked before each slice of the work on a block; a stop is logged once, at its block.
    bool stopped = false;
    const TStopTest stopTest = latchedStopTest(source, done, stopped);
    while (done < size) {
        if (stopTest())
            return false;
        const int length = int(qMin(qint64(block), size - done));
        if (!readSourceBlock(in, holes, done, plain, length, stopTest)) {
            // The source shrank while it was read: never fill in stale data.
            if (!stopped)
                QV_LOG_WARNING << "failed to read source file" << source << "at offset" << done;
            return false;
        }
        if (!step(plain, stopTest))
            return false;
        done += length;
    }
    return true;
}

bool CBlobConverter::stopRequestedAt(const QString &path, qint64 offset)
{
    if (!m_StopRequested.load() && !(m_StopCondition && m_StopCondition()))
        return false;
    QV_LOG_WARNING << "conversion stopped on request:" << path << "at offset" << offset;
    m_LastError = eCopyFailed;
    return true;
}

CBlobConverter::TStopTest CBlobConverter::latchedStopTest(
    const QString &path, const qint64 &offset, bool &stopped)
{
    return [this, &path, &offset, &stopped] { return stopped = stopped || stopRequestedAt(path, offset); };
}

bool CBlobConverter::failUnlessStopped(TConvertError error, const char *what)
{
    if (m_LastError != eCopyFailed) {
        // What will not decrypt or decompress is damaged data (a depot's, another member's), which
        // the caller refuses: no fault of the program. A failure to make a blob is one.
        const bool damagedData = error == eDecryptionFailed || error == eDecompressionFailed;
        QV_LOG(damagedData ? QtWarningMsg : QtCriticalMsg) << what;
        m_LastError = error;
    }
    return false;
}

bool CBlobConverter::hashInSlices(CHasher &hasher, const QByteArray &data, const TStopTest &stopped)
{
    for (int offset = 0; offset < data.size(); offset += C_STOP_TEST_SLICE) {
        if (asked(stopped))
            return false;
        const int length = qMin(C_STOP_TEST_SLICE, data.size() - offset);
        if (!hasher.hash(QByteArray::fromRawData(data.constData() + offset, length), m_HashMode))
            return false;
    }
    return true;
}

template <typename Read, typename Step>
bool CBlobConverter::forEachItem(Read read, QByteArray &item, qint64 &bytesRead, Step step)
{
    for (;;) {
        read(item);
        if (item.isEmpty())
            return true;
        bytesRead += 4 + item.size();
        if (!step(item))
            return false;
    }
}

// `read(item, maxLength)` returns the read status; `offset` is where a block
// that is too long is reported to start (read after each failed read).
template <typename Read, typename Write>
bool CBlobConverter::unpackBlob(Read read, const qint64 &offset, Write write, qint64 size, qint64 &bytesRead,
    TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress,
    const TStopTest &stopped)
{
    startHashing(hashEncrypted, hashPlain);
    const qint64 maxBlock = maxEncryptedBlockLength();
    QByteArray encrypted;
    QByteArray restored;
    reserveBuffers(encrypted, restored);
    const auto readBlock = [&](QByteArray &item) {
        if (read(item, maxBlock) == CDataStreamItem::eTooLong) {
            QV_LOG_WARNING << "block longer than any block of this block size, at offset" << offset;
        }
    };
    const auto restoreBlock = [&](const QByteArray &item) {
        return unpackBlock(item, decompress, restored, hashEncrypted, hashPlain, stopped)
            && write(restored, stopped);
    };
    // A read that was stopped ends the items like the end of the blob does.
    if (!forEachItem(readBlock, encrypted, bytesRead, restoreBlock) || asked(stopped))
        return false;
    finishHashing(fingerprints, hashEncrypted, hashPlain);
    return allRead(bytesRead, size);
}

// ---- one block -------------------------------------------------------------------

bool CBlobConverter::packBlock(const QByteArray &plain, bool compress, QByteArray &encrypted, bool hashPlain,
    bool hashEncrypted, const TStopTest &stopped, CZeroItems *zeros)
{
    // A failed digest of the plain side only costs the fingerprint, as it always did.
    if (hashPlain && !hashInSlices(m_InputHasher, plain, stopped) && m_LastError == eCopyFailed)
        return false;
    const bool zero = zeros && allZero(plain.constData(), plain.size());
    const QByteArray *known = zero ? zeros->find(plain.size()) : nullptr;
    if (known) {
        encrypted = *known;
    } else {
        QByteArray &compressedBlock = m_PayloadBuffer;
        if (compress && !m_Compressor.compress(plain, compressedBlock, C_STOP_TEST_SLICE, stopped))
            return failUnlessStopped(eCompressionFailed, "failed to compress ...");
        if (!m_Crypter.encryptAll(compress ? compressedBlock : plain, encrypted, C_STOP_TEST_SLICE, stopped)
            || encrypted.isEmpty())
            return failUnlessStopped(eEncryptionFailed, "failed to encrypt ...");
        if (zero)
            zeros->keep(plain.size(), encrypted);
    }
    if (hashEncrypted && !hashInSlices(m_OutputHasher, encrypted, stopped))
        return failUnlessStopped(eEncryptionFailed, "failed to digest the encrypted block ...");
    return true;
}

bool CBlobConverter::unpackBlock(const QByteArray &encrypted, bool decompress, QByteArray &restored,
    bool hashEncrypted, bool hashPlain, const TStopTest &stopped)
{
    // As in packBlock, a failed digest only costs the fingerprint.
    if (hashEncrypted && !hashInSlices(m_InputHasher, encrypted, stopped) && m_LastError == eCopyFailed)
        return false;
    QByteArray &decrypted = m_PayloadBuffer;
    if (!m_Crypter.decryptAll(encrypted, decrypted, C_STOP_TEST_SLICE, stopped))
        return failUnlessStopped(eDecryptionFailed, "failed to decrypt ...");
    if (decompress) {
        // No block of a blob holds more than one block size of plain data.
        if (!m_Compressor.decompress(decrypted, restored, quint64(blockLength()), C_STOP_TEST_SLICE, stopped))
            return failUnlessStopped(eDecompressionFailed, "failed to decompress ...");
    } else {
        restored = decrypted;
    }
    if (hashPlain && !hashInSlices(m_OutputHasher, restored, stopped) && m_LastError == eCopyFailed)
        return false;
    return true;
}

// ---- blocks packed in parallel ---------------------------------------------------

int CBlobConverter::packLaneCount(qint64 size) const
{
    const qint64 block = blockLength();
    if (size <= block)
        return 1;
    const qint64 byMemory = qMax(qint64(1), cMaxPackLaneBytes / block);
    const qint64 byBlocks = (size + block - 1) / block;
    return int(
        qMin(qMin(qint64(cMaxPackLanes), qint64(QThread::idealThreadCount())), qMin(byMemory, byBlocks)));
}

CBlobConverter::TConvertError CBlobConverter::packInLane(
    CPackLane &lane, bool compress, const std::function<bool()> &stopped)
{
    if (compress && !lane.m_Compressor.compress(lane.m_Plain, lane.m_Payload, C_STOP_TEST_SLICE, stopped))
        return eCompressionFailed;
    if (!lane.m_Crypter.encryptAll(
            compress ? lane.m_Payload : lane.m_Plain, lane.m_Encrypted, C_STOP_TEST_SLICE, stopped)
        || lane.m_Encrypted.isEmpty())
        return eEncryptionFailed;
    return eNoError;
}

CBlobConverter::TConvertError CBlobConverter::unpackInLane(
    CPackLane &lane, bool decompress, quint64 maxPlain, const std::function<bool()> &stopped)
{
    if (!lane.m_Crypter.decryptAll(
            lane.m_Encrypted, decompress ? lane.m_Payload : lane.m_Plain, C_STOP_TEST_SLICE, stopped))
        return eDecryptionFailed;
    if (decompress
        && !lane.m_Compressor.decompress(lane.m_Payload, lane.m_Plain, maxPlain, C_STOP_TEST_SLICE, stopped))
        return eDecompressionFailed;
    return eNoError;
}

int CBlobConverter::unpackLaneCount(qint64 blobSize) const
{
    // A blob that may hold one block only is restored block by block.
    const qint64 oneBlock = 4 + cMaxIVLength + 4 + maxEncryptedBlockLength();
    return blobSize <= oneBlock ? 1 : packLaneCount(blobSize);
}

bool CBlobConverter::unpackBlocksInParallel(QIODevice &in, const QString &blob, qint64 size, int lanes,
    const QByteArray &key, const QByteArray &iv, qint64 &bytesRead, TFingerprints *fingerprints,
    bool hashEncrypted, bool hashPlain, bool decompress, CAtomicTargetFile &out)
{
    // As packBlocksInParallel: items are read here, decrypted and decompressed in the lanes,
    // and digested and written in order on lines of their own.
    CPackLanes pool(m_StopRequested);
    if (!startLanes(pool, lanes, key, iv, false))
        return false;

    startHashing(hashEncrypted, hashPlain);
    // After the pool: the lines end before the lanes' stop flag goes. As in unpackBlock, a
    // failed digest only costs the fingerprint.
    const std::unique_ptr<COrderedLine> encryptedDigest
        = digestLine(hashEncrypted, m_InputHasher, pool.m_Stopped);
    const std::unique_ptr<COrderedLine> plainDigest = digestLine(hashPlain, m_OutputHasher, pool.m_Stopped);
    COrderedLine writer(
        [this, &out, &pool](const QByteArray &plain) { return writeSparse(out, plain, pool.m_Stopped); });
    const CAbandonOnExit abandon {pool};
    CHandOff handOff(
        cHandOffDepth, true, bool(encryptedDigest), plainDigest.get(), encryptedDigest.get(), &writer);
    const qint64 maxBlock = maxEncryptedBlockLength();
    const quint64 maxPlain = quint64(blockLength());
    bool stopped = false;
    const TStopTest stopTest = latchedStopTest(blob, bytesRead, stopped);
    // The last item restored to zeros: an equal item (same key and IV) restores the same zeros,
    // so the long runs of zeros of a sparse file are neither decrypted nor inflated again.
    QByteArray zeroItem;
    int zeroLength = -1;
    bool ended = false;
    for (qint64 next = 0, oldest = 0; !ended || oldest < next;) {
        if (!ended && next - oldest < lanes) {
            CPackLane &lane = pool.at(next);
            if (CDataStreamItem::read(&in, lane.m_Encrypted, maxBlock, C_STOP_TEST_SLICE, stopTest)
                == CDataStreamItem::eTooLong)
                QV_LOG_WARNING << "block longer than any block of this block size, at offset" << bytesRead;
            // A read that was stopped ends the items like the end of the blob does.
            if (lane.m_Encrypted.isEmpty()) {
                ended = true;
                continue;
            }
            bytesRead += 4 + lane.m_Encrypted.size();
            if (encryptedDigest)
                lane.m_EncryptedTicket = encryptedDigest->add(lane.m_Encrypted);
            lane.m_Zero = zeroLength >= 0 && lane.m_Encrypted == zeroItem;
            if (lane.m_Zero) {
                lane.m_Plain.fill('\0', zeroLength);
                lane.m_Result = readyResult(eNoError);
            } else {
                lane.m_Result = std::async(std::launch::async, [&lane, decompress, maxPlain, &pool] {
                    return unpackInLane(lane, decompress, maxPlain, pool.m_Stopped);
                });
            }
            ++next;
            continue;
        }
        CPackLane &lane = pool.at(oldest);
        if (!collectLane(pool, lane, stopTest, stopped))
            return false;
        if (!lane.m_Zero && allZero(lane.m_Plain.constData(), lane.m_Plain.size())) {
            zeroItem = lane.m_Encrypted;
            zeroLength = lane.m_Plain.size();
        }
        if (plainDigest)
            lane.m_PlainTicket = plainDigest->add(lane.m_Plain);
        lane.m_WriteTicket = writer.add(lane.m_Plain);
        handOff.take(lane);
        // A failed write (or one a stop ended) ends the restore at once.
        if (writer.failed()) {
            asked(stopTest);
            return false;
        }
        ++oldest;
    }
    for (COrderedLine *line : {encryptedDigest.get(), plainDigest.get()}) {
        if (line)
            line->finish();
    }
    if (!writer.finish() || asked(stopTest))
        return false;
    finishHashing(fingerprints, hashEncrypted, hashPlain);
    return allRead(bytesRead, size);
}

std::unique_ptr<CBlobConverter::COrderedLine> CBlobConverter::digestLine(
    bool wanted, CHasher &hasher, const TStopTest &stopped)
{
    if (!wanted)
        return nullptr;
    return std::unique_ptr<COrderedLine>(new COrderedLine(
        [this, &hasher, stopped](const QByteArray &data) { return hashInSlices(hasher, data, stopped); }));
}

bool CBlobConverter::startLanes(CPackLanes &lanes, int count, QByteArray key, QByteArray iv, bool encrypt)
{
    for (int i = 0; i < count; ++i) {
        lanes.m_Pool.emplace_back(new CPackLane(m_CompressionSettings, m_EncryptionSettings));
        CCrypter &crypter = lanes.m_Pool.back()->m_Crypter;
        if (!(encrypt ? crypter.initEncryption(key, iv) : crypter.initDecryption(key, iv))) {
            QV_LOG(encrypt ? QtCriticalMsg : QtWarningMsg)
                << (encrypt ? "failed to init encryption ..." : "failed to init decryption ...");
            m_LastError = encrypt ? eEncryptionFailed : eDecryptionFailed;
            return false;
        }
    }
    return true;
}

bool CBlobConverter::collectLane(
    CPackLanes &pool, CPackLane &lane, const TStopTest &stopTest, const bool &stopped)
{
    while (lane.m_Result.wait_for(cPackLanePoll) != std::future_status::ready) {
        if (stopTest())
            pool.m_Abandoned.store(true);
    }
    const TConvertError error = lane.m_Result.get();
    if (stopped || stopTest())
        return false;
    switch (error) {
    case eNoError:
        return true;
    case eCompressionFailed:
        return failUnlessStopped(error, "failed to compress ...");
    case eDecompressionFailed:
        return failUnlessStopped(error, "failed to decompress ...");
    case eDecryptionFailed:
        return failUnlessStopped(error, "failed to decrypt ...");
    default:
        return failUnlessStopped(error, "failed to encrypt ...");
    }
}

bool CBlobConverter::packBlocksInParallel(QFile &in, const QString &source, qint64 size, int lanes,
    bool compress, QByteArray &key, QByteArray &iv, bool hashPlain, bool hashEncrypted,
    CAtomicTargetFile &out)
{
    // Blocks are read here and compressed and encrypted in the lanes, which depend on nothing
    // but the block, the key and the IV; they are digested and written in order on lines of
    // their own. The blob is therefore the same, byte for byte, as one packed block by block.
    CPackLanes pool(m_StopRequested);
    if (!startLanes(pool, lanes, key, iv, true))
        return false;
    // After the pool: the lines end before the lanes' stop flag goes.
    const std::unique_ptr<COrderedLine> plainDigest = digestLine(hashPlain, m_InputHasher, pool.m_Stopped);
    const std::unique_ptr<COrderedLine> encryptedDigest
        = digestLine(hashEncrypted, m_OutputHasher, pool.m_Stopped);
    COrderedLine writer(
        [this, &out, &pool](const QByteArray &item) { return writeItem(out, item, pool.m_Stopped); });
    const CAbandonOnExit abandon {pool};
    CHandOff handOff(
        cHandOffDepth, bool(plainDigest), true, plainDigest.get(), encryptedDigest.get(), &writer);

    const qint64 block = blockLength();
    const qint64 blocks = (size + block - 1) / block;
    CSourceHoles holes(in, size);
    CZeroItems zeros;
    qint64 offset = 0;
    bool stopped = false;
    const TStopTest stopTest = latchedStopTest(source, offset, stopped);
    for (qint64 next = 0, oldest = 0; oldest < blocks;) {
        if (next < blocks && next - oldest < lanes) {
            CPackLane &lane = pool.at(next);
            if (stopTest())
                return false;
            offset = next * block;
            const int length = int(qMin(block, size - offset));
            if (!readSourceBlock(in, holes, offset, lane.m_Plain, length, stopTest)) {
                // The source shrank while it was read: never fill in stale data.
                if (!stopped)
                    QV_LOG_WARNING << "failed to read source file" << source << "at offset" << offset;
                return false;
            }
            if (plainDigest)
                lane.m_PlainTicket = plainDigest->add(lane.m_Plain);
            lane.m_Zero = allZero(lane.m_Plain.constData(), length);
            const QByteArray *known = lane.m_Zero ? zeros.find(length) : nullptr;
            if (known) {
                // Packed before in this conversion: ready as it is.
                lane.m_Encrypted = *known;
                lane.m_Result = readyResult(eNoError);
            } else {
                lane.m_Result = std::async(std::launch::async,
                    [&lane, compress, &pool] { return packInLane(lane, compress, pool.m_Stopped); });
            }
            ++next;
            continue;
        }
        CPackLane &lane = pool.at(oldest);
        if (!collectLane(pool, lane, stopTest, stopped))
            return false;
        if (lane.m_Zero)
            zeros.keep(lane.m_Plain.size(), lane.m_Encrypted);
        if (encryptedDigest)
            lane.m_EncryptedTicket = encryptedDigest->add(lane.m_Encrypted);
        lane.m_WriteTicket = writer.add(lane.m_Encrypted);
        handOff.take(lane);
        // A failed write (or one a stop ended) ends the conversion at once.
        if (writer.failed()) {
            asked(stopTest);
            return false;
        }
        ++oldest;
    }
    const bool plainWhole = !plainDigest || plainDigest->finish();
    const bool encryptedWhole = !encryptedDigest || encryptedDigest->finish();
    const bool written = writer.finish();
    // A line stops only on a stop request, which ends the conversion. Otherwise, as in
    // packBlock, a failed digest of the plain side only costs the fingerprint.
    if ((!plainWhole || !encryptedWhole || !written) && asked(stopTest))
        return false;
    if (!written)
        return false;
    if (!encryptedWhole)
        return failUnlessStopped(eEncryptionFailed, "failed to digest the encrypted block ...");
    return true;
}

// ---- files to blobs --------------------------------------------------------------

bool CBlobConverter::fileToBlob(const QString &source, const QString &target, QByteArray &key, QByteArray &iv,
    bool &compressed, qint64 &blobSize, TFingerprints &fingerprints, bool hashPlain, bool hashEncrypted,
    bool overwrite)
{
    return fileToBlobImpl(
        source, target, key, iv, compressed, blobSize, &fingerprints, hashPlain, hashEncrypted, overwrite);
}

bool CBlobConverter::fileToBlob(const QString &source, const QString &target, QByteArray &key, QByteArray &iv,
    bool &compressed, qint64 &blobSize, bool overwrite)
{
    return fileToBlobImpl(source, target, key, iv, compressed, blobSize, nullptr, false, false, overwrite);
}

bool CBlobConverter::fileToBlobImpl(const QString &source, const QString &target, QByteArray &key,
    QByteArray &iv, bool &compressed, qint64 &blobSize, TFingerprints *fingerprints, bool hashPlain,
    bool hashEncrypted, bool overwrite)
{
    blobSize = 0;
    if (!fingerprints)
        hashPlain = hashEncrypted = false;
    bool targetExisted = false;
    if (!beginFileOperation(source, true, target, overwrite, targetExisted))
        return false;

    const bool filtered = isFiltered(source);
    if (filtered) {
        QV_LOG_WARNING << "Skipping compression, because file type is filtered ..."
                       << QFileInfo(source).suffix();
    }

    // A blob is the program's own (the archive, the pre-archive, a package's): the user's alone.
    const qint64 size = QFileInfo(source).size();
    if (size <= 0)
        return createEmptyTarget(target, targetExisted, true);

    QFile in(source);
    CAtomicTargetFile out(target, true);
    if (!openFiles(in, out))
        return false;
    if (!startEncryption(key, iv)) {
        out.cancel();
        return false;
    }
    startHashing(hashPlain, hashEncrypted);

    // Armed for this conversion only; the writing threads have ended when it returns.
    struct CProgressArm
    {
        qint64 &due;
        ~CProgressArm() { due = 0; }
    } progressArm {m_ProgressDue};
    m_ProgressDue = m_ProgressStep > 0 && m_ProgressObserver ? m_ProgressStep : 0;

    QByteArray encrypted;
    CZeroItems zeros;
    const auto packAndWrite = [&](const QByteArray &plain, const TStopTest &stopped) {
        if (!packBlock(plain, !filtered, encrypted, hashPlain, hashEncrypted, stopped, &zeros))
            return false;
        compressed = !filtered;
        return writeItem(out, encrypted, stopped);
    };
    const int lanes = m_ParallelPacking ? packLaneCount(size) : 1;
    const auto packAll = [&] {
        if (lanes <= 1) {
            encrypted.reserve(int(maxEncryptedBlockLength()));
            return forEachSourceBlock(in, source, size, packAndWrite);
        }
        compressed = !filtered;
        return packBlocksInParallel(
            in, source, size, lanes, !filtered, key, iv, hashPlain, hashEncrypted, out);
    };
    if (!writeStreamItem(out, iv) || !packAll()) {
        // A failed step that names no code of its own counts as a failed encryption.
        if (m_LastError == eNoError)
            m_LastError = eEncryptionFailed;
        out.cancel();
        return false;
    }
    if (!commitTarget(out, targetExisted, &blobSize))
        return false;
    finishHashing(fingerprints, hashPlain, hashEncrypted);
    return true;
}

// ---- blobs to files --------------------------------------------------------------

bool CBlobConverter::blobToFile(const QString &blob, const QString &target, const QByteArray &key,
    TFingerprints &fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, bool overwrite)
{
    return blobToFileImpl(blob, target, key, &fingerprints, hashEncrypted, hashPlain, decompress, overwrite);
}

bool CBlobConverter::blobToFile(
    const QString &blob, const QString &target, const QByteArray &key, bool decompress, bool overwrite)
{
    return blobToFileImpl(blob, target, key, nullptr, false, false, decompress, overwrite);
}

bool CBlobConverter::blobToFileImpl(const QString &blob, const QString &target, const QByteArray &key,
    TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, bool overwrite)
{
    if (!fingerprints)
        hashEncrypted = hashPlain = false;
    bool targetExisted = false;
    if (!beginFileOperation(blob, false, target, overwrite, targetExisted))
        return false;

    const qint64 size = QFileInfo(blob).size();
    if (size <= 0)
        return createEmptyTarget(target, targetExisted);

    QFile in(blob);
    CAtomicTargetFile out(target);
    if (!openFiles(in, out)) {
        logStreamingError(0, size);
        return false;
    }
    if (!unpackInto(in, blob, size, key, fingerprints, hashEncrypted, hashPlain, decompress, out)) {
        out.cancel();
        return false;
    }
    return commitTarget(out, targetExisted);
}

bool CBlobConverter::streamToFile(QIODevice &in, qint64 size, const QString &target, const QByteArray &key,
    TFingerprints &fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, bool overwrite)
{
    m_LastError = eNoError;
    m_LastWriteError = 0;
    if (size <= 0 || !in.isReadable()) {
        QV_LOG_CRITICAL << "no blob to restore into" << target;
        m_LastError = eSourceFileNotExists;
        return false;
    }
    const bool targetExisted = QFileInfo::exists(target);
    if (!checkTarget(target, overwrite))
        return false;
    CAtomicTargetFile out(target);
    if (!openTarget(out))
        return false;
    if (!unpackInto(in, target, size, key, &fingerprints, hashEncrypted, hashPlain, decompress, out)) {
        out.cancel();
        return false;
    }
    return commitTarget(out, targetExisted);
}

bool CBlobConverter::unpackInto(QIODevice &in, const QString &blob, qint64 size, const QByteArray &key,
    TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress, CAtomicTargetFile &out)
{
    qint64 bytesRead = 0;
    const QByteArray iv = readIV(&in);
    // A stream a stop ended before its IV came (a download given up as its decode began) ends
    // as stopped, as at any later point, not as a blob without an IV.
    if (iv.isEmpty() && stopRequestedAt(blob, 0))
        return false;
    if (!startDecryption(key, iv, bytesRead))
        return false;
    const int lanes = m_ParallelPacking ? unpackLaneCount(size) : 1;
    if (lanes > 1) {
        return unpackBlocksInParallel(in, blob, size, lanes, key, m_Crypter.getInitializationVector(),
            bytesRead, fingerprints, hashEncrypted, hashPlain, decompress, out);
    }
    // Asked before each slice of the work on a block, as when a blob is written.
    bool stopped = false;
    const TStopTest stopTest = latchedStopTest(blob, bytesRead, stopped);
    const auto read = [&](QByteArray &item, qint64 maxLength) {
        return CDataStreamItem::read(&in, item, maxLength, C_STOP_TEST_SLICE, stopTest);
    };
    const auto write
        = [&](const QByteArray &restored, const TStopTest &stop) { return writeSparse(out, restored, stop); };
    // A block too long is reported at the bytes used so far.
    return unpackBlob(read, bytesRead, write, size, bytesRead, fingerprints, hashEncrypted, hashPlain,
        decompress, stopTest);
}

// ---- arrays ----------------------------------------------------------------------

bool CBlobConverter::arrayToBlob(const QByteArray &data, QByteArray &blob, QByteArray &key, QByteArray &iv,
    qint64 &blobSize, TFingerprints &fingerprints, bool hashPlain, bool hashEncrypted, bool compress)
{
    return arrayToBlobImpl(data, blob, key, iv, blobSize, &fingerprints, hashPlain, hashEncrypted, compress);
}

bool CBlobConverter::arrayToBlob(const QByteArray &data, QByteArray &blob, QByteArray &key, QByteArray &iv,
    qint64 &blobSize, bool compress)
{
    return arrayToBlobImpl(data, blob, key, iv, blobSize, nullptr, false, false, compress);
}

bool CBlobConverter::arrayToBlobImpl(const QByteArray &data, QByteArray &blob, QByteArray &key,
    QByteArray &iv, qint64 &blobSize, TFingerprints *fingerprints, bool hashPlain, bool hashEncrypted,
    bool compress)
{
    m_LastError = eNoError;
    blobSize = 0;
    if (!fingerprints)
        hashPlain = hashEncrypted = false;
    if (data.isEmpty())
        return true;
    // The blob is the whole content of the array, never written over older content.
    blob.clear();
    if (!startEncryption(key, iv))
        return false;
    startHashing(hashPlain, hashEncrypted);
    CDataStreamItem::append(blob, iv);
    const int block = blockLength();
    QByteArray encrypted;
    for (qint64 offset = 0; offset < data.size(); offset += block) {
        const int length = int(qMin(qint64(block), qint64(data.size()) - offset));
        const QByteArray plain = QByteArray::fromRawData(data.constData() + offset, length);
        if (!packBlock(plain, compress, encrypted, hashPlain, hashEncrypted, TStopTest())) {
            blob.clear();
            return false;
        }
        CDataStreamItem::append(blob, encrypted);
    }
    blobSize = blob.size();
    finishHashing(fingerprints, hashPlain, hashEncrypted);
    return true;
}

bool CBlobConverter::blobToArray(const QByteArray &blob, QByteArray &data, const QByteArray &key,
    TFingerprints &fingerprints, bool hashEncrypted, bool hashPlain, bool decompress)
{
    return blobToArrayImpl(blob, data, key, &fingerprints, hashEncrypted, hashPlain, decompress);
}

bool CBlobConverter::blobToArray(
    const QByteArray &blob, QByteArray &data, const QByteArray &key, bool decompress)
{
    return blobToArrayImpl(blob, data, key, nullptr, false, false, decompress);
}

bool CBlobConverter::blobToArrayImpl(const QByteArray &blob, QByteArray &data, const QByteArray &key,
    TFingerprints *fingerprints, bool hashEncrypted, bool hashPlain, bool decompress)
{
    m_LastError = eNoError;
    if (!fingerprints)
        hashEncrypted = hashPlain = false;
    if (blob.isEmpty())
        return true;

    qint64 position = 0;
    QByteArray iv;
    CDataStreamItem::read(blob, position, iv, cMaxIVLength);
    qint64 bytesRead = 0;
    if (!startDecryption(key, iv, bytesRead))
        return false;

    const int originalSize = data.size();
    const auto read = [&](QByteArray &item, qint64 maxLength) {
        return CDataStreamItem::read(blob, position, item, maxLength);
    };
    const auto write = [&data](const QByteArray &restored, const TStopTest &) {
        data.append(restored);
        return true;
    };
    // Every byte of the blob must have been used: a cut blob is no success.
    if (!unpackBlob(read, position, write, blob.size(), bytesRead, fingerprints, hashEncrypted, hashPlain,
            decompress, TStopTest())) {
        data.truncate(originalSize);
        return false;
    }
    return true;
}

// ---- hashing and filter ----------------------------------------------------------

bool CBlobConverter::hashFile(const QString &path, QByteArray &digest)
{
    m_LastError = eNoError;
    if (!QFile::exists(path)) {
        QV_LOG_WARNING << "File does not exist:" << path;
        m_LastError = eSourceFileNotExists;
        return false;
    }
    const qint64 size = QFileInfo(path).size();
    if (size <= 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "failed to open file:" << path;
        return false;
    }
    startHashing(true, false);
    // A digest does not depend on how its input is cut: read in stop-test slices, holes unread.
    const int block = qMin(blockLength(), C_STOP_TEST_SLICE);
    CSourceHoles holes(file, size);
    QByteArray buffer;
    buffer.reserve(block);
    qint64 done = 0;
    while (done < size) {
        if (stopRequestedAt(path, done))
            return false;
        const int length = int(qMin(qint64(block), size - done));
        if (!readSourceBlock(file, holes, done, buffer, length, TStopTest())) {
            QV_LOG_WARNING << "failed to read file:" << path;
            return false;
        }
        m_InputHasher.hash(buffer, m_HashMode);
        done += length;
    }
    return m_InputHasher.hashFinal(digest, m_HashMode);
}

bool CBlobConverter::readInCompressionFilter(const QString &path)
{
    if (!QFile::exists(path)) {
        QV_LOG_CRITICAL << "Compression filter file does not exist" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QV_LOG_CRITICAL << "Error opening compression filter file" << path;
        return false;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (!line.isEmpty())
            m_CompressionFilter.append(line);
    }
    return true;
}

// ---- compression or encryption alone ---------------------------------------------

bool CBlobConverter::compressFile(
    const QString &source, const QString &target, qint64 &targetSize, bool overwrite)
{
    targetSize = 0;
    bool targetExisted = false;
    if (!beginFileOperation(source, false, target, overwrite, targetExisted))
        return false;
    // What it packs is the program's own, as a blob is.
    const qint64 size = QFileInfo(source).size();
    if (isFiltered(source)) {
        if (!copyUnchanged(source, target, targetExisted, true))
            return false;
        targetSize = size;
        return true;
    }
    if (size <= 0)
        return createEmptyTarget(target, targetExisted, true);

    QFile in(source);
    CAtomicTargetFile out(target, true);
    if (!openFiles(in, out))
        return false;
    QByteArray packed;
    const auto compressAndWrite = [&](const QByteArray &plain, const TStopTest &stopped) {
        if (!m_Compressor.compress(plain, packed, C_STOP_TEST_SLICE, stopped))
            return failUnlessStopped(eCompressionFailed, "failed to compress ...");
        return writeItem(out, packed, stopped);
    };
    if (!forEachSourceBlock(in, source, size, compressAndWrite)) {
        out.cancel();
        return false;
    }
    return commitTarget(out, targetExisted, &targetSize);
}

bool CBlobConverter::decompressFile(const QString &source, const QString &target, bool overwrite)
{
    bool targetExisted = false;
    if (!beginFileOperation(source, false, target, overwrite, targetExisted))
        return false;
    if (isFiltered(source))
        return copyUnchanged(source, target, targetExisted);

    const qint64 size = QFileInfo(source).size();
    QFile in(source);
    CAtomicTargetFile out(target);
    if (!openFiles(in, out))
        return false;
    const qint64 maxBlock = qint64(CCompressor::maxCompressedSize(quint64(blockLength())));
    qint64 bytesRead = 0;
    QByteArray packed;
    QByteArray plain;
    const auto read = [&](QByteArray &item) { return CDataStreamItem::read(&in, item, maxBlock); };
    const auto decompressAndWrite = [&](const QByteArray &item) {
        if (!m_Compressor.decompress(item, plain, quint64(blockLength()))) {
            m_LastError = eDecompressionFailed;
            return false;
        }
        return writeBytes(out, plain);
    };
    if (!forEachItem(read, packed, bytesRead, decompressAndWrite) || !allRead(bytesRead, size)) {
        out.cancel();
        return false;
    }
    return commitTarget(out, targetExisted);
}

bool CBlobConverter::encryptFile(const QString &source, const QString &target, QByteArray &key,
    QByteArray &iv, qint64 &targetSize, bool overwrite)
{
    targetSize = 0;
    bool targetExisted = false;
    if (!beginFileOperation(source, false, target, overwrite, targetExisted))
        return false;
    // What it encrypts is the program's own, as a blob is.
    const qint64 size = QFileInfo(source).size();
    QFile in(source);
    CAtomicTargetFile out(target, true);
    if (!openFiles(in, out))
        return false;
    if (!startEncryption(key, iv)) {
        out.cancel();
        return false;
    }
    QByteArray encrypted;
    const auto encryptAndWrite = [&](const QByteArray &plain, const TStopTest &) {
        if (!m_Crypter.encrypt(plain, encrypted)) {
            QV_LOG_CRITICAL << "failed to encrypt ...";
            m_LastError = eEncryptionFailed;
            return false;
        }
        // An empty output would read back as the end of the stream: it is not written.
        return encrypted.isEmpty() || writeStreamItem(out, encrypted);
    };
    bool ok = writeStreamItem(out, iv) && forEachSourceBlock(in, source, size, encryptAndWrite);
    if (ok) {
        if (!m_Crypter.encryptFinal(encrypted)) {
            QV_LOG_CRITICAL << "failed to finalize encryption ...";
            m_LastError = eEncryptionFailed;
            ok = false;
        } else if (!encrypted.isEmpty()) {
            ok = writeStreamItem(out, encrypted);
        }
    }
    if (!ok) {
        out.cancel();
        return false;
    }
    return commitTarget(out, targetExisted, &targetSize);
}

bool CBlobConverter::decryptFile(
    const QString &source, const QString &target, const QByteArray &key, bool overwrite)
{
    bool targetExisted = false;
    if (!beginFileOperation(source, false, target, overwrite, targetExisted))
        return false;
    const qint64 size = QFileInfo(source).size();
    QFile in(source);
    CAtomicTargetFile out(target);
    if (!openFiles(in, out))
        return false;
    qint64 bytesRead = 0;
    if (!startDecryption(key, readIV(&in), bytesRead)) {
        out.cancel();
        return false;
    }
    const qint64 maxBlock = qint64(blockLength()) + 32;
    QByteArray encrypted;
    QByteArray plain;
    const auto read = [&](QByteArray &item) { return CDataStreamItem::read(&in, item, maxBlock); };
    const auto decryptAndWrite = [&](const QByteArray &item) {
        if (!m_Crypter.decrypt(item, plain)) {
            QV_LOG_WARNING << "failed to decrypt ...";
            m_LastError = eDecryptionFailed;
            return false;
        }
        return writeBytes(out, plain);
    };
    if (!forEachItem(read, encrypted, bytesRead, decryptAndWrite)) {
        out.cancel();
        return false;
    }
    if (!m_Crypter.decryptFinal(plain)) {
        QV_LOG_WARNING << "failed to finalize decryption ...";
        m_LastError = eDecryptionFailed;
        out.cancel();
        return false;
    }
    // A cut source is reported even when the last write failed as well.
    const bool written = out.write(plain);
    if (!written)
        logFailedWrite(out);
    if (!allRead(bytesRead, size) || !written) {
        out.cancel();
        return false;
    }
    return commitTarget(out, targetExisted);
}

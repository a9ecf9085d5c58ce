// The content comparisons of the file pass: whether a file on disk holds the content of a version
// the database knows, by its MD5 digest or byte for byte against the decrypted archived blob.
#include "scanner/CScanJobWorker.h"

#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CHasher.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "scanner/CDigestPrefetch.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "threading/CCallStack.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>

#include <cstring>

#include <sys/stat.h>

namespace {

// The converter of a comparison: 4 MiB blocks, compression in 5 MiB blocks at level 1 with the
// local filter file, AES-256/CBC/PKCS7, MD5 digests. The comparison reads in the same blocks.
const quint64 cBlockSize = 4194304;
const quint64 cCompressionBlockSize = 5242880;
const int cCompressionLevel = 1;

const char *const cUnknownException = "! Unkown exception.";

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool samePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The size of a regular file, not following a link; false for anything else. A FIFO, socket or
// device would block or never end under the space lock, and a link leads out of the space.
bool regularFileSize(const QString &path, qint64 &size)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = qint64(info.st_size);
    return true;
}

// Makes sure the scan's space root is where the scan believes it is; corrects `spacePath` when the
// space observer knows or finds the root elsewhere. A root that cannot be found cancels the whole
// scan by an exception: answering "different" would make the file pass report every compared file
// as deleted or changed, and an unavailable space must never read as that.
void checkSpaceRoot(CScanJobWorker *worker, quint32 spaceID, QString &spacePath)
{
    CFSSpaceObserver *observer = CFSSpaceObserver::instance();
    const bool observed = observer && observer->isObserved(spaceID);
    if (observed && observer->spaceRootPathExists(spaceID)) {
        const QString root = observer->observedPath(spaceID);
        if (!samePath(root, spacePath)) {
            QV_LOG_WARNING.noquote() << "space root path changed:" << spaceID << quoted(spacePath)
                                     << quoted(root);
            spacePath = root;
        }
        if (CSpacePathGuard::isSpaceAvailable(spacePath))
            return;
    } else if (!observed && CSpacePathGuard::isSpaceAvailable(spacePath)) {
        // Not observed (yet): the scan's own root is the one to trust while it is there.
        return;
    }

    QV_LOG_WARNING.noquote() << "lost space root path - searching ..." << spaceID << quoted(spacePath);
    QString found = spacePath;
    if (observer && observer->refreshSpaceRootPath(spaceID, found, worker->dataBase())
        && CSpacePathGuard::isSpaceAvailable(found)) {
        spacePath = found;
        return;
    }
    QV_LOG_WARNING.noquote() << "failed to find space root path" << spaceID << quoted(spacePath);
    const QByteArray text = QStringLiteral("space root path of space %1 is not available, scan cancelled")
                                .arg(spaceID)
                                .toUtf8();
    throw new CException(
        __FUNCTION__, __FILE__, __LINE__, text.constData(), CCallStack(), nullptr, -1, -1, nullptr);
}

QString diskFilePath(const QString &spacePath, const CQVFileInfo &disk)
{
    return CPathOperations::makeAbsolutePath(spacePath, disk.m_Path, false) + disk.m_Name;
}

// Removes the decrypted copy of a version however the comparison ends: it holds plain content.
class CTemporaryFileRemover
{
public:
    explicit CTemporaryFileRemover(const QString &path)
        : m_Path(path)
    {
    }
    ~CTemporaryFileRemover()
    {
        if (QFile::exists(m_Path) && !QFile::remove(m_Path))
            QV_LOG_WARNING.noquote() << "could not remove compare file:" << quoted(m_Path);
    }
    CTemporaryFileRemover(const CTemporaryFileRemover &) = delete;
    CTemporaryFileRemover &operator=(const CTemporaryFileRemover &) = delete;

private:
    const QString m_Path;
};

// Reads exactly `length` bytes (fewer only at the end of the file) into `buffer`.
bool readBlock(QFile &file, QByteArray &buffer, qint64 length)
{
    buffer.resize(int(length));
    qint64 done = 0;
    while (done < length) {
        const qint64 read = file.read(buffer.data() + done, length - done);
        if (read <= 0)
            return false;
        done += read;
    }
    return true;
}

} // namespace

CBlobConverter *CScanJobWorker::compareConverter()
{
    if (m_CompareConverter)
        return m_CompareConverter;
    const CGlobalData *data = QV2GlobalData();
    m_CompareConverter = new CBlobConverter(cBlockSize,
        CCompressionSettings(cCompressionBlockSize, cCompressionLevel,
            data ? data->localCompressionFilterFile(true) : QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    // Shutdown must never wait for a large file to be digested or decrypted to its end.
    m_CompareConverter->setStopCondition([this] { return !keepRunning(); });
    return m_CompareConverter;
}

bool CScanJobWorker::fileDigest(const QString &path, qint64 size, QByteArray &digest)
{
    if (size > CDigestPrefetch::cSmallFileBytes)
        return compareConverter()->hashFile(path, digest);
    if (!keepRunning())
        return false;
    if (!m_SmallFileHasher) {
        m_SmallFileHasher = new CHasher;
        if (!m_SmallFileHasher->initHash(CHasher::eMD5)) {
            delete m_SmallFileHasher;
            m_SmallFileHasher = nullptr;
            return false;
        }
    }
    return CDigestPrefetch::digestSmallFile(path, size, *m_SmallFileHasher, m_SmallFileBuffer, digest);
}

bool CScanJobWorker::hashCompareFiles(
    quint32 spaceID, const CQVFileInfo &disk, const CQVFileInfo &db, QString &spacePath)
{
    // An empty version has no digest; it can only equal an empty file.
    if (db.m_FingerPrint.isEmpty() && db.m_Size != 0)
        return false;
    // The root is checked when the file does not hold the version (an unchanged file is the common
    // answer of a rescan, and a file read through to its recorded digest needs no check of where it
    // lies): a root lost meanwhile cancels the scan, a root moved is followed and the file read there.
    auto equalAt = [&](const QString &root) {
        // Read ahead by the pass's threads, at this root: the same answer as reading it now.
        if (m_DigestPrefetch && db.m_Size == disk.m_Size && db.m_Size > 0 && !db.m_FingerPrint.isEmpty()) {
            QByteArray digest;
            const CDigestPrefetch::EAnswer answer = m_DigestPrefetch->take(root, disk, digest);
            if (answer == CDigestPrefetch::eDigested)
                return digest == db.m_FingerPrint;
            if (answer == CDigestPrefetch::eUnreadable)
                return false;
        }
        const QString path = diskFilePath(root, disk);
        qint64 size = 0;
        if (!regularFileSize(path, size) || size != db.m_Size)
            return false;
        if (size == 0)
            return true;
        QByteArray digest;
        return !db.m_FingerPrint.isEmpty() && fileDigest(path, size, digest) && digest == db.m_FingerPrint;
    };
    if (equalAt(spacePath))
        return true;
    if (!keepRunning())
        return false;
    const QString before = spacePath;
    checkSpaceRoot(this, spaceID, spacePath);
    return spacePath != before && equalAt(spacePath);
}

bool CScanJobWorker::byteCompareFiles(quint32 spaceID, const QByteArray &globalSpaceID,
    const QByteArray &spaceKey, QString &spacePath, const QString &compareFolder, const CQVFileInfo &disk,
    const CQVFileInfo &db)
{
    QV_LOG_DEBUG;
    QByteArray globalVersionID;
    bool missing = false;
    const bool looked = qvExceptionGuard(__FUNCTION__, "getGlobalVersionIDByID", cUnknownException, [&] {
        try {
            dataBase()->getGlobalVersionIDByID(spaceID, db.m_VersionID, globalVersionID, false);
        } catch (Exceptions::CDBAPIException *e) {
            if (e->getPrimaryErrorCode() != CDBAPIErrorCodes::ePrimaryUnexpectedRows
                || e->getSecondaryErrorCode() != CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries)
                throw;
            delete e;
            missing = true;
        }
    });
    if (!looked)
        return false;
    if (missing || globalVersionID.isEmpty()) {
        QV_LOG_CRITICAL.noquote() << "FileVersion not found in DB for ByteCompare!" << spaceID
                                  << quoted(db.m_Path) << quoted(db.m_Name);
        return false;
    }
    // Both ids become names of files in the archive and the compare folder.
    const QString versionID = QString::fromLatin1(globalVersionID);
    const QString blobFolder
        = CArchiveManager::getPathToFileInArchive(QString::fromLatin1(globalSpaceID), versionID, true, false);
    if (blobFolder.isEmpty() || !CSpacePathGuard::isSafeGlobalID(versionID))
        return false;
    const QString blob = blobFolder + versionID;

    CBlobConverter *converter = compareConverter();
    checkSpaceRoot(this, spaceID, spacePath);

    const QString path = diskFilePath(spacePath, disk);
    qint64 size = 0;
    if (!regularFileSize(path, size) || size != db.m_Size)
        return false;
    // Nothing to decrypt: an empty version equals an empty file.
    if (size == 0)
        return true;

    const QString temporary = CPathOperations::concatPath(compareFolder, versionID, QString(), false, false);
    CTemporaryFileRemover remover(temporary);
    if (!converter->blobToFile(blob, temporary, spaceKey, db.m_Compressed, true)) {
        QV_LOG_CRITICAL.noquote() << "failed to convert fileFromDB" << quoted(db.toString());
        return false;
    }

    QFile onDisk(path);
    QFile fromArchive(temporary);
    if (!onDisk.open(QIODevice::ReadOnly) || !fromArchive.open(QIODevice::ReadOnly))
        return false;
    if (onDisk.size() != fromArchive.size())
        return false;

    // Block by block: a version may be larger than the memory the program may take.
    const qint64 total = onDisk.size();
    QByteArray left;
    QByteArray right;
    for (qint64 done = 0, block = 0; done < total; ++block) {
        if (m_CompareBlockHook)
            m_CompareBlockHook(block);
        if (!keepRunning())
            return false;
        const qint64 length = qMin(qint64(cBlockSize), total - done);
        if (!readBlock(onDisk, left, length) || !readBlock(fromArchive, right, length))
            return false;
        if (std::memcmp(left.constData(), right.constData(), size_t(length)) != 0)
            return false;
        done += length;
    }
    // A file that grew while it was read is not the version.
    char extra = 0;
    return onDisk.read(&extra, 1) == 0 && fromArchive.read(&extra, 1) == 0;
}

#include "CMessagePackageWriter.h"

#include "CMessagePackageFormat.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "cryptography/CBlobConverter.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/COwnerOnlyFile.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

const char *const CMessagePackageWriter::C_PARTIAL_SUFFIX = ".partial";

namespace {

// Reads a whole blob file of the archive; false when it cannot be read in full.
bool readPackageBlobFile(const QString &path, QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 0 || size > CMessagePackageFormat::C_MAX_PACKAGE_SIZE)
        return false;
    content = file.readAll();
    return content.size() == size;
}

} // namespace

CMessagePackageWriter::CMessagePackageWriter()
    : m_Converter(CMessagePackageFormat::makeConverter())
{
}

CMessagePackageWriter::~CMessagePackageWriter() { }

QByteArray CMessagePackageWriter::serializeMessages(const QList<AClientMessage *> &messages)
{
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    ASerializeFactory::prepareStream(stream);
    ASerializeFactory factory;
    for (AClientMessage *message : messages) {
        if (AEvent *event = message->getRelatedEvent())
            event->resetLocalData();
        factory.writeToStream(stream, message);
    }
    return plain;
}

bool CMessagePackageWriter::write(const QString &path, const QString &creator, const QByteArray &spaceKey,
    const QList<AClientMessage *> &messages, const QMap<QString, bool> &relatedBlobs, qint64 &fileSize)
{
    fileSize = 0;
    QFile file(path);
    QV_THROW_ASSERT(!file.exists());
    // An empty key would make the cipher invent one: nobody could read the package.
    if (spaceKey.isEmpty()) {
        QV_LOG_CRITICAL << "no space key for package" << path;
        return false;
    }

    QByteArray key = spaceKey;
    QByteArray iv;
    QByteArray section;
    qint64 sectionSize = 0;
    const QByteArray plain = serializeMessages(messages);
    if (plain.size() > CMessagePackageFormat::C_MAX_SECTION_SIZE
        || !m_Converter->arrayToBlob(plain, section, key, iv, sectionSize, true)) {
        QV_LOG_CRITICAL << "failed to encrypt and compress client messages ...";
        return false;
    }

    // The embedded blobs in ascending path order (the map's order; stated here
    // because the reader pairs them by position alone).
    QStringList embedded;
    for (auto it = relatedBlobs.constBegin(); it != relatedBlobs.constEnd(); ++it) {
        if (it.value())
            embedded.append(it.key());
    }
    std::sort(embedded.begin(), embedded.end());

    const QString partial = path + QLatin1String(C_PARTIAL_SUFFIX);
    // A partial file a crash left behind is overwritten.
    QFile out(partial);
    // A full disk is told as such (once to the person); the events wait for the builder's retry,
    // which comes once there is room for the whole package (its section and embedded blobs).
    const QString folder = QFileInfo(path).absolutePath();
    qint64 needed = section.size();
    for (const QString &blobPath : qAsConst(embedded))
        needed += qMax<qint64>(0, QFileInfo(blobPath).size());
    auto failedForRoom = [&](int error) {
        if (!CDiskFull::failedForWantOfRoom(folder, error, qMax<qint64>(section.size(), 1)))
            return false;
        CDiskFull::instance()->report(CDiskFull::ePacker, folder, needed);
        return true;
    };
    // A package is the program's own: the user's alone whatever the umask.
    if (!COwnerOnlyFile::open(out, QIODevice::WriteOnly)) {
        if (!failedForRoom(errno))
            QV_LOG_WARNING << "failed to open package file" << partial << out.errorString();
        return false;
    }
    bool written = false;
    {
        QDataStream stream(&out);
        ASerializeFactory::prepareStream(stream);
        stream << creator << qint32(messages.size()) << QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION);
        stream << section;
        stream << qint32(embedded.size());
        written = stream.status() == QDataStream::Ok;
        for (const QString &blobPath : embedded) {
            if (!written)
                break;
            QByteArray content;
            // An unreadable blob would arrive as an empty one: the package is not sent.
            if (!readPackageBlobFile(blobPath, content)) {
                QV_LOG_WARNING << "failed to read blob for package:" << blobPath;
                written = false;
                break;
            }
            stream << content;
            written = stream.status() == QDataStream::Ok;
        }
    }
    written = written && out.flush() && out.size() <= CMessagePackageFormat::C_MAX_PACKAGE_SIZE;
    // On disk before it gets its name: the events it carries are deleted after it is queued.
    written = written && (!m_SyncToDisk || CDiskFlush::descriptor(out.handle(), partial));
    const int writeError = written ? 0 : errno;
    const qint64 size = out.size();
    out.close();
    if (!written) {
        // The partial file still holds its room here: a full disk shows as less room than the
        // package needs.
        if (!failedForRoom(writeError))
            QV_LOG_WARNING << "failed to write package file" << path;
        QFile::remove(partial);
        return false;
    }
    // Named without replacing: a package never takes the place of another.
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(path);
    int named = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    int nameError = errno;
    if (named != 0 && (nameError == EINVAL || nameError == ENOSYS)) {
        // A file system without the flag: link() refuses an existing name as well.
        named = ::link(from.constData(), to.constData());
        nameError = errno;
        QFile::remove(partial);
    }
    if (named != 0) {
        QV_LOG_WARNING << "failed to name package file" << path << "errno" << nameError;
        QFile::remove(partial);
        return false;
    }
    // Its name survives a power cut too: the events it carries are deleted once it is recorded.
    if (m_SyncToDisk && !CDiskFlush::folderOf(path)) {
        QV_LOG_WARNING << "failed to force the package's folder to disk" << path;
        QFile::remove(path);
        return false;
    }
    fileSize = size;
    CDiskFull::instance()->wrote(CDiskFull::ePacker, qMax(size, needed));
    return true;
}

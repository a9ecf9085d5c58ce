/*
 * Turns a downloaded package stream into message objects and the blobs stored beside them.
 * deserializeMessagesFromFile reads the header and one encrypted section, then rebuilds the
 * messages from the decrypted bytes. readEmbeddedBlobs reads a count and that many byte arrays.
 * The blobs carry no id, so a sorted id list, such as the first method fills, is what ties each
 * one to its message.
 */
#include "CDownLoadMessageListener.h"

#include "ReaderWriter/EventsAndMessages/AClientMessage.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "ReaderWriter/EventsAndMessages/ASerializeFactory.h"
#include "ReaderWriter/EventsAndMessages/CDeserializeException.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDataStream>
#include <QIODevice>

namespace {

const char *const cDownLoadCryptVersion = "VERSION_1000";
// What a package may be: a package file, and its decrypted message section.
const qint64 cDownLoadMaxPackageBytes = 64 * 1024 * 1024;

} // namespace

int CDownLoadMessageListener::deserializeMessagesFromFile(QDataStream &stream, quint32 spaceID, const QByteArray &key,
    QList<AClientMessage *> &messages, QStringList &includedIDs)
{
    ASerializeFactory::prepareStream(stream);
    // Measured before anything is extracted; exactly 67108864 bytes still passes, and a stream
    // without a device skips the check.
    if (stream.device() && stream.device()->size() > cDownLoadMaxPackageBytes) {
        QV_LOG_CRITICAL << "package too large:" << stream.device()->size() << "spaceID:" << spaceID;
        return eRefused;
    }
    QString creator;
    qint32 count = 0;
    QString cryptVersion;
    stream >> creator >> count >> cryptVersion;
    if (stream.status() != QDataStream::Ok) {
        QV_LOG_CRITICAL << "truncated package header, spaceID:" << spaceID;
        return eRefused;
    }
    // Of the refusals in this method, only this one also calls setParserError for the space.
    if (cryptVersion != QLatin1String(cDownLoadCryptVersion)) {
        QV_LOG_CRITICAL << "invalid DataStream. cryptVersion:" << cryptVersion.left(32) << "creator:" << creator.left(64)
                        << "msgCount:" << count << "spaceID:" << spaceID;
        setParserError(spaceID);
        return eRefused;
    }
    if (count < 0) {
        QV_LOG_CRITICAL << "negative message count" << count << "spaceID:" << spaceID;
        return eRefused;
    }
    QByteArray section;
    stream >> section;
    if (stream.status() != QDataStream::Ok) {
        QV_LOG_CRITICAL << "failed to decrypt messages ...";
        return eRefused;
    }
    QByteArray plain;
    // QDataStream keeps null and empty arrays apart: a null section is not decrypted and leaves
    // plain empty, which suits a count of 0.
    if (!section.isNull() && !m_BlobConverter.blobToArray(section, plain, key, true)) {
        QV_LOG_CRITICAL << "failed to decrypt messages ...";
        return eRefused;
    }
    // The limit on the file does not bound what blobToArray produces, so the plain bytes are
    // measured too.
    if (plain.size() > cDownLoadMaxPackageBytes) {
        QV_LOG_CRITICAL << "error restoring message packet ... (section too large)";
        return eRefused;
    }

    QDataStream in(plain);
    ASerializeFactory::prepareStream(in);
    ASerializeFactory factory;
    for (qint32 i = 0; i < count && CBasicThread::selfRunning(); ++i) {
        ISerializable *object = nullptr;
        try {
            object = factory.getClassInstance(in);
        } catch (Exceptions::CDeserializeException *e) {
            QV_LOG_CRITICAL << "error restoring message packet ..." << (e ? e->what() : "");
            delete e;
            return eRefused;
        }
        // Null means no object or one of another class; object tells which for the log. Until the
        // append below, this method must discard what it created; appended messages are left to
        // the caller, also when a later one is refused.
        auto *message = dynamic_cast<AClientMessage *>(object);
        if (!message) {
            QV_LOG_CRITICAL << (object ? "Failed to cast message" : "Failed to deserialize message");
            ASerializeFactory::discard(object);
            return eRefused;
        }
        if (!message->getRelatedEvent()) {
            QV_LOG_CRITICAL << "no relatedEvent" << message->getExtendedGlobalID().left(80);
            ASerializeFactory::discard(message);
            return eRefused;
        }
        message->getRelatedEvent()->setSpaceID(spaceID);
        message->setSpaceID(spaceID);
        messages.append(message);
        if (message->getBlobFlag() == C_FLAG_BLOB_INCLUDED) {
            // A repeated id is listed once although both messages are kept: ids A, A, B ask for
            // two blobs.
            if (includedIDs.contains(message->getExtendedGlobalID()))
                QV_LOG_CRITICAL << "same global id twice in a packet." << message->getExtendedGlobalID().left(80);
            else
                includedIDs.append(message->getExtendedGlobalID());
        }
    }
    // Pairing goes by position, so the package must store its blobs in this order: B, A becomes A,
    // B, and the first blob goes to A.
    includedIDs.sort();
    return eHandled;
}

bool CDownLoadMessageListener::readEmbeddedBlobs(
    QDataStream &stream, const QStringList &includedIDs, QMap<QString, QByteArray> &blobs)
{
    qint32 fileCount = 0;
    stream >> fileCount;
    if (stream.status() != QDataStream::Ok || fileCount < 0)
        return false;
    QList<QByteArray> unsorted;
    // Nothing is reserved from fileCount: a count of 1000 over two stored blobs ends after two
    // reads and meets the comparison below.
    while (unsorted.size() < fileCount && !stream.atEnd() && stream.status() == QDataStream::Ok
        && CBasicThread::selfRunning()) {
        QByteArray blob;
        stream >> blob;
        if (stream.status() == QDataStream::Ok)
            unsorted.append(blob);
    }
    if (stream.status() != QDataStream::Ok)
        return false;
    if (fileCount != unsorted.size())
        qvThrowAssert("(qint32)fileCount == unsortedBlobs.size()", __FILE__, __LINE__);
    if (fileCount != includedIDs.size())
        qvThrowAssert("(qint32)fileCount == includedBlobGlobalIDs.size()", __FILE__, __LINE__);
    for (const QString &id : includedIDs) {
        // An id already in blobs takes no entry, which leaves one over for the check after the
        // loop.
        if (!blobs.contains(id) && !unsorted.isEmpty())
            blobs.insert(id, unsorted.takeFirst());
    }
    if (!unsorted.isEmpty())
        qvThrowAssert("unsortedBlobs.isEmpty()", __FILE__, __LINE__);
    return true;
}

/*
 * Decodes one package in two passes over the same stream. readMessages checks the clear header,
 * bounds and decrypts the message section and lets decodeMessages build the objects;
 * readEmbeddedBlobs then needs the stream where the first pass left it and the sorted ids that
 * pass returned. The first broken rule ends a pass, mostly through refuse(), which keeps the
 * reason in m_LastError. The header and the readable notes are reset by readMessages alone, so
 * they outlast a refusal. Pass both lists in empty: a failed decode deletes everything in them.
 */
#include "CMessagePackageReader.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CDeserializeException.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageFormat.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CDataStreamItem.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <cxxabi.h>

namespace {

// Compared with the sub-exception text in decodeMessages, so it must match what the deserializer
// throws, letter for letter.
const char *const cPackageSubNewer = "Update Parser";
const quint8 cPackageFrameMarker = 0x41;

// One string field of the clear header, at most `maxBytes` long; false when
// it is cut, too long or not UTF-16.
bool readPackageText(QDataStream &stream, QString &text, qint64 maxBytes)
{
    QByteArray bytes;
    const CDataStreamItem::_ReadStatus_ status = CDataStreamItem::read(stream.device(), bytes, maxBytes);
    if (status == CDataStreamItem::eNull) {
        text = QString();
        return true;
    }
    // A UTF-16 unit takes two bytes, so an odd length is damage: 6 bytes give 3 characters, 5
    // bytes are refused.
    if (status != CDataStreamItem::eOk || (bytes.size() & 1))
        return false;
    text.resize(bytes.size() / 2);
    for (int i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(bytes.constData()) + 2 * i));
    return true;
}

bool readPackageInt(QDataStream &stream, qint32 &value)
{
    // Checked before reading so that a short stream leaves `value` as it was.
    if (!stream.device() || stream.device()->bytesAvailable() < 4)
        return false;
    stream >> value;
    return stream.status() == QDataStream::Ok;
}

// Whether the encrypted section can inflate to no more than the limit: every
// block after the vector restores to at most one converter block.
bool packageSectionWithinLimit(const QByteArray &section)
{
    // Counting length-prefixed items bounds the output without decrypting anything. If the limit
    // were 100 and a block 10, maxBlocks would be 10: the vector and ten blocks pass, and a
    // twelfth item answers false.
    const qint64 maxBlocks
        = CMessagePackageFormat::C_MAX_SECTION_SIZE / qint64(CMessagePackageFormat::C_CONVERTER_BLOCK_SIZE);
    qint64 position = 0;
    qint64 items = 0;
    while (position + 4 <= section.size()) {
        quint32 length
            = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(section.constData()) + position);
        position += 4;
        // A null item has no bytes behind its length field; without this its marker would be taken
        // for a huge byte count.
        if (length == CDataStreamItem::cNullLength)
            length = 0;
        if (qint64(length) > section.size() - position)
            return true; // cut: the converter refuses it
        position += length;
        // An empty item ends the walk, except in first place, where it is an empty vector and
        // blocks may still follow.
        if (length == 0 && items > 0)
            break;
        if (++items > maxBlocks + 1)
            return false;
    }
    return true;
}

} // namespace

CMessagePackageReader::CMessagePackageReader(const std::function<bool()> &stopped)
    : m_Converter(CMessagePackageFormat::makeConverter())
    , m_Stopped(stopped)
{
}

// Defined here because the header only forward-declares CBlobConverter, and the unique_ptr needs
// the complete type to delete it.
CMessagePackageReader::~CMessagePackageReader() { }

void CMessagePackageReader::releaseMessages(QList<AClientMessage *> &messages)
{
    for (AClientMessage *message : messages)
        delete message;
    messages.clear();
}

// What another member's device wrote, or a depot delivered, and what cannot be read is refused;
// the program goes on.
CMessagePackageReader::TReadResult CMessagePackageReader::refuse(const QString &why)
{
    // Only refusals pass through here; the stopped and newer-version exits set m_LastError
    // themselves, since they return other results.
    m_LastError = why;
    QV_LOG_WARNING << "message package refused:" << why;
    return eRefused;
}

CMessagePackageReader::TReadResult CMessagePackageReader::readMessages(QDataStream &stream, quint32 spaceID,
    const QByteArray &spaceKey, QList<AClientMessage *> &messages, QStringList &includedIDs)
{
    // Cleared before the first check, so that even a call without a device shows nothing of the
    // previous package.
    m_Header = THeader();
    m_Readable = TReadable();
    m_LastError.clear();
    ASerializeFactory::prepareStream(stream);
    QIODevice *device = stream.device();
    if (!device)
        return refuse(QStringLiteral("no package to read"));
    // A sequential device cannot tell its whole size, so it skips this test; the bounded read of
    // the section below still limits it.
    if (!device->isSequential() && device->size() > CMessagePackageFormat::C_MAX_PACKAGE_SIZE)
        return refuse(QStringLiteral("package of %1 bytes is larger than any package").arg(device->size()));

    // The short circuit follows the order of the fields in the stream; after a failure m_Header
    // keeps the fields read before it.
    if (!readPackageText(stream, m_Header.creator, CMessagePackageFormat::C_MAX_HEADER_TEXT_BYTES)
        || !readPackageInt(stream, m_Header.messageCount)
        || !readPackageText(stream, m_Header.cryptVersion, CMessagePackageFormat::C_MAX_HEADER_TEXT_BYTES))
        return refuse(QStringLiteral("damaged package header"));

    if (m_Header.cryptVersion != QLatin1String(C_MESSAGEBUILDER_CRYPTVERSION)) {
        QV_LOG_WARNING << "invalid DataStream. cryptVersion:" << m_Header.cryptVersion
                       << "creator:" << m_Header.creator << "msgCount:" << m_Header.messageCount
                       << "spaceID:" << spaceID;
        if (CMessagePackageFormat::isNewerCryptVersion(m_Header.cryptVersion)) {
            m_LastError = QStringLiteral("package of a newer program");
            return eNewerVersion;
        }
        return refuse(QStringLiteral("unknown crypt version"));
    }
    // Zero is allowed, but then the decrypted section must be empty too, or decodeMessages finds
    // bytes left over.
    if (m_Header.messageCount < 0)
        return refuse(QStringLiteral("negative message count"));

    QByteArray section;
    const CDataStreamItem::_ReadStatus_ status
        = CDataStreamItem::read(device, section, CMessagePackageFormat::C_MAX_PACKAGE_SIZE);
    if (status != CDataStreamItem::eOk && status != CDataStreamItem::eNull)
        return refuse(QStringLiteral("damaged message section"));
    // Must come before blobToArray, which is where the section would be inflated.
    if (!packageSectionWithinLimit(section))
        return refuse(QStringLiteral("message section inflates beyond the limit"));

    QByteArray plain;
    if (!m_Converter->blobToArray(section, plain, spaceKey, true)) {
        QV_LOG_WARNING << "failed to decrypt messages ...";
        return refuse(QStringLiteral("message section cannot be decrypted"));
    }
    // Frees the encrypted copy before the message objects are built from the plain one.
    section.clear();

    const TReadResult result = decodeMessages(plain, m_Header.messageCount, spaceID, messages, includedIDs);
    if (result != eRead) {
        if (result != eStopped)
            QV_LOG_WARNING << "error restoring message packet ...";
        // A failure at message 5 leaves the earlier ones in the list; they are deleted here so
        // that the caller never gets part of a package.
        releaseMessages(messages);
        includedIDs.clear();
        return result;
    }
    // readEmbeddedBlobs pairs by position and the blobs stand in ascending id order. With messages
    // "b" then "a", the first blob belongs to "a"; unsorted ids would give it to "b".
    std::sort(includedIDs.begin(), includedIDs.end());
    return eRead;
}

void CMessagePackageReader::noteReadable(AEvent *event)
{
    // Runs as each message is accepted, so a later refusal keeps what was noted. The first valid
    // time is taken as it is, after that only an earlier one replaces it.
    const QDateTime time = event->getEventTimeStamp();
    if (time.isValid() && (!m_Readable.time.isValid() || time < m_Readable.time))
        m_Readable.time = time;
    const CEventFileInfo *info = event->getFileInfo();
    if (info && !info->getFileName().isEmpty() && m_Readable.files.size() < cMaxReadableFiles
        && !m_Readable.files.contains(info->getFileName()))
        m_Readable.files.append(info->getFileName().left(255));
}

CMessagePackageReader::TReadResult CMessagePackageReader::decodeMessages(const QByteArray &plain,
    qint32 count, quint32 spaceID, QList<AClientMessage *> &messages, QStringList &includedIDs)
{
    // Dividing the size avoids a product that could overflow. If a message took at least 10 bytes,
    // 95 bytes could hold 9, and a count of 10 would be refused before the loop starts.
    if (qint64(count) > plain.size() / CMessagePackageFormat::C_MIN_MESSAGE_BYTES)
        return refuse(QStringLiteral("message count %1 above what the section can hold").arg(count));

    QDataStream stream(plain);
    ASerializeFactory::prepareStream(stream);
    ASerializeFactory factory;
    for (qint32 number = 0; number < count; ++number) {
        if (isStopped()) {
            m_LastError = QStringLiteral("stopped");
            return eStopped;
        }
        // A frame counts as written by a newer program only when it is a class frame
        // of this format (its marker) whose class version is above ours; the reader
        // calls any other frame newer too, but that is just damage.
        const qint64 start = stream.device()->pos();
        // Looks at the fifth byte of the frame without moving the stream, and must do so before
        // getClassInstance consumes it. With `start` at 100 the byte is at 104, so `plain` needs
        // at least 105 bytes.
        const bool ownMarker
            = plain.size() > start + 4 && quint8(plain.at(int(start) + 4)) == cPackageFrameMarker;
        ISerializable *object = nullptr;
        bool newer = false;
        QString failure;
        try {
            object = factory.getClassInstance(stream);
        } catch (abi::__forced_unwind &) {
            // Thread cancellation unwinds with this exception; if the catch-all below swallowed
            // it, the process would be aborted.
            throw;
        } catch (Exceptions::CDeserializeException *e) {
            newer = ownMarker && e->getSubException()
                && std::strcmp(e->getSubException(), cPackageSubNewer) == 0;
            failure = QString::fromUtf8(e->getExceptionMessage());
            // These exceptions are thrown as pointers, so the handler frees them; `failure`
            // already holds its own copy of the text.
            delete e;
        } catch (CException *e) {
            failure = e ? QString::fromUtf8(e->getExceptionMessage()) : QString();
            delete e;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Unkown exception.");
        }
        // Tested before `failure`, which is set in this case as well and would turn the wait for
        // an update into a refusal.
        if (newer) {
            QV_LOG_WARNING << "message of a newer program:" << failure;
            m_LastError = QStringLiteral("message of a newer program");
            return eNewerVersion;
        }
        // Tests for null, not empty: an exception with an empty text still counts as a failure.
        // One that left no text at all is caught by the missing object below.
        if (!failure.isNull())
            return refuse(QStringLiteral("message %1 cannot be read: %2").arg(number).arg(failure));
        if (!object) {
            QV_LOG_WARNING << "Failed to deserialize message";
            return refuse(QStringLiteral("message %1 is missing").arg(number));
        }
        AClientMessage *message = dynamic_cast<AClientMessage *>(object);
        if (!message) {
            QV_LOG_WARNING << "Failed to cast message";
            // The object is not in `messages` yet, so the cleanup in readMessages would not reach
            // it.
            ASerializeFactory::discard(object);
            return refuse(QStringLiteral("object %1 is no client message").arg(number));
        }
        // Appended before the remaining checks, so that a refusal from here on is cleaned up
        // through the list.
        messages.append(message);
        if (!message->getRelatedEvent()) {
            QV_LOG_WARNING << "no relatedEvent" << message->getExtendedGlobalID();
            return refuse(QStringLiteral("message %1 carries no event").arg(number));
        }
        // The id names files and versions here, and blob files in the archive.
        if (!CSpacePathGuard::isSafeGlobalID(message->getExtendedGlobalID()))
            return refuse(QStringLiteral("message %1 has an unusable global id").arg(number));
        message->getRelatedEvent()->setSpaceID(spaceID);
        message->setSpaceID(spaceID);
        noteReadable(message->getRelatedEvent());
        if (message->getBlobFlag() == C_FLAG_BLOB_INCLUDED) {
            const QString id = message->getExtendedGlobalID();
            // A repeated id is logged but listed once, so blobs are counted per id: flagged
            // messages a, b, a call for two blobs.
            if (includedIDs.contains(id))
                QV_LOG_WARNING << "same global id twice in a packet." << id << "(" << includedIDs << ")";
            else
                includedIDs.append(id);
        }
    }
    // The clear count must account for the whole section.
    if (!stream.atEnd())
        return refuse(QStringLiteral("bytes after the last of %1 messages").arg(count));
    return eRead;
}

CMessagePackageReader::TReadResult CMessagePackageReader::readEmbeddedBlobs(
    QDataStream &stream, const QStringList &includedIDs, QMap<QString, QByteArray> &blobs)
{
    blobs.clear();
    m_LastError.clear();
    ASerializeFactory::prepareStream(stream);
    QIODevice *device = stream.device();
    qint32 count = 0;
    if (!device || !readPackageInt(stream, count))
        return refuse(QStringLiteral("embedded blob count missing"));
    if (count < 0)
        return refuse(QStringLiteral("negative embedded blob count"));
    if (count != includedIDs.size()) {
        QV_LOG_WARNING << "Different filecount in Message or corrupt stream!" << count << includedIDs.size();
        return refuse(
            QStringLiteral("%1 embedded blobs for %2 included ids").arg(count).arg(includedIDs.size()));
    }
    // Each blob takes at least its four length bytes, so 11 remaining bytes can hold no more than
    // 2.
    if (qint64(count) > device->bytesAvailable() / 4)
        return refuse(QStringLiteral("embedded blob count above what the package holds"));

    // Collected apart from `blobs`, which is filled only after the last check; a refusal or a stop
    // thus leaves the map empty.
    QList<QByteArray> unsorted;
    for (qint32 i = 0; i < count; ++i) {
        if (isStopped()) {
            m_LastError = QStringLiteral("stopped");
            return eStopped;
        }
        QByteArray blob;
        const CDataStreamItem::_ReadStatus_ status
            = CDataStreamItem::read(device, blob, CMessagePackageFormat::C_MAX_PACKAGE_SIZE);
        // A null item is a valid entry and keeps its place in the pairing.
        if (status != CDataStreamItem::eOk && status != CDataStreamItem::eNull)
            return refuse(QStringLiteral("embedded blob %1 is cut").arg(i));
        unsorted.append(blob);
    }
    if (!device->atEnd())
        return refuse(QStringLiteral("bytes after the last embedded blob"));
    // The ids are sorted and distinct: the blobs stand in the same order.
    for (int i = 0; i < includedIDs.size(); ++i)
        blobs.insert(includedIDs.at(i), unsorted.at(i));
    return eRead;
}

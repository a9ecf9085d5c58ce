/*
 * Makes sample messages with fixed contents and puts package files together field by field,
 * without the package writer's file output. The message functions fill an event and let the
 * factory wrap it; messageFrames serializes the messages, and packageBytes encrypts that as one
 * section between the header and the blobs. As each field is a function of its own, a test can
 * also assemble a package that deviates in one place.
 */
#include "PackageSupport.h"

#include "EventsAndMessages/QVEvents.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageFormat.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageWriter.h"
#include "cryptography/CBlobConverter.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>

namespace PackageTest {

namespace {

// Each field is written by a stream of its own, so all of them must pass through here to agree on
// version and byte order.
QDataStream &prepared(QDataStream &stream)
{
    stream.setVersion(12);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

// Nothing here depends on the clock or on chance: number 3 gives event id 1003 in every run, so
// serialized messages can be compared byte by byte.
void fillSampleEvent(AEvent *event, int number)
{
    event->setEventTimeStamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    event->setGlobalCreatorID(QStringLiteral("DEVICE0000000000000000000000001"));
    event->setGlobalSpaceID(QStringLiteral("SPACE00000000000000000000000001"));
    event->setGlobalUserID(QStringLiteral("USER000000000000000000000000001"));
    event->setCreatorType(1);
    event->setEventID(1000 + number);
}

} // namespace

QByteArray testKey()
{
    return QByteArray("0123456789abcdef0123456789ABCDEF");
}

QString packageID(char digit)
{
    return QString(31, QLatin1Char(digit));
}

// The number marks several fields, so a mix-up shows: 3 gives name3.txt, size 103, sixteen bytes
// of 03 as fingerprint and an id ending in "_3".
AClientMessage *versionMessage(const QString &package, int number, unsigned char blobFlag)
{
    auto *event = new CEventVersionCreated();
    fillSampleEvent(event, number);
    auto *info = new CEventFileInfo();
    info->setFileName(QStringLiteral("name%1.txt").arg(number));
    info->setFilePath(QStringLiteral("dir/"));
    info->setFileSize(100 + number);
    info->setFingerPrint(QByteArray(16, char(number)));
    event->setFileInfo(info);
    event->setGlobalID(package + QLatin1Char('_') + QString::number(number));
    event->setRelatedFileGlobalID(QStringLiteral("FILE%1").arg(number));
    AClientMessage *message = CMessageFactory::createMessage(event, package, number, nullptr);
    IGuardedEmit::deleteEvent(event);
    message->setBlobFlag(blobFlag);
    return message;
}

AClientMessage *folderMessage(const QString &package, int number)
{
    auto *event = new CEventFolderCreated();
    fillSampleEvent(event, number);
    auto *info = new CEventFileInfo();
    info->setFileName(QStringLiteral("folder%1").arg(number));
    info->setFilePath(QStringLiteral("dir/"));
    event->setFileInfo(info);
    AClientMessage *message = CMessageFactory::createMessage(event, package, number, nullptr);
    IGuardedEmit::deleteEvent(event);
    return message;
}

QByteArray messageFrame(AClientMessage *message)
{
    return messageFrames({message});
}

QByteArray messageFrames(const QList<AClientMessage *> &messages)
{
    return CMessagePackageWriter::serializeMessages(messages);
}

// QDataStream puts the length in bytes before the UTF-16 text: "ab" becomes 00 00 00 04 00 61 00
// 62.
QByteArray stringField(const QString &text)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepared(stream) << text;
    return bytes;
}

QByteArray intField(qint32 value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepared(stream) << value;
    return bytes;
}

QByteArray bytesField(const QByteArray &content)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // A null array would be written as the null marker: the field of an empty one.
    prepared(stream) << (content.isNull() ? QByteArray("") : content);
    return bytes;
}

// The length FF FF FF FF is QDataStream's mark for a null array, distinct from the four zero bytes
// of an empty one.
QByteArray nullBytesField()
{
    return QByteArray(4, char(0xFF));
}

// No messages means the null marker, not an encrypted empty section. A failed encryption returns
// no bytes at all, not even a length.
QByteArray sectionField(const QByteArray &plain, const QByteArray &key)
{
    if (plain.isEmpty())
        return nullBytesField();
    auto converter = CMessagePackageFormat::makeConverter();
    QByteArray usedKey = key;
    QByteArray iv;
    QByteArray section;
    qint64 size = 0;
    if (!converter->arrayToBlob(plain, section, usedKey, iv, size, true))
        return QByteArray();
    return bytesField(section);
}

// `count` is written as given and not checked against `plain`, so a test can state a wrong number
// of messages; the blob count comes from the list.
QByteArray packageBytes(const QString &creator, qint32 count, const QString &cryptVersion,
    const QByteArray &plain, const QList<QByteArray> &blobs, const QByteArray &key)
{
    QByteArray bytes = stringField(creator) + intField(count) + stringField(cryptVersion)
        + sectionField(plain, key) + intField(blobs.size());
    for (const QByteArray &blob : blobs)
        bytes += bytesField(blob);
    return bytes;
}

} // namespace PackageTest

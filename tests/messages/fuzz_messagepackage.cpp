// libFuzzer target of the message package reader: any bytes are either read into
// messages and embedded blobs or refused, without crash, leak or a read past a
// limit. A package that is read holds exactly one blob per included id.

#include "EventsAndMessages/AClientMessage.h"
#include "ReaderWriter/DownloadTransfer/CMessagePackageReader.h"
#include "threading/LogMessageTemplate.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every refused package logs a warning; the fuzzer would drown in them.
    QVLogGate::setLevel(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The key the seeds were written with (tests/messages/PackageSupport.cpp).
    static const QByteArray key("0123456789abcdef0123456789ABCDEF");
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    CMessagePackageReader reader;
    QList<AClientMessage *> messages;
    QStringList included;
    if (reader.readMessages(stream, 7, key, messages, included) == CMessagePackageReader::eRead) {
        if (messages.size() != reader.header().messageCount)
            abort();
        for (AClientMessage *message : messages) {
            if (!message->getRelatedEvent() || message->getSpaceID() != 7)
                abort();
        }
        QMap<QString, QByteArray> blobs;
        if (reader.readEmbeddedBlobs(stream, included, blobs) == CMessagePackageReader::eRead
            && blobs.size() != included.size())
            abort();
    } else if (!messages.isEmpty() || !included.isEmpty()) {
        abort();
    }
    CMessagePackageReader::releaseMessages(messages);
    return 0;
}

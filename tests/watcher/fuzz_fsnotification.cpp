// libFuzzer target of the records the file-system events daemon sends and receives: any bytes are
// either read into a notification (or a control command) or refused, without crash or leak. A
// record that is read is written again, and the written bytes read back to the same record.

#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "threading/LogMessageTemplate.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using TNotification = std::unique_ptr<CFSNotification, IGuardedEmit::Releaser>;
using TCommand = std::unique_ptr<CFSEventControlCommand, IGuardedEmit::Releaser>;

void readNotification(const QByteArray &bytes)
{
    TNotification read(new CFSNotification);
    if (!read->deserialize(bytes))
        return;
    // Whatever was accepted can be shown and checked without reading past a table.
    const QString text = read->toString();
    read->isWellFormed();
    read->getPathName();
    read->getNewPathName();
    QByteArray written;
    read->serialize(written);
    TNotification again(new CFSNotification);
    if (!again->deserialize(written) || again->toString() != text
        || again->isWellFormed() != read->isWellFormed())
        abort();
}

void readCommand(const QByteArray &bytes)
{
    TCommand read(new CFSEventControlCommand);
    if (!read->deserialize(bytes))
        return;
    const QString text = read->toString();
    QByteArray written;
    read->serialize(written);
    TCommand again(new CFSEventControlCommand);
    if (!again->deserialize(written) || again->toString() != text)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every refused record logs a critical line; the fuzzer would drown in them.
    QVLogGate::setLevel(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    readNotification(bytes);
    readCommand(bytes);
    return 0;
}

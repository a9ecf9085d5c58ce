// libFuzzer target of the first-generation log's line parser: any page is cut into items that
// cover its bytes from the start without gap or overlap, every message item is one sound id with
// its line feed, a repeated id is one seen before, and what is left over is left for a reason.
// The first byte chooses strict parsing (bit 0) and a closed page (bit 1).

#include "ReaderWriter/HostServerCom/CQV1LogLines.h"
#include "threading/LogMessageTemplate.h"

#include <QByteArray>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkPage(const QByteArray &page, bool strict, bool closed)
{
    const CQV1LogLines::Result result = CQV1LogLines::parse(page, strict, closed);
    QSet<QByteArray> seen;
    quint64 position = 0;
    bool lastDamaged = false;
    for (const CQV1LogLines::Item &item : result.items) {
        if (quint64(item.offset) != position || item.consumed == 0)
            abort();
        if (item.kind == CQV1LogLines::eDamaged) {
            // Runs of skipped lines come as one item.
            if (lastDamaged)
                abort();
        } else {
            const QByteArray id = item.id(page);
            if (item.consumed != quint64(CQV1LogLines::cEntryLength) || !CQV1LogLines::isValidLine(id)
                || page.at(item.offset + CQV1LogLines::cIdLength) != '\n')
                abort();
            if ((item.kind == CQV1LogLines::eRepeated) != seen.contains(id))
                abort();
            seen.insert(id);
        }
        lastDamaged = item.kind == CQV1LogLines::eDamaged;
        position += item.consumed;
    }
    if (position != result.consumed || position > quint64(page.size()))
        abort();
    const QByteArray rest = page.mid(int(position));
    switch (result.end) {
    case CQV1LogLines::eAllRead:
        if (!rest.isEmpty())
            abort();
        break;
    case CQV1LogLines::eWaitForLine:
        if (closed || rest.isEmpty() || rest.contains('\n'))
            abort();
        break;
    case CQV1LogLines::eStrictStop:
        if (!strict || rest.isEmpty())
            abort();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every malformed line logs a critical line; the fuzzer would drown in them.
    QVLogGate::setLevel(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray page(reinterpret_cast<const char *>(data + 1), int(size - 1));
    checkPage(page, (data[0] & 1) != 0, (data[0] & 2) != 0);
    return 0;
}

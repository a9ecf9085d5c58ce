// libFuzzer target of the current-generation log page parser: any bytes a
// server sends are cut into entries and skipped runs without reading past
// them. Every item lies inside the page and the items cover exactly the bytes
// reported as consumed; a message comes with an id that may name a file and
// a matching checksum, and is never reported twice. The same bytes wrapped as
// the message of one sound entry come back unchanged.

#include "ReaderWriter/HostServerCom/CQV2Checksum.h"
#include "ReaderWriter/HostServerCom/CQV2LogPage.h"

#include <QByteArray>
#include <QSet>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void quietLog(QtMsgType, const QMessageLogContext &, const QString &) { }

void checkPage(const QByteArray &page)
{
    const CQV2LogPage::Result result = CQV2LogPage::parse(page);
    quint64 covered = 0;
    QSet<QByteArray> reported;
    for (const CQV2LogPage::Item &item : result.items) {
        if (item.consumed == 0 || covered + item.consumed > quint64(page.size()))
            abort();
        const bool entry = item.kind != CQV2LogPage::eSkipped;
        if (entry) {
            // The frame lies where the item says, the message inside it.
            if (item.messageOffset != int(covered) + CQV2LogPage::cHeaderLength
                || item.consumed != quint64(item.messageLength) + CQV2LogPage::cFrameLength)
                abort();
        }
        if (item.kind == CQV2LogPage::eMessage || item.kind == CQV2LogPage::eRepeated) {
            if (!CQV2LogPage::isValidId(item.id)
                || CQV2Checksum::entryChecksum(item.id, page.mid(item.messageOffset, item.messageLength))
                    != item.stored)
                abort();
            const bool seen = reported.contains(item.id);
            if (seen != (item.kind == CQV2LogPage::eRepeated))
                abort();
            reported.insert(item.id);
        }
        covered += item.consumed;
    }
    if (covered != result.consumed || (result.complete && covered != quint64(page.size())))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(quietLog), true);
    Q_UNUSED(quiet)
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    checkPage(input);

    const QByteArray id("0123456789ABCDEF0123456789ABCDEM");
    const QByteArray wrapped = CQV2LogPage::makeEntry(id, input);
    const CQV2LogPage::Result result = CQV2LogPage::parse(wrapped);
    if (result.items.size() != 1 || !result.complete || result.items[0].kind != CQV2LogPage::eMessage
        || wrapped.mid(result.items[0].messageOffset, result.items[0].messageLength) != input)
        abort();
    return 0;
}

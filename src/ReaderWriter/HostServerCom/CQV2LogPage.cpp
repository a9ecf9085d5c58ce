/*
 * Cuts log bytes into entries in one forward pass and builds single entries in the same layout.
 * parse moves a position through the page: there it either reports a framed entry, skips damage up
 * to a later start sequence, or stops and leaves the tail. Each item it appends moves the position
 * and the result's consumed count by the same number of bytes, so that count is the offset at
 * which the unread tail begins.
 */
#include "CQV2LogPage.h"

#include "CQV2Checksum.h"
#include "threading/LogMessageTemplate.h"

#include <QSet>
#include <QTextCodec>
#include <QtEndian>

namespace {

// The array holds a fifth byte, the terminating zero, so each use names the length 4.
const char cStart[] = "\xFA\x01\xAB\x02";
const char cEnd[] = "\xFA\x02\xCD\xFE";

bool hasAt(const QByteArray &page, qint64 pos, const char *marker)
{
    return pos + 4 <= page.size() && memcmp(page.constData() + pos, marker, 4) == 0;
}

// Whether a whole entry with the right framing and checksum starts at `pos`.
bool soundEntryAt(const QByteArray &page, qint64 pos)
{
    const qint64 remaining = page.size() - pos;
    if (remaining < CQV2LogPage::cFrameLength || !hasAt(page, pos, cStart))
        return false;
    // The length sits behind 4 marker and 2 checksum bytes. It is read as signed, so a value with
    // its top bit set turns negative and is refused before it enters an offset.
    const qint64 n = qFromLittleEndian<qint32>(page.constData() + pos + 6);
    if (n < 0 || n > CQV2LogPage::cMaxMessageLength || CQV2LogPage::cFrameLength + n > remaining
        || !hasAt(page, pos + CQV2LogPage::cHeaderLength + n, cEnd))
        return false;
    const quint16 stored = qFromLittleEndian<quint16>(page.constData() + pos + 4);
    // Hashes id and message where they lie in the page, without copies; the second call continues
    // from the first one's hash, as entryChecksum does.
    const quint32 h = CQV2Checksum::hashArray(0, page, int(pos + 10), CQV2LogPage::cIdLength);
    return CQV2Checksum::fold(CQV2Checksum::hashArray(h, page, int(pos + CQV2LogPage::cHeaderLength), int(n)))
        == stored;
}

// The first sound entry after `pos` (-1: none in the bytes at hand).
qint64 nextSoundEntry(const QByteArray &page, qint64 pos)
{
    // The search starts behind the marker at pos, so it cannot return pos itself. A hit may also
    // be four message bytes that look like a marker, which is why the whole entry is tested.
    for (int next = page.indexOf(QByteArray(cStart, 4), int(pos + 4)); next >= 0;
         next = page.indexOf(QByteArray(cStart, 4), next + 4)) {
        if (soundEntryAt(page, next))
            return next;
    }
    return -1;
}

// Valid UTF-8 without control characters other than tab and line breaks. The start sequence's
// first byte (FA) never appears in UTF-8.
bool isReadableText(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // A multi-byte character cut off at the end counts as unreadable too.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n')
            && c != QLatin1Char('\r'))
            return false;
    }
    return true;
}

} // namespace

bool CQV2LogPage::isNotThePage(const QByteArray &bytes, quint64 from, bool atEntry, quint64 pageLength)
{
    if (bytes.isEmpty())
        return false;
    // The first test keeps the unsigned subtraction from wrapping. With a page length of 100 and
    // from at 90, 10 bytes can belong to the page and 11 cannot.
    if (pageLength < from || pageLength - from < quint64(bytes.size()))
        return true;
    return atEntry && isReadableText(bytes);
}

bool CQV2LogPage::isValidId(const QByteArray &id)
{
    // The size is tested first, so the access to the last byte is within range.
    if (id.size() != cIdLength || id.at(cIdLength - 1) != 'M')
        return false;
    for (int i = 0; i < cIdLength - 1; ++i) {
        const char c = id.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QByteArray CQV2LogPage::makeEntry(const QByteArray &id, const QByteArray &message)
{
    QByteArray entry;
    entry.reserve(cFrameLength + message.size());
    entry.append(cStart, 4);
    char buf[4];
    // A short id is filled up with zero bytes and a long one cut to 32, in the same way here and
    // in the bytes appended below, so the checksum matches what the entry carries.
    qToLittleEndian<quint16>(
        CQV2Checksum::entryChecksum(id.leftJustified(cIdLength, '\0', true), message), buf);
    entry.append(buf, 2);
    qToLittleEndian<qint32>(qint32(message.size()), buf);
    entry.append(buf, 4);
    entry.append(id.leftJustified(cIdLength, '\0', true));
    entry.append(message);
    entry.append(cEnd, 4);
    return entry;
}

// Each turn of the loop either moves pos on by at least four bytes or breaks, so the loop ends on
// any input. An empty page gives no items and counts as complete.
CQV2LogPage::Result CQV2LogPage::parse(const QByteArray &page)
{
    Result result;
    QSet<QByteArray> seen;
    const qint64 size = page.size();
    qint64 pos = 0;
    while (pos < size) {
        const qint64 remaining = size - pos;
        const bool startRight = hasAt(page, pos, cStart);
        // Stays -1, and so implausible, when the length field is not wholly there.
        qint64 n = -1;
        if (remaining >= 10)
            n = qFromLittleEndian<qint32>(page.constData() + pos + 6);
        const bool plausible = n >= 0 && n <= cMaxMessageLength;

        // A sound start with a plausible length whose end lies beyond the bytes
        // at hand is an entry still being written: wait for it rather than
        // skipping into its message.
        if (startRight && (remaining < 10 || (plausible && cFrameLength + n > remaining))) {
            // Unless a whole sound entry follows it: the log is appended entry after entry, so an
            // entry with one behind it is no longer being written, and its length is damaged. It
            // is skipped up to that entry, which is read.
            const qint64 next = nextSoundEntry(page, pos);
            if (next < 0) {
                QV_LOG_DEBUG << "Retry ... incomplete entry at" << pos;
                result.complete = false;
                break;
            }
            QV_LOG_WARNING << "Damaged Message, its length runs past the entry behind it:" << n;
            Item item;
            item.kind = eSkipped;
            item.entryStart = true;
            item.consumed = quint64(next - pos);
            result.items.append(item);
            result.consumed += item.consumed;
            pos = next;
            continue;
        }

        // The branch above has taken every plausible entry that runs past the page, so this one
        // lies wholly inside it. For n = 5 the end marker is expected at pos + 47 and the entry
        // covers 51 bytes.
        if (startRight && plausible && hasAt(page, pos + cHeaderLength + n, cEnd)) {
            Item item;
            item.consumed = quint64(cFrameLength + n);
            item.messageOffset = int(pos + cHeaderLength);
            item.messageLength = int(n);
            const QByteArray id = page.mid(int(pos + 10), cIdLength);
            QV_LOG_DEBUG << "Size: " << quint64(n) << "GlobalID: " << id;
            item.stored = qFromLittleEndian<quint16>(page.constData() + pos + 4);
            const quint32 h = CQV2Checksum::hashArray(0, page, int(pos + 10), cIdLength);
            item.computed = CQV2Checksum::fold(CQV2Checksum::hashArray(h, page, item.messageOffset, int(n)));
            // The order of the tests matters: only an entry with a right checksum and a valid id
            // enters the set, so a damaged copy cannot make a later sound one count as repeated.
            // All four outcomes move on by the entry's own length.
            if (item.computed != item.stored) {
                QV_LOG_WARNING << "Damaged Message, wrong Checksum: " << item.computed << item.stored;
                item.kind = eBadChecksum;
            } else if (!isValidId(id)) {
                QV_LOG_WARNING << "Damaged Message, wrong GlobalID: " << id.toHex();
                item.kind = eBadId;
            } else if (seen.contains(id)) {
                QV_LOG_DEBUG << "Repeated Message: " << id;
                item.kind = eRepeated;
                item.id = id;
            } else {
                seen.insert(id);
                item.kind = eMessage;
                item.id = id;
            }
            result.items.append(item);
            result.consumed += item.consumed;
            pos += item.consumed;
            continue;
        }

        // Damaged framing: skip to the next start sequence after the four bytes
        // taken as this one's.
        const QByteArray seen = page.mid(int(pos), 4).toHex().toUpper() + ' '
            + (plausible ? page.mid(int(pos + cHeaderLength + n), 4).toHex().toUpper() : QByteArray());
        QV_LOG_DEBUG << "Damaged Message, wrong Start/End-Sequenz: " << seen;
        // The count goes up at each damaged place, but only the first one's bytes are kept.
        if (result.damagedFraming++ == 0)
            result.firstDamage = seen;
        // With no later marker the damaged bytes stay unconsumed, so a start sequence cut by the
        // end of the page can still be found whole when more bytes are at hand.
        const int next = remaining > 4 ? page.indexOf(QByteArray(cStart, 4), int(pos + 4)) : -1;
        if (next < 0) {
            QV_LOG_DEBUG << "Retry ... no further start sequence";
            result.complete = false;
            break;
        }
        Item item;
        item.kind = eSkipped;
        item.entryStart = startRight;
        item.consumed = quint64(next - pos);
        QV_LOG_DEBUG << "Next start sequence after" << item.consumed << "bytes";
        result.items.append(item);
        result.consumed += item.consumed;
        pos = next;
    }
    return result;
}

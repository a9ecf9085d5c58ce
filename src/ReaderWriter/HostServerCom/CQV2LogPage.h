#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Cuts a page of a current-generation space log into its entries. The bytes
// come from a server and are untrusted: every length is checked against the
// bytes at hand and a cap before it is used, and an entry whose id could not
// safely name a local file is refused like any other damaged entry.
//
// Entry layout (integers little-endian): FA 01 AB 02, checksum (16 bits),
// message length n (32 bits), 32 id bytes (31 upper-case hex digits and "M"),
// n message bytes, FA 02 CD FE.
class CQV2LogPage
{
public:
    static constexpr int cHeaderLength = 42;
    static constexpr int cFrameLength = 46;
    static constexpr int cIdLength = 32;
    // No message is larger than a page we are willing to hold.
    static constexpr qint64 cMaxMessageLength = 64 * 1024 * 1024 - cFrameLength;

    enum TKind
    {
        eMessage, // a sound entry seen for the first time in this read
        eRepeated, // a sound entry whose id was already reported in this read
        eBadChecksum, // framing right, checksum wrong: skipped by its own length
        eBadId, // framing and checksum right, id not of the protocol's form
        eSkipped // damaged framing: bytes up to the next start sequence
    };

    struct Item
    {
        TKind kind = eSkipped;
        quint64 consumed = 0; // log bytes this item covers
        QByteArray id; // the 32 id bytes of eMessage/eRepeated, else empty
        int messageOffset = 0; // position of the message in the page
        int messageLength = 0;
        quint16 stored = 0; // checksums, for the log line of eBadChecksum
        quint16 computed = 0;
        // eSkipped: the bytes begin with a start sequence, so they are an entry whose framing is
        // damaged (cut, or a length that lies), not stray bytes between entries.
        bool entryStart = false;
    };

    struct Result
    {
        QVector<Item> items;
        // All bytes were consumed. False leaves a tail (an entry still being
        // written, or damage with no later start sequence) for the next read.
        bool complete = true;
        quint64 consumed = 0;
        // Places whose framing was damaged, and the bytes seen at the first of them: the caller
        // tells them once a read, within the depot's bound of lines (a page that is not the
        // depot's has one at every few bytes).
        int damagedFraming = 0;
        QByteArray firstDamage;
    };

    // Parses the page; logs (at debug level) every damaged or repeated entry.
    static Result parse(const QByteArray &page);
    // Whether the bytes of a log read from page position `from` cannot be the page's: the page
    // length the answer names (`pageLength`) ends before them, or they are text a person reads
    // where an entry begins (`atEntry`), which no entry's start sequence is. The network answers so
    // in the depot's place (a proxy's "please wait", a bare "OK"); a damaged page of the depot's
    // does not, and goes on to be parsed.
    static bool isNotThePage(const QByteArray &bytes, quint64 from, bool atEntry, quint64 pageLength);
    // Whether the 32 id bytes have the protocol's form, so may name a file.
    static bool isValidId(const QByteArray &id);
    // One entry in the log's layout, for appending (and for tests).
    static QByteArray makeEntry(const QByteArray &id, const QByteArray &message);
};

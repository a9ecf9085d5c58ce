#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// Cuts a page of a first-generation space log into its lines. A page is a
// sequence of lines, each a message id (31 upper-case hex digits and "M")
// ended by a line feed. The bytes come from a server and are untrusted: a
// line becomes a message only when it has exactly the id form, so that the
// name it gives a local or remote file can never leave its folder.
//
// Strict parsing stops at the first malformed line (the poll ends before it,
// the position stays there); lenient parsing skips it. Empty lines carry no
// id at all and are skipped in both modes. A line not yet ended by its line
// feed is a line still being written on the open page and waits for the next
// poll; on a closed page, which never grows, it is a malformed line.
class CQV1LogLines
{
public:
    static constexpr int cIdLength = 32;
    // Bytes a sound line occupies in the log, line feed included.
    static constexpr int cEntryLength = cIdLength + 1;

    enum TKind
    {
        eMessage, // a sound line whose id is new in this page read
        eRepeated, // a sound line whose id came before in this read (an append repeated after a lost reply)
        eDamaged // one or more consecutive malformed or empty lines, skipped
    };

    enum TEnd
    {
        eAllRead, // every byte belongs to an item
        eWaitForLine, // the rest is an unfinished line of the open page
        eStrictStop // a malformed line under strict parsing: the rest is left where it is
    };

    struct Item
    {
        TKind kind = eDamaged;
        quint64 consumed = 0; // log bytes the item covers
        int offset = 0; // where the item starts in the page
        // The id of eMessage and eRepeated (cIdLength bytes at offset).
        QByteArray id(const QByteArray &page) const
        {
            return kind == eDamaged ? QByteArray() : page.mid(offset, cIdLength);
        }
    };

    struct Result
    {
        QVector<Item> items;
        TEnd end = eAllRead;
        quint64 consumed = 0;
    };

    // Parses the page (logs every malformed, empty or repeated line). `pageClosed`: the page is
    // a numbered one, read to its end.
    static Result parse(const QByteArray &page, bool strict, bool pageClosed);
    // Whether the line (without its line feed) is a message id of the protocol's form.
    static bool isValidLine(const QByteArray &line);
    // Whether a global id (without "M") has the form the protocol's ids are made of.
    static bool isValidGlobalId(const QString &globalId);
    // The line that announces a message: the global id, "M" and a line feed.
    static QByteArray makeLine(const QByteArray &globalId);
};

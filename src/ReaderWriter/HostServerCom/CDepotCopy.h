#pragma once

#include <QByteArray>
#include <QtGlobal>

// What names the depot's copy of an object as an answer of the depot told it: its strong entity
// tag, its whole size and its last change. All of it is the server's word: bounded, and a value
// out of its form is not kept (that part is unknown). A blob given up as damaged keeps the copy
// it was refused as, so that a later look can tell, without fetching it, whether the depot still
// holds those very bytes.
class CDepotCopy
{
public:
    // Longest entity tag kept (quotes included); a longer one is not kept.
    static constexpr int cMaxTagLength = 128;
    // A last change this close to the answer's own time may still be followed by another within
    // the same second (the header's grain): not kept.
    static constexpr qint64 cSettledMs = 2000;

    CDepotCopy() = default;
    // As stored: the values are checked again.
    CDepotCopy(const QByteArray &tag, qint64 size, qint64 modifiedMs);
    // From an answer's "ETag", "Last-Modified" and "Date" headers and the object's whole size
    // (-1: not told).
    static CDepotCopy fromAnswer(
        const QByteArray &etag, const QByteArray &lastModified, const QByteArray &date, qint64 size);
    // Where the depot tells no tag (the own protocol): the object's whole size and its first bytes
    // (as many as a look reads, or the whole object when it is shorter), named by their digest
    // ("range:<count>:<SHA-256 in hex>" in place of a tag). Two copies alike in both may still
    // differ further on; only a whole fetch tells that.
    static CDepotCopy fromFirstBytes(qint64 size, const QByteArray &firstBytes);

    // The strong tag, quotes included (or the digest of the first bytes); empty when none was kept.
    QByteArray tag() const { return m_Tag; }
    qint64 size() const { return m_Size; }
    // Ms since 1970 UTC; -1 when not kept.
    qint64 modifiedMs() const { return m_ModifiedMs; }
    // Whether it names a copy at all: a strong tag, or a size with a settled last change.
    bool identifies() const;
    // Whether both name the very same bytes: the same strong tag (sizes, where both are told,
    // alike), or, where a side has no tag, the same size and the same last change.
    bool sameAs(const CDepotCopy &other) const;
    // An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") in ms since 1970 UTC; -1 when not of that form.
    static qint64 parseHttpDate(const QByteArray &text);

private:
    static bool isStrongTag(const QByteArray &tag);
    static bool isFirstBytesTag(const QByteArray &tag);

    QByteArray m_Tag;
    qint64 m_Size = -1;
    qint64 m_ModifiedMs = -1;
};

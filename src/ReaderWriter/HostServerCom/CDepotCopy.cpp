/*
 * Builds, checks and compares what names a depot's copy of an object. Headers, first bytes and
 * stored values pass through one constructor, which turns a malformed part into unknown (an empty
 * tag or -1) and leaves the others standing. sameAs() goes by the tags first and falls back to
 * size and last change.
 */
#include "CDepotCopy.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace {

// "Sun, 06 Nov 1994 08:49:37 GMT" is 29 characters; room for stray blanks.
const int cMaxDateLength = 40;

} // namespace

CDepotCopy::CDepotCopy(const QByteArray &tag, qint64 size, qint64 modifiedMs)
    : m_Tag(isStrongTag(tag) || isFirstBytesTag(tag) ? tag : QByteArray())
    , m_Size(size >= 0 ? size : -1)
    , m_ModifiedMs(modifiedMs >= 0 ? modifiedMs : -1)
{
}

CDepotCopy CDepotCopy::fromAnswer(
    const QByteArray &etag, const QByteArray &lastModified, const QByteArray &date, qint64 size)
{
    // A missing or unreadable date gives -1 and leaves the change unsettled. Changed at 08:49:37
    // and answered at 08:49:38 is 1000 ms, too close; answered at 08:49:39 is 2000 ms, and the
    // change is kept.
    const qint64 modified = parseHttpDate(lastModified);
    const qint64 answered = parseHttpDate(date);
    // A change that may be followed by another in the same second does not name the bytes.
    const bool settled = modified >= 0 && answered >= 0 && answered - modified >= cSettledMs;
    // Only a server's strong tag: the digest form is the program's own.
    const QByteArray tag = etag.trimmed();
    return CDepotCopy(isStrongTag(tag) ? tag : QByteArray(), size, settled ? modified : -1);
}

CDepotCopy CDepotCopy::fromFirstBytes(qint64 size, const QByteArray &firstBytes)
{
    // An unknown size, or more bytes than the whole object, gives a copy that names nothing; an
    // empty object is accepted with a count of 0.
    if (size < 0 || firstBytes.size() > size)
        return CDepotCopy();
    const QByteArray digest = QCryptographicHash::hash(firstBytes, QCryptographicHash::Sha256).toHex();
    return CDepotCopy(
        QByteArrayLiteral("range:") + QByteArray::number(firstBytes.size()) + ':' + digest, size, -1);
}

bool CDepotCopy::identifies() const
{
    return !m_Tag.isEmpty() || (m_Size >= 0 && m_ModifiedMs >= 0);
}

bool CDepotCopy::sameAs(const CDepotCopy &other) const
{
    // False means not shown to be the same: a copy that names nothing does not even match itself.
    if (!identifies() || !other.identifies())
        return false;
    if (!m_Tag.isEmpty() && !other.m_Tag.isEmpty())
        return m_Tag == other.m_Tag && (m_Size < 0 || other.m_Size < 0 || m_Size == other.m_Size);
    return m_Size >= 0 && m_Size == other.m_Size && m_ModifiedMs >= 0 && m_ModifiedMs == other.m_ModifiedMs;
}

qint64 CDepotCopy::parseHttpDate(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > cMaxDateLength)
        return -1;
    QDateTime when = QLocale::c().toDateTime(
        QString::fromLatin1(trimmed), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    // The text was read as local time; this keeps the clock reading and makes it UTC. Without it,
    // 08:49:37 on a machine one hour ahead would become 07:49:37 UTC.
    when.setTimeSpec(Qt::UTC);
    const qint64 ms = when.toMSecsSinceEpoch();
    return ms >= 0 ? ms : -1;
}

bool CDepotCopy::isStrongTag(const QByteArray &tag)
{
    // A weak tag ("W/...") may stand for other bytes; only a quoted strong one names them.
    if (tag.size() < 2 || tag.size() > cMaxTagLength || !tag.startsWith('"') || !tag.endsWith('"'))
        return false;
    for (int i = 1; i < tag.size() - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(tag.at(i));
        if (c < 0x21 || c == '"' || c > 0x7E)
            return false;
    }
    return true;
}

bool CDepotCopy::isFirstBytesTag(const QByteArray &tag)
{
    // "range:<count>:<64 hex digits>"
    const int second = tag.indexOf(':', 6);
    // A second colon at 7 to 16 leaves one to ten digits: in "range:4096:" it stands at 10, so the
    // whole tag must be 75 long. A missing colon gives -1 and fails here too.
    if (!tag.startsWith("range:") || second < 7 || second > 16 || tag.size() != second + 1 + 64)
        return false;
    for (int i = 6; i < second; ++i) {
        if (tag.at(i) < '0' || tag.at(i) > '9')
            return false;
    }
    for (int i = second + 1; i < tag.size(); ++i) {
        const char c = tag.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

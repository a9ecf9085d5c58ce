/*
 * Turns the XML text of a server's answer into bounded poll timing and checked space records.
 * parse() first resets the object, then reads the children of "host" for the timing and those of
 * "spacelist" for the records. A bad timing value is skipped on its own, a bad record as a whole.
 * The two name tables are tied by position, so a change to one needs the other.
 */
#include "CStatisticReply.h"
#include "threading/CXmlBounds.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>

#include <limits>

namespace {

// A decimal amount: empty counts as 0; anything but up to twenty digits that
// fit 64 bits is refused.
bool replyAmount(const QString &text, quint64 &value)
{
    value = 0;
    if (text.isEmpty())
        return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    if (!digits.match(text).hasMatch())
        return false;
    // Twenty digits can still exceed 64 bits: 18446744073709551615 converts, 99999999999999999999
    // passes the pattern and fails here.
    bool ok = false;
    value = text.toULongLong(&ok);
    return ok;
}

// The 32-bit form of replyAmount: 4294967295 is taken, 4294967296 refused. On refusal the target
// keeps its old value.
bool replyId(const QString &text, quint32 &value)
{
    quint64 wide = 0;
    if (!replyAmount(text, wide) || wide > std::numeric_limits<quint32>::max())
        return false;
    value = quint32(wide);
    return true;
}

// Entry i + 1 here belongs to entry i of cReplyMetaNames: "straf" at 2 is stored under
// "SPACE_TRAFFIC" at 1. "sid" has no meta row.
const char *const cReplyTags[9]
    = {"sid", "sstat", "straf", "sdisc", "did", "dtrafl", "dtrafu", "ddiscl", "ddiscu"};
const char *const cReplyMetaNames[8] = {"SPACE_STATUS", "SPACE_TRAFFIC", "SPACE_DISC", "DEPOT_ID",
    "DEPOT_TRAFFIC_LIMIT", "DEPOT_TRAFFIC_USED", "DEPOT_DISC_LIMIT", "DEPOT_DISC_USED"};

} // namespace

const char *CStatisticReply::metaName(int index)
{
    return index >= 0 && index < 8 ? cReplyMetaNames[index] : "";
}

bool CStatisticReply::parse(const QString &text)
{
    *this = CStatisticReply();
    QDomDocument document;
    // A server's answer: bounded before the document reader, which recurses once per level, sees it.
    if (text.isEmpty() || !CXmlBounds::check(text.toUtf8(), TXmlLimits::document(), nullptr)
        || !document.setContent(text))
        return false;

    // Without a "host" the element is null and the loop does not run; the answer still counts as
    // parsed.
    const QDomElement host = document.elementsByTagName(QStringLiteral("host")).item(0).toElement();
    for (QDomElement child = host.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString value = child.text().trimmed();
        quint64 number = 0;
        // Empty is skipped explicitly: replyAmount would read it as 0, and the bounds would turn
        // that into a set minimum.
        if (value.isEmpty() || !replyAmount(value, number))
            continue;
        if (child.tagName() == QLatin1String("statisticfactor")) {
            m_HasFactor = true;
            m_Factor = quint16(qBound<quint64>(cMinFactor, number, cMaxFactor));
        } else if (child.tagName() == QLatin1String("interval")) {
            m_HasInterval = true;
            // Bounded in seconds before the multiplication, which therefore cannot overflow: 30
            // becomes 60, stored as 60000.
            m_Interval = qBound(cMinInterval, number, cMaxInterval) * 1000;
        }
    }

    const QDomElement list = document.elementsByTagName(QStringLiteral("spacelist")).item(0).toElement();
    for (QDomElement element = list.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        QString texts[9];
        for (int i = 0; i < 9; ++i)
            texts[i] = element.firstChildElement(QString::fromLatin1(cReplyTags[i])).text().trimmed();
        SRecord record;
        quint64 straf = 0;
        quint64 sdisc = 0;
        // A missing tag reads as empty and so as 0. straf and sdisc are only checked here; their
        // values live on as texts in metaValues.
        if (!replyId(texts[0], record.sid) || !replyId(texts[1], record.sstat)
            || !replyAmount(texts[2], straf) || !replyAmount(texts[3], sdisc)
            || !replyId(texts[4], record.did) || !replyAmount(texts[5], record.dtrafl)
            || !replyAmount(texts[6], record.dtrafu) || !replyAmount(texts[7], record.ddiscl)
            || !replyAmount(texts[8], record.ddiscu)) {
            ++m_Refused;
            continue;
        }
        if (record.sid == 0)
            continue;
        for (int i = 0; i < 8; ++i)
            record.metaValues[i] = texts[i + 1].isEmpty() ? QStringLiteral("0") : texts[i + 1];
        m_Records.append(record);
    }
    return true;
}

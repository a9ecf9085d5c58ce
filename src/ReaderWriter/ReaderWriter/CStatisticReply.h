#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The statistics answer of a hosting server, read and checked: the poll
// timing the server asks for (already bounded) and its space records. The
// answer comes from outside: a record with a value that is no number of its
// kind is refused as a whole, and counted.
class CStatisticReply
{
public:
    // What a server may set: its poll interval in seconds and the statistic factor.
    static constexpr quint64 cMinInterval = 60;
    static constexpr quint64 cMaxInterval = 24 * 3600;
    static constexpr quint32 cMinFactor = 1;
    static constexpr quint32 cMaxFactor = 100;

    struct SRecord
    {
        quint32 sid = 0;
        quint32 sstat = 0;
        quint32 did = 0;
        quint64 dtrafl = 0;
        quint64 dtrafu = 0;
        quint64 ddiscl = 0;
        quint64 ddiscu = 0;
        // The decimal texts as stored, "sstat" to "ddiscu" in the order of
        // the meta rows; an empty one reads "0".
        QString metaValues[8];
    };

    // False when the text is no XML document.
    bool parse(const QString &text);

    bool hasInterval() const { return m_HasInterval; }
    // Milliseconds.
    quint64 interval() const { return m_Interval; }
    bool hasFactor() const { return m_HasFactor; }
    quint16 factor() const { return m_Factor; }
    // The records in the order of the answer; those with "sid" empty or 0 are left out.
    QList<SRecord> records() const { return m_Records; }
    int refusedRecords() const { return m_Refused; }
    // The names of the meta rows, in the order of SRecord::metaValues.
    static const char *metaName(int index);

private:
    bool m_HasInterval = false;
    quint64 m_Interval = 0;
    bool m_HasFactor = false;
    quint16 m_Factor = 0;
    QList<SRecord> m_Records;
    int m_Refused = 0;
};

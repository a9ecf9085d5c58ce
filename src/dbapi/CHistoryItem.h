#pragma once

#include "CHistoryMetaItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// One row of the history list or of the transfer list, held in memory. The row answers every cell
// itself: `data(column, role)` gives the texts, the time text, the icon by history type and bold
// type for unread rows; role 63 reads or writes a single field by column number.
class CHistoryItem
{
public:
    // The role that reads or writes one raw field by column.
    static constexpr int cRawFieldRole = 63;

    // The history type of good news: something given up before (a blob, a received message) that
    // came sound after all. It is no error: the error filter and the error icon leave it out.
    static constexpr quint32 cArrivedAfterAllType = 58;

    // Raw-field columns (role 63).
    enum ERawColumn
    {
        eRawSpaceID = 0,
        eRawCreatorID = 1,
        eRawHistoryType = 2,
        eRawCreationTime = 3,
        eRawFlags = 4,
        eRawFileID = 5,
        eRawVersionID = 6,
        eRawHistoryID = 7,
        eRawSpaceName = 8,
        eRawCreatorName = 9,
        eRawTransferState = 11,
        eRawGlobalID = 12,
        eRawSize = 13
    };

    // Flag bits of a row.
    enum EFlag
    {
        eFlagProcessed = 1,
        eFlagRead = 2,
        eFlagDeleted = 4,
        eFlagDisplayable = 8
    };

    CHistoryItem() = default;

    // Role 0 sets the text whatever the column; role 63 sets the field the column names. Anything
    // else changes nothing.
    void setData(const QVariant &value, int role, int column);
    QVariant data(int column, int role) const;
    // The icon (decoration role) and the font of a row belong to the GUI models, which hand their
    // source in; without one the row has neither.
    using TLookSource = QVariant (*)(const CHistoryItem &item, int column, int role);
    static void setLookSource(TLookSource source);
    int columnCount() const { return 5; }

    QList<CHistoryMetaItem> &getMetaItems() { return m_MetaItems; }
    const QList<CHistoryMetaItem> &getMetaItems() const { return m_MetaItems; }
    // Keeps a copy: later changes of the caller's item do not reach the row.
    void addMetaItem(const CHistoryMetaItem &item) { m_MetaItems.append(item); }

    // The text of the time column for a creation time, as seen at `now` (local time).
    static QString timeText(const QDateTime &creationTime, const QDateTime &now);

    quint32 m_HistoryID = 0;
    quint32 m_SpaceID = 0;
    QString m_CreatorID = QStringLiteral("");
    quint32 m_HistoryType = 0;
    QDateTime m_CreationTime;
    qint32 m_Flags = 0;
    quint32 m_FileID = 0;
    quint32 m_VersionID = 0;
    QString m_Text = QStringLiteral("");
    QString m_SpaceName = QStringLiteral("");
    QString m_CreatorName = QStringLiteral("");
    QString m_GlobalID = QStringLiteral("");
    quint32 m_TransferState = 0;
    qint64 m_Size = 0;
    QList<CHistoryMetaItem> m_MetaItems;
};

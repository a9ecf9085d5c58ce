#include "CHistoryItem.h"

#include "CHistoryText.h"

#include <QCoreApplication>
#include <QLocale>

#include <atomic>

namespace {
// Set once by the GUI models, read by the GUI thread.
std::atomic<CHistoryItem::TLookSource> s_LookSource {nullptr};
} // namespace

void CHistoryItem::setLookSource(TLookSource source)
{
    s_LookSource.store(source);
}

void CHistoryItem::setData(const QVariant &value, int role, int column)
{
    if (role == 0) {
        m_Text = value.toString();
        return;
    }
    if (role != cRawFieldRole)
        return;
    switch (column) {
    case eRawSpaceID:
        m_SpaceID = value.toUInt();
        break;
    case eRawCreatorID:
        m_CreatorID = value.toString();
        break;
    case eRawHistoryType:
        m_HistoryType = value.toUInt();
        break;
    case eRawCreationTime:
        m_CreationTime = value.toDateTime();
        break;
    case eRawFlags:
        m_Flags = value.toInt();
        break;
    case eRawFileID:
        m_FileID = value.toUInt();
        break;
    case eRawVersionID:
        m_VersionID = value.toUInt();
        break;
    case eRawHistoryID:
        m_HistoryID = value.toUInt();
        break;
    case eRawSpaceName:
        m_SpaceName = value.toString();
        break;
    case eRawCreatorName:
        m_CreatorName = value.toString();
        break;
    case eRawTransferState:
        m_TransferState = value.toUInt();
        break;
    default:
        // The global id and the size are assigned directly; other columns hold nothing.
        break;
    }
}

QVariant CHistoryItem::data(int column, int role) const
{
    if (role == cRawFieldRole) {
        switch (column) {
        case eRawSpaceID:
            return m_SpaceID;
        case eRawCreatorID:
            return m_CreatorID;
        case eRawHistoryType:
            return m_HistoryType;
        case eRawCreationTime:
            return m_CreationTime;
        case eRawFlags:
            return quint32(m_Flags);
        case eRawFileID:
            return m_FileID;
        case eRawVersionID:
            return m_VersionID;
        case eRawHistoryID:
            return m_HistoryID;
        case eRawTransferState:
            return m_TransferState;
        case eRawGlobalID:
            return m_GlobalID;
        case eRawSize:
            return m_Size;
        default:
            // The names are read through the display role.
            return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case 1:
            return CHistoryText::translated(m_Text);
        case 2:
            return m_SpaceName;
        case 3:
            return m_CreatorName;
        case 4:
            return timeText(m_CreationTime, QDateTime::currentDateTime());
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // The message column cuts a long text where its room ends: the whole text on pointing,
        // escaped (names come from other members; a tool tip would read markup).
        if (column != 1 || m_Text.isEmpty())
            return QVariant();
        return QStringLiteral("<qt>%1</qt>").arg(CHistoryText::translated(m_Text).toHtmlEscaped());
    case Qt::DecorationRole:
    case Qt::FontRole:
        if (const TLookSource source = s_LookSource.load())
            return source(*this, column, role);
        return QVariant();
    default:
        return QVariant();
    }
}

QString CHistoryItem::timeText(const QDateTime &creationTime, const QDateTime &now)
{
    if (!creationTime.isValid())
        return QString();
    // Both sides in local time, so that near midnight the user's own day decides.
    const QDateTime local = creationTime.toLocalTime();
    // The shown locale: the catalogue's language, not the system's when they differ.
    const QLocale locale;
    if (local.date() == now.toLocalTime().date())
        return QCoreApplication::translate("QObject", "heute ")
            + locale.toString(local.time(), QLocale::ShortFormat);
    return locale.toString(local, QLocale::ShortFormat);
}

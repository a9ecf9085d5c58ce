/*
 * Stores the values of one history row and turns them into what the lists show. Writes go through
 * setData, which picks a field by its raw column number; data reads the same numbers back under
 * the raw role, and under the display, decoration and font roles it builds text, icon and weight
 * from those fields. The raw column numbers and the shown columns are two separate numberings, so
 * the role decides what a column means. Nothing is cached: icon, font and time text are worked out
 * anew at each read.
 */
#include "CHistoryItem.h"

#include "CHistoryText.h"
#include "CQuorvexIcons.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QLocale>

namespace {

struct SHistoryIcon
{
    Icons::CIconProvider::EResourceGroup group;
    int resourceID;
};

// The icon of a history type; false for the types that show none.
bool historyIconFor(quint32 historyType, SHistoryIcon &icon)
{
    using P = Icons::CIconProvider;
    // Several types share one picture: 42, 45 and 51 all give number 47 of the files group. A type
    // without a case here gets no icon.
    switch (historyType) {
    case 0:
        icon = {P::eGroupFiles, 48};
        return true;
    case 1:
        icon = {P::eGroupFiles, 97};
        return true;
    case 41:
        icon = {P::eGroupImages, 147};
        return true;
    case 42:
    case 45:
    case 51:
        icon = {P::eGroupFiles, 47};
        return true;
    case 43:
    case 44:
    case 46:
    case 47:
    case 48:
    case 49:
    case 52:
    case 53:
        icon = {P::eGroupFiles, 26};
        return true;
    case 50:
    case 69:
        icon = {P::eGroupFolders, 128};
        return true;
    case 54:
    case 56:
    case 57:
        icon = {P::eGroupImages, 136};
        return true;
    case 55:
        icon = {P::eGroupSpaces, 176};
        return true;
    case 71:
        icon = {P::eGroupFolders, 123};
        return true;
    case 72:
        icon = {P::eGroupFolders, 125};
        return true;
    case 73:
    case 74:
    case 75:
        icon = {P::eGroupFolders, 124};
        return true;
    case 96:
        icon = {P::eGroupDialogs, 14};
        return true;
    case 97:
        icon = {P::eGroupUsers, 219};
        return true;
    case 98:
        icon = {P::eGroupUsers, 216};
        return true;
    case 99:
        icon = {P::eGroupUsers, 220};
        return true;
    case 100:
        icon = {P::eGroupUsers, 218};
        return true;
    case 120:
    case 121:
        icon = {P::eGroupUsers, 215};
        return true;
    default:
        // The icon is left unfilled here, so a caller may read it only after a true result.
        return false;
    }
}

} // namespace

void CHistoryItem::setData(const QVariant &value, int role, int column)
{
    // Role 0 is Qt::DisplayRole. The column plays no part here: text written under this role goes
    // to m_Text, which data shows in column 1.
    if (role == 0) {
        m_Text = value.toString();
        return;
    }
    if (role != cRawFieldRole)
        return;
    // The conversions don't report failure: a value that is no number writes 0 and one that is no
    // date an invalid time, instead of keeping the old content.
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
    // This branch answers completely and never falls through to the display roles, because the
    // same column number means something else there.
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
            // The field keeps the text as it was stored; it is translated at each read.
            return CHistoryText::translated(m_Text);
        case 2:
            return m_SpaceName;
        case 3:
            return m_CreatorName;
        case 4:
            // The present time is taken at each read, so a row from today changes to the full date
            // when it is next read after midnight.
            return timeText(m_CreationTime, QDateTime::currentDateTime());
        default:
            return QVariant();
        }
    case Qt::DecorationRole: {
        SHistoryIcon icon;
        // The column is tested first, so the type is looked up for column 0 only, and the icon is
        // used only when the lookup has filled it.
        if (column == 0 && historyIconFor(m_HistoryType, icon))
            return CQuorvexIcons::instance()->getIcon(icon.group, icon.resourceID);
        return QIcon();
    }
    case Qt::FontRole: {
        QFont font;
        // The column isn't looked at, so an unread row is bold across its whole width.
        font.setWeight((m_Flags & eFlagRead) ? QFont::Normal : QFont::Bold);
        return font;
    }
    default:
        return QVariant();
    }
}

// The present time comes in as an argument, so the result depends only on the two times, the time
// zone and the locale. For a user at UTC+2, an entry of 23:30 UTC on the 1st is 01:30 on the 2nd;
// read at 10:00 local time on the 2nd, it shows the word for today and 01:30.
QString CHistoryItem::timeText(const QDateTime &creationTime, const QDateTime &now)
{
    if (!creationTime.isValid())
        return QString();
    // Both sides in local time, so that near midnight the user's own day decides.
    const QDateTime local = creationTime.toLocalTime();
    // The shown locale: the catalogue's language, not the system's when they differ.
    const QLocale locale;
    // The calendar day counts, not the hours passed: an entry of 23:50 read at 00:10 already shows
    // its full date.
    if (local.date() == now.toLocalTime().date())
        return QCoreApplication::translate("QObject", "heute ") + locale.toString(local.time(), QLocale::ShortFormat);
    return locale.toString(local, QLocale::ShortFormat);
}

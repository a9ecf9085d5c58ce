/*
 * Holds three widgets around invitations: an empty page, the list of invitations and the user's
 * profile. The list writes each invitation's position into its cells, so that a row still leads to
 * the right invitation after sorting, and reports that position when the current cell changes. The
 * profile widget loads stored values into members and labels, takes changes one by one through
 * setProfileValue(), and gives everything back as one map in getUserSettings().
 */
#include "SideWindowInvitation.h"

#include "CPlainText.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CGuiHelper.h"
#include "dbapi/CInvitationEntry.h"
#include "threading/QVAssert.h"

#include <QHeaderView>
#include <QTableWidgetItem>

namespace {

// Under this role both cells of a row keep the invitation's position in the list given to
// setSpaces().
const int cPositionRole = 74;

} // namespace

CSideWindowNoInformation::CSideWindowNoInformation(QWidget *parent)
    : QWidget(parent)
{
    m_Ui.setupUi(this);
}

CSideWindowNoInformation::~CSideWindowNoInformation() = default;

CSideWindowInvitationsList::CSideWindowInvitationsList(QWidget *parent)
    : QWidget(parent)
{
    uiInvitations.setupUi(this);
    // Follows the current cell rather than clicks, so arrow keys and setCurrentCell() in
    // setSelectedRow() report a choice as well.
    const bool connectResult
        = bool(connect(uiInvitations.tblViewInvitationList, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { onInvitationClicked(row, column); }));
    if (!connectResult)
        qvThrowAssert("connectResult", __FILE__, __LINE__);
    uiInvitations.tblViewInvitationList->horizontalHeader()->setStretchLastSection(true);
    uiInvitations.tblViewInvitationList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    uiInvitations.tblViewInvitationList->setColumnCount(2);
    uiInvitations.tblViewInvitationList->verticalHeader()->setSortIndicatorShown(false);
}

CSideWindowInvitationsList::~CSideWindowInvitationsList() = default;

void CSideWindowInvitationsList::setSpaces(const QList<CInvitationEntry *> &invitations, int row)
{
    QTableWidget *table = uiInvitations.tblViewInvitationList;
    // clear() removes the header texts too, so they are set again each time; the two columns
    // remain.
    table->clear();
    table->setHorizontalHeaderLabels({tr("Spacename"), tr("Invitor")});
    // Filled with sorting off: a sorting table would move a row's first cell away from its
    // second while the row is being filled.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    table->setRowCount(invitations.size());
    for (int i = 0; i < invitations.size(); ++i) {
        const CInvitationEntry *invitation = invitations.at(i);
        auto *space = new QTableWidgetItem(QVariant(invitation->getSpaceName()).toString());
        auto *inviter = new QTableWidgetItem(QVariant(invitation->getInviter()).toString());
        // Both cells carry the position, as either may become the current one. If sorting moves
        // invitation 2 to row 0, choosing that row still reports 2.
        space->setData(cPositionRole, i);
        inviter->setData(cPositionRole, i);
        table->setItem(i, 0, space);
        table->setItem(i, 1, inviter);
    }
    // Turning sorting on again sorts at once, so the selection comes after it and looks for the
    // position, not the row number.
    table->setSortingEnabled(sorting);
    // A negative row means that nothing is to be selected.
    if (row >= 0)
        setSelectedRow(row);
}

int CSideWindowInvitationsList::rowCount() const
{
    return uiInvitations.tblViewInvitationList->rowCount();
}

QTableWidgetItem *CSideWindowInvitationsList::item(int row, int column) const
{
    return uiInvitations.tblViewInvitationList->item(row, column);
}

void CSideWindowInvitationsList::onInvitationClicked(int row, int column)
{
    QTableWidgetItem *item = uiInvitations.tblViewInvitationList->item(row, column);
    // When the table is cleared the current cell becomes -1, -1, which has no item and so reports
    // no choice.
    if (!item)
        return;
    bool ok = false;
    const uint index = item->data(cPositionRole).toUInt(&ok);
    if (!ok)
        qvPrintAssert("ok", __FILE__, __LINE__);
    // A cell without a readable position counts as the first invitation.
    emit doInvitationSelect(qint32(ok ? index : 0));
}

void CSideWindowInvitationsList::setSelectedRow(int index)
{
    QTableWidget *table = uiInvitations.tblViewInvitationList;
    // If the invitation is already selected, nothing changes and no signal goes out.
    for (QTableWidgetItem *item : table->selectedItems()) {
        if (item->data(cPositionRole).toInt() == index)
            return;
    }
    if (!table->model()) {
        qvPrintAssert("uiInvitations.tblViewInvitationList->model()", __FILE__, __LINE__);
        return;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *item = table->item(row, 0);
        if (item && item->data(cPositionRole).toInt() == index) {
            // When this changes the current cell, doInvitationSelect is emitted before the call
            // returns.
            table->setCurrentCell(row, 0);
            return;
        }
    }
    // Reached when no row carries the position, as with an empty list or an index past its end.
    qvPrintAssert("false", __FILE__, __LINE__);
}

CSideWindowInvitationProfile::CSideWindowInvitationProfile(QWidget *parent)
    : QWidget(parent)
{
    m_Ui.setupUi(this);
    // The space's name gives way to the button's whole text: it is elided to the room left.
    m_Ui.lblSpaceInfo->setMinimumWidth(1);
    // Writes into the labels, so it has to follow setupUi().
    resetProfile();
    if (!connect(m_Ui.pshBtnEditProfile, &QPushButton::clicked, this,
            &CSideWindowInvitationProfile::doEditProfile))
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

CSideWindowInvitationProfile::~CSideWindowInvitationProfile() = default;

void CSideWindowInvitationProfile::resetProfile()
{
    const QMap<QString, QVariant> profile = CIniFileSettings::instance()->readUserProfile();
    // A key missing from the stored profile leaves the member as it was, so a value set earlier
    // through setProfileValue() is not blanked.
    auto take = [&profile](const QString &key, QString &member) {
        if (profile.contains(key))
            member = profile.value(key).toString();
    };
    take(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, m_FirstName);
    take(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME, m_LastName);
    take(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, m_EMail);
    take(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE, m_Phone);
    take(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE, m_Mobile);
    take(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS, m_Miscellaneous);
    m_Ui.lblNameInfo->setText(m_FirstName);
    m_Ui.lblSurnameInfo->setText(m_LastName);
    m_Ui.lblFilesInfo->setText(m_EMail);
    m_Ui.lblPhoneInfo->setText(m_Phone);
    m_Ui.lblMobileInfo->setText(m_Mobile);
    m_Ui.txtEditMiscellaneous->setPlainText(m_Miscellaneous);
}

void CSideWindowInvitationProfile::getUserSettings(QMap<QString, QVariant> &map) const
{
    // Empty values are left out: the map does not tell that a field was emptied, and an entry the
    // caller already had under that key stays.
    auto put = [&map](const QString &key, const QString &value) {
        if (!value.isEmpty())
            map.insert(key, value);
    };
    put(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, m_FirstName);
    put(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME, m_LastName);
    put(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, m_EMail);
    put(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE, m_Phone);
    put(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE, m_Mobile);
    put(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS, m_Miscellaneous);
    // These are the keys that field() does not know, so they cannot overwrite the six above.
    for (auto it = m_OtherValues.constBegin(); it != m_OtherValues.constEnd(); ++it)
        put(it.key(), it.value());
}

// Links a settings key to the member that holds it, for writing in place; null means the key has
// no member. A new profile member needs its line here as well as in resetProfile() and
// getUserSettings().
QString *CSideWindowInvitationProfile::field(const QString &key)
{
    if (key == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME)
        return &m_FirstName;
    if (key == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME)
        return &m_LastName;
    if (key == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL)
        return &m_EMail;
    if (key == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE)
        return &m_Phone;
    if (key == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE)
        return &m_Mobile;
    if (key == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS)
        return &m_Miscellaneous;
    return nullptr;
}

void CSideWindowInvitationProfile::setProfileValue(const QString &key, const QString &value)
{
    // Only the kept value changes; the labels show it after the next resetProfile(), unless the
    // stored profile has another value for the key.
    if (QString *member = field(key))
        *member = value;
    else
        m_OtherValues.insert(key, value);
}

void CSideWindowInvitationProfile::setSpace(QString spaceName)
{
    // The whole name is kept because the label may hold a shortened one; the tool tip is made from
    // the whole name.
    m_SpaceName = spaceName;
    CGuiHelper::showElided(m_Ui.lblSpaceInfo, m_SpaceName, Qt::ElideMiddle);
    m_Ui.lblSpaceInfo->setToolTip(plainToolTip(m_SpaceName));
}

void CSideWindowInvitationProfile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

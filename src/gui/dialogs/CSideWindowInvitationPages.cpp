/*
 * Shows the pending invitations as a table and keeps the profile fields entered for one of them.
 * Each cell carries its entry's position in the list given to setSpaces; that position, not the
 * table row, is what the selection signal and setSelectedRow exchange. The profile page holds its
 * values in a map until getUserSettings copies them into the caller's settings.
 */
#include "gui/dialogs/CSideWindowInvitationPages.h"

#include "QV2DataModules/CGuiHelper.h"
#include "dbapi/CInvitationEntry.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

CSideWindowInvitationsList::CSideWindowInvitationsList(QWidget *parent)
    : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    connect(this, &QTableWidget::currentCellChanged, this, &CSideWindowInvitationsList::onCurrentCellChanged);
}

void CSideWindowInvitationsList::setSpaces(const QList<CInvitationEntry *> &list, int row)
{
    // clear() drops the header texts too, so they are set again below; the old rows go with
    // setRowCount(0).
    clear();
    setColumnCount(2);
    setHorizontalHeaderLabels({tr("Spacename"), tr("Invitor")});
    setRowCount(0);
    for (int i = 0; i < list.size(); ++i) {
        const CInvitationEntry *entry = list.at(i);
        if (!entry)
            continue;
        const int at = rowCount();
        insertRow(at);
        // Names come from other members: table items show plain text.
        auto *name = new QTableWidgetItem(entry->getSpaceName());
        auto *inviter = new QTableWidgetItem(entry->getInviter());
        // For the entries A, null, C the rows are 0 and 1 but carry 0 and 2. Both cells get the
        // index because the slot reads whichever cell became current.
        name->setData(Qt::UserRole, i);
        inviter->setData(Qt::UserRole, i);
        setItem(at, 0, name);
        setItem(at, 1, inviter);
    }
    // Counts table rows, not list positions. Making the cell current also emits doInvitationSelect
    // from within this call.
    if (row >= 0 && row < rowCount())
        setCurrentCell(row, 0);
}

void CSideWindowInvitationsList::setSelectedRow(int index)
{
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem *cell = item(row, 0);
        if (cell && cell->data(Qt::UserRole).toInt() == index) {
            // Leaving the current row alone keeps its column and emits no second selection signal.
            if (currentRow() != row)
                setCurrentCell(row, 0);
            return;
        }
    }
}

void CSideWindowInvitationsList::onCurrentCellChanged(int row, int column, int, int)
{
    // Without a current cell row and column are -1, item() returns null and nothing is emitted.
    QTableWidgetItem *cell = item(row, column);
    if (cell)
        emit doInvitationSelect(cell->data(Qt::UserRole).toInt());
}

CSideWindowInvitationProfile::CSideWindowInvitationProfile(QWidget *parent)
    : QWidget(parent)
    , m_Space(new QLabel(this))
{
    m_Space->setTextFormat(Qt::PlainText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Space);
    layout->addStretch();
}

void CSideWindowInvitationProfile::getUserSettings(QMap<QString, QVariant> &settings) const
{
    // An empty field leaves any value the caller already has under that key; a filled one replaces
    // it.
    for (auto it = m_Profile.constBegin(); it != m_Profile.constEnd(); ++it) {
        if (!it.value().isEmpty())
            settings.insert(it.key(), it.value());
    }
}

void CSideWindowInvitationProfile::resetProfile()
{
    m_Profile.clear();
    m_Space->clear();
    // space() answers from the tooltip, so it has to be emptied along with the text.
    m_Space->setToolTip(QString());
}

void CSideWindowInvitationProfile::setSpace(const QString &spaceName)
{
    m_Space->setText(CGuiHelper::clipTextToWidgetWidth(spaceName, m_Space, true, Qt::ElideMiddle));
}

void CSideWindowInvitationProfile::setProfileValue(const QString &key, const QString &value)
{
    m_Profile.insert(key, value);
}

QString CSideWindowInvitationProfile::space() const
{
    return m_Space->toolTip();
}

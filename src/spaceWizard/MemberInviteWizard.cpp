/*
 * Collects the invitees of one space in a table and, on Send, emits the note, the password and one
 * data record per row. startWizard() settles the space and takeSpace() checks the local user's
 * right to invite; the page gets its space id, rights menu and member model through signals wired
 * in addPage(). The table itself holds the state: column 0 is the entry, column 1 the role with
 * its stored name under Qt::UserRole, and an underlined role marks a row whose right may be
 * changed. m_InviteeCount must equal the number of rows, because it is also the index at which the
 * next row goes in.
 */
#include "MemberInviteWizard.h"

#include "CDialogMembersInvite.h"
#include "CMemberWizardSideWindow.h"
#include "CWizardPageBase.h"
#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CUserModelController.h"
#include "cwiz/CBannerWebPage.h"
#include "dbapi/CUserEntry.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/EmailPattern.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QWebView>

namespace {

// Keys into CRightMap: the role a new invitee starts with, and the administrator role, which is
// also the last key onGiveRightMenu() reads when it gets no action group.
const int cNewInviteeRightKey = 3;
const int cAdministratorRightKey = 4;
// 2047 is the lowest eleven bits all set. setRowContent() tests for equality, so a member lacking
// even one of them is shown with his ordinary role instead.
const int cAdministratorFlags = 2047;
const int cRowHeight = 20;

CMemberRightsSource::MemberRights &memberRightsSource()
{
    // Starts as an empty std::function, which memberRights() takes as "use the program's model";
    // setting an empty one again restores that.
    static CMemberRightsSource::MemberRights source;
    return source;
}

// The program's e-mail pattern.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(QString::fromLatin1(cEmailPattern));
    return pattern;
}

CRightMap *rightMap()
{
    return CSingleton<CRightMap>::instance();
}

// A right's cell and menu entry show the role's shown name and keep its stored name, by which
// the rights are looked up (a menu handed in without stored names holds them as its texts).
QString storedRole(const QAction *action)
{
    const QString stored = action->data().toString();
    return stored.isEmpty() ? action->text() : stored;
}

QString storedRole(const QTableWidgetItem *cell)
{
    const QString stored = cell->data(Qt::UserRole).toString();
    return stored.isEmpty() ? cell->text() : stored;
}

void showRole(QTableWidgetItem *cell, const QString &stored)
{
    // Text and stored name must be written together: later lookups read Qt::UserRole, so changing
    // only the text would show one role and send another.
    cell->setText(CRightMap::shownRoleName(stored));
    cell->setData(Qt::UserRole, stored);
}

QString placeholder()
{
    return MemberInviteWizardPage::tr("User to invite");
}

} // namespace

// ---- rights ----------------------------------------------------------------------------------

void CMemberRightsSource::setMemberRights(MemberRights source)
{
    memberRightsSource() = std::move(source);
}

bool CMemberRightsSource::memberRights(
    unsigned int spaceID, const QString &name, QFlags<CRightMap::ERightFlag> &rights)
{
    if (memberRightsSource())
        return memberRightsSource()(spaceID, name, rights);
    return CExternalUserModelController::instance()->getUserRightsFlag(spaceID, name, rights);
}

bool CMemberRightsSource::localRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights)
{
    // Unlike memberRights(), this does not go through the replaceable source, so a source set with
    // setMemberRights() has no effect on the local user's rights.
    return CInvitableSpaceProxy::localRights(spaceID, rights);
}

// ---- the page --------------------------------------------------------------------------------

MemberInviteWizardPage::MemberInviteWizardPage(MemberInviteWizard *wizard)
    : m_PageWidget(new QWidget)
    , m_Wizard(wizard)
{
    m_IsFinalPage = true;
    ui.setupUi(m_PageWidget);
    QTableWidget *table = ui.tblWidgetUsersInvite;
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // Room for a role's whole name in either language ("Lesen / Schreiben") and, beside the scroll
    // bar, for the remove link; the invitee's name is elided with its tool tip.
    table->setColumnWidth(0, 180);
    table->setColumnWidth(
        1, table->fontMetrics().horizontalAdvance(QStringLiteral("Lesen / Schreiben")) + 24);
    // Called here with no invitee rows, so the list already has its full height before the first
    // one is added; setRowContent() repeats it for real row heights.
    keepRoomForInvitees();
    ui.lnEdtFind->setText(placeholder());
    m_UserList = new CMemberWizardSideWindow(m_PageWidget);
    m_SidePanel = new CMemberSidePanel(wizard, m_UserList);
    ui.pshBtnUserlist->setText(tr("%1 >>").arg(tr("Userlist")));
    ui.pshBtnUserlist->setFocusPolicy(Qt::StrongFocus);
    ui.pshBtnAdd->setFocusPolicy(Qt::StrongFocus);
    ui.checkBoxPassword->setFocusPolicy(Qt::StrongFocus);
    ui.txtEditNote->setPlainText(tr("Bitte treten sie meinem Space bei."));
    ui.txtEditNote->setTabChangesFocus(true);
    m_PageWidget->setTabOrder(ui.lnEdtFind, ui.pshBtnAdd);
    m_PageWidget->setTabOrder(ui.pshBtnAdd, ui.pshBtnUserlist);
    m_PageWidget->setTabOrder(ui.pshBtnUserlist, ui.txtEditNote);
    m_PageWidget->setTabOrder(ui.txtEditNote, ui.checkBoxPassword);
    m_PageWidget->setTabOrder(ui.checkBoxPassword, ui.lnEditPassword);
    m_PageWidget->setTabOrder(ui.lnEditPassword, ui.checkBoxPasswordShow);
    m_RightsMenu = new QMenu(tr("Rechte"), table);
    // The results are chained with &&, so after one failed connect the remaining ones are not even
    // tried and the assertion below reports it.
    bool connResult
        = connect(ui.lnEdtFind, &QLineEdit::returnPressed, this, &MemberInviteWizardPage::onAddUser);
    connResult = connResult
        && connect(
            ui.lnEditPassword, &QLineEdit::textChanged, this, &MemberInviteWizardPage::onPasswordTextChanged);
    connResult = connResult
        && connect(
            ui.checkBoxPassword, &QCheckBox::toggled, this, &MemberInviteWizardPage::onGroupBoxToggled);
    connResult = connResult
        && connect(ui.checkBoxPasswordShow, &QCheckBox::toggled, this,
            &MemberInviteWizardPage::onShowPasswordToggled);
    connResult = connResult
        && connect(table, &QTableWidget::cellClicked, this, &MemberInviteWizardPage::onCellClicked);
    connResult = connResult
        && connect(ui.pshBtnAdd, &QPushButton::clicked, this, &MemberInviteWizardPage::onAddUser);
    connResult = connResult
        && connect(wizard, &CWiz::nextButtonClicked, this, &MemberInviteWizardPage::onNextClicked);
    connResult = connResult
        && connect(wizard, &CWiz::cancelButtonClicked, this, &MemberInviteWizardPage::onCancelClicked);
    // Closing the window and pressing Cancel end in the same slot, so both hide the side panel and
    // emit cancelClicked().
    connResult = connResult
        && connect(wizard, &MemberInviteWizard::memberInviteWizardClose, this,
            &MemberInviteWizardPage::onCancelClicked);
    connResult
        = connResult && connect(m_RightsMenu, &QMenu::triggered, this, &MemberInviteWizardPage::onSetRight);
    // textEdited fires only for the user's typing, not for setText(). A click in the user list can
    // therefore fill the line without onLineEditChanged() dropping the selection just made.
    connResult = connResult
        && connect(ui.lnEdtFind, &QLineEdit::textEdited, this, &MemberInviteWizardPage::onLineEditChanged);
    connResult = connResult
        && connect(m_UserList, &CMemberWizardSideWindow::activatedTreeView, this,
            &MemberInviteWizardPage::onTreeViewDoubleClick);
    connResult = connResult
        && connect(m_UserList, &CMemberWizardSideWindow::clickedSideBar, this,
            &MemberInviteWizardPage::onPopUpActivated);
    connResult = connResult
        && connect(m_UserList, &CMemberWizardSideWindow::sideBarHidden, this,
            &MemberInviteWizardPage::onUserListClicked);
    connResult = connResult
        && connect(
            ui.pshBtnUserlist, &QPushButton::clicked, this, &MemberInviteWizardPage::onUserListClicked);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

MemberInviteWizardPage::~MemberInviteWizardPage()
{
    delete m_SidePanel;
    // The page widget is created without a parent. If it was put into a window since, that parent
    // deletes it, and deleting it here too would free it twice.
    if (!m_PageWidget->parent())
        delete m_PageWidget;
}

CWiz *MemberInviteWizardPage::wizard() const
{
    return m_Wizard;
}

bool MemberInviteWizardPage::isComplete() const
{
    // Needs at least one invitee and, with the password box ticked, a password that is not empty:
    // two invitees with the box ticked and no text give false, and one typed character makes it
    // true.
    return m_InviteeCount != 0 && (!ui.checkBoxPassword->isChecked() || !ui.lnEditPassword->text().isEmpty());
}

void MemberInviteWizardPage::initializePage()
{
    ui.tblWidgetUsersInvite->setColumnCount(3);
    onClearInvite();
}

// Resets the form for a new run. The space id, the rights menu and m_UserListHidden are kept, so
// the user list comes back open or closed as the user left it.
void MemberInviteWizardPage::onClearInvite()
{
    ui.framePassword->show();
    ui.lnEditPassword->setEnabled(false);
    ui.lnEditPassword->setEchoMode(QLineEdit::Password);
    ui.lnEditPassword->clear();
    ui.checkBoxPassword->setChecked(false);
    ui.checkBoxPasswordShow->setChecked(false);
    ui.checkBoxPasswordShow->setEnabled(false);
    // Rows and counter go to zero together; a counter left at 2 over an empty table would make the
    // next insertRow(2) fail.
    ui.tblWidgetUsersInvite->setRowCount(0);
    m_InviteeCount = 0;
    onFilterReset();
    tableChanged();
    alignUserList();
}

void MemberInviteWizardPage::alignUserList()
{
    // m_UserListHidden is the wanted state and the panel's own the actual one. Acting only when
    // they differ lets onClearInvite() call this without sorting the list or moving the panel
    // again.
    if (m_SidePanel->isHidden() == m_UserListHidden)
        return;
    if (m_UserListHidden) {
        m_SidePanel->doHide();
        ui.pshBtnUserlist->setText(tr("%1 >>").arg(tr("Userlist")));
    } else {
        m_SidePanel->doShow();
        m_UserList->sortUsers();
        ui.pshBtnUserlist->setText(tr("%1 <<").arg(tr("Userlist")));
    }
}

void MemberInviteWizardPage::onUserListClicked()
{
    m_UserListHidden = !m_UserListHidden;
    alignUserList();
}

void MemberInviteWizardPage::onSetModelInInviteWizard(QAbstractItemModel *model)
{
    m_MemberModel = model;
    m_UserList->setTreeModel(model);
}

void MemberInviteWizardPage::onLineEditChanged()
{
    m_UserList->clearSelection();
}

void MemberInviteWizardPage::onPopUpActivated(QModelIndex index)
{
    // onTreeViewDoubleClick() has already added the user and reset the line; without this the
    // trailing click would put the name back into it. The flag is used up by one click.
    if (m_IgnoreNextClick) {
        m_IgnoreNextClick = false;
        return;
    }
    m_PageWidget->window()->activateWindow();
    ui.lnEdtFind->setFocus();
    ui.lnEdtFind->setText(index.data(Qt::DisplayRole).toString());
}

void MemberInviteWizardPage::onTreeViewDoubleClick()
{
    // The view reports one more click after the double click.
    m_IgnoreNextClick = true;
    m_PageWidget->window()->activateWindow();
    onAddUser();
}

void MemberInviteWizardPage::parentMoved()
{
    m_SidePanel->onParentMoved();
}

void MemberInviteWizardPage::onFilterReset()
{
    // The placeholder is real text in the line, so addUser() has to refuse it. It is selected so
    // that the first key typed replaces it.
    ui.lnEdtFind->setText(placeholder());
    ui.lnEdtFind->selectAll();
    ui.lnEdtFind->setFocus();
}

void MemberInviteWizardPage::tableChanged()
{
    m_Wizard->checkComplete();
}

void MemberInviteWizardPage::onAddUser()
{
    const QModelIndexList selected = m_UserList->getSelectedIndexes();
    // A selection in the user list wins over the line. Typing clears that selection first, so a
    // name typed after a click is the one that gets added.
    if (selected.isEmpty()) {
        addUser(ui.lnEdtFind->text().trimmed());
    } else {
        for (const QModelIndex &index : selected) {
            // Only column 0 holds the name to add; the loop ends at the first index of another
            // column.
            if (index.column() != 0)
                break;
            addUser(index.data(Qt::DisplayRole).toString());
        }
    }
    m_UserList->clearSelection();
    ui.tblWidgetUsersInvite->scrollToBottom();
    onFilterReset();
    tableChanged();
}

// Returns true only when a row was really added; empty text, the placeholder, a repeat or a
// malformed e-mail address leaves table and counter unchanged.
bool MemberInviteWizardPage::addUser(const QString &entry)
{
    if (entry.isEmpty() || entry == placeholder())
        return false;
    // The entry is a name as typed, never a pattern: only an equal invitee (in any case) is a repeat.
    for (int row = 0; row < ui.tblWidgetUsersInvite->rowCount(); ++row) {
        const QTableWidgetItem *cell = ui.tblWidgetUsersInvite->item(row, 0);
        if (cell && cell->text().compare(entry, Qt::CaseInsensitive) == 0)
            return false;
    }
    // The counter is the index of the new last row and goes up only after the row exists, so a
    // refused address leaves no gap.
    if (!setRowContent(m_InviteeCount, entry))
        return false;
    ++m_InviteeCount;
    return true;
}

void MemberInviteWizardPage::keepRoomForInvitees()
{
    // Three invitees whole before the list scrolls; a row is as high as the style makes it, which
    // may be more than asked for.
    QTableWidget *table = ui.tblWidgetUsersInvite;
    const int shownRows = 3;
    int rowHeight = qMax(cRowHeight, table->verticalHeader()->minimumSectionSize());
    for (int row = 0; row < table->rowCount(); ++row)
        rowHeight = qMax(rowHeight, table->rowHeight(row));
    // With a style minimum of 24 and a frame of 1, the requested 20 gives way to 24 and the list
    // gets at least 3 * 24 + 2 * 1 = 74 pixels.
    table->setMinimumHeight(shownRows * rowHeight + 2 * table->frameWidth());
}

// Fills one new row. The e-mail check comes before insertRow(), so on false nothing has been
// inserted. An "@" anywhere makes the entry an address; onNextClicked() uses the same test, and
// the two must agree.
bool MemberInviteWizardPage::setRowContent(int row, const QString &entry)
{
    const bool email = entry.contains(QLatin1Char('@'));
    if (email && !emailPattern().match(entry).hasMatch()) {
        CModalPrompt::message(QMessageBox::Information, m_PageWidget, tr("EMail check"),
            tr("EMail is invalid.") + QStringLiteral("\n")
                + tr("The EMail <b> %1 </b> is not valid!").arg(entry.toHtmlEscaped()),
            QMessageBox::Ok, QMessageBox::NoButton, Qt::AutoText);
        return false;
    }
    QTableWidget *table = ui.tblWidgetUsersInvite;
    table->insertRow(row);
    table->setRowHeight(row, cRowHeight);
    // Runs after setRowHeight() so that the height the row really got is measured.
    keepRoomForInvitees();
    auto *name = new QTableWidgetItem(QIcon(email ? QStringLiteral(":/users/icons/users/email_invited.png")
                                                  : QStringLiteral(":/users/icons/users/default.png")),
        entry);
    name->setToolTip(entry);
    table->setItem(row, 0, name);

    CGlobalData *global = QV2GlobalData();
    const QString own = email ? global->getLocalUserEmail() : global->getLocalUserName();
    auto *right = new QTableWidgetItem;
    QFlags<CRightMap::ERightFlag> flags;
    // The order of the cases matters: the user's own row comes first and shows his local rights,
    // then a full administrator, then any other member with rights, and last a newcomer. Only the
    // newcomer's role can be changed.
    if (entry.compare(own, Qt::CaseInsensitive) == 0) {
        CMemberRightsSource::localRights(quint32(m_SpaceID), flags);
        showRole(right,
            flags ? rightMap()->getRightNameByFlags(flags) : rightMap()->getRight(cNewInviteeRightKey));
        right->setForeground(Qt::gray);
        right->setToolTip(tr("Own rights not editable"));
    } else if (CMemberRightsSource::memberRights(quint32(m_SpaceID), entry, flags)
        && int(flags) == cAdministratorFlags) {
        showRole(right, rightMap()->getRight(cAdministratorRightKey));
        right->setForeground(Qt::gray);
        right->setToolTip(tr("Die Rechte des Admins koennnen nicht veraendert werden"));
    } else if (flags) {
        showRole(right, rightMap()->getRightNameByFlags(flags));
        right->setForeground(Qt::gray);
        right->setToolTip(tr("Mitglied bereits mit diesem Recht in diesem Space"));
    } else {
        showRole(right, rightMap()->getRight(cNewInviteeRightKey));
        QFont font = right->font();
        // The underline is more than looks: onShowContextMenu() and onSetRight() read it as "this
        // right may be changed". Underlining one of the grey roles above would unlock it.
        font.setUnderline(true);
        right->setFont(font);
        right->setToolTip(tr("Click to change rights"));
    }
    table->setItem(row, 1, right);
    auto *remove = new QTableWidgetItem(tr("Entfernen"));
    QFont font = remove->font();
    font.setUnderline(true);
    remove->setFont(font);
    remove->setForeground(QColor(0, 0, 255));
    table->setItem(row, 2, remove);
    return true;
}

void MemberInviteWizardPage::onCellClicked(int row, int column)
{
    QTableWidget *table = ui.tblWidgetUsersInvite;
    // Column 2 removes the invitee, column 1 opens the rights menu. The counter falls with the
    // row, otherwise the next invitee would be inserted past the end.
    if (column == 2) {
        table->clearSelection();
        table->removeRow(row);
        --m_InviteeCount;
        onFilterReset();
    } else if (column == 1) {
        // The selected row is how onSetRight() later learns which invitee the menu was opened for.
        table->selectRow(row);
        onShowContextMenu(row, 1);
    }
    tableChanged();
}

// Besides returning the list, this shows or hides the menu's actions to match. The list is empty
// when the local rights cannot be read or are none; visibility then stays as it was.
QList<QAction *> MemberInviteWizardPage::offeredRights()
{
    QList<QAction *> offered;
    QFlags<CRightMap::ERightFlag> own;
    if (!CMemberRightsSource::localRights(quint32(m_SpaceID), own) || !own)
        return offered;
    for (QAction *action : m_RightsMenu->actions()) {
        // With own rights 7 (binary 0111), a right of 3 leaves no bit outside and is offered,
        // while 9 (1001) leaves bit 8 and is hidden. A role with no flags at all is hidden too.
        const int flags = int(rightMap()->getFlags(storedRole(action)));
        // A right the user does not hold whole cannot be given: every bit must be his own.
        const bool subset = flags != 0 && (flags & ~int(own)) == 0;
        action->setVisible(subset);
        if (subset)
            offered << action;
    }
    return offered;
}

void MemberInviteWizardPage::onShowContextMenu(int row, int col)
{
    const QPoint pos = QCursor::pos();
    if (col != 1)
        return;
    const QTableWidgetItem *right = ui.tblWidgetUsersInvite->item(row, 1);
    const QTableWidgetItem *name = ui.tblWidgetUsersInvite->item(row, 0);
    const bool active = !right || right->font().underline();
    // Compares stored names, not shown ones, so the tick is right whatever language the texts are
    // in.
    for (QAction *action : m_RightsMenu->actions())
        action->setChecked(right && storedRole(action) == storedRole(right));
    QFlags<CRightMap::ERightFlag> flags;
    // Someone who already has rights in the space keeps them: no menu opens for him.
    if (name && CMemberRightsSource::memberRights(quint32(m_SpaceID), name->text(), flags) && flags)
        return;
    const QList<QAction *> offered = offeredRights();
    if (offered.isEmpty())
        return;
    for (QAction *action : offered)
        action->setEnabled(active);
    m_RightsMenu->popup(pos);
}

void MemberInviteWizardPage::onSetRight(QAction *iAction)
{
    // A role whose key is 0 is not set on any row.
    if (!iAction || rightMap()->getKey(storedRole(iAction)) == 0)
        return;
    // Only a right offered to this user may be set (the menu shows no other).
    if (!offeredRights().contains(iAction))
        return;
    for (QAction *action : m_RightsMenu->actions())
        action->setChecked(action == iAction);
    QTableWidget *table = ui.tblWidgetUsersInvite;
    for (QTableWidgetItem *cell : table->selectedItems()) {
        // selectRow() selects the whole row, and the remove link in column 2 is underlined as
        // well. Without the column test its text would be overwritten with the role.
        if (cell->column() != 1 || !cell->font().underline())
            continue;
        showRole(cell, storedRole(iAction));
    }
    table->clearSelection();
}

void MemberInviteWizardPage::onGiveRightMenu(const QActionGroup *iRights)
{
    // clear() deletes the actions the menu owns, so pointers from an earlier offeredRights() are
    // invalid after this.
    m_RightsMenu->clear();
    QStringList names;
    if (iRights) {
        for (const QAction *action : iRights->actions())
            names << storedRole(action);
    } else {
        // With no action group the roles come from the right map, keys 1 to 4.
        for (int key = 1; key <= cAdministratorRightKey; ++key)
            names << rightMap()->getRight(key);
    }
    QStringList added;
    for (const QString &name : names) {
        // Empty and repeated names are dropped: "A", "", "A", "B" make two entries. The stored
        // name goes into the action's data, where storedRole() finds it.
        if (name.isEmpty() || added.contains(name))
            continue;
        QAction *action = m_RightsMenu->addAction(CRightMap::shownRoleName(name));
        action->setData(name);
        action->setCheckable(true);
        added << name;
    }
}

void MemberInviteWizardPage::onGroupBoxToggled(bool on)
{
    // Unticking clears the password, so ticking again starts with an empty, enabled field, and
    // isComplete() stays false until something is typed.
    if (on && ui.lnEditPassword->text().isEmpty()) {
        ui.lnEditPassword->setEnabled(true);
        ui.checkBoxPasswordShow->setEnabled(true);
    } else if (!on) {
        ui.lnEditPassword->setEnabled(false);
        ui.checkBoxPasswordShow->setEnabled(false);
        ui.lnEditPassword->clear();
    }
    tableChanged();
}

void MemberInviteWizardPage::onShowPasswordToggled(bool on)
{
    ui.lnEditPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
}

void MemberInviteWizardPage::onPasswordTextChanged()
{
    tableChanged();
}

void MemberInviteWizardPage::onSetSpaceDataInInvite(CInvitationData data)
{
    m_Wizard->setSubtitle(tr("Space: %1").arg(data.getSpaceName()));
    // Replaces whatever stands in the note, including text the user has already typed.
    ui.txtEditNote->setPlainText(tr("From User: %1\nSpace: %2\n\nMessage: Please join my Space.")
                                     .arg(QV2GlobalData()->getLocalUserName(), data.getSpaceName()));
    // Has to arrive before invitees are added, since setRowContent() looks up their rights by this
    // id. Until then it is -1, which the quint32 casts turn into 4294967295.
    m_SpaceID = int(data.getLocalSpaceID());
}

void MemberInviteWizardPage::onNextClicked()
{
    m_SidePanel->forcedHide();
    QFlags<CRightMap::ERightFlag> own;
    // The right to invite is checked once more at sending, although takeSpace() checked it at the
    // start; if it is gone, the wizard closes without handing out any data.
    if (!CMemberRightsSource::localRights(quint32(m_SpaceID), own)
        || !own.testFlag(CRightMap::eInviteMembers)) {
        QV_LOG_WARNING << "no invitation: the local user may not invite members into space" << m_SpaceID;
        emit closeWizard();
        return;
    }
    const QString message = ui.txtEditNote->toPlainText();
    // Note and password go out before the first invitee, and closeWizard() comes last. An empty
    // note or an unticked password box emits nothing for that part.
    if (!message.isEmpty())
        emit giveMessageData(message);
    if (ui.checkBoxPassword->isChecked())
        emit givePasswordData(ui.lnEditPassword->text());
    QTableWidget *table = ui.tblWidgetUsersInvite;
    for (int row = 0; row < m_InviteeCount && row < table->rowCount(); ++row) {
        CMemberInviteDataWrapper invitee;
        const QString entry = table->item(row, 0)->text();
        if (entry.contains(QLatin1Char('@')))
            invitee.setEMail(entry);
        else
            invitee.setUserName(entry);
        CUserEntry member;
        // The status is the member's own when the space's user model knows the entry, and 0
        // otherwise.
        invitee.setStatus(
            CExternalUserModelController::instance()->getUserDataByID(quint32(m_SpaceID), entry, member)
                ? member.getUserStatus()
                : 0);
        QFlags<CRightMap::ERightFlag> flags = rightMap()->getFlags(storedRole(table->item(row, 1)));
        // Never more than the inviter holds.
        flags &= own;
        invitee.setRights(flags);
        emit giveData(invitee);
    }
    emit closeWizard();
}

void MemberInviteWizardPage::onCancelClicked()
{
    m_SidePanel->forcedHide();
    emit cancelClicked();
}

// ---- the wizard ------------------------------------------------------------------------------

MemberInviteWizard::MemberInviteWizard()
    : CWiz(tr(""), CWiz::Next | CWiz::Cancel, nullptr)
    , m_SpaceChoiceDialog(new CDialogMembersInvite(nullptr))
    , m_SpaceProxy(new CInvitableSpaceProxy(nullptr))
{
    m_HeaderIcon->setPixmap(QPixmap(QStringLiteral(":/toolbar/icons/buttons/toolbar/invite.png")));
    m_HeaderTitle->setText(tr("TR..Mitglieder einladen"));
    // Only the height is bounded: the width follows the page's texts, which are longer in German.
    // Tall enough for the whole page with the banner: three invitees whole above the note.
    setMinimumHeight(580);
    setMaximumHeight(620);
    m_Page = new MemberInviteWizardPage(this);
    // Goes through the override below, which wires the page's signals; adding the page through
    // CWiz::addPage() alone would leave it without space data, rights menu and member model.
    addPage(0, m_Page);
    navButtonById(CWiz::Next)->setText(tr("Send"));
    ui.wizardFrameInformation->hide();
    bool connResult = connect(m_SpaceChoiceDialog, &CDialogMembersInvite::dialogNextGiveData, this,
        &MemberInviteWizard::onDialogNextGiveData);
    connResult = connResult
        && connect(this, &CWiz::cancelButtonClicked, this, &MemberInviteWizard::cancelMemberInvite);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

MemberInviteWizard::~MemberInviteWizard()
{
    // The dialog and the proxy were created without a parent, so they are deleted here.
    delete m_SpaceChoiceDialog;
    delete m_SpaceProxy;
    delete m_Page;
}

bool MemberInviteWizard::addPage(int id, CWizPage *page)
{
    if (!CWiz::addPage(id, page))
        return false;
    // The page is known here only as a CWizPage, so signals and slots are named by signature text
    // and matched at run time. Renaming one, or changing its parameters, still compiles but breaks
    // the connection.
    connect(
        page, SIGNAL(giveData(CMemberInviteDataWrapper)), this, SIGNAL(saveData(CMemberInviteDataWrapper)));
    connect(this, SIGNAL(onSetSpaceSubtitleInInvite(CInvitationData)), page,
        SLOT(onSetSpaceDataInInvite(CInvitationData)));
    connect(
        this, SIGNAL(giveRightMenu(const QActionGroup *)), page, SLOT(onGiveRightMenu(const QActionGroup *)));
    connect(this, SIGNAL(setModelInInviteWizard(QAbstractItemModel *)), page,
        SLOT(onSetModelInInviteWizard(QAbstractItemModel *)));
    return true;
}

bool MemberInviteWizard::takeSpace(const QString &spaceName, quint32 spaceID)
{
    // The space is announced before the rights check, so listeners hear of it even when it is then
    // refused. The rights menu is handed on only after the check has passed.
    emit setSpaceInfo(spaceName, spaceID);
    QFlags<CRightMap::ERightFlag> rights;
    if (!CMemberRightsSource::localRights(spaceID, rights) || !rights.testFlag(CRightMap::eInviteMembers)) {
        CModalPrompt::message(QMessageBox::Warning, this, tr("Mitglieder einladen"),
            tr("You may not invite members into the space %1.").arg(spaceName.toHtmlEscaped()),
            QMessageBox::Ok, QMessageBox::NoButton, Qt::AutoText);
        exitWizard(-1);
        return false;
    }
    emit giveRightMenu(m_RightMenu);
    return true;
}

void MemberInviteWizard::startWizard(
    const QPoint &position, QString spaceName, quint32 spaceID, bool modal, QAbstractItemModel *members)
{
    QV_LOG_DEBUG << "start member wizard for" << spaceName << spaceID;
    setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    // When page 0 is already the current one, the entries of the last run are cleared directly.
    if (m_CurrentId != 0)
        gotoPage(0);
    else
        m_Page->onClearInvite();
    show();
    activateWindow();
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    // Three ways to the space: a given name is taken as it is; without one, two or more spaces
    // open the choice dialog, and a single space is used without asking.
    if (!spaceName.isEmpty()) {
        if (!takeSpace(spaceName, spaceID))
            return;
        emit setModelInInviteWizard(members);
    } else if (spaces->getSpaceCount() > 1) {
        QAbstractItemModel *model = spaces->getModel();
        if (!model)
            return;
        m_SpaceProxy->setSourceModel(model);
        m_SpaceChoiceDialog->setSpaceModel(m_SpaceProxy, members);
        // Centred where it was asked for, wholly on the screen there.
        CDialogPlacement::openAt(m_SpaceChoiceDialog, position);
        // A result of 0 means that no space was chosen, and the wizard ends with it.
        if (CModalPrompt::exec(m_SpaceChoiceDialog) == 0) {
            exitWizard(-1);
            return;
        }
        emit setModelInInviteWizard(members);
    } else {
        const unsigned int first = spaces->getFirstSpaceID();
        QString name;
        spaces->getSpaceNameForSpace(first, name);
        if (!takeSpace(name, first))
            return;
        emit setModelInInviteWizard(members);
    }
    loadAd(CWizardPageBase::s_WebUrl);
}

void MemberInviteWizard::onDialogNextGiveData(QString spaceName, quint32 spaceID)
{
    // accept() only ends the dialog's loop; this slot still runs to its end before exec() returns
    // in startWizard(), so setSpaceInfo goes out before the member model is set.
    if (m_SpaceChoiceDialog)
        m_SpaceChoiceDialog->accept();
    takeSpace(spaceName, spaceID);
}

void MemberInviteWizard::setSubtitle(const QString &text)
{
    // Cutting in the middle keeps both the label at the start and the end of a long space name
    // readable.
    m_HeaderSubTitle->setText(
        CGuiHelper::clipTextToWidgetWidth(text, m_HeaderSubTitle, true, Qt::ElideMiddle));
}

bool MemberInviteWizard::connectAdWebView(QObject *receiver, const char *member)
{
    // member must be a string made with SLOT() or SIGNAL(), as this is the text form of connect().
    return connect(m_WebView, SIGNAL(linkClicked(QUrl)), receiver, member);
}

void MemberInviteWizard::onShowBanner(bool show)
{
    // Only showing has an effect here: it loads the shared banner address again, while false
    // changes nothing.
    if (show)
        CBannerWebPage::load(m_WebView, CWizardPageBase::s_WebUrl);
}

void MemberInviteWizard::cancelMemberInvite()
{
    exitWizard(-1);
}

void MemberInviteWizard::moveEvent(QMoveEvent *event)
{
    // The side panel is placed by its own code, so it has to be told of each move to stay beside
    // the wizard.
    m_Page->parentMoved();
    CWiz::moveEvent(event);
}

void MemberInviteWizard::closeEvent(QCloseEvent *event)
{
    // Sent before the base class handles the close, so the page has hidden its side panel and
    // emitted cancelClicked() by then.
    emit memberInviteWizardClose();
    CWiz::closeEvent(event);
}

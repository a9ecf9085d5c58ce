/*
 * Asks into which space members are invited and passes the chosen name and ID on. The proxy keeps
 * a row only if the local user holds the invite right in its space, asking a replaceable source or
 * else the space controller. The dialog shows column 1 of the model it is given, and on Next it
 * reads the ID from column 0 of the same row. Next only emits the signal; closing runs through
 * Cancel or Escape.
 */
#include "CDialogMembersInvite.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QKeyEvent>

namespace {

// One source shared by all proxies. It starts empty, and an empty std::function tests false, which
// sends localRights to the space controller.
std::function<bool(unsigned int, QFlags<CRightMap::ERightFlag> &)> &rightsSource()
{
    static std::function<bool(unsigned int, QFlags<CRightMap::ERightFlag> &)> source;
    return source;
}

} // namespace

CInvitableSpaceProxy::CInvitableSpaceProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void CInvitableSpaceProxy::setRightsSource(
    std::function<bool(unsigned int, QFlags<CRightMap::ERightFlag> &)> source)
{
    rightsSource() = std::move(source);
}

bool CInvitableSpaceProxy::localRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights)
{
    if (rightsSource())
        return rightsSource()(spaceID, rights);
    return CExternalSpaceController::instance()->getLocalUserRights(spaceID, rights);
}

bool CInvitableSpaceProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Column 0 carries the space ID as text; text that is not a number becomes 0.
    const unsigned int spaceID
        = sourceModel()->index(sourceRow, 0, sourceParent).data(Qt::DisplayRole).toString().toUInt();
    // Starts with no flag set, so a lookup that leaves it untouched hides the space.
    QFlags<CRightMap::ERightFlag> rights;
    localRights(spaceID, rights);
    QV_LOG_DEBUG << "space" << spaceID << "rights" << int(rights) << "invite"
                 << rights.testFlag(CRightMap::eInviteMembers);
    return rights.testFlag(CRightMap::eInviteMembers);
}

CDialogMembersInvite::CDialogMembersInvite(QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
{
    ui.setupUi(this);
    bool connResult
        = connect(ui.pshBtnCancel, &QPushButton::clicked, this, &CDialogMembersInvite::dialogClose);
    connResult = connResult
        && connect(ui.pshBtnNext, &QPushButton::clicked, this, &CDialogMembersInvite::onNextClicked);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    ui.pshBtnNext->setDefault(true);
    ui.pshBtnNext->setAutoDefault(true);
    setTabOrder(ui.comboBox, ui.pshBtnNext);
    setTabOrder(ui.pshBtnNext, ui.pshBtnCancel);
    ui.pshBtnNext->setFocusPolicy(Qt::StrongFocus);
    ui.pshBtnCancel->setFocusPolicy(Qt::StrongFocus);
    ui.comboBox->setFocus();
}

void CDialogMembersInvite::setSpaceModel(QAbstractItemModel *spaces, QAbstractItemModel *)
{
    ui.comboBox->setIconSize(QSize(0, 0));
    ui.comboBox->setModel(spaces);
    ui.comboBox->setModelColumn(1);
    ui.comboBox->setCurrentIndex(0);
    if (spaces)
        ui.pshBtnNext->setEnabled(spaces->rowCount() > 0);
}

void CDialogMembersInvite::onNextClicked()
{
    const QString name = ui.comboBox->currentText();
    QAbstractItemModel *model = ui.comboBox->model();
    // With no current row the index is invalid and its data empty, so the ID is 0, just as without
    // a model.
    const quint32 id = model ? model->index(ui.comboBox->currentIndex(), 0, ui.comboBox->rootModelIndex())
                                   .data()
                                   .toString()
                                   .toUInt()
                             : 0;
    emit dialogNextGiveData(name, id);
}

void CDialogMembersInvite::dialogClose()
{
    done(0);
}

void CDialogMembersInvite::onClearDialog()
{
    ui.comboBox->setCurrentIndex(0);
}

void CDialogMembersInvite::keyPressEvent(QKeyEvent *event)
{
    // Escape clicks Cancel and so ends in done(0), like the button.
    if (event->key() == Qt::Key_Escape)
        ui.pshBtnCancel->click();
    event->accept();
}

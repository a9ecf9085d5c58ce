/*
 * Three questions about removing a space share one form and differ in wording and in how the
 * answer gets back. The delete and leave dialogs run modally through doShowDlg and exec, and their
 * check box is read afterwards through getDeleteSettings. The deleted-on-server dialog is only
 * shown, returns at once and answers through doDeleteResult. Texts come from the virtual
 * setDlgText, which reads the check boxes, so the boxes have to be set before it is called.
 */
#include "gui/dialogs/CDialogDeleteSpace.h"

#include "gui/dialogs/CDialogPlacement.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Names other members chose go into rich text: escaped, never markup.
QString bold(const QString &name)
{
    // The bold tags stand in the message texts; this adds none and only escapes the name put
    // between them.
    return name.toHtmlEscaped();
}

} // namespace

CDialogDeleteSpace::CDialogDeleteSpace(QWidget *parent)
    : QDialog(parent)
    , m_Parent(parent)
{
    m_Ui.setupUi(this);
    m_Ui.pshButtonDeleteSpace->setText(tr("Loeschen"));
    bool connectionResult = connect(m_Ui.pshButtonDeleteSpace, &QPushButton::clicked, this, &QDialog::accept);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    connectionResult = connect(m_Ui.pshButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    // Connected before the boxes are set below, so a change there already builds a text, with a
    // space name that is still empty. doShowDlg later replaces it with the real one.
    connect(m_Ui.chkBoxDeleteSpaceFromServer, &QCheckBox::stateChanged, this,
        &CDialogDeleteSpace::onServerDelChecked);
    m_Ui.chkBoxDeleteSpaceObservation->setChecked(false);
    m_Ui.chkBoxDeleteSpaceFromArchiv->setChecked(true);
    // The archive and server boxes are hidden but keep their state; the server box still decides
    // which question setDlgText asks.
    m_Ui.chkBoxDeleteSpaceFromArchiv->setVisible(false);
    m_Ui.chkBoxDeleteSpaceFromServer->setChecked(true);
    m_Ui.chkBoxDeleteSpaceFromServer->setVisible(false);
    m_Ui.chkBoxDeleteSpaceObservation->setVisible(true);
    // Turns m_ShowExtended from false to true, so the folder box and the line start out visible.
    // During construction the virtual call inside reaches this class's version, not an override.
    switchExtendedSettings();
}

CDialogDeleteSpace::~CDialogDeleteSpace() = default;

int CDialogDeleteSpace::doShowDlg(QString spaceName, bool modal, bool localOnly)
{
    setModal(modal);
    resetDlg();
    // Has to follow resetDlg, which ticks the box again. With localOnly the change fires
    // onServerDelChecked while m_SpaceName is still empty, so setDlgText is called once more below
    // with the name.
    m_Ui.chkBoxDeleteSpaceFromServer->setChecked(!localOnly);
    m_SpaceName = spaceName;
    setDlgText(spaceName);
    // Over the window it was opened from, not in the middle of the screen.
    CDialogPlacement::placeOverParent(this);
    return exec();
}

// Can be called after the dialog has closed: the box keeps its state until the next resetDlg.
void CDialogDeleteSpace::getDeleteSettings(bool &delInFS, bool &delInArch, bool &delFrServer) const
{
    delInFS = m_Ui.chkBoxDeleteSpaceObservation->isChecked();
    delInArch = true;
    delFrServer = true;
}

void CDialogDeleteSpace::showExtendedSettings(bool show)
{
    m_Ui.chkBoxDeleteSpaceObservation->setVisible(show);
    m_Ui.line->setVisible(show);
}

void CDialogDeleteSpace::switchExtendedSettings()
{
    m_ShowExtended = !m_ShowExtended;
    showExtendedSettings(m_ShowExtended);
}

void CDialogDeleteSpace::setDlgText(QString spaceName)
{
    setWindowTitle(tr("Space loeschen: %1").arg(spaceName));
    if (m_Ui.chkBoxDeleteSpaceFromServer->isChecked())
        m_Ui.lblTextDeleteSpace->setText(
            tr("Soll der Space: <B>%1</B> lokal und vom Server geloescht werden?").arg(bold(spaceName)));
    else
        m_Ui.lblTextDeleteSpace->setText(
            tr("Soll der Space: <B>%1</B> lokal geloescht werden?").arg(bold(spaceName)));
}

// m_ShowExtended is not reset but applied again, so the visibility of the extended part carries
// over from one showing to the next.
void CDialogDeleteSpace::resetDlg()
{
    m_SpaceName.clear();
    m_Ui.chkBoxDeleteSpaceFromServer->setChecked(true);
    m_Ui.chkBoxDeleteSpaceObservation->setChecked(false);
    showExtendedSettings(m_ShowExtended);
}

void CDialogDeleteSpace::onServerDelChecked(int state)
{
    // The state is not needed, since setDlgText reads the box itself.
    Q_UNUSED(state)
    setDlgText(m_SpaceName);
}

// The base constructor has already run, so these values replace its own. The button keeps the
// base's connection to accept, and leaving therefore also ends in an accepted result.
CDialogLeaveSpace::CDialogLeaveSpace(QWidget *parent)
    : CDialogDeleteSpace(parent)
{
    m_Ui.pshButtonDeleteSpace->setText(tr("Verlassen"));
    m_Ui.chkBoxDeleteSpaceObservation->setChecked(false);
    m_Ui.chkBoxDeleteSpaceObservation->setVisible(true);
    m_Ui.chkBoxDeleteSpaceFromArchiv->setVisible(false);
    m_Ui.chkBoxDeleteSpaceFromArchiv->setChecked(true);
}

void CDialogLeaveSpace::showExtendedSettings(bool show)
{
    CDialogDeleteSpace::showExtendedSettings(show);
}

// Called through the base's doShowDlg, which lets leaving reuse the whole show sequence with its
// own wording.
void CDialogLeaveSpace::setDlgText(QString spaceName)
{
    setWindowTitle(tr("Space verlassen: %1").arg(spaceName));
    if (m_Ui.chkBoxDeleteSpaceObservation->isChecked())
        m_Ui.lblTextDeleteSpace->setText(
            tr("Space: <B>%1</B> verlassen und lokal loeschen?").arg(bold(spaceName)));
    else
        m_Ui.lblTextDeleteSpace->setText(tr("Space: <B>%1</B> verlassen?").arg(bold(spaceName)));
}

CDialogSpaceDeletedOnServer::CDialogSpaceDeletedOnServer(unsigned int invID, QWidget *parent)
    : CDialogDeleteSpace(parent)
    , m_InvID(invID)
{
    // The base connected the buttons to accept and reject. Left in place, those connections would
    // run in addition to the slots connected next, and one click would be handled twice.
    disconnect(m_Ui.pshButtonDeleteSpace, nullptr, nullptr, nullptr);
    disconnect(m_Ui.pshButtonCancel, nullptr, nullptr, nullptr);
    bool connectionResult = connect(
        m_Ui.pshButtonDeleteSpace, &QPushButton::clicked, this, &CDialogSpaceDeletedOnServer::onDeleteSpace);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    connectionResult = connect(
        m_Ui.pshButtonCancel, &QPushButton::clicked, this, &CDialogSpaceDeletedOnServer::onKeepSpace);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_Ui.pshButtonDeleteSpace->setText(tr("Space loeschen"));
    m_Ui.pshButtonCancel->setText(tr("Lokal behalten"));
    QV_LOG_DEBUG;
}

void CDialogSpaceDeletedOnServer::showExtendedSettings(bool show)
{
    CDialogDeleteSpace::showExtendedSettings(show);
}

void CDialogSpaceDeletedOnServer::setDlgText(QString spaceName)
{
    setWindowTitle(tr("Space: %1 geloescht").arg(spaceName));
    m_Ui.lblTextDeleteSpace->setText(tr(
        "Der Space: <B>%1</B> wurde auf dem Server geloescht. Wollen Sie den Space loeschen oder behalten?")
                                         .arg(bold(spaceName)));
}

// Does not wait for the user: the 0 returned is no answer. Clearing m_Answered allows one new
// answer for this showing, and the name is set after resetDlg because that clears it.
int CDialogSpaceDeletedOnServer::doShowDlg(
    QString const &spaceName, unsigned int spaceID, unsigned int msgID, bool modal)
{
    QV_LOG_DEBUG;
    m_SpaceID = spaceID;
    m_MsgID = msgID;
    m_Answered = false;
    setModal(modal);
    resetDlg();
    m_SpaceName = spaceName;
    setDlgText(spaceName);
    if (m_Parent) {
        const QPoint p = m_Parent->pos();
        const int pw = m_Parent->width();
        const int ph = m_Parent->height();
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int sw = screen ? screen->geometry().width() : 0;
        // Beside the parent if there is room, otherwise centred on it. On a 1920 wide screen with
        // a 400 wide dialog, a parent at x 100 and 800 wide gives 1300, which fits, so x is 900. A
        // parent at x 900 gives 2100, too much, so the left side is taken at x 500. A parent
        // filling the screen leaves neither side, and x becomes 760.
        if (p.x() + width() + pw <= sw)
            move(p.x() + pw, p.y());
        else if (p.x() - width() >= 0)
            move(p.x() - width(), p.y());
        else
            move(p.x() + pw / 2 - width() / 2, p.y() + ph / 2 - height() / 2);
    }
    show();
    activateWindow();
    raise();
    return 0;
}

// Emits at most one result per showing, whichever of the buttons, Escape or closing comes first.
// The flag is set before the signal, so a receiver that closes the dialog in its slot cannot cause
// a second one. The folder box is sent as it stands with either answer.
void CDialogSpaceDeletedOnServer::answer(bool deleteFromDb)
{
    if (m_Answered)
        return;
    m_Answered = true;
    emit doDeleteResult(
        m_SpaceID, m_MsgID, m_InvID, deleteFromDb, m_Ui.chkBoxDeleteSpaceObservation->isChecked());
}

void CDialogSpaceDeletedOnServer::onDeleteSpace()
{
    // The answer goes out before the dialog is closed, so receivers run while it is still open.
    answer(true);
    QDialog::done(Accepted);
}

void CDialogSpaceDeletedOnServer::onKeepSpace()
{
    answer(false);
    QDialog::done(Rejected);
}

// QDialog calls this for Escape and for closing the window. If a button has answered already,
// answer does nothing and only the closing remains.
void CDialogSpaceDeletedOnServer::reject()
{
    answer(false);
    QDialog::reject();
}

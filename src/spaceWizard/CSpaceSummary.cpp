/*
 * Shows the progress and the result of creating a space, with one base class working on the
 * widgets of two forms. A derived constructor sets up its form and passes the widgets to adopt(),
 * which must happen before any other method touches them. startConnecting() locks the buttons and
 * starts a timer that draws dots; onCreatedSpace() stops it, unlocks the buttons and shows success
 * or the error. The two pages differ in when the progress starts: on entering the page for a new
 * space, on arrival of the data for an existing folder.
 */
#include "CSpaceSummary.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimerEvent>

CSpaceSummaryBase::CSpaceSummaryBase(QWidget *parent)
    : CSpaceWizardPageBase(parent)
    , m_PixmapConnecting(QStringLiteral(":/images/icons/images/information.png"))
    , m_PixmapError(QStringLiteral(":/images/icons/images/error.png"))
    , m_PixmapSuccess(QStringLiteral(":/images/icons/images/ok.png"))
{
    setWindowIcon(QIcon(QStringLiteral(":/images/icons/images/logo/quorvex_icon.png")));
}

CSpaceSummaryBase::~CSpaceSummaryBase()
{
    stopTimer();
}

// Meant to run once per page: a second call would connect the invite button again and emit each
// invitation twice.
void CSpaceSummaryBase::adopt(const SWidgets &widgets)
{
    m_W = widgets;
    m_Next = widgets.next;
    m_Prev = widgets.prev;
    // The server's texts and the names arrive from outside: never read as markup.
    m_W.spaceName->setTextFormat(Qt::PlainText);
    if (!connect(m_W.invite, &QPushButton::clicked, this, &CSpaceSummaryBase::cancelClicked))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    setWebView(m_W.banner);
    loadBannerIfInstalled();
    // Kept because an error text fixes the label's width; fillSummary() puts these values back.
    m_StatusMaxWidth = m_W.status->maximumWidth();
    m_StatusMinWidth = m_W.status->minimumWidth();
}

// More than a getter: asking for the button also ends the progress animation, and isConnecting()
// is false from then on.
QPushButton *CSpaceSummaryBase::cancelButton()
{
    stopTimer();
    return m_W.invite;
}

// An id of 0 stands for no running timer, which makes repeated calls harmless and is what
// isConnecting() tests.
void CSpaceSummaryBase::stopTimer()
{
    if (m_TimerID != 0) {
        killTimer(m_TimerID);
        m_TimerID = 0;
    }
}

void CSpaceSummaryBase::startConnecting()
{
    m_Next->setEnabled(false);
    m_W.invite->setEnabled(false);
    // A timer still running would lose its id in the next line and could no longer be stopped.
    stopTimer();
    m_TimerID = startTimer(500);
    m_W.progress->clear();
    m_W.status->setText(tr("<b>Verbinde mit Server</b>"));
    m_W.infoIcon->setPixmap(m_PixmapConnecting);
}

QString CSpaceSummaryBase::ownerSuffix(const QString &ownerName)
{
    const QString divider = QStringLiteral("::");
    if (!ownerName.contains(divider))
        return QString();
    // "ann::laptop" gives "laptop", and so does "ann::laptop::x"; "ann::" gives an empty string.
    return ownerName.split(divider, Qt::KeepEmptyParts).value(1);
}

QString CSpaceSummaryBase::statusText() const
{
    return m_W.status->text();
}

void CSpaceSummaryBase::fillSummary(
    const QString &spaceName, const QString &localPath, const QString &serverName, const QString &ownerName)
{
    m_W.status->setMaximumWidth(m_StatusMaxWidth);
    m_W.status->setMinimumWidth(m_StatusMinWidth);
    m_W.server->setPlainText(serverName);
    m_W.subline->setTextFormat(Qt::PlainText);
    m_W.subline->setText(tr("Step: 3/3     Space: %1").arg(spaceName));
    m_W.spaceName->setText(spaceName);
    m_W.path->setPlainText(localPath);
    // Only kept here, for the placeholder in an error text, so the summary has to be filled before
    // onCreatedSpace() reports a failure.
    m_OwnerSuffix = ownerSuffix(ownerName);
}

void CSpaceSummaryBase::onSetSpaceDataSummaryInSum(
    QString iSpaceName, QString iLocalPath, QString iServerName, QString iOwnerName)
{
    fillSummary(iSpaceName, iLocalPath, iServerName, iOwnerName);
}

// Ends the state that startConnecting() began; until this is called, both buttons stay disabled.
void CSpaceSummaryBase::onCreatedSpace(bool success, QString errorMsg)
{
    stopTimer();
    m_Next->setEnabled(true);
    // Members are invited through the registration server: a local account, which has none, is
    // not offered it.
    const bool server = QV2GlobalData()->hasRegistrationServer();
    m_W.invite->setVisible(server);
    m_W.invite->setEnabled(server);
    m_W.progress->clear();
    if (success) {
        m_W.status->setText(tr("<b>Space erfolgreich auf Server angelegt</b>"));
        m_W.infoIcon->setPixmap(m_PixmapSuccess);
        (server ? m_W.invite : m_Next)->setFocus(Qt::OtherFocusReason);
    } else {
        // Error texts can be long, so they wrap within a fixed width until the next fillSummary().
        m_W.status->setWordWrap(true);
        m_W.status->setFixedWidth(400);
        // The text may carry a server's words: escaped, the owner's name filled in as plain text.
        QString text = errorMsg.toHtmlEscaped();
        // QString::arg() warns when there is no placeholder, hence the test. Escaping leaves "%1"
        // intact: "%1 <full>" with the suffix "laptop" ends up as "laptop &lt;full&gt;".
        if (text.contains(QLatin1String("%1")))
            text = text.arg(m_OwnerSuffix.toHtmlEscaped());
        m_W.status->setText(tr("<b>Es ist ein Fehler aufgetreten:</b> ") + text);
        m_W.infoIcon->setPixmap(m_PixmapError);
        // Takes back the enabling above: there is no space to invite anyone to.
        m_W.invite->setEnabled(false);
        m_Next->setFocus(Qt::OtherFocusReason);
    }
    // A page that is not showing must not pull its window to the front.
    if (isVisible())
        activateWindow();
}

void CSpaceSummaryBase::onClearSummary()
{
    m_W.spaceName->clear();
    m_W.path->clear();
}

// The invite button takes the place of the cancel button on this page; emitInvite() lets each
// derived page send its own signal.
void CSpaceSummaryBase::cancelClicked()
{
    stopTimer();
    emitInvite();
}

void CSpaceSummaryBase::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_TimerID || m_TimerID == 0)
        return;
    // The row grows to 21 dots, since a text of 20 still gets one more, and then starts again with
    // one. At 500 ms a tick, a round takes 10.5 seconds.
    if (m_W.progress->text().size() <= 20)
        m_W.progress->setText(m_W.progress->text() + QLatin1Char('.'));
    else
        m_W.progress->setText(QStringLiteral("."));
}

void CSpaceSummaryBase::prepareButtons()
{
    m_Next->setDefault(true);
    m_Next->setAutoDefault(true);
    m_Prev->hide();
    loadBannerIfInstalled();
}

void CSpaceSummaryBase::keyPressEvent(QKeyEvent *event)
{
    // click() does nothing on a disabled button, so Return has no effect while the space is being
    // created.
    if (event->key() == Qt::Key_Return)
        m_Next->click();
    event->accept();
}

CSpaceSummaryNew::CSpaceSummaryNew(QWidget *parent)
    : CSpaceSummaryBase(parent)
{
    // The form's widgets must exist before adoptForm() copies their pointers.
    m_Ui.setupUi(this);
    adoptForm(m_Ui);
    setTabOrder(m_Ui.pshBtnClose, m_Ui.pshBtnNext);
    setTabOrder(m_Ui.pshBtnNext, m_Ui.pshBtnPrev);
}

void CSpaceSummaryNew::initPage()
{
    QV_LOG_DEBUG << "";
    startConnecting();
    prepareButtons();
}

CSpaceSummaryExisting::CSpaceSummaryExisting(QWidget *parent)
    : CSpaceSummaryBase(parent)
{
    m_Ui.setupUi(this);
    adoptForm(m_Ui);
    setTabOrder(m_Ui.pshBtnNext, m_Ui.pshBtnClose);
    setTabOrder(m_Ui.pshBtnClose, m_Ui.pshBtnPrev);
}

void CSpaceSummaryExisting::initPage()
{
    prepareButtons();
}

// For an existing folder the arrival of the data starts the progress, not initPage(). The slot is
// virtual, so a connection made to the base class's slot ends up here as well.
void CSpaceSummaryExisting::onSetSpaceDataSummaryInSum(
    QString iSpaceName, QString iLocalPath, QString iServerName, QString iOwnerName)
{
    m_W.status->setMaximumWidth(m_StatusMaxWidth);
    m_W.status->setMinimumWidth(m_StatusMinWidth);
    startConnecting();
    fillSummary(iSpaceName, iLocalPath, iServerName, iOwnerName);
}

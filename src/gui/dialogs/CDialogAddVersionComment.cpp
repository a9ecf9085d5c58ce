#include "gui/dialogs/CDialogAddVersionComment.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "gui/dialogs/CModalPrompt.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>
#include <QUrl>

namespace {

const int cDefaultMaxLength = 240;

void connectChecked(bool connected)
{
    if (!connected)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}

} // namespace

CDialogAddVersionComment::CDialogAddVersionComment(QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
    , m_MaxLength(cDefaultMaxLength)
    , m_ReadOnly(false)
{
    m_Ui.setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connectChecked(connect(m_Ui.pshBtnSend, SIGNAL(clicked()), this, SLOT(onAccept())));
    connectChecked(connect(m_Ui.pshBtnDecline, SIGNAL(clicked()), this, SLOT(reject())));
    connectChecked(connect(m_Ui.txtEditVersionMessage, SIGNAL(textChanged()), this, SLOT(validateInput())));
    connectChecked(
        connect(m_Ui.chkBoxSendMail, SIGNAL(stateChanged(int)), this, SLOT(onActivateSendMail(int))));
    m_Ui.txtEditVersionMessage->setWordWrapMode(QTextOption::WordWrap);
    m_Ui.lstWidgetUsers->hide();
    m_Ui.pshBtnCopyUrl->hide();
}

CDialogAddVersionComment::~CDialogAddVersionComment() = default;

QString CDialogAddVersionComment::getMessageText() const
{
    return m_Ui.txtEditVersionMessage->toPlainText();
}

void CDialogAddVersionComment::setDlgText(QString text)
{
    // Texts from other members stay text: no markup of theirs is rendered.
    m_Ui.txtEditVersionMessage->append(
        text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

void CDialogAddVersionComment::resetDlg()
{
    m_Ui.lblFileInfo->clear();
    m_Ui.lblSpaceNameInfo->clear();
    m_Ui.txtEditVersionMessage->clear();
    m_Ui.chkBoxSendMail->setChecked(false);
    m_Ui.lstWidgetUsers->clear();
}

void CDialogAddVersionComment::applyMaxLength(int maxLength)
{
    if (maxLength > 0)
        m_MaxLength = maxLength;
}

void CDialogAddVersionComment::showSpaceName(const QString &spaceName)
{
    m_SpaceName = spaceName;
    m_Ui.lblSpaceNameInfo->setText(
        CGuiHelper::clipTextToWidgetWidth(spaceName, m_Ui.lblSpaceNameInfo, true, Qt::ElideMiddle));
}

bool CDialogAddVersionComment::isInputValid(QString &text)
{
    if (text.isEmpty())
        return false;
    if (text.size() <= m_MaxLength)
        return true;
    const QMessageBox::StandardButton answer
        = CModalPrompt::message(QMessageBox::Critical, nullptr, tr("Achtung"),
            tr("Der von Ihnen eingegebene Text ist laenger als %1 Zeichen. Soll der Text auf %2 Zeichen "
               "gekuerzt werden?")
                .arg(m_MaxLength)
                .arg(m_MaxLength),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer != QMessageBox::Ok)
        return false;
    text.truncate(m_MaxLength);
    return true;
}

void CDialogAddVersionComment::validateInput()
{
    QString text = m_Ui.txtEditVersionMessage->toPlainText();
    if (text.size() <= m_MaxLength) {
        m_Ui.pshBtnSend->setEnabled(true);
        return;
    }
    const bool shortened = isInputValid(text);
    if (shortened) {
        m_Ui.txtEditVersionMessage->setPlainText(text);
    } else {
        // The part over the limit is selected for the user to cut.
        QTextCursor cursor(m_Ui.txtEditVersionMessage->document());
        cursor.setPosition(m_MaxLength);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        m_Ui.txtEditVersionMessage->setTextCursor(cursor);
        m_Ui.txtEditVersionMessage->setFocus();
    }
    m_Ui.pshBtnSend->setEnabled(shortened);
}

void CDialogAddVersionComment::onAccept()
{
    QString text = m_Ui.txtEditVersionMessage->toPlainText();
    if (!isInputValid(text))
        return;
    if (text != m_Ui.txtEditVersionMessage->toPlainText())
        m_Ui.txtEditVersionMessage->setPlainText(text);
    done(QDialog::Accepted);
}

void CDialogAddVersionComment::onActivateSendMail(int state)
{
    const bool checked = state == Qt::Checked;
    m_Ui.lstWidgetUsers->setVisible(checked);
    if (m_ReadOnly)
        m_Ui.pshBtnSend->setEnabled(checked);
}

void CDialogAddVersionComment::setUsers(const QList<QString> &users)
{
    auto *all = new QListWidgetItem(tr("Alle"), m_Ui.lstWidgetUsers);
    all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
    all->setCheckState(Qt::Checked);
    const QIcon icon = CQuorvexIcons::instance()->getIcon(Icons::Users::DEFAULT);
    for (const QString &user : users) {
        auto *row = new QListWidgetItem(icon, user, m_Ui.lstWidgetUsers);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
    }
}

void CDialogAddVersionComment::on_lstWidgetUsers_itemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    QListWidget *list = m_Ui.lstWidgetUsers;
    if (item->text().compare(tr("Alle"), Qt::CaseInsensitive) == 0) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row) != item)
                list->item(row)->setCheckState(item->checkState());
        }
        return;
    }
    for (int row = 1; row < list->count(); ++row) {
        if (list->item(row)->checkState() != Qt::Checked) {
            list->item(0)->setCheckState(Qt::Unchecked);
            return;
        }
    }
}

void CDialogAddVersionComment::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Laid out now: the space name is cut to the label's real width.
    showSpaceName(m_SpaceName);
    activateWindow();
    m_Ui.txtEditVersionMessage->setFocus();
}

void CDialogAddVersionComment::collectUsers(int result, QList<QString> &users) const
{
    users.clear();
    if (result != QDialog::Accepted || !m_Ui.chkBoxSendMail->isChecked())
        return;
    for (int row = 1; row < m_Ui.lstWidgetUsers->count(); ++row) {
        const QListWidgetItem *item = m_Ui.lstWidgetUsers->item(row);
        if (item->checkState() == Qt::Checked)
            users.append(item->text());
    }
}

int CDialogAddVersionComment::doShowDlg(
    QString spaceName, QString fileName, QList<QString> &users, QString message, bool readOnly, int maxLength)
{
    m_ReadOnly = readOnly;
    resetDlg();
    if (!message.isEmpty())
        setDlgText(message);
    applyMaxLength(maxLength);
    m_Ui.pshBtnOpen->hide();
    if (readOnly) {
        m_Ui.lblMessageVersionText->setText(tr("Version Comment Details"));
        setWindowTitle(tr("Quorvex Version Comment Details"));
        m_Ui.txtEditVersionMessage->setReadOnly(true);
        m_Ui.pshBtnSend->setEnabled(false);
    } else {
        m_Ui.lblMessageVersionText->setText(tr("Version Comment"));
        setWindowTitle(tr("Quorvex Version Comment"));
        m_Ui.txtEditVersionMessage->setReadOnly(false);
    }
    m_Ui.lblFileInfo->setText(fileName);
    showSpaceName(spaceName);
    setUsers(users);
    m_Ui.chkBoxSendMail->setText(tr("Email an Mitglieder versenden"));
    m_Ui.chkBoxSendMail->setChecked(false);
    m_Ui.lstWidgetUsers->hide();
    const int result = exec();
    collectUsers(result, users);
    return result;
}

// -- Space mail

CDialogAddSpaceComment::CDialogAddSpaceComment(QWidget *parent)
    : CDialogAddVersionComment(parent)
{
}

CDialogAddSpaceComment::~CDialogAddSpaceComment() = default;

int CDialogAddSpaceComment::doShowDlg(
    QString spaceName, QList<QString> &users, QString message, bool readOnly, int maxLength)
{
    m_ReadOnly = readOnly;
    resetDlg();
    applyMaxLength(maxLength);
    if (!message.isEmpty())
        setDlgText(message);
    m_Ui.pshBtnOpen->hide();
    m_Ui.txtEditVersionMessage->setReadOnly(readOnly);
    m_Ui.lblFileInfo->hide();
    m_Ui.lblFile->hide();
    showSpaceName(spaceName);
    m_Ui.lblMessageVersionText->setText(tr("Send Mail"));
    setWindowTitle(tr("Quorvex Send Mail"));
    m_Ui.chkBoxSendMail->setText(tr("Email an Mitglieder versenden"));
    m_Ui.chkBoxSendMail->setChecked(true);
    m_Ui.chkBoxSendMail->hide();
    m_Ui.txtEditVersionMessage->setPlainText(tr("Notification for space: %1").arg(spaceName));
    setUsers(users);
    repaint();
    const int result = exec();
    collectUsers(result, users);
    return result;
}

// -- Publishing

CDialogPublishVersionMail::CDialogPublishVersionMail(QWidget *parent)
    : CDialogAddVersionComment(parent)
{
    connectChecked(connect(m_Ui.pshBtnOpen, SIGNAL(clicked()), this, SLOT(onOpenUrl())));
    m_Ui.pshBtnCopyUrl->show();
    connectChecked(connect(m_Ui.pshBtnCopyUrl, SIGNAL(clicked()), this, SLOT(onCopyLinkToClipboard())));
}

CDialogPublishVersionMail::~CDialogPublishVersionMail() = default;

int CDialogPublishVersionMail::doShowDlg(
    QString spaceName, QString fileName, QString url, bool details, int maxLength)
{
    m_ReadOnly = details;
    resetDlg();
    applyMaxLength(maxLength);
    m_Url = url;
    m_FileName = fileName;
    setDlgText(url);
    m_Ui.lblFileInfo->setText(fileName);
    showSpaceName(spaceName);
    m_Ui.chkBoxSendMail->setText(tr("per Email versenden"));
    m_Ui.chkBoxSendMail->setChecked(false);
    m_Ui.chkBoxSendMail->show();
    m_Ui.pshBtnSend->show();
    m_Ui.txtEditVersionMessage->setReadOnly(true);
    m_Ui.pshBtnDecline->setText(tr("Cancel"));
    m_Ui.pshBtnOpen->setText(tr("Open Url"));
    if (details) {
        m_Ui.lblMessageVersionText->setText(tr("Publish Version Details"));
        setWindowTitle(tr("Quorvex Publish Version Details"));
        m_Ui.pshBtnSend->setText(tr("Send"));
        m_Ui.pshBtnSend->setEnabled(false);
        m_Ui.pshBtnOpen->show();
    } else {
        m_Ui.lblMessageVersionText->setText(tr("Publish Version"));
        setWindowTitle(tr("Quorvex Publish Version"));
        m_Ui.pshBtnSend->setText(tr("Publish"));
        m_Ui.pshBtnSend->setEnabled(true);
        m_Ui.pshBtnOpen->hide();
    }
    return exec();
}

void CDialogPublishVersionMail::onActivateSendMail(int state)
{
    m_Ui.lstWidgetUsers->hide();
    if (m_ReadOnly)
        m_Ui.pshBtnSend->setEnabled(state == Qt::Checked);
}

void CDialogPublishVersionMail::onOpenUrl()
{
    if (!m_Url.isEmpty()) {
        // The address comes from the server: only a web address leaves for the browser.
        const QUrl address(m_Url, QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        if (address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            CModalPrompt::openUrl(address);
        else
            QV_LOG_WARNING << "not opening a published address that is no web address";
    }
    done(QDialog::Accepted);
}

void CDialogPublishVersionMail::onCopyLinkToClipboard()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_Url);
}

void CDialogPublishVersionMail::onAccept()
{
    QString text = m_Ui.txtEditVersionMessage->toPlainText();
    if (!isInputValid(text))
        return;
    if (m_Ui.chkBoxSendMail->isChecked())
        openEmail(QStringLiteral("Quorvex Publish Url"),
            QStringLiteral("File %1 published at %2").arg(m_FileName, text));
    done(QDialog::Accepted);
}

void CDialogPublishVersionMail::openEmail(const QString &subject, const QString &body)
{
    const QString mail = QStringLiteral("mailto:?subject=%1&body=%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(body)));
    CModalPrompt::openUrl(QUrl(mail, QUrl::StrictMode));
}

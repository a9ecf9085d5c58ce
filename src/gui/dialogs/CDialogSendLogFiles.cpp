/*
 * Guides the user through a support request: contact data and a description, optionally log files
 * and attachments packed into a zip, then the transfer. doShowDlg() resets the form and queues the
 * sender's start, so begin() runs inside the modal loop. m_State drives the form: with logs it
 * goes from eEditing over eProcessing and eProcessed to eSending, without them straight from
 * eEditing to eSending, and ends in eFinished or eFailed. The sender's signals move it on through
 * setState(), and onChangeInputEnabledState() turns the state into visible and enabled controls.
 * Closing, declining and destruction all pass finalize(), which ends the sender.
 */
#include "gui/dialogs/CDialogSendLogFiles.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CVersionNumber.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/IFileShower.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegExpValidator>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

namespace {

const char cInvalidField[]
    = "{border: 1px solid red;background: rgb(255, 204, 204) ;selection-background-color: darkgray;}";

const char cEmailPattern[]
    = "^(([^<>()[\\]\\.,;:\\s@\\\"]+(\\.[^<>()[\\]\\.,;:\\s@\\\"]+)*)|(\\\".+\\\"))@((\\[(2([0-4]\\d|5["
      "0-5])|1?\\d{1,2})(\\.(2([0-4]\\d|5[0-5])|1?\\d{1,2})){3}\\])|(([a-zA-Z\\-0-9]+\\.)+[a-zA-"
      "Z]{2,}))$";

QString storageFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? folder : CPathOperations::fromNativeSeparators(folder, false);
}

QString programVersion(const QString &file)
{
    CVersionNumber version(0, 0, 0);
    if (!version.readFromFile(file, QLatin1Char('.')))
        QV_LOG_CRITICAL << "failed to read VersionNumber from:" << file;
    return version.isNull() ? QString() : version.toString(QLatin1Char('.'));
}

} // namespace

#define QV_SLF_CONNECT(...) QV_CHECKED_CONNECT("connectionResult", __VA_ARGS__)

// Takes ownership of the sender, while `files` is kept by reference and has to outlive the dialog.
// The form must be set up before initialize(), which connects and reads its widgets.
CDialogSendLogFiles::CDialogSendLogFiles(
    IFileShower &files, std::unique_ptr<ISupportRequestSender> sender, QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
    , m_Sender(std::move(sender))
    , m_Files(files)
{
    QV_THROW_ASSERT(m_Sender);
    m_Ui.setupUi(this);
    initialize();
}

CDialogSendLogFiles::~CDialogSendLogFiles()
{
    // The sender goes with this object and waits for its worker.
    finalize();
}

// Runs once, from the constructor: a second run would connect each signal again and so call each
// slot twice.
void CDialogSendLogFiles::initialize()
{
    QV_SLF_CONNECT(m_Ui.pshBtnSend, &QPushButton::clicked, this, &CDialogSendLogFiles::onSend);
    QV_SLF_CONNECT(m_Ui.pshBtnNext, &QPushButton::clicked, this, &CDialogSendLogFiles::onProcess);
    QV_SLF_CONNECT(m_Ui.pshBtnDecline, &QPushButton::clicked, this, &CDialogSendLogFiles::onCancel);
    QV_SLF_CONNECT(m_Ui.pshBtnClose, &QPushButton::clicked, this, &CDialogSendLogFiles::onClose);
    QV_SLF_CONNECT(m_Ui.pshBtnAttachment, &QPushButton::clicked, this, &CDialogSendLogFiles::onChooseFile);
    QV_SLF_CONNECT(
        m_Ui.chkBoxLogFiles, &QCheckBox::stateChanged, this, &CDialogSendLogFiles::onChangeInputEnabledState);
    QV_SLF_CONNECT(m_Ui.lblFileName, &QLabel::linkActivated, this, &CDialogSendLogFiles::onLinkActivated);
    QV_SLF_CONNECT(m_Ui.txtBrowserDescription, &QTextEdit::textChanged, this,
        &CDialogSendLogFiles::onDescriptionTextEdited);

    QRegExp pattern(QString::fromLatin1(cEmailPattern));
    pattern.setCaseSensitivity(Qt::CaseInsensitive);
    // Kept as a member because isValidEmail() asks it again: the line edit by itself only blocks
    // input that can no longer become a match, such as a space at the start, and lets unfinished
    // addresses stand.
    m_EmailValidator = new QRegExpValidator(pattern, this);
    m_Ui.lnEditContactEmail->setValidator(m_EmailValidator);

    // textEdited fires for the user's typing, not for clear() or setText(), so reset() does not
    // run these slots and marks the fields itself. The description's textChanged fires for both.
    QV_SLF_CONNECT(
        m_Ui.lnEditContactEmail, &QLineEdit::textEdited, this, &CDialogSendLogFiles::onEMailChanged);
    QV_SLF_CONNECT(
        m_Ui.lnEditContactPerson, &QLineEdit::textEdited, this, &CDialogSendLogFiles::onPersonChanged);
    QV_SLF_CONNECT(
        m_Ui.chkBoxLogFiles, &QCheckBox::stateChanged, this, &CDialogSendLogFiles::onChkBoxLogFilesChanged);

    ISupportRequestSender *sender = m_Sender.get();
    QV_SLF_CONNECT(
        sender, &ISupportRequestSender::transferError, this, &CDialogSendLogFiles::onInternalError);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::proxyAuthenticationFailed, this,
        &CDialogSendLogFiles::onProxyAuthenticationFailed);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::timeOut, this, &CDialogSendLogFiles::onTimeOut);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::allFinished, this, &CDialogSendLogFiles::onAllFinished);
    QV_SLF_CONNECT(
        sender, &ISupportRequestSender::uploadProgress, this, &CDialogSendLogFiles::onUploadProgress);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::zipStarted, this, &CDialogSendLogFiles::onZipStarted);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::zipFinished, this, &CDialogSendLogFiles::onZipFinished);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::zipProgress, this, &CDialogSendLogFiles::onZipProgress);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::zipError, this, &CDialogSendLogFiles::onZipError);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::aborted, this, &CDialogSendLogFiles::onAborted);
    QV_SLF_CONNECT(
        sender, &ISupportRequestSender::preparing, this, &CDialogSendLogFiles::onPreparingLogFiles);
    QV_SLF_CONNECT(sender, &ISupportRequestSender::sending, this, &CDialogSendLogFiles::onSendingLogFiles);
    QV_SLF_CONNECT(
        sender, &ISupportRequestSender::sendFailed, this, &CDialogSendLogFiles::onSendingLogsFailed);

    QTableWidget *table = m_Ui.tblAttachments;
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setFocusPolicy(Qt::NoFocus);
    table->setColumnCount(2);
    table->setRowCount(0);
    const QTableWidgetItem *prototype = attachmentDeleteItemPrototype();
    QFont deleteFont = table->font();
    deleteFont.setUnderline(true);
    // Measured with the table's font underlined, as the prototype draws it, plus 20 pixels of
    // room: a text 40 pixels wide gives a column of 60. The fixed mode set by
    // fitAttachmentColumns() then keeps that width.
    const int deleteWidth = QFontMetrics(deleteFont).horizontalAdvance(prototype->text()) + 20;
    table->setColumnWidth(1, deleteWidth);
    fitAttachmentColumns();
    QV_SLF_CONNECT(table, &QTableWidget::cellClicked, this, &CDialogSendLogFiles::onCellClicked);
    QV_SLF_CONNECT(table, &QTableWidget::cellDoubleClicked, this, &CDialogSendLogFiles::onCellDoubleClicked);
    const bool attach = m_Ui.chkBoxLogFiles->isChecked();
    m_Ui.pshBtnAttachment->setEnabled(attach);
    m_Ui.tblAttachments->setEnabled(attach);
    // The tool box's pages take its room: the attachment list scrolls by itself, while a page
    // scrolled in its tool box lost the width of its scroll bar and cut the "Delete" column.
    for (QScrollArea *page : m_Ui.tBoxViews->findChildren<QScrollArea *>()) {
        page->setWidgetResizable(true);
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

int CDialogSendLogFiles::doShowDlg()
{
    prepareShowing();
    return exec();
}

// reset() has to come first: fillSupportData() shows the zip name made there, and would leave the
// file label alone if the state were still eProcessing from an earlier showing. The queued start
// reads the same name.
void CDialogSendLogFiles::prepareShowing()
{
    reset();
    fillSupportData();
    // Runs inside the modal loop, before anything the show itself queues.
    QMetaObject::invokeMethod(this, "onStartThread", Qt::QueuedConnection);
    // Over the window it was opened from, not in the middle of the screen.
    CDialogPlacement::placeOverParent(this);
}

void CDialogSendLogFiles::fitAttachmentColumns()
{
    // The path takes what the "Delete" column leaves of the table's width, also when the table
    // is laid out later than the dialog (its page is not the first shown).
    QTableWidget *table = m_Ui.tblAttachments;
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
}

void CDialogSendLogFiles::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_Ui.txtBrowserDescription->activateWindow();
    m_Ui.txtBrowserDescription->setFocus(Qt::OtherFocusReason);
    // Repeated after prepareShowing() because the texts are clipped to the widths of their labels,
    // which may differ once the dialog is laid out.
    fillSupportData();
    const bool res = QMetaObject::invokeMethod(this, "onWarningMessage", Qt::QueuedConnection);
    if (!res)
        qvPrintAssert("res", __FILE__, __LINE__);
}

// Ends the sender before the window goes. QDialog::closeEvent(), which would call reject(), is not
// called, so accepting the event is what closes the dialog.
void CDialogSendLogFiles::closeEvent(QCloseEvent *event)
{
    finalize();
    event->accept();
}

void CDialogSendLogFiles::onWarningMessage()
{
    // The call was queued by showEvent(); the dialog may have been closed in the meantime, and a
    // hidden one shows no message.
    if (!isVisible())
        return;
    // The person reads it in the program's language (the catalogues).
    const QMessageBox::StandardButton answer
        = CModalPrompt::message(QMessageBox::Information, this, tr("Quorvex Support"),
            tr("Mit den Logfiles erlangt Quorvex Kenntnis von Ordner- und Dateinamen, sowie Verbingungsdaten "
               "zu Ihren Servern.\nEs werden aber keine Passworte oder Inhalte Ihrer Dateien uebermittelt."),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        reject();
}

// Brings the form to the start of a new request, since the same dialog object can be shown again.
// The state is set first because ticking the box can fire the slot that draws the form from
// m_State.
void CDialogSendLogFiles::reset()
{
    m_State = eEditing;
    m_Attachments.clear();
    m_Ui.frameProgress->hide();
    m_Ui.prgrBarLogfiles->setRange(0, 100);
    m_Ui.prgrBarLogfiles->setValue(0);
    m_Ui.lblProgressInfo->clear();
    m_Ui.lnEditContactEmail->clear();
    m_Ui.lnEditContactPerson->clear();
    m_Ui.lnEditPhone->clear();
    m_Ui.txtBrowserDescription->clear();
    m_Ui.txtBrowserDescription->setReadOnly(false);
    m_Ui.lblFileName->clear();
    m_Ui.lblFileName->setToolTip(QString());
    m_Ui.chkBoxLogFiles->setChecked(true);
    markField(m_Ui.lnEditContactPerson, false);
    markField(m_Ui.lnEditContactEmail, false);
    markField(m_Ui.txtBrowserDescription, false);
    // The time down to the second is part of the name, so requests prepared in different seconds
    // get different files. The name stays the same until the next reset(): begin(), the link text
    // and onLinkActivated() all rely on it.
    m_ZipFileName = QStringLiteral("quorvex-logs_%1.zip")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
    onChangeInputEnabledState(m_Ui.chkBoxLogFiles->checkState());
    m_Ui.tblAttachments->clearContents();
    m_Ui.tblAttachments->setRowCount(0);
    m_Ui.tBoxViews->setCurrentIndex(0);
}

// Reached from closeEvent(), reject(), onClose() and the destructor, often more than once for one
// showing, so ISupportRequestSender::end() has to bear repeated calls and calls without a begin().
// Deleting the prototype can be repeated too, as the pointer is cleared; the next use builds a new
// one. The cells in the table are clones and stay valid.
void CDialogSendLogFiles::finalize()
{
    QV_LOG_DEBUG;
    onStopThread();
    QMutexLocker locker(&m_PrototypeMutex);
    delete m_DeleteItemPrototype;
    m_DeleteItemPrototype = nullptr;
}

void CDialogSendLogFiles::fillSupportData()
{
    const CGlobalData *data = QV2GlobalData();
    const QString version = programVersion(data->getVersionFile());
    const auto fill = [](QLabel *label, const QString &text) {
        // Values from the registration are plain text; the whole value is the tool tip.
        label->setTextFormat(Qt::PlainText);
        // The label gets the text clipped in the middle. The tool tip is rich text, hence the
        // escaping: a "<" in a user name shows as that character instead of starting a tag.
        label->setText(CGuiHelper::clipTextToWidgetWidth(text, label, false, Qt::ElideMiddle));
        label->setToolTip(
            text.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()));
    };
    fill(m_Ui.lblUsernameInfo, data->getLocalUserName());
    fill(m_Ui.lblRegistrationEmailInfo, data->getLocalUserEmail());
    fill(m_Ui.lblOsInfo, data->getPlatform());
    fill(m_Ui.lblVersionInfo, version);
    // While packing, the label holds the link set by onChangeInputEnabledState(); plain text here
    // would replace it.
    if (m_State != eProcessing) {
        m_Ui.lblFileName->setTextFormat(Qt::PlainText);
        m_Ui.lblFileName->setText(m_ZipFileName);
    }
}

void CDialogSendLogFiles::onStartThread()
{
    m_Sender->begin(m_ZipFileName);
}

void CDialogSendLogFiles::onStopThread()
{
    // Stops the packing too.
    m_Sender->end();
}

// State changes after reset() go through here: a bare assignment to m_State would leave buttons
// and fields drawn for the old state.
void CDialogSendLogFiles::setState(int state)
{
    m_State = state;
    onChangeInputEnabledState(m_Ui.chkBoxLogFiles->checkState());
}

// onProcess() asks for the texts as typed, onSend() for trimmed ones, so "  abc " goes to pack()
// with its blanks and to send() as "abc". The e-mail address is not trimmed, since the pattern
// refuses outer blanks anyway.
ISupportRequestSender::SRequest CDialogSendLogFiles::request(bool trimmed) const
{
    ISupportRequestSender::SRequest request;
    const QString name = m_Ui.lnEditContactPerson->text();
    const QString tel = m_Ui.lnEditPhone->text();
    const QString description = m_Ui.txtBrowserDescription->document()->toPlainText();
    request.contactName = trimmed ? name.trimmed() : name;
    request.contactEmail = m_Ui.lnEditContactEmail->text();
    request.contactTel = trimmed ? tel.trimmed() : tel;
    request.description = trimmed ? description.trimmed() : description;
    request.attachLogFiles = m_Ui.chkBoxLogFiles->isChecked();
    request.attachments = m_Attachments;
    return request;
}

void CDialogSendLogFiles::onProcess()
{
    QV_LOG_DEBUG;
    // A click that reaches a disabled state (queued, or from a test) changes nothing.
    if (m_State != eEditing || !m_Ui.chkBoxLogFiles->isChecked() || !validateInput())
        return;
    // The state changes before the call, so that a signal emitted during pack() would not be
    // overwritten by eProcessing afterwards. onSend() keeps the same order.
    setState(eProcessing);
    m_Sender->pack(request(false));
}

void CDialogSendLogFiles::onSend()
{
    QV_LOG_DEBUG;
    // Two ways lead to sending: a request without logs goes straight from eEditing, one with logs
    // only after packing has reached eProcessed. Editing with the box ticked has to pass
    // onProcess() first.
    const bool ready = (m_State == eEditing && !m_Ui.chkBoxLogFiles->isChecked()) || m_State == eProcessed;
    if (!ready || !validateInput())
        return;
    setState(eSending);
    m_Sender->send(request(true));
}

void CDialogSendLogFiles::onCancel()
{
    QV_LOG_DEBUG;
    reject();
}

// Overridden because Escape reaches reject() directly, without onCancel(); the sender is ended on
// that way too.
void CDialogSendLogFiles::reject()
{
    finalize();
    QDialog::reject();
}

void CDialogSendLogFiles::onClose()
{
    QV_LOG_DEBUG;
    finalize();
    accept();
}

bool CDialogSendLogFiles::isValidPerson()
{
    return !m_Ui.lnEditContactPerson->text().trimmed().isEmpty();
}

// validate() takes text and position by non-const reference, hence the local variables. Acceptable
// means a full match; Intermediate, a beginning that could still become one, is not enough.
bool CDialogSendLogFiles::isValidEmail()
{
    QString text = m_Ui.lnEditContactEmail->text();
    if (text.trimmed().isEmpty())
        return false;
    int position = 0;
    return m_EmailValidator->validate(text, position) == QValidator::Acceptable;
}

bool CDialogSendLogFiles::isValidDescription()
{
    return !m_Ui.txtBrowserDescription->toPlainText().trimmed().isEmpty();
}

bool CDialogSendLogFiles::validateInput()
{
    return isValidPerson() && isValidEmail() && isValidDescription();
}

void CDialogSendLogFiles::markField(QWidget *field, bool valid)
{
    CGuiHelper::setStyleSheetToWidget(field, valid ? QString() : QString::fromLatin1(cInvalidField));
}

void CDialogSendLogFiles::enableSendButtons()
{
    const bool valid = validateInput();
    m_Ui.pshBtnSend->setEnabled(valid);
    m_Ui.pshBtnNext->setEnabled(valid);
}

void CDialogSendLogFiles::onPersonChanged(const QString &)
{
    markField(m_Ui.lnEditContactPerson, isValidPerson());
    enableSendButtons();
}

void CDialogSendLogFiles::onEMailChanged(const QString &)
{
    markField(m_Ui.lnEditContactEmail, isValidEmail());
    enableSendButtons();
}

void CDialogSendLogFiles::onDescriptionTextEdited()
{
    markField(m_Ui.txtBrowserDescription, isValidDescription());
    enableSendButtons();
}

// Draws the form from m_State, the box and the validity of the input. Some branches leave widgets
// alone and so rely on the state before: eFinished keeps the progress frame and the locked fields
// of eSending.
void CDialogSendLogFiles::onChangeInputEnabledState(int checkState)
{
    const bool checked = checkState == Qt::Checked;
    const bool valid = validateInput();
    const auto inputs = [this](bool enabled) {
        for (QWidget *input : {static_cast<QWidget *>(m_Ui.lnEditContactPerson),
                 static_cast<QWidget *>(m_Ui.lnEditContactEmail), static_cast<QWidget *>(m_Ui.lnEditPhone),
                 static_cast<QWidget *>(m_Ui.txtBrowserDescription)})
            input->setEnabled(enabled);
    };
    const auto attachments = [this](bool enabled) {
        m_Ui.pshBtnAttachment->setEnabled(enabled);
        m_Ui.tblAttachments->setEnabled(enabled);
        if (!enabled)
            m_Ui.tblAttachments->clearSelection();
    };
    switch (m_State) {
    case eEditing:
        m_Ui.frameProgress->hide();
        inputs(true);
        m_Ui.chkBoxLogFiles->setEnabled(true);
        // Just one of the two is shown: Next when logs have to be packed first, Send when there is
        // nothing to pack.
        m_Ui.pshBtnSend->setVisible(!checked);
        m_Ui.pshBtnSend->setEnabled(valid);
        m_Ui.pshBtnNext->setVisible(checked);
        m_Ui.pshBtnNext->setEnabled(valid);
        m_Ui.pshBtnDecline->show();
        m_Ui.pshBtnDecline->setEnabled(true);
        m_Ui.pshBtnClose->hide();
        m_Ui.pshBtnAttachment->setEnabled(checked);
        m_Ui.tblAttachments->setEnabled(checked);
        if (!checked) {
            m_Ui.tblAttachments->clearContents();
            m_Ui.tblAttachments->setRowCount(0);
            m_Attachments.clear();
        }
        break;
    case eProcessing: {
        m_Ui.frameProgress->show();
        inputs(false);
        m_Ui.chkBoxLogFiles->setEnabled(false);
        m_Ui.pshBtnSend->show();
        m_Ui.pshBtnSend->setEnabled(false);
        m_Ui.pshBtnNext->hide();
        m_Ui.pshBtnDecline->show();
        m_Ui.pshBtnDecline->setEnabled(true);
        m_Ui.pshBtnClose->hide();
        attachments(false);
        // The two-argument arg() below fills both places in one pass, so a percent sign in the
        // name would not be taken for a place marker. A click reaches onLinkActivated(), which
        // builds its path from m_ZipFileName and not from the link.
        const QString name = m_ZipFileName.toHtmlEscaped();
        m_Ui.lblFileName->setTextFormat(Qt::RichText);
        m_Ui.lblFileName->setText(QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
            "\"http://www.w3.org/TR/REC-html40/strict.dtd\">"
            "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p, li { "
            "white-space: pre-wrap; }</style></head><body><p style=\" margin-top:0px; margin-bottom:0px; "
            "margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><a href=\"%1\"><span "
            "style=\" text-decoration: underline; color:#0000ff;\">%2</span></a></p></body></html>")
                                      .arg(name, name));
        m_Ui.lblFileName->setToolTip(tr("Show logs in filesystem"));
        break;
    }
    case eProcessed:
        m_Ui.frameProgress->show();
        inputs(false);
        m_Ui.chkBoxLogFiles->setEnabled(true);
        m_Ui.pshBtnSend->show();
        // Enabled without a new check: the fields were valid in onProcess() and have been locked
        // since.
        m_Ui.pshBtnSend->setEnabled(true);
        m_Ui.pshBtnNext->hide();
        m_Ui.pshBtnDecline->show();
        m_Ui.pshBtnDecline->setEnabled(true);
        m_Ui.pshBtnClose->hide();
        attachments(false);
        break;
    case eSending:
    // A failed request is shown like a running one: Close stays disabled and Decline is the way
    // out. No setState() call here leads back to eEditing; that takes a new showing with its
    // reset().
    case eFailed:
        m_Ui.frameProgress->show();
        inputs(false);
        m_Ui.chkBoxLogFiles->setEnabled(false);
        m_Ui.pshBtnSend->hide();
        m_Ui.pshBtnNext->hide();
        m_Ui.pshBtnDecline->show();
        m_Ui.pshBtnDecline->setEnabled(true);
        m_Ui.pshBtnClose->show();
        m_Ui.pshBtnClose->setEnabled(false);
        attachments(false);
        break;
    case eFinished:
        m_Ui.pshBtnSend->hide();
        m_Ui.pshBtnNext->hide();
        m_Ui.pshBtnDecline->hide();
        m_Ui.pshBtnClose->show();
        m_Ui.pshBtnClose->setEnabled(true);
        attachments(false);
        break;
    default:
        break;
    }
}

void CDialogSendLogFiles::onChkBoxLogFilesChanged(int checkState)
{
    const bool checked = checkState == Qt::Checked;
    if (!checked) {
        m_Ui.tblAttachments->clearContents();
        m_Ui.tblAttachments->setRowCount(0);
        m_Attachments.clear();
    }
    m_Ui.pshBtnAttachment->setEnabled(checked);
    m_Ui.tblAttachments->setEnabled(checked);
}

void CDialogSendLogFiles::onAborted()
{
    QV_LOG_DEBUG;
    setState(eFailed);
}

void CDialogSendLogFiles::onPreparingLogFiles()
{
    QV_LOG_DEBUG;
    m_Ui.frameProgress->show();
}

void CDialogSendLogFiles::onSendingLogFiles()
{
    QV_LOG_DEBUG;
    m_Ui.lblProgress->setText(tr("sending ..."));
    m_Ui.lblProgressInfo->clear();
    m_Ui.frameProgress->show();
}

void CDialogSendLogFiles::onSendingLogsFailed()
{
    QV_LOG_DEBUG;
    m_Ui.lblProgress->setText(tr("error while sending ..."));
    m_Ui.lblProgressInfo->clear();
    setState(eFailed);
}

void CDialogSendLogFiles::onZipStarted()
{
    m_Ui.lblProgress->setText(tr("start compressing ..."));
    m_Ui.lblProgressInfo->clear();
}

// The bar runs from 0 to `total`, so its percentage follows the counts and not the bytes: 10 of 40
// shows 25%, with the byte size beside it in brackets.
void CDialogSendLogFiles::onZipProgress(quint32 total, quint32 actual, qint64 bytes, QString fileName)
{
    m_Ui.lblProgressInfo->setTextFormat(Qt::PlainText);
    m_Ui.lblProgressInfo->setText(fileName);
    const QString size = CGuiHelper::bytesToTextRepresentation(bytes, 0, 'f', 2, QLatin1Char(' '));
    m_Ui.prgrBarLogfiles->setFormat(QStringLiteral("%p (%1)").arg(size));
    // The bar counts in int; a count beyond it is shown full rather than negative.
    m_Ui.prgrBarLogfiles->setRange(0, int(qMin<quint32>(total, INT_MAX)));
    m_Ui.prgrBarLogfiles->setValue(int(qMin<quint32>(actual, INT_MAX)));
}

void CDialogSendLogFiles::onZipFinished()
{
    m_Ui.lblProgress->setText(tr("finished."));
    m_Ui.lblProgressInfo->clear();
    setState(eProcessed);
}

void CDialogSendLogFiles::onZipError(quint32 errorCode)
{
    m_Ui.lblProgress->setText(tr("error compressing:"));
    m_Ui.lblProgressInfo->setText(QString::number(errorCode));
    setState(eFailed);
}

void CDialogSendLogFiles::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // A total of zero would divide by zero, and a negative one gives no usable share; the bar then
    // keeps its last value.
    if (bytesTotal <= 0)
        return;
    m_Ui.prgrBarLogfiles->setRange(0, 100);
    const double percent = double(bytesSent) / double(bytesTotal) * 100.0;
    m_Ui.prgrBarLogfiles->setValue(int(qBound(0.0, std::floor(percent + 0.5), 100.0)));
}

void CDialogSendLogFiles::onAllFinished()
{
    m_Ui.lblProgress->setText(tr("sending successful."));
    m_Ui.lblProgressInfo->clear();
    setState(eFinished);
}

void CDialogSendLogFiles::onTimeOut()
{
    m_Ui.lblProgress->setText(tr("timeout while sending ..."));
    m_Ui.lblProgressInfo->clear();
    setState(eFailed);
}

void CDialogSendLogFiles::onInternalError(int error)
{
    m_Ui.lblProgress->setText(tr("error while sending ..."));
    m_Ui.lblProgressInfo->clear();
    setState(eFailed);
    QV_LOG_WARNING << error;
}

void CDialogSendLogFiles::onProxyAuthenticationFailed()
{
    QV_LOG_DEBUG;
    setState(eFailed);
}

// `path` has to be absolute and use forward slashes, as onChooseFile() makes it, because the test
// compares the text from its start. With the folder "/data/logs", both "/data/logs" and
// "/data/LOGS/a.txt" are covered.
bool CDialogSendLogFiles::isLogFolderPath(const QString &path) const
{
    const CGlobalData *data = QV2GlobalData();
    for (const QString &folder :
        {data->getLogsBackupFolder(true), data->localLogsFolder(true), data->localLogsForSend(true)}) {
        const QString absolute = QDir(folder).absolutePath();
        if (absolute.isEmpty())
            continue;
        // A whole path element: "logs" does not cover "logs-old".
        if (path.compare(absolute, Qt::CaseInsensitive) == 0
            || path.startsWith(absolute + QLatin1Char('/'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void CDialogSendLogFiles::onChooseFile()
{
    const QStringList chosen = CModalPrompt::openFileNames(this,
        tr("Bitte waehlen Sie die Dateien welche angehaengt werden sollen"),
        storageFolder(QStandardPaths::PicturesLocation),
        tr("Images (*.png *.gif *.jpg);;Textfiles (*.txt *.rtf);;Archives (*.zip)"));
    if (chosen.isEmpty())
        return;
    QTableWidget *table = m_Ui.tblAttachments;
    // With sorting on, setting an item could move its row, and `row` would then point at another
    // one.
    table->setSortingEnabled(false);
    int row = table->rowCount();
    for (const QString &chosenPath : chosen) {
        const QString path = QFileInfo(chosenPath).absoluteFilePath();
        // Files from the log folders and repeated choices are skipped, upper and lower case being
        // taken as equal. With 3 rows in the table and 4 files chosen, one of them a repeat, the
        // new rows are 3, 4 and 5.
        if (isLogFolderPath(path) || m_Attachments.contains(path, Qt::CaseInsensitive))
            continue;
        m_Attachments << path;
        table->insertRow(row);
        auto *item = new QTableWidgetItem(
            CQuorvexIcons::instance()->getFileIconByName(path, CQuorvexIcons::eFileNormal), path);
        item->setToolTip(path);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, 0, item);
        table->setItem(row, 1, attachmentDeleteItemPrototype()->clone());
        ++row;
    }
    // Sorts the rows at once, so row numbers need not follow the order of m_Attachments;
    // onCellClicked() therefore goes by the path text.
    table->setSortingEnabled(true);
    table->scrollToBottom();
}

void CDialogSendLogFiles::onCellClicked(int row, int column)
{
    if (column != 1)
        return;
    const QTableWidgetItem *item = m_Ui.tblAttachments->item(row, 0);
    if (!item)
        return;
    // Copied before removeRow(), which deletes the item.
    const QString path = item->text();
    if (m_Attachments.contains(path, Qt::CaseInsensitive))
        m_Attachments.removeAll(path);
    m_Ui.tblAttachments->removeRow(row);
    m_Ui.tblAttachments->scrollToBottom();
}

void CDialogSendLogFiles::onCellDoubleClicked(int row, int column)
{
    if (column != 0)
        return;
    const QTableWidgetItem *item = m_Ui.tblAttachments->item(row, 0);
    if (!item)
        return;
    m_Files.openFile(item->text());
}

// Copies the zip to the desktop and shows the copy. QFile::copy() does not overwrite, so a second
// click, with the copy already there, shows the source in the log folder instead, as does a copy
// that fails otherwise.
void CDialogSendLogFiles::onLinkActivated(const QString &link)
{
    QV_LOG_DEBUG << link;
    const QString source
        = QDir(QV2GlobalData()->localLogsForSend(true)).absolutePath() + QLatin1Char('/') + m_ZipFileName;
    const QString desktop = storageFolder(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) {
        m_Files.showInFileSystem(source);
        return;
    }
    const QString target = CPathOperations::concatPath(desktop, m_ZipFileName, QString(), false, false);
    // The link is there from the start of packing, so it can be clicked before the zip exists;
    // nothing is shown then.
    if (!QFile::exists(source))
        return;
    m_Files.showInFileSystem(QFile::copy(source, target) ? target : source);
}

// Built on first use and kept until finalize(); initialize() needs it for the text width before
// there is a row. The table owns its items and therefore gets clones. The mutex covers creation
// and deletion, not the use of the returned pointer, so callers read or clone it at once and do
// not keep it.
QTableWidgetItem *CDialogSendLogFiles::attachmentDeleteItemPrototype()
{
    QMutexLocker locker(&m_PrototypeMutex);
    if (!m_DeleteItemPrototype) {
        m_DeleteItemPrototype = new QTableWidgetItem(tr("Delete"));
        QFont font = m_Ui.tblAttachments->font();
        font.setUnderline(true);
        m_DeleteItemPrototype->setFont(font);
        m_DeleteItemPrototype->setForeground(QBrush(QColor(0, 0, 255), Qt::SolidPattern));
        m_DeleteItemPrototype->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_DeleteItemPrototype->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_DeleteItemPrototype->setToolTip(tr("remove Attachment"));
    }
    return m_DeleteItemPrototype;
}

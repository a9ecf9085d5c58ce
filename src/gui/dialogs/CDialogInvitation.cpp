/*
 * Runs one page in three modes: joining a space by invitation, and recovering or rejoining one
 * from an access file. init() loads the invitations into a list this object owns; m_CurrentIndex
 * picks the one on show, while m_SpacePath and m_SpaceName say where the space would go. A new
 * folder or password goes through enableAcceptButtons(), which decides whether the mode's button
 * can be pressed. Accepting, recovering and rejoining first settle the access file named by
 * m_PSSFile, then the answer leaves as a signal and its receivers do the work. setupUi() has to
 * come first, since the other steps write into its widgets.
 */
#include "gui/dialogs/CDialogInvitation.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CGuiHelper.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "RegServerCom/CInvitationSeal.h"
#include "RegServerCom/InvitationInfo.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CInvitationEntry.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/CSpaceNameValidator.h"
#include "gui/dialogs/ISpaceAccessFiles.h"
#include "gui/forms/SideWindowInvitation.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QGridLayout>
#include <QMetaMethod>
#include <QTimer>

#include <memory>

namespace {

// The selectors match the dynamic property "green" that showError() sets on the frame, so this
// look applies only while the property is true.
const char cGreenLook[]
    = "#frameErrors[green=\"true\"] { border: 1px solid #2E6B01; border-radius: 6px; "
      "padding-top: 0px; padding-bottom: 0px; background: qlineargradient(x1: 0, y1: 0, "
      "x2: 0, y2: 1, stop: 0 #13bf2c, stop: 1 #2e6b01); }\n"
      "#frameErrors[green=\"true\"] #lblErrorsIcon { image: url(:/images/icons/images/ok.png); }";
// Milliseconds. The first joined invitation stays on show for 3000, the following ones for 2500,
// 2000, 1500 and 1000; there the delay stays, since it shrinks only while it is above the
// shortest.
const int cShortestShowNextDelay = 1000;
const int cShowNextDelayStep = 500;

// A missing entry counts as INV_TYPE_NONE, so callers can compare types without a null check of
// their own.
EInvitationType typeOf(const CInvitationEntry *entry)
{
    return entry ? entry->getType() : INV_TYPE_NONE;
}

// SIGNAL() and SLOT() names are matched at run time: a renamed slot still compiles, and only the
// false result of connect() tells of it.
void connectChecked(bool connected)
{
    if (!connected)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

} // namespace

// The database and the access files are only borrowed and have to outlive this object. A missing
// database or list page is reported but does not stop the construction: init() returns false
// without the first, and the second is tested before each use.
CDialogInvitation::CDialogInvitation(CDBAPI *dataBase, ISpaceAccessFiles &accessFiles,
    CSideWindowInvitationsList *list, CSideWindowInvitationProfile *profile, QObject *parent)
    : QObject(parent)
    , m_AccessFiles(accessFiles)
    , m_CurrentIndex(0)
    , m_SideWindowList(list)
    , m_SideWindowProfile(profile)
    , m_DataBase(dataBase)
    , m_MessageFrame(nullptr, nullptr, nullptr)
    , m_Mode(eInvitation)
    , m_ShowNextDelay(3000)
    , m_FormBuilt(false)
{
    if (!m_SideWindowList)
        qvPrintAssert("m_SideWindowList", __FILE__, __LINE__);
    if (!m_DataBase)
        qvPrintAssert("m_DataBase", __FILE__, __LINE__);
}

// The delegated constructor takes the plain pointer and the reference before the owners are moved
// into the members. Moving a unique_ptr leaves its object where it is, so both stay valid while
// this object lives.
CDialogInvitation::CDialogInvitation(std::unique_ptr<CDBAPI> dataBase,
    std::unique_ptr<ISpaceAccessFiles> accessFiles, CSideWindowInvitationsList *list,
    CSideWindowInvitationProfile *profile, QObject *parent)
    : CDialogInvitation(dataBase.get(), *accessFiles, list, profile, parent)
{
    m_OwnDataBase = std::move(dataBase);
    m_OwnAccessFiles = std::move(accessFiles);
}

CDialogInvitation::~CDialogInvitation()
{
    clearInvitations();
}

// The list owns its entries, so a pointer taken from it dangles after this call. m_CurrentIndex is
// not touched; init() and onClose() reset it themselves.
void CDialogInvitation::clearInvitations()
{
    qDeleteAll(m_Invitations);
    m_Invitations.clear();
}

QString CDialogInvitation::defaultSpaceFolder()
{
    QString folder;
    QV2GlobalData()->localSpaceDefaultFolder(folder, true);
    return folder;
}

// Only the label's text is shortened. m_SpacePath keeps the full path, so the folder must not be
// read back from the label.
void CDialogInvitation::showPath(const QString &path)
{
    m_Ui.lblPathInfo->setText(
        CGuiHelper::clipTextToWidgetWidth(path, m_Ui.lblPathInfo, true, Qt::ElideMiddle));
}

// Has to run before setMode() or showError(), which reach into the form and the message frame. A
// second call would connect m_SideWindowList twice, and one selection would then fill the page
// twice.
void CDialogInvitation::setupUi(QWidget *container, QGridLayout *layout)
{
    m_Ui.setupUi(container);
    m_FormBuilt = true;
    m_Ui.frameErrors->setStyleSheet(QString::fromLatin1(cGreenLook));
    connectChecked(connect(m_Ui.pshBtnRejoinAccept, SIGNAL(clicked()), this, SLOT(onRejoinSpace())));
    connectChecked(connect(m_Ui.pshBtnRejoinCancel, SIGNAL(clicked()), this, SLOT(onClose())));
    connectChecked(connect(m_Ui.pshBtnRecoverCancel, SIGNAL(clicked()), this, SLOT(onClose())));
    connectChecked(connect(m_Ui.pshBtnInvitationAccept, SIGNAL(clicked()), this, SLOT(onAccept())));
    connectChecked(connect(m_Ui.pshBtnInvitationDecline, SIGNAL(clicked()), this, SLOT(onDecline())));
    connectChecked(connect(m_Ui.tBtnInvitationClose, SIGNAL(clicked()), this, SLOT(onClose())));
    connectChecked(connect(m_Ui.pshBtnInvitationPrevious, SIGNAL(clicked()), this, SLOT(onPrevious())));
    connectChecked(connect(m_Ui.pshBtnInvitationNext, SIGNAL(clicked()), this, SLOT(onNext())));
    connectChecked(
        connect(m_Ui.chkBoxMetadata, SIGNAL(clicked(bool)), this, SLOT(onChkBoxMetadataOnlyClicked(bool))));
    connectChecked(connect(m_Ui.chkBoxCurrentVersion, SIGNAL(clicked(bool)), this,
        SLOT(onChkBoxCurrentVersionOnlyClicked(bool))));
    connectChecked(connect(m_Ui.pshBtnSpacePath, SIGNAL(clicked(bool)), this, SLOT(onChangeSpacePath())));
    connectChecked(connect(m_Ui.pshBtnRecover, SIGNAL(clicked(bool)), this, SLOT(onRecoverSpace())));
    connectChecked(connect(
        m_Ui.chkBoxBackupSpaceFolder, SIGNAL(clicked(bool)), this, SLOT(onChkBoxBackupSpaceFolder(bool))));
    connectChecked(
        connect(m_Ui.lnEditPassword, SIGNAL(textChanged(QString)), this, SLOT(onPasswordChanged(QString))));
    connectChecked(
        connect(m_Ui.checkBxShowPassword, SIGNAL(toggled(bool)), this, SLOT(onShowPasswordToggled(bool))));
    if (m_SideWindowList) {
        connectChecked(connect(
            m_SideWindowList, SIGNAL(doInvitationSelect(qint32)), this, SLOT(onShowInvitationEntry(qint32))));
    }
    if (layout)
        layout->addWidget(m_Ui.RecoverMainFrame);
    m_Ui.chkBoxMetadata->setEnabled(true);
    m_MessageFrame.setFrameAndLabel(m_Ui.frameErrors, m_Ui.lblInvitationErrors);
}

// The password frame is hidden here but not shown, because that depends on the entry's type:
// fillByCurrentInvitation() decides it after its call of setMode().
void CDialogInvitation::setMode(EMode mode)
{
    m_Mode = mode;
    // Undoes the lock that deleteSelectedInvitation() puts on this button after a join. The
    // decline button is released below, the accept button by enableAcceptButtons().
    m_Ui.pshBtnSpacePath->setEnabled(true);
    const bool invitation = mode == eInvitation;
    m_Ui.frameInvitationHeaderNavi->setVisible(invitation);
    m_Ui.frameInvitation->setVisible(invitation);
    m_Ui.txtBrowserInvitationText->setVisible(invitation);
    if (!invitation)
        m_Ui.framePassword->hide();
    m_Ui.frameRecover->setVisible(mode == eRecover);
    m_Ui.chkBoxBackupSpaceFolder->setVisible(mode == eRecover);
    m_Ui.frameReenter->setVisible(mode == eRejoin);
    // Only an invitation tells when it was made and how large the space is.
    for (QLabel *row : {m_Ui.lblInvitationDate, m_Ui.lblInvitationDateInfo, m_Ui.lblInvitationSpaceSize,
             m_Ui.lblInvitationSpaceSizeInfo, m_Ui.lblInvitationFiles, m_Ui.lblInvitationFilesInfo})
        row->setVisible(invitation);
    QString text;
    QString background = QStringLiteral("invitation");
    switch (mode) {
    case eInvitation:
        m_Ui.pshBtnInvitationDecline->setEnabled(true);
        text = tr("Join Space by Invitation.");
        break;
    case eRecover:
        text = tr("Recover Space by PSS.");
        background = QStringLiteral("recover");
        break;
    case eRejoin:
        text = tr("Rejoin Space by PSS.");
        break;
    }
    m_Ui.lblInvitationInfoText->setText(text);
    // One band at the top, on white: the picture tiled over the whole page lay behind its labels.
    if (QWidget *container = m_Ui.RecoverMainFrame->parentWidget()) {
        // The name completes the resource path: "recover" gives
        // ":/backgrounds/backgrounds/recover.png". A rejoin keeps the invitation's picture.
        container->setStyleSheet(
            QStringLiteral("#FrameRecover {background-color: white; "
                           "background-image: url(:/backgrounds/backgrounds/%1.png); "
                           "background-repeat: repeat-x; background-position: top left; }")
                .arg(background));
    }
}

// Carries success as well as errors. Each call sets the "green" property anew, so the look of an
// earlier success does not stay on a later error.
void CDialogInvitation::showError(const QString &text, EColor color)
{
    m_MessageFrame.open(text, qMakePair(QStringLiteral("green"), QVariant(color == eGreen)));
}

// Reloads the list and returns true when there is something to show. The old entries are deleted
// on the way, so the one on show is remembered by its ID, not by pointer or index. After a failed
// read the list is empty and doInvitationsCount is not emitted.
bool CDialogInvitation::init()
{
    quint32 rememberedID = 0;
    bool remembered = false;
    if (m_Invitations.isEmpty()) {
        if (m_SideWindowProfile)
            m_SideWindowProfile->resetProfile();
    } else {
        if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Invitations.size()) {
            QV_LOG_CRITICAL << "invalid current index";
            m_CurrentIndex = 0;
        }
        if (m_Invitations.at(m_CurrentIndex)) {
            rememberedID = m_Invitations.at(m_CurrentIndex)->getID();
            remembered = true;
        }
        clearInvitations();
    }

    m_CurrentIndex = 0;
    if (!m_DataBase)
        return false;
    QList<CInvitationEntry *> loaded;
    const bool read = qvExceptionGuard(__FUNCTION__, "getAllInvitations", "Unkown exception.", [&] {
        m_DataBase->getAllInvitations(loaded, {INV_TYPE_INVITE, INV_TYPE_INVITE_ENCRYPTED});
    });
    if (!read) {
        // The exception may have come after some entries were loaded; these belong to nobody yet
        // and are deleted here.
        qDeleteAll(loaded);
        return false;
    }
    m_Invitations = loaded;

    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    // The index moves on only when the entry stays: after removeAt(i) the next entry sits at i,
    // and a step would skip it.
    for (int i = 0; i < m_Invitations.size();) {
        CInvitationEntry *entry = m_Invitations.at(i);
        if (!entry) {
            qvPrintAssert("entry", __FILE__, __LINE__);
            ++i;
            continue;
        }
        CEncryptedXMLReader reader;
        const bool known = spaces->spaceExists(entry->getGlobalID());
        if (known || !reader.loadInUnencryptedXMLByString(entry->getMessageText())) {
            // Already joined, or not a document this program can read: the core deletes the row.
            m_Invitations.removeAt(i);
            emit doIgnoreInvitation(entry->getID());
            delete entry;
            continue;
        }
        ++i;
    }

    // Emitted for 0 as well, so a receiver also learns that no invitation is left.
    emit doInvitationsCount(m_Invitations.size());
    if (m_Invitations.isEmpty())
        return false;

    if (m_SideWindowList)
        m_SideWindowList->setEnabled(true);
    if (m_SideWindowProfile)
        m_SideWindowProfile->setEnabled(true);
    if (remembered) {
        // The size stands for "not found", and the qMin below turns it into the last entry. With
        // three entries, a remembered ID found at position 1 gives 1; one that is gone gives 3 and
        // then 2.
        m_CurrentIndex = m_Invitations.size();
        for (int i = 0; i < m_Invitations.size(); ++i) {
            if (m_Invitations.at(i) && m_Invitations.at(i)->getID() == rememberedID) {
                m_CurrentIndex = i;
                break;
            }
        }
        m_CurrentIndex = qMin(m_CurrentIndex, m_Invitations.size() - 1);
    }
    if (m_SideWindowList)
        m_SideWindowList->setSpaces(m_Invitations, m_CurrentIndex);
    // The list page's selection brings the entry; without that page it is shown here.
    if (!m_SideWindowList || m_SideWindowList->rowCount() == 0)
        onShowInvitationEntry(m_CurrentIndex);
    return true;
}

// An index outside the list leaves the choice as it was, and the current entry is filled in again.
void CDialogInvitation::onShowInvitationEntry(qint32 index)
{
    if (index >= 0 && index < m_Invitations.size())
        m_CurrentIndex = index;
    if (m_CurrentIndex >= 0 && m_CurrentIndex < m_Invitations.size()) {
        if (m_Invitations.at(m_CurrentIndex))
            fillByCurrentInvitation();
        else
            qvPrintAssert("invitation", __FILE__, __LINE__);
    } else {
        QV_LOG_DEBUG << "unable to show invitation entry" << m_CurrentIndex;
    }
}

// Stops at the last entry: from index 2 of 3 entries the result is qMin(3, 2) = 2. An empty list
// gives -1, which onShowInvitationEntry() does not take over.
void CDialogInvitation::onNext()
{
    onShowInvitationEntry(qMin(m_CurrentIndex + 1, m_Invitations.size() - 1));
}

void CDialogInvitation::onPrevious()
{
    onShowInvitationEntry(qMax(m_CurrentIndex - 1, 0));
}

// Resets the page for the entry at m_CurrentIndex. Folder, password and option boxes return to
// their defaults, so nothing set for one invitation carries over to the next; showing the same
// entry again drops the user's changes too.
bool CDialogInvitation::fillByCurrentInvitation()
{
    CInvitationEntry *entry = m_Invitations.value(m_CurrentIndex, nullptr);
    if (!entry) {
        qvPrintAssert("inv", __FILE__, __LINE__);
        return false;
    }
    setMode(eInvitation);
    m_Ui.framePassword->setVisible(typeOf(entry) == INV_TYPE_INVITE_ENCRYPTED);
    m_Ui.pshBtnInvitationNext->setEnabled(m_CurrentIndex < m_Invitations.size() - 1);
    m_Ui.pshBtnInvitationPrevious->setEnabled(m_CurrentIndex > 0);
    if (m_SideWindowProfile)
        m_SideWindowProfile->setSpace(entry->getSpaceName());
    if (m_SideWindowList)
        m_SideWindowList->setSelectedRow(m_CurrentIndex);
    m_Ui.lblInvitationInfo->setText(
        QStringLiteral("(%1/%2)").arg(m_CurrentIndex + 1).arg(m_Invitations.size()));

    QString comment;
    QString fileCount;
    QString sizeText;
    CEncryptedXMLReader reader;
    // When the text cannot be read, comment, file count and size stay empty; the other rows come
    // from the entry's own fields.
    if (reader.loadInUnencryptedXMLByString(entry->getMessageText())) {
        QString dirCount;
        QString archSize;
        reader.getValue(QStringLiteral("Comment"), comment);
        reader.getValue(QStringLiteral("DirCount"), dirCount);
        reader.getValue(QStringLiteral("FileCount"), fileCount);
        reader.getValue(QStringLiteral("ArchSize"), archSize);
        sizeText = CGuiHelper::bytesToTextRepresentation(archSize.toLongLong(), 0, 'f', 1, QLatin1Char(' '));
    }
    // Every value comes from another member: the labels show plain text.
    m_Ui.lblInvitationFilesInfo->setText(fileCount);
    m_Ui.lblInvitationFromInfo->setText(entry->getInviter());
    m_Ui.lblInvitationDateInfo->setText(CGuiHelper::dateTimeText(entry->getCreated().toLocalTime(), false));
    m_Ui.lblSpaceNameInfo->setText(CGuiHelper::clipTextToWidgetWidth(
        entry->getSpaceName(), m_Ui.lblSpaceNameInfo, true, Qt::ElideMiddle));
    m_Ui.lblInvitationSpaceSizeInfo->setText(sizeText);
    // Name and folder have to be set before the password field is cleared: clearing a filled field
    // emits textChanged, which runs enableAcceptButtons() on both.
    m_SpaceName = entry->getSpaceName();

    m_SpacePath = defaultSpaceFolder();
    showPath(m_SpacePath);
    m_Ui.txtBrowserInvitationText->setVisible(!comment.isEmpty());
    m_Ui.txtBrowserInvitationText->setPlainText(comment);
    m_Ui.lnEditPassword->clear();
    m_Ui.lnEditPassword->setEchoMode(QLineEdit::Password);
    m_Ui.chkBoxMetadata->setChecked(false);
    m_Ui.chkBoxCurrentVersion->setChecked(false);
    // Clearing a field that is empty already emits nothing, so the check is started here in any
    // case.
    enableAcceptButtons(QString());
    return true;
}

// Checks the path, then who else can write there, then the password. A later check runs only when
// the earlier ones passed, so the text shown belongs to the first failure. `password` is the text
// just typed; callers without one pass an empty string, and the field is read instead.
void CDialogInvitation::enableAcceptButtons(const QString &password)
{
    QString error;
    QString checked;
    bool accepted = false;
    QPushButton *button = nullptr;
    switch (m_Mode) {
    // A recovery checks the folder itself. The two joins check folder plus name, which must not
    // exist yet: "/home/u/Spaces/" and "Plans" are tested as "/home/u/Spaces/Plans".
    case eRecover:
        checked = m_SpacePath;
        accepted = CSpaceNameValidator::checkParentPath(checked, error);
        button = m_Ui.pshBtnRecover;
        break;
    case eRejoin:
        checked = m_SpacePath + m_SpaceName;
        accepted = CSpaceNameValidator::checkNonExistingSpacePath(checked, error, false);
        button = m_Ui.pshBtnRejoinAccept;
        break;
    case eInvitation:
        checked = m_SpacePath + m_SpaceName;
        accepted = CSpaceNameValidator::checkNonExistingSpacePath(checked, error, false);
        button = m_Ui.pshBtnInvitationAccept;
        break;
    }
    // The space goes only where no other user can write or swap its folder.
    if (accepted) {
        const CFolderTrust::SFinding trust = m_Mode == eRecover ? CFolderTrust::examineSpaceParent(checked)
                                                                : CFolderTrust::examineSpaceRoot(checked);
        if (!trust.trusted()) {
            error = CFolderTrust::explain(trust);
            accepted = false;
        }
    }
    // A refusal needs a text, or the button would be disabled with nothing to explain it.
    if (!accepted && error.isEmpty()) {
        QV_LOG_CRITICAL << "missing error message" << checked;
        error = tr("Unknown Error");
    }
    if (accepted && m_Mode == eInvitation) {
        const CInvitationEntry *entry = m_Invitations.value(m_CurrentIndex, nullptr);
        if (typeOf(entry) == INV_TYPE_INVITE_ENCRYPTED) {
            const QString typed = password.isEmpty() ? m_Ui.lnEditPassword->text() : password;
            if (!isPasswordCorrect(typed)) {
                error = tr("You need a password to join this Space");
                accepted = false;
            }
        }
    }
    button->setEnabled(accepted);
    showError(error, eDefault);
}

void CDialogInvitation::onPasswordChanged(QString password)
{
    enableAcceptButtons(password);
}

void CDialogInvitation::onShowPasswordToggled(bool on)
{
    m_Ui.lnEditPassword->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
}

void CDialogInvitation::onChangeSpacePath()
{
    const QString caption = tr("Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll.");
    // This class is no widget itself, so the folder prompt needs a QWidget as this object's
    // parent; with another parent the folder cannot be changed.
    QWidget *parentWidget = qobject_cast<QWidget *>(parent());
    if (!parentWidget) {
        qvPrintAssert("dynamic_cast<QWidget*>(parent())", __FILE__, __LINE__);
        return;
    }
    const QString chosen = CModalPrompt::existingDirectory(parentWidget, caption, defaultSpaceFolder(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled prompt returns an empty path, and the folder chosen before stays.
    if (!chosen.isEmpty())
        m_SpacePath = chosen;
    // The space name is appended without a separator, so the folder has to end in a slash:
    // "/data/Spaces" and "Plans" would otherwise become "/data/SpacesPlans".
    if (!m_SpacePath.endsWith(QLatin1Char('/')))
        m_SpacePath += QLatin1Char('/');
    showPath(m_SpacePath);
    enableAcceptButtons(QString());
}

// The two boxes exclude each other, but both may be off. clicked() comes from the user and not
// from setChecked(), so clearing the other box does not call its slot in turn.
void CDialogInvitation::onChkBoxMetadataOnlyClicked(bool checked)
{
    if (checked)
        m_Ui.chkBoxCurrentVersion->setChecked(false);
}

void CDialogInvitation::onChkBoxCurrentVersionOnlyClicked(bool checked)
{
    if (checked)
        m_Ui.chkBoxMetadata->setChecked(false);
}

// Only warns: the box stays unticked afterwards, and onRecoverSpace() passes that choice on.
void CDialogInvitation::onChkBoxBackupSpaceFolder(bool checked)
{
    if (!checked) {
        CModalPrompt::message(QMessageBox::Warning, nullptr, tr("Space Recovery"),
            tr("We recommend not to disable the backup checkbox!"), QMessageBox::Ok);
    }
}

// Deletes the loaded entries but not their database rows, so a later init() can load unanswered
// invitations again.
void CDialogInvitation::onClose()
{
    m_CurrentIndex = 0;
    clearInvitations();
    m_MessageFrame.forceClose();
    emit doClose();
}

// -- Decryption and space access files

bool CDialogInvitation::decryptInvitation()
{
    if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Invitations.size()) {
        qvPrintAssert("m_CurrentIndex < m_Invitations.size()", __FILE__, __LINE__);
        return false;
    }
    CInvitationEntry *entry = m_Invitations.at(m_CurrentIndex);
    if (!entry) {
        qvPrintAssert("entry", __FILE__, __LINE__);
        return false;
    }
    // A plain invitation needs neither a password nor a new row, so it counts as decrypted.
    if (typeOf(entry) != INV_TYPE_INVITE_ENCRYPTED)
        return true;

    CEncryptedXMLReader reader;
    // What a wrong password opens by chance is refused here as well as on the password's check.
    if (!reader.loadInUnencryptedXMLByString(entry->getMessageText())
        || !CInvitationSeal::open(reader, m_Ui.lnEditPassword->text())) {
        QV_LOG_WARNING << "the invitation does not open with the typed password";
        return false;
    }

    // Stays false when the guarded code throws as well as when the insert fails, so the caller
    // sees one kind of failure.
    bool stored = false;
    qvExceptionGuard(__FUNCTION__, "insertInvitation", "! Unkown exception.", [&] {
        QDomDocument document;
        reader.getDocument(document);
        entry->setMessageText(document.toString(1));
        entry->setType(INV_TYPE_INVITE);
        // The database layer seals the space key and replaces the protected row in one
        // transaction: a failed insert keeps the row that was there.
        unsigned int newID = 0;
        if (!m_DataBase
            || !m_DataBase->insertInvitation(entry->getServerMessageID(), entry->getRegServerName(),
                entry->getMessageText(), INV_TYPE_INVITE, entry->getSpaceName(), entry->getInviter(),
                entry->getGlobalID(), entry->getCreated(), newID)) {
            QV_LOG_CRITICAL << "failed to insert invitation";
            return;
        }
        // The stored row has a new ID. onAccept() reads it from the entry for its receivers, so it
        // has to be set before this method returns.
        entry->setID(newID);
        stored = true;
    });
    return stored;
}

// Tries the password on the message text without changing the entry. It runs on each change of the
// password field, whereas decryptInvitation() runs on accepting, replaces the text and stores it.
bool CDialogInvitation::isPasswordCorrect(const QString &password) const
{
    if (m_Mode != eInvitation)
        qvPrintAssert("m_Mode == eInvitation", __FILE__, __LINE__);
    if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Invitations.size()) {
        qvPrintAssert("m_CurrentIndex < m_Invitations.size()", __FILE__, __LINE__);
        return false;
    }
    const CInvitationEntry *entry = m_Invitations.at(m_CurrentIndex);
    if (!entry) {
        qvPrintAssert("entry", __FILE__, __LINE__);
        return false;
    }
    if (!CInvitationSeal::opens(entry->getMessageText(), password))
        return false;
    QV_LOG_DEBUG << "correct key";
    return true;
}

// The mode has to be set before this call, as the replacement folder and the final check depend on
// it. False means an empty file name or an unreadable file; the fields then keep their earlier
// values.
bool CDialogInvitation::fillFormByPss(QString pss)
{
    if (pss.isEmpty()) {
        qvPrintAssert("!pss.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    std::unique_ptr<CPSSFile> file = m_AccessFiles.read(pss);
    if (!file) {
        QV_LOG_WARNING << "Could not read in pss-file";
        return false;
    }
    // An access file tells who made the space, its name and folder; the date, size and files of
    // an invitation it does not carry, and their rows are left out (setMode).
    m_Ui.lblInvitationFromInfo->setText(file->m_GlobalOwnerName.section(QLatin1Char(':'), 0, 0));
    m_SpaceName = file->m_SpaceName;
    m_Ui.lblSpaceNameInfo->setText(m_SpaceName);
    if (file->m_SpacePath.isEmpty()) {
        file->m_SpacePath = defaultSpaceFolder();
        // Another device's file is not this device's to write.
        if (m_AccessFiles.isOwn(pss))
            m_AccessFiles.save(*file);
    }
    m_SpacePath = file->m_SpacePath;
    if (!m_SpacePath.endsWith(QLatin1Char('/')))
        m_SpacePath += QLatin1Char('/');
    // The file names the folder of the device that wrote it. Where that folder cannot take the
    // space here (it is that device's own space folder on this machine, its parent does not exist
    // here, it is relative, or it is not this user's alone), a rejoin offers this device's folder
    // for new spaces instead.
    QString unusable;
    if (m_Mode == eRejoin
        && (!CSpaceNameValidator::checkNonExistingSpacePath(m_SpacePath + m_SpaceName, unusable, false)
            || !CFolderTrust::examineSpaceRoot(m_SpacePath + m_SpaceName).trusted())) {
        QString own = defaultSpaceFolder();
        if (!own.endsWith(QLatin1Char('/')))
            own += QLatin1Char('/');
        // Only the form's folder changes here, not the one in the file. setDataBySelectedPSS()
        // later finds the two different and writes this one, by then into this device's own copy.
        m_SpacePath = own;
    }
    showPath(m_SpacePath);
    m_Ui.chkBoxMetadata->setChecked(file->m_OnlyMeta);
    m_Ui.chkBoxCurrentVersion->setChecked(file->m_OnlyCurrent);
    m_Ui.lnEditPassword->clear();
    m_Ui.lnEditPassword->setEchoMode(QLineEdit::Password);
    m_Ui.checkBxShowPassword->setChecked(false);
    enableAcceptButtons(QString());
    return true;
}

// Brings the access file in line with the form. Returns true when there was nothing to change or
// the change was saved, and false when the name is empty or the record cannot be made, read or
// saved; the callers then emit no answer.
bool CDialogInvitation::setDataBySelectedPSS()
{
    if (m_PSSFile.isEmpty()) {
        qvPrintAssert("!m_PSSFile.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    // An accepted invitation's access file is written here for the first time; a file to rejoin or
    // recover from must be there.
    const bool firstWrite = m_Mode == eInvitation && !QFileInfo::exists(m_PSSFile);
    std::unique_ptr<CPSSFile> file
        = firstWrite ? m_AccessFiles.newRecord(m_PSSFile) : m_AccessFiles.read(m_PSSFile);
    if (!file)
        return false;
    const QString stored = file->m_SpacePath.isEmpty() ? defaultSpaceFolder() : file->m_SpacePath;
    const bool metadata = m_Ui.chkBoxMetadata->isChecked();
    const bool current = m_Ui.chkBoxCurrentVersion->isChecked();
    // The folders are compared as text: a file naming "/data/Spaces" differs from the form's
    // "/data/Spaces/" and is saved again with the slash.
    const bool pathChanged = !m_SpacePath.isEmpty() && m_SpacePath != stored;
    if (!pathChanged && file->m_OnlyMeta == metadata && file->m_OnlyCurrent == current)
        return true;
    // Without a folder of the user's choice the file keeps the folder it names.
    if (!m_SpacePath.isEmpty())
        file->m_SpacePath = m_SpacePath;
    else if (file->m_SpacePath.isEmpty())
        file->m_SpacePath = stored;
    file->m_OnlyMeta = metadata;
    file->m_OnlyCurrent = current;
    return m_AccessFiles.save(*file);
}

// Ticks the backup box anew, so each recovery starts with the backup on, whatever was chosen the
// last time.
bool CDialogInvitation::recoverSpaceByPSS(const QString &pss)
{
    setMode(eRecover);
    showError(QString(), eDefault);
    m_Ui.chkBoxBackupSpaceFolder->setChecked(true);
    m_PSSFile = pss;
    return fillFormByPss(pss);
}

// m_PSSFile may name another device's file at this point; onRejoinSpace() swaps it for this
// device's copy before the user's choices are written.
bool CDialogInvitation::reenterSpaceByPSS(const QString &pss)
{
    setMode(eRejoin);
    showError(QString(), eDefault);
    m_PSSFile = pss;
    return fillFormByPss(pss);
}

// -- Answers

void CDialogInvitation::onAccept()
{
    if (m_Mode != eInvitation)
        qvPrintAssert("m_Mode == eInvitation", __FILE__, __LINE__);
    // Decrypting comes first because it replaces the text, type and ID of a protected entry, and
    // the steps below read the text and the ID.
    if (!decryptInvitation()) {
        showError(tr("Unable to decrypt Invitation"), eDefault);
        return;
    }
    if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Invitations.size()) {
        qvPrintAssert("m_Invitations.size() > m_CurrentIndex", __FILE__, __LINE__);
        return;
    }
    const CInvitationEntry *entry = m_Invitations.at(m_CurrentIndex);
    if (!entry) {
        qvPrintAssert("invitation", __FILE__, __LINE__);
        return;
    }
    m_PSSFile = CPSSFile::createPssFilePath(
        QV2GlobalData()->getLocalUserName(), entry->getSpaceName(), QDate::currentDate());
    if (!setDataBySelectedPSS()) {
        showError(tr("unable to join this space."), eDefault);
        return;
    }

    // Until release() the smart pointer holds the record, so the early returns below let go of it
    // through the releaser.
    std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> info(new InvitationInfo());
    info->invitationID = entry->getID();
    info->invitationType = INV_TYPE_INVITE;
    info->serverMessageID = entry->getServerMessageID();
    info->invitationText = entry->getMessageText();
    info->globalSpaceID = entry->getGlobalID();
    info->spaceName = m_SpaceName;
    info->spaceFolder = m_SpacePath;
    info->metadataOnly = m_Ui.chkBoxMetadata->isChecked();
    info->currentVersionsOnly = m_Ui.chkBoxCurrentVersion->isChecked();

    CEncryptedXMLReader reader;
    if (reader.loadInUnencryptedXMLByString(entry->getMessageText())) {
        QString url;
        reader.getValue(QV2GlobalData()->cXMLIniTagUrl(), url);
        const QString scheme
            = url.split(QStringLiteral("://"), Qt::KeepEmptyParts, Qt::CaseSensitive).first();
        if (!CTransferUrl2::isSupportedProtocol(scheme)) {
            showError(
                tr("Ihre Quorvex-Version unterstuetzt das Protokoll fuer die neue Einladung noch nicht.\n"
                   "Bitte fuehren Sie ein Update Ihrer Quorvex Software durch!"),
                eDefault);
            return;
        }
    }
    QString error;
    // The same check enabled the button, but a folder of that name may have been made since then,
    // so it is repeated before the hand-over.
    if (!CSpaceNameValidator::checkNonExistingSpacePath(info->spaceFolder + info->spaceName, error, false)) {
        showError(error, eDefault);
        return;
    }
    if (m_SideWindowProfile)
        m_SideWindowProfile->getUserSettings(info->profileValues);
    const QString pssFile = m_PSSFile;
    // Each receiver holds the record once; the dialog drops its own hold after the emission.
    InvitationInfo *record = info.release();
    // The receivers are counted before the emission, because a directly connected slot runs within
    // it and may be done with the record before emit returns.
    record->onEmitting(receivers(SIGNAL(doAccept(InvitationInfo *, QString))));
    emit doAccept(record, pssFile);
    // The record must not be used after this call, nor `entry` after the next one, which deletes
    // it.
    IGuardedEmit::deleteEvent(record);
    deleteSelectedInvitation(true);
}

// Needs no password: the values passed on are kept in the entry beside the message text, so a
// protected invitation can be declined unopened. No access file is written.
void CDialogInvitation::onDecline()
{
    if (m_Mode != eInvitation)
        qvPrintAssert("m_Mode == eInvitation", __FILE__, __LINE__);
    if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Invitations.size()) {
        qvPrintAssert("m_CurrentIndex < m_Invitations.size()", __FILE__, __LINE__);
        return;
    }
    const CInvitationEntry *entry = m_Invitations.at(m_CurrentIndex);
    if (!entry) {
        qvPrintAssert("invitation", __FILE__, __LINE__);
        return;
    }
    std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> info(new InvitationInfo());
    info->invitationID = entry->getID();
    info->inviterName = entry->getInviter();
    info->inviterRegServer = entry->getRegServerName();
    info->spaceName = entry->getSpaceName();
    info->globalSpaceID = entry->getGlobalID();
    InvitationInfo *record = info.release();
    CGuardedHandOver::emitShared(this, &CDialogInvitation::doDecline, record);
    IGuardedEmit::deleteEvent(record);
    deleteSelectedInvitation(false);
}

// Takes the answered entry out of the list in memory and moves on: after a join once the success
// message has stood for a while, after a refusal at once.
void CDialogInvitation::deleteSelectedInvitation(bool successful)
{
    if (m_CurrentIndex < 0 || m_CurrentIndex >= m_Invitations.size()) {
        qvPrintAssert("m_CurrentIndex < m_Invitations.size()", __FILE__, __LINE__);
        return;
    }
    if (!m_Invitations.at(m_CurrentIndex)) {
        qvPrintAssert("current", __FILE__, __LINE__);
        return;
    }
    delete m_Invitations.takeAt(m_CurrentIndex);
    // Steps to the entry before the removed one: removing index 2 of 3 gives qMin(1, 1) = 1,
    // removing index 0 of 3 gives qMin(0, 1) = 0. When no entry is left the result is -1, which
    // the range checks of the other methods turn away.
    m_CurrentIndex = qMin(qMax(m_CurrentIndex - 1, 0), m_Invitations.size() - 1);
    emit doInvitationsCount(m_Invitations.size());
    if (m_SideWindowList)
        m_SideWindowList->setSpaces(m_Invitations, -1);
    if (successful) {
        showError(QStringLiteral("Invitation Succesful"), eGreen);
        // While the message stands, m_CurrentIndex already points to an entry that is not on show
        // yet; a click on accept or decline would answer that one.
        m_Ui.pshBtnInvitationAccept->setEnabled(false);
        m_Ui.pshBtnInvitationDecline->setEnabled(false);
        m_Ui.pshBtnSpacePath->setEnabled(false);
        if (m_Invitations.isEmpty()) {
            QTimer::singleShot(m_ShowNextDelay, this, SLOT(onClose()));
        } else {
            QTimer::singleShot(m_ShowNextDelay, this, SLOT(onShowInvitationEntry()));
            if (m_ShowNextDelay > cShortestShowNextDelay)
                m_ShowNextDelay -= cShowNextDelayStep;
        }
        return;
    }
    if (m_Invitations.isEmpty())
        onClose();
    else
        onShowInvitationEntry(m_CurrentIndex);
}

// The signal's second value is the box negated, so true means that the user does not want the
// backup. If the access file cannot be settled, nothing is emitted and the page stays open.
void CDialogInvitation::onRecoverSpace()
{
    if (m_Mode != eRecover)
        qvPrintAssert("m_Mode == eRecover", __FILE__, __LINE__);
    if (setDataBySelectedPSS()) {
        emit doRecoverSpace(m_PSSFile, !m_Ui.chkBoxBackupSpaceFolder->isChecked());
        onClose();
    }
}

void CDialogInvitation::onRejoinSpace()
{
    if (m_Mode != eRejoin)
        qvPrintAssert("m_Mode == eRejoin", __FILE__, __LINE__);
    // The folder chosen here is this device's: it goes into this device's copy of the file, never
    // into the file of the device it came from.
    const QString copy = m_AccessFiles.ownCopyOf(m_PSSFile);
    if (copy.isEmpty()) {
        showError(tr("The pss file could not be copied."), eDefault);
        return;
    }
    // The switch to the copy has to come before setDataBySelectedPSS(), which reads and writes the
    // file m_PSSFile names; the signal then names the copy too.
    m_PSSFile = copy;
    if (setDataBySelectedPSS()) {
        emit doReenterSpaceByPSS(m_PSSFile, m_SpacePath);
        onClose();
    }
}

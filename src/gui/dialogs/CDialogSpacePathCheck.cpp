#include "gui/dialogs/CDialogSpacePathCheck.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CGuiHelper.h"
#include "dbapi/CSpaceEntry.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/CSpaceNameValidator.h"
#include "gui/dialogs/ISpacePathRepair.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLayout>

CDialogSpacePathCheck::CDialogSpacePathCheck(
    QList<CSpaceEntry *> &spaces, ISpacePathRepair &repair, QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
    , m_Spaces(spaces)
    , m_CurrentSpace(nullptr)
    , m_Repair(repair)
{
    m_Ui.setupUi(this);
    setWindowFlags(windowFlags() ^ Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Space nicht gefunden"));
    // The labels get their widths now: the names are cut to them before the first showing.
    adjustSize();
    layout()->activate();
    if (!connect(m_Ui.pshBtnLinkSpace, SIGNAL(clicked()), this, SLOT(onChoosePath())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.pshBtnDecline, SIGNAL(clicked()), this, SLOT(onSkipSpace())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.pshBtnLeaveSpace, SIGNAL(clicked()), this, SLOT(onLeaveSpace())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}

CDialogSpacePathCheck::~CDialogSpacePathCheck()
{
    // A deletion still running finishes first and calls back no more.
    if (m_Deleting)
        m_Repair.waitForDeletion();
    delete m_CurrentSpace;
}

bool CDialogSpacePathCheck::isDeleting() const
{
    return m_Deleting || m_Repair.isDeleting();
}

int CDialogSpacePathCheck::showDlg()
{
    if (m_Spaces.isEmpty())
        return 0;
    m_CurrentSpace = m_Spaces.takeFirst();
    fillForm(m_CurrentSpace);
    QApplication::setActiveWindow(this);
    raise();
    return exec();
}

void CDialogSpacePathCheck::showName(const QString &name)
{
    m_Ui.lblLinkSpaceText->setText(
        CGuiHelper::clipTextToWidgetWidth(name, m_Ui.lblLinkSpaceText, true, Qt::ElideMiddle));
}

void CDialogSpacePathCheck::fillForm(CSpaceEntry *space)
{
    m_Ui.lblSpaceErrorText->setText(tr("Der Space kann im Dateisystem nicht gefunden werden"));
    if (!space)
        return;
    showName(space->getSpaceName());
    m_Ui.lblLinkSpaceOldText->setText(CGuiHelper::clipTextToWidgetWidth(
        space->getSpaceRoot(), m_Ui.lblLinkSpaceOldText, true, Qt::ElideMiddle));
}

void CDialogSpacePathCheck::nextSpace()
{
    delete m_CurrentSpace;
    m_CurrentSpace = nullptr;
    if (m_Spaces.isEmpty()) {
        hide();
        return;
    }
    m_CurrentSpace = m_Spaces.takeFirst();
    fillForm(m_CurrentSpace);
}

void CDialogSpacePathCheck::onChoosePath()
{
    if (!m_CurrentSpace)
        return;
    QString start;
    QV2GlobalData()->localSpaceDefaultFolder(start, true);
    QString path = CModalPrompt::existingDirectory(
        this, tr("Bitte waehlen Sie den Space aus."), start, QFileDialog::ShowDirsOnly);
    if (path.isEmpty())
        return;
    const QString folderName = QDir(path).dirName();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (!checkSpacePath(path))
        return;
    if (!checkCookie(path, m_CurrentSpace->getGlobalSpaceID())) {
        CModalPrompt::message(QMessageBox::Warning, this, tr("Space"),
            tr("Bitte waehlen Sie den nichtgefundenen Space aus!"), QMessageBox::Ok);
        return;
    }
    if (folderName != m_CurrentSpace->getSpaceName())
        showName(folderName);
    m_CurrentSpace->setSpaceRoot(path);
    m_CurrentSpace->setLocalName(folderName);
    onUpdatePath();
}

bool CDialogSpacePathCheck::checkSpacePath(const QString &path)
{
    QString error;
    if (CSpaceNameValidator::relinkSpacePath(path, error))
        return true;
    CModalPrompt::message(QMessageBox::Warning, nullptr, tr("Ungueltiger Pfad"),
        tr("%1\nBitte waehlen Sie ein anderes Verzeichnis!").arg(error), QMessageBox::Ok);
    return false;
}

bool CDialogSpacePathCheck::checkCookie(const QString &path, const QString &globalSpaceID) const
{
    return m_Repair.holdsSpace(path, globalSpaceID);
}

void CDialogSpacePathCheck::onUpdatePath()
{
    if (!m_CurrentSpace)
        return;
    if (!checkCookie(m_CurrentSpace->getSpaceRoot(), m_CurrentSpace->getGlobalSpaceID())) {
        CModalPrompt::message(QMessageBox::Critical, nullptr, tr("Unterschiedliche Laufwerke"),
            tr("Achtung! Der neue Pfad liegt auf einem anderen Laufwerk als der alte Pfad. Waehlen Sie "
               "Ignorieren "
               "und stelen Sie den Space wieder her."),
            QMessageBox::Ok);
        return;
    }
    m_Repair.relink(
        m_CurrentSpace->getSpaceID(), m_CurrentSpace->getSpaceRoot(), m_CurrentSpace->getLocalName());
    nextSpace();
}

void CDialogSpacePathCheck::onLeaveSpace()
{
    if (!m_CurrentSpace)
        return;
    const quint32 spaceId = m_CurrentSpace->getSpaceID();
    QString globalID;
    QString root;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    spaces->getGlobalIDForSpace(spaceId, globalID);
    spaces->getSpacePathForSpace(spaceId, root);
    // Before the space model is loaded the start-up's own record names the space and its old folder.
    if (globalID.isEmpty())
        globalID = m_CurrentSpace->getGlobalSpaceID();
    if (root.isEmpty())
        root = m_CurrentSpace->getSpaceRoot();
    // Never a deletion without its space: nothing is marked, the user may choose again.
    const bool started = !globalID.isEmpty() && !root.isEmpty()
        && m_Repair.deleteLocally(
            spaceId, m_CurrentSpace->getSpaceName(), globalID, root, [this] { onSpaceDeleteFinished(); });
    if (!started) {
        // A record without its id or folder is ours to blame; a refused start has logged its cause.
        QV_LOG(globalID.isEmpty() || root.isEmpty() ? QtCriticalMsg : QtWarningMsg)
            << "space" << spaceId << "cannot be deleted locally: its record is incomplete or not stored";
        CModalPrompt::message(QMessageBox::Critical, this, tr("Space"),
            tr("Der Space konnte nicht lokal geloescht werden."), QMessageBox::Ok);
        return;
    }
    m_Deleting = true;
    setEnabled(false);
}

void CDialogSpacePathCheck::onSpaceDeleteFinished()
{
    m_Deleting = false;
    setEnabled(true);
    nextSpace();
}

void CDialogSpacePathCheck::onSkipSpace()
{
    setIgnoreSpaceInDB(m_CurrentSpace);
    nextSpace();
}

void CDialogSpacePathCheck::setIgnoreSpaceInDB(CSpaceEntry *space)
{
    if (!space)
        return;
    m_Repair.ignore(space->getSpaceID());
}

void CDialogSpacePathCheck::closeEvent(QCloseEvent *event)
{
    if (isDeleting()) {
        // The space on show is being deleted: it is neither ignored nor left behind half done.
        event->ignore();
        return;
    }
    if (m_CurrentSpace) {
        setIgnoreSpaceInDB(m_CurrentSpace);
        delete m_CurrentSpace;
        m_CurrentSpace = nullptr;
    }
    for (CSpaceEntry *space : qAsConst(m_Spaces))
        setIgnoreSpaceInDB(space);
    event->accept();
}

void CDialogSpacePathCheck::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
    }
}

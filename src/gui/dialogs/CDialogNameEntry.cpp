/*
 * Keeps the steps shared by dialogs that ask for a name: finding the target folder, proposing a
 * free name and enabling OK while the person types. The steps hand their results on through
 * members, so order matters: a derived dialog sets the space and parent ids, which start as 0,
 * then calls readTargetPath(), and only then findFreeName(), which searches the folder read there.
 */
#include "gui/dialogs/CDialogNameEntry.h"

#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/IEntryNameLookup.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QShowEvent>

CDialogNameEntry::CDialogNameEntry(IEntryNameLookup &names, QWidget *parent)
    : QDialog(parent)
    , m_SpaceID(0)
    , m_ParentFID(0)
    , m_TargetKnown(false)
    , m_Names(names)
{
    m_Ui.setupUi(this);
}

CDialogNameEntry::~CDialogNameEntry() = default;

void CDialogNameEntry::connectForm()
{
    // Connections by signature text are resolved at run time, and a mismatch shows only in the
    // returned bool, so each one is checked.
    if (!connect(m_Ui.pshButtonOk, SIGNAL(clicked()), this, SLOT(onAccept())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.pshButtonDecline, SIGNAL(clicked()), this, SLOT(reject())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.lnEditRename, SIGNAL(returnPressed()), this, SLOT(onAccept())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.lnEditRename, SIGNAL(textEdited(QString)), this, SLOT(validateInput(QString))))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    // The characters exactly as the rule lists them, escapes included.
    m_Ui.lnEditRename->setToolTip(
        tr("The name cannot contain the following chars:\n%1").arg(QStringLiteral("<>:\"\\\\/\\|\\*\\?")));
}

void CDialogNameEntry::validateInput(const QString &text)
{
    // Stored before the check because isValidName() takes no argument and has to find the entered
    // text in the dialog.
    m_Name = text;
    m_Ui.pshButtonOk->setEnabled(!m_Name.isEmpty() && isValidName());
}

void CDialogNameEntry::showEvent(QShowEvent *event)
{
    m_Ui.lnEditRename->activateWindow();
    m_Ui.lnEditRename->setFocus(Qt::OtherFocusReason);
    event->ignore();
}

bool CDialogNameEntry::readTargetPath(const char *operation)
{
    CExternalSpaceController::instance()->getSpacePathForSpace(m_SpaceID, m_SpacePath);
    QString path;
    QString name;
    // The checks must not judge the name against the folder of an earlier showing: until this
    // folder is read, no name is taken.
    m_TargetKnown = false;
    m_TargetPath.clear();
    const bool read = qvExceptionGuard(__FUNCTION__, operation, "Unkown exception.", [&] {
        if (!m_Names.entryByID(m_SpaceID, m_ParentFID, path, name)) {
            QV_LOG_WARNING << "can't get file entry by local parentFID" << m_ParentFID;
            return;
        }
        m_TargetPath = CPathOperations::concatPath(path, name, QString(), false, true);
        m_TargetKnown = true;
    });
    // A missing row leaves the lambda by a normal return, so the guard's result alone would not
    // reveal it; the flag is set last, once the path is complete.
    return read && m_TargetKnown;
}

void CDialogNameEntry::restoreProposal()
{
    // Set by hand because setText() does not emit textEdited, so validateInput() will not run and
    // copy the text.
    m_Name = m_ProposedName;
    m_Ui.lnEditRename->setText(m_ProposedName);
    m_Ui.lnEditRename->setSelection(0, m_ProposedName.size());
    m_Ui.lnEditRename->setFocus(Qt::OtherFocusReason);
}

void CDialogNameEntry::centre()
{
    // Over the window it was opened from, not in the middle of the screen.
    CDialogPlacement::placeOverParent(this);
}

bool CDialogNameEntry::findFreeName(QString baseName, QString extension, bool directory)
{
    const QString folder = CPathOperations::makeAbsolutePath(m_SpacePath, m_TargetPath, false);
    QV_LOG_DEBUG << "absolutePath:" << folder;
    bool found = false;
    // Numbering starts at 2, the unnumbered name counting as the first. With base "Plan" and
    // extension ".txt", a taken "Plan.txt" gives "Plan (2).txt", and if that is taken too, "Plan
    // (3).txt". The extension brings its own dot. A name is free only when neither the disk nor
    // the stored entries have it.
    for (int n = 2;; ++n) {
        const QString full = folder + m_Name;
        const bool taken = directory
            ? (m_Names.folderOnDisk(full) || m_Names.storedFolder(m_SpaceID, m_TargetPath, m_Name))
            : (m_Names.fileOnDisk(full) || m_Names.storedFile(m_SpaceID, m_TargetPath, m_Name));
        if (!taken)
            return found;
        m_Name = QStringLiteral("%1 (%2)%3").arg(baseName).arg(n).arg(extension);
        m_ProposedName = m_Name;
        found = true;
    }
}

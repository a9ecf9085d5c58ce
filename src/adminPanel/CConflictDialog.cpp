/*
 * Asks what to do about one clashing file and hands the answer back as the result of the modal
 * call: each button ends the dialog through done() with its own copy code. Before asking,
 * showConflict has getAlternativPath work out the name a new file would get, checking the disk
 * first and then the space's file table through m_Names. The "for all" box is cleared on every
 * showConflict, so resultIsForAll has to be read before the next clash is shown.
 */
#include "adminPanel/CConflictDialog.h"

#include "QV2DataModules/CGuiHelper.h"
#include "adminPanel/CCopyCodes.h"
#include "adminPanel/CDialogLook.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/IEntryNameLookup.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <exception>

// Only a reference to the lookup is kept, so it must outlive the dialog. setupUi creates the
// buttons and therefore comes before the connects; a failed connect raises an assertion, since
// that button would otherwise do nothing.
CConflictDialog::CConflictDialog(IEntryNameLookup &names, QWidget *parent)
    : CDialogBase(parent)
    , m_Names(names)
{
    m_Ui.setupUi(this);
    DialogLook::whiteBackground(this);
    bool connResult
        = connect(m_Ui.pshBtnCopyVersion, &QPushButton::clicked, this, &CConflictDialog::onCreateNewVersion);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_Ui.pshBtnNewFile, &QPushButton::clicked, this, &CConflictDialog::onCreateNewFile);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_Ui.pshBtnSkip, &QPushButton::clicked, this, &CConflictDialog::onSkip);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_Ui.pshBtnDecline, &QPushButton::clicked, this, &CConflictDialog::onCancel);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

CConflictDialog::~CConflictDialog() = default;

void CConflictDialog::onCancel()
{
    // The codes 3 to 6 stay clear of QDialog's Rejected (0) and Accepted (1), so pressing Cancel
    // can be told from closing the window. With such a code done() emits finished(), but neither
    // accepted() nor rejected().
    done(C_ERROR_CANCEL);
}

void CConflictDialog::onSkip()
{
    done(C_ERROR_SKIP);
}

void CConflictDialog::onCreateNewVersion()
{
    done(C_ERROR_NEW_VERSION);
}

void CConflictDialog::onCreateNewFile()
{
    done(C_ERROR_RENAME);
}

int CConflictDialog::showConflict(QString path, int showForAll, quint32 spaceID)
{
    const QFileInfo info(path);
    QString folder = info.absolutePath();
    // absolutePath() ends in a slash only for the root: "/a/b.txt" gives "/a" and needs one added,
    // "/b.txt" gives "/" and must not get a second.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString name = info.fileName();
    const QString alternative = getAlternativPath(spaceID, path);
    // Names and folders come from outside: plain text only.
    for (QLabel *label : {m_Ui.lblReplaceFileText, m_Ui.lblReplacePathText, m_Ui.lblNewVersionFileText,
             m_Ui.lblNewVersionPathText})
        label->setTextFormat(Qt::PlainText);
    // Eliding in the middle keeps both the start of a long name and its extension readable.
    m_Ui.lblReplaceFileText->setText(
        CGuiHelper::clipTextToWidgetWidth(name, m_Ui.lblReplaceFileText, true, Qt::ElideMiddle));
    m_Ui.lblReplacePathText->setText(
        CGuiHelper::clipTextToWidgetWidth(folder, m_Ui.lblReplacePathText, true, Qt::ElideMiddle));
    m_Ui.lblNewVersionFileText->setText(
        CGuiHelper::clipTextToWidgetWidth(alternative, m_Ui.lblNewVersionFileText, true, Qt::ElideMiddle));
    m_Ui.lblNewVersionPathText->setText(
        CGuiHelper::clipTextToWidgetWidth(folder, m_Ui.lblNewVersionPathText, true, Qt::ElideMiddle));
    m_Ui.lblNewVersionText->setText(tr("Es wird eine neue Datei mit folgendem Namen erzeugt."));
    m_Ui.chkBoxForAll->setVisible(showForAll != 0);
    // An earlier answer for all files must not carry over to this clash. When the box is hidden it
    // also stays unchecked, so resultIsForAll gives false.
    m_Ui.chkBoxForAll->setChecked(false);
    return CModalPrompt::exec(this);
}

bool CConflictDialog::resultIsForAll() const
{
    return m_Ui.chkBoxForAll->checkState() == Qt::Checked;
}

QString CConflictDialog::getAlternativPath(quint32 spaceID, QString path)
{
    QString result = QFileInfo(path).fileName();
    QString root;
    // Without the space's root neither the table nor the folder can be searched, so the clashing
    // name itself is returned, as it is when the split below fails.
    if (!CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, root)) {
        QV_LOG_WARNING << "failed to split path ...";
        return result;
    }
    const QString relative = CPathOperations::makeSpaceRelativePath(root, path, false, true);
    QString folder;
    QString base;
    QString extension;
    if (!CPathOperations::splitPath(relative, folder, base, extension, false, true)) {
        QV_LOG_CRITICAL << "failed to split path ...";
        return result;
    }
    // The worker splits by the same rule, so the name shown is the name it copies under.
    CopyNames::split(base + extension, base, extension);
    const QString folderPath = CPathOperations::makeAbsolutePath(root, folder, false);
    // The search starts with the clashing name itself, so a clash that has gone meanwhile gives
    // that name back. With "report.txt" on disk and "report (2).txt" only in the table, the rounds
    // reject both and the third returns "report (3).txt".
    QString candidate = result;
    QString candidatePath = path;
    try {
        // n is unsigned and wraps to 0 after its largest value, which ends the loop.
        for (quint32 n = 2; n != 0; ++n) {
            // Anything at the path (a folder or a link too) takes the name.
            const QFileInfo onDisk(candidatePath);
            // exists() follows links and is false for a dangling one, so isSymLink() is asked as
            // well.
            if (!onDisk.exists() && !onDisk.isSymLink()) {
                // The table is asked only for names that are free on disk; an entry there takes
                // the name even when no such file lies in the folder.
                if (!m_Names.storedFile(spaceID, folder, candidate))
                    return candidate;
            }
            candidate = CopyNames::alternative(base, extension, n);
            candidatePath = folderPath + candidate;
        }
    } catch (abi::__forced_unwind &) {
        // Thread cancellation unwinds the stack as this exception. It must be passed on, because
        // the catch (...) below would swallow it and the runtime would then abort the process.
        throw;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                          << "fileExists" << e->what();
        // These exceptions are thrown as pointers and this handler owns the object, so it is
        // deleted once its text has been logged.
        delete e;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "fileExists" << e.what();
    } catch (int value) {
        QV_LOG_CRITICAL << "Failed to "
                        << "fileExists"
                        << "catched int:" << value;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to "
                        << "fileExists"
                        << "Unkown exception.";
    }
    // Reached after a logged exception or when the numbers have run out; the name is then the last
    // one tried and was not confirmed as free.
    return candidate;
}

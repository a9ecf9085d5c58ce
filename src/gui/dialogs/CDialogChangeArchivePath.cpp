/*
 * Takes the user through one archive maintenance job in a modal dialog. doShowDlg() resets the
 * widgets, fills them for the job and runs the dialog; the Start button then registers the dialog
 * as progress consumer and calls the manager. From there the manager's callbacks drive the text,
 * bar and size field until the finish callback swaps Cancel for Close. Two fields tie the steps
 * together: m_JobType selects texts, buttons and the manager call, while m_Idle, false from Start
 * until finish or error, decides whether leaving has to stop the manager and whether the result is
 * accepted.
 */
#include "gui/dialogs/CDialogChangeArchivePath.h"

#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/IArchiveMaintenance.h"

#include "QV2DataModules/CGuiHelper.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCloseEvent>
#include <QLocale>

namespace {

// These must equal the numbers of IArchiveMaintenance::EJob, because prepare() stores that enum as
// a plain quint32. Their order matters too: range tests such as m_JobType >= cMove split the jobs
// on the archive in place (1 and 2) from those numbered 3 to 7.
const quint32 cCheck = IArchiveMaintenance::eCheckArchive;
const quint32 cCleanUp = 2;
const quint32 cMove = 3;
const quint32 cDelete = 7;

// A move reports several kinds of content through the same callbacks. The handlers use this test
// so that just kind 1 changes the actual archive size; without it the figures of the other kinds
// would overwrite that field.
bool isArchiveFolder(quint32 type)
{
    return IArchiveCacheProgressInfoConsumer::intToType(type) == 1;
}

} // namespace

// The archive is held by reference, so it has to outlive the dialog.
CDialogChangeArchivePath::CDialogChangeArchivePath(IArchiveMaintenance &archive, QWidget *parent)
    : QDialog(parent)
    , m_Archive(archive)
{
    m_Ui.setupUi(this);
    // Lets a style sheet background be painted on this widget.
    m_Ui.bottom->setAttribute(Qt::WA_StyledBackground);
    // Texts with angle brackets are shown literally instead of being parsed as rich text.
    m_Ui.lblInfo->setTextFormat(Qt::PlainText);
    bool connectionResult
        = connect(m_Ui.pshBtnStart, &QPushButton::clicked, this, &CDialogChangeArchivePath::onStart);
    // The && chain skips the remaining connects once one has failed, so a single check at the end
    // covers them all.
    connectionResult = connectionResult
        && connect(m_Ui.pshBtnClose, &QPushButton::clicked, this, &CDialogChangeArchivePath::onClose);
    connectionResult = connectionResult
        && connect(m_Ui.pshBtnCancel, &QPushButton::clicked, this, &CDialogChangeArchivePath::onAbort);
    connectionResult = connectionResult
        && connect(m_Ui.tBtnChangeArchivePath, &QToolButton::clicked, this,
            &CDialogChangeArchivePath::onChangeArchivePath);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    // Puts the widgets into the state before a job; prepare() repeats this for each showing, so
    // one dialog object can serve several jobs in turn.
    resetDlg();
    m_Ui.pshBtnStart->setDefault(true);
    m_Ui.pshBtnStart->setAutoDefault(true);
    setTabOrder(m_Ui.tBtnChangeArchivePath, m_Ui.pshBtnStart);
    setTabOrder(m_Ui.pshBtnStart, m_Ui.pshBtnCancel);
    setTabOrder(m_Ui.pshBtnCancel, m_Ui.pshBtnClose);
    initialize();
}

// Unregisters here as well as in leave(), because closeEvent() accepts the close of an idle job 3
// to 7 without unregistering. The manager must not keep a consumer that no longer exists.
CDialogChangeArchivePath::~CDialogChangeArchivePath()
{
    stopTimer();
    m_Archive.unregisterProgressConsumer(this);
}

// The method is const but callers need a mutable QObject, hence the cast.
QObject *CDialogChangeArchivePath::getIArchiveCacheProgressInfoConsumer() const
{
    return const_cast<CDialogChangeArchivePath *>(this);
}

// Forgets the timer id without killing a timer, so it belongs after resetDlg(), which has already
// stopped it.
void CDialogChangeArchivePath::initialize()
{
    m_TimerId = 0;
    m_Ui.pshBtnStart->setFocus(Qt::OtherFocusReason);
}

// Stops the dots and returns the focus to Start, but keeps job, paths and texts; resetDlg() is the
// full reset.
void CDialogChangeArchivePath::reset()
{
    stopTimer();
    m_Ui.pshBtnStart->setFocus(Qt::OtherFocusReason);
}

// Clears the job and both paths, so it must run before a setup method fills them. Job 0 is no
// valid job: until prepare() sets another, onStart() would end in its invalid parameter branch.
void CDialogChangeArchivePath::resetDlg()
{
    stopTimer();
    // Idle means that leaving needs no stop call to the manager.
    m_Idle = true;
    m_JobType = 0;
    m_SourcePath.clear();
    m_TargetPath.clear();
    m_ArchiveCacheSize = 0;
    m_ActualArchiveSize = 0;
    m_Ui.tBtnChangeArchivePath->hide();
    m_Ui.tBtnChangeArchivePath->setEnabled(false);
    m_Ui.pshBtnStart->show();
    m_Ui.pshBtnStart->setEnabled(true);
    m_Ui.pshBtnClose->hide();
    m_Ui.pshBtnClose->setEnabled(false);
    m_Ui.pshBtnCancel->show();
    m_Ui.pshBtnCancel->setEnabled(true);
    m_Ui.frameInfo->hide();
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.info);
    m_Ui.lblInfo->clear();
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    for (QWidget *widget :
        std::initializer_list<QWidget *> {m_Ui.lblArchivePath, m_Ui.lblArchiveSize, m_Ui.lblActualArchiveSize,
            m_Ui.lnEditArchivePathInfo, m_Ui.lnEditArchiveSizeInfo, m_Ui.lnEditActualArchiveSizeInfo})
        widget->show();
    m_Ui.lnEditArchivePathInfo->clear();
    m_Ui.lnEditArchiveSizeInfo->clear();
    m_Ui.lnEditActualArchiveSizeInfo->clear();
    m_Ui.frameArchivePrgBar->show();
    m_Ui.prgrBarArchivePathChange->setRange(0, 100);
    m_Ui.prgrBarArchivePathChange->reset();
}

// Picks the largest unit that fits and shows two decimals unless the size is a whole multiple of
// it. 1536 gives 1.50 KB, 5242880 gives 5 MB, and the separators follow the locale. The value -1
// stands for no limit.
QString CDialogChangeArchivePath::getDisplayArchiveSize(qint64 size)
{
    if (size == -1)
        return tr("unlimited");
    const QLocale locale;
    const auto text = [&](const char *format, qint64 unit) {
        const double value = double(size) / double(unit);
        return tr(format).arg(locale.toString(value, 'f', size % unit == 0 ? 0 : 2));
    };
    // The limits are one byte below 1 MB and 1 GB: 1048575 is still shown in KB, 1048576 becomes 1
    // MB.
    if (size <= 0xFFFFF)
        return text("%L1 KB", 1024);
    if (size <= 0x3FFFFFFF)
        return text("%L1 MB", 1048576);
    return text("%L1 GB", 1073741824);
}

// Returns the rounded share in percent, so 3 of 8 (37.5) gives 38. The result can exceed 100 when
// actual is larger than total; setBar() limits it.
int CDialogChangeArchivePath::percentage(quint32 total, quint32 actual)
{
    // A job with nothing to do reports a total of 0, which must not become a divisor.
    if (total == 0)
        return 0;
    return qRound(double(actual) / double(total) * 100.0);
}

// The clamp matters because QProgressBar ignores values outside its range: 60 of 50 would be 120
// and leave the bar where it was, whereas now it shows 100.
void CDialogChangeArchivePath::setBar(quint32 total, quint32 actual)
{
    m_Ui.prgrBarArchivePathChange->setValue(qBound(0, percentage(total, actual), 100));
}

// The field receives a text shortened in the middle to fit its width, so it must not be read back
// as a path. The full paths are in m_SourcePath and m_TargetPath.
void CDialogChangeArchivePath::showPath(const QString &path)
{
    m_Ui.lnEditArchivePathInfo->setText(
        CGuiHelper::clipTextToWidgetWidth(path, m_Ui.lnEditArchivePathInfo, true, Qt::ElideMiddle));
    // Moves the view to the start of the path, since setText() leaves the cursor at the end.
    m_Ui.lnEditArchivePathInfo->setCursorPosition(0);
}

// Stores the size as well as showing it; the clean-up progress handler computes its next figure
// from the stored one.
void CDialogChangeArchivePath::setActualSize(qint64 size)
{
    m_ActualArchiveSize = size;
    m_Ui.lnEditActualArchiveSizeInfo->setText(getDisplayArchiveSize(size));
}

// Common part of every job setup: reads path, size limit and current size from the manager, so the
// figures are as of this call. It does not touch m_TargetPath, which resetDlg() has left empty.
void CDialogChangeArchivePath::setupJob(const QString &title)
{
    setWindowTitle(title);
    m_Ui.lblChangeArchivePathHeadline->setText(title);
    m_SourcePath = m_Archive.archivePath();
    m_ArchiveCacheSize = m_Archive.archiveCacheSize();
    // Starts from 0, so the field has a defined value even if the call below does not set one.
    m_ActualArchiveSize = 0;
    m_Archive.archiveSize(m_ActualArchiveSize);
    showPath(m_SourcePath);
    m_Ui.lnEditArchiveSizeInfo->setText(getDisplayArchiveSize(m_ArchiveCacheSize));
    m_Ui.lnEditActualArchiveSizeInfo->setText(getDisplayArchiveSize(m_ActualArchiveSize));
}

void CDialogChangeArchivePath::setupDlgCheckArchive()
{
    setupJob(tr("Check Archive"));
}

void CDialogChangeArchivePath::setupDlgCleanupArchiveCache()
{
    setupJob(tr("Cleanup Archive"));
    m_Ui.txtBrowserArchiveInfo->setPlainText(
        tr("Bereinigen des Archivs auf eingestellte Groesse. Je nach Groesse des "
           "Archives kann der Vorgang laenger dauern!"));
}

// Setup for jobs that need a second folder. Source and target start out equal, a state that
// checkPaths() refuses, so Start stays disabled until onChangeArchivePath() has a different
// target.
void CDialogChangeArchivePath::setupTargetJob(const QString &title)
{
    setupJob(title);
    m_TargetPath = m_SourcePath;
    m_Ui.tBtnChangeArchivePath->show();
    m_Ui.tBtnChangeArchivePath->setEnabled(true);
    m_Ui.pshBtnStart->setEnabled(false);
}

void CDialogChangeArchivePath::setupDlgMoveArchive()
{
    setupTargetJob(tr("Move Archive"));
    m_Ui.txtBrowserArchiveInfo->setPlainText(
        tr("Achtung! Der Vorgang darf nicht unterbrochen werden, es kann sonst zur Beschaedigung des "
           "Archives fuehren. "
           "Schalten Sie den Computer nicht aus! Batteriebetriebenen Geraeten muessen an die Stromversorgung "
           "angeschlossen werden. Je nach Groesse des Archives kann der Vorgang laenger dauern!"));
}

void CDialogChangeArchivePath::setupDlgSafeMoveArchive()
{
    setupTargetJob(tr("Safe Move Archive"));
}

void CDialogChangeArchivePath::setupDlgExportArchive()
{
    setupTargetJob(tr("Export Archive"));
}

void CDialogChangeArchivePath::setupDlgImportArchive()
{
    setupTargetJob(tr("Import Archive"));
}

void CDialogChangeArchivePath::setupDlgDeleteArchive()
{
    setupJob(tr("Delete Archive"));
    m_Ui.pshBtnStart->setEnabled(false);
}

// Resets first and sets the job afterwards, because resetDlg() sets the job back to 0. Returns
// false for a number outside 1 to 7, in which case no setup has run.
bool CDialogChangeArchivePath::prepare(IArchiveMaintenance::EJob jobType)
{
    resetDlg();
    m_JobType = quint32(jobType);
    switch (m_JobType) {
    case 1:
        setupDlgCheckArchive();
        return true;
    case 2:
        setupDlgCleanupArchiveCache();
        return true;
    case 3:
        setupDlgMoveArchive();
        return true;
    case 4:
        setupDlgSafeMoveArchive();
        return true;
    case 5:
        setupDlgExportArchive();
        return true;
    case 6:
        setupDlgImportArchive();
        return true;
    case 7:
        setupDlgDeleteArchive();
        return true;
    default:
        return false;
    }
}

// An unknown job returns 0 without showing anything. That is also the value of QDialog::Rejected,
// so the caller cannot tell the two apart.
int CDialogChangeArchivePath::doShowDlg(IArchiveMaintenance::EJob jobType)
{
    if (!prepare(jobType))
        return 0;
    return exec();
}

// Removes the message of an earlier attempt first, then asks for a folder and enables Start
// according to the result. Jobs 1 and 2 work in place and need no folder.
void CDialogChangeArchivePath::onChangeArchivePath()
{
    m_Ui.frameInfo->hide();
    m_Ui.lblInfo->clear();
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.info);
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    if (m_JobType == cCheck || m_JobType == cCleanUp)
        return;
    if (m_JobType == cMove) {
        const QString chosen
            = selectPath(tr("Bitte waehlen Sie ein Verzeichnis in welchem QV das Archiv ablegen sollte."),
                m_SourcePath, true, false);
        // Cancelling the choice, or picking a folder that selectPath() refuses, drops an earlier
        // target too: the target falls back to the source, and the check below then disables
        // Start.
        m_TargetPath = chosen.isEmpty() ? m_SourcePath : chosen;
        showPath(m_TargetPath);
    }
    m_Ui.pshBtnStart->show();
    // checkPaths() also shows the error when the paths match, so it has to come after the old
    // message was hidden above.
    m_Ui.pshBtnStart->setEnabled(checkPaths());
}

// Returns true when the folders differ. Otherwise it reports the error through displayError(),
// which also brings the folder button back. The members keep their slashes; just the local copies
// are trimmed.
bool CDialogChangeArchivePath::checkPaths()
{
    // Both name folders: "/a/" and "/a" are one place.
    QString source = m_SourcePath;
    QString target = m_TargetPath;
    while (source.endsWith(QLatin1Char('/')))
        source.chop(1);
    while (target.endsWith(QLatin1Char('/')))
        target.chop(1);
    if (source.compare(target, Qt::CaseInsensitive) != 0)
        return true;
    displayError(tr("Source and Target path are identical !"));
    return false;
}

// Returns the chosen folder with a slash at its end, or an empty string if the user cancelled or
// the volume was refused. In the second case a warning has already been shown, so the caller need
// not report it.
QString CDialogChangeArchivePath::selectPath(
    const QString &dlgText, const QString &startDir, bool filesysCheck, bool showFiles)
{
    QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
    if (!showFiles)
        options |= QFileDialog::ShowDirsOnly;
    QString path = CModalPrompt::existingDirectory(this, dlgText, startDir, options);
    QV_LOG_DEBUG << "selected Path" << path;
    // Tested before the slash is cut off: here empty means cancelled, while further down it means
    // that the root folder was chosen.
    if (path.isEmpty())
        return path;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // With the check on, "/" has become empty and is refused with the first warning. The tests run
    // from general to specific: volume recognised, then writable, then removable or fixed, so a
    // read-only volume gets the writable message whatever its type.
    if (filesysCheck) {
        CFSVolumeInformationLinux volume;
        CFSVolumeInformationLinux::_LinuxFSDriveType_ type = CFSVolumeInformationLinux::eDriveUnknown;
        bool writable = false;
        if (path.isEmpty() || !volume.getDriveTypeByPath(path, type, writable)) {
            CModalPrompt::message(QMessageBox::Warning, this, tr("Ungueltiger Pfad"),
                tr("Konnte Pfadtype nicht erkennen. \n Bitte waehlen Sie ein Verzeichnis auf einem "
                   "unterstuetzten Volume!"));
            return QString();
        }
        if (!writable) {
            CModalPrompt::message(QMessageBox::Warning, this, tr("Volume is not writable"),
                tr("Volume is not writable. \n Please choose another volume!"));
            return QString();
        }
        if (type != CFSVolumeInformationLinux::eDriveRemovable
            && type != CFSVolumeInformationLinux::eDriveFixed) {
            CModalPrompt::message(QMessageBox::Warning, this, tr("Ungueltiger Pfad"),
                tr("Nicht unterstuetztes Volume. \n Bitte waehlen Sie ein Verzeichnis auf einem "
                   "unterstuetzten Volume!"));
            return QString();
        }
    }
    // Puts back the slash removed above, so "/data/qv" and "/data/qv/" both come out as
    // "/data/qv/".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Launches the job chosen in prepare(). A true result from the manager means just that the job was
// started; its end arrives later through onArchiveProcessingFinished(). On false the error text
// selected in the switch is shown and the dialog is idle again.
void CDialogChangeArchivePath::onStart()
{
    // Registered before the job starts, so that its first callbacks find a receiver.
    m_Archive.registerProgressConsumer(this);
    // Set before the manager is called; displayError() and onArchiveProcessingFinished() set it
    // back.
    m_Idle = false;
    bool started = false;
    QString error;
    switch (m_JobType) {
    case 1:
        started = m_Archive.checkArchive();
        error = tr("error checking archive");
        break;
    case 2:
        started = m_Archive.cleanUpArchiveCache();
        error = tr("error cleaningUp archive");
        break;
    case 3:
        m_Ui.tBtnChangeArchivePath->show();
        // The target must not change while the move is running. displayError() enables the button
        // again if the start fails.
        m_Ui.tBtnChangeArchivePath->setEnabled(false);
        started = m_Archive.moveArchive(m_SourcePath, m_TargetPath);
        error = tr("error moving archive");
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        // The manager takes these jobs but its worker does not carry them out yet: nothing is
        // started, so nothing can be reported as done.
        error = tr("This job is not available.");
        break;
    default:
        error = tr("error invalid parameter");
        break;
    }
    if (!started) {
        displayError(error);
        return;
    }
    m_Ui.pshBtnStart->hide();
    m_Ui.pshBtnStart->setEnabled(false);
    m_Ui.pshBtnClose->show();
    // Close is visible but disabled during the job; onArchiveProcessingFinished() enables it.
    m_Ui.pshBtnClose->setEnabled(false);
    m_Ui.frameInfo->show();
    m_Ui.lblInfo->setText(tr("preparing"));
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->show();
    // Stops an older timer first. Overwriting its id would leave it running with no way to kill
    // it.
    stopTimer();
    m_TimerId = startTimer(cProgressTimerInterval);
}

// Animates the dots while no percentage is known. Other timers of the dialog are ignored.
void CDialogChangeArchivePath::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_TimerId)
        DepotDialog::advanceProgressDots(m_Ui.lblInfoProgress);
}

// An id of 0 means no timer, so repeated calls do nothing.
void CDialogChangeArchivePath::stopTimer()
{
    if (m_TimerId != 0)
        killTimer(m_TimerId);
    m_TimerId = 0;
}

// Ends the current attempt: the dialog becomes idle, so leaving it no longer asks the manager to
// stop. Start is not touched here, which after a failed start leaves it visible and usable for
// another try.
void CDialogChangeArchivePath::displayError(const QString &text)
{
    m_Idle = true;
    stopTimer();
    if (m_JobType == cCheck || m_JobType == cCleanUp || m_JobType == cDelete) {
        m_Ui.tBtnChangeArchivePath->hide();
        m_Ui.tBtnChangeArchivePath->setEnabled(false);
    } else if (m_JobType >= cMove && m_JobType < cDelete) {
        // Jobs 3 to 6 have a target folder, so the user can pick another one after the error.
        m_Ui.tBtnChangeArchivePath->show();
        m_Ui.tBtnChangeArchivePath->setEnabled(true);
    }
    m_Ui.frameInfo->show();
    m_Ui.lblInfo->setText(text);
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.error);
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    m_Ui.prgrBarArchivePathChange->reset();
    m_Ui.pshBtnClose->hide();
    m_Ui.pshBtnClose->setEnabled(false);
    m_Ui.pshBtnCancel->show();
    m_Ui.pshBtnCancel->setEnabled(true);
}

// Shared way out for Cancel and Close. A running job is stopped before the dialog unregisters, and
// the result tells the caller which case it was: accepted when idle, rejected when a job was
// broken off.
void CDialogChangeArchivePath::leave()
{
    stopTimer();
    if (!m_Idle)
        m_Archive.stopArchiveProcessing(true);
    m_Archive.unregisterProgressConsumer(this);
    if (m_Idle)
        accept();
    else
        reject();
}

void CDialogChangeArchivePath::onAbort()
{
    leave();
}

void CDialogChangeArchivePath::onClose()
{
    leave();
}

// Handles closing through the window itself. QDialog::closeEvent() is not called, so the result
// that exec() returns has to be set here by hand.
void CDialogChangeArchivePath::closeEvent(QCloseEvent *event)
{
    stopTimer();
    if (m_JobType >= cMove && m_JobType <= cDelete) {
        if (!m_Idle) {
            // A move may not be cut off halfway.
            event->ignore();
            return;
        }
        setResult(QDialog::Accepted);
        event->accept();
        return;
    }
    // Jobs 1 and 2 may be broken off, with the same stop, unregister and result rules as in
    // leave().
    if (!m_Idle)
        m_Archive.stopArchiveProcessing(true);
    m_Archive.unregisterProgressConsumer(this);
    setResult(m_Idle ? QDialog::Accepted : QDialog::Rejected);
    event->accept();
}

// The path is clipped again here because prepare() set it before the dialog was shown, when the
// field may have had another width. The target is preferred once there is one.
void CDialogChangeArchivePath::showEvent(QShowEvent *event)
{
    activateWindow();
    m_Ui.pshBtnStart->setFocus(Qt::OtherFocusReason);
    showPath(m_TargetPath.isEmpty() ? m_SourcePath : m_TargetPath);
    QDialog::showEvent(event);
}

// First callback of a job: ends the dots that onStart() began and names the job.
void CDialogChangeArchivePath::onArchiveProcessingStarted()
{
    // Indexed by m_JobType. Jobs count from 1, so entry 0 is a filler that the range test below
    // keeps from being used; a new job needs an entry here and in the table of
    // onArchiveProcessingFinished().
    static const char *const texts[] = {nullptr, "start checking archive ...",
        "start cleaning up archive ...", "start moving archive ...", "start safe moving archive ...",
        "start exporting archive ...", "start importing archive ...", "start deleting archive ..."};
    stopTimer();
    m_Ui.prgrBarArchivePathChange->reset();
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->show();
    if (m_JobType < 1 || m_JobType > 7)
        return;
    m_Ui.lblInfo->setText(tr(texts[m_JobType]));
    // From the move upwards the job must run to its end. Cancel is disabled here, Close already
    // is, and closeEvent() refuses the window's own close.
    if (m_JobType >= cMove) {
        m_Ui.pshBtnCancel->show();
        m_Ui.pshBtnCancel->setEnabled(false);
    }
}

// Marks the whole job as done. Setting m_Idle makes leave() and closeEvent() return accepted
// without stopping the manager, and Close replaces Cancel as the way out.
void CDialogChangeArchivePath::onArchiveProcessingFinished()
{
    static const char *const texts[] = {nullptr, "finished checking archive.",
        "finished cleaning up archive.", "finished moving archive.", "finished safe moving archive.",
        "finished exporting archive.", "finished importing archive.", "finished deleting archive."};
    stopTimer();
    m_Idle = true;
    m_Ui.prgrBarArchivePathChange->setValue(100);
    m_Ui.frameInfo->show();
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.ok);
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    if (m_JobType >= 1 && m_JobType <= 7)
        m_Ui.lblInfo->setText(tr(texts[m_JobType]));
    m_Ui.pshBtnCancel->hide();
    m_Ui.pshBtnCancel->setEnabled(false);
    m_Ui.pshBtnClose->show();
    m_Ui.pshBtnClose->setEnabled(true);
}

void CDialogChangeArchivePath::onCheckArchiveStarted()
{
    m_Ui.lblInfo->setText(tr("checking archive ..."));
    m_Ui.prgrBarArchivePathChange->reset();
    QV_LOG_DEBUG;
}

// Ends one phase, not the job: m_Idle stays false and Close disabled until
// onArchiveProcessingFinished(). The same holds for the other phase handlers below.
void CDialogChangeArchivePath::onCheckArchiveFinished()
{
    m_Ui.lblInfo->setText(tr("checking archive finished."));
    m_Ui.prgrBarArchivePathChange->setValue(100);
    QV_LOG_DEBUG;
}

void CDialogChangeArchivePath::onCleanUpFragmentsStarted()
{
    m_Ui.lblInfo->setText(tr("cleaning up fragments ..."));
    m_Ui.prgrBarArchivePathChange->reset();
    QV_LOG_DEBUG;
}

void CDialogChangeArchivePath::onCleanUpFragmentsFinished()
{
    m_Ui.lblInfo->setText(tr("cleaning up fragments finished."));
    m_Ui.prgrBarArchivePathChange->setValue(100);
    QV_LOG_DEBUG;
}

// The byte count is left unused, since checking does not change the archive size.
void CDialogChangeArchivePath::onCheckArchiveProgress(quint32 total, quint32 actual, qint64)
{
    setBar(total, actual);
}

// Replaces the size read in setupJob() by the manager's figure, from which the progress handler
// then counts down.
void CDialogChangeArchivePath::onCleanUpArchiveCacheStarted(qint64 archiveSize)
{
    m_Ui.lblInfo->setText(tr("cleaning up archive ..."));
    setActualSize(archiveSize);
    m_Ui.prgrBarArchivePathChange->reset();
    QV_LOG_DEBUG << "ArchiveSize:" << archiveSize;
}

// Sets the size reported at the end, whatever the countdown had reached.
void CDialogChangeArchivePath::onCleanUpArchiveCacheFinished(qint64 archiveSize)
{
    m_Ui.lblInfo->setText(tr("cleaning up archive finished."));
    setActualSize(archiveSize);
    m_Ui.prgrBarArchivePathChange->setValue(100);
    QV_LOG_DEBUG << "ArchiveSize:" << archiveSize;
}

// Subtracts from the stored size, which setActualSize() then updates, so bytes counts as the
// amount since the last call. Starting at 1000, calls with 200 and 300 show 800 and then 500.
void CDialogChangeArchivePath::onCleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes)
{
    setBar(total, actual);
    setActualSize(m_ActualArchiveSize - bytes);
}

// A scan reports no total, so the dots run in place of the bar until onScanArchiveFinished() or
// onMoveArchiveStarted() stops them.
void CDialogChangeArchivePath::onScanArchiveStarted(quint32 type)
{
    m_Ui.frameInfo->show();
    m_Ui.lblInfo->setText(tr("scanning archive (%1)").arg(intToString(type)));
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->show();
    stopTimer();
    m_TimerId = startTimer(cProgressTimerInterval);
}

void CDialogChangeArchivePath::onScanArchiveFinished(quint32)
{
    stopTimer();
    m_Ui.frameInfo->show();
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.ok);
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
}

// Called with the kind of content being moved; the bar starts again from empty for it, so it shows
// the progress of that kind and not of the whole move.
void CDialogChangeArchivePath::onMoveArchiveStarted(quint32 type, qint64 size)
{
    stopTimer();
    m_Ui.frameInfo->show();
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.ok);
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    m_Ui.lblInfo->setText(tr("moving (%1) ...").arg(intToString(type)));
    if (isArchiveFolder(type))
        setActualSize(size);
    m_Ui.prgrBarArchivePathChange->reset();
}

void CDialogChangeArchivePath::onMoveArchiveFinished(quint32 type, qint64 size)
{
    m_Ui.lblInfo->setText(tr("moving (%1) finished.").arg(intToString(type)));
    if (isArchiveFolder(type))
        setActualSize(size);
    m_Ui.prgrBarArchivePathChange->setValue(100);
}

// Unlike in the clean-up, bytes is taken as the size itself and not as a difference: a call with
// 300 shows 300, whatever was shown before.
void CDialogChangeArchivePath::onMoveArchiveProgress(
    quint32 type, quint32 total, quint32 actual, qint64 bytes)
{
    setBar(total, actual);
    if (isArchiveFolder(type))
        setActualSize(bytes);
}

// Defines the started, finished and progress handlers for one job name by pasting it into the
// method names, so Name has to match the declarations in the class. These handlers write to the
// log and leave bar, texts and size field as they are.
#define QV_ARCHIVE_JOB_LOG_ONLY(Name)                                                                        \
    void CDialogChangeArchivePath::on##Name##Started(quint32, qint64 size)                                   \
    {                                                                                                        \
        QV_LOG_DEBUG << "Size:" << size;                                                                     \
    }                                                                                                        \
    void CDialogChangeArchivePath::on##Name##Finished(quint32, qint64 size)                                  \
    {                                                                                                        \
        QV_LOG_DEBUG << "Size:" << size;                                                                     \
    }                                                                                                        \
    void CDialogChangeArchivePath::on##Name##Progress(quint32, quint32 total, quint32 actual, qint64 bytes)  \
    {                                                                                                        \
        QV_LOG_DEBUG << "Total:" << total << "Actual:" << actual << "Bytes:" << bytes;                       \
    }
QV_ARCHIVE_JOB_LOG_ONLY(SafeMoveArchive)
QV_ARCHIVE_JOB_LOG_ONLY(ExportArchive)
QV_ARCHIVE_JOB_LOG_ONLY(ImportArchive)
QV_ARCHIVE_JOB_LOG_ONLY(DeleteArchive)
#undef QV_ARCHIVE_JOB_LOG_ONLY

// The controller's connections: the models, the event generator, the GUI event buffer, the tray and
// the main window, and the two the start-up adds once the core is wired. Every one is asserted: a
// refused connection logs "connectRes" with this file and line and stops the start.
#include "CMainController.h"

#include "CGUIFileEventBuffer.h"
#include "CGenerateEvent.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CSpaceController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "core/CCore.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#define QV_MC_CONNECT(sender, signal, receiver, member)                                                      \
    assertConnected(bool(QObject::connect((sender), (signal), (receiver), (member))), __FILE__, __LINE__)
#define QV_MC_CONNECT_TYPED(sender, signal, receiver, member, type)                                          \
    assertConnected(bool(QObject::connect((sender), (signal), (receiver), (member), (type))), __FILE__, __LINE__)

void CMainController::connectModels()
{
    CFileModelController *files = m_FileModelController;
    CVersionModelController *versions = m_VersionModelController;
    if (!files || !versions)
        return;

    QV_MC_CONNECT(versions, &CVersionModelController::doSelectedVForSolveConflict, this,
        &CMainController::onSelectedVForSolveConflict);
    QV_MC_CONNECT(versions, &CVersionModelController::doSelectedVForCurrent, this, &CMainController::onSelectedVForCurrent);
    QV_MC_CONNECT(versions, &CVersionModelController::doSelectedVForDelete, this, &CMainController::onSelectedVForDelete);

    QV_MC_CONNECT(files, &CFileModelController::doDeleteTrashFiles, this, &CMainController::onEmptyTrashFiles);
    QV_MC_CONNECT(files, &CFileModelController::doAddComment, this, &CMainController::onAddComment);
    QV_MC_CONNECT(files, &CFileModelController::doMoveFileInternal, this, &CMainController::onMoveFileInternal);
    QV_MC_CONNECT(files, &CFileModelController::doDeleteFile, this, &CMainController::onDeleteFile);
    QV_MC_CONNECT(files, &CFileModelController::doDeleteFileLocally, this, &CMainController::onDeleteFileLocally);
    QV_MC_CONNECT(files, &CFileModelController::doDeleteFileFinally, this, &CMainController::onDeleteFileFinally);
    QV_MC_CONNECT(files, &CFileModelController::doMoveFolderInternal, this, &CMainController::onMoveFolderInternal);
    QV_MC_CONNECT(files, &CFileModelController::doDeleteFolder, this, &CMainController::onDeleteFolder);
    QV_MC_CONNECT(files, &CFileModelController::doUnDeleteFile, this, &CMainController::onUnDeleteFile);
    QV_MC_CONNECT(files, &CFileModelController::doRenameDirectory, this, &CMainController::onRenameDirectory);
    QV_MC_CONNECT(files, &CFileModelController::doRenameFile, this, &CMainController::onRenameFile);
    QV_MC_CONNECT(files, &CFileModelController::doCreateNewDirectory, this, &CMainController::onCreateNewDirectory);

    QV_MC_CONNECT(this, &CMainController::doDeleteSelectedSpace, files, &CFileModelController::onDeleteSelectedSpace);
    QV_MC_CONNECT(this, &CMainController::doLeaveSelectedSpace, files, &CFileModelController::onLeaveSelected);
    QV_MC_CONNECT(this, &CMainController::doDeleteSelectedSpaceLocaly, files,
        &CFileModelController::onDeleteSelectedSpaceLocaly);
    QV_MC_CONNECT(this, &CMainController::doChangeTreeViewBackground, files, &CFileModelController::doChangeBackground);
    QV_MC_CONNECT(this, &CMainController::doRenameSelected, files, &CFileModelController::onRenameSelected);
}

void CMainController::connectEventGenerator()
{
    CGenerateEvent *generator = m_EventGenerator;
    if (!generator || !m_FileModelController)
        return;
    CFileModelController *files = m_FileModelController;
    QV_MC_CONNECT(files, &CFileModelController::doRecoverFileFromTrash, generator, &CGenerateEvent::onRecoverFileFromTrash);
    QV_MC_CONNECT(files, &CFileModelController::doRecoverFilesFromTrash, generator,
        &CGenerateEvent::onRecoverFilesFromTrash);

    QV_MC_CONNECT(this, &CMainController::doGenerateRenameFile, generator, &CGenerateEvent::onRenameFile);
    QV_MC_CONNECT(this, &CMainController::doGenerateRenameDirectory, generator, &CGenerateEvent::onRenameDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateCreateNewDirectory, generator, &CGenerateEvent::onCreateNewDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateMoveFile, generator, &CGenerateEvent::onMoveFile);
    QV_MC_CONNECT(this, &CMainController::doGenerateMoveDirectory, generator, &CGenerateEvent::onMoveDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateTrashFile, generator, &CGenerateEvent::onTrashFile);
    QV_MC_CONNECT(this, &CMainController::doGenerateTrashDirectory, generator, &CGenerateEvent::onTrashDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateDeleteFileLocally, generator, &CGenerateEvent::onDeleteFileLocally);
    QV_MC_CONNECT(this, &CMainController::doGenerateDeleteFile, generator, &CGenerateEvent::onDeleteFile);
    QV_MC_CONNECT(this, &CMainController::doGenerateUntrashFile, generator, &CGenerateEvent::onUntrashFile);
    // The list is a reference: the call must run inside the emission.
    QV_MC_CONNECT_TYPED(this, &CMainController::doGenerateDeleteTrash, generator, &CGenerateEvent::onDeleteTrash,
        Qt::DirectConnection);
    QV_MC_CONNECT(this, &CMainController::doGenerateVersionMakeCurrent, generator, &CGenerateEvent::onVersionMakeCurrent);
    QV_MC_CONNECT(this, &CMainController::doGenerateDeleteVersion, generator, &CGenerateEvent::onDeleteVersion);
    QV_MC_CONNECT(this, &CMainController::doResolveConflict, generator, &CGenerateEvent::onResolveConflict);
    QV_MC_CONNECT(this, &CMainController::doIgnoreConflict, generator, &CGenerateEvent::onIgnoreConflict);
}

void CMainController::connectGuiEventBuffer()
{
    CGUIFileEventBuffer *buffer = m_GuiEventBuffer;
    if (!buffer)
        return;
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doConflictDetected, this, &CMainController::onConflictDetected);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doNameCollisionDetected, this, &CMainController::onNameCollisionDetected);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doProcessGUIEvents, this, &CMainController::onProcessGUIEvents);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doSetTransferProgress, this, &CMainController::doSetTransferProgress);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doTransferMessage, this, &CMainController::doTransferMessage);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doShowInBrowser, this, &CMainController::onShowInBrowser);

    QV_MC_CONNECT(this, &CMainController::doUpdateEventOutProgress, buffer, &CGUIFileEventBuffer::onEventOutStartedTotally);
    QV_MC_CONNECT(this, &CMainController::doUpdateEventInProgress, buffer, &CGUIFileEventBuffer::onEventInStartedTotally);
    QV_MC_CONNECT(this, &CMainController::doEventInFinished, buffer, &CGUIFileEventBuffer::onEventInFinished);
    QV_MC_CONNECT(this, &CMainController::doEventOutStarted, buffer, &CGUIFileEventBuffer::onEventOutStarted);
    QV_MC_CONNECT(this, &CMainController::doMessageCountChanged, buffer, &CGUIFileEventBuffer::onNewMessageCount);
    QV_MC_CONNECT(this, &CMainController::doRWTransferCounts, buffer, &CGUIFileEventBuffer::onRWTransferCounts);
}

void CMainController::connectTray()
{
    if (!m_Tray)
        return;
    QV_MC_CONNECT(m_Tray, &CAnimatedTray::doChangeTreeViewBackground, this, &CMainController::doChangeTreeViewBackground);
    QV_MC_CONNECT(m_Tray, &CAnimatedTray::doChangeStatusbarText, this, &CMainController::doChangeStatusbarText);
    QV_MC_CONNECT(m_Tray, &CAnimatedTray::doShowMainWindow, this, &CMainController::showMainWindow);
}

void CMainController::connectMainWindow()
{
    CMainFormBase *form = m_Form;
    if (m_SpaceController)
        form->setSpaceModel(m_SpaceController->getModel());
    QV_MC_CONNECT(this, &CMainController::doChangeStatusbarText, form, [form](QString text) { form->setStatusText(text); });
}

void CMainController::connectCore(QObject *core)
{
    auto *theCore = qobject_cast<CCore *>(core);
    QV_THROW_ASSERT(theCore);
    // A question with answers: the core's emit returns after the dialog, in the same thread.
    QV_MC_CONNECT_TYPED(theCore, &CCore::doGetLeaveSettings, this, &CMainController::onGetLeaveSettings,
        Qt::DirectConnection);
    // Queued after the core's own queued handling of the same requests, so this runs after it.
    CFileModelController *files = m_FileModelController;
    if (!files)
        return;
    QV_MC_CONNECT_TYPED(files, &CFileModelController::doLeaveSpace, this, &CMainController::onSpaceRequestHandled,
        Qt::QueuedConnection);
    QV_MC_CONNECT_TYPED(files, &CFileModelController::doDeleteSpace, this, &CMainController::onSpaceRequestHandled,
        Qt::QueuedConnection);
    QV_MC_CONNECT_TYPED(files, &CFileModelController::doDeleteSpaceLocaly, this,
        &CMainController::onSpaceRequestHandled, Qt::QueuedConnection);
}

void CMainController::onSpaceRequestHandled()
{
    if (m_LastSpaceID == 0 && m_FileModelController)
        m_FileModelController->onSetSelectionInView();
}

// ---- What the controller asks of the window directly --------------------------------------------

QList<QAction *> CMainController::windowTrayActions() const
{
    return QList<QAction *>();
}

void CMainController::windowWriteSettings()
{
}

void CMainController::windowSetAboutToBeClosed()
{
}

void CMainController::windowChangeViewOption(int page, int firstWidget)
{
    QV_LOG_DEBUG << "side page order:" << page << firstWidget;
}

bool CMainController::windowInvitationsInProgress() const
{
    return false;
}

QModelIndexList CMainController::windowSelectedMembers(bool mainWindow) const
{
    Q_UNUSED(mainWindow)
    return QModelIndexList();
}

bool CMainController::windowSelectedMemberDetails(QString &userName, QString &spaceName) const
{
    Q_UNUSED(userName)
    Q_UNUSED(spaceName)
    return false;
}

// Requests of the main window and the supervisor that the core hands on to the GUI models.
#include "CCore.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "spaceFacts/CSpaceController.h"
#include "QV2DataModules/CVersionModelController.h"

namespace {

// The files tree's copy and paste are its control-C and control-V.
const int cTreeKeyCopy = 67;
const int cTreeKeyPaste = 86;

} // namespace

void CCore::onReactiveDelaySyncSpaceGUI(quint32 spaceID)
{
    m_SpaceController->setSpaceState(spaceID, 0);
}

void CCore::onMessageDeleteAll()
{
    m_HistoryModelController->clear();
}

void CCore::onMessageMarkAllAsRead()
{
    m_HistoryModelController->setAllItemsAsRead();
}

void CCore::onMessageDeleteSelected(QList<quint32> rows)
{
    m_HistoryModelController->deleteItemsByRow(rows);
}

void CCore::onMessageSearchMsgTxt()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_MSGTXT);
}

void CCore::onMessageSearchSpace()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_SPACE);
}

void CCore::onMessageSearchUser()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_USER);
}

void CCore::onMessageSearchAll()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_ALL);
}

void CCore::onMessageSearchDownload()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_DOWNLOAD);
}

void CCore::onMessageSearchUpload()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_UPLOAD);
}

void CCore::onMessageSearchError()
{
    m_HistoryModelController->setActualProxy(CHistoryModelController::PROXY_ERROR);
}

void CCore::onResetTransferMessage()
{
    m_HistoryModelController->resetError();
}

void CCore::onFileSelectedInTreeView(quint32 iFileID, quint32 iSpaceID, quint32 iParentFolderID)
{
    Q_UNUSED(iParentFolderID);
    m_VersionModelController->getVersionsForFile(iFileID, iSpaceID);
}

void CCore::onPasteFileFolder()
{
    bool handled = false;
    m_FileModelController->onTreeViewKeyPressEvent(cTreeKeyPaste, Qt::ControlModifier, handled);
}

void CCore::onCopyFileFolder()
{
    bool handled = false;
    m_FileModelController->onTreeViewKeyPressEvent(cTreeKeyCopy, Qt::ControlModifier, handled);
}

void CCore::onCorrectRestoreID(quint32 spaceID, quint64 restoreID)
{
    m_SpaceController->setRestoreID(spaceID, restoreID);
    emit doAbortTransfers();
}

void CCore::onFileEventDelayed(
    quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error)
{
    // The space shows the delay before the user reads the notice.
    m_SpaceController->setSpaceError(spaceID, 6);
    emit doFileEventDelayed(spaceID, eventType, path, name, error);
}

void CCore::onDeleteUser()
{
    // Nothing to do: removing members goes through kicking.
}

void CCore::onFileDeleteLocally()
{
    // Nothing to do: local deletions reach the space through the file system.
}

// Requests of the main window and the supervisor that the core hands on to the GUI models.
#include "CCore.h"

#include "QV2Interfaces/ICoreViews.h"
#include "spaceFacts/CSpaceController.h"

void CCore::onReactiveDelaySyncSpaceGUI(quint32 spaceID)
{
    m_SpaceController->setSpaceState(spaceID, 0);
}

void CCore::onMessageDeleteAll()
{
    m_Views->historyClear();
}

void CCore::onMessageMarkAllAsRead()
{
    m_Views->historyMarkAllRead();
}

void CCore::onMessageDeleteSelected(QList<quint32> rows)
{
    m_Views->historyDeleteRows(rows);
}

void CCore::onMessageSearchMsgTxt()
{
    m_Views->historyShow(ICoreViews::eHistoryMessageText);
}

void CCore::onMessageSearchSpace()
{
    m_Views->historyShow(ICoreViews::eHistorySpace);
}

void CCore::onMessageSearchUser()
{
    m_Views->historyShow(ICoreViews::eHistoryUser);
}

void CCore::onMessageSearchAll()
{
    m_Views->historyShow(ICoreViews::eHistoryAll);
}

void CCore::onMessageSearchDownload()
{
    m_Views->historyShow(ICoreViews::eHistoryDownload);
}

void CCore::onMessageSearchUpload()
{
    m_Views->historyShow(ICoreViews::eHistoryUpload);
}

void CCore::onMessageSearchError()
{
    m_Views->historyShow(ICoreViews::eHistoryError);
}

void CCore::onResetTransferMessage()
{
    m_Views->historyResetError();
}

void CCore::onFileSelectedInTreeView(quint32 iFileID, quint32 iSpaceID, quint32 iParentFolderID)
{
    Q_UNUSED(iParentFolderID);
    m_Views->versionsShowFile(iFileID, iSpaceID);
}

void CCore::onPasteFileFolder()
{
    m_Views->filesPaste();
}

void CCore::onCopyFileFolder()
{
    m_Views->filesCopy();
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

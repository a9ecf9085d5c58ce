/*
 * Runs the GUI side of copying outside files into a space. The controller gives each request a new
 * number and a unit, which joins a worker, its thread and the dialogs by signals. Clash questions
 * are answered by editing the waiting worker's own list in place and then waking it. The end of
 * the thread travels through the unit to the controller, which drops the unit from its table and
 * leaves its deletion to the event loop.
 */
#include "app/CControllerFileCopy.h"

#include "adminPanel/CConflictDialog.h"
#include "adminPanel/CCopyDialog.h"
#include "app/CCopyImpl.h"
#include "app/CEntryNameLookup.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFileInfo>

CCopyUnit::CCopyUnit(QWidget *parent)
    : QObject(nullptr)
    , m_Thread(nullptr)
    , m_CopyImpl(nullptr)
    , m_CopyDialog(nullptr)
    , m_ConflictDialog(nullptr)
    , m_ID(0)
    , m_Parent(parent)
    , m_Finished(false)
    , m_InConflicts(false)
    , m_EndPending(false)
{
}

CCopyUnit::~CCopyUnit()
{
    // Signals are cut first, so that no slot runs on a half-destroyed unit. The stop request comes
    // before the thread is deleted to keep the wait short, and the worker goes after the thread
    // because the thread runs its code.
    disconnect();
    if (m_CopyImpl)
        disconnect(m_CopyImpl, nullptr, this, nullptr);
    if (m_Thread)
        disconnect(m_Thread, nullptr, this, nullptr);
    delete m_CopyDialog;
    m_CopyDialog = nullptr;
    if (m_CopyImpl)
        m_CopyImpl->requestStop();
    // Ended by now in the normal course; otherwise the thread's destructor waits for its end.
    delete m_Thread;
    m_Thread = nullptr;
    delete m_CopyImpl;
    m_CopyImpl = nullptr;
    // The dialog was given a reference to *m_ConflictNames, which is freed only after this body,
    // so the reference stays valid to the dialog's end.
    delete m_ConflictDialog;
    m_ConflictDialog = nullptr;
}

void CCopyUnit::copyFiles(quint32 id, QList<QString> paths, quint32 spaceID, QString sourcePath,
    QString targetPath, QString spaceRoot)
{
    m_ID = id;
    m_CopyImpl = new CCopyImpl();
    m_CopyImpl->init(paths, spaceID, sourcePath, targetPath, spaceRoot);
    m_Thread = new CCopyThread();
    bool connResult = connect(m_Thread, &CBasicThread::threadFinished, this, &CCopyUnit::onCopyFinished);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    // The worker emits from the copy thread while this unit lives in the thread that made it, so
    // the default connection queues the call.
    connResult = connect(m_CopyImpl, &CCopyImpl::doConflicts, this, &CCopyUnit::onConflicts);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_CopyDialog = new CCopyDialog(m_Parent);
    connResult = connect(m_CopyImpl, &CCopyImpl::doCopy, m_CopyDialog, &CCopyDialog::onCopy);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_CopyDialog, &CCopyDialog::doCancel, this, &CCopyUnit::onTermination);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_CopyDialog->setVisible(true);
    // Connections are made before the start so that an early signal is not lost. If the start
    // fails, the end is reported by hand, or the controller would keep the unit in its table.
    if (!m_Thread->startThread(m_CopyImpl, QThread::InheritPriority)) {
        QV_LOG_CRITICAL << "could not start the copy thread";
        onCopyFinished();
    }
}

void CCopyUnit::onCopyFinished()
{
    if (m_CopyDialog)
        m_CopyDialog->setVisible(false);
    if (m_InConflicts) {
        m_EndPending = true;
        return;
    }
    // Once per unit, however the thread ended.
    if (m_Finished)
        return;
    m_Finished = true;
    emit doCopyFinished(m_ID);
}

void CCopyUnit::onTermination()
{
    if (m_CopyDialog)
        m_CopyDialog->setVisible(false);
    if (!m_Thread || !m_CopyImpl)
        return;
    // The worker also stops inside a long file, between two blocks, and removes what it wrote
    // of it; the thread is never cut off. Its end arrives as threadFinished.
    m_CopyImpl->requestStop();
    m_Thread->exitThread(0, 1000, false);
}

void CCopyUnit::onConflicts(QHash<QString, qint32> *ioFileList, QString targetPath, quint32 spaceID)
{
    m_InConflicts = true;
    if (!m_ConflictDialog) {
        m_ConflictNames = std::make_unique<CEntryNameLookup>(m_DataBaseName);
        m_ConflictDialog = new CConflictDialog(*m_ConflictNames, m_Parent);
    }
    if (ioFileList && m_CopyImpl) {
        // Entries are removed from the list inside the loop; walking a copy keeps the iterators
        // valid.
        const TCopyList snapshot = *ioFileList;
        // Zero means that the next clash must be asked about. With clashes a, b and c, a skip
        // marked for all stays in force and drops b and c unasked; without the mark it returns to
        // 0 and b is asked.
        qint32 answer = 0;
        for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
            if (it.value() != C_ERROR_CONFLICT)
                continue;
            const QString target = targetPath + it.key();
            if (answer == 0) {
                // A folder in the target's place is never offered for replacing.
                if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
                    continue;
                answer = m_ConflictDialog->showConflict(target, 1, spaceID);
            }
            if (answer == C_ERROR_CANCEL) {
                // Cancel empties the whole list, including folders and files without a clash; the
                // worker takes an empty list as nothing to do.
                ioFileList->clear();
                break;
            }
            if (answer == C_ERROR_SKIP) {
                ioFileList->remove(it.key());
            } else if (answer == C_ERROR_NEW_VERSION) {
                (*ioFileList)[it.key()] = C_ERROR_NEW_VERSION;
            } else if (answer == C_ERROR_RENAME) {
                (*ioFileList)[it.key()] = C_ERROR_RENAME;
                m_CopyImpl->setRenameTarget(it.key(), m_ConflictDialog->getAlternativPath(spaceID, target));
            }
            if (answer == 0 || !m_ConflictDialog->resultIsForAll())
                answer = 0;
        }
    }
    QV_LOG_DEBUG << "waking...";
    // Woken even when the list was null, since the worker waits for its answer without a time
    // limit.
    if (m_CopyImpl)
        m_CopyImpl->wakeThread();
    m_InConflicts = false;
    if (m_EndPending) {
        m_EndPending = false;
        onCopyFinished();
    }
}

CControllerFileCopy::CControllerFileCopy(QWidget *parent)
    : QObject(nullptr)
    , m_LastID(0)
    , m_Parent(parent)
{
}

CControllerFileCopy::~CControllerFileCopy() = default;

void CControllerFileCopy::onCopyFiles(
    QList<QString> toAddPaths, quint32 spaceID, QString sourcePath, QString targetPath, QString spaceRoot)
{
    ++m_LastID;
    CCopyUnit *unit = new CCopyUnit(m_Parent);
    unit->setDataBaseName(m_DataBaseName);
    const bool connResult = connect(
        unit, &CCopyUnit::doCopyFinished, this, &CControllerFileCopy::onCopyFinished, Qt::QueuedConnection);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    // Entered before the copy starts, so that a unit whose thread cannot start is already in the
    // table when its end arrives.
    m_CopyUnits.insert(m_LastID, unit);
    unit->copyFiles(m_LastID, toAddPaths, spaceID, sourcePath, targetPath, spaceRoot);
}

void CControllerFileCopy::onCopyFinished(quint32 senderID)
{
    // take() gives null for an unknown or already finished number, so a second report does
    // nothing.
    CCopyUnit *unit = m_CopyUnits.take(senderID);
    if (!unit)
        return;
    unit->deleteLater();
    emit copyUnitFinished(senderID);
}

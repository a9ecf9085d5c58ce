/*
 * Carries out the answer given for a space whose folder is missing: link it to another root,
 * ignore it, or mark it deleted and hand it to a deleter thread. Each database write runs inside
 * guarded, so an exception ends there instead of reaching the caller. The connection, the deleter
 * and its thread are made on first use and kept for later calls. The call-back of a deletion waits
 * in m_Finished until the thread reports its end, or is dropped by waitForDeletion.
 */
#include "app/CSpacePathRepair.h"

#include "app/CRevisionUpdates.h"
#include "core/CSpaceDeleter.h"
#include "core/CSpaceDeleterThread.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

namespace {

const quint32 cDeletedLocally = 5;
const quint32 cErrorFileSystem = 6;

bool guarded(const char *operation, const std::function<void()> &body)
{
    return qvExceptionGuard("CDialogSpacePathCheck", operation, "Unkown exception.", body);
}

} // namespace

CSpacePathRepair::CSpacePathRepair(const QString &dataBaseName)
    : m_DataBaseName(dataBaseName)
{
}

CSpacePathRepair::~CSpacePathRepair()
{
    // The order matters: the thread works on the deleter through a raw pointer, so it must have
    // ended before either object goes.
    guarded("cleanUpRessources", [&] {
        waitForDeletion();
        m_DeleterThread.reset();
        m_SpaceDeleter.reset();
        m_DataBase.reset();
    });
}

CDBSpaceModelAPI *CSpacePathRepair::dataBase()
{
    if (!m_DataBase)
        m_DataBase
            = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("CDialogSpacePathCheck"), m_DataBaseName);
    return m_DataBase.get();
}

bool CSpacePathRepair::holdsSpace(const QString &path, const QString &globalSpaceID) const
{
    // The start-up's own test: a folder it would find again is the folder the dialog accepts.
    return CRevisionUpdates().checkCookie(path, globalSpaceID);
}

bool CSpacePathRepair::relink(quint32 spaceID, const QString &root, const QString &localName)
{
    return guarded("onUpdatePath", [&] {
        CDBSpaceModelAPI *db = dataBase();
        // A relink is stored whole or not at all: a space half relinked would point its rows at
        // one folder and its state at another.
        db->inTransaction([&] {
            db->setSpaceRootPath(spaceID, root);
            db->setSpaceLocalName(spaceID, localName);
            // Together these three writes undo what ignore stores: an error of 6 goes back to 0
            // and a transfer state of 0 back to 1.
            db->setSpaceState(spaceID, 0);
            db->setSpaceError(spaceID, 0);
            db->setSpaceTransferState(spaceID, 1);
            CDBSpaceMetaEntry meta;
            meta.setSpaceID(spaceID);
            meta.setType(QByteArrayLiteral("QV2_INTERNAL_FILESYSTEM"));
            meta.setName(QByteArrayLiteral("SPACE_FS"));
            // Read from the new root, since the folder may now lie on another file system than
            // before.
            meta.setValue(CFSVolumeInformationLinux().getFileSystemName(root));
            if (db->spaceMetaExists(meta))
                db->refreshSpaceMeta(meta);
            else
                db->insertSpaceMeta(meta);
        });
    });
}

void CSpacePathRepair::ignore(quint32 spaceID)
{
    guarded("setIgnoreSpaceInDB", [&] {
        dataBase()->setSpaceError(spaceID, cErrorFileSystem);
        dataBase()->setSpaceTransferState(spaceID, 0);
    });
}

bool CSpacePathRepair::deleteLocally(quint32 spaceID, const QString &name, const QString &globalSpaceID,
    const QString &root, std::function<void()> finished)
{
    // The mark comes first: if it cannot be stored, no thread starts and the call-back is neither
    // kept nor called.
    if (!guarded("onLeaveSpace", [&] { dataBase()->setSpaceDeleted(spaceID, cDeletedLocally); }))
        return false;
    if (!m_DeleterThread) {
        m_DeleterThread = std::make_unique<CSpaceDeleterThread>();
        // Connected only when the thread is made, because a further connection on each deletion
        // would run onDeletionFinished several times per end.
        if (!connect(m_DeleterThread.get(), &CBasicThread::threadFinished, this,
                &CSpacePathRepair::onDeletionFinished))
            qvThrowAssert("connResult", __FILE__, __LINE__);
    }
    if (!m_SpaceDeleter)
        m_SpaceDeleter = std::make_unique<CSpaceDeleter>(m_DataBaseName);
    // Stored before the thread starts, so that even a very short deletion finds its call-back.
    m_Finished = std::move(finished);
    m_SpaceDeleter->initDeleteSpace(spaceID, name, globalSpaceID, root, false, true, false, true);
    m_DeleterThread->startThread(m_SpaceDeleter.get(), QThread::InheritPriority);
    return true;
}

void CSpacePathRepair::onDeletionFinished()
{
    // Taken out first: the call-back may start the next deletion.
    std::function<void()> finished;
    finished.swap(m_Finished);
    if (finished)
        finished();
}

bool CSpacePathRepair::isDeleting() const
{
    return m_DeleterThread && m_DeleterThread->isRunning();
}

void CSpacePathRepair::waitForDeletion()
{
    // Cleared before the wait, so a finish signal delivered afterwards finds nothing to call.
    m_Finished = nullptr;
    if (m_DeleterThread)
        m_DeleterThread->wait();
}

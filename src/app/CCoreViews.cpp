/*
 * Passes view requests on to four model controllers, which hold the data; this class keeps nothing
 * but their pointers. History and transfer calls go to the history controller, member, file and
 * version calls to the user, file and version controllers, with types converted where the two
 * sides differ. Member lookups return a bool and fill a reference argument. Apart from the two
 * finalize calls that free a controller, the methods use their pointer untested, so no member or
 * file request may follow its finalize.
 */
#include "app/CCoreViews.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "spaceTypes/CRightMap.h"

#include <QItemSelectionModel>
#include <QModelIndex>

namespace {

// The file tree's copy and paste keys, as its key handler knows them (Ctrl+C, Ctrl+V).
const int cTreeKeyCopy = Qt::Key_C;
const int cTreeKeyPaste = Qt::Key_V;

} // namespace

CCoreViews::CCoreViews(CFileModelController *files, CUserModelController *users,
    CVersionModelController *versions, CHistoryModelController *history)
    : m_Files(files)
    , m_Users(users)
    , m_Versions(versions)
    , m_History(history)
{
}

void CCoreViews::historyPrepend(const CHistoryItem &item)
{
    m_History->prependEvent(item);
}
void CCoreViews::historyPrependAll(const QList<CHistoryItem> &items)
{
    m_History->prependEvents(items);
}
void CCoreViews::historyClear()
{
    m_History->clear();
}
void CCoreViews::historyMarkAllRead()
{
    m_History->setAllItemsAsRead();
}
void CCoreViews::historyDeleteRows(const QList<quint32> &rows)
{
    m_History->deleteItemsByRow(rows);
}
void CCoreViews::historyDeleteSpace(quint32 spaceID)
{
    m_History->deleteItemsBySpaceID(spaceID);
}

void CCoreViews::historyShow(EHistoryFilter filter)
{
    // The filter crosses by its number, so EHistoryFilter and _THistoryProxyType_ must give the
    // same number to the same filter; an enumerator inserted on one side alone would still compile
    // and select another proxy.
    m_History->setActualProxy(CHistoryModelController::_THistoryProxyType_(int(filter)));
}

void CCoreViews::historySetPattern(const QString &pattern)
{
    m_History->setProxyPattern(pattern);
}
void CCoreViews::historyResetError()
{
    m_History->resetError();
}
void CCoreViews::historyRefresh()
{
    m_History->refresh();
}

void CCoreViews::historySendMessageCount()
{
    // Goes to the model itself, past the controller; with no model the request is dropped
    // silently.
    if (CHistoryModel *model = m_History->getModel())
        model->onSendMessageCount();
}

void CCoreViews::historyFinalize()
{
    // Unlike the member and file controllers, this one is neither deleted nor set to null here.
    m_History->finalize();
}

void CCoreViews::transferPrepend(quint32 spaceID, const QString &globalVersionID, const QString &fileName,
    quint32 state, qint64 size, const QString &spaceName)
{
    m_History->prependTransferEvent(spaceID, globalVersionID, fileName, state, size, spaceName);
}

void CCoreViews::transferProgress(const QString &globalID, qint32 minimum, qint32 maximum, qint32 value)
{
    m_History->insertTransferProgress(globalID, minimum, maximum, value);
}

void CCoreViews::transferError(const QString &globalID, const QString &text)
{
    m_History->insertError(globalID, text);
}
void CCoreViews::transferRemove(const QString &globalID)
{
    m_History->deleteItemByGlobalID(globalID);
}
void CCoreViews::transferProgressOff(const QString &globalID)
{
    m_History->setProgressOff(globalID);
}
void CCoreViews::transferStarting(const QString &globalID)
{
    m_History->setStarting(globalID);
}

void CCoreViews::transferSelectDownload(quint32 spaceID, const QString &globalID, QModelIndex &index)
{
    m_History->selectTransferItemDownload(spaceID, globalID, index);
}

bool CCoreViews::memberName(quint32 memberID, QString &name) const
{
    const unsigned int id = memberID;
    return m_Users->getUserNameByID(id, name);
}

bool CCoreViews::memberData(quint32 spaceID, const QString &userName, CUserEntry &entry) const
{
    return m_Users->getUserDataByID(spaceID, userName, entry);
}

bool CCoreViews::memberIDByGlobalID(quint32 spaceID, const QString &globalUserID, quint32 &memberID) const
{
    // Starts at 0 and is copied out even when nothing was found, so the caller's memberID is
    // overwritten either way; the bool tells whether it counts.
    unsigned int id = 0;
    const bool found = m_Users->getLocalUserIDByGlobalID(spaceID, globalUserID, id);
    memberID = id;
    return found;
}

bool CCoreViews::memberIDByName(quint32 spaceID, const QString &userName, quint32 &memberID) const
{
    unsigned int id = 0;
    // The lookup goes by space and user name together.
    const bool found = m_Users->getLocalUserIDBySpaceID(spaceID, userName, id);
    memberID = id;
    return found;
}

bool CCoreViews::memberGlobalID(quint32 memberID, QString &globalUserID) const
{
    return m_Users->getGlobalUserIDByID(memberID, globalUserID);
}

bool CCoreViews::memberStatus(quint32 memberID, int &status) const
{
    // The lookup needs a value of the enum type, while the interface hands out an int. If it finds
    // nothing and leaves the value alone, the caller reads eActive, so the result must be tested
    // first.
    CTreeItemUserBase::_EUserStatus_ value = CTreeItemUserBase::eActive;
    const bool found = m_Users->getUserStatusByID(memberID, value);
    status = int(value);
    return found;
}

void CCoreViews::memberSetStatus(quint32 memberID, int status)
{
    const unsigned int id = memberID;
    m_Users->setUserStatusByID(id, status);
}

bool CCoreViews::memberSetRights(quint32 spaceID, quint32 memberID, quint32 rights)
{
    // The number becomes a flag set bit for bit, without a check for unknown bits: rights 5
    // (binary 101) sets the flags of value 1 and 4.
    return m_Users->setRightData(spaceID, memberID, CRightMap::ERightFlags(QFlag(int(rights))), true);
}

bool CCoreViews::memberSetMetaData(quint32 spaceID, quint32 memberID, const QList<CUserMetaEntry *> &records)
{
    return m_Users->setUserMetaData(spaceID, memberID, records);
}

void CCoreViews::memberShow(quint32 spaceID, quint32 memberID)
{
    m_Users->addUserByLocalID(spaceID, memberID);
}
void CCoreViews::memberRemove(quint32 memberID)
{
    m_Users->removeUserByLocID(memberID);
}
void CCoreViews::membersSetPattern(const QString &pattern)
{
    m_Users->setProxyPattern(pattern);
}
void CCoreViews::membersFinalize()
{
    // Makes a second call harmless, since the first one leaves the pointer null.
    if (!m_Users)
        return;
    // finalize needs the living object, so it comes before the delete; the null afterwards is what
    // users() then reports.
    m_Users->finalize();
    delete m_Users;
    m_Users = nullptr;
}

quint32 CCoreViews::filesSelectedSpaceID() const
{
    return m_Files->getSelectedSpaceID();
}
void CCoreViews::filesSetPattern(const QString &pattern)
{
    m_Files->setProxyPattern(pattern);
}

void CCoreViews::filesCopy()
{
    // Copying is done by replaying the key press to the tree's own handler, so it takes the same
    // path as Ctrl+C there. The handler demands a variable for its verdict, which is not used
    // here.
    bool handled = false;
    m_Files->onTreeViewKeyPressEvent(cTreeKeyCopy, Qt::ControlModifier, handled);
}

void CCoreViews::filesPaste()
{
    bool handled = false;
    m_Files->onTreeViewKeyPressEvent(cTreeKeyPaste, Qt::ControlModifier, handled);
}

void CCoreViews::filesFinalize()
{
    // Same order and same protection against a second call as in membersFinalize.
    if (!m_Files)
        return;
    m_Files->finalize();
    delete m_Files;
    m_Files = nullptr;
}

void CCoreViews::versionsShowFile(quint32 fileID, quint32 spaceID)
{
    m_Versions->getVersionsForFile(fileID, spaceID);
}

bool CCoreViews::versionsSelectedMeta(QString &text, bool &isComment) const
{
    return m_Versions->getSelectedVersionDetails(text, isComment);
}

#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class CHistoryItem;
class CUserEntry;
class CUserMetaEntry;
class QModelIndex;

// What the core shows in and asks of the views' models: the history and transfer list, the
// members, the file tree and the versions. The program implements it over its item models and
// hands it to the core when it makes it (the core owns it); every call comes in the GUI thread,
// where the models live.
class ICoreViews
{
public:
    virtual ~ICoreViews() = default;

    // ---- The history and the transfer list.
    // Which entries the history shows (the values of the history model's filters).
    enum EHistoryFilter
    {
        eHistoryMessageText = 0,
        eHistorySpace = 1,
        eHistoryUser = 2,
        eHistoryAll = 3,
        eHistoryDownload = 4,
        eHistoryUpload = 5,
        eHistoryError = 6
    };
    virtual void historyPrepend(const CHistoryItem &item) = 0;
    // The entries of one burst, each as historyPrepend would take it, in their order.
    virtual void historyPrependAll(const QList<CHistoryItem> &items) = 0;
    virtual void historyClear() = 0;
    virtual void historyMarkAllRead() = 0;
    virtual void historyDeleteRows(const QList<quint32> &rows) = 0;
    virtual void historyDeleteSpace(quint32 spaceID) = 0;
    virtual void historyShow(EHistoryFilter filter) = 0;
    virtual void historySetPattern(const QString &pattern) = 0;
    virtual void historyResetError() = 0;
    virtual void historyRefresh() = 0;
    // The count of unread entries announced anew.
    virtual void historySendMessageCount() = 0;
    // The history's end of the run (its model stays its owner's).
    virtual void historyFinalize() = 0;
    virtual void transferPrepend(quint32 spaceID, const QString &globalVersionID, const QString &fileName,
        quint32 state, qint64 size, const QString &spaceName)
        = 0;
    virtual void transferProgress(const QString &globalID, qint32 minimum, qint32 maximum, qint32 value) = 0;
    virtual void transferError(const QString &globalID, const QString &text) = 0;
    virtual void transferRemove(const QString &globalID) = 0;
    virtual void transferProgressOff(const QString &globalID) = 0;
    virtual void transferStarting(const QString &globalID) = 0;
    // The download's row, for the view to show; invalid when there is none.
    virtual void transferSelectDownload(quint32 spaceID, const QString &globalID, QModelIndex &index) = 0;

    // ---- The members (the member model reads and writes the member rows).
    virtual bool memberName(quint32 memberID, QString &name) const = 0;
    virtual bool memberData(quint32 spaceID, const QString &userName, CUserEntry &entry) const = 0;
    virtual bool memberIDByGlobalID(
        quint32 spaceID, const QString &globalUserID, quint32 &memberID) const = 0;
    virtual bool memberIDByName(quint32 spaceID, const QString &userName, quint32 &memberID) const = 0;
    virtual bool memberGlobalID(quint32 memberID, QString &globalUserID) const = 0;
    // The member's status as the member rows keep it (0 active ... 5 removed).
    virtual bool memberStatus(quint32 memberID, int &status) const = 0;
    virtual void memberSetStatus(quint32 memberID, int status) = 0;
    // The rights stored and shown.
    virtual bool memberSetRights(quint32 spaceID, quint32 memberID, quint32 rights) = 0;
    // The values stored and shown; the records stay the caller's.
    virtual bool memberSetMetaData(quint32 spaceID, quint32 memberID, const QList<CUserMetaEntry *> &records)
        = 0;
    // The member's row read anew.
    virtual void memberShow(quint32 spaceID, quint32 memberID) = 0;
    virtual void memberRemove(quint32 memberID) = 0;
    virtual void membersSetPattern(const QString &pattern) = 0;
    // The members' end of the run (the core's teardown): their controller finished and freed.
    virtual void membersFinalize() = 0;

    // ---- The file tree.
    virtual quint32 filesSelectedSpaceID() const = 0;
    virtual void filesSetPattern(const QString &pattern) = 0;
    // The selection copied, or pasted where it is.
    virtual void filesCopy() = 0;
    virtual void filesPaste() = 0;
    // The file tree's end of the run (the core's teardown): its controller finished and freed.
    virtual void filesFinalize() = 0;

    // ---- The versions.
    virtual void versionsShowFile(quint32 fileID, quint32 spaceID) = 0;
    // The selected version's comment or publication text; false when no such row is selected.
    virtual bool versionsSelectedMeta(QString &text, bool &isComment) const = 0;
};

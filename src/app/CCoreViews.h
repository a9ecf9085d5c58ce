/*
 * Declares the ICoreViews implementation through which the core reaches history, members, files
 * and versions without knowing the controllers behind them. The prefix of a method tells its
 * controller, with the transfer methods sharing the history one. Data stays in the controllers,
 * and the object holds four raw pointers to them. It has no destructor of its own, so a controller
 * not finalized before the object goes is not freed by it.
 */
#pragma once

#include "QV2Interfaces/ICoreViews.h"

// Names are enough here because the class holds and returns pointers; calling into a controller
// needs its own header.
class CFileModelController;
class CHistoryModelController;
class CUserModelController;
class CVersionModelController;

// The core's views over the program's item model controllers. The file and member controllers are
// freed at the core's teardown (filesFinalize, membersFinalize); the version and history
// controllers stay their creator's. GUI thread.
class CCoreViews : public ICoreViews
{
public:
    CCoreViews(CFileModelController *files, CUserModelController *users, CVersionModelController *versions,
        CHistoryModelController *history);

    // The controllers (the file and member ones null after their finalize).
    CFileModelController *files() const { return m_Files; }
    // Fetch the pointer anew for each use: one kept from before membersFinalize points to a
    // deleted object.
    CUserModelController *users() const { return m_Users; }
    CHistoryModelController *history() const { return m_History; }

    void historyPrepend(const CHistoryItem &item) override;
    void historyPrependAll(const QList<CHistoryItem> &items) override;
    void historyClear() override;
    void historyMarkAllRead() override;
    void historyDeleteRows(const QList<quint32> &rows) override;
    void historyDeleteSpace(quint32 spaceID) override;
    void historyShow(EHistoryFilter filter) override;
    void historySetPattern(const QString &pattern) override;
    void historyResetError() override;
    void historyRefresh() override;
    // Has no effect while the history controller has no model.
    void historySendMessageCount() override;
    void historyFinalize() override;
    void transferPrepend(quint32 spaceID, const QString &globalVersionID, const QString &fileName,
        quint32 state, qint64 size, const QString &spaceName) override;
    void transferProgress(const QString &globalID, qint32 minimum, qint32 maximum, qint32 value) override;
    void transferError(const QString &globalID, const QString &text) override;
    void transferRemove(const QString &globalID) override;
    void transferProgressOff(const QString &globalID) override;
    void transferStarting(const QString &globalID) override;
    void transferSelectDownload(quint32 spaceID, const QString &globalID, QModelIndex &index) override;

    bool memberName(quint32 memberID, QString &name) const override;
    bool memberData(quint32 spaceID, const QString &userName, CUserEntry &entry) const override;
    // memberID is written even when the result is false.
    bool memberIDByGlobalID(quint32 spaceID, const QString &globalUserID, quint32 &memberID) const override;
    bool memberIDByName(quint32 spaceID, const QString &userName, quint32 &memberID) const override;
    bool memberGlobalID(quint32 memberID, QString &globalUserID) const override;
    bool memberStatus(quint32 memberID, int &status) const override;
    void memberSetStatus(quint32 memberID, int status) override;
    // rights is a bit mask of CRightMap::ERightFlags.
    bool memberSetRights(quint32 spaceID, quint32 memberID, quint32 rights) override;
    bool memberSetMetaData(
        quint32 spaceID, quint32 memberID, const QList<CUserMetaEntry *> &records) override;
    void memberShow(quint32 spaceID, quint32 memberID) override;
    void memberRemove(quint32 memberID) override;
    void membersSetPattern(const QString &pattern) override;
    void membersFinalize() override;

    quint32 filesSelectedSpaceID() const override;
    void filesSetPattern(const QString &pattern) override;
    // Acts like Ctrl+C pressed in the file tree, and filesPaste like Ctrl+V.
    void filesCopy() override;
    void filesPaste() override;
    void filesFinalize() override;

    void versionsShowFile(quint32 fileID, quint32 spaceID) override;
    bool versionsSelectedMeta(QString &text, bool &isComment) const override;

private:
    // Deleted and set to null by filesFinalize, as m_Users is by membersFinalize.
    CFileModelController *m_Files;
    CUserModelController *m_Users;
    CVersionModelController *m_Versions;
    CHistoryModelController *m_History;
};

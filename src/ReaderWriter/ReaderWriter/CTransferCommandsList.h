#pragma once

#include "ReaderWriter/TransferCommands/ATransferCommand.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <functional>

typedef QSharedPointer<ATransferCommand> TTransferCommandPtr;

// An ordered list of transfer commands (new ones at the back) with the
// selection the job container hands out by. No lock of its own: the container
// calls it under its lock. Copies share the commands.
class CTransferCommandsList
{
public:
    virtual ~CTransferCommandsList() { }

    void append(const TTransferCommandPtr &command);
    int size() const { return m_Commands.size(); }
    TTransferCommandPtr at(int index) const;

    // What a scheduling pass has already passed over (it waits): taken as held back. Empty: none.
    using TPassed = std::function<bool(const ATransferCommand &)>;

    // The front command unless it is held back; a package only at the very front.
    TTransferCommandPtr getFirst(const TPassed &passed = {});
    // The first command that is not held back, not a package and not failed.
    TTransferCommandPtr getFirstNotFailed(const TPassed &passed = {});
    // The first command that is not held back and not a package.
    TTransferCommandPtr getFirstNotInTransfer(const TPassed &passed = {});

    TTransferCommandPtr getCommandByID(quint64 commandID) const;
    TTransferCommandPtr getCommandByGlobalID(const QString &globalID) const;
    // The same, within one space.
    TTransferCommandPtr getCommandByGlobalID(quint32 spaceID, const QString &globalID) const;
    TTransferCommandPtr getAndRemoveCommandByID(quint64 commandID);
    // Removes the matching commands; the running ones are aborted and returned
    // (back to front).
    QList<TTransferCommandPtr> removeCommandsByGlobalID(const QString &globalID);
    QList<TTransferCommandPtr> removeCommandsBySpaceID(quint32 spaceID);
    // Aborts the space's running commands (their ids are returned) and marks all
    // of the space's commands offline.
    QList<quint64> setOfflineBySpaceID(quint32 spaceID);
    void setOnlineBySpaceID(quint32 spaceID);
    void setSpaceHasErrorBySpaceID(quint32 spaceID, bool flag, const QList<QString> &exempt);
    void getAllGlobalFileIDsBySpaceID(quint32 spaceID, QList<QString> &out) const;
    // Every command: failed false, retries -1.
    void reset();
    // The same for the space's commands that do not run, which also lose their space-error mark;
    // their ids are appended.
    void resetSpace(quint32 spaceID, QList<quint64> &reset);
    // The space's first command that neither runs nor is offline; null when there is none.
    TTransferCommandPtr firstWaitingOf(quint32 spaceID) const;
    // The space's commands: how many run, and the ids of those that wait (not offline).
    void workOf(quint32 spaceID, int &running, QList<quint64> &waiting) const;
    // Aborts the running commands and empties the list.
    void clear();

    // Commands of one type.
    qint64 countOfType(int type) const;

private:
    static bool isHeldBack(const ATransferCommand &command);
    static QString keyOf(quint32 spaceID, const QString &globalID);
    // Takes the command at the index out of the list and the index.
    TTransferCommandPtr takeAt(int index);
    template <typename Accept> TTransferCommandPtr firstAccepted(Accept accept, const TPassed &passed);
    template <typename Match> QList<TTransferCommandPtr> removeMatching(Match match);

    QList<TTransferCommandPtr> m_Commands;
    // How many commands of each space and global id the list holds: the
    // look-up before every queueing must not walk a long list.
    QHash<QString, int> m_ByGlobalID;
};

/*
 * Keeps a queue of shared commands together with a count per space and global id, and picks from
 * it the next command to hand out. append and takeAt change list and count together, and every
 * single removal goes through takeAt. The selecting methods walk from the front, count a try on
 * the command they return and leave it in the list. The other methods find, mark, abort or remove
 * commands by id or space. A command's space and global id must not change while it is queued, or
 * its count is taken from the wrong key.
 */
#include "CTransferCommandsList.h"

QString CTransferCommandsList::keyOf(quint32 spaceID, const QString &globalID)
{
    // The number holds no colon, so two pairs never share a key: 1 with "23" gives "1:23", 12 with
    // "3" gives "12:3".
    return QString::number(spaceID) + QLatin1Char(':') + globalID;
}

void CTransferCommandsList::append(const TTransferCommandPtr &command)
{
    m_Commands.append(command);
    // A new key starts at 0. Duplicates are allowed and counted, so the command must not be null
    // but need not be unique.
    m_ByGlobalID[keyOf(command->getSpaceID(), command->getGlobalID())] += 1;
}

// The index must lie within the list; both callers pass one from their own walk.
TTransferCommandPtr CTransferCommandsList::takeAt(int index)
{
    TTransferCommandPtr command = m_Commands.takeAt(index);
    const QString key = keyOf(command->getSpaceID(), command->getGlobalID());
    auto it = m_ByGlobalID.find(key);
    // With two commands under one key, the first removal leaves 1 and the second erases the entry.
    // A key is thus present only while a command has it.
    if (it != m_ByGlobalID.end() && --it.value() <= 0)
        m_ByGlobalID.erase(it);
    return command;
}

TTransferCommandPtr CTransferCommandsList::at(int index) const
{
    if (index < 0 || index >= m_Commands.size())
        return TTransferCommandPtr();
    return m_Commands.at(index);
}

bool CTransferCommandsList::isHeldBack(const ATransferCommand &command)
{
    // Only a counter of exactly 0 holds a command back; the -1 written by reset and
    // setOnlineBySpaceID passes.
    return command.isTransferOffline() || command.isInTransfer() || command.getSpaceHasError()
        || command.getRetrys() == 0;
}

// Offline commands are stepped over, and the first other one decides: if it may not go, the result
// is null and nothing behind it is tried. The package test uses the position in the whole list, so
// a package at index 1 behind an offline command stays.
TTransferCommandPtr CTransferCommandsList::getFirst(const TPassed &passed)
{
    for (int i = 0; i < m_Commands.size(); ++i) {
        const TTransferCommandPtr &command = m_Commands.at(i);
        if (command->isTransferOffline())
            continue;
        if (command->isInTransfer() || command->getSpaceHasError() || command->getRetrys() == 0
            || (passed && passed(*command)))
            return TTransferCommandPtr();
        // A package goes only when everything queued before it in its space has left.
        if (command->getCommandType() == 3 && i > 0)
            return TTransferCommandPtr();
        // The try is counted at the hand-out, not at the start; a caller that does not start the
        // command has to give it back, as CTransferManager::undoHandOut does.
        command->countRetry();
        return command;
    }
    return TTransferCommandPtr();
}

// Unlike getFirst, this walk goes on past commands that may not go. Only a type 4 command that is
// not handed out ends it: with a running one at index 1, a startable command at index 2 is not
// reached.
template <typename Accept>
TTransferCommandPtr CTransferCommandsList::firstAccepted(Accept accept, const TPassed &passed)
{
    for (const TTransferCommandPtr &command : qAsConst(m_Commands)) {
        if (isHeldBack(*command) || command->getCommandType() == 3 || !accept(*command)
            || (passed && passed(*command))) {
            // What is queued behind a blob part (its blob's upload first) waits for the part.
            if (command->getCommandType() == 4)
                return TTransferCommandPtr();
            continue;
        }
        command->countRetry();
        return command;
    }
    return TTransferCommandPtr();
}

TTransferCommandPtr CTransferCommandsList::getFirstNotFailed(const TPassed &passed)
{
    return firstAccepted([](const ATransferCommand &command) { return !command.getFailed(); }, passed);
}

TTransferCommandPtr CTransferCommandsList::getFirstNotInTransfer(const TPassed &passed)
{
    // The filter lets everything through, failed commands included; running ones are kept out by
    // isHeldBack.
    return firstAccepted([](const ATransferCommand &) { return true; }, passed);
}

TTransferCommandPtr CTransferCommandsList::getCommandByID(quint64 commandID) const
{
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getCommandID() == commandID)
            return command;
    }
    return TTransferCommandPtr();
}

// Walks the list because the count is keyed by space as well. If several spaces use the id, the
// one nearest the front is returned.
TTransferCommandPtr CTransferCommandsList::getCommandByGlobalID(const QString &globalID) const
{
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getGlobalID() == globalID)
            return command;
    }
    return TTransferCommandPtr();
}

TTransferCommandPtr CTransferCommandsList::getCommandByGlobalID(
    quint32 spaceID, const QString &globalID) const
{
    // A miss, the usual case before queueing, is answered from the hash; the list is walked only
    // when a match is counted.
    if (!m_ByGlobalID.contains(keyOf(spaceID, globalID)))
        return TTransferCommandPtr();
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getSpaceID() == spaceID && command->getGlobalID() == globalID)
            return command;
    }
    return TTransferCommandPtr();
}

// A running command is returned without being aborted; that is left to the caller.
TTransferCommandPtr CTransferCommandsList::getAndRemoveCommandByID(quint64 commandID)
{
    for (int i = 0; i < m_Commands.size(); ++i) {
        if (m_Commands.at(i)->getCommandID() == commandID)
            return takeAt(i);
    }
    return TTransferCommandPtr();
}

template <typename Match> QList<TTransferCommandPtr> CTransferCommandsList::removeMatching(Match match)
{
    QList<TTransferCommandPtr> running;
    // Back to front, so a removal shifts only positions already visited: taking index 3 moves the
    // old 4 to 3, and the walk goes on at 2.
    for (int i = m_Commands.size() - 1; i >= 0; --i) {
        if (!match(*m_Commands.at(i)))
            continue;
        // Out of the list before the abort, so whatever the abort reports at once no longer finds
        // the command here. Matches that do not run are dropped and do not appear in the result.
        TTransferCommandPtr command = takeAt(i);
        if (command->isInTransfer()) {
            command->abort();
            running.append(command);
        }
    }
    return running;
}

QList<TTransferCommandPtr> CTransferCommandsList::removeCommandsByGlobalID(const QString &globalID)
{
    return removeMatching([&globalID](const ATransferCommand &c) { return c.getGlobalID() == globalID; });
}

QList<TTransferCommandPtr> CTransferCommandsList::removeCommandsBySpaceID(quint32 spaceID)
{
    return removeMatching([spaceID](const ATransferCommand &c) { return c.getSpaceID() == spaceID; });
}

QList<quint64> CTransferCommandsList::setOfflineBySpaceID(quint32 spaceID)
{
    QList<quint64> aborted;
    for (const TTransferCommandPtr &command : qAsConst(m_Commands)) {
        if (command->getSpaceID() != spaceID)
            continue;
        if (command->isInTransfer()) {
            command->abort();
            aborted.append(command->getCommandID());
        }
        // Cleared only after the test above, which needs the flag to decide on the abort. The
        // commands stay queued until setOnlineBySpaceID lifts the offline mark.
        command->setInTransfer(false);
        command->setTransferOffline(true);
    }
    return aborted;
}

void CTransferCommandsList::setOnlineBySpaceID(quint32 spaceID)
{
    for (const TTransferCommandPtr &command : qAsConst(m_Commands)) {
        if (command->getSpaceID() != spaceID)
            continue;
        command->setTransferOffline(false);
        // Lifts a used-up counter of 0, which would go on holding the command back. The failed and
        // space-error marks stay as they are.
        command->setRetrys(-1);
    }
}

void CTransferCommandsList::setSpaceHasErrorBySpaceID(
    quint32 spaceID, bool flag, const QList<QString> &exempt)
{
    for (const TTransferCommandPtr &command : qAsConst(m_Commands)) {
        if (command->getSpaceID() == spaceID)
            command->setSpaceHasError(exempt.contains(command->getGlobalID()) ? false : flag);
    }
}

// Appends without clearing, so one list can gather the ids of several calls; duplicates are kept.
void CTransferCommandsList::getAllGlobalFileIDsBySpaceID(quint32 spaceID, QList<QString> &out) const
{
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getSpaceID() == spaceID)
            out.append(command->getGlobalID());
    }
}

// Running and offline commands are included, but their offline and space-error marks stay, so
// those commands remain held back.
void CTransferCommandsList::reset()
{
    for (const TTransferCommandPtr &command : qAsConst(m_Commands)) {
        command->setFailed(false);
        command->setRetrys(-1);
    }
}

void CTransferCommandsList::resetSpace(quint32 spaceID, QList<quint64> &reset)
{
    for (const TTransferCommandPtr &command : qAsConst(m_Commands)) {
        if (command->getSpaceID() != spaceID || command->isInTransfer() || command->isTransferOffline())
            continue;
        command->setFailed(false);
        command->setRetrys(-1);
        command->setSpaceHasError(false);
        reset.append(command->getCommandID());
    }
}

// Wider than what the selection hands out: a command with no tries left or with a space error is
// returned too, and no try is counted.
TTransferCommandPtr CTransferCommandsList::firstWaitingOf(quint32 spaceID) const
{
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getSpaceID() == spaceID && !command->isInTransfer() && !command->isTransferOffline())
            return command;
    }
    return TTransferCommandPtr();
}

// Adds to both results without resetting them, so the caller sets running to 0 first.
void CTransferCommandsList::workOf(quint32 spaceID, int &running, QList<quint64> &waiting) const
{
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getSpaceID() != spaceID || command->isTransferOffline())
            continue;
        if (command->isInTransfer())
            ++running;
        else
            waiting.append(command->getCommandID());
    }
}

void CTransferCommandsList::clear()
{
    // An aborted transfer reports its end at once, and what hears it may take commands out of this
    // list: the list is emptied before the first abort, never changed under its own walk.
    const QList<TTransferCommandPtr> commands = m_Commands;
    m_Commands.clear();
    m_ByGlobalID.clear();
    for (const TTransferCommandPtr &command : commands) {
        if (command && command->isInTransfer())
            command->abort();
    }
}

// Counts by type alone, so running, offline and held-back commands are included.
qint64 CTransferCommandsList::countOfType(int type) const
{
    qint64 count = 0;
    for (const TTransferCommandPtr &command : m_Commands) {
        if (command->getCommandType() == type)
            ++count;
    }
    return count;
}

#pragma once

#include "IniFile/CVersionNumber.h"

#include <QFlags>
#include <QList>
#include <QString>

class CDBSpaceModelAPI;
class CSpaceEntry;

// Brings the local data of an older installation up to the running version
// before the database server is started for normal work, and repairs the
// state of the spaces at every start: errors whose cause is gone are cleared,
// host limits are retried, and space folders that cannot be found are looked
// for again or reported.
//
// The start-up creates one object on its stack for each call it makes; the
// object's database access (its own connection, bound to the calling thread)
// lives until cleanUpDataBase() or the destructor. Everything runs in the GUI
// thread during start-up, before any module or worker thread exists.
//
// Files: "VERSION" (the running version, read only), "LAST_VERSION" in the
// user folder (the version the local data has reached; written only here),
// "RESTORE_DB" (a restore of "mysql.zip" waits for the next start), the
// backups "mysql.zip" and "mysql_xtr.zip", and the folder "update/" emptied
// after an upgrade.
class CRevisionUpdates
{
public:
    // Why an upgrade failed: one value at a time (every store is an
    // assignment), compared by the start-up as a whole.
    enum _UpdateResult_
    {
        eRestartUpdate = 1,
        eContactSupport = 2,
        eDuplicateDepotFiles = 4,
        eDataBaseNotStarted = 8,
        eVersionTooOld = 16,
        eDataBaseCorrupted = 32
    };
    Q_DECLARE_FLAGS(UpdateResults, _UpdateResult_)

    CRevisionUpdates();
    virtual ~CRevisionUpdates();

    CRevisionUpdates(const CRevisionUpdates &) = delete;
    CRevisionUpdates &operator=(const CRevisionUpdates &) = delete;

    // ---- Version upgrade -------------------------------------------------------
    // True when the start may go on (versions equal, a downgrade refused, a
    // fresh installation, or the upgrade done). False: `result` holds the
    // reason, or is untouched when a version file could not be read.
    // `databaseRunning` is handed on by value: the caller's flag stays.
    //
    // When the database is restored after a failed upgrade, "LAST_VERSION"
    // goes back to the version read at the start, which is the version of the
    // restored data.
    bool executeVersionUpdate(bool databaseRunning, QFlags<_UpdateResult_> &result);
    // Runs the due steps in version order and records the version reached
    // after each; true when every step succeeded and the running version was
    // recorded.
    bool processUpdate(const CVersionNumber &lastVersion, const CVersionNumber &currentVersion,
        bool databaseRunning, QFlags<_UpdateResult_> &result);
    // Deletes the files (not the sub-folders) of the update folder.
    void deleteOldUpdater();

    // True once executeVersionUpdate() of this object has brought older local
    // data up to the running version (at least one upgrade ran, and it
    // succeeded). The start-up clears the version-expired mark only then, so
    // that an expired version is still told to the user at a plain start.
    bool upgradeDone() const { return m_UpgradeDone; }

    // ---- Space reset and space path check ----------------------------------------
    // Clears the "parser outdated" error of every space and queues the received
    // messages skipped for it again.
    void resetSpacesUpdate();
    // Checks every space folder against its cookie, clears errors and host
    // limits a new start should retry, records the space's file system once,
    // finds folders of a moved installation again, and hands the spaces whose
    // folders stay unreachable to the path-check dialog (showSteps != 0) or
    // marks them as having lost their folder (showSteps 0). A space whose
    // folder is unavailable is never treated as deleted.
    void checkSpacesPathAndResetTraffic(int showSteps);
    // True when the cookie file of the folder holds a cookie of the space.
    bool checkCookie(const QString &spacePath, const QString &globalSpaceID) const;

    // ---- Database access of the steps ------------------------------------------------
    // Created on first use; the object keeps ownership.
    CDBSpaceModelAPI *dataBase();
    // Deletes the access object (closing its connection); a later dataBase()
    // call opens a new one.
    void cleanUpDataBase();

    // ---- Upgrade steps ------------------------------------------------------------------
    // A step that needs the database starts the server when `databaseRunning`
    // is false and sets the flag to the outcome; it never stops the server.
    // `result`: 0 when complete, eDataBaseNotStarted or eContactSupport on
    // failure (then false). No exception leaves a step.
    bool updateTo22071(bool &databaseRunning, QFlags<_UpdateResult_> &result);
    bool updateTo22099(bool &databaseRunning, QFlags<_UpdateResult_> &result);
    bool updateTo23001(bool &databaseRunning, QFlags<_UpdateResult_> &result);

private:
    // Starts the server for a step when it does not run yet.
    bool startDataBaseForStep(bool &databaseRunning, QFlags<_UpdateResult_> &result);
    // Releases the access object and stops the server, waiting for its end so
    // that a later start does not find it on its way down.
    bool stopDataBase(bool &databaseRunning);
    // Adds the restore id of spaces when it is missing; false (logged) when
    // that failed.
    bool addRestoreIdColumn();
    // The parts of updateTo22071, each false after logging its failure.
    bool rebuildFileTable();
    void deleteDelayedAndSkippedEvents();
    void upgradeSpaceCookies();
    // Upgrades the cookie of one space to cookie version 2.0; false (logged)
    // when the space's cookie cannot be read or its volume not examined.
    bool upgradeSpaceCookie(const CSpaceEntry &space);
    // Deletes the space meta entries named `name` of every listed space.
    void deleteSpaceMetaOfSpaces(const QList<CSpaceEntry *> &spaces, const QString &name);
    // Marks a space as having lost its folder: error 6 and transfers off.
    void markRootPathLost(const CSpaceEntry &space);

    CDBSpaceModelAPI *m_DataBase;
    bool m_UpgradeDone;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CRevisionUpdates::UpdateResults)

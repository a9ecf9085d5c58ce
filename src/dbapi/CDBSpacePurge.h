#pragma once

#include <QString>

#include <functional>

// The purge of removed spaces' rows (CDBAPI::deleteSpace lists them): one thread per database,
// on a connection of its own, runs CDBAPI::purgeRemovedSpaceStep until nothing is listed, each
// step a small transaction, so that no reader or writer of another space waits on a long one.
// A purge cut off (a stop, a failure, the program killed) leaves its listing: the next start
// finishes it. The thread exists only while there is something to purge.
class CDBSpacePurge
{
public:
    // Starts the purge of the database `dataBaseName` (empty: the configured one) unless it runs;
    // a running one looks for listed spaces once more before it ends.
    static void start(const QString &dataBaseName);
    // Waits until the purge of that database has ended; false when `timeoutMs` passed first.
    static bool wait(const QString &dataBaseName, int timeoutMs);
    // Ends every purge after its current step and waits for that a bounded while (the program's
    // end). A step still under way then is given up on: its thread ends by itself once the step
    // returns, and what is left is purged at the next start. Calls before the next start share
    // the first one's bound. A start ends the stop: its purge runs (a thread given up on is
    // replaced).
    static void stopAll();

    // ---- For tests ------------------------------------------------------------------------
    // Asked before each step with the number of steps the thread has done; false ends the purge
    // there, as a kill between two steps would. Empty: every step runs.
    typedef std::function<bool(int stepsDone)> TStepHook;
    static void setStepHook(const TStepHook &hook);
    // Files (and rows per table) per step; 0 restores the default.
    static void setRowsPerStep(unsigned int rows);
    // How long a stop waits for a step under way (milliseconds); 0 restores the default.
    static void setStopBoundMs(int ms);
};

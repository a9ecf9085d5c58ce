#pragma once

// The scenarios two devices go through on one depot; each depot's test runs
// the same list. A creates a space, the user's second device B joins it from a
// space access file, and changes made in either space folder reach the other
// (edits, a same-size edit within one second, renames and moves of files and
// folders, a file renamed twice on A that never shows its older name again,
// deletions, names of every kind); the depot answers 503 or stalls for
// a while and everything made meanwhile arrives once it is back (a change made
// while it was away, with nothing pressed, within a minute of its return); both devices'
// edits of one file, and both devices' new files of one name, made while it was
// away are all kept, and a conflict settled on the device whose edit lost ends with the same bytes
// in both folders, however its file was being written or touched, and an edit made over the settled
// version stays whatever its file time; a sparse file of 2 GiB arrives whole and stays sparse on B; B
// stopped, killed, and killed during a large transfer ends with the same folder. Every step ends when both
// folders are equal trees and both devices' queues are empty (bounded wait).

#include "DepotSupport.h"
#include "DeviceSupport.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

namespace E2E {

class CScenarios : public QObject
{
    Q_OBJECT

public:
    explicit CScenarios(ADepot &depot)
        : m_Depot(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void newFileAndFolderOnA();
    void newFileAndFolderOnB();
    void edit();
    void sameSizeEditInTheSameSecond();
    void renameAndMove();
    void renameTwiceNeverStepsBack();
    void folderMoveAndRename();
    void foldersSwapNames();
    void deletion();
    void emptyFile();
    void nonAsciiNames();
    void longestNames();
    void emptyFolderTree();
    void depotUnreachableThenBack();
    void changeWhileAwayArrivesByItself();
    void depotStallsThenBack();
    void bothEditWhileUnreachable();
    void conflictSettledOverAFileBeingWritten();
    void conflictSettledOverATouchedFile();
    void editOverTheSettledVersionStays();
    void bothCreateTheSameNameWhileUnreachable();
    void stopKillAndRestart();
    void stopBetweenRecordAndBlobRequest();
    void receiverKilledDuringALargeTransfer();
    void sparseFilesPastTheSizeLimits_data();
    void sparseFilesPastTheSizeLimits();

private:
    // How many versions of the space have this content, on the device (numbered ones only: back
    // from the depot's log).
    qlonglong versionsWithContent(
        CDevice &device, quint32 spaceID, const QByteArray &content, bool numberedOnly = false);
    // Both devices write the file (new, or an edit of one both have) while the depot is away; when
    // it is back both folders agree and both contents are versions on both devices.
    void bothWriteWhileUnreachable(const QString &relative, const QByteArray &desk, const QByteArray &book);
    // B stops with its own edit of `relative` pending while the depot is away, A's later edit
    // reaches the depot, and B starts again after `beforeStart`: B reads A's edit first and settles
    // the conflict for it when its own edit comes back, then `afterSettle` runs. Both folders end
    // with A's edit, byte for byte.
    void settleOnTheLosingDevice(const QString &relative, const QByteArray &desk, const QByteArray &book,
        const std::function<void()> &beforeStart, const std::function<void()> &afterSettle);
    // The GlobalID of the file's current version on the device.
    QString currentVersionOf(CDevice &device, quint32 spaceID, const QString &name);
    // Waits until both folders agree with what the user left in the device's folder (the
    // file-system daemon reports the changes; nothing asks for a scan).
    void syncFrom(CDevice &device, quint32 spaceID, int boundMs = 600000);
    // Waits until both folders agree.
    void syncBoth();
    // Both devices have tried (and failed) to reach the depot at least `attempts` more times.
    bool waitForAttempts(int attempts);
    QString failureText(const QString &why) const;

    ADepot &m_Depot;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QString m_RootA;
    QString m_RootB;
    QElapsedTimer m_Clock;
};

// Runs the scenarios on the depot as a QtTest program.
int runScenarios(ADepot &depot, int argc, char **argv);

} // namespace E2E

#pragma once

#include "CDiskFullSpell.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

class QTimer;

// A full disk is a state of the machine, not a fault of the data: the road that meets it stops
// with what it had (the old file in place, nothing recorded), logs where it stopped, and tries
// again later on its own retry. A full disk is a state of its file system: each road's state, and
// the spell the person hears of, are kept per file system (its device), so a write into another
// file system says nothing about this one. A road's state on a file system ends when it writes
// there again (its waiters may look at once); the exchange's, once nothing larger is held there
// any more. The person is told once per full spell of each file
// system, not once per file and not again while small files fit and large ones do not: the spell
// ends when every road that met it full has written there what it could not write (see
// CDiskFullSpell).
class CDiskFull : public QObject
{
    Q_OBJECT

public:
    // The roads that write to the local disk and may meet it full.
    enum ERoad
    {
        eDownload = 0,
        eExchange,
        eArchive,
        eArchiver,
        ePacker,
        eDatabase,
        // The received messages the log poller downloads.
        eMessages,
        eRoadCount
    };
    Q_ENUM(ERoad)

    // The one object of the process; it lives in the thread of the application object, so that
    // its signals reach the windows however a worker thread reports.
    static CDiskFull *instance();

    // A road waiting for room on one file system: where it failed and the least room one of its
    // failed writes wanted since it last saw room there (what fits first).
    struct SPlace
    {
        int road = 0;
        // 0: the road did not say where it failed.
        quint64 device = 0;
        QString path;
        qint64 needed = 1;
        // What each failed write there wanted since room was last seen, smallest first, each size
        // once: a write of one of them leaves the others held (keepsLargerHeld), and the place
        // waits on for the smallest still held.
        QList<qint64> held;
        // The last look found room for it here: the held work goes on, and the next failure here
        // sets the room it waits for anew.
        bool roomSeen = false;
    };

    // The device of the file system that holds `path` (or the nearest folder of it that exists);
    // false when none can be looked at.
    static bool fileSystemOf(const QString &path, quint64 &device);
    // Whether the errno `error` says that the file system (or the user's share of it) is out of room.
    static bool isNoSpaceError(int error);
    // Whether the file system that holds `path` (or the nearest folder of it that exists) has fewer
    // than `needed` bytes left for an unprivileged writer, or no inode left for a new file. A
    // failed look answers false.
    static bool lacksRoomFor(const QString &path, qint64 needed);
    // Whether a write of up to 64 KiB (`needed` when smaller) succeeds in the folder of `path` (the
    // nearest that exists): what the file system's counts do not show, a quota of the user above
    // all. The probe leaves nothing behind. Only a failure for want of room answers false.
    static bool probeWrite(const QString &path, qint64 needed);
    // The look of a road waiting for room where it failed: room for `needed` bytes and an inode,
    // and a probe write that succeeds (a quota that is still spent fails it).
    static bool hasRoomAgain(const QString &path, qint64 needed);
    // A write at `path` failed: whether it failed for want of room. `error` is the errno of the
    // failure when known (0 otherwise); without it, room for `needed` bytes is looked at.
    static bool failedForWantOfRoom(const QString &path, int error, qint64 needed);
    // The cause of a failed write in words: the errno `error` when known (a short write leaves
    // the file's own error empty, which Qt reads as "Unknown error"), otherwise `deviceText`.
    static QString writeErrorText(int error, const QString &deviceText);
    // Where a road met the full disk, as the person knows the place: the folder above the first
    // hidden folder on the way (a space folder above its ".quorvex" folder, the home above the
    // program's user folder), or the folder itself when nothing on its way is hidden.
    static QString placeShown(const QString &path);

    // `road` met the full disk writing at `path`: a Warning the first time in the file system's
    // spell (later ones only at debug level, however often it tries), and the first road of a
    // file system's spell tells the person (doDiskFull). `needed` is the room the write wanted:
    // the road's look for room there asks for the least that one of its writes wanted.
    void report(ERoad road, const QString &path, qint64 needed = 1);
    // `road` wrote `bytes` at `path` (less than 0: unknown, as large as any): the road's state on
    // that file system ends (logged once, doRoomNoticed), on a road that keeps larger held writes
    // (keepsLargerHeld) only when the write was at least as large as every held write there
    // wanted; a smaller one goes from the held ones (the write of that size) and the place waits
    // on for the others (doRoomNoticed when it was large enough for the smallest of them: a look
    // may find room for it now). Its spell there ends (doDiskFreed) once every road that met it
    // full wrote at least what it could not (or, after a quiet interval, a look finds room for
    // it). Without `path` (a road that writes in one place), on every file system where the road
    // met the full disk.
    void wrote(ERoad road, qint64 bytes = -1, const QString &path = QString());
    // Whether `road` waits for room on any file system.
    bool isFull(ERoad road) const;
    // Whether `road` waits for room on the file system of `path`.
    bool isFull(ERoad road, const QString &path) const;
    // Every file system where `road` waits for room.
    QList<SPlace> fullPlaces(ERoad road) const;
    // Whether `road`'s held work on file system `device` waits for room: full there, and no look
    // found room since it last failed there.
    bool waitsForRoom(ERoad road, quint64 device) const;
    // A look at `road`'s place on file system `device` found room (or none).
    void noteLooked(ERoad road, quint64 device, bool room);
    bool isAnyFull() const;
    // Forgets every state (tests begin each case with none).
    void resetForTests();
    // The quiet interval of the spell (tests make it short); forgets every state.
    void setQuietIntervalForTests(qint64 quietMs);
    // The monotonic time of the spell's decisions.
    static qint64 nowMs();

    static const char *roadName(ERoad road);
    // Whether a smaller write of `road` leaves its larger held writes waiting on that file system
    // (wrote()); on the other roads any write ends the wait there.
    static bool keepsLargerHeld(ERoad road);

signals:
    // From the thread that reported: `folder` is where the road stopped (empty when unknown).
    void doDiskFull(int road, QString folder);
    // A file system's spell is over: every road that met it full writes there again. `road` and
    // `folder` are those of its doDiskFull (the folder empty when unknown).
    void doDiskFreed(int road, QString folder);
    // From the thread that wrote: `road` found room again after a full disk (the others that wait
    // may look at once).
    void doRoomNoticed(int road);

private slots:
    // In the object's thread: the look of the spell is timed for when it is due.
    void armLook();
    void onLook();

private:
    CDiskFull();
    CDiskFullSpell &spellOf(quint64 device);

    mutable QMutex m_Mutex;
    // By road and file system.
    QMap<QPair<int, quint64>, SPlace> m_Places;
    // By file system: each is told apart.
    QMap<quint64, CDiskFullSpell> m_Spells;
    qint64 m_QuietMs = CDiskFullSpell::cQuietMs;
    QTimer *m_LookTimer = nullptr;
};

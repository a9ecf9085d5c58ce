#pragma once

#include "cryptography/CBlobConverter.h"
#include "misc/CLedgerSchedule.h"
#include "synchronizer/ASyncPart.h"

#include <QString>

class AEvent;
class CException;

// What becomes of an incoming event that cannot be applied now: it is delayed (waiting for a later
// attempt, or for its blob), or skipped when the space stops on failures; its incoming row always
// stays (status 5, 6 or 7) for the reader-writer's retry. And the blobs asked for again: a version
// whose blob is missing or damaged in the archive, and the download-finished event that takes a
// version into the folder once its blob is there. And the events that wait for an earlier one.
class CSyncDelays : public ASyncPart
{
public:
    explicit CSyncDelays(CSyncContext &context);

    // Each takes the caller's reference of the event.
    void skipFileEvent(
        AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify);
    void delayFileEvent(AEvent *event, QString path, QString name, CBlobConverter::TConvertError error,
        bool notify, bool force);
    void delayBlobExchange(
        AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify);
    // What the caller of waitForEarlier does with an event whose earlier one never came.
    enum class ENeverCame
    {
        // It gives the event up: the person is told which file (or folder) `path` `name` is.
        eGivenUp,
        // It applies the event without it (a version taken as a leaf of its file's tree).
        eAppliedWithout
    };
    // The event needs an earlier one that has not been applied: `awaited` (a global id of its space:
    // a version, a file, a folder) is not in the database. The event waits, its row kept, and is
    // applied again once that comes (or at its next look); true then, the caller's reference taken.
    // The wait is counted in the time the program ran, never by the calendar. Once it passed its
    // bound the earlier event is taken as never coming: an event `neverCame` gives up is told to the
    // person and kept still (true), applied in its turn should its earlier one come after all (the
    // person told so then); one applied without it is left to the caller (false), still holding it.
    // False too when the event cannot wait (the user's own action, no queue).
    bool waitForEarlier(AEvent *event, const QByteArray &awaited, const QString &path, const QString &name,
        ENeverCame neverCame = ENeverCame::eGivenUp);
    // waitForEarlier for an event whose folder `folder` (a global id) is not known here yet: the
    // folder's own event comes later (its package lost and sent again, read after this one's).
    // Told once a spell for the space, however many of its events wait.
    bool waitForFolder(AEvent *event, const QByteArray &folder, const QString &path, const QString &name);
    // waitForEarlier when the database refused the event for naming what it does not hold yet
    // (`e` a CDBEarlierUnknown); false for any other refusal. Leaves `e` to the caller.
    bool waitIfEarlierUnknown(AEvent *event, const CException *e, const QString &path, const QString &name);
    // The event's row went: when it waited, its wait ends in the ledger.
    void endWaitIfWaited(quint32 eventID);
    void startReDownloadBlob(const quint32 &spaceID, const quint32 &fileID, const QString &fileName);
    void startReDownloadBlob(const quint32 &spaceID, const QString &globalFileID, const QString &fileName);
    // A download-finished event of the synchroniser for the version, stored as an incoming row and
    // queued behind the events already waiting: the version goes into the folder when it comes.
    void createDownloadFinishedEventAndDelay(
        const QString &globalSpaceID, const QString &globalVersionID, const quint32 &spaceID);
    void createDownloadFinishedEventAndDelay(
        const QString &globalSpaceID, const quint32 &versionID, const quint32 &spaceID);

    // Reads, once for the queue, which events the ledger holds as waiting from before it: their rows'
    // ends are told to the ledger too (the job loop's start; the first wait, outside it).
    void loadWaitsOnce();

private:
    static CLedgerSchedule waitSchedule();
    // Keeps an event given up: it waits for `awaited` with no look due, its row kept.
    void keepGivenUp(AEvent *event, const QByteArray &awaited, qint64 nowMs);
};

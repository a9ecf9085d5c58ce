#pragma once

#include "cryptography/CBlobConverter.h"
#include "synchronizer/ASyncPart.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class AEvent;

// Writing a version of a file from its blob in the archive into the space folder: the blob is
// turned into a file inside the space's hidden exchange-in folder, checked against the version's
// recorded fingerprint and size, stamped with the file's times and swapped into place, never over
// an entry of the user's; the version in the folder is recorded with the swap.
class CSyncExchange : public ASyncPart
{
public:
    explicit CSyncExchange(CSyncContext &context);
    ~CSyncExchange() override;

    // Writes the blob of a version from the archive into the space folder as the file. False when
    // it did not end: with `delay` set it waits and is tried again (a file being written, a full
    // disk, an entry moved aside), otherwise it was refused (unsafe ids, a damaged or missing blob
    // asked for again). Neither is a fault, so callers log it as a Warning; a real fault on the way
    // has logged its own Critical line.
    virtual bool exchangeCurrentVersionInFS(const quint32 &spaceID, const QString &globalSpaceID,
        const QString &globalFileID, const QString &globalVersionID, const QString &creatorID, bool &delay,
        CBlobConverter::_ConvertError_ &error, QString &spaceRoot, const QString &path, const QString &name,
        const QByteArray &spaceKey, const bool &compressed, const QDateTime &fileCreated,
        const QDateTime &versionCreated, const QDateTime &inFSCreated, const qint64 &inFSSize, bool safe);
    // What the next exchange's record does besides recording the version in the folder, set by a
    // handler right before the exchange and taken by the record:
    // The rows of a received file that its handler created in the held transaction right before an
    // exchange of that version: the file has no version in the folder yet, and its version records
    // the event's size and fingerprint and no archive fingerprint. No other connection changes them
    // before the commit, so the exchange takes them as they are instead of reading them back.
    struct SCreatedRows
    {
        QString globalVersionID;
        qint64 size = -1;
        QByteArray fingerprint;
        // Not 0: the file's row waits in the received group for its commit, which records the
        // version in the folder too.
        unsigned int groupFileID = 0;
    };
    void setNextCreatedRows(const SCreatedRows &rows) { m_CreatedRows = rows; }
    // The incoming row the record deletes in its own transaction (0: none): the exchange ends its
    // event.
    void setNextEndsEvent(quint32 eventID) { m_EndsEventID = eventID; }
    // The history event (not owned) whose entry the record stores in its own transaction; the
    // record takes it (null again) whether or not its transaction then commits.
    void setNextHistoryEvent(AEvent *event) { m_HistoryEvent = event; }
    // Forgets what the next exchange was to take; true when the record took the history event.
    bool clearNext();
    // The last exchange refused its blob as damaged: the blob is fetched again (a bounded number
    // of times) or was given up, its version flagged corrupted; either way the event that asked
    // for the exchange ends, since a new download brings an event of its own.
    bool lastRefusedDamaged() const { return m_LastRefusedDamaged; }

protected:
    // The moments of an exchange at which the user may save or make the file: the content is ready
    // in the exchange-in folder; the target was checked for the last time before the swap; the old
    // file is out of the way and the new content moves in; the new content stands at the name and
    // the file it replaced is looked at once more. Virtual so that a test can act as the user at
    // exactly that moment; nothing by default.
    enum EExchangeMoment
    {
        eExchangeContentReady,
        eExchangeSwapping,
        eExchangeMovingIn,
        eExchangeSwapped
    };
    virtual void exchangeMoment(EExchangeMoment moment, const QString &target);

private:
    // The damaged-blob road: the blob set aside, fetched again after a wait, or after
    // DamagedBlobs::cMaxFetches copies given up (flagged corrupted, told once).
    bool refuseDamagedBlob(quint32 spaceID, const QString &globalSpaceID, const QString &globalFileID,
        const QString &globalVersionID, const QString &creatorID, const QString &path, const QString &name,
        const QString &blob, const char *why, bool &delay);

    CBlobConverter m_BlobConverter;
    bool m_LastRefusedDamaged = false;
    quint32 m_EndsEventID = 0;
    AEvent *m_HistoryEvent = nullptr;
    SCreatedRows m_CreatedRows;
};

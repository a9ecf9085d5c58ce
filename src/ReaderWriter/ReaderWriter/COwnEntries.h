#pragma once

#include "COwnEntryLooks.h"
#include "threading/CLogThrottle.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class CDBSpaceModelAPI;

// This device's own log entries: a depot may lose what it answered as stored (an entry removed,
// cut, emptied, damaged, or overwritten by another writer's package), at any time after the write,
// and every reader that had not read it would lose the package's files for good. The upload keeps a
// copy of each package it stored ("<package>M_sent" in the space's transfer-in folder) and a row of
// the ledger's; the log poller looks at the entry where it lies (COwnEntryLooks, the requests are
// the poller's) and tells this what each look found. An entry found gone, or not found in the log at
// all, has its package written again in a new entry (readers take it by its id once); once the
// looks have covered their end, each sound, the row and the copy go. What a space keeps is bounded
// in number (the ledger's bound of own entries) and in bytes: past either the oldest go.
class COwnEntries
{
public:
    // A package written again: what its upload and the writer's history are told.
    struct SSentAgain
    {
        quint32 spaceID = 0;
        QString packageID;
        quint32 transferOutID = 0;
        qint64 size = 0;
        // The entry found lost (empty when it was not found in the log at all), and the package's
        // files as far as they read.
        QString lostEntry;
        QStringList files;
    };
    // The files of the package in `path`; true when the package is refused as damaged.
    using TPackageFiles = std::function<bool(quint32 spaceID, const QString &path, QStringList &files)>;

    // The bytes of kept copies a space holds at most.
    static constexpr qint64 cMaxBytesPerSpace = 64LL * 1024 * 1024;

    COwnEntries(const CLedgerSchedule &schedule, qint64 againMs, const TPackageFiles &packageFiles);

    COwnEntryLooks &looks() { return m_Looks; }
    // The id a reader records for the package: its entry id (the package's id and "M").
    static QByteArray logIDOf(const QByteArray &globalID);

    // The space's rows read again: its bounds kept, the looks following them; on the `firstRead`
    // of a run the copies no row stands for go. `pageStart`: where a search for an entry not read
    // back yet begins (empty on WebDAV, where each row names its slot). False when the rows could
    // not be read. `resend` off: every row and copy goes, nothing is looked at.
    bool refresh(CDBSpaceModelAPI &db, quint32 spaceID, bool dav, const QString &pageStart, bool firstRead,
        bool resend, qint64 now);
    // The look at the entry found `file` there (in the space's transfer-in folder; empty for
    // nothing), of the entry id `readID`. True when the package is written again (`sent`).
    bool lookRead(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID, const QString &position,
        const QString &file, const QByteArray &readID, qint64 now, SSentAgain &sent);
    // The look found nothing sound there (`why`). True when the package is written again.
    bool lookUnread(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID,
        const QString &position, const char *why, qint64 now, SSentAgain &sent);
    // A search found the entry at `position`.
    void found(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID, const QString &position,
        qint64 now);
    // A search read the log to its end without the `missing` entries: those it missed twice go again.
    QList<SSentAgain> searchEnded(
        CDBSpaceModelAPI &db, quint32 spaceID, const QList<QByteArray> &missing, qint64 now);
    void forgetSpace(quint32 spaceID) { m_Looks.forgetSpace(spaceID); }

private:
    // Nothing more is kept of the package: its row and its copy go.
    void forget(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID);
    // The package goes again: its kept copy put in place for the upload, its rows made.
    bool resend(CDBSpaceModelAPI &db, quint32 spaceID, const QByteArray &globalID, const QString &entry,
        const char *why, SSentAgain &sent);
    // The copies of the space's packages that no row stands for (not one of `packages`) go.
    void sweep(quint32 spaceID, const QSet<QByteArray> &packages);
    bool tellsOnce(const QString &key, qint64 now, int *held) { return m_Spells.admit(key, now, held); }

    COwnEntryLooks m_Looks;
    TPackageFiles m_PackageFiles;
    CLogThrottle m_Spells;
};

#pragma once

#include "dbapi/CDBSpaceModelAPI.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The database access of a message builder run: the catalogue's operations,
// plus the one step that must be all or nothing. A finished package is
// recorded for upload (its blob uploads first, then the package itself), its
// blobs are marked archived and its events leave the outgoing table in one
// transaction, so after a crash the events are either still waiting (and the
// package file is not recorded) or gone with the package queued: never both,
// never neither.
class CMessageBuilderDB : public CDBSpaceModelAPI
{
public:
    struct TBlobRow
    {
        QString blobName;
        quint32 rowID = 0;
    };
    // A version whose blob the package put into the archive.
    struct TArchivedBlob
    {
        QByteArray globalID;
        qint64 size = 0;
    };

    CMessageBuilderDB(const QString &ownerTag, const QString &dataBaseName);

    // Records the blob uploads (each with the package as its parent), then the
    // package (status 42, `eventCount`), marks the versions `archived` as in
    // the archive and deletes the events `eventIDs`; true when all of it was
    // committed. `packageRowID` and the blob rows' ids are set on success. The rows of the own
    // changes `ownChanges` (CDBAPI::ownChangeKey) get the package's row as their mark.
    bool commitPackage(quint32 spaceID, const QString &packageID, quint32 eventCount,
        const QList<unsigned int> &eventIDs, const QList<TArchivedBlob> &archived, QList<TBlobRow> &blobRows,
        quint32 &packageRowID, const QStringList &ownChanges = QStringList());
    // The space's claimed events wait again (a run of the space that could not
    // send them is over).
    bool releaseClaims(quint32 spaceID);
    // Whether the database knows the space.
    bool spaceKnown(quint32 spaceID);
};

#pragma once

#include "IGuardedEmit.h"
#include "QV2Interfaces/CFSJobTypes.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QDateTime>
#include <QString>

class QDataStream;

// One change in a watched space folder, as the file-system events daemon reports it. It comes
// over the local socket channel in the byte form of serialize/deserialize and then travels by
// pointer through queued signals (guarded hand-over: every receiver releases its reference once).
//
// Everything in a notification comes from another process and is untrusted: deserialize refuses
// short, garbled and unknown records, and whoever acts on the paths checks isWellFormed() (and
// isInsideSpace() before touching the disk).
class CFSNotification : public IGuardedEmit
{
public:
    // The daemon's "rescan this space" report: its queue overflowed, or a folder could not be
    // watched, so changes were lost. Only spaceId is meaningful; the space must be scanned.
    static constexpr CFSJobTypes::TFSJobType cRescanType = static_cast<CFSJobTypes::TFSJobType>(255);

    // The names of the types 0 to 13, indexed by the type's value.
    static const char *const cNotificationTypeStrings[CFSJobTypes::cJobTypeCount];
    // Live notifications (constructed or copied and not yet destroyed).
    static QAtomicInt s_Count;

    // Null strings, type Invalid, time now (UTC), all ids 0.
    CFSNotification();
    CFSNotification(const CFSNotification &other);
    ~CFSNotification() override;

    // A new heap copy of all fields with a count of its own of 1.
    CFSNotification *copyEvent() override;

    // Writes the byte form into `out` (replacing its content); true. The birth time goes last, and
    // only when there is one, so every other record keeps the bytes an older peer reads.
    bool serialize(QByteArray &out) const;
    // Reads one complete byte form, with or without the birth time. A record that ends early, has
    // bytes left over, holds a string longer than the bytes left, an invalid time, a type outside
    // 0..13 and cRescanType, or a birth time that is negative or on a report other than a removal
    // is refused with a logged error: false, and this object is left as it was.
    bool deserialize(const QByteArray &in);
    // Whether a report of this type may carry the birth time of its item: a removal (a move out of
    // the space is reported as one).
    static bool carriesBirthTime(int type);

    // Reads a QString in its stream form; false for a byte count that is odd or larger than the bytes
    // left (checked before anything is allocated) and for a stream that is not Ok.
    static bool readString(QDataStream &in, QString &out);

    // "/" + path + "/" + name + "/" with '/' separators (a single "/" when both are empty).
    QString getPathName() const;
    // The same for newPath and newName.
    QString getNewPathName() const;

    // One-line form for log lines: space, time, [ type ], source, target, ids.
    QString toString() const;
    // The name of a type value; a value outside the table gets a text of its own, never a
    // look-up past the table's end.
    static QString typeName(int type);
    // Whether a value read from the wire is a notification type (0..13 or cRescanType).
    static bool isKnownType(int type);

    // Whether the paths and names fit the type: folders are space-relative paths of safe
    // components, names are single safe names, and every name the type acts on is present
    // (the source's name for types 1 to 13, the target's for renames and move-and-renames).
    // Reads nothing on disk.
    bool isWellFormed() const;
    // isWellFormed() and both the source and the target (when the type has one) stay inside the
    // space whose root is `root`, symbolic links on the way resolved.
    bool isInsideSpace(const QString &root) const;

    QString path;
    QString name;
    QString newPath;
    QString newName;
    CFSJobTypes::TFSJobType type;
    QDateTime time;
    quint32 spaceId;
    quint64 fsid;
    quint64 newFsid;
    // A removal's item as the file system had it born, in nanoseconds since the epoch; 0 where the
    // file system keeps none or the reporter did not say (an older daemon). With the number it tells
    // a freed number given to a new item apart from the item that had it.
    qint64 birthNs;

private:
    CFSNotification &operator=(const CFSNotification &) = delete;
};

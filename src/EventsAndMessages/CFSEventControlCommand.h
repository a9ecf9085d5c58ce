#pragma once

#include "IGuardedEmit.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// An instruction of the watcher module to the file-system events daemon: watch a space folder,
// stop watching it, or shut down. It travels by pointer (guarded hand-over) through the signal
// controlCommand(CFSEventControlCommand*) to the channel's control-command handler.
class CFSEventControlCommand : public IGuardedEmit
{
public:
    enum _ControlCommandType_ : qint32
    {
        eInvalid = 0,
        eAddWatcher = 1,
        eRemoveWatcher = 2,
        eStartWatching = 3,
        eStopWatching = 4,
        eSetWatchFilter = 5,
        eShutDown = 6
    };
    typedef _ControlCommandType_ TControlCommandType;

    enum
    {
        cControlCommandTypeCount = 7
    };
    // The names of the types, indexed by the type's value; the channel names its requests by them.
    static const char *const cControlCommandTypeStrings[cControlCommandTypeCount];

    // Type Invalid, space 0, an invalid value.
    CFSEventControlCommand();
    CFSEventControlCommand(TControlCommandType type, quint32 spaceId, const QVariant &value);
    CFSEventControlCommand(const CFSEventControlCommand &other);
    ~CFSEventControlCommand() override;

    // "AddWatcher" / "RemoveWatcher" of a space's watched folder; "ShutDown" with space 0 and the
    // empty string as its value.
    static CFSEventControlCommand *mkAddWatcher(quint32 spaceId, const QString &watchPath);
    static CFSEventControlCommand *mkRemoveWatcher(quint32 spaceId, const QString &watchPath);
    static CFSEventControlCommand *mkShutDown();

    // A new heap copy with a count of its own of 1.
    CFSEventControlCommand *copyEvent() override;

    // Writes the byte form into `out` (replacing its content); true.
    bool serialize(QByteArray &out) const;
    // Reads one complete byte form; a short or garbled record, a type outside the table or a value
    // other than a string or nothing is refused with a logged error: false, and this object is left
    // as it was.
    bool deserialize(const QByteArray &in);

    // The name of a type value; a value outside the table gets a text of its own.
    static QString typeName(int type);
    static bool isKnownType(int type) { return type >= eInvalid && type < cControlCommandTypeCount; }

    // "<type name> <spaceId> <value>" for log lines.
    QString toString() const;

    TControlCommandType type;
    quint32 spaceId;
    QVariant value;

private:
    CFSEventControlCommand &operator=(const CFSEventControlCommand &) = delete;
};

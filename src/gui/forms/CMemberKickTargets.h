#pragma once

#include <QList>
#include <QString>

// A space the local user may remove a member from, with the member's row id there.
struct SMemberKickTarget
{
    unsigned int spaceID = 0;
    unsigned int userID = 0;
    QString spaceName;
};

// The spaces, by name, that a member shown on the members page can be removed from by the local
// user: those the member has not left, is active or invited in, where the local user holds the
// right to remove members, and where the member is neither the local user nor the space's owner
// (the core checks the same again before anything is sent).
QList<SMemberKickTarget> memberKickTargets(const QString &userName);

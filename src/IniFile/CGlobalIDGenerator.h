#pragma once

#include <QString>
#include <QtGlobal>

// Makes the 31-character global identifiers handed to other devices: 16 hex
// digits of the time, 7 decimal digits of a random number and 8 hex digits of
// a process-wide counter, all upper case.
class CGlobalIDGenerator
{
public:
    CGlobalIDGenerator() { }
    ~CGlobalIDGenerator() { }

    // A new identifier; safe from any thread.
    static QString createGlobalID();

    // The member identifier of an account in a space: the same on every device of the account
    // (user names and registration servers compare without regard to case), so that a device
    // joining before it has read another device's join still names the same member. 31 upper-case
    // hex digits; empty when the space or the user name is empty.
    static QString accountMemberID(
        const QString &globalSpaceID, const QString &userName, const QString &regServerName);

    // The identifier text for a time value, a random number and a counter
    // value (the three parts of createGlobalID, before upper-casing).
    static QString timePart(quint32 time);
    static QString randomPart(quint32 random);
    static QString counterPart(quint32 counter);
};

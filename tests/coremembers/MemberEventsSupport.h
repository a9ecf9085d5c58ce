#pragma once

// What the tests of received member events share: a private database, a core without GUI over
// it, spaces with their local user, members with devices, and received events stored as
// incoming rows and handed to the core as the supervisor hands them.
#include "MemberRightsSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class AEvent;

namespace MemberEventsTest {

const char *const cLocalUser = "Evt-Me";
const char *const cLocalDevice = "DEV-EVT-ME";
const unsigned int cAdmin = 2047;
// May see and change files, nothing about members.
const unsigned int cReader = 1 | 1024;

class CMemberEventsFixture : public MemberRightsTest::CCoreOverDatabase
{
public:
    explicit CMemberEventsFixture(const char *testName);

    // A space with its root folder (and hidden folder) and, unless localRights is negative, the
    // local user as an active member of it with this device ("U-ME-<space>").
    unsigned int addSpaceOfLocalUser(
        const QString &name, int localRights = 2047, unsigned int syncStatus = 0);
    QString rootOf(const QString &name) const;
    QString globalIDOf(const QString &name) const;
    QString localGlobalUserID(unsigned int spaceID) const { return QStringLiteral("U-ME-%1").arg(spaceID); }
    // A member row ("U-<name>") with one device per id given, all in `status`; its row id.
    using CCoreOverDatabase::addMember;
    unsigned int addMember(unsigned int spaceID, const QString &name, unsigned int rights,
        const QStringList &devices, unsigned int status = 0);
    // Stores the event as an incoming row (its event id set) and hands it to the core, which
    // takes the hold.
    void deliver(AEvent *event);
    // Incoming rows of the space still stored.
    int eventRows(unsigned int spaceID);
    // One column of one member ("" when there is none).
    QString memberColumn(unsigned int spaceID, const QString &name, const QString &column);
};

} // namespace MemberEventsTest

#pragma once

// What the tests of rights, removals and received metadata share: the core over a private
// database of the space slots' tests, for the given local user, and member rows made directly.
#include "CoreSpacesSupport.h"

#include <QString>

namespace MemberRightsTest {

class CCoreOverDatabase : public CoreSpacesTest::CSpacesFixture
{
public:
    CCoreOverDatabase(const char *testName, const QString &localUser);

    // A member row (registration server "reg") of the space, shown in the members tree as the
    // program loads it; its row id, 0 on failure.
    unsigned int addMember(
        unsigned int spaceID, const QString &name, const QString &globalID, int rights, int status);
    // The members tree reads the member's stored rows again (after a test changed them).
    bool showMember(unsigned int spaceID, unsigned int userID);
};

} // namespace MemberRightsTest

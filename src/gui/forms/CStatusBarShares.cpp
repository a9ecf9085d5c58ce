/*
 * Divides a width among the status bar parts by plain integer arithmetic, without touching a
 * widget. share() deals out the room in order of importance, while used(), wanted() and least()
 * add widths up; all four rest on the gaps counted in fixedPart(), so a change there moves them
 * together.
 */
#include "CStatusBarShares.h"

#include <QtGlobal>

namespace CStatusBarShares {

namespace {

// The icons and the state always show: two gaps between the three, one more with the account.
int fixedPart(const SWants &wants)
{
    return wants.icons + 2 * wants.spacing + (wants.account ? wants.spacing : 0);
}

} // namespace

SShares share(const SWants &wants)
{
    SShares shares;
    int left = wants.room - fixedPart(wants);
    auto take = [&left](int want) {
        // With 30 left, a want of 50 gets 30; a negative want or negative rest gives 0, so a later
        // step never takes back what an earlier one gave.
        const int given = qBound(0, want, qMax(0, left));
        left -= given;
        return given;
    };
    if (wants.account)
        shares.account = take(wants.accountBare);
    shares.state = take(wants.state);
    if (wants.account)
        shares.account += take(wants.accountFew - shares.account);
    // Both bars or neither, each with the gap before it.
    const int perCount = qMin(wants.countWant, (left - 2 * wants.spacing) / 2);
    if (wants.countWant > 0 && perCount >= qMax(1, wants.countLeast)) {
        shares.count = perCount;
        left -= 2 * (perCount + wants.spacing);
    }
    if (wants.account)
        shares.account += take(wants.accountWhole - shares.account);
    return shares;
}

int used(const SWants &wants, const SShares &shares)
{
    return fixedPart(wants) + shares.state + (wants.account ? shares.account : 0)
        + (shares.count > 0 ? 2 * (shares.count + wants.spacing) : 0);
}

int wanted(const SWants &wants)
{
    return fixedPart(wants) + wants.state + (wants.account ? qMax(wants.accountBare, wants.accountWhole) : 0)
        + (wants.countWant > 0 ? 2 * (wants.countWant + wants.spacing) : 0);
}

int least(const SWants &wants)
{
    return fixedPart(wants) + wants.state + (wants.account ? wants.accountBare : 0);
}

} // namespace CStatusBarShares

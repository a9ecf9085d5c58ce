#pragma once

// How the right part of the status bar shares its room: the two transfer icons, each followed by
// its count bar, then the account of the depots and the sync state. Where not everything fits at
// the width it wants, the room goes first to what matters most: the icons, the account's bare "…"
// (so that a person sees there is one, whole in its tip), the sync state whole, the account's
// first few characters, the two count bars, and last the rest of the account. So, as the room
// narrows, the account's tail gives way first, then the count bars narrow (and go when too narrow
// to show anything), then the account's first characters; the state gives way only where the
// room cannot hold it at all.
namespace CStatusBarShares {

struct SWants
{
    // The width of the whole part.
    int room = 0;
    // The gap between two neighbours that show.
    int spacing = 0;
    // The two transfer icons together.
    int icons = 0;
    // The sync state's whole text.
    int state = 0;
    // Whether there is an account of the depots to show.
    bool account = false;
    // The account as "…" alone, as its first few characters and "…", and whole.
    int accountBare = 0;
    int accountFew = 0;
    int accountWhole = 0;
    // Each count bar at its own width, and the least that still shows something of it.
    int countWant = 0;
    int countLeast = 0;
};

struct SShares
{
    int state = 0;
    // 0 when there is no account.
    int account = 0;
    // Each of the two count bars; 0: they do not show.
    int count = 0;
};

SShares share(const SWants &wants);
// The width the shares take, gaps included.
int used(const SWants &wants, const SShares &shares);
// The width the part needs for everything it wants, and the least with the state whole.
int wanted(const SWants &wants);
int least(const SWants &wants);

} // namespace CStatusBarShares

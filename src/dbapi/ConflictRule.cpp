/*
 * Picks the current version of a branching version tree by comparing ancestries as sets. winner()
 * and latestOutside() both build a lineage and pass it to latestOnlyIn(), which finds the
 * highest-ranking version the other set lacks. Nothing is kept between calls: the caller supplies
 * the parents and ranks.
 */
#include "ConflictRule.h"

#include <QSet>

namespace {

// The version and every version it descends from.
QSet<unsigned int> lineage(unsigned int leaf, const QMultiHash<unsigned int, unsigned int> &parents)
{
    QSet<unsigned int> seen {leaf};
    QList<unsigned int> open {leaf};
    while (!open.isEmpty()) {
        const unsigned int version = open.takeLast();
        const QList<unsigned int> up = parents.values(version);
        for (unsigned int parent : up) {
            // Marked before it is queued, so a version reached by two paths is walked once and a
            // cycle ends.
            if (!seen.contains(parent)) {
                seen.insert(parent);
                open.append(parent);
            }
        }
    }
    return seen;
}

// The rank of the latest version of `own` that `other` does not hold; false when there is none.
bool latestOnlyIn(const QSet<unsigned int> &own, const QSet<unsigned int> &other,
    const QHash<unsigned int, SConflictRank> &ranks, SConflictRank &latest)
{
    bool found = false;
    for (unsigned int version : own) {
        if (other.contains(version))
            continue;
        const SConflictRank rank = ranks.value(version, SConflictRank());
        // Until `found` is set, `latest` still holds the caller's value and must not compete.
        if (!found || ConflictRule::ranksAbove(rank, latest)) {
            found = true;
            latest = rank;
        }
    }
    return found;
}

} // namespace

namespace ConflictRule {

bool ranksAbove(const SConflictRank &a, const SConflictRank &b)
{
    if (a.created != b.created)
        return a.created > b.created;
    // Breaks ties in time, so the hash order of the sets does not decide.
    return a.globalID > b.globalID;
}

unsigned int winner(const QList<unsigned int> &leaves, const QMultiHash<unsigned int, unsigned int> &parents,
    const QHash<unsigned int, SConflictRank> &ranks)
{
    unsigned int best = leaves.first();
    QSet<unsigned int> bestLineage = lineage(best, parents);
    for (int i = 1; i < leaves.size(); ++i) {
        const unsigned int leaf = leaves.at(i);
        const QSet<unsigned int> leafLineage = lineage(leaf, parents);
        // The latest version only one of the two holds decides.
        SConflictRank ofBest;
        SConflictRank ofLeaf;
        const bool bestHolds = latestOnlyIn(bestLineage, leafLineage, ranks, ofBest);
        // Leaf 2 (time 20) over 1 meets leaf 4 (time 5) over 3 (time 30) over 1: version 3
        // outranks 2, so 4 wins. A leaf that adds nothing never replaces `best`.
        if (latestOnlyIn(leafLineage, bestLineage, ranks, ofLeaf)
            && (!bestHolds || ranksAbove(ofLeaf, ofBest))) {
            best = leaf;
            bestLineage = leafLineage;
        }
    }
    return best;
}

bool latestOutside(unsigned int version, const QMultiHash<unsigned int, unsigned int> &parents,
    const QHash<unsigned int, SConflictRank> &ranks, SConflictRank &latest)
{
    QSet<unsigned int> all;
    for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
        all.insert(it.key());
    // Only versions with a rank are candidates.
    return latestOnlyIn(all, lineage(version, parents), ranks, latest);
}

} // namespace ConflictRule

#pragma once

// The conflict rule: which open leaf of a file's version tree is the file's current version. Every
// device knows the same tree, so every device picks the same leaf, whatever order the versions
// arrived in.
//
// A leaf ranks by all it stands on, not by its own time alone: the versions it descends from (and
// itself), latest first by time, then by global id, compared in that order. Two leaves differ first
// at the latest version one of them holds and the other does not, and the leaf holding it wins. For
// two edits of one common version that is the later edit, as before; and a version made over the
// current one holds everything the current one held, plus itself: it wins over every leaf the current
// one had won over, whatever its own time. A settled conflict stays settled, and an edit made after
// the choice is never undone by it. So the rule never ranks a version before the version it was
// made over, whatever the clock of the device that made it: a branch ranks by its latest version,
// its parents included. An edit saved while the folder holds another version than the current
// one is made over the version in the folder, and recorded at a time after every version it does
// not hold (CDBFileSystemAPI::timeOfAnEditOver): it wins on every device, and the version it does
// not hold stays a leaf, a side of the conflict.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>

// What a version ranks by: its stored time, then its global id.
struct SConflictRank
{
    double created = 0;
    QByteArray globalID;
};

namespace ConflictRule {

// Whether `a` ranks before `b` (later time; at the same time the larger global id).
bool ranksAbove(const SConflictRank &a, const SConflictRank &b);

// The winning leaf among `leaves` (not empty), with each version's parents and ranks; a version
// without a rank ranks lowest, a cycle in a damaged tree ends the walk.
unsigned int winner(const QList<unsigned int> &leaves, const QMultiHash<unsigned int, unsigned int> &parents,
    const QHash<unsigned int, SConflictRank> &ranks);

// The latest of the versions in `ranks` that are neither `version` nor one it descends from: what
// a version made over `version` has to rank above to win over every leaf. False when there is none.
bool latestOutside(unsigned int version, const QMultiHash<unsigned int, unsigned int> &parents,
    const QHash<unsigned int, SConflictRank> &ranks, SConflictRank &latest);

} // namespace ConflictRule

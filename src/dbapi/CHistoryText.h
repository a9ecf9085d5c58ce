#pragma once

#include <QString>

// The history's entry texts are stored in their source language, filled with the entry's names, so
// that the stored rows and the duplicate checks made against them do not depend on the language of
// the moment. The windows show them through the catalogue: a stored text is matched against the
// patterns the history builds its texts from, and the translated pattern is filled with the same
// names. A text that matches none (a message of a member, an error text of a server) shows as
// stored.
namespace CHistoryText {

// The catalogue context of the patterns.
extern const char *const cContext;

// The text to show for a stored entry text, in the language of the installed catalogue.
QString translated(const QString &stored);

} // namespace CHistoryText

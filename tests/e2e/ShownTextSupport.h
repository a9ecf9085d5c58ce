#pragma once

#include <QString>

namespace E2E {

// What a person reads for one of the program's source texts: its translation in the English
// catalogue the devices run with (the source text itself where the catalogue has none). The
// window roads look for what is on screen, as a person does, and name it by its source text.
QString shown(const char *source);
// The same for a counting text: its plural form for the count n (the one form of a text that has
// no plural forms).
QString shown(const char *source, int n);

} // namespace E2E

#pragma once

#include <QString>

// Whether a line that comes again and again while its cause lasts is written now, from any thread:
// once per key and interval of the process-wide CLogThrottle. `heldBackNote` gets how many lines of
// the key were held back since the last one written ("(N more since the last such line)"), or
// nothing. Each site gives its keys a prefix of its own.
bool qvAdmitRepeatedLine(const QString &key, QString *heldBackNote);

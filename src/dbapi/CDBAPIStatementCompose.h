#pragma once

#include <QString>
#include <QtGlobal>

// Helpers for the statement lists whose texts are composed in steps: numbers
// filled into "%1"/"%2" before a builder sees the piece, sub-selects and
// unions, and the debug line some getters write with the text they build.
namespace CDBAPIStatementCompose {

// The template with "%1" (and "%2") replaced by the numbers in decimal, as
// QString::arg does with field width 0, base 10 and a blank fill.
QString numbered(const char *templ, quint64 first);
QString numbered(const char *templ, quint64 first, quint64 second);

// Writes the text in double quotes as one debug line, attributed to the
// getter that builds it, and returns the text unchanged.
QString loggedText(const char *getter, const QString &text);

} // namespace CDBAPIStatementCompose

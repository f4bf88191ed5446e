// Numbers as other programs' text files spell them: read and written in the C locale's form
// whatever the process locale, so a desktop under a decimal-comma locale reads and writes the
// same files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A finite number in the C spelling ("-1.5", "2e-3", a leading '+'), the whole text and
// nothing else. False for anything else, *value unchanged.
bool ParseCNumber(std::string_view text, double* value);
// The shortest text that reads back as v to `digits` significant digits, as "%.<digits>g"
// gives in the C locale.
std::string FormatG(double v, int digits = 10);
// Text with blanks, tabs and a CR at either end removed.
std::string_view Trim(std::string_view text);
// The text split at every `separator`, each part trimmed.
std::vector<std::string> SplitTrimmed(std::string_view text, char separator);
// The text split into lines at LF, a CR before it dropped; a last line without LF counts.
std::vector<std::string> SplitLines(std::string_view text);
// The text in single quotes, as messages name what they refuse.
std::string Quoted(std::string_view text);

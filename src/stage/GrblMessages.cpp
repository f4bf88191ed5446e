/*
 * Adds an explanation to the error and alarm replies of a GRBL board. GrblReplyInWords recognises
 * the prefix, reads the number after it and appends the text found in the matching table; a line
 * of another form comes back unchanged. The two tables stay apart because the same number means
 * different things in each: 1 is a missing letter as an error and a hard limit as an alarm.
 */
#include "GrblMessages.h"

#include <charconv>

namespace {

// One row of a table. The text points to a string literal, so it stays valid for the whole run and
// Lookup can copy it when needed.
struct SCode {
    int code;
    const char* text;
};

// GRBL 1.1's error and alarm tables, in the words of its interface documentation.
constexpr SCode kErrors[] = {
    {1, "G-code words consist of a letter and a value; the letter was not found"},
    {2, "a numeric value is missing or not in a valid format"},
    {3, "the '$' system command was not recognised or is not supported"},
    {4, "a negative value was given where a positive one is expected"},
    {5, "the homing cycle is not enabled in the settings ($22)"},
    {6, "the minimum step pulse time must be greater than 3 microseconds"},
    {7, "reading the EEPROM failed; the settings were reset to their defaults"},
    {8, "this '$' command can only be used while the board is idle"},
    {9, "G-code is locked out during an alarm or jog state"},
    {10, "soft limits cannot be enabled without homing also enabled"},
    {11, "the line has more characters than the board takes; it was not carried out"},
    {12, "the '$' setting exceeds the maximum step rate supported"},
    {13, "the safety door was detected open"},
    {14, "the build info or start-up line exceeds the EEPROM line length"},
    {15, "the jog target exceeds the machine travel; the command was ignored"},
    {16, "the jog command has no '=' or contains prohibited G-code"},
    {17, "laser mode requires a PWM output"},
    {20, "an unsupported or invalid G-code command was found in the block"},
    {21, "more than one G-code command of the same modal group in the block"},
    {22, "the feed rate has not been set"},
    {23, "the G-code command requires an integer value"},
    {24, "two G-code commands in the block both need the axis words"},
    {25, "a G-code word was repeated in the block"},
    {26, "the G-code command needs axis words and none were found"},
    {27, "the line number is not within 1 to 9,999,999"},
    {28, "the G-code command is missing a required P or L value"},
    {29, "only the work coordinate systems G54 to G59 are supported"},
    {30, "G53 requires the G0 or G1 motion mode"},
    {31, "there are unused axis words in the block while G80 is active"},
    {32, "an arc has no axis words in the selected plane"},
    {33, "the motion command has an invalid target"},
    {34, "the arc radius is invalid"},
    {35, "an arc is missing its offset word in the selected plane"},
    {36, "unused G-code words were left in the block"},
    {37, "the tool length offset is not for the configured axis"},
    {38, "the tool number is greater than supported"},
};

constexpr SCode kAlarms[] = {
    {1, "hard limit triggered: the machine position is likely lost, re-homing is recommended"},
    {2, "the motion target exceeds the machine travel (soft limit); the position was kept and "
        "the alarm may be unlocked"},
    {3, "reset while in motion: the position is likely lost, re-homing is recommended"},
    {4, "probe fail: the probe was not in the expected state before the probe cycle"},
    {5, "probe fail: the probe did not contact within the programmed travel"},
    {6, "homing fail: reset during the homing cycle"},
    {7, "homing fail: the safety door was opened during homing"},
    {8, "homing fail: pulling off did not clear the limit switch"},
    {9, "homing fail: no limit switch found within the search distance"},
};

// Compares codes instead of indexing, because the numbers have gaps: the error table goes from 17
// to 20. N is deduced from the array, so a row can be added without changing a count. A number
// that is not in the table gets a general phrase, so the caller has text to show in either case.
template <size_t N>
std::string Lookup(const SCode (&table)[N], int code, const char* kind) {
    for (const SCode& c : table)
        if (c.code == code) return c.text;
    return std::string("an ") + kind + " number this program does not know";
}

// The number after "prefix", when the whole rest of the line is one.
bool NumberAfter(const std::string& line, const std::string& prefix, int* code) {
    // A bare prefix such as "error:" is turned away here, since it has no number to read.
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() == prefix.size()) return false;
    const char* first = line.data() + prefix.size();
    const char* last = line.data() + line.size();
    const auto r = std::from_chars(first, last, *code);
    // Both tests are needed: the first fails on text without digits or a number too large for int,
    // the second on anything left over, as in "error:9x", where 9 was already stored in code.
    return r.ec == std::errc() && r.ptr == last;
}

}  // namespace

std::string GrblErrorMeaning(int code) { return Lookup(kErrors, code, "error"); }

std::string GrblAlarmMeaning(int code) { return Lookup(kAlarms, code, "alarm"); }

// The line as received stays in front: "error:22" becomes "error:22 (the feed rate has not been
// set)", while "ok" is returned as it came.
std::string GrblReplyInWords(const std::string& line) {
    int code = 0;
    if (NumberAfter(line, "error:", &code)) return line + " (" + GrblErrorMeaning(code) + ")";
    if (NumberAfter(line, "ALARM:", &code)) return line + " (" + GrblAlarmMeaning(code) + ")";
    return line;
}

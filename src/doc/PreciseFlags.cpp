/*
 * Turns a zone's flag bits into words through one table, and joins those words with commas for
 * outputs that want a single string.
 */
#include "PreciseFlags.h"

#include <array>
#include <utility>

#include "PreciseReadings.h"

std::vector<std::string> PreciseFlagWords(uint32_t flags) {
    // Table order is output order; a bit without an entry here is dropped silently.
    static constexpr std::array<std::pair<uint32_t, const char*>, 10> kWords = {{
        {kPreciseNoNull, "no-null"},
        {kPreciseOffImage, "off-image"},
        {kPreciseNullBefore, "null-before"},
        {kPreciseNullBeyond, "null-beyond"},
        {kPreciseFewSteps, "two-points"},
        {kPreciseSeveralNulls, "several-nulls"},
        {kPreciseFlatNull, "flat-null"},
        {kPreciseRefined, "refined"},
        {kPreciseBeyondPlan, "beyond-plan"},
        {kPreciseUncertain, "uncertain"},
    }};
    std::vector<std::string> words;
    for (const auto& [bit, word] : kWords)
        if (flags & bit) words.emplace_back(word);
    return words;
}

std::string PreciseFlagList(uint32_t flags) {
    std::string out;
    // The comma goes before every word but the first, so flags 3 gives "no-null,off-image" and 0
    // gives an empty string.
    for (const std::string& w : PreciseFlagWords(flags)) out += (out.empty() ? "" : ",") + w;
    return out;
}

// The precise readings' flags as words, one word per flag, the same in every output: the
// command line's zone lines, the reduction's text and JSON, the report and the results window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The words of the flags set in `flags`, in the order of their bits: "no-null", "off-image",
// "null-before", "null-beyond", "two-points", "several-nulls", "flat-null", "refined",
// "beyond-plan", "uncertain".
std::vector<std::string> PreciseFlagWords(uint32_t flags);
// The same joined by commas; empty without flags.
std::string PreciseFlagList(uint32_t flags);

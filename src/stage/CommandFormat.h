// Command formats are text the user edits: they are expanded by this formatter, never by printf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Checks a format: exactly one %d, %% for a literal percent, no other conversion.
// Returns an error text for the user, or nothing when the format is usable.
std::optional<std::string> CheckCommandFormat(const std::string& format);

// Replaces the %d with the count and %% with %; everything else is copied as it stands.
// An unusable format expands to nothing.
std::optional<std::string> FormatCommand(const std::string& format, int32_t count);

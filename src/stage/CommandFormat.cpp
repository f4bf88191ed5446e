#include "CommandFormat.h"

namespace {

// Walks the format once: counts the %d conversions and stops at the first '%' that is
// neither "%d" nor "%%" (a lone '%' at the end included).
struct FormatScan {
    int nCounts = 0;
    bool bForeign = false;
};

FormatScan ScanFormat(const std::string& format) {
    FormatScan scan;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (next == 'd') {
            ++scan.nCounts;
        } else if (next != '%') {
            scan.bForeign = true;
            return scan;
        }
        ++i;  // the character after '%' belongs to it
    }
    return scan;
}

}  // namespace

std::optional<std::string> CheckCommandFormat(const std::string& format) {
    const FormatScan scan = ScanFormat(format);
    if (scan.bForeign || scan.nCounts != 1) {
        return "The command format '" + format +
               "' must contain exactly one %d for the step count and no other % conversion "
               "(use %% for a percent sign).";
    }
    return std::nullopt;
}

std::optional<std::string> FormatCommand(const std::string& format, int32_t count) {
    if (CheckCommandFormat(format)) return std::nullopt;
    std::string line;
    line.reserve(format.size() + 11);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            line += format[i];
            continue;
        }
        // Checked above: a '%' is always followed by 'd' or '%'.
        if (format[i + 1] == 'd') line += std::to_string(count);
        else line += '%';
        ++i;
    }
    return line;
}

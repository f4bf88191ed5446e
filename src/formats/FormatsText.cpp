/*
 * Reads and prints numbers and cuts text into trimmed fields and lines. The numbers go through
 * from_chars and to_chars, which ignore the process locale. Trim returns a view into the caller's
 * text, which must outlive it; the split functions return copies.
 */
#include "FormatsText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

bool ParseCNumber(std::string_view text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading '+', so it is skipped here.
    if (begin != end && *begin == '+') ++begin;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    // The test on ptr refuses trailing text such as "1.5mm"; isfinite refuses "inf" and "nan",
    // which from_chars reads as numbers.
    if (begin == end || ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

std::string FormatG(double v, int digits) {
    char buf[64];
    const auto [ptr, ec] =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    // Reached when the digits asked for do not fit the buffer.
    if (ec != std::errc()) return "nan";
    return std::string(buf, ptr);
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string> SplitTrimmed(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        // Empty parts are kept, so "a,,b" gives three and an empty text gives one: callers can
        // count fields by the result's size.
        parts.emplace_back(Trim(text.substr(start, at == std::string_view::npos ? at : at - start)));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An LF at the very end starts no further line, while empty lines in between are kept:
    // "a\n\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        size_t at = text.find('\n', start);
        if (at == std::string_view::npos) at = text.size();
        std::string_view line = text.substr(start, at - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = at + 1;
    }
    return lines;
}

std::string Quoted(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '\'';
    s += text;
    s += '\'';
    return s;
}

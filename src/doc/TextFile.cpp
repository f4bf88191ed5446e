/*
 * Turns text and numbers into bytes that do not depend on platform or locale. Text is expanded in
 * memory and handed to the atomic file in one write per call; the target changes only when Close
 * commits, so Open, Write, Close is the required order.
 */
#include "TextFile.h"

#include <charconv>
#include <cmath>

bool CTextFile::Open(const std::string& path, std::string* error) {
    return m_file.Open(path, error);
}

bool CTextFile::Write(const std::string& text) {
    if (!m_file.IsOpen()) return false;
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        // Input must use bare "\n": a CR already present is kept, so "\r\n" would become "\r\r\n".
        if (c == '\n') out += '\r';
        out += c;
    }
    return m_file.Write(out.data(), out.size());
}

bool CTextFile::Close(std::string* error) {
    return m_file.Commit(error);
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
    CTextFile file;
    if (!file.Open(path, error)) return false;
    // The result can be dropped because Close reports an earlier write failure.
    file.Write(text);
    return file.Close(error);
}

std::string FormatFixed(double v, int decimals, int width) {
    char buf[400];  // the largest double in fixed notation has 309 digits before the point
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    // A double holds 15 to 17 significant digits: beyond 10^15 the fixed notation only pads
    // with digits that mean nothing, up to 309 of them.
    const auto format = std::abs(v) < kLargestFixed ? std::chars_format::fixed : std::chars_format::scientific;
    // NaN fails the comparison above and takes the scientific branch, where to_chars spells it
    // out.
    auto res = std::to_chars(buf, buf + sizeof buf, v, format, decimals);
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("nan");
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

std::string FormatInt(long long v, int width, bool zeroPad) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    if (static_cast<int>(s.size()) < width) {
        const size_t pad = static_cast<size_t>(width) - s.size();
        if (zeroPad) {
            // Zeros go after the sign: -5 at width 4 becomes "-005".
            s.insert(s[0] == '-' ? 1 : 0, pad, '0');
        } else {
            s.insert(0, pad, ' ');
        }
    }
    return s;
}

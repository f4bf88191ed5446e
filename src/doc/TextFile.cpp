#include "TextFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

std::string WriteFailure(const std::string& path, int err) {
    return "Failed to write '" + path + "': " + std::strerror(err);
}

}  // namespace

CTextFile::~CTextFile() {
    if (m_pFile) std::fclose(m_pFile);
}

bool CTextFile::Open(const std::string& path, std::string* error) {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_strPath = path;
    m_nError = 0;
    errno = 0;
    // Binary mode: the line ends are made here, not by the C library.
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile) {
        m_nError = errno ? errno : EIO;
        if (error) *error = WriteFailure(path, m_nError);
        return false;
    }
    return true;
}

bool CTextFile::Write(const std::string& text) {
    if (!m_pFile || m_nError) return false;
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    errno = 0;
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), m_pFile) != out.size()) {
        m_nError = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool CTextFile::Close(std::string* error) {
    if (!m_pFile) {
        if (error) *error = WriteFailure(m_strPath, m_nError ? m_nError : EBADF);
        return false;
    }
    // A full disk often shows only when the buffered data is flushed.
    errno = 0;
    if (std::fflush(m_pFile) != 0 && !m_nError) m_nError = errno ? errno : EIO;
    errno = 0;
    if (std::fclose(m_pFile) != 0 && !m_nError) m_nError = errno ? errno : EIO;
    m_pFile = nullptr;
    if (m_nError) {
        if (error) *error = WriteFailure(m_strPath, m_nError);
        return false;
    }
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
    CTextFile file;
    if (!file.Open(path, error)) return false;
    file.Write(text);
    return file.Close(error);
}

std::string FormatFixed(double v, int decimals, int width) {
    char buf[400];  // the largest double in fixed notation has 309 digits before the point
    if (decimals < 0) decimals = 0;
    if (decimals > 30) decimals = 30;
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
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
            s.insert(s[0] == '-' ? 1 : 0, pad, '0');
        } else {
            s.insert(0, pad, ' ');
        }
    }
    return s;
}

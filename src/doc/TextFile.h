// Text files for other programs: every "\n" goes to disk as CR LF on every platform, since the
// report and the exports travel to programs that expect that line end.
#pragma once

#include <cstdio>
#include <string>

class CTextFile {
public:
    CTextFile() = default;
    ~CTextFile();  // closes without reporting; call Close to learn whether the data arrived
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // Creates the file, replacing an existing one. False with
    // "Failed to write '<path>': <reason>" in *error.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return m_pFile != nullptr; }
    // Writes text with "\n" turned into CR LF. False, writing nothing, when the file is not
    // open or an earlier write failed.
    bool Write(const std::string& text);
    // Flushes and closes. False with the reason of the first failure (a write, the flush,
    // the close) in *error; false also when the file was never opened.
    bool Close(std::string* error);

private:
    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    int m_nError = 0;
};

// Creates path and writes text to it as CTextFile does.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

// Fixed-point text of v with the given decimals, right-aligned in at least `width`
// characters: what "%<width>.<decimals>f" gives in the C locale. It never depends on the
// process locale, so a desktop running under a decimal-comma locale writes the same files.
std::string FormatFixed(double v, int decimals, int width = 0);
// Decimal text of v right-aligned in at least `width` characters ("%<width>d"), or padded
// with leading zeros ("%0<width>d") when zeroPad.
std::string FormatInt(long long v, int width = 0, bool zeroPad = false);

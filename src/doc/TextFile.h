// Text files for other programs: every "\n" goes to disk as CR LF on every platform, since the
// report and the exports travel to programs that expect that line end.
#pragma once

#include <string>

#include "io/AtomicFile.h"

class CTextFile {
public:
    CTextFile() = default;
    // A file never closed is discarded: an existing file keeps its old content.
    ~CTextFile() = default;
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // Prepares to replace the file (see io/AtomicFile.h: links followed, only regular files,
    // the old content kept until Close succeeds). False with
    // "Failed to write '<path>': <reason>" in *error, or the read-only refusal.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Writes text with "\n" turned into CR LF. False, writing nothing, when the file is not
    // open or an earlier write failed.
    bool Write(const std::string& text);
    // Makes the text written the file's content, all of it or none. False with the reason of
    // the first failure (a write, the sync, the rename) in *error; false also when the file was
    // never opened.
    bool Close(std::string* error);

private:
    CAtomicFile m_file;
};

// Replaces the content of path with text as CTextFile does.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

// Numbers from this magnitude on are written with an exponent.
constexpr double kLargestFixed = 1e15;
// Fixed-point text of v with the given decimals, right-aligned in at least `width`
// characters: what "%<width>.<decimals>f" gives in the C locale. It never depends on the
// process locale, so a desktop running under a decimal-comma locale writes the same files.
// From kLargestFixed on (no length a test measures) it is "%.<decimals>e", so a number of any
// size stays readable instead of running to 309 digits.
std::string FormatFixed(double v, int decimals, int width = 0);
// Decimal text of v right-aligned in at least `width` characters ("%<width>d"), or padded
// with leading zeros ("%0<width>d") when zeroPad.
std::string FormatInt(long long v, int width = 0, bool zeroPad = false);

/*
 * Turns a wavefront map into .wft text and back, and moves that text to and from disk. Writing
 * formats the whole map in memory and hands it to the atomic writer. Reading caps the file's size,
 * then parses in two modes: the grid is taken word by word wherever the line breaks fall, and what
 * follows is taken line by line as keywords. Both directions walk the grid from the last row to
 * row 0, and the two loops must stay in step or pictures come back upside down.
 */
#include "WftFile.h"

#include <cmath>
#include <sstream>

#include "FormatsText.h"
#include "io/AtomicFile.h"
#include "io/RegularFile.h"

namespace {

constexpr size_t kMaxWftSize = size_t{256} << 20;

// The next whitespace-separated word of text from *pos, with the line it lies on.
bool NextWord(const std::string& text, size_t* pos, int* line, std::string_view* word) {
    // On return *pos rests on the separator that ended the word, so a newline there is counted
    // only by the next call and *line stays the word's own line. The word is a view into text and
    // lives no longer than it.
    size_t p = *pos;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' ||
                               text[p] == '\n')) {
        if (text[p] == '\n') ++*line;
        ++p;
    }
    if (p >= text.size()) {
        *pos = p;
        return false;
    }
    const size_t start = p;
    while (p < text.size() && !(text[p] == ' ' || text[p] == '\t' || text[p] == '\r' ||
                                text[p] == '\n'))
        ++p;
    *word = std::string_view(text).substr(start, p - start);
    *pos = p;
    return true;
}

// substr cuts the prefix length to what s holds, so a shorter s compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string FormatWft(const SWavefrontMap& map) {
    std::string out;
    // Room for about 14 characters a value plus the header and keyword lines; it only saves
    // reallocations, as the string grows if that is too little.
    out.reserve(static_cast<size_t>(map.nCols) * map.nRows * 14 + 256);
    out += std::to_string(map.nCols) + "\n" + std::to_string(map.nRows) + "\n";
    for (int row = map.nRows - 1; row >= 0; --row)
        for (int col = 0; col < map.nCols; ++col) {
            out += FormatG(map.At(col, row), 9);
            out += '\n';
        }
    // The outline is a circle, so the same radius is written for both axes.
    const std::string r = FormatG(map.dRadiusPx);
    out += "outside ellipse " + FormatG(map.dCenterX) + " " + FormatG(map.dCenterY) + " " + r +
           " " + r + "\n";
    if (map.dObstructionRadiusPx > 0) {
        const std::string o = FormatG(map.dObstructionRadiusPx);
        out += "obstruction ellipse " + FormatG(map.dCenterX) + " " + FormatG(map.dCenterY) +
               " " + o + " " + o + "\n";
    }
    // DIAM and Lambda are written unconditionally because ParseWft refuses a file that lacks
    // either.
    out += "DIAM " + FormatG(map.dDiameter) + "\n";
    // An unknown radius of curvature is left out rather than written as 0.
    if (map.dRoc > 0) out += "ROC " + FormatG(map.dRoc) + "\n";
    out += "Lambda " + FormatG(map.dLambdaNm) + "\n";
    if (map.bNulled) out += "Do Not use null\n";
    return out;
}

// Fills a local map and moves it into *map after the last check, so each early return leaves the
// caller's map alone.
bool ParseWft(const std::string& text, SWavefrontMap* map, std::string* error) {
    int line = 1;
    size_t pos = 0;
    auto fail = [&](int at, const std::string& what) {
        if (error) *error = "line " + std::to_string(at) + ": " + what;
        return false;
    };
    std::string_view word;
    double size[2] = {0, 0};
    const char* names[2] = {"the number of columns", "the number of rows"};
    for (int i = 0; i < 2; ++i) {
        const std::string name = names[i];
        if (!NextWord(text, &pos, &line, &word)) return fail(line, name + " is missing");
        // The size is compared as a double before it is cast to int: 12.5 fails the floor test, a
        // NaN differs from itself, and a huge number fails the upper limit.
        if (!ParseCNumber(word, &size[i]) || size[i] != std::floor(size[i]) ||
            size[i] < kMinWavefrontGrid || size[i] > kMaxWavefrontGrid)
            return fail(line, name + " must be a whole number from " +
                                  std::to_string(kMinWavefrontGrid) + " to " +
                                  std::to_string(kMaxWavefrontGrid) + ", not '" +
                                  std::string(word) + "'");
    }
    SWavefrontMap m;
    m.nCols = static_cast<int>(size[0]);
    m.nRows = static_cast<int>(size[1]);
    // Every value takes a character and a separator: a file too short for its grid is refused
    // before the grid is made.
    const size_t values = static_cast<size_t>(m.nCols) * m.nRows;
    // pos stands on the separator after the row count, so each value still needs its separator and
    // at least one character: 10000 values need 20000 characters. This keeps a tiny file from
    // claiming a large allocation.
    if (text.size() - pos < 2 * values)
        return fail(line, "the file is too short for " + std::to_string(m.nCols) + " x " +
                              std::to_string(m.nRows) + " values");
    m.waves.assign(static_cast<size_t>(m.nCols) * m.nRows, 0.0);
    for (int row = m.nRows - 1; row >= 0; --row)
        for (int col = 0; col < m.nCols; ++col) {
            // The count in the message is the values already read: in a grid of 5 columns and 4
            // rows, running out at row 2, column 3 gives (4 - 1 - 2) * 5 + 3 = 8 of 20.
            if (!NextWord(text, &pos, &line, &word))
                return fail(line, "the file ends after " +
                                      std::to_string(static_cast<long>(m.nRows - 1 - row) * m.nCols + col) +
                                      " of " + std::to_string(static_cast<long>(m.nCols) * m.nRows) +
                                      " values");
            double v = 0.0;
            if (!ParseCNumber(word, &v))
                return fail(line, Quoted(word) + " is not a number of waves");
            m.At(col, row) = v;
        }
    // The lines after the values; the pupil defaults to the program's own: centred, two pixels
    // inside the smaller side.
    m.dCenterX = (m.nCols - 1) / 2.0;
    m.dCenterY = (m.nRows - 1) / 2.0;
    // For 101 x 101 pixels the centre is 50, 50 and the radius 48. An "outside" line overwrites
    // all three.
    m.dRadiusPx = std::min(m.dCenterX, m.dCenterY) - 2;
    m.bNulled = false;
    bool haveDiam = false, haveLambda = false, haveRoc = false;
    // The rest of the line the last value ended on is not a keyword line.
    size_t eol = text.find('\n', pos);
    // NextWord stopped before the newline that ends the last value's line, so it is stepped over
    // here and counted by the increment below.
    pos = eol == std::string::npos ? text.size() : eol + 1;
    ++line;
    // pos moves to the next line before the current one is examined, so the continue for blank
    // lines still advances. When a keyword with a number is repeated, the last line wins.
    for (; pos < text.size(); ++line) {
        eol = text.find('\n', pos);
        const std::string_view l = Trim(std::string_view(text).substr(
            pos, (eol == std::string::npos ? text.size() : eol) - pos));
        pos = eol == std::string::npos ? text.size() : eol + 1;
        if (l.empty()) continue;
        std::vector<std::string> w;
        {
            std::istringstream in{std::string(l)};
            std::string s;
            while (in >> s) w.push_back(s);
        }
        // Reads word i of the line, word 0 being the keyword; a missing word and an unreadable one
        // give the same error. The "ellipse" lines have two leading words, so their numbers start
        // at 2.
        auto number = [&](size_t i, double* v, const char* what) {
            if (i >= w.size() || !ParseCNumber(w[i], v))
                return fail(line, Quoted(l) + ": " + what + " is not a number");
            return true;
        };
        if (StartsWith(l, "Do Not use null")) {
            m.bNulled = true;
        } else if (StartsWith(l, "outside")) {
            // The program takes the first radius; its writer may widen it by an offset.
            if (!number(2, &m.dCenterX, "the centre's x") || !number(3, &m.dCenterY, "the centre's y") ||
                !number(4, &m.dRadiusPx, "the radius"))
                return false;
        } else if (StartsWith(l, "obstruction")) {
            // The obstruction's centre must be readable but is not kept: the map has one centre,
            // which FormatWft writes for both ellipses.
            double cx = 0, cy = 0;
            if (!number(2, &cx, "the centre's x") || !number(3, &cy, "the centre's y") ||
                !number(4, &m.dObstructionRadiusPx, "the radius"))
                return false;
        } else if (StartsWith(l, "DIAM")) {
            if (!number(1, &m.dDiameter, "the diameter")) return false;
            haveDiam = true;
        } else if (StartsWith(l, "ROC")) {
            if (!number(1, &m.dRoc, "the radius of curvature")) return false;
            haveRoc = true;
        } else if (StartsWith(l, "Lambda")) {
            if (!number(1, &m.dLambdaNm, "the wavelength")) return false;
            haveLambda = true;
        } else if (StartsWith(l, "ellipse_vertical_axis")) {
            return fail(line, "an elliptical outline (a flat's) is not a mirror this program tests");
        } else {
            // A line that begins with a number means the grid is larger than its stated size, so
            // the values already placed would be in the wrong cells.
            double v = 0;
            if (ParseCNumber(w[0], &v))
                return fail(line, "more values than " + std::to_string(m.nCols) + " x " +
                                      std::to_string(m.nRows));
            // Other keyword lines are the program's own settings; they say nothing of the surface.
        }
    }
    // Written as !(x > 0) so that a NaN is refused along with zero and negative numbers.
    if (!haveDiam || !(m.dDiameter > 0))
        return fail(line, "the file does not give the mirror's diameter (a 'DIAM' line)");
    if (!haveLambda || !(m.dLambdaNm > 0))
        return fail(line, "the file does not give the wavelength (a 'Lambda' line, nm)");
    // ROC may be absent, but one that is given has to be usable.
    if (haveRoc && !(m.dRoc > 0))
        return fail(line, "the radius of curvature must be positive");
    // The circle may reach one pixel past the outermost pixel centres: with 101 columns and the
    // centre at 50, a radius of 51 spans -1 to 101 and passes, while 52 is refused.
    if (!(m.dRadiusPx >= 2) || m.dCenterX - m.dRadiusPx < -1 || m.dCenterY - m.dRadiusPx < -1 ||
        m.dCenterX + m.dRadiusPx > m.nCols || m.dCenterY + m.dRadiusPx > m.nRows)
        return fail(line, "the outline does not lie on the grid");
    if (m.dObstructionRadiusPx < 0 || m.dObstructionRadiusPx >= m.dRadiusPx)
        return fail(line, "the obstruction must be smaller than the outline");
    *map = std::move(m);
    return true;
}

bool ReadWftFile(const std::string& path, SWavefrontMap* map, std::string* error) {
    std::vector<uint8_t> bytes;
    // One byte more than the limit is asked for, so that a file of exactly 256 MiB can be told
    // from a longer one.
    if (!ReadRegularFile(path, kMaxWftSize + 1, &bytes, error)) return false;
    if (bytes.size() > kMaxWftSize) {
        if (error) *error = "'" + path + "' is longer than a wavefront file can be (256 MiB)";
        return false;
    }
    if (!ParseWft(std::string(bytes.begin(), bytes.end()), map, error)) {
        // ParseWft has already stored its "line N: ..." text here, and the path is put in front of
        // it.
        if (error) *error = "'" + path + "' " + *error;
        return false;
    }
    return true;
}

bool WriteWftFile(const std::string& path, const SWavefrontMap& map, std::string* error) {
    const std::string text = FormatWft(map);
    return WriteFileAtomically(path, text.data(), text.size(), error);
}

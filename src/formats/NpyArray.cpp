/*
 * Reads a numpy .npy image from memory into doubles in row-major order, whatever the element type,
 * byte order or index order stored. ParseNpy finds the header, DictValue cuts out the text of its
 * three keys, ParseDescr checks the element type, and Element decodes each value. Sizes are
 * checked against the bytes at hand before anything is allocated or read. The caller's array is
 * assigned as the last step, so it is unchanged on failure.
 */
#include "NpyArray.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The value of a key in the header dict: the text after "'key':" up to the next top-level
// comma or the closing brace.
bool DictValue(const std::string& header, const std::string& key, std::string* value) {
    const std::string quoted[2] = {"'" + key + "'", "\"" + key + "\""};
    size_t at = std::string::npos;
    for (const std::string& q : quoted)
        if ((at = header.find(q)) != std::string::npos) {
            at += q.size();
            break;
        }
    if (at == std::string::npos) return false;
    while (at < header.size() && header[at] == ' ') ++at;
    if (at >= header.size() || header[at] != ':') return false;
    ++at;
    // Bracket depth keeps the commas inside a tuple from ending the value: for "'shape': (3, 4),
    // }" the result is "(3, 4)". Quotes around a string value are kept, and ParseDescr expects
    // them.
    int depth = 0;
    size_t end = at;
    for (; end < header.size(); ++end) {
        const char c = header[end];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth == 0 && (c == ',' || c == '}')) break;
        // A closing bracket that was not opened within the value means a malformed header.
        if (depth < 0) return false;
    }
    size_t a = at, e = end;
    while (a < e && header[a] == ' ') ++a;
    while (e > a && header[e - 1] == ' ') --e;
    *value = header.substr(a, e - a);
    return true;
}

// Element copies into an 8-byte buffer and shifts by 64 - 8 * size, so it needs a size from 1 to
// 8, which ParseDescr ensures.
struct SDescr {
    char kind = 0;  // 'f', 'i', 'u', 'b'
    int size = 0;
    bool bigEndian = false;
};

// Expects the quoted text, such as '<f8': byte order, kind, then size in bytes. A structured type
// is written as a list, starts with a bracket and is refused by the first test. On failure *d may
// be partly filled and must not be used.
bool ParseDescr(const std::string& text, SDescr* d, std::string* why) {
    if (text.size() < 4 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front()) {
        *why = "its element type " + text + " is not a plain type (a structured array?)";
        return false;
    }
    const std::string t = text.substr(1, text.size() - 2);
    if (t.size() < 3) {
        *why = "its element type '" + t + "' is not known";
        return false;
    }
    const char order = t[0];
    d->kind = t[1];
    const std::string digits = t.substr(2);
    // At most three digits, all checked, so std::stoi below can neither throw nor overflow.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
        *why = "its element type '" + t + "' is not known";
        return false;
    }
    d->size = std::stoi(digits);
    if (order != '<' && order != '>' && order != '|' && order != '=') {
        *why = "its element type '" + t + "' has no byte order this reader knows";
        return false;
    }
    // '|' marks types for which byte order does not matter, such as single bytes; it takes the
    // little-endian path.
    d->bigEndian = order == '>' || (order == '=' && std::endian::native == std::endian::big);
    const bool ok = (d->kind == 'f' && (d->size == 4 || d->size == 8)) ||
                    ((d->kind == 'i' || d->kind == 'u') &&
                     (d->size == 1 || d->size == 2 || d->size == 4 || d->size == 8)) ||
                    (d->kind == 'b' && d->size == 1);
    if (!ok) {
        *why = "its element type '" + t +
               "' is not read here (floats of 4 or 8 bytes, integers and booleans are)";
        return false;
    }
    return true;
}

// Puts the bytes in little-endian order first, then assembles them by shifts, so the result does
// not depend on the machine's own order. Integers beyond 2^53 are rounded to the nearest double.
double Element(const uint8_t* p, const SDescr& d) {
    uint8_t raw[8];
    for (int i = 0; i < d.size; ++i) raw[i] = p[d.bigEndian ? d.size - 1 - i : i];
    uint64_t u = 0;
    for (int i = d.size - 1; i >= 0; --i) u = u << 8 | raw[i];
    switch (d.kind) {
        case 'f':
            if (d.size == 4) return std::bit_cast<float>(static_cast<uint32_t>(u));
            return std::bit_cast<double>(u);
        case 'b': return u ? 1.0 : 0.0;
        case 'u': return static_cast<double>(u);
        default: {
            // Sign-extend from d.size bytes.
            const int shift = 64 - 8 * d.size;
            return static_cast<double>(static_cast<int64_t>(u << shift) >> shift);
        }
    }
}

}  // namespace

// An empty shape gives 1, which is right for numpy's zero-dimensional array of one value.
size_t SNpyArray::Count() const {
    size_t n = 1;
    for (size_t s : shape) n *= s;
    return n;
}

bool ParseNpy(const std::vector<uint8_t>& bytes, SNpyArray* array, std::string* error) {
    static const uint8_t kMagic[6] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
    if (bytes.size() < 10 || std::memcmp(bytes.data(), kMagic, 6) != 0)
        return Fail(error, "it is no numpy array (no \\x93NUMPY magic)");
    const int major = bytes[6];
    size_t headerLen = 0, headerAt = 0;
    if (major == 1) {
        // The length is little-endian on disk: two bytes in version 1, four in versions 2 and 3,
        // which moves the header's start from 10 to 12.
        headerLen = bytes[8] | static_cast<size_t>(bytes[9]) << 8;
        headerAt = 10;
    } else if (major == 2 || major == 3) {
        if (bytes.size() < 12) return Fail(error, "its header is cut short");
        headerLen = bytes[8] | static_cast<size_t>(bytes[9]) << 8 |
                    static_cast<size_t>(bytes[10]) << 16 | static_cast<size_t>(bytes[11]) << 24;
        headerAt = 12;
    } else {
        return Fail(error, "it is a numpy array of format version " + std::to_string(major) +
                               ", which this reader does not know");
    }
    // The size checks above guarantee at least headerAt bytes, so the subtraction cannot wrap.
    if (headerLen > bytes.size() - headerAt) return Fail(error, "its header is cut short");
    const std::string header(bytes.begin() + static_cast<std::ptrdiff_t>(headerAt),
                             bytes.begin() + static_cast<std::ptrdiff_t>(headerAt + headerLen));
    std::string descrText, fortranText, shapeText, why;
    if (!DictValue(header, "descr", &descrText) || !DictValue(header, "fortran_order", &fortranText) ||
        !DictValue(header, "shape", &shapeText))
        return Fail(error, "its header lacks 'descr', 'fortran_order' or 'shape'");
    SDescr d;
    if (!ParseDescr(descrText, &d, &why)) return Fail(error, why);
    if (fortranText != "True" && fortranText != "False")
        return Fail(error, "its 'fortran_order' is " + fortranText + ", not True or False");
    const bool fortran = fortranText == "True";
    if (shapeText.size() < 2 || shapeText.front() != '(' || shapeText.back() != ')')
        return Fail(error, "its 'shape' " + shapeText + " is not a tuple");
    SNpyArray a;
    std::string inner = shapeText.substr(1, shapeText.size() - 2);
    size_t pos = 0;
    size_t count = 1;
    // "(5,)" yields one dimension; "()" yields none and leaves count at 1.
    while (pos < inner.size()) {
        while (pos < inner.size() && (inner[pos] == ' ' || inner[pos] == ',')) ++pos;
        if (pos >= inner.size()) break;
        size_t v = 0;
        size_t digits = 0;
        while (pos < inner.size() && inner[pos] >= '0' && inner[pos] <= '9') {
            // Keeps v * 10 + 9 within size_t, so the next digit cannot overflow it.
            if (v > (SIZE_MAX - 9) / 10) return Fail(error, "its 'shape' is absurdly large");
            v = v * 10 + static_cast<size_t>(inner[pos++] - '0');
            ++digits;
        }
        // Refuses a sign, a letter or other text in place of a size, as in "(-1, 4)" or "(3x, 4)".
        if (digits == 0 || (pos < inner.size() && inner[pos] != ',' && inner[pos] != ' '))
            return Fail(error, "its 'shape' " + shapeText + " is not a tuple of sizes");
        // The product is checked by division before it is formed; a zero dimension skips the test,
        // since it cannot overflow and would divide by zero.
        if (v != 0 && count > SIZE_MAX / v) return Fail(error, "its 'shape' is absurdly large");
        count *= v;
        a.shape.push_back(v);
    }
    const size_t dataAt = headerAt + headerLen;
    // Dividing the remaining bytes avoids the overflow that count * size could have. Bytes beyond
    // the last value are ignored.
    if (count > (bytes.size() - dataAt) / static_cast<size_t>(d.size))
        return Fail(error, "it holds fewer values than its shape " + shapeText + " needs");
    a.values.resize(count);
    const uint8_t* data = bytes.data() + dataAt;
    // With fewer than two dimensions both orders are the same, so the plain copy serves.
    if (!fortran || a.shape.size() < 2) {
        for (size_t i = 0; i < count; ++i) a.values[i] = Element(data + i * d.size, d);
    } else {
        // Fortran order: the first index runs fastest in the file.
        const size_t dims = a.shape.size();
        std::vector<size_t> index(dims, 0);
        for (size_t i = 0; i < count; ++i) {
            size_t c = 0;
            // Row-major position of the current index. For shape (2, 3) the file's second value
            // has index (1, 0) and goes to 1 * 3 + 0 = 3; the third has (0, 1) and goes to 1.
            for (size_t k = 0; k < dims; ++k) c = c * a.shape[k] + index[k];
            a.values[c] = Element(data + i * d.size, d);
            // Counts up like an odometer: a dimension that reaches its size returns to 0 and
            // carries into the next one.
            for (size_t k = 0; k < dims; ++k) {
                if (++index[k] < a.shape[k]) break;
                index[k] = 0;
            }
        }
    }
    *array = std::move(a);
    return true;
}

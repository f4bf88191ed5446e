/*
 * Turns the bytes of an .npz archive into a wavefront map with the pupil found and absent pixels
 * marked. The file reader bounds the size, hands the bytes to the parser and puts the path before
 * its reason. The parser first collects the arrays it knows by key, then takes the single numbers
 * in an order that matters, since an obstruction given as a fraction needs the diameter. It
 * derives the pupil last, from which pixels are finite, and only then replaces the NaNs.
 */
#include "NpzWavefront.h"

#include <cmath>
#include <map>

#include "NpyArray.h"
#include "ZipArchive.h"
#include "io/RegularFile.h"

namespace {

constexpr size_t kMaxNpzSize = size_t{256} << 20;

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool ParseNpzWavefront(const std::vector<uint8_t>& bytes, SNpzWavefront* wavefront,
                       std::string* error) {
    std::vector<SZipMember> members;
    std::string why;
    if (!ReadZipArchive(bytes, kMaxNpzSize, &members, &why)) return Fail(error, why);
    std::map<std::string, SNpyArray> arrays;
    for (const SZipMember& m : members) {
        std::string key = m.strName;
        if (key.size() > 4 && key.compare(key.size() - 4, 4, ".npy") == 0) key.resize(key.size() - 4);
        // Other arrays are skipped before parsing, so an unsupported type under a foreign key does
        // not fail the file.
        if (key != "wf" && key != "ref_wvl" && key != "dia" && key != "roc" && key != "obsc" &&
            key != "null" && key != "conic")
            continue;
        SNpyArray a;
        if (!ParseNpy(m.data, &a, &why)) return Fail(error, "array '" + key + "': " + why);
        // Two members that end up with the same key do not clash: the later one replaces the
        // earlier.
        arrays[key] = std::move(a);
    }
    // Three outcomes: nullopt when the key is absent, false when the array is not one finite
    // number, true with *v set. On the first two *v keeps its value, which lets optional keys fall
    // back to their defaults.
    auto scalar = [&](const char* key, double* v) -> std::optional<bool> {
        const auto it = arrays.find(key);
        if (it == arrays.end()) return std::nullopt;
        if (it->second.Count() != 1 || !std::isfinite(it->second.values[0])) return false;
        *v = it->second.values[0];
        return true;
    };
    const auto wf = arrays.find("wf");
    if (wf == arrays.end()) return Fail(error, "it holds no array 'wf' (the wavefront)");
    if (wf->second.shape.size() != 2)
        return Fail(error, "its 'wf' has " + std::to_string(wf->second.shape.size()) +
                               " dimensions, not 2");
    const size_t rows = wf->second.shape[0], cols = wf->second.shape[1];
    if (rows < kMinWavefrontGrid || cols < kMinWavefrontGrid || rows > kMaxWavefrontGrid ||
        cols > kMaxWavefrontGrid)
        return Fail(error, "its 'wf' is " + std::to_string(rows) + " x " + std::to_string(cols) +
                               "; " + std::to_string(kMinWavefrontGrid) + " to " +
                               std::to_string(kMaxWavefrontGrid) + " a side is read");
    SNpzWavefront out;
    SWavefrontMap& m = out.map;
    double v = 0;
    const char* bad = "must be one finite number";
    // For required keys: absent and malformed both end the parse, each with its own message.
    auto need = [&](const char* key, const char* what, double* value) {
        const auto r = scalar(key, value);
        if (!r) return Fail(error, std::string("it holds no '") + key + "' (" + what + ")");
        if (!*r) return Fail(error, std::string("its '") + key + "' " + bad);
        return true;
    };
    if (!need("ref_wvl", "the wavelength", &v)) return false;
    // 0.6328 becomes 632.8 nm, while 632.8 stays as it is. The range check comes after the
    // conversion, so 0.05 (50 nm) and a plain 50 are both refused.
    m.dLambdaNm = v < 10 ? v * 1000 : v;
    if (!(m.dLambdaNm >= 100 && m.dLambdaNm <= 20000))
        return Fail(error, "its wavelength 'ref_wvl' " + std::to_string(v) +
                               " is no wavelength in nm or micrometres");
    if (!need("dia", "the mirror's diameter, mm", &m.dDiameter)) return false;
    if (!(m.dDiameter > 0)) return Fail(error, "its diameter 'dia' must be positive");
    if (const auto r = scalar("roc", &v)) {
        if (!*r || v < 0) return Fail(error, "its 'roc' must be a radius of curvature in mm, or 0");
        m.dRoc = v;
    }
    double obsc = 0;
    if (const auto r = scalar("obsc", &obsc)) {
        if (!*r || obsc < 0) return Fail(error, "its 'obsc' must be an obstruction diameter of at least 0");
        // With a diameter of 200, 0.25 becomes 50 mm. The comparison with the diameter must follow
        // this step, as it needs both in mm.
        if (obsc > 0 && obsc < 1) obsc *= m.dDiameter;
        if (obsc >= m.dDiameter) return Fail(error, "its obstruction is not smaller than the mirror");
    }
    if (const auto r = scalar("null", &v)) {
        if (!*r) return Fail(error, "its 'null' " + std::string(bad));
        m.bNulled = v != 0;
    }
    if (const auto r = scalar("conic", &v)) {
        if (!*r) return Fail(error, "its 'conic' " + std::string(bad));
        out.conic = v;
    }

    m.nRows = static_cast<int>(rows);
    m.nCols = static_cast<int>(cols);
    // The NaNs are kept until the pupil is known, because the count and centroid below rest on
    // them.
    m.waves = wf->second.values;
    double sx = 0, sy = 0;
    long finite = 0;
    for (int row = 0; row < m.nRows; ++row)
        for (int col = 0; col < m.nCols; ++col)
            if (std::isfinite(m.At(col, row))) {
                sx += col;
                sy += row;
                ++finite;
            }
    if (finite == 0) return Fail(error, "its 'wf' holds no finite value");
    // Pixel centres are whole numbers, so 256 columns have their centre at 127.5, and the
    // inscribed radius is 128.
    if (finite == static_cast<long>(rows * cols)) {
        m.dCenterX = (m.nCols - 1) / 2.0;
        m.dCenterY = (m.nRows - 1) / 2.0;
        m.dRadiusPx = std::min(m.nCols, m.nRows) / 2.0;
    } else {
        m.dCenterX = sx / finite;
        m.dCenterY = sy / finite;
        // The radius from the area the values cover, which a ragged edge of pixels does not
        // move as it moves the farthest pixel: pi r^2 (1 - (obstruction / diameter)^2).
        const double o = obsc / m.dDiameter;
        // With o = 0.5, 2356 pixels give sqrt(2356 / 2.356), about 31.6 px; leaving out the
        // obstruction term would give 27.4. o is below 1 by the check on 'obsc', so the divisor
        // stays positive.
        m.dRadiusPx = std::sqrt(static_cast<double>(finite) / (M_PI * (1 - o * o)));
    }
    if (m.dRadiusPx < 4) return Fail(error, "its wavefront covers too few pixels to be a mirror");
    m.dObstructionRadiusPx = m.dRadiusPx * obsc / m.dDiameter;
    // The map's own convention: no data is 0.
    for (double& w : m.waves)
        if (!std::isfinite(w)) w = 0.0;
        else if (w == 0.0) w = 1e-12;
    *wavefront = std::move(out);
    return true;
}

bool ReadNpzWavefront(const std::string& path, SNpzWavefront* wavefront, std::string* error) {
    std::vector<uint8_t> bytes;
    // One byte above the limit is requested so that an overlong file can be told from one of
    // exactly the limit.
    if (!ReadRegularFile(path, kMaxNpzSize + 1, &bytes, error)) return false;
    if (bytes.size() > kMaxNpzSize) {
        if (error) *error = "'" + path + "' is longer than a wavefront file can be (256 MiB)";
        return false;
    }
    if (!ParseNpzWavefront(bytes, wavefront, error)) {
        // The parser has already put its reason in *error, which is read here before the longer
        // text replaces it.
        if (error) *error = "Cannot read the wavefront '" + path + "': " + *error;
        return false;
    }
    return true;
}

// The .lum test data file: a flat little-endian record of int32 and IEEE 754 double fields,
// a 68-byte fixed part and, when the test was evaluated, the results part.
#include <algorithm>
#include <cstring>
#include <new>

#include "LumetryDoc.h"

namespace {

constexpr size_t kFixedPartSize = 68;
constexpr const char* kBadFormat = "Unexpected file format.";

void PutInt(std::vector<uint8_t>& out, int32_t v) { PutLE32(out, static_cast<uint32_t>(v)); }
void PutDouble(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutLE64(out, bits);
}

// Reads fields in order from a byte buffer; every read is checked against its end.
class CFieldReader {
public:
    explicit CFieldReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Int(int32_t* v) {
        if (m_bytes.size() - m_pos < 4) return false;
        *v = static_cast<int32_t>(GetLE32(m_bytes.data() + m_pos));
        m_pos += 4;
        return true;
    }
    bool Double(double* v) {
        if (m_bytes.size() - m_pos < 8) return false;
        const uint64_t bits = GetLE64(m_bytes.data() + m_pos);
        std::memcpy(v, &bits, sizeof bits);
        m_pos += 8;
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
};

// Everything a file holds, checked, before any of it reaches the document.
struct LoadedTest {
    int32_t mirrorFound, centerX, centerY, radiusPx, brightness, target, tolerance;
    double mirrorRadius, obstructionRadius, rocIncrement;
    int32_t pause, results, zones, steps;
    std::vector<double> rocAtStep;
    std::vector<int32_t> rawData;  // step-major, as in memory
    std::vector<double> zoneRadius, zoneRoc;
};

bool ParseTest(const std::vector<uint8_t>& bytes, LoadedTest* t) {
    CFieldReader in(bytes);
    if (!(in.Int(&t->mirrorFound) && in.Int(&t->centerX) && in.Int(&t->centerY) &&
          in.Int(&t->radiusPx) && in.Int(&t->brightness) && in.Int(&t->target) &&
          in.Int(&t->tolerance) && in.Double(&t->mirrorRadius) && in.Double(&t->obstructionRadius) &&
          in.Double(&t->rocIncrement) && in.Int(&t->pause) && in.Int(&t->results) &&
          in.Int(&t->zones) && in.Int(&t->steps)))
        return false;
    // The zone results have room for 40 zones; larger step counts are no test this program made.
    if (t->zones < 1 || t->zones > kMaxZones || t->steps < 1 || t->steps > kMaxRocSteps) return false;
    if (t->results != 1) return true;

    const size_t zones = static_cast<size_t>(t->zones);
    const size_t steps = static_cast<size_t>(t->steps);
    const size_t need = kFixedPartSize + 8 * steps + 4 * zones * steps + 16 * zones;
    if (bytes.size() < need) return false;
    t->rocAtStep.resize(steps);
    t->rawData.resize(zones * steps);
    t->zoneRadius.resize(zones);
    t->zoneRoc.resize(zones);
    for (size_t s = 0; s < steps; ++s) in.Double(&t->rocAtStep[s]);
    // Stored zone by zone: the transpose of the step-major table in memory.
    for (size_t z = 0; z < zones; ++z)
        for (size_t s = 0; s < steps; ++s) in.Int(&t->rawData[z + s * zones]);
    for (size_t z = 0; z < zones; ++z) {
        in.Double(&t->zoneRadius[z]);
        in.Double(&t->zoneRoc[z]);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> CLumetryDoc::SerializeToBytes() const {
    const bool results = m_bResults && m_nZones >= 1 && m_nZones <= kMaxZones && m_nRocSteps >= 1 &&
                         m_pRocAtStep && m_pRawData && m_pZoneRadius;
    std::vector<uint8_t> out;
    out.reserve(kFixedPartSize);
    PutInt(out, m_bMirrorFound ? 1 : 0);
    PutInt(out, m_nCenterX);
    PutInt(out, m_nCenterY);
    PutInt(out, m_nRadiusPx);
    PutInt(out, m_nBrightness);
    PutInt(out, m_nTargetBrightness);
    PutInt(out, m_nTolerance);
    PutDouble(out, m_dMirrorRadius);
    PutDouble(out, m_dObstructionRadius);
    PutDouble(out, m_dRocIncrement);
    PutInt(out, m_nPause);
    PutInt(out, results ? 1 : 0);
    PutInt(out, m_nZones);
    PutInt(out, m_nRocSteps);
    if (!results) return out;

    const size_t zones = static_cast<size_t>(m_nZones);
    const size_t steps = static_cast<size_t>(m_nRocSteps);
    for (size_t s = 0; s < steps; ++s) PutDouble(out, m_pRocAtStep[s]);
    for (size_t z = 0; z < zones; ++z)
        for (size_t s = 0; s < steps; ++s) PutInt(out, m_pRawData[z + s * zones]);
    for (size_t z = 0; z < zones; ++z) {
        PutDouble(out, m_pZoneRadius[z]);
        PutDouble(out, m_dZoneRoc[z]);
    }
    return out;
}

bool CLumetryDoc::SerializeFromBytes(const std::vector<uint8_t>& bytes, std::string* error) {
    // The running sequence writes into the arrays a load would replace.
    if (m_bTestRunning) {
        if (error) *error = "A test is running: abort it before loading test data.";
        return false;
    }
    if (bytes.empty()) return true;

    LoadedTest t{};
    try {
        if (!ParseTest(bytes, &t)) {
            if (error) *error = kBadFormat;
            return false;
        }
    } catch (const std::bad_alloc&) {
        if (error) *error = "Not enough memory to load the test data.";
        return false;
    }

    // The arrays first: they are the only step that can fail, and they fail whole.
    const double oldMirror = m_dMirrorRadius, oldObstruction = m_dObstructionRadius;
    const int oldZones = m_nZones, oldSteps = m_nRocSteps;
    m_dMirrorRadius = t.mirrorRadius;
    m_dObstructionRadius = t.obstructionRadius;
    m_nZones = t.zones;
    m_nRocSteps = t.steps;
    try {
        AllocateZoneArrays(false);
    } catch (const std::bad_alloc&) {
        m_dMirrorRadius = oldMirror;
        m_dObstructionRadius = oldObstruction;
        m_nZones = oldZones;
        m_nRocSteps = oldSteps;
        if (error) *error = "Not enough memory to load the test data.";
        return false;
    }

    // Flags other than 1 load as false.
    m_bMirrorFound = t.mirrorFound == 1;
    m_nCenterX = t.centerX;
    m_nCenterY = t.centerY;
    m_nRadiusPx = t.radiusPx;
    m_nBrightness = t.brightness;
    m_nTargetBrightness = t.target;
    m_nTolerance = t.tolerance;
    m_dRocIncrement = t.rocIncrement;
    m_nPause = t.pause;
    m_bResults = t.results == 1;
    if (m_bResults) {
        std::copy(t.rocAtStep.begin(), t.rocAtStep.end(), m_pRocAtStep.get());
        std::copy(t.rawData.begin(), t.rawData.end(), m_pRawData.get());
        // The stored radii replace the computed ones: they are what the ROC values belong to.
        for (int z = 0; z < t.zones; ++z) {
            m_pZoneRadius[z] = t.zoneRadius[static_cast<size_t>(z)];
            m_dZoneRoc[static_cast<size_t>(z)] = t.zoneRoc[static_cast<size_t>(z)];
        }
    }
    return true;
}


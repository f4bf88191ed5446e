// The .lum test data file: a flat little-endian record of int32 and IEEE 754 double fields,
// a 68-byte fixed part and, when the test was evaluated, the results part. Behind the results
// part may follow tagged blocks, each
//   tag (4 bytes), version (uint32), payload length (uint32), payload, CRC-32 (uint32)
// with the CRC taken over everything of the block before it. Readers of the classic layout
// stop after the results part and never see them. This program writes "ZPRC" version 2 with
// the precise readings and a CRC-32 of everything before the block, that is of the classic
// part, which has no check of its own, after it "ZHLF" version 1 with the two halves of every
// zone and, after a refined test, "ZREF" version 1 with the refinement's rows; blocks it does
// not know are passed over whole.
// A test that stopped before its last step has no results part: its fixed part is followed by a
// "ZROW" version 1 block with the rows it recorded (the CRC-32 of the fixed part, the number of
// rows, their ROC values, their raw values step by step), so the rows are kept and the file
// still reads, in the classic layout, as a test without results.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "LumetryDoc.h"
#include "io/Crc32.h"

namespace {

constexpr size_t kFixedPartSize = 68;
constexpr double kMaxFieldValue = 1e9;
constexpr const char* kBadFormat = "Unexpected file format.";

constexpr char kPreciseTag[4] = {'Z', 'P', 'R', 'C'};
// Version 1 (older files, still read) has no check of the classic part.
constexpr uint32_t kPreciseVersion = 2;
constexpr char kRowsTag[4] = {'Z', 'R', 'O', 'W'};
constexpr uint32_t kRowsVersion = 1;
size_t RowsPayloadSize(size_t zones, size_t rows) { return 4 + 4 + rows * (8 + 4 * zones); }
constexpr size_t kBlockHeader = 12;  // tag, version, length
constexpr size_t kBlockTrailer = 4;  // CRC-32
// Payload of version 1: flags, reference ROC, the sub-pixel mirror (centre x, y, radius), the
// zone count, then per zone its reading, standard error and flags. Version 2 puts the CRC-32
// of the file's bytes before the block in front of the same fields.
constexpr uint32_t kBlockMovingSource = 1u << 0;
constexpr uint32_t kBlockSubpixelMirror = 1u << 1;
constexpr uint32_t kBlockPreciseResults = 1u << 2;
constexpr uint32_t kBlockKnownFlags = (1u << 3) - 1;
size_t PrecisePayloadSize(size_t zones, uint32_t version) {
    return (version >= 2 ? 4 : 0) + 4 + 8 + 3 * 8 + 4 + zones * (8 + 8 + 4);
}
// "ZREF" version 1, after the precise block: the refinement after the sweep. The zone count,
// per zone the flags the precise block cannot hold (refined, beyond the plan), the row count,
// then per row its reading (mm) and every zone's precise difference (grey levels; NaN where
// none was measured).
constexpr char kRefineTag[4] = {'Z', 'R', 'E', 'F'};
constexpr uint32_t kRefineVersion = 1;
constexpr uint32_t kRefineFlags = kPreciseAllFlags & ~kPreciseKnownFlags;
size_t RefinePayloadSize(size_t zones, size_t rows) { return 4 + 4 * zones + 4 + rows * (8 + 8 * zones); }

// "ZHLF" version 1, the two halves of every zone apart: flags (bit 0: readings present), the
// zone count, then per zone the right half's reading, standard error and flags and the left
// half's, as the precise block holds a zone's.
constexpr char kHalvesTag[4] = {'Z', 'H', 'L', 'F'};
constexpr uint32_t kHalvesVersion = 1;
constexpr uint32_t kHalvesResults = 1u << 0;
size_t HalvesPayloadSize(size_t zones) { return 4 + 4 + zones * 2 * (8 + 8 + 4); }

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
    // A double that is not a finite number is no value this program writes, and no length or
    // position of a test, in mm or in pixels, comes near 10^9: a larger one is damage, and the
    // zero crossings interpolated between such ROC values would overflow.
    bool Double(double* v) {
        if (m_bytes.size() - m_pos < 8) return false;
        const uint64_t bits = GetLE64(m_bytes.data() + m_pos);
        std::memcpy(v, &bits, sizeof bits);
        m_pos += 8;
        return std::abs(*v) <= kMaxFieldValue;
    }
    bool Uint(uint32_t* v) {
        if (m_bytes.size() - m_pos < 4) return false;
        *v = GetLE32(m_bytes.data() + m_pos);
        m_pos += 4;
        return true;
    }
    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_bytes.size() - m_pos; }
    void Skip(size_t n) { m_pos += std::min(n, Left()); }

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
    // The rows of a test that stopped, when the file holds them (step-major raw values).
    bool hasRows = false;
    int32_t rows = 0;
    std::vector<double> rowRoc;
    std::vector<int32_t> rowRaw;
    // The precise block, when the file holds one this program reads.
    bool hasPrecise = false;
    uint32_t preciseFlags = 0;
    double rocReference = 0;
    SSubpixelMirror subMirror;
    std::vector<SPreciseZone> precise;
    // The refinement block, when the file holds one.
    bool hasRefinement = false;
    std::vector<uint32_t> refineFlags;
    std::vector<double> refineRoc, refineDiff;
    // The halves' block.
    bool hasHalves = false;
    std::vector<SPreciseZone> rightHalves, leftHalves;
};

bool ReadZone(CFieldReader& in, SPreciseZone* z) {
    if (!(in.Double(&z->dRoc) && in.Double(&z->dSigma) && in.Uint(&z->nFlags))) return false;
    return z->dSigma >= 0 && (z->nFlags & ~kPreciseKnownFlags) == 0;
}

// The payload of a "ZHLF" version 1 block.
bool ParseHalves(const std::vector<uint8_t>& bytes, size_t at, size_t length, LoadedTest* t) {
    const size_t zones = static_cast<size_t>(t->zones);
    if (length != HalvesPayloadSize(zones)) return false;
    std::vector<uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    CFieldReader in(payload);
    uint32_t flags = 0;
    int32_t count = 0;
    if (!(in.Uint(&flags) && in.Int(&count)) || flags != kHalvesResults || count != t->zones) return false;
    t->rightHalves.resize(zones);
    t->leftHalves.resize(zones);
    for (size_t z = 0; z < zones; ++z)
        if (!ReadZone(in, &t->rightHalves[z]) || !ReadZone(in, &t->leftHalves[z])) return false;
    t->hasHalves = true;
    return true;
}

// The payload of a "ZREF" version 1 block: after the precise block, whose zones it speaks of.
bool ParseRefinement(const std::vector<uint8_t>& bytes, size_t at, size_t length, LoadedTest* t) {
    const size_t zones = static_cast<size_t>(t->zones);
    if (!t->hasPrecise || t->hasRefinement || length < RefinePayloadSize(zones, 0)) return false;
    const uint8_t* p = bytes.data() + at;
    if (GetLE32(p) != static_cast<uint32_t>(t->zones)) return false;
    t->refineFlags.resize(zones);
    for (size_t z = 0; z < zones; ++z) {
        t->refineFlags[z] = GetLE32(p + 4 + 4 * z);
        if ((t->refineFlags[z] & ~kRefineFlags) != 0) return false;
    }
    const size_t rows = GetLE32(p + 4 + 4 * zones);
    if (rows > static_cast<size_t>(kMaxRocSteps) || length != RefinePayloadSize(zones, rows)) return false;
    auto number = [&](size_t offset) {
        double v;
        const uint64_t bits = GetLE64(p + offset);
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    size_t offset = 4 + 4 * zones + 4;
    for (size_t r = 0; r < rows; ++r) {
        const double roc = number(offset);
        if (!std::isfinite(roc)) return false;
        t->refineRoc.push_back(roc);
        offset += 8;
        for (size_t z = 0; z < zones; ++z, offset += 8) {
            const double d = number(offset);
            if (std::isinf(d)) return false;
            t->refineDiff.push_back(d);
        }
    }
    t->hasRefinement = true;
    return true;
}

// The payload of a "ZPRC" block of version 1 or 2, checked field by field; the classic part
// is the file's first classicSize bytes.
bool ParsePrecise(const std::vector<uint8_t>& bytes, size_t classicSize, uint32_t version, size_t at,
                  size_t length, LoadedTest* t) {
    const size_t zones = static_cast<size_t>(t->zones);
    if (length != PrecisePayloadSize(zones, version)) return false;
    std::vector<uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    CFieldReader in(payload);
    if (version >= 2) {
        // A changed bit of the classic part gives another ROC, another zone radius or another
        // raw value, all of which still look like a test: only the checksum tells.
        uint32_t classicCrc = 0;
        in.Uint(&classicCrc);
        if (classicCrc != Crc32(bytes.data(), classicSize)) return false;
    }
    int32_t count = 0;
    double cx = 0, cy = 0, r = 0;
    if (!(in.Uint(&t->preciseFlags) && in.Double(&t->rocReference) && in.Double(&cx) &&
          in.Double(&cy) && in.Double(&r) && in.Int(&count)))
        return false;
    if ((t->preciseFlags & ~kBlockKnownFlags) != 0 || count != t->zones) return false;
    const bool sub = (t->preciseFlags & kBlockSubpixelMirror) != 0;
    if (sub && !(r > 0)) return false;
    t->subMirror = sub ? SSubpixelMirror{true, cx, cy, r} : SSubpixelMirror{};
    t->precise.resize(zones);
    // A reading's standard error cannot exceed the sweep it was read in; one that does (1e308,
    // a metre on a sweep of millimetres) is a damaged block, not a measurement.
    const double span = SweepSpan(t->rocAtStep.data(), t->rocAtStep.size());
    for (SPreciseZone& z : t->precise) {
        if (!ReadZone(in, &z)) return false;
        if (z.HasNull() && !WithinSweep(z.dSigma, span)) return false;
    }
    t->hasPrecise = true;
    return true;
}

// The payload of a "ZROW" version 1 block behind the fixed part of a file without results.
bool ParseRows(const std::vector<uint8_t>& bytes, size_t classicSize, size_t at, size_t length,
               LoadedTest* t) {
    const size_t zones = static_cast<size_t>(t->zones);
    if (length < 8) return false;
    std::vector<uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    CFieldReader in(payload);
    uint32_t classicCrc = 0;
    in.Uint(&classicCrc);
    in.Int(&t->rows);
    if (classicCrc != Crc32(bytes.data(), classicSize)) return false;
    if (t->rows < 1 || t->rows > t->steps) return false;
    const size_t rows = static_cast<size_t>(t->rows);
    if (length != RowsPayloadSize(zones, rows)) return false;
    t->rowRoc.resize(rows);
    t->rowRaw.resize(rows * zones);
    for (double& roc : t->rowRoc)
        if (!in.Double(&roc)) return false;
    for (int32_t& v : t->rowRaw) in.Int(&v);
    t->hasRows = true;
    return true;
}

// Whether a "ZPRC" block that carries the classic part's CRC (version 2), whole by its own
// CRC, starts at byte `at`.
bool HasCheckedPreciseBlockAt(const std::vector<uint8_t>& bytes, size_t at) {
    if (bytes.size() < at || bytes.size() - at < kBlockHeader + kBlockTrailer) return false;
    const uint8_t* block = bytes.data() + at;
    if (std::memcmp(block, kPreciseTag, 4) != 0 || GetLE32(block + 4) != 2) return false;
    const uint32_t length = GetLE32(block + 8);
    if (length > bytes.size() - at - kBlockHeader - kBlockTrailer) return false;
    return GetLE32(block + kBlockHeader + length) == Crc32(block, kBlockHeader + length);
}

// Whether one of this program's blocks starts at byte `at`, by its tag: then it must be whole.
bool HasOwnTagAt(const std::vector<uint8_t>& bytes, size_t at) {
    if (bytes.size() < at || bytes.size() - at < 4) return false;
    const uint8_t* tag = bytes.data() + at;
    return std::memcmp(tag, kRowsTag, 4) == 0 || std::memcmp(tag, kPreciseTag, 4) == 0;
}

// The blocks behind the results part: all of them whole and sound, or the file is refused.
bool ParseBlocks(const std::vector<uint8_t>& bytes, CFieldReader& in, LoadedTest* t) {
    const size_t classicSize = in.Pos();
    while (in.Left() > 0) {
        if (in.Left() < kBlockHeader + kBlockTrailer) return false;
        const size_t start = in.Pos();
        const uint8_t* tag = bytes.data() + start;
        for (int i = 0; i < 4; ++i) {
            const bool letter = (tag[i] >= 'A' && tag[i] <= 'Z') || (tag[i] >= '0' && tag[i] <= '9');
            if (!letter) return false;
        }
        in.Skip(4);
        uint32_t version = 0, length = 0;
        in.Uint(&version);
        in.Uint(&length);
        if (length > in.Left() - kBlockTrailer) return false;
        const size_t payload = in.Pos();
        in.Skip(length);
        uint32_t crc = 0;
        in.Uint(&crc);
        if (crc != Crc32(bytes.data() + start, kBlockHeader + length)) return false;
        if (std::memcmp(tag, kRowsTag, 4) == 0) {
            // Rows belong behind a test without results, once; a later version is passed over.
            if (version == 0 || t->hasRows || t->results == 1) return false;
            if (version == kRowsVersion && !ParseRows(bytes, classicSize, payload, length, t))
                return false;
            continue;
        }
        if (std::memcmp(tag, kRefineTag, 4) == 0) {
            if (version == 0) return false;
            if (version == kRefineVersion && !ParseRefinement(bytes, payload, length, t)) return false;
            continue;
        }
        if (std::memcmp(tag, kHalvesTag, 4) == 0) {
            if (version == 0 || t->hasHalves || t->results != 1) return false;
            if (version == kHalvesVersion && !ParseHalves(bytes, payload, length, t)) return false;
            continue;
        }
        if (std::memcmp(tag, kPreciseTag, 4) != 0) continue;  // someone else's: passed over
        if (version == 0 || t->hasPrecise || t->results != 1) return false;
        // A later version is a later program's: its layout is not this one.
        if (version <= kPreciseVersion &&
            !ParsePrecise(bytes, classicSize, version, payload, length, t))
            return false;
    }
    return true;
}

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
    const size_t zones = static_cast<size_t>(t->zones);
    const size_t steps = static_cast<size_t>(t->steps);
    const size_t need = kFixedPartSize + 8 * steps + 4 * zones * steps + 16 * zones;
    // A file without results ends after the fixed part for readers of the classic layout,
    // whatever follows. But a results part with a checked block behind it where the flag
    // says there is none is a test whose flag was damaged, not a test without results.
    if (t->results != 1) {
        if (HasCheckedPreciseBlockAt(bytes, need)) return false;
        // Classic readers stop here; this program reads the blocks a stopped test left behind
        // it. Anything else behind a file without results is passed over, as it always was.
        if (!HasOwnTagAt(bytes, kFixedPartSize)) return true;
        return ParseBlocks(bytes, in, t);
    }
    if (bytes.size() < need) return false;
    t->rocAtStep.resize(steps);
    t->rawData.resize(zones * steps);
    t->zoneRadius.resize(zones);
    t->zoneRoc.resize(zones);
    for (size_t s = 0; s < steps; ++s)
        if (!in.Double(&t->rocAtStep[s])) return false;
    // Stored zone by zone: the transpose of the step-major table in memory.
    for (size_t z = 0; z < zones; ++z)
        for (size_t s = 0; s < steps; ++s) in.Int(&t->rawData[z + s * zones]);
    for (size_t z = 0; z < zones; ++z) {
        if (!in.Double(&t->zoneRadius[z]) || !in.Double(&t->zoneRoc[z])) return false;
    }
    return ParseBlocks(bytes, in, t);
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
    if (!results) {
        // A test that stopped keeps the rows it recorded, behind the classic fixed part.
        const int rows = m_test.nRecordedSteps;
        if (rows < 1 || rows > m_nRocSteps || m_nZones < 1 || m_nZones > kMaxZones || !m_pRocAtStep ||
            !m_pRawData)
            return out;
        const size_t zones = static_cast<size_t>(m_nZones);
        const size_t start = out.size();
        const uint32_t classicCrc = Crc32(out.data(), start);
        out.insert(out.end(), kRowsTag, kRowsTag + 4);
        PutLE32(out, kRowsVersion);
        PutLE32(out, static_cast<uint32_t>(RowsPayloadSize(zones, static_cast<size_t>(rows))));
        PutLE32(out, classicCrc);
        PutInt(out, rows);
        for (int s = 0; s < rows; ++s) PutDouble(out, m_pRocAtStep[s]);
        for (size_t i = 0; i < zones * static_cast<size_t>(rows); ++i) PutInt(out, m_pRawData[i]);
        PutLE32(out, Crc32(out.data() + start, out.size() - start));
        return out;
    }

    const size_t zones = static_cast<size_t>(m_nZones);
    const size_t steps = static_cast<size_t>(m_nRocSteps);
    for (size_t s = 0; s < steps; ++s) PutDouble(out, m_pRocAtStep[s]);
    for (size_t z = 0; z < zones; ++z)
        for (size_t s = 0; s < steps; ++s) PutInt(out, m_pRawData[z + s * zones]);
    for (size_t z = 0; z < zones; ++z) {
        PutDouble(out, m_pZoneRadius[z]);
        PutDouble(out, m_dZoneRoc[z]);
    }
    if (!m_precise.bResults) return out;

    const size_t start = out.size();
    const uint32_t classicCrc = Crc32(out.data(), start);  // the classic part, all of it
    out.insert(out.end(), kPreciseTag, kPreciseTag + 4);
    PutLE32(out, kPreciseVersion);
    PutLE32(out, static_cast<uint32_t>(PrecisePayloadSize(zones, kPreciseVersion)));
    PutLE32(out, classicCrc);
    uint32_t flags = kBlockPreciseResults;
    if (m_bMovingSource) flags |= kBlockMovingSource;
    if (m_precise.mirror.bValid) flags |= kBlockSubpixelMirror;
    PutLE32(out, flags);
    PutDouble(out, m_dRocReference);
    PutDouble(out, m_precise.mirror.bValid ? m_precise.mirror.dCenterX : 0.0);
    PutDouble(out, m_precise.mirror.bValid ? m_precise.mirror.dCenterY : 0.0);
    PutDouble(out, m_precise.mirror.bValid ? m_precise.mirror.dRadius : 0.0);
    PutInt(out, m_nZones);
    for (size_t z = 0; z < zones; ++z) {
        PutDouble(out, m_precise.zones[z].dRoc);
        PutDouble(out, m_precise.zones[z].dSigma);
        PutLE32(out, m_precise.zones[z].nFlags & kPreciseKnownFlags);
    }
    PutLE32(out, Crc32(out.data() + start, out.size() - start));
    if (m_halves.bResults) {
        const size_t halves = out.size();
        out.insert(out.end(), kHalvesTag, kHalvesTag + 4);
        PutLE32(out, kHalvesVersion);
        PutLE32(out, static_cast<uint32_t>(HalvesPayloadSize(zones)));
        PutLE32(out, kHalvesResults);
        PutInt(out, m_nZones);
        for (size_t z = 0; z < zones; ++z) {
            for (const SPreciseZone& h : {m_halves.rightZones[z], m_halves.leftZones[z]}) {
                PutDouble(out, h.dRoc);
                PutDouble(out, h.dSigma);
                PutLE32(out, h.nFlags);
            }
        }
        PutLE32(out, Crc32(out.data() + halves, out.size() - halves));
    }

    // The refinement's block, when the test refined or a zone carries a flag only it holds.
    const size_t rows = m_refine.diff.size() == m_refine.roc.size() * zones ? m_refine.roc.size() : 0;
    bool later = rows > 0;
    for (size_t z = 0; z < zones; ++z) later = later || (m_precise.zones[z].nFlags & kRefineFlags);
    if (!later) return out;
    const size_t at = out.size();
    out.insert(out.end(), kRefineTag, kRefineTag + 4);
    PutLE32(out, kRefineVersion);
    PutLE32(out, static_cast<uint32_t>(RefinePayloadSize(zones, rows)));
    PutInt(out, m_nZones);
    for (size_t z = 0; z < zones; ++z) PutLE32(out, m_precise.zones[z].nFlags & kRefineFlags);
    PutLE32(out, static_cast<uint32_t>(rows));
    for (size_t r = 0; r < rows; ++r) {
        PutDouble(out, m_refine.roc[r]);
        for (size_t z = 0; z < zones; ++z) PutDouble(out, m_refine.diff[r * zones + z]);
    }
    PutLE32(out, Crc32(out.data() + at, out.size() - at));
    return out;
}

bool CLumetryDoc::SerializeFromBytes(const std::vector<uint8_t>& bytes, std::string* error) {
    // The running sequence writes into the arrays a load would replace.
    if (m_bTestRunning) {
        if (error) *error = "A test is running: abort it before loading test data.";
        return false;
    }
    // An empty file is no test this program wrote (the shortest, without results, has the
    // 68-byte fixed part); loading it would give the document a file name that holds nothing.
    if (bytes.empty()) {
        if (error) *error = kBadFormat;
        return false;
    }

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
    // The precise block carries what the classic layout leaves out. Without it the sub-pixel
    // mirror belongs to no frame the file holds, and there are no precise readings.
    m_precise.zones.fill(SPreciseZone{});
    m_precise.bResults = false;
    m_precise.mirror = SSubpixelMirror{};
    // A plan belonged to the test being set up, not to the one loaded.
    m_sweep = SPlannedSweep{};
    if (t.hasPrecise) {
        m_bMovingSource = (t.preciseFlags & kBlockMovingSource) != 0;
        m_dRocReference = t.rocReference;
        m_precise.mirror = t.subMirror;
        std::copy(t.precise.begin(), t.precise.end(), m_precise.zones.begin());
        m_precise.bResults = (t.preciseFlags & kBlockPreciseResults) != 0;
    }
    // The halves belong to the precise readings: without those they are not shown.
    m_halves.rightZones.fill(SPreciseZone{});
    m_halves.leftZones.fill(SPreciseZone{});
    m_halves.bResults = t.hasHalves && m_precise.bResults;
    if (m_halves.bResults) {
        std::copy(t.rightHalves.begin(), t.rightHalves.end(), m_halves.rightZones.begin());
        std::copy(t.leftHalves.begin(), t.leftHalves.end(), m_halves.leftZones.begin());
    }
    m_refine.roc = t.refineRoc;
    m_refine.diff = t.refineDiff;
    m_refine.zones.clear();
    m_refine.bActive = false;
    for (size_t z = 0; z < t.refineFlags.size() && z < m_precise.zones.size(); ++z) {
        m_precise.zones[z].nFlags |= t.refineFlags[z];
        if (t.refineFlags[z] & kPreciseRefined) m_refine.zones.push_back(static_cast<int>(z));
    }
    // The loaded table is a finished test's: every row of it when it holds results; a stopped
    // test's rows as it recorded them; else none.
    m_test.nRecordedSteps = m_bResults ? m_nRocSteps : 0;
    if (!m_bResults && t.hasRows) {
        std::copy(t.rowRoc.begin(), t.rowRoc.end(), m_pRocAtStep.get());
        std::copy(t.rowRaw.begin(), t.rowRaw.end(), m_pRawData.get());
        m_test.nRecordedSteps = t.rows;
    }
    return true;
}


#include "DocReadings.h"

#include <cmath>

#include "doc/LumetryDoc.h"

namespace {

// The classic zero crossing's own rule: a sign change between two steps, or an exact zero
// before the last step. A zone with neither has no null in the sweep.
bool ClassicHasNull(const CLumetryDoc& doc, int z) {
    const int zones = doc.m_nZones, steps = doc.m_nRocSteps;
    for (int s = 1; s < steps; ++s) {
        const int64_t prev = doc.m_pRawData[static_cast<size_t>(z + (s - 1) * zones)];
        const int64_t cur = doc.m_pRawData[static_cast<size_t>(z + s * zones)];
        if (prev * cur < 0 || prev == 0) return true;
    }
    return false;
}

}  // namespace

bool ReadingsFromDocument(const CLumetryDoc& doc, SReductionInput* input, std::string* error) {
    if (!doc.m_bResults) {
        if (error) *error = "it holds no zone results";
        return false;
    }
    if (doc.m_nZones < 1 || doc.m_nZones > kMaxZones || !doc.m_pZoneRadius || !doc.m_pRawData) {
        if (error) *error = "it holds no zones";
        return false;
    }
    SReductionInput in;
    in.dDiameter = 2 * doc.m_dMirrorRadius;
    in.dObstruction = 2 * doc.m_dObstructionRadius;
    for (int z = 0; z < doc.m_nZones; ++z) {
        const size_t i = static_cast<size_t>(z);
        SZoneReading zone;
        if (doc.m_precise.bResults) {
            const SPreciseZone& p = doc.m_precise.zones[i];
            zone.dRadius = doc.m_pZoneRadius[z];
            zone.dReading = p.dRoc;
            zone.dSigma = std::isfinite(p.dSigma) && p.dSigma > 0 ? p.dSigma : 0.0;
            zone.bHasNull = p.HasNull();
            zone.nFlags = p.nFlags;
        } else {
            zone.dRadius = doc.ClassicSampledZoneRadius(z);
            if (!(zone.dRadius > 0)) {
                if (error)
                    *error =
                        "the radius the classic scan sampled is not known (no mirror "
                        "radius in pixels)";
                return false;
            }
            zone.dReading = doc.m_dZoneRoc[i];
            zone.bHasNull = ClassicHasNull(doc, z);
        }
        in.zones.push_back(zone);
    }
    // The fixed-source tester's readings are midpoints between its source and the knife; the
    // file tells which tester and where the source stood only with the precise readings.
    if (doc.m_precise.bResults && !doc.m_bMovingSource) {
        in.eKind = EReadingKind::kFixedSourceMidpoint;
        in.source = doc.m_dRocReference;
    }
    *input = std::move(in);
    return true;
}

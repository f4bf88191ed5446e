#include "HalfReadings.h"

#include <algorithm>
#include <cmath>

#include "ZonalReduction.h"
#include "doc/LumetryDoc.h"

bool HalfReadingsFromDocument(const CLumetryDoc& doc, const SReductionInput& like, SReductionInput* right,
                              SReductionInput* left, std::string* error) {
    if (!doc.m_halves.bResults || !doc.m_pZoneRadius) {
        if (error) *error = "the test holds no readings of the zones' halves";
        return false;
    }
    *right = like;
    *left = like;
    right->zones.clear();
    left->zones.clear();
    for (int z = 0; z < std::min(doc.m_nZones, kMaxZones); ++z) {
        for (auto [half, out] : {std::pair{&doc.m_halves.rightZones, right}, std::pair{&doc.m_halves.leftZones, left}}) {
            const SPreciseZone& p = (*half)[static_cast<size_t>(z)];
            SZoneReading r;
            r.dRadius = doc.m_pZoneRadius[z];
            r.dReading = p.dRoc;
            r.dSigma = std::isfinite(p.dSigma) && p.dSigma > 0 ? p.dSigma : 0.0;
            r.bHasNull = p.HasNull();
            // A half's reading less certain than the test asks of its zones says so, as the
            // zone's own reading does.
            r.nFlags = p.nFlags | (r.bHasNull && p.dSigma > doc.m_refine.dSigmaTarget ? kPreciseUncertain : 0u);
            out->zones.push_back(r);
        }
    }
    return true;
}

SHalvesResult ReduceHalfReadings(const SReductionInput& right, const SReductionInput& left) {
    SHalvesResult h;
    h.rightInput = right;
    h.leftInput = left;
    h.right = ReduceZones(h.rightInput);
    h.left = ReduceZones(h.leftInput);
    if (!h.right.bOk || !h.left.bOk) {
        h.strError = "the halves cannot be reduced: " + (h.right.bOk ? h.left.strError : h.right.strError);
        return h;
    }
    // The halves are compared only between the innermost and the outermost zone that both read
    // well: outside them one half's surface or both is the profile's continuation past its last
    // reading, or rests on a flat or uncertain null whose own error (on a fast mirror's inner
    // zones, the same for every seed) would be named as a difference of the halves.
    auto readWell = [](const SZoneReading& z) {
        return z.bHasNull && (z.nFlags & (kPreciseFlatNull | kPreciseUncertain)) == 0;
    };
    double lo = INFINITY, hi = -INFINITY;
    for (size_t k = 0; k < h.rightInput.zones.size() && k < h.leftInput.zones.size(); ++k) {
        if (!readWell(h.rightInput.zones[k]) || !readWell(h.leftInput.zones[k])) continue;
        lo = std::min(lo, h.rightInput.zones[k].dRadius);
        hi = std::max(hi, h.rightInput.zones[k].dRadius);
    }
    if (!(hi > lo)) {
        h.strError = "the halves have fewer than two zones that both read well";
        return h;
    }
    for (size_t i = 0; i < h.right.profile.size() && i < h.left.profile.size(); ++i) {
        const double radius = h.right.profile[i].dRadius;
        if (radius < lo || radius > hi) continue;
        const double d = h.right.profile[i].dSurfaceNm - h.left.profile[i].dSurfaceNm;
        if (std::abs(d) > std::abs(h.dLargestNm)) {
            h.dLargestNm = d;
            h.dLargestAt = radius;
        }
    }
    h.bOk = true;
    return h;
}

SHalvesResult ReduceHalves(const CLumetryDoc& doc, const SReductionInput& like) {
    SHalvesResult h;
    SReductionInput right, left;
    if (!HalfReadingsFromDocument(doc, like, &right, &left, &h.strError)) return h;
    return ReduceHalfReadings(right, left);
}

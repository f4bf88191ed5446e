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
    // The halves are compared only between the innermost and the outermost zone that nulled in
    // both: outside them one half's surface or both is the profile's continuation past its last
    // reading, not a measurement, and a difference found there would be of no reading at all.
    double lo = INFINITY, hi = -INFINITY;
    for (size_t k = 0; k < h.rightInput.zones.size() && k < h.leftInput.zones.size(); ++k) {
        if (!h.rightInput.zones[k].bHasNull || !h.leftInput.zones[k].bHasNull) continue;
        lo = std::min(lo, h.rightInput.zones[k].dRadius);
        hi = std::max(hi, h.rightInput.zones[k].dRadius);
    }
    if (!(hi > lo)) {
        h.strError = "the halves have fewer than two zones that nulled in both";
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

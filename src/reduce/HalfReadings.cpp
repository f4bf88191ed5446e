#include "HalfReadings.h"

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

SHalvesResult ReduceHalves(const CLumetryDoc& doc, const SReductionInput& like) {
    SHalvesResult h;
    if (!HalfReadingsFromDocument(doc, like, &h.rightInput, &h.leftInput, &h.strError)) return h;
    h.right = ReduceZones(h.rightInput);
    h.left = ReduceZones(h.leftInput);
    if (!h.right.bOk || !h.left.bOk) {
        h.strError = "the halves cannot be reduced: " + (h.right.bOk ? h.left.strError : h.right.strError);
        return h;
    }
    for (size_t i = 0; i < h.right.profile.size() && i < h.left.profile.size(); ++i) {
        const double d = h.right.profile[i].dSurfaceNm - h.left.profile[i].dSurfaceNm;
        if (std::abs(d) > std::abs(h.dLargestNm)) {
            h.dLargestNm = d;
            h.dLargestAt = h.right.profile[i].dRadius;
        }
    }
    h.bOk = true;
    return h;
}

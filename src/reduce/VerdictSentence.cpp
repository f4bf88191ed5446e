#include "VerdictSentence.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PolishAdvice.h"
#include "doc/PreciseReadings.h"

namespace {

constexpr double kMarechalStrehl = 0.8;
// A feature of the surface is named when it stands out by this much (nm of surface): about
// λ/25 of wavefront in green light, what a careful knife-edge test shows.
constexpr double kNoticeNm = 10.0;
// A turned edge lies beyond this share of the way from the obstruction to the rim.
constexpr double kEdgeReach = 0.85;

std::string Num(double v, int decimals) {
    if (!std::isfinite(v)) return "unknown";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s.rfind("-", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos) s = s.substr(1);
    return s;
}

// The profile fitted with a + b h² + c h⁴ (area-weighted) over the samples `use` keeps.
struct SFit {
    bool bOk = false;
    double a = 0, b = 0, c = 0;
    double dRmsNm = 0;  // of the fitted samples about the fit
    double At(double h) const { return a + b * h * h + c * h * h * h * h; }
};

SFit FitConic(const std::vector<SProfileSample>& p, double H, const std::vector<bool>& use) {
    SFit f;
    Eigen::Matrix3d N = Eigen::Matrix3d::Zero();
    Eigen::Vector3d r = Eigen::Vector3d::Zero();
    int n = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (!use[i]) continue;
        const double t = p[i].dRadius / H, w = std::max(p[i].dRadius, 1e-6);
        const Eigen::Vector3d x(1, t * t, t * t * t * t);
        N += w * x * x.transpose();
        r += w * x * p[i].dSurfaceNm;
        ++n;
    }
    if (n < 6) return f;
    const Eigen::Vector3d s = N.ldlt().solve(r);
    f.a = s(0);
    f.b = s(1) / (H * H);
    f.c = s(2) / (H * H * H * H);
    double ss = 0, sw = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (!use[i]) continue;
        const double d = p[i].dSurfaceNm - f.At(p[i].dRadius), w = std::max(p[i].dRadius, 1e-6);
        ss += w * d * d;
        sw += w;
    }
    f.dRmsNm = std::sqrt(ss / sw);
    f.bOk = true;
    return f;
}

// The largest zone: the residual against the conic fit whose peak stands out.
struct SZone {
    bool bFound = false;
    double dAt = 0, dHeightNm = 0, dHalfWidth = 0;
};

// `poor`: samples read on flat or uncertain nulls, where no peak is named.
SZone FindZone(const std::vector<SProfileSample>& p, const SFit& f, double limit, const std::vector<bool>& poor) {
    SZone z;
    size_t peak = 0;
    double best = 0;
    std::vector<double> res(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        res[i] = p[i].dSurfaceNm - f.At(p[i].dRadius);
        if (p[i].dRadius < limit && !poor[i] && std::abs(res[i]) > best) {
            best = std::abs(res[i]);
            peak = i;
        }
    }
    // Not at the ends, where a residual is the fit's, and clear of the noise of the fit.
    if (best < kNoticeNm || peak == 0 || peak + 1 >= p.size()) return z;
    size_t lo = peak, hi = peak;
    while (lo > 0 && res[lo] * res[peak] > 0 && std::abs(res[lo]) > best / 2) --lo;
    while (hi + 1 < p.size() && res[hi] * res[peak] > 0 && std::abs(res[hi]) > best / 2) ++hi;
    z.bFound = true;
    z.dAt = p[peak].dRadius;
    z.dHeightNm = res[peak];
    z.dHalfWidth = std::max(p[hi].dRadius - p[lo].dRadius, 1.0);
    return z;
}

// A turned edge: the outer part of the surface leaves the conic the inside follows, more and
// more towards the rim.
struct SEdge {
    bool bFound = false;
    double dFrom = 0;     // mm, where it begins
    double dDepthNm = 0;  // at the rim against the inside's conic, signed
    SFit inside;
};

// `skip`: samples the inside's fit leaves out (a zone found inside, which would bend it).
SEdge FindTurnedEdge(const std::vector<SProfileSample>& p, double h0, double H, const std::vector<bool>& skip) {
    SEdge best;
    double bestScore = 0;
    const size_t n = p.size();
    for (size_t k = n / 2; k + 3 < n; ++k) {
        const double from = p[k].dRadius;
        // An edge is the outer sixth of the radius or less, and not less than the last few
        // samples: anything wider is the figure itself.
        if (from < h0 + kEdgeReach * (H - h0)) continue;
        std::vector<bool> use(n, false);
        for (size_t i = 0; i <= k; ++i) use[i] = !skip[i];
        const SFit f = FitConic(p, H, use);
        if (!f.bOk) continue;
        // The departure beyond `from` must grow outwards, one sign throughout.
        double prev = 0, depth = 0;
        bool monotonic = true;
        for (size_t i = k + 1; i < n; ++i) {
            const double d = p[i].dSurfaceNm - f.At(p[i].dRadius);
            if (i > k + 1 && std::abs(d) + 0.5 < std::abs(prev)) monotonic = false;
            if (i > k + 1 && d * prev < 0) monotonic = false;
            prev = d;
            depth = d;
        }
        const double noise = std::max(f.dRmsNm, 0.5);
        if (!monotonic || std::abs(depth) < std::max(kNoticeNm, 6 * noise)) continue;
        const double score = std::abs(depth) / noise;
        if (score > bestScore) {
            bestScore = score;
            best = {true, from, depth, f};
        }
    }
    if (!best.bFound) return best;
    // Where the edge really begins: the first sample outwards whose departure reaches a tenth
    // of the rim's.
    for (const SProfileSample& s : p) {
        if (s.dRadius < best.dFrom) continue;
        if (std::abs(s.dSurfaceNm - best.inside.At(s.dRadius)) >= 0.1 * std::abs(best.dDepthNm)) {
            best.dFrom = s.dRadius;
            break;
        }
    }
    return best;
}

// The Millies-Lacroix band asks whether one shift of the target puts every zone's longitudinal
// aberration y within its half-width a R / h. Which zones lie outside it is a question of the
// shift: the one that keeps the most zones inside (the middle of the stretch where the most
// zones' intervals overlap), so a defect at the edge names the edge zones, not the whole mirror
// that a shift balanced on the edge would push out.
double BestShift(const std::vector<double>& y, const std::vector<double>& halfWidth) {
    std::vector<std::pair<double, int>> ends;  // +1 opens a zone's interval, -1 closes it
    for (size_t k = 0; k < y.size(); ++k) {
        ends.push_back({y[k] - halfWidth[k], +1});
        ends.push_back({y[k] + halfWidth[k], -1});
    }
    // At a tie an interval opens before another closes: the band's edges belong to it.
    std::sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    });
    int inside = 0, most = -1;
    double shift = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        inside += ends[i].second;
        if (ends[i].second > 0 && inside > most && i + 1 < ends.size()) {
            most = inside;
            shift = (ends[i].first + ends[i + 1].first) / 2;
        }
    }
    return shift;
}

struct SBandOutside {
    std::vector<int> zones;  // outside the band itself at the chosen shift
    double dWorstRatio = 0;  // the largest |y - shift| / half-width among them (Airy radii)
};

// The zones outside the band: at the shift that keeps the most inside, or, when the band is met
// only once each zone's band is widened by twice its reading's standard error, at a shift that
// meets the widened one (the zones then named lie outside by less than that).
SBandOutside OutsideTheBand(const SReductionInput& input, const SReductionResult& result) {
    const SReductionSummary& s = result.summary;
    std::vector<double> y, half, widened;
    std::vector<int> index;
    const double sigmaScale = input.eKind == EReadingKind::kFixedSourceKnife ? 0.5 : 1.0;
    for (size_t z = 0; z < result.zones.size(); ++z) {
        const SZoneResult& r = result.zones[z];
        if (!r.bHasNull || !std::isfinite(r.dLongitudinal) || !(r.dRadius > 0)) continue;
        y.push_back(r.dLongitudinal);
        half.push_back(s.dAiryRadius * s.dNominalRoc / r.dRadius);
        widened.push_back(half.back() + 2 * sigmaScale * r.dSigma);
        index.push_back(static_cast<int>(z));
    }
    SBandOutside out;
    if (y.empty()) return out;
    const bool leaned = s.bMilliesLacroixPass && !s.bMilliesLacroixStrict;
    const double shift = BestShift(y, leaned ? widened : half);
    for (size_t k = 0; k < y.size(); ++k) {
        const double ratio = std::abs(y[k] - shift) / half[k];
        if (ratio <= 1.0 + 1e-9) continue;
        out.zones.push_back(index[k]);
        out.dWorstRatio = std::max(out.dWorstRatio, ratio);
    }
    return out;
}

// "zone 3", "zones 3, 4", or for many "31 of 40 zones".
std::string Zones(const std::vector<int>& zones, size_t of) {
    if (zones.size() > 5) return std::to_string(zones.size()) + " of " + std::to_string(of) + " zones";
    std::string s = zones.size() == 1 ? "zone " : "zones ";
    for (size_t i = 0; i < zones.size(); ++i) s += (i ? ", " : "") + std::to_string(zones[i]);
    return s;
}

}  // namespace

SVerdict MakeVerdict(const SReductionInput& input, const SReductionResult& result, const SVerdictExtras& extras) {
    SVerdict v;
    if (!result.bOk) return v;
    const SReductionSummary& s = result.summary;
    const std::vector<SProfileSample>& p = result.profile;
    const double H = input.dDiameter / 2, h0 = input.dObstruction / 2;
    const double R = s.dNominalRoc;
    std::vector<std::string> parts;

    // The figure first: a turned edge, then the largest zone of what is inside it, then the
    // conic of what is left. Zones and an edge pull a conic fit of the whole mirror off; the
    // conic is judged on the part of the surface they leave alone.
    // Samples whose nearest zone was read on a flat or uncertain null: that reading is off by
    // the estimator's own error (a slit too narrow, a fast mirror's inner zones), which bends
    // the profile as no mirror does. The fits leave them out and no defect is named on them.
    std::vector<bool> poor(p.size(), false);
    for (size_t i = 0; i < p.size(); ++i) {
        double nearest = INFINITY;
        for (const SZoneResult& z : result.zones) {
            if (!z.bHasNull || std::abs(z.dRadius - p[i].dRadius) >= nearest) continue;
            nearest = std::abs(z.dRadius - p[i].dRadius);
            poor[i] = (z.nFlags & (kPreciseFlatNull | kPreciseUncertain)) != 0;
        }
    }
    std::vector<bool> all(p.size()), skip(poor);
    for (size_t i = 0; i < p.size(); ++i) all[i] = !poor[i];
    // A zone well inside, found on the whole fit, is kept out of the fits that look for an edge.
    const SFit whole = FitConic(p, H, all);
    const SZone first = whole.bOk ? FindZone(p, whole, h0 + kEdgeReach * (H - h0), poor) : SZone{};
    if (first.bFound)
        for (size_t i = 0; i < p.size(); ++i)
            skip[i] = poor[i] || std::abs(p[i].dRadius - first.dAt) <= 1.5 * first.dHalfWidth;
    const SEdge edge = FindTurnedEdge(p, h0, H, skip);
    SFit inside = edge.bFound ? edge.inside : FitConic(p, H, all);
    // Zones are looked for inside an edge, clear of where it begins (the inside's fit bends
    // there to meet it).
    const double limit = edge.bFound ? edge.dFrom - 0.04 * (H - h0) : H;
    if (edge.bFound) {
        SDefect d;
        d.eKind = EDefectKind::kTurnedEdge;
        d.dRadius = edge.dFrom;
        d.dHeightNm = edge.dDepthNm;
        d.strWords = std::string(edge.dDepthNm < 0 ? "turned-down" : "turned-up") + " edge beyond " +
                     Num(edge.dFrom, 0) + " mm, " + Num(std::abs(edge.dDepthNm), 0) + " nm";
        v.defects.push_back(d);
    }
    SZone zone = inside.bOk ? FindZone(p, inside, limit, poor) : SZone{};
    if (zone.bFound) {
        // The conic again without the zone, so the zone does not pass for a conic.
        std::vector<bool> use(p.size());
        for (size_t i = 0; i < p.size(); ++i)
            use[i] = !poor[i] && p[i].dRadius <= limit && std::abs(p[i].dRadius - zone.dAt) > zone.dHalfWidth;
        const SFit without = FitConic(p, H, use);
        if (without.bOk) {
            inside = without;
            zone = FindZone(p, inside, limit, poor);
        }
    }
    if (zone.bFound) {
        SDefect d;
        d.eKind = EDefectKind::kZone;
        d.dRadius = zone.dAt;
        d.dHeightNm = zone.dHeightNm;
        d.strWords = zone.dHeightNm > 0 ? "a raised zone at " + Num(zone.dAt, 0) + " mm, " +
                                              Num(zone.dHeightNm, 0) + " nm high"
                                        : "a depressed zone at " + Num(zone.dAt, 0) + " mm, " +
                                              Num(-zone.dHeightNm, 0) + " nm deep";
        v.defects.push_back(d);
    }
    // The conic: K = target + 8R³c4 for a surface measured against the target.
    v.dJudgedConic = s.dConic;
    v.dJudgedConicSigma = s.dConicSigma;
    const bool refitted = edge.bFound || zone.bFound;
    if (refitted && inside.bOk && R > 0) {
        v.dJudgedConic = input.dTargetConic + 8 * R * R * R * inside.c * 1e-6;
        // The refit's own scatter stands for its error when the readings' is not known.
        v.dJudgedConicSigma = std::max(s.dConicSigma * 0.5, 8 * R * R * R * inside.dRmsNm * 1e-6 / (H * H * H * H));
    }
    const double target = input.dTargetConic;
    const double off = v.dJudgedConic - target;
    if (target != 0 && std::abs(off) > 2 * v.dJudgedConicSigma && std::abs(off) > 0.02 * std::abs(target)) {
        const double percent = 100 * v.dJudgedConic / target;
        SDefect d;
        d.eKind = EDefectKind::kConic;
        d.dPercent = percent;
        d.strWords = std::string(percent < 100 ? "undercorrected by " : "overcorrected by ") +
                     Num(std::abs(100 - percent), 0) + " %" + (refitted ? " inside it" : "") + " (conic " +
                     Num(v.dJudgedConic, 3) + " against " + Num(target, 3) + ")";
        v.defects.push_back(d);
    } else if (target == 0 && std::abs(off) > 2 * v.dJudgedConicSigma && std::abs(off) > 0.02) {
        SDefect d;
        d.eKind = EDefectKind::kConic;
        d.strWords = "not spherical: conic " + Num(v.dJudgedConic, 3);
        v.defects.push_back(d);
    }
    if (extras.bAstigmatism && extras.dAstigmatismWaves * 550 / 2 >= kNoticeNm / 2) {
        SDefect d;
        d.eKind = EDefectKind::kAstigmatism;
        d.strWords = "astigmatism " + Num(extras.dAstigmatismWaves, 2) + " wave" +
                     (extras.bAstigmatismAxis ? " at " + Num(extras.dAstigmatismAxisDeg, 0) + "\u00b0"
                                              : std::string(" (at least; its axis not determined)"));
        v.defects.push_back(d);
    }
    if (extras.bHalves && std::abs(extras.dHalvesNm) >= kNoticeNm) {
        SDefect d;
        d.eKind = EDefectKind::kHalves;
        d.dRadius = extras.dHalvesAtMm;
        d.dHeightNm = extras.dHalvesNm;
        d.strWords = "the two halves differ by " + Num(std::abs(extras.dHalvesNm), 0) + " nm at " +
                     Num(extras.dHalvesAtMm, 0) + " mm";
        v.defects.push_back(d);
    }

    // The sentence: the state of the test, the figure, the defects, the criteria.
    // A partial test is no verdict until the user accepts the reduction over the zones with a
    // null (VerdictIsFinal).
    const bool incomplete = !VerdictIsFinal(s);
    std::vector<int> noNull;
    for (size_t z = 0; z < result.zones.size(); ++z)
        if (!result.zones[z].bHasNull) noNull.push_back(static_cast<int>(z));
    // The band itself decides whether every zone lies within it: the zones named outside are
    // those no shift brings in with the rest.
    const SBandOutside band = s.bMilliesLacroixStrict ? SBandOutside{} : OutsideTheBand(input, result);
    const std::vector<int>& outside = band.zones;
    const bool bandLeaned = s.bMilliesLacroixPass && !s.bMilliesLacroixStrict && !outside.empty();
    std::string sentence;
    if (incomplete)
        sentence += "Incomplete: " + Zones(noNull, result.zones.size()) + (noNull.size() == 1 ? " has" : " have") +
                    " no null, so this test earns no pass; the figures are of the other zones. ";
    else if (!noNull.empty())
        sentence += "Accepted over the zones with a null: " + Zones(noNull, result.zones.size()) +
                    (noNull.size() == 1 ? " has" : " have") + " no null and " +
                    (noNull.size() == 1 ? "is" : "are") + " left out of the figures. ";

    if (v.defects.empty()) {
        sentence += "No zone, edge or correction error stands out of the surface (RMS " + Num(s.dRmsNm, 1) + " nm).";
    } else {
        std::string list;
        for (size_t i = 0; i < v.defects.size(); ++i) {
            if (i > 0) list += i + 1 == v.defects.size() ? " and " : ", ";
            list += v.defects[i].strWords;
        }
        list[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(list[0])));
        sentence += list + ".";
    }
    // The test reads one diameter, and its Strehl ratio knows nothing of an astigmatism the
    // turned tests found: with one, the star image is judged with it (Maréchal's rule on the
    // two RMS errors together; the astigmatism's wavefront 2a·ρ²·cos 2θ has the RMS
    // 2a·sqrt(<ρ⁴>/2) over the annulus).
    // Two orientations give the astigmatism's least size only: the Strehl ratio with it is then
    // a bound from above, and no reason to call the mirror diffraction-limited.
    double judged = s.dStrehl;
    std::string strehl = "Strehl " + Num(s.dStrehl, 3);
    const bool leastAstigmatism = extras.bAstigmatism && !extras.bAstigmatismAxis;
    if (extras.bAstigmatism && std::isfinite(s.dStrehl) && H > h0) {
        const double rho4 = (std::pow(H, 6) - std::pow(h0, 6)) / (3 * (H * H - h0 * h0));
        const double astigRms = extras.dAstigmatismWaves / (2 * H * H) * std::sqrt(rho4 / 2);
        const double rms = std::hypot(s.dRmsWaves, astigRms);
        judged = std::exp(-std::pow(2 * std::acos(-1.0) * rms, 2));
        strehl = "Strehl " + Num(s.dStrehl, 3) + " along the tested diameter, " +
                 (leastAstigmatism ? "at most " : "about ") + Num(judged, 2) + " with the astigmatism,";
    }
    if (!std::isfinite(s.dStrehl)) {
        sentence += " The Strehl ratio is not known.";
    } else if (incomplete) {
        sentence += " " + strehl + " over the zones measured.";
    } else if (judged >= kMarechalStrehl && leastAstigmatism) {
        sentence += " " + strehl +
                    " since two orientations give the astigmatism's least size only: a test at a third "
                    "orientation tells its size and axis, and whether the mirror is diffraction-limited.";
    } else if (judged >= kMarechalStrehl && outside.empty()) {
        sentence += " " + strehl + (extras.bAstigmatism ? "" : ":") +
                    " diffraction-limited, and every zone within the Millies-Lacroix band.";
    } else if (judged >= kMarechalStrehl && bandLeaned) {
        sentence += " " + strehl + " meets the Mar\u00e9chal bound of 0.80, and the Millies-Lacroix band is met "
                    "only within the readings' errors: " +
                    Zones(outside, result.zones.size()) + (outside.size() == 1 ? " lies" : " lie") +
                    " outside it (up to " + Num(band.dWorstRatio, 2) +
                    " Airy radii) by less than twice " + (outside.size() == 1 ? "its" : "their") +
                    " standard error, closer than this test could place " + (outside.size() == 1 ? "it" : "them") +
                    "; not shown diffraction-limited by every criterion.";
    } else if (judged >= kMarechalStrehl) {
        sentence += " " + strehl + " meets the Mar\u00e9chal bound of 0.80, but " +
                    Zones(outside, result.zones.size()) + (outside.size() == 1 ? " lies" : " lie") +
                    " outside the Millies-Lacroix band (up to " + Num(band.dWorstRatio, 2) +
                    " Airy radii): the Strehl ratio weighs the wavefront over the whole aperture, the band "
                    "each zone's slope, so a narrow steep defect fails the band while the star image stays good; "
                    "not diffraction-limited by every criterion.";
    } else {
        sentence += " " + strehl + (extras.bAstigmatism ? "" : ":") + " short of the Mar\u00e9chal bound of 0.80 (RMS \u03bb/14)" +
                    (outside.empty() ? std::string(", though every zone lies within the Millies-Lacroix band, "
                                                   "which is weak on its own.")
                                     : ".");
    }
    if (s.bTooFewZones)
        sentence += " The zones are too few for this surface: the interpolation between them and their "
                    "sampling alone move the P-V by " +
                    Num(std::hypot(s.dPvModelWaves, std::isfinite(s.dPvSamplingWaves) ? s.dPvSamplingWaves : 0.0), 3) +
                    " wave.";
    v.strSentence = sentence;
    return v;
}

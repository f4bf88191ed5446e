// Readings of a known mirror read exactly, and the surface error that mirror truly has, for
// the reduction's checks with known answers.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"
#include "sim/MirrorOptics.h"

inline SMirrorShape Shape(double diameter, double roc, double conic,
                          std::optional<SZoneError> zone = std::nullopt) {
    SMirrorShape s;
    s.dDiameter = diameter;
    s.dRoc = roc;
    s.dConic = conic;
    if (zone) s.zoneErrors.push_back(*zone);
    return s;
}

// How the exact readings are taken.
enum class EExactTester {
    kMoving,         // moving-source nulls: normal intercepts
    kMidpoint,       // this program's fixed-source reading, (knife + source) / 2
    kKnife,          // a fixed-source tester's knife, as a distance from the mirror
    kKnifeRelative,  // the same with an arbitrary zero and the source unknown
};

// Equal-width zones between the obstruction and the rim, read exactly on the virtual stand's
// optics with the source (fixed-source testers) at `source`.
inline SReductionInput ExactInput(const SMirrorShape& shape, int zones, double obstruction,
                                  EExactTester tester, double source) {
    const CMirrorOptics optics(shape);
    SReductionInput in;
    in.dDiameter = shape.dDiameter;
    in.dObstruction = obstruction;
    in.roc = shape.dRoc;
    const double h0 = obstruction / 2, H = shape.dDiameter / 2;
    for (int k = 0; k < zones; ++k) {
        SZoneReading z;
        z.dRadius = h0 + (H - h0) * (k + 0.5) / zones;
        const double knife = optics.FixedSourceNull(z.dRadius, source);
        switch (tester) {
            case EExactTester::kMoving: z.dReading = optics.MovingSourceNull(z.dRadius); break;
            case EExactTester::kMidpoint: z.dReading = (knife + source) / 2; break;
            case EExactTester::kKnife: z.dReading = knife; break;
            case EExactTester::kKnifeRelative: z.dReading = knife - source + 0.3; break;
        }
        in.zones.push_back(z);
    }
    switch (tester) {
        case EExactTester::kMoving: break;
        case EExactTester::kMidpoint:
            in.eKind = EReadingKind::kFixedSourceMidpoint;
            in.source = source;
            break;
        case EExactTester::kKnife:
            in.eKind = EReadingKind::kFixedSourceKnife;
            in.source = source;
            break;
        case EExactTester::kKnifeRelative: in.eKind = EReadingKind::kFixedSourceKnife; break;
    }
    in.nMonteCarlo = 0;
    return in;
}

// The surface error the mirror truly has at radii h (nm): its sag minus the target conic's,
// less the area-weighted best fit of a + b h^2 over [h0, H], by a fine sum of its own.
inline std::vector<double> TrueSurfaceNm(const SMirrorShape& shape, double targetConic, double h0,
                                         const std::vector<double>& radii) {
    const CMirrorOptics optics(shape);
    const double R = shape.dRoc, H = shape.dDiameter / 2;
    auto error = [&](double h) {
        return optics.Sag(h) - h * h / (R + std::sqrt(R * R - (1 + targetConic) * h * h));
    };
    const int n = 20000;
    double s00 = 0, s01 = 0, s11 = 0, b0 = 0, b1 = 0;
    for (int i = 0; i < n; ++i) {
        const double h = h0 + (H - h0) * (i + 0.5) / n, t = h * h / (H * H), e = error(h);
        s00 += h;
        s01 += h * t;
        s11 += h * t * t;
        b0 += h * e;
        b1 += h * t * e;
    }
    const double det = s00 * s11 - s01 * s01;
    const double a = (b0 * s11 - b1 * s01) / det, b = (s00 * b1 - s01 * b0) / det;
    std::vector<double> out;
    for (double h : radii) out.push_back((error(h) - a - b * h * h / (H * H)) * 1e6);
    return out;
}

// P-V in waves of the reduced wavefront minus the true one, over the sampled profile.
inline double MapErrorPvWaves(const SReductionResult& r, const SMirrorShape& shape,
                              double targetConic, double h0, double wavelengthNm = 550) {
    std::vector<double> radii;
    for (const SProfileSample& p : r.profile) radii.push_back(p.dRadius);
    const std::vector<double> truth = TrueSurfaceNm(shape, targetConic, h0, radii);
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < radii.size(); ++i) {
        const double d = 2 * (r.profile[i].dSurfaceNm - truth[i]) / wavelengthNm;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return hi - lo;
}

// The wavefront figures the mirror truly has against the best-fit target conic, by a fine
// area-weighted sum over [h0, H].
struct STrueFigures {
    double dPvWaves = 0, dRmsWaves = 0, dStrehl = 0;
};
inline STrueFigures TrueFigures(const SMirrorShape& shape, double targetConic, double h0,
                                double wavelengthNm = 550) {
    const int n = 4000;
    const double H = shape.dDiameter / 2;
    std::vector<double> radii;
    for (int i = 0; i < n; ++i) radii.push_back(h0 + (H - h0) * (i + 0.5) / n);
    radii.push_back(h0);
    radii.push_back(H);
    const std::vector<double> nm = TrueSurfaceNm(shape, targetConic, h0, radii);
    double w = 0, mean = 0, lo = INFINITY, hi = -INFINITY, re = 0, im = 0;
    for (size_t i = 0; i < radii.size(); ++i) {
        const double wf = 2 * nm[i] / wavelengthNm;
        lo = std::min(lo, wf);
        hi = std::max(hi, wf);
        if (i >= static_cast<size_t>(n)) continue;
        w += radii[i];
        mean += radii[i] * wf;
        re += radii[i] * std::cos(2 * M_PI * wf);
        im += radii[i] * std::sin(2 * M_PI * wf);
    }
    mean /= w;
    double var = 0;
    for (int i = 0; i < n; ++i) {
        const double wf = 2 * nm[static_cast<size_t>(i)] / wavelengthNm;
        var += radii[static_cast<size_t>(i)] * (wf - mean) * (wf - mean);
    }
    STrueFigures f;
    f.dPvWaves = hi - lo;
    f.dRmsWaves = std::sqrt(var / w);
    f.dStrehl = (re * re + im * im) / (w * w);
    return f;
}

// The diffraction term of the precise readings' sigma: the knife's blur across the mirror
// times how fast the readings change within it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ScriptedHost.h"
#include "doc/DiffractionLimit.h"
#include "doc/LumetryDoc.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Radii(int n, double inner, double rim) {
    std::vector<double> r;
    for (int i = 0; i < n; ++i) r.push_back(inner + (rim - inner) * (i + 0.5) / n);
    return r;
}

}  // namespace

TEST(DiffractionLimit, TheBlurTimesTheReadingsSlopeWithinIt) {
    STesterOptics optics;
    optics.dSlitWidth = 0.1;
    const double roc = 2400, blur = 550e-6 * roc / 0.1;  // 13.2 mm
    EXPECT_NEAR(KnifeBlur(roc, optics), blur, 1e-12);
    const std::vector<double> radii = Radii(40, 10, 75);
    const std::vector<double> none(radii.size(), 0.0);  // readings without noise

    // A sphere reads alike everywhere: diffraction moves none of its nulls.
    const std::vector<double> sphere(radii.size(), roc);
    for (double s : DiffractionSigmas(radii, sphere, none, roc, optics)) EXPECT_EQ(s, 0.0);

    // A paraboloid: readings R + h^2 / 2R, slope h / R, the steepest within the blur outwards.
    std::vector<double> parabola;
    for (double h : radii) parabola.push_back(roc + h * h / (2 * roc));
    const std::vector<double> p = DiffractionSigmas(radii, parabola, none, roc, optics);
    for (size_t z = 0; z < radii.size(); ++z) {
        // The outermost pair's middle within the blur, or the rim within it: the rim's slope.
        double reach = std::min(radii[z] + blur, (radii[38] + radii[39]) / 2);
        if (radii[z] + blur >= radii[39]) reach = (radii[38] + radii[39]) / 2;
        // The steepest pair whose middle lies within the blur: up to a half zone short of it.
        EXPECT_NEAR(p[z], 0.12 * blur * reach / roc, 0.12 * blur * 1.7 / roc) << z;
        if (z > 0) {
            EXPECT_GE(p[z], p[z - 1]);
        }
    }
    EXPECT_NEAR(p.back(), 0.12 * blur * 74.19 / roc, 0.12 * blur * 1.7 / roc);

    // A turned zone on a sphere: only the zones within the blur of its flanks carry it.
    std::vector<double> zonal = sphere;
    for (size_t z = 0; z < radii.size(); ++z)
        if (std::abs(radii[z] - 40) < 3) zonal[z] = roc + 0.3;
    const std::vector<double> q = DiffractionSigmas(radii, zonal, none, roc, optics);
    for (size_t z = 0; z < radii.size(); ++z) {
        const double from = std::abs(radii[z] - 40);
        if (from > 3 + blur + 1.7 && radii[z] + blur < radii.back()) {
            EXPECT_EQ(q[z], 0.0) << radii[z];
        }
        if (from < blur - 3) {
            EXPECT_GT(q[z], 0.12 * blur * 0.3 / 2) << radii[z];
        }
    }

    // Readings that scatter by their own errors on a sphere are no steep figure.
    std::vector<double> noisy = sphere, errors(radii.size(), 0.01);
    for (size_t z = 0; z < radii.size(); ++z) noisy[z] += (z % 2 ? 0.01 : -0.01);
    for (double s : DiffractionSigmas(radii, noisy, errors, roc, optics)) EXPECT_EQ(s, 0.0);

    // Zones without a reading have none, and leave no slope; an unknown slit gives nothing.
    std::vector<double> gaps = parabola;
    gaps[5] = kNone;
    gaps[6] = kNone;
    const std::vector<double> g = DiffractionSigmas(radii, gaps, none, roc, optics);
    EXPECT_EQ(g[5], 0.0);
    EXPECT_GT(g[7], 0.0);
    for (double s : DiffractionSigmas(radii, parabola, none, roc, STesterOptics())) EXPECT_EQ(s, 0.0);
}

TEST(DiffractionLimit, TheDocumentAddsItWhenItKnowsTheSlit) {
    // Readings of a paraboloid as the precise fit leaves them: the sigma grows by the
    // diffraction term in quadrature, kept beside; readings from an arbitrary zero, or a slit
    // not known, leave the sigma as the fit gave it.
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_nZones = 10;
    doc.m_dMirrorRadius = 75;
    doc.m_dObstructionRadius = 10;
    doc.AllocateZoneArrays(false);
    auto fill = [&](double zero) {
        for (int z = 0; z < doc.m_nZones; ++z) {
            const double h = doc.m_pZoneRadius[z];
            doc.m_precise.zones[static_cast<size_t>(z)] = SPreciseZone{zero + h * h / 4800, 0.001, 0};
        }
    };
    fill(2400);
    doc.AddDiffractionSigmas();
    for (int z = 0; z < doc.m_nZones; ++z) {
        EXPECT_EQ(doc.m_precise.diffraction[static_cast<size_t>(z)], 0.0);
        EXPECT_EQ(doc.m_precise.zones[static_cast<size_t>(z)].dSigma, 0.001);
    }
    doc.m_tester.dSlitWidth = 0.1;
    doc.AddDiffractionSigmas();
    for (int z = 0; z < doc.m_nZones; ++z) {
        const double d = doc.m_precise.diffraction[static_cast<size_t>(z)];
        EXPECT_GT(d, 0.005) << z;
        EXPECT_NEAR(doc.m_precise.zones[static_cast<size_t>(z)].dSigma, std::hypot(0.001, d), 1e-12);
    }
    fill(0.0);  // readings from the stage's own zero
    doc.AddDiffractionSigmas();
    EXPECT_EQ(doc.m_precise.diffraction[0], 0.0);
    EXPECT_EQ(doc.m_precise.zones[0].dSigma, 0.001);
}

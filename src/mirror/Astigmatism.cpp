#include "Astigmatism.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kNmPerMm = 1e6;

// Orientations count as one when they lie within half a degree of each other modulo 180.
int DistinctOrientations(const std::vector<SOrientedRoc>& tests) {
    std::vector<double> seen;
    for (const SOrientedRoc& t : tests) {
        bool known = false;
        for (double s : seen)
            if (std::abs(std::remainder(t.dOrientationDeg - s, 180.0)) <= 0.5) known = true;
        if (!known) seen.push_back(t.dOrientationDeg);
    }
    return static_cast<int>(seen.size());
}

}  // namespace

SAstigmatismFit FitAstigmatism(const std::vector<SOrientedRoc>& tests, double diameter, double wavelengthNm) {
    SAstigmatismFit f;
    f.nTests = static_cast<int>(tests.size());
    f.nOrientations = DistinctOrientations(tests);
    for (const SOrientedRoc& t : tests)
        if (!std::isfinite(t.dRoc) || !std::isfinite(t.dOrientationDeg) || !(t.dSigma >= 0)) {
            f.strError = "a test has no best-fit radius of curvature";
            return f;
        }
    if (f.nOrientations < 2) {
        f.strError = "the astigmatism needs tests at two orientations at least (the mirror turned on the stand)";
        return f;
    }
    const double H = diameter / 2;
    // Every test weighs by its own standard error; without any, all alike.
    bool allSigma = true;
    for (const SOrientedRoc& t : tests) allSigma = allSigma && t.dSigma > 0;
    const int n = f.nTests;
    const int params = f.nOrientations >= 3 ? 3 : 2;
    Eigen::MatrixXd J(n, params);
    Eigen::VectorXd y(n), w(n);
    // With two orientations only their difference shows: A + D at the first, A − D at the second.
    const double phi1 = tests.front().dOrientationDeg;
    for (int i = 0; i < n; ++i) {
        const SOrientedRoc& t = tests[static_cast<size_t>(i)];
        const double p = 2 * t.dOrientationDeg * kDeg;
        J(i, 0) = 1;
        if (params == 3) {
            J(i, 1) = std::cos(p);
            J(i, 2) = std::sin(p);
        } else {
            J(i, 1) = std::abs(std::remainder(t.dOrientationDeg - phi1, 180.0)) <= 0.5 ? 1.0 : -1.0;
        }
        y(i) = t.dRoc;
        w(i) = allSigma ? 1 / (t.dSigma * t.dSigma) : 1.0;
    }
    const Eigen::MatrixXd N = J.transpose() * w.asDiagonal() * J;
    const Eigen::VectorXd x = N.ldlt().solve(J.transpose() * w.asDiagonal() * y);
    Eigen::MatrixXd cov = N.inverse();
    const Eigen::VectorXd r = y - J * x;
    const int dof = n - params;
    double chi2 = 0, ss = 0;
    for (int i = 0; i < n; ++i) {
        chi2 += w(i) * r(i) * r(i);
        ss += r(i) * r(i);
    }
    // With as many tests as parameters the fit passes through every radius: no scatter is seen.
    f.dResidualRms = dof > 0 ? std::sqrt(ss / n) : NAN;
    // The scatter about the fit, where there is any to see, counts when it exceeds what the
    // tests' own errors allow: it holds what they leave out (the stand, the air, the glass's
    // temperature between the tests).
    if (dof > 0) {
        const double scale = chi2 / dof;
        if (!allSigma || scale > 1) {
            cov *= scale;
            f.bSigmaFromScatter = true;
        }
    }
    // Nothing known of the errors, and no scatter to see: no σ can be given.
    const bool noSigma = dof <= 0 && !allSigma;
    f.dMeanRoc = x(0);
    const double R = x(0);
    if (params == 3) {
        const double B = x(1), C = x(2);
        const double norm = std::hypot(B, C);
        f.dCoefficient = norm / (2 * R * R);
        const double vB = cov(1, 1), vC = cov(2, 2), vBC = cov(1, 2);
        if (norm > 0) {
            f.dCoefficientSigma = std::sqrt(std::max(0.0, (B * B * vB + C * C * vC + 2 * B * C * vBC)) / (norm * norm)) /
                                  (2 * R * R);
            // 2θa = atan2(C, −B); its variance from the gradient of the angle.
            const double v2 = (C * C * vB + B * B * vC - 2 * B * C * vBC) / (norm * norm * norm * norm);
            f.dAxisSigmaDeg = std::sqrt(std::max(0.0, v2)) / 2 / kDeg;
        }
        double axis = std::atan2(C, -B) / 2 / kDeg;
        if (axis < 0) axis += 180;
        f.dAxisDeg = axis;
        f.bAxisDetermined = true;
    } else {
        // R(φ1) − R(φ2) = 4R²a sin(φ2 − φ1) sin(2θa + φ1 + φ2): the size is at least this.
        double phi2 = phi1;
        for (const SOrientedRoc& t : tests)
            if (std::abs(std::remainder(t.dOrientationDeg - phi1, 180.0)) > 0.5) phi2 = t.dOrientationDeg;
        const double s = std::abs(std::sin((phi2 - phi1) * kDeg));
        const double diff = 2 * std::abs(x(1));
        f.dCoefficient = diff / (4 * R * R * s);
        f.dCoefficientSigma = 2 * std::sqrt(std::max(0.0, cov(1, 1))) / (4 * R * R * s);
    }
    if (noSigma) f.dCoefficientSigma = f.dAxisSigmaDeg = NAN;
    f.dSurfacePvNm = 2 * f.dCoefficient * H * H * kNmPerMm;
    f.dSurfacePvSigmaNm = 2 * f.dCoefficientSigma * H * H * kNmPerMm;
    f.dWavefrontPvWaves = 2 * f.dSurfacePvNm / wavelengthNm;
    f.dWavefrontPvSigmaWaves = 2 * f.dSurfacePvSigmaNm / wavelengthNm;
    f.bOk = true;
    return f;
}

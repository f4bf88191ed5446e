/*
 * Evaluates the Fringe Zernike terms at a pupil point and fits them to a wavefront map by least
 * squares. The orders and radial coefficients sit in a table built on first use and shared by the
 * functions here. FringeZernikes does the evaluation; the single-term call, the fit and the
 * residual go through it, so they agree on order and sign. The fit and the residual skip the same
 * pixels, which makes the residual a measure of that fit.
 */
#include "FringeZernike.h"

#include <Eigen/Dense>
#include <cmath>

namespace {

// The Wyant-Creath order: for n = 0 .. 6, m from n down to 1 as a cos and a sin pair, then
// m = 0; the radial degree is 2n - m.
constexpr int kMaxDegree = 12;

// The largest argument is 12, and 12! = 479001600 is exact in a double. For 0 the loop does not
// run and the result is 1, which the last coefficient of a polynomial relies on.
double Factorial(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

struct SFringeTable {
    SFringeTerm terms[kFringeTerms];
    // The radial polynomial's coefficient of rho^k, k = 0 .. kMaxDegree.
    double radial[kFringeTerms][kMaxDegree + 1] = {};
    SFringeTable() {
        int i = 0;
        for (int n = 0; n <= 6; ++n) {
            for (int m = n; m > 0; --m) {
                terms[i++] = {2 * n - m, m, false};
                terms[i++] = {2 * n - m, m, true};
            }
            terms[i++] = {2 * n, 0, false};
        }
        // R_n^m = sum over k of (-1)^k (n - k)! / (k! ((n + m)/2 - k)! ((n - m)/2 - k)!) rho^(n - 2k)
        for (int t = 0; t < kFringeTerms; ++t) {
            // Term 8 has n = 4, m = 0: k = 0, 1, 2 give 24/4 = 6, -6/1 = -6 and 2/2 = 1, so its
            // polynomial is 6 rho^4 - 6 rho^2 + 1.
            const int n = terms[t].nRadial, m = terms[t].nAzimuthal;
            for (int k = 0; k <= (n - m) / 2; ++k)
                radial[t][n - 2 * k] = ((k % 2) ? -1.0 : 1.0) * Factorial(n - k) /
                                       (Factorial(k) * Factorial((n + m) / 2 - k) *
                                        Factorial((n - m) / 2 - k));
        }
    }
};

const SFringeTable& Table() {
    static const SFringeTable table;
    return table;
}

}  // namespace

SFringeTerm FringeTerm(int index) { return Table().terms[index]; }

void FringeZernikes(double rho, double theta, double* terms) {
    const SFringeTable& table = Table();
    double power[kMaxDegree + 1];
    power[0] = 1.0;
    for (int k = 1; k <= kMaxDegree; ++k) power[k] = power[k - 1] * rho;
    // cos and sin of m theta for m = 0 .. 6 by the angle-sum recurrence.
    double c[7], s[7];
    c[0] = 1.0;
    s[0] = 0.0;
    c[1] = std::cos(theta);
    s[1] = std::sin(theta);
    for (int m = 2; m <= 6; ++m) {
        c[m] = c[m - 1] * c[1] - s[m - 1] * s[1];
        s[m] = s[m - 1] * c[1] + c[m - 1] * s[1];
    }
    for (int t = 0; t < kFringeTerms; ++t) {
        const SFringeTerm& term = table.terms[t];
        double r = 0.0;
        // The powers of one radial polynomial share the parity of its degree, hence the step of 2.
        // Those below m keep the zero they were initialised with.
        for (int k = term.nRadial; k >= 0; k -= 2) r += table.radial[t][k] * power[k];
        terms[t] = r * (term.bSine ? s[term.nAzimuthal] : c[term.nAzimuthal]);
    }
}

double FringeZernike(int index, double rho, double theta) {
    double terms[kFringeTerms];
    FringeZernikes(rho, theta, terms);
    return terms[index];
}

// Defocus (index 3, degree 2, m = 0) gives 3; astigmatism (index 4, degree 2, m = 2) gives 6.
double FringeRmsWeight(int index) {
    const SFringeTerm t = FringeTerm(index);
    return t.nAzimuthal == 0 ? t.nRadial + 1.0 : 2.0 * (t.nRadial + 1);
}

std::vector<double> FitFringeZernikes(const SWavefrontMap& map, int terms) {
    if (terms < 1 || terms > kFringeTerms) return {};
    Eigen::MatrixXd ata = Eigen::MatrixXd::Zero(terms, terms);
    Eigen::VectorXd atb = Eigen::VectorXd::Zero(terms);
    // Full size even for a shorter fit, because FringeZernikes writes every term; the map below
    // then views the first `terms` of them.
    double z[kFringeTerms];
    long count = 0;
    for (int row = 0; row < map.nRows; ++row) {
        for (int col = 0; col < map.nCols; ++col) {
            const double w = map.At(col, row);
            if (w == 0.0 || !std::isfinite(w) || !map.InPupil(col, row)) continue;
            const double x = map.PupilX(col), y = map.PupilY(row);
            FringeZernikes(std::sqrt(x * x + y * y), std::atan2(y, x), z);
            const Eigen::Map<const Eigen::VectorXd> v(z, terms);
            // Builds the normal equations pixel by pixel, so memory does not grow with the map.
            // The update fills the lower triangle, which is mirrored before the solve.
            ata.selfadjointView<Eigen::Lower>().rankUpdate(v);
            atb += w * v;
            ++count;
        }
    }
    // With fewer pixels than unknowns the system would be singular.
    if (count < terms) return {};
    ata = ata.selfadjointView<Eigen::Lower>();
    const Eigen::VectorXd c = ata.ldlt().solve(atb);
    return std::vector<double>(c.data(), c.data() + terms);
}

double FringeFitResidualRms(const SWavefrontMap& map, const std::vector<double>& coefficients) {
    double s = 0.0;
    long count = 0;
    for (int row = 0; row < map.nRows; ++row) {
        for (int col = 0; col < map.nCols; ++col) {
            const double w = map.At(col, row);
            if (w == 0.0 || !std::isfinite(w) || !map.InPupil(col, row)) continue;
            const double x = map.PupilX(col), y = map.PupilY(row);
            const double rho = std::sqrt(x * x + y * y), theta = std::atan2(y, x);
            double z[kFringeTerms];
            FringeZernikes(rho, theta, z);
            double fit = 0.0;
            // Missing coefficients count as zero, so an empty vector gives the RMS of the map
            // itself.
            for (size_t i = 0; i < coefficients.size() && i < kFringeTerms; ++i)
                fit += coefficients[i] * z[i];
            s += (w - fit) * (w - fit);
            ++count;
        }
    }
    return count ? std::sqrt(s / count) : 0.0;
}

/*
 * Small numeric helpers for judging zone readings against tolerances; they keep no state.
 */
#include "CouderCriterion.h"

#include <algorithm>

double AiryRadius(double wavelengthMm, double roc, double diameter) {
    return 1.22 * wavelengthMm * (roc / 2) / diameter;
}

bool FitsBand(const std::vector<double>& y, const std::vector<double>& halfWidth) {
    double lo = -1e300, hi = 1e300;
    for (size_t k = 0; k < y.size() && k < halfWidth.size(); ++k) {
        lo = std::max(lo, y[k] - halfWidth[k]);
        hi = std::min(hi, y[k] + halfWidth[k]);
    }
    // Touching intervals count: y of 0 and 3 with half-widths 1 and 2 meet at c = 1. Empty input
    // fits.
    return lo <= hi;
}

double CouderReference(const std::vector<double>& y, const std::vector<double>& weight) {
    auto balance = [&](double c) {
        double hi = -1e300, lo = 1e300;
        for (size_t k = 0; k < y.size(); ++k) {
            const double t = (y[k] - c) * weight[k];
            hi = std::max(hi, t);
            lo = std::min(lo, t);
        }
        return hi + lo;
    };
    // Non-negative at the smallest y, non-positive at the largest; bisection to the double.
    double a = *std::min_element(y.begin(), y.end());
    // y must not be empty, and weight needs a positive entry for each y. For y of 0 and 4 with
    // weights 1 and 3, c = 3 gives -3 and +3.
    double b = *std::max_element(y.begin(), y.end());
    for (int i = 0; i < 200 && b > a; ++i) {
        const double mid = a + (b - a) / 2;
        // No double is left between a and b.
        if (mid <= a || mid >= b) break;
        if (balance(mid) > 0)
            a = mid;
        else
            b = mid;
    }
    return a + (b - a) / 2;
}

/*
 * Picks a round tick step for a value range and applies it to a Qt axis, with labels just precise
 * enough to show that step.
 */
#include "view/ChartAxes.h"

#include <algorithm>
#include <cmath>

#include <QValueAxis>

double RoundStep(double rough) {
    if (!(rough > 0) || !std::isfinite(rough)) return 1.0;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    double step = decade;
    // A rough step of 30 has decade 10 and gives 25. The slack of 1.0001 keeps a value a rounding
    // error below a round step from falling to the next smaller one.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * decade <= rough * 1.0001) step = m * decade;
    return step;
}

void FitRoundAxis(QValueAxis* axis, double lo, double hi, int parts, double anchor) {
    if (!(std::isfinite(lo) && std::isfinite(hi)) || !(hi > lo)) lo = -1, hi = 1;
    const double step = RoundStep((hi - lo) / std::max(parts, 1));
    axis->setRange(lo, hi);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(anchor);
    axis->setTickInterval(step);
    // 2.5 needs one decimal more than its power of ten.
    int decimals = 0;
    while (decimals < 6 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    axis->setLabelFormat(QString("%.%1f").arg(decimals));
}

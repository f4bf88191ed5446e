// The precise readings: every zone sampled at its stated radius on the sub-pixel mirror at each
// recorded step, and its null fitted through the steps around the sign change.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "LumetryDoc.h"
#include "ZoneNullFit.h"
#include "ZoneScanError.h"
#include "imaging/PreciseZoneScan.h"

void CLumetryDoc::ScanPreciseZones(int step) {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    if (step < 0 || step >= m_nRocSteps || !m_pZoneRadius) return;
    const size_t row = static_cast<size_t>(step) * static_cast<size_t>(zones);
    if (row + static_cast<size_t>(zones) > m_precise.diff.size()) return;
    const bool usable = m_precise.mirror.bValid && m_dMirrorRadius > 0;
    const bool halves = row + static_cast<size_t>(zones) <= m_halves.right.size() &&
                        row + static_cast<size_t>(zones) <= m_halves.left.size();
    for (int z = 0; z < zones; ++z) {
        double& out = m_precise.diff[row + static_cast<size_t>(z)];
        out = std::numeric_limits<double>::quiet_NaN();
        if (halves) {
            m_halves.right[row + static_cast<size_t>(z)] = std::numeric_limits<double>::quiet_NaN();
            m_halves.left[row + static_cast<size_t>(z)] = std::numeric_limits<double>::quiet_NaN();
        }
        if (!usable) continue;
        // The stated radius, scaled by the disc's true radius in the picture.
        const double rho = m_precise.mirror.dRadius * m_pZoneRadius[z] / m_dMirrorRadius;
        if (auto d = PreciseZoneDifference(m_image, m_precise.mirror.dCenterX, m_precise.mirror.dCenterY, rho))
            out = *d;
        if (!halves) continue;
        if (auto h = PreciseZoneHalves(m_image, m_precise.mirror.dCenterX, m_precise.mirror.dCenterY, rho)) {
            m_halves.right[row + static_cast<size_t>(z)] = h->dRight;
            m_halves.left[row + static_cast<size_t>(z)] = h->dLeft;
        }
    }
    if (!usable) m_precise.bRowsOnMirror = false;
}

void CLumetryDoc::ComputePreciseReadings() {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    const int steps = std::max(m_nRocSteps, 0);
    m_precise.zones.fill(SPreciseZone{});
    m_precise.bResults = false;
    if (!m_precise.bRowsOnMirror || steps < 2 || !m_pRocAtStep ||
        m_precise.diff.size() < static_cast<size_t>(steps) * static_cast<size_t>(zones))
        return;

    // The sweep's rows and the refinement's, in the sweep's direction along the axis.
    std::vector<double> roc(m_pRocAtStep.get(), m_pRocAtStep.get() + steps);
    const double span = SweepSpan(roc.data(), roc.size());
    const size_t extra = m_refine.diff.size() == m_refine.roc.size() * static_cast<size_t>(zones)
                             ? m_refine.roc.size()
                             : 0;
    std::vector<size_t> order(static_cast<size_t>(steps) + extra);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto rowRoc = [&](size_t i) {
        return i < static_cast<size_t>(steps) ? roc[i] : m_refine.roc[i - static_cast<size_t>(steps)];
    };
    const bool rising = roc.back() > roc.front();
    if (extra > 0)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return rising ? rowRoc(a) < rowRoc(b) : rowRoc(a) > rowRoc(b);
        });
    std::vector<double> rows(order.size());
    for (size_t i = 0; i < order.size(); ++i) rows[i] = rowRoc(order[i]);
    std::vector<SZoneNullFit> fits(static_cast<size_t>(zones));
    std::vector<bool> offImage(static_cast<size_t>(zones), false);
    for (int z = 0; z < zones; ++z) {
        std::vector<double> diff(order.size());
        bool any = false;
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t r = order[i];
            diff[i] = r < static_cast<size_t>(steps)
                          ? m_precise.diff[r * static_cast<size_t>(zones) + static_cast<size_t>(z)]
                          : m_refine.diff[(r - static_cast<size_t>(steps)) * static_cast<size_t>(zones) +
                                          static_cast<size_t>(z)];
            any = any || std::isfinite(diff[i]);
        }
        offImage[static_cast<size_t>(z)] = !any;
        fits[static_cast<size_t>(z)] = FitZoneNull(rows, diff);
        m_refine.points[static_cast<size_t>(z)] = fits[static_cast<size_t>(z)].nPoints;
    }

    // Which side of the sweep a missing null lies on: a zone whose difference has, at every
    // step, the sign the other zones take past their nulls was seen past its null throughout.
    // That holds whichever side of the beam the knife cuts from.
    int pastSign = 0;
    for (const SZoneNullFit& f : fits)
        if (f.zone.HasNull()) pastSign += f.dSlope > 0 ? 1 : -1;
    const double sweepLo = std::min(roc.front(), roc.back()), sweepHi = std::max(roc.front(), roc.back());
    for (int z = 0; z < zones; ++z) {
        SPreciseZone zone = fits[static_cast<size_t>(z)].zone;
        if (offImage[static_cast<size_t>(z)]) zone.nFlags = kPreciseNoNull | kPreciseOffImage;
        if (!zone.HasNull() && !offImage[static_cast<size_t>(z)] && pastSign != 0) {
            double sum = 0;
            for (int s = 0; s < steps; ++s) {
                const double d = m_precise.diff[static_cast<size_t>(s) * static_cast<size_t>(zones) +
                                                static_cast<size_t>(z)];
                if (std::isfinite(d)) sum += d;
            }
            if (sum != 0) {
                const bool past = (sum > 0) == (pastSign > 0);
                zone.nFlags &= ~(kPreciseNullBefore | kPreciseNullBeyond);
                zone.nFlags |= past == rising ? kPreciseNullBefore : kPreciseNullBeyond;
            }
        }
        if (extra > 0 && std::find(m_refine.zones.begin(), m_refine.zones.end(), z) != m_refine.zones.end())
            zone.nFlags |= kPreciseRefined;
        if (zone.HasNull() && (zone.dRoc < sweepLo || zone.dRoc > sweepHi)) zone.nFlags |= kPreciseBeyondPlan;
        m_precise.zones[static_cast<size_t>(z)] = zone;
    }
    if (m_precise.mirror.dRadius > 0 && m_pZoneRadius) {
        std::vector<SPreciseZone> readings(m_precise.zones.begin(), m_precise.zones.begin() + zones);
        AddScanCurvatureError(std::vector<double>(m_pZoneRadius.get(), m_pZoneRadius.get() + zones),
                              m_dMirrorRadius / m_precise.mirror.dRadius, &readings);
        std::copy(readings.begin(), readings.end(), m_precise.zones.begin());
    }
    // The tester's diffraction, when its slit is known.
    AddDiffractionSigmas();
    // A reading whose error stays above what the refinement aims at says so.
    for (int z = 0; z < zones; ++z) {
        SPreciseZone& zone = m_precise.zones[static_cast<size_t>(z)];
        if (zone.HasNull() && zone.dSigma > m_refine.dSigmaTarget) zone.nFlags |= kPreciseUncertain;
        // A null whose standard error exceeds the whole sweep says nothing of where the zone
        // nulls: the line through its steps lies too flat against their noise (a zone that
        // only flickers about zero). It is no reading, and no file holds it as one.
        if (zone.HasNull() && !WithinSweep(zone.dSigma, span)) {
            zone.nFlags |= kPreciseNoNull;
            zone.dRoc = zone.dSigma = 0.0;  // no measurement, and a line that flat may put them anywhere
        }
    }
    m_precise.bResults = true;
}

void CLumetryDoc::ComputeHalfReadings() {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    const int steps = std::max(m_nRocSteps, 0);
    m_halves.rightZones.fill(SPreciseZone{});
    m_halves.leftZones.fill(SPreciseZone{});
    m_halves.bResults = false;
    const size_t cells = static_cast<size_t>(steps) * static_cast<size_t>(zones);
    if (!m_precise.bResults || m_halves.right.size() < cells || m_halves.left.size() < cells) return;
    const std::vector<double> roc(m_pRocAtStep.get(), m_pRocAtStep.get() + steps);
    for (int z = 0; z < zones; ++z) {
        for (auto [diff, out] : {std::pair{&m_halves.right, &m_halves.rightZones},
                                 std::pair{&m_halves.left, &m_halves.leftZones}}) {
            std::vector<double> d(static_cast<size_t>(steps));
            for (int s = 0; s < steps; ++s)
                d[static_cast<size_t>(s)] = (*diff)[static_cast<size_t>(s) * static_cast<size_t>(zones) +
                                                    static_cast<size_t>(z)];
            (*out)[static_cast<size_t>(z)] = FitZoneNull(roc, d).zone;
        }
    }
    m_halves.bResults = true;
}

void CLumetryDoc::AddDiffractionSigmas() {
    m_precise.diffraction.fill(0.0);
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    if (!m_tester.Known() || !m_pZoneRadius || zones < 1) return;
    std::vector<double> radii(m_pZoneRadius.get(), m_pZoneRadius.get() + zones);
    std::vector<double> readings(static_cast<size_t>(zones), std::numeric_limits<double>::quiet_NaN());
    std::vector<double> sigmas(static_cast<size_t>(zones), 0.0);
    double sum = 0;
    int count = 0;
    for (int z = 0; z < zones; ++z) {
        const SPreciseZone& p = m_precise.zones[static_cast<size_t>(z)];
        if (!p.HasNull()) continue;
        readings[static_cast<size_t>(z)] = p.dRoc;
        sigmas[static_cast<size_t>(z)] = p.dSigma;
        sum += p.dRoc;
        ++count;
    }
    // Readings that are distances from the mirror have the radius of curvature for their mean,
    // to well within what the blur needs; readings from another zero say nothing of it.
    const double roc = count > 0 ? sum / count : 0.0;
    if (!(roc > 2 * m_dMirrorRadius)) return;
    const std::vector<double> sigma = DiffractionSigmas(radii, readings, sigmas, roc, m_tester);
    for (int z = 0; z < zones; ++z) {
        SPreciseZone& p = m_precise.zones[static_cast<size_t>(z)];
        if (!p.HasNull()) continue;
        m_precise.diffraction[static_cast<size_t>(z)] = sigma[static_cast<size_t>(z)];
        p.dSigma = std::hypot(p.dSigma, sigma[static_cast<size_t>(z)]);
    }
}

// The refinement after the sweep: extra rows where the sweep read zones poorly, recorded for
// the precise readings only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "LumetryDoc.h"
#include "RefinementPlan.h"
#include "imaging/PreciseZoneScan.h"

namespace {

// mm of ROC travel past a refinement position before a move back towards the mirror comes
// forward onto it: more than a hobby stand's backlash.
constexpr double kBacklashMm = 0.2;
// Rounds of planning and measuring: a null far past the sweep's end is followed this often.
constexpr int kRefinementRounds = 5;

}  // namespace

bool CLumetryDoc::StartRefinement() {
    m_refine.bActive = false;
    m_refine.targets.clear();
    m_refine.zones.clear();
    m_refine.roc.clear();
    m_refine.diff.clear();
    m_refine.nNext = 0;
    m_refine.nLeftOut = 0;
    m_refine.nRounds = 0;
    return PlanRefinementRound();
}

bool CLumetryDoc::PlanRefinementRound() {
    if (!m_refine.bEnabled || !m_precise.bRowsOnMirror || m_nRocSteps < 2 || !m_pRocAtStep ||
        m_refine.nRounds >= kRefinementRounds)
        return false;
    const int left = m_refine.nBudget - static_cast<int>(m_refine.roc.size());
    if (left <= 0) return false;
    ComputePreciseReadings();
    if (!m_precise.bResults) return false;
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    SRefinementInput in;
    in.zones.assign(m_precise.zones.begin(), m_precise.zones.begin() + zones);
    // Finer steps cannot shrink what the tester's diffraction adds to a reading's sigma: the
    // refinement weighs the rest.
    for (int z = 0; z < zones; ++z) {
        SPreciseZone& zone = in.zones[static_cast<size_t>(z)];
        const double d = m_precise.diffraction[static_cast<size_t>(z)];
        zone.dSigma = std::sqrt(std::max(0.0, zone.dSigma * zone.dSigma - d * d));
    }
    in.points.assign(m_refine.points.begin(), m_refine.points.begin() + zones);
    in.sweep.assign(m_pRocAtStep.get(), m_pRocAtStep.get() + m_nRocSteps);
    in.done = in.sweep;
    in.done.insert(in.done.end(), m_refine.roc.begin(), m_refine.roc.end());
    in.dSigmaTarget = m_refine.dSigmaTarget;
    in.nBudget = left;
    const SRefinementPlan plan = PlanRefinement(in);
    m_refine.nLeftOut = plan.nLeftOut;
    if (plan.readings.empty()) return false;
    ++m_refine.nRounds;
    // A fixed-source reading is halfway between the source and the knife.
    m_refine.targets.clear();
    m_refine.nNext = 0;
    for (double r : plan.readings)
        m_refine.targets.push_back(m_bMovingSource ? r : 2 * r - m_dRocReference);
    for (int z : plan.zones)
        if (std::find(m_refine.zones.begin(), m_refine.zones.end(), z) == m_refine.zones.end())
            m_refine.zones.push_back(z);
    m_refine.bActive = true;
    m_bRocMovePending = true;
    m_nPauseLeft = m_nPause;
    return true;
}

bool CLumetryDoc::MoveToRefinement() {
    const double target = m_refine.targets[m_refine.nNext];
    double move = target - m_pStage->m_dRocPos;
    if (move < 0) {
        if (!m_pStage->MoveRoc(move - kBacklashMm)) return false;
        move = target - m_pStage->m_dRocPos;
    }
    if (!m_pStage->MoveRoc(move)) return false;
    // The knife where it stood at the sweep's step nearest this reading.
    const double reading = m_bMovingSource ? target : (target + m_dRocReference) / 2;
    size_t nearest = 0;
    for (size_t s = 1; s < m_refine.sweepKnife.size() && s < static_cast<size_t>(m_nRocSteps); ++s)
        if (std::abs(m_pRocAtStep[s] - reading) < std::abs(m_pRocAtStep[nearest] - reading)) nearest = s;
    if (nearest >= m_refine.sweepKnife.size()) return true;
    const double knife =
        std::round((m_refine.sweepKnife[nearest] - m_pStage->m_dKnifePos) / kKnifeStep) * kKnifeStep;
    return knife == 0.0 || m_pStage->MoveKnife(knife);
}

void CLumetryDoc::RecordRefinementRow() {
    const int zones = std::clamp(m_nZones, 0, kMaxZones);
    double roc = m_pStage->m_dRocPos;
    if (!m_bMovingSource) roc = (roc + m_dRocReference) * 0.5;
    const bool usable = m_precise.mirror.bValid && m_dMirrorRadius > 0 && m_pZoneRadius;
    for (int z = 0; z < zones; ++z) {
        double out = std::numeric_limits<double>::quiet_NaN();
        if (usable) {
            const double rho = m_precise.mirror.dRadius * m_pZoneRadius[z] / m_dMirrorRadius;
            if (auto d = PreciseZoneDifference(m_image, m_precise.mirror.dCenterX,
                                               m_precise.mirror.dCenterY, rho))
                out = *d;
        }
        m_refine.diff.push_back(out);
    }
    m_refine.roc.push_back(roc);
    m_knife = SKnifeRegulation{};
    ++m_refine.nNext;
    if (m_refine.nNext < m_refine.targets.size()) {
        m_bRocMovePending = true;
        m_nPauseLeft = m_nPause;
        return;
    }
    // Another round where this one left zones wanting (a null followed further), while the
    // budget lasts.
    m_refine.bActive = false;
    if (PlanRefinementRound()) return;
    FinishTest();
}

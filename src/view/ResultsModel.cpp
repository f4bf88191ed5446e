/*
 * Fills the results model from a document or from outside readings, reduces them with the user's
 * settings and holds a wavefront against the outcome. Both loading routes clear the old state,
 * keep the readings as they came in m_readings, build one row per zone and end in Reduce. Reduce
 * works on a copy, m_input, with the settings laid over it, so it can run again after a change of
 * settings without the document. Compare follows each reduction and judges the wavefront by
 * m_result and m_input, which must therefore belong together.
 */
#include "view/ResultsModel.h"

#include <algorithm>
#include <cmath>

#include "doc/LumetryDoc.h"
#include "reduce/DocReadings.h"
#include "reduce/HalfReadings.h"
#include "reduce/ZonalReduction.h"

// The readings must not be a reference to this model's own Input(), because Clear resets that
// before they are copied. The step figures stay at the zeros Clear gives them, as outside readings
// have no steps.
void CResultsModel::LoadReadings(const SReductionInput& readings, const std::string& title) {
    Clear(std::string());
    m_bReadings = true;
    m_readings = readings;
    m_test.strTitle = title;
    m_test.bSaved = true;
    m_test.dDiameter = readings.dDiameter;
    m_test.dObstruction = readings.dObstruction;
    m_test.nZones = static_cast<int>(readings.zones.size());
    m_test.bMovingSource = readings.eKind != EReadingKind::kFixedSourceKnife;
    m_test.bOutside = true;
    m_test.eKind = readings.eKind;
    for (const SZoneReading& z : readings.zones) {
        SResultsZone row;
        row.dRadius = z.dRadius;
        row.bHasNull = z.bHasNull;
        if (z.bHasNull) {
            row.precise = z.dReading;
            row.dPreciseSigma = z.dSigma;
        }
        m_zones.push_back(row);
    }
    Reduce(kFullDraws);
}

// Comparing at once saves a new reduction when only the wavefront changes. An empty optional
// removes the wavefront.
void CResultsModel::SetWavefront(std::optional<SResultsWavefront> wavefront) {
    m_wavefront = std::move(wavefront);
    Compare();
}

// The chain stops at the first step that fails and puts its reason in strProblem. The profile and
// comparison may then still hold earlier values, so look at strProblem before using them.
void CResultsModel::Compare() {
    if (!m_wavefront) return;
    m_wavefront->strProblem.clear();
    std::string error;
    if (!Reduced()) {
        m_wavefront->strProblem = "there is no reduced surface to compare it with";
    } else if (!RadialProfileOfMap(m_wavefront->map, m_input.dTargetConic, 64, &m_wavefront->profile, &error,
                                   m_wavefront->conic)) {
        m_wavefront->strProblem = error;
    } else if (!CompareWithReduction(m_result, m_input.dDiameter, m_input.dWavelengthNm, m_wavefront->profile,
                                     &m_wavefront->comparison, &error)) {
        m_wavefront->strProblem = error;
    }
}

// Settings, unit, wavefront, mirror name and note are left alone, so they carry over to the next
// test loaded.
void CResultsModel::Clear(const std::string& reason) {
    m_bReadings = false;
    m_strNoReadings = reason;
    m_test = SResultsTest();
    m_zones.clear();
    m_readings = SReductionInput();
    m_input = SReductionInput();
    m_result = SReductionResult();
    m_nDraws = 0;
    m_extras = SVerdictExtras{};
}

void CResultsModel::Load(const CLumetryDoc& doc) {
    if (doc.m_bTestRunning) {
        Clear("A test is running: its results appear here when it has completed.");
        return;
    }
    if (!doc.m_bResults) {
        Clear("The document holds no results: run a test (Sequence > Start Test) or load a test "
              "data file that holds one.");
        return;
    }
    // Read into a local first, since Clear below resets m_readings; they are moved in afterwards.
    SReductionInput readings;
    std::string error;
    if (!ReadingsFromDocument(doc, &readings, &error)) {
        Clear("The results cannot be reduced: " + error + ".");
        return;
    }
    Clear(std::string());
    m_bReadings = true;
    m_readings = std::move(readings);

    const int zones = std::clamp(doc.m_nZones, 0, kMaxZones);
    m_test.strTitle = doc.GetTitle();
    m_test.bSaved = !doc.m_strPathName.empty();
    m_test.dDiameter = 2 * doc.m_dMirrorRadius;
    m_test.dObstruction = 2 * doc.m_dObstructionRadius;
    m_test.nZones = zones;
    m_test.nSteps = doc.m_nRocSteps;
    m_test.dIncrement = doc.m_dRocIncrement;
    // The first ROC is read only if steps were counted and the array exists; otherwise it is 0.
    m_test.dFirstRoc = doc.m_nRocSteps > 0 && doc.m_pRocAtStep ? doc.m_pRocAtStep[0] : 0.0;
    m_test.bMovingSource = doc.m_bMovingSource;
    m_test.bPrecise = doc.m_precise.bResults;

    for (int z = 0; z < zones && static_cast<size_t>(z) < m_readings.zones.size(); ++z) {
        const size_t i = static_cast<size_t>(z);
        SResultsZone row;
        row.dRadius = m_readings.zones[i].dRadius;
        row.bHasNull = m_readings.zones[i].bHasNull;
        // Without a sign change the classic rule fills in the first step's ROC: no reading.
        if (doc.ClassicZoneCrossed(z)) row.classic = doc.m_dZoneRoc[i];
        if (doc.m_precise.bResults) {
            const SPreciseZone& p = doc.m_precise.zones[i];
            row.nPreciseFlags = p.nFlags;
            // Without a precise null the row keeps its flags but gets no precise value.
            if (p.HasNull()) {
                row.precise = p.dRoc;
                row.dPreciseSigma = p.dSigma;
            }
        }
        m_zones.push_back(row);
    }
    // The halves' surfaces apart: where they differ most goes into the verdict.
    SReductionInput like = m_readings;
    // Only the difference between the halves is wanted here, so no Monte Carlo draws are spent on
    // it.
    like.nMonteCarlo = 0;
    const SHalvesResult halves = ReduceHalves(doc, like);
    m_extras = SVerdictExtras{};
    if (halves.bOk) {
        m_extras.bHalves = true;
        m_extras.dHalvesNm = halves.dLargestNm;
        m_extras.dHalvesAtMm = halves.dLargestAt;
    }
    Reduce(kFullDraws);
}

void CResultsModel::Reduce(int draws) {
    m_nDraws = draws;
    if (!m_bReadings) return;
    // Starting afresh from m_readings keeps earlier settings from lingering: after a typed ROC of
    // 2400 is set back to 0, the roc that came with the readings applies again.
    m_input = m_readings;
    m_input.dWavelengthNm = m_settings.dWavelengthNm;
    m_input.dTargetConic = m_settings.dTargetConic;
    if (m_settings.dRoc > 0) m_input.roc = m_settings.dRoc;
    m_input.bAcceptPartial = m_settings.bAcceptPartial;
    m_input.nMonteCarlo = std::max(draws, 0);
    m_result = ReduceZones(m_input);
    Compare();
}

std::string CResultsModel::Problem() const {
    if (!m_bReadings) return m_strNoReadings;
    if (m_result.bOk) return {};
    std::string why = m_result.strError;
    // Readings taken from a ROC position of 0 are not distances from the mirror: a radius of
    // curvature typed into the window is the remedy.
    if (RocNeeded()) why += "; enter the mirror's radius of curvature (ROC) above";
    return "No figures for this mirror: " + why + ".";
}

std::vector<int> CResultsModel::ZonesWithoutNull() const {
    std::vector<int> out;
    for (size_t z = 0; z < m_zones.size(); ++z)
        if (!m_zones[z].bHasNull) out.push_back(static_cast<int>(z));
    return out;
}

// With a diameter of 200 mm, a reading of 12.5 is not above 200 and asks for a ROC, while 2400
// passes as a distance from the mirror. One such zone is enough, and zones without a null don't
// count.
bool CResultsModel::RocNeeded() const {
    if (!m_bReadings || m_settings.dRoc > 0) return false;
    // The reduction's own rule: readings beyond the mirror's diameter are distances from it.
    for (const SZoneReading& z : m_readings.zones)
        if (z.bHasNull && !(z.dReading > m_readings.dDiameter)) return true;
    return false;
}

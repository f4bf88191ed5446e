// What the results window shows of a test: the readings as the reduction takes them, the
// classic and precise readings beside them, the settings the verdict depends on, and the
// reduction made with them. It holds copies, so it stays whole whatever the document does next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/LengthUnit.h"
#include "formats/WavefrontCompare.h"
#include "reduce/ReductionInput.h"
#include "reduce/ReductionResult.h"
#include "reduce/VerdictSentence.h"

class CLumetryDoc;

struct SResultsSettings {
    double dWavelengthNm = 550.0;
    double dTargetConic = -1.0;
    // mm, the radius of curvature for readings that are not distances from the mirror; 0 takes
    // it from the readings.
    double dRoc = 0.0;
    // The user accepts the reduction over the zones with a null as the verdict.
    bool bAcceptPartial = false;
    bool operator==(const SResultsSettings&) const = default;
};

// One zone as the test read it.
struct SResultsZone {
    double dRadius = 0.0;            // mm, where the reduction takes the zone's reading
    std::optional<double> classic;   // mm; none when the classic scan found no sign change
    std::optional<double> precise;   // mm; none without a precise null (or precise readings)
    double dPreciseSigma = 0.0;      // mm, standard error of the precise reading
    uint32_t nPreciseFlags = 0;      // the precise reading's flags (PreciseReadings.h)
    bool bHasNull = false;           // the reading the reduction takes has a null
};

// The mirror and the test, for the window's heading and the report.
struct SResultsTest {
    std::string strTitle;         // the document's file name, or its name without one
    bool bSaved = false;          // the document has a file (strTitle is its name)
    double dDiameter = 0.0;       // mm
    double dObstruction = 0.0;    // mm, diameter
    int nZones = 0;
    int nSteps = 0;
    double dIncrement = 0.0;      // mm per ROC step
    double dFirstRoc = 0.0;       // mm, the first step's recorded ROC
    bool bMovingSource = true;
    bool bPrecise = false;        // the reduction takes the precise readings
    // The readings were typed or read from another program's file, not taken by a test here:
    // no steps, and the kind of reading below.
    bool bOutside = false;
    EReadingKind eKind = EReadingKind::kNormalIntercept;
};

// An interferometer's wavefront held against the reduction.
struct SResultsWavefront {
    std::string strName;       // its file name
    SWavefrontMap map;
    std::optional<double> conic;  // the conic the file says it is (or is to be) nulled against
    SRadialProfile profile;    // reduced to its profile, nulled, piston to defocus removed
    // The comparison with the last reduction; valid when strProblem is empty.
    SWavefrontComparison comparison;
    std::string strProblem;
};

class CResultsModel {
public:
    // Monte Carlo draws for the σ figures: all of them once a setting has settled, a few while
    // it is being changed, so that the figures follow the setting at once.
    static constexpr int kFullDraws = 500;
    static constexpr int kQuickDraws = 50;

    // Takes the document's results and reduces them with the settings (kFullDraws); a document
    // without results leaves the model with the reason instead.
    void Load(const CLumetryDoc& doc);
    // Readings from outside a test (typed by hand, read from another program's file), under
    // the title given; reduced with the settings. The readings' own target conic and
    // wavelength give way to the settings'.
    void LoadReadings(const SReductionInput& readings, const std::string& title);
    // No readings, for the reason given ("A test is running ...").
    void Clear(const std::string& reason);
    // An interferometer's wavefront to compare every reduction with; nothing drops it.
    void SetWavefront(std::optional<SResultsWavefront> wavefront);
    const std::optional<SResultsWavefront>& Wavefront() const { return m_wavefront; }
    // The unit lengths are shown in; the model's own figures stay in mm.
    void SetUnit(ELengthUnit unit) { m_eUnit = unit; }
    ELengthUnit Unit() const { return m_eUnit; }

    void SetSettings(const SResultsSettings& settings) { m_settings = settings; }
    const SResultsSettings& Settings() const { return m_settings; }
    // Reduces the readings with the settings and this many Monte Carlo draws.
    void Reduce(int draws);
    int Draws() const { return m_nDraws; }

    bool HasReadings() const { return m_bReadings; }
    // Why there are no readings, or why they could not be reduced; empty when they were.
    std::string Problem() const;
    bool Reduced() const { return m_bReadings && m_result.bOk; }

    const SResultsTest& Test() const { return m_test; }
    // The mirror the test belongs to and the test's note in its notebook, for the report;
    // empty when it belongs to none. Kept while the same test is loaded again.
    void SetMirror(std::string name, std::string note) {
        m_strMirror = std::move(name);
        m_strTestNote = std::move(note);
    }
    const std::string& MirrorName() const { return m_strMirror; }
    const std::string& TestNote() const { return m_strTestNote; }
    // What the verdict adds from beyond the reduction: the two halves of the zones.
    const SVerdictExtras& VerdictExtras() const { return m_extras; }
    const std::vector<SResultsZone>& Zones() const { return m_zones; }
    // The input of the last reduction, settings applied, and what it found.
    const SReductionInput& Input() const { return m_input; }
    const SReductionResult& Result() const { return m_result; }
    // The readings are not distances from the mirror and no radius of curvature is set.
    bool RocNeeded() const;
    // The zones without a null in the readings the reduction takes.
    std::vector<int> ZonesWithoutNull() const;

private:
    SResultsSettings m_settings;
    bool m_bReadings = false;
    std::string m_strNoReadings = "There are no results yet.";
    SResultsTest m_test;
    std::vector<SResultsZone> m_zones;
    SReductionInput m_readings;  // as the document gave them
    SReductionInput m_input;
    SReductionResult m_result;
    int m_nDraws = 0;
    std::optional<SResultsWavefront> m_wavefront;
    ELengthUnit m_eUnit = ELengthUnit::kMillimetre;
    void Compare();
    std::string m_strMirror, m_strTestNote;
    SVerdictExtras m_extras;
};

/*
 * Turns the stored content of mirror tests into reduced results, then compares or combines them. A
 * test's bytes are loaded and checked, parsed into a document, turned into readings, given the
 * mirror's settings and reduced, first as a whole and then by halves. The readings are kept beside
 * the result because averaging starts again from them, while the difference of two tests needs
 * only their results. A failure is returned as text for the user, so one unreadable test does not
 * stop the rest of a notebook.
 */
#include "MirrorReduction.h"

#include <algorithm>
#include <cmath>

#include "doc/LumetryDoc.h"
#include "reduce/DocReadings.h"
#include "reduce/ZonalReduction.h"

namespace {

// The test's document, from its content; false with the reason.
bool LoadDocument(const std::vector<uint8_t>& lum, CLumetryDoc* doc, std::string* error) {
    std::string e;
    if (!doc->SerializeFromBytes(lum, &e)) {
        *error = "its test data cannot be read: " + e;
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> CheckTestOfMirror(const SMirrorInfo& mirror, const std::vector<uint8_t>& lum) {
    CDocHost host;  // reading asks nothing of its host
    CLumetryDoc doc(host);
    std::string error;
    if (!LoadDocument(lum, &doc, &error)) return error;
    SReductionInput in;
    if (!ReadingsFromDocument(doc, &in, &error)) return error;
    // A difference of exactly 0.5 mm still passes: for a 200 mm mirror, 200.5 is accepted and
    // 200.6 refused. ReduceMirrorTest applies the same limit, so the two must change together.
    if (std::abs(in.dDiameter - mirror.dDiameter) > 0.5)
        return "it is a test of a mirror of " + std::to_string(in.dDiameter) + " mm, not of this " +
               std::to_string(mirror.dDiameter) + " mm mirror";
    return std::nullopt;
}

STestReduction ReduceMirrorTest(const SMirrorInfo& mirror, const SMirrorTest& test,
                                const std::string& mirrorDir, const SMirrorReduceOptions& options) {
    STestReduction r;
    r.nId = test.nId;
    r.dOrientationDeg = test.dOrientationDeg;
    r.strDate = test.strDate;
    STestContent content = LoadTestContent(test, mirrorDir);
    // Kept on failure too, so a caller can tell a missing file from a changed one without reading
    // the text.
    r.eContent = content.eState;
    if (content.eState != EContentState::kOk) {
        r.strError = content.strError;
        return r;
    }
    CDocHost host;
    CLumetryDoc doc(host);
    std::string error;
    if (!LoadDocument(content.lum, &doc, &error) || !ReadingsFromDocument(doc, &r.input, &error)) {
        r.strError = "test " + std::to_string(test.nId) + ": " + error;
        return r;
    }
    if (std::abs(r.input.dDiameter - mirror.dDiameter) > 0.5) {
        r.strError = "test " + std::to_string(test.nId) + " is of another mirror (its diameter differs)";
        return r;
    }
    // These must be set before ReduceZones. Conic and wavelength come from the mirror, not the
    // document, so that all its tests are judged against one target and their surfaces can be
    // subtracted.
    r.input.dTargetConic = mirror.dTargetConic;
    r.input.dWavelengthNm = mirror.dWavelengthNm;
    r.input.nMonteCarlo = options.nMonteCarlo;
    r.input.nSeed = options.nSeed;
    r.input.nProfileSamples = options.nProfileSamples;
    r.result = ReduceZones(r.input);
    // Readings that are no distances from the mirror take the mirror's nominal radius.
    if (!r.result.bOk && !r.input.roc) {
        // Written into r.input itself, so that AverageTests later passes on the radius this
        // reduction used. When the input already had a radius, the first failure stands.
        r.input.roc = mirror.dRoc;
        r.result = ReduceZones(r.input);
    }
    r.bOk = r.result.bOk;
    if (!r.bOk) r.strError = "test " + std::to_string(test.nId) + ": " + r.result.strError;
    if (r.bOk) {
        SReductionInput like = r.input;
        // A radius found from the readings is left out again, so neither half is tied to the whole
        // test's value; otherwise both halves keep the radius used above.
        if (r.result.summary.bRocMeasured) like.roc = std::nullopt;
        like.nMonteCarlo = 0;  // the halves' figures are compared, their sigma not shown
        // When the halves cannot be reduced, the reason stays in r.halves and r.bOk remains true.
        r.halves = ReduceHalves(doc, like);
    }
    return r;
}

std::vector<STestReduction> ReduceMirrorTests(const SMirrorNotebook& notebook, const std::string& mirrorDir,
                                              const SMirrorReduceOptions& options) {
    std::vector<STestReduction> out;
    // Failed tests keep their place, so out[i] belongs to notebook.tests[i].
    for (const SMirrorTest& t : notebook.tests) out.push_back(ReduceMirrorTest(notebook.mirror, t, mirrorDir, options));
    return out;
}

SProfileDifference DifferenceOfTests(const SReductionResult& earlier, const SReductionResult& later) {
    SProfileDifference d;
    const auto& a = earlier.profile;
    const auto& b = later.profile;
    if (b.empty()) return d;
    // Only between the zones both tests read: past a test's innermost or outermost zone with a
    // null its surface is the profile continued, not measured, and what changed there is not
    // known.
    double lo = -INFINITY, hi = INFINITY;
    // Intersects the two measured ranges: nulls from 20 to 90 mm and from 30 to 100 mm leave 30 to
    // 90 mm. A test without a null leaves inner at +infinity and outer at -infinity, so every
    // sample below is skipped.
    for (const SReductionResult* r : {&earlier, &later}) {
        double inner = INFINITY, outer = -INFINITY;
        for (const SZoneResult& z : r->zones) {
            if (!z.bHasNull) continue;
            inner = std::min(inner, z.dRadius);
            outer = std::max(outer, z.dRadius);
        }
        lo = std::max(lo, inner);
        hi = std::min(hi, outer);
    }
    // Moves forward only, which relies on both profiles being sorted by ascending radius.
    size_t j = 0;
    for (const SProfileSample& p : a) {
        if (p.dRadius < lo || p.dRadius > hi) continue;
        // The later profile at this radius, linear between its samples; none beyond its ends.
        if (p.dRadius < b.front().dRadius - 1e-9 || p.dRadius > b.back().dRadius + 1e-9) continue;
        while (j + 1 < b.size() && b[j + 1].dRadius < p.dRadius) ++j;
        double nm = b[j].dSurfaceNm;
        // With later samples of 4 nm at 10 mm and 8 nm at 12 mm, radius 11 mm gives t = 0.5 and 6
        // nm; an earlier 5 nm there yields +1 nm. At the last sample, or between two of equal
        // radius, nm stays as it is, which avoids a division by zero.
        if (j + 1 < b.size() && b[j + 1].dRadius > b[j].dRadius) {
            const double t = std::clamp((p.dRadius - b[j].dRadius) / (b[j + 1].dRadius - b[j].dRadius), 0.0, 1.0);
            nm += t * (b[j + 1].dSurfaceNm - b[j].dSurfaceNm);
        }
        d.radius.push_back(p.dRadius);
        d.nm.push_back(nm - p.dSurfaceNm);
    }
    return d;
}

bool SameOrientation(double a, double b) {
    // The remainder lies between -180 and 180, so 359.8 and 0.1 degrees differ by -0.3 and match,
    // while 0 and 180 do not.
    const double d = std::remainder(a - b, 360.0);
    return std::abs(d) <= 0.5;
}

STestAverage AverageTests(const std::vector<const STestReduction*>& tests, const SMirrorReduceOptions& options) {
    STestAverage out;
    if (tests.size() < 2) {
        out.strError = "averaging needs at least two tests";
        return out;
    }
    std::vector<SReductionInput> runs;
    for (const STestReduction* t : tests) {
        if (!t->bOk) {
            out.strError = "test " + std::to_string(t->nId) + " cannot be reduced: " + t->strError;
            return out;
        }
        // Turned tests differ by the astigmatism: they are compared, not averaged.
        if (!SameOrientation(t->dOrientationDeg, tests.front()->dOrientationDeg)) {
            out.strError = "tests " + std::to_string(tests.front()->nId) + " and " + std::to_string(t->nId) +
                           " were made at different orientations; only tests of one orientation are averaged";
            return out;
        }
        out.ids.push_back(t->nId);
        runs.push_back(t->input);
    }
    out.dOrientationDeg = tests.front()->dOrientationDeg;
    out.average = AverageRuns(runs);
    if (!out.average.bOk) {
        out.strError = out.average.strError;
        return out;
    }
    // A copy takes the Monte Carlo settings, so out.average stays as AverageRuns returned it.
    SRunAverage draws = out.average;
    draws.input.nMonteCarlo = options.nMonteCarlo;
    draws.input.nSeed = options.nSeed;
    out.result = ReduceAveragedRuns(draws);
    out.bOk = out.result.bOk;
    if (!out.bOk) out.strError = out.result.strError;
    return out;
}

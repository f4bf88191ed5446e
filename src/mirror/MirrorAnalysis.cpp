/*
 * Turns a notebook into the results shown for its mirror, then words them as a verdict. The
 * reduced tests pass one filter; those that remain feed both the averaged profile and the
 * astigmatism fit, and the surface model is built last from these two. The verdict takes the last
 * id that passed the filter and looks its reduction up again.
 */
#include "MirrorAnalysis.h"

#include <cmath>

#include "reduce/VerdictSentence.h"

SMirrorAnalysis AnalyseMirror(const SMirrorNotebook& notebook, const std::string& mirrorDir,
                              const SMirrorReduceOptions& options) {
    SMirrorAnalysis a;
    a.tests = ReduceMirrorTests(notebook, mirrorDir, options);
    std::vector<SOrientedRoc> radii;
    for (size_t i = 0; i < a.tests.size(); ++i) {
        const STestReduction& t = a.tests[i];
        // The index i serves both lists, so ReduceMirrorTests must give one entry per notebook
        // test, in the same order.
        if (notebook.tests[i].bExcluded || !t.bOk || !t.result.summary.bRocMeasured) continue;
        a.used.push_back(t.nId);
        const SReductionResult& r = t.result;
        // A sigma of 0 means unknown; one such test makes the fit weigh all tests alike.
        radii.push_back({t.dOrientationDeg, r.summary.dRoc, r.sigma.bValid ? r.sigma.dRoc : 0.0});
        if (a.symmetric.empty()) {
            a.symmetric = r.profile;
            for (SProfileSample& p : a.symmetric) p.dSurfaceNm = p.dWavefrontWaves = 0;
        }
        // A profile of another length cannot be added sample by sample; its radius still counts in
        // the fit.
        if (r.profile.size() != a.symmetric.size()) continue;
        for (size_t k = 0; k < r.profile.size(); ++k) {
            a.symmetric[k].dSurfaceNm += r.profile[k].dSurfaceNm;
            a.symmetric[k].dWavefrontWaves += r.profile[k].dWavefrontWaves;
        }
    }
    if (!a.used.empty()) {
        // With used tests of 50, 50 and 40 samples the sums hold two profiles, so the divisor is
        // 2, not 3.
        size_t counted = 0;
        for (int id : a.used)
            if (const STestReduction* t = FindReduction(a, id); t && t->result.profile.size() == a.symmetric.size())
                ++counted;
        for (SProfileSample& p : a.symmetric) {
            p.dSurfaceNm /= static_cast<double>(counted);
            p.dWavefrontWaves /= static_cast<double>(counted);
        }
    }
    a.astigmatism = FitAstigmatism(radii, notebook.mirror.dDiameter, notebook.mirror.dWavelengthNm);
    if (!a.symmetric.empty())
        a.surface = CSurfaceModel(a.symmetric, notebook.mirror.dDiameter, notebook.mirror.dObstruction, &a.astigmatism);
    return a;
}

std::string MirrorVerdict(const SMirrorAnalysis& a) {
    if (a.used.empty()) return {};
    const STestReduction* t = FindReduction(a, a.used.back());
    SVerdictExtras extras;
    if (a.astigmatism.bOk) {
        extras.bAstigmatism = true;
        extras.dAstigmatismWaves = a.astigmatism.dWavefrontPvWaves;
        // With two orientations dAxisDeg stays 0 without meaning an axis, which this flag tells.
        extras.bAstigmatismAxis = a.astigmatism.bAxisDetermined;
        extras.dAstigmatismAxisDeg = a.astigmatism.dAxisDeg;
    }
    if (t->halves.bOk) {
        extras.bHalves = true;
        extras.dHalvesNm = t->halves.dLargestNm;
        extras.dHalvesAtMm = t->halves.dLargestAt;
    }
    return MakeVerdict(t->input, t->result, extras).strSentence;
}

const STestReduction* FindReduction(const SMirrorAnalysis& analysis, int id) {
    for (const STestReduction& t : analysis.tests)
        if (t.nId == id) return &t;
    return nullptr;
}

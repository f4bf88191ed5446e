#include "view/ResultsText.h"

#include <cmath>

#include "doc/PreciseReadings.h"
#include "doc/TextFile.h"
#include "view/ResultsModel.h"

namespace {

constexpr double kMarechalStrehl = 0.8;  // RMS λ/14: the usual bound of a diffraction-limited optic

QString Zones(const std::vector<int>& zones) {
    QStringList names;
    for (int z : zones) names << QString::number(z);
    return names.join(", ");
}

// How many zones lie outside the Millies-Lacroix band, and the first of them.
std::vector<int> ZonesOutsideTheBand(const CResultsModel& model) {
    std::vector<int> out;
    const auto& zones = model.Result().zones;
    for (size_t z = 0; z < zones.size(); ++z)
        if (zones[z].bHasNull && std::abs(zones[z].dCouderRatio) > 1.0) out.push_back(static_cast<int>(z));
    return out;
}

}  // namespace

QString ResultNumber(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("\u2014");
    // The files' spelling, an exponent for a number too large for fixed notation included.
    QString s = QString::fromStdString(FormatFixed(value, decimals));
    if (s.startsWith('-')) {
        // "-0.000" is a zero that lost its sign to rounding.
        bool allZero = true;
        for (QChar c : s.mid(1))
            if (c != '0' && c != '.') allZero = false;
        s = allZero ? s.mid(1) : QStringLiteral("\u2212") + s.mid(1);
    }
    return s;
}

QString ResultSigma(double sigma, int decimals) {
    if (!std::isfinite(sigma) || !(sigma > 0)) return {};
    const double unit = std::pow(10.0, -decimals);
    // A σ that rounds to zero is still there: it is smaller than the last decimal.
    if (sigma < unit / 2) return QStringLiteral("\u00b1 < ") + ResultNumber(unit, decimals);
    return QStringLiteral("\u00b1 ") + ResultNumber(sigma, decimals);
}

QString ResultWithSigma(double value, double sigma, int decimals) {
    QString s = ResultNumber(value, decimals);
    const QString pm = ResultSigma(sigma, decimals);
    if (std::isfinite(value) && !pm.isEmpty()) s += ' ' + pm;
    return s;
}

int ResultDecimals(double value, int usual, int most) {
    int d = usual;
    while (d < most && std::isfinite(value) && std::abs(value) < 10 * std::pow(10.0, -d)) ++d;
    return d;
}

std::vector<SResultFigure> ResultFigures(const CResultsModel& model) {
    std::vector<SResultFigure> out;
    if (!model.Reduced()) return out;
    const SReductionResult& r = model.Result();
    const SReductionSummary& s = r.summary;
    const SReductionSigma& g = r.sigma;
    const double lambda = model.Input().dWavelengthNm;
    const QString draws = QString("by Monte Carlo over the readings' standard errors (%1 draws)").arg(g.nDraws);

    SResultFigure roc{"Best-fit ROC", ResultNumber(s.dRoc, 3) + " mm", {}, {}, EFigureTone::kPlain};
    if (s.bRocMeasured) {
        roc.strDetail = "f/" + ResultNumber(s.dRoc / (2 * model.Input().dDiameter), 2);
        if (g.bValid) roc.strDetail = ResultSigma(g.dRoc, 3) + " mm, " + roc.strDetail;
        roc.strTip = "The radius of curvature of the best-fit target conic, from the readings.";
    } else {
        roc.strDetail = "as entered";
        roc.strTip = "The readings are not distances from the mirror: the radius entered is the "
                     "one the figures were computed with.";
    }
    out.push_back(roc);

    SResultFigure conic{"Conic", ResultWithSigma(s.dConic, s.dConicSigma, ResultDecimals(s.dConicSigma, 3, 4)),
                        "target " + ResultNumber(model.Input().dTargetConic, 3), {}, EFigureTone::kPlain};
    conic.strTip = "The best-fit conic constant (sphere 0, paraboloid \u22121); its \u03c3 " +
                   (s.bConicSigmaFromReadings ? draws : QString("from the fit's residuals")) + ".";
    out.push_back(conic);

    auto wavefront = [&](const char* caption, double waves, double sigma, double p95, double nm) {
        const int d = ResultDecimals(waves, 3, 4);
        SResultFigure f{caption, ResultNumber(waves, d) + QStringLiteral(" \u03bb"), {}, {}, EFigureTone::kPlain};
        f.strDetail = "surface " + ResultNumber(nm, 1) + " nm";
        if (g.bValid) f.strDetail = ResultSigma(sigma, d) + ", " + f.strDetail;
        f.strTip = QString("Of the wavefront against the best-fit target conic, in waves of %1 nm; "
                           "the surface error is half the wavefront's.")
                       .arg(ResultNumber(lambda, 1));
        if (g.bValid)
            f.strTip += QString(" \u03c3 %1; 95 % of the draws at most %2 \u03bb.")
                            .arg(draws, ResultNumber(p95, d));
        return f;
    };
    out.push_back(wavefront("P-V wavefront", s.dPvWaves, g.dPvWaves, g.dPv95Waves, s.dPvNm));
    out.push_back(wavefront("RMS wavefront", s.dRmsWaves, g.dRmsWaves, g.dRms95Waves, s.dRmsNm));

    SResultFigure strehl{"Strehl", ResultNumber(s.dStrehl, 3), {}, {},
                         s.dStrehl >= kMarechalStrehl ? EFigureTone::kGood : EFigureTone::kBad};
    strehl.strDetail = g.bValid ? ResultSigma(g.dStrehl, 3)
                                : "Mar\u00e9chal " + ResultNumber(s.dStrehlMarechal, 3);
    strehl.strTip = "The peak of the star image against a perfect mirror's, from the wavefront; "
                    "0.80 and above is diffraction-limited (Mar\u00e9chal " +
                    ResultNumber(s.dStrehlMarechal, 3) + ").";
    out.push_back(strehl);

    SResultFigure ml{"Millies-Lacroix", s.bMilliesLacroixPass ? "Pass" : "Fail",
                     "worst zone " + ResultNumber(s.dMaxCouderRatio, 2) + " Airy radii", {},
                     s.bMilliesLacroixPass ? EFigureTone::kGood : EFigureTone::kBad};
    ml.strTip = QString("Every zone's lateral aberration within the Airy radius (%1 mm) passes.")
                    .arg(ResultNumber(s.dAiryRadius, 4));
    out.push_back(ml);
    return out;
}

QString ResultVerdict(const CResultsModel& model) {
    if (!model.Reduced()) return {};
    const SReductionSummary& s = model.Result().summary;
    QStringList parts;
    if (s.dStrehl >= kMarechalStrehl)
        parts << QString("Strehl %1: diffraction-limited (the Mar\u00e9chal bound is 0.80, RMS \u03bb/14).")
                     .arg(ResultNumber(s.dStrehl, 3));
    else
        parts << QString("Strehl %1: short of the Mar\u00e9chal bound of 0.80 (RMS \u03bb/14).")
                     .arg(ResultNumber(s.dStrehl, 3));

    const std::vector<int> outside = ZonesOutsideTheBand(model);
    if (outside.empty())
        parts << QString("Every zone lies within the Millies-Lacroix band (the worst at %1 of the Airy radius).")
                     .arg(ResultNumber(s.dMaxCouderRatio, 2));
    else
        parts << QString("%1 outside the Millies-Lacroix band (the worst at %2 Airy radii).")
                     .arg(outside.size() == 1 ? "Zone " + Zones(outside) + " lies"
                                              : "Zones " + Zones(outside) + " lie",
                          ResultNumber(s.dMaxCouderRatio, 2));

    // Under- or overcorrection only where the conic is told apart from the target.
    const double target = model.Input().dTargetConic;
    const double off = s.dConic - target;
    if (s.dConicSigma > 0 && std::abs(off) > 2 * s.dConicSigma)
        parts << QString("Conic %1: %2 against the target %3.")
                     .arg(ResultWithSigma(s.dConic, s.dConicSigma, 3),
                          off > 0 ? "undercorrected" : "overcorrected", ResultNumber(target, 3));

    const std::vector<int> noNull = model.ZonesWithoutNull();
    if (!noNull.empty())
        parts << QString("%1 no null and %2 left out of the figures.")
                     .arg(noNull.size() == 1 ? "Zone " + Zones(noNull) + " has" : "Zones " + Zones(noNull) + " have",
                          noNull.size() == 1 ? "is" : "are");
    return parts.join(' ');
}

QStringList ResultMirrorLines(const CResultsModel& model) {
    const SResultsTest& t = model.Test();
    QStringList lines;
    lines << QString("Mirror %1 mm, obstruction %2 mm")
                 .arg(ResultNumber(t.dDiameter, 1), ResultNumber(t.dObstruction, 1));
    lines << QString("%1 tester; %2 zones; %3 ROC steps of %4 mm from %5 mm")
                 .arg(t.bMovingSource ? "Moving-source" : "Fixed-source")
                 .arg(t.nZones)
                 .arg(t.nSteps)
                 .arg(ResultNumber(t.dIncrement, 3), ResultNumber(t.dFirstRoc, 3));
    lines << QString("%1 readings; \u03bb %2 nm, target conic %3")
                 .arg(t.bPrecise ? "Precise (sub-pixel)" : "Classic",
                      ResultNumber(model.Settings().dWavelengthNm, 1),
                      ResultNumber(model.Settings().dTargetConic, 3));
    return lines;
}

QString ResultZoneNote(const CResultsModel& model, int zone) {
    const auto& zones = model.Zones();
    if (zone < 0 || zone >= static_cast<int>(zones.size())) return {};
    const SResultsZone& z = zones[static_cast<size_t>(zone)];
    const uint32_t f = z.nPreciseFlags;
    const bool precise = model.Test().bPrecise;
    QStringList notes;
    if (!z.bHasNull) {
        if (!precise) notes << "no null: no sign change in the sweep";
        else if (f & kPreciseOffImage) notes << "no null: the zone reaches past the picture";
        else if (f & kPreciseNullBefore) notes << "no null: it lies before the sweep";
        else if (f & kPreciseNullBeyond) notes << "no null: it lies beyond the sweep";
        else notes << "no null in the sweep";
        return notes.join("; ");
    }
    if (precise && (f & kPreciseFewSteps)) notes << "\u03c3 a bound: two steps";
    if (precise && (f & kPreciseSeveralNulls)) notes << "several sign changes";
    if (precise && (f & kPreciseFlatNull)) notes << "flat null";
    const auto& rows = model.Result().zones;
    if (model.Reduced() && static_cast<size_t>(zone) < rows.size() &&
        std::abs(rows[static_cast<size_t>(zone)].dCouderRatio) > 1.0)
        notes << "outside the band";
    return notes.join("; ");
}

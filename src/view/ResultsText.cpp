/*
 * Turns the numbers of a results model into the strings shown to the user. The small formatters at
 * the top build on one another: ResultNumber spells a number, ResultSigma and ResultWithSigma add
 * its uncertainty, ResultLength converts from mm first. ResultFigures, ResultMirrorLines and
 * ResultZoneNote compose captions, details and notes from them, while ResultVerdict passes on the
 * reduction's own sentence. Nothing is kept between calls, and the model is only read. A model
 * without a reduction gives no figures and an empty verdict, but still has its mirror lines and
 * zone notes.
 */
#include "view/ResultsText.h"

#include <cmath>

#include "doc/PreciseReadings.h"
#include "doc/TextFile.h"
#include "reduce/VerdictSentence.h"
#include "view/ResultsModel.h"

namespace {

constexpr double kMarechalStrehl = 0.8;  // RMS λ/14: the usual bound of a diffraction-limited optic

}  // namespace

QString ResultNumber(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("\u2014");
    // The files' spelling, an exponent for a number too large for fixed notation included.
    QString s = QString::fromStdString(FormatFixed(value, decimals));
    // The sign is settled after rounding, on the text: -0.0004 at three decimals arrives as
    // "-0.000" and leaves as "0.000", while -0.0006 keeps its sign as "−0.001". A digit other than
    // 0 anywhere, an exponent's included, keeps the minus.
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
    // Written as !(sigma > 0), though NaN is already gone by then; zero, negative and infinite
    // values also give an empty string, which callers take as "no σ known".
    if (!std::isfinite(sigma) || !(sigma > 0)) return {};
    // The worth of the last decimal, 0.001 for three decimals. A σ of 0.0004 is below half of it
    // and gives "± < 0.001" instead of a misleading "± 0.000".
    const double unit = std::pow(10.0, -decimals);
    // A σ that rounds to zero is still there: it is smaller than the last decimal.
    if (sigma < unit / 2) return QStringLiteral("\u00b1 < ") + ResultNumber(unit, decimals);
    return QStringLiteral("\u00b1 ") + ResultNumber(sigma, decimals);
}

QString ResultWithSigma(double value, double sigma, int decimals) {
    QString s = ResultNumber(value, decimals);
    const QString pm = ResultSigma(sigma, decimals);
    // A dash for a missing value gets no σ behind it, even if one was passed.
    if (std::isfinite(value) && !pm.isEmpty()) s += ' ' + pm;
    return s;
}

int ResultDecimals(double value, int usual, int most) {
    int d = usual;
    while (d < most && std::isfinite(value) && std::abs(value) < 10 * std::pow(10.0, -d)) ++d;
    return d;
}

QString ResultLength(double mm, int decimals, ELengthUnit unit) {
    return ResultNumber(ToUnit(mm, unit), UnitDecimals(unit, decimals)) + " " + UnitSymbol(unit);
}

std::vector<SResultFigure> ResultFigures(const CResultsModel& model) {
    std::vector<SResultFigure> out;
    if (!model.Reduced()) return out;
    const SReductionResult& r = model.Result();
    const SReductionSummary& s = r.summary;
    const SReductionSigma& g = r.sigma;
    const double lambda = model.Input().dWavelengthNm;
    const QString draws = QString("by Monte Carlo over the readings' standard errors (%1 draws)").arg(g.nDraws);

    const ELengthUnit unit = model.Unit();
    // The detail is assembled from the back: first the focal ratio, then the σ is put in front of
    // it when the Monte Carlo figures are valid.
    SResultFigure roc{"Best-fit ROC", ResultLength(s.dRoc, 3, unit), {}, {}, EFigureTone::kPlain};
    if (s.bRocMeasured) {
        // The focal length is half the radius of curvature, hence the 2: an ROC of 2400 mm on a
        // 200 mm mirror gives f/6.00.
        roc.strDetail = "f/" + ResultNumber(s.dRoc / (2 * model.Input().dDiameter), 2);
        if (g.bValid)
            roc.strDetail = ResultSigma(ToUnit(g.dRoc, unit), UnitDecimals(unit, 3)) + " " + UnitSymbol(unit) + ", " +
                            roc.strDetail;
        roc.strTip = "The radius of curvature of the best-fit target conic, from the readings.";
    } else {
        roc.strDetail = "as entered";
        roc.strTip = "The readings are not distances from the mirror: the radius entered is the "
                     "one the figures were computed with.";
    }
    out.push_back(roc);

    // The σ, not the conic, sets the decimals of both: a σ of 0.02 leaves three, one of 0.004 asks
    // for a fourth.
    SResultFigure conic{"Conic", ResultWithSigma(s.dConic, s.dConicSigma, ResultDecimals(s.dConicSigma, 3, 4)),
                        "target " + ResultNumber(model.Input().dTargetConic, 3), {}, EFigureTone::kPlain};
    if (!VerdictIsFinal(s)) conic.strDetail = "incomplete, " + conic.strDetail;
    conic.strTip = "The best-fit conic constant (sphere 0, paraboloid \u22121); its \u03c3 " +
                   (s.bConicSigmaFromReadings ? draws : QString("from the fit's residuals")) + ".";
    out.push_back(conic);

    // A partial test's figures describe the zones with a null only; until the user accepts
    // them, every figure of the surface says so and none is judged good or bad.
    const bool final = VerdictIsFinal(s);
    const QString partial = final ? QString() : QString("incomplete, ");
    // Shared by the P-V and the RMS figure. The decimals are chosen from the value in waves and
    // then used for its σ and its 95 % bound too, so the three can be compared digit by digit.
    auto wavefront = [&](const char* caption, double waves, double sigma, double p95, double nm) {
        const int d = ResultDecimals(waves, 3, 4);
        SResultFigure f{caption, ResultNumber(waves, d) + QStringLiteral(" \u03bb"), {}, {}, EFigureTone::kPlain};
        f.strDetail = "surface " + ResultNumber(nm, 1) + " nm";
        if (g.bValid) f.strDetail = ResultSigma(sigma, d) + ", " + f.strDetail;
        f.strDetail = partial + f.strDetail;
        f.strTip = QString("Of the wavefront against the best-fit target conic, in waves of %1 nm; "
                           "the surface error is half the wavefront's.")
                       .arg(ResultNumber(lambda, 1));
        // Both texts go into one arg call, so neither is searched for placeholders of the other.
        // The "%" of "95 %" is followed by a space and is left as it stands.
        if (g.bValid)
            f.strTip += QString(" \u03c3 %1, each draw carried between the zones by one of the "
                                "interpolations and end treatments, with the error of sampling the "
                                "surface by the zones; 95 % of the draws at most %2 \u03bb: quote "
                                "that as \"at most\".")
                            .arg(draws, ResultNumber(p95, d));
        return f;
    };
    out.push_back(wavefront("P-V wavefront", s.dPvWaves, g.dPvWaves, g.dPv95Waves, s.dPvNm));
    out.push_back(wavefront("RMS wavefront", s.dRmsWaves, g.dRmsWaves, g.dRms95Waves, s.dRmsNm));

    // The tone follows the unrounded ratio, with 0.8 itself counting as good; an incomplete test
    // gets no tone.
    SResultFigure strehl{"Strehl", ResultNumber(s.dStrehl, 3), {}, {},
                         !final ? EFigureTone::kPlain
                         : s.dStrehl >= kMarechalStrehl ? EFigureTone::kGood
                                                         : EFigureTone::kBad};
    strehl.strDetail = g.bValid ? ResultSigma(g.dStrehl, 3)
                                : "Mar\u00e9chal " + ResultNumber(s.dStrehlMarechal, 3);
    // Replaces the σ or the Maréchal value, where the other figures put the word in front of their
    // detail.
    if (!final) strehl.strDetail = "incomplete";
    strehl.strTip = "The peak of the star image against a perfect mirror's, from the wavefront; "
                    "0.80 and above is diffraction-limited (Mar\u00e9chal " +
                    ResultNumber(s.dStrehlMarechal, 3) + ").";
    out.push_back(strehl);

    SResultFigure ml{"Millies-Lacroix", s.bMilliesLacroixPass ? "Pass" : "Fail",
                     "worst zone " + ResultNumber(s.dMaxCouderRatio, 2) + " Airy radii", {},
                     s.bMilliesLacroixPass ? EFigureTone::kGood : EFigureTone::kBad};
    // Overrides the Pass or Fail set above, so that zones which were never measured cannot end up
    // in a green Pass. Once the user accepts the partial test, VerdictIsFinal is expected to hold
    // and the verdict stands.
    if (!final) {
        ml.strValue = "Incomplete";
        ml.strDetail = QString("%1 zones without a null").arg(s.zonesWithoutNull.size());
        ml.eTone = EFigureTone::kPlain;
    } else if (s.bMilliesLacroixPass && !s.bMilliesLacroixStrict) {
        ml.strDetail += ", within 2\u03c3";
    }
    ml.strTip = QString("Every zone's lateral aberration within the Airy radius (%1 mm) passes.")
                    .arg(ResultNumber(s.dAiryRadius, 4));
    out.push_back(ml);
    return out;
}

QString ResultVerdict(const CResultsModel& model) {
    if (!model.Reduced()) return {};
    // One wording for the window, the report and zonalyze-cli reduce: the reduction's own.
    return QString::fromStdString(MakeVerdict(model.Input(), model.Result(), model.VerdictExtras()).strSentence);
}

QStringList ResultMirrorLines(const CResultsModel& model) {
    const SResultsTest& t = model.Test();
    QStringList lines;
    // The note from before the test is shown only beside a mirror's name; without a name both are
    // left out. One arg call with both texts keeps a "%2" inside a name from being filled in.
    if (!model.MirrorName().empty())
        lines << QString("Mirror \u201c%1\u201d%2")
                     .arg(QString::fromStdString(model.MirrorName()),
                          model.TestNote().empty() ? QString()
                                                   : "; before the test: " + QString::fromStdString(model.TestNote()));
    const ELengthUnit unit = model.Unit();
    lines << QString("Mirror %1, obstruction %2")
                 .arg(ResultLength(t.dDiameter, 1, unit), ResultLength(t.dObstruction, 1, unit));
    // Readings from outside have no sweep of the tester to describe, so the kind of reading takes
    // the place of the steps. A kind that is neither of the two fixed-source ones is worded as
    // normal-intercept.
    if (t.bOutside) {
        const char* kind = t.eKind == EReadingKind::kFixedSourceKnife ? "fixed-source knife readings"
                           : t.eKind == EReadingKind::kFixedSourceMidpoint
                               ? "fixed-source midpoint readings"
                               : "normal-intercept (moving-source) readings";
        lines << QString("%1 zones, %2").arg(t.nZones).arg(kind);
    } else {
        lines << QString("%1 tester; %2 zones; %3 ROC steps of %4 from %5")
                     .arg(t.bMovingSource ? "Moving-source" : "Fixed-source")
                     .arg(t.nZones)
                     .arg(t.nSteps)
                     .arg(ResultLength(t.dIncrement, 3, unit), ResultLength(t.dFirstRoc, 3, unit));
    }
    lines << QString("%1 readings; \u03bb %2 nm, target conic %3")
                 .arg(t.bOutside ? "Outside" : t.bPrecise ? "Precise (sub-pixel)" : "Classic",
                      ResultNumber(model.Settings().dWavelengthNm, 1),
                      ResultNumber(model.Settings().dTargetConic, 3));
    return lines;
}

// The window's table shows this text in its last column. A zone index outside the model gives an
// empty note.
QString ResultZoneNote(const CResultsModel& model, int zone) {
    const auto& zones = model.Zones();
    if (zone < 0 || zone >= static_cast<int>(zones.size())) return {};
    const SResultsZone& z = zones[static_cast<size_t>(zone)];
    const uint32_t f = z.nPreciseFlags;
    const bool precise = model.Test().bPrecise;
    QStringList notes;
    // One reason is enough here, the first that applies: a zone off the image is reported as that
    // even if a null-before flag is set as well. The return skips the notes below, which qualify a
    // reading this zone does not have.
    if (!z.bHasNull) {
        if (!precise) notes << "no null: no sign change in the sweep";
        else if (f & kPreciseOffImage) notes << "no null: the zone reaches past the picture";
        else if (f & kPreciseNullBefore) notes << "no null: it lies before the sweep";
        else if (f & kPreciseNullBeyond) notes << "no null: it lies beyond the sweep";
        else notes << "no null in the sweep";
        return notes.join("; ");
    }
    // From here the notes add up, joined by semicolons. The flags belong to the precise reading,
    // so a classic test does not show them even if some are set.
    if (precise && (f & kPreciseFewSteps)) notes << "\u03c3 a bound: two steps";
    if (precise && (f & kPreciseSeveralNulls)) notes << "several sign changes";
    if (precise && (f & kPreciseFlatNull)) notes << "flat null";
    if (precise && (f & kPreciseRefined)) notes << "refined";
    if (precise && (f & kPreciseBeyondPlan)) notes << "beyond the plan";
    if (precise && (f & kPreciseUncertain)) notes << "\u03c3 above 0.005 mm";
    // The same limit that turns the Couder cell red in the table: 1.0 is still inside, and a NaN
    // ratio adds no note.
    const auto& rows = model.Result().zones;
    if (model.Reduced() && static_cast<size_t>(zone) < rows.size() &&
        std::abs(rows[static_cast<size_t>(zone)].dCouderRatio) > 1.0)
        notes << "outside the band";
    return notes.join("; ");
}

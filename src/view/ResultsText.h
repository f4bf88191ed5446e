// The words and numbers of the results, one wording for the window and the report: the
// figures of the verdict, the verdict in a sentence or two, the mirror and the test.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "formats/LengthUnit.h"

class CResultsModel;

// A number with a fixed count of decimals, a true minus sign, no sign on a value that rounds
// to zero, and a dash for a value that is not a number (nothing was measured).
QString ResultNumber(double value, int decimals);
// A length of mm in the unit with its symbol ("2400.000 mm", "94.4882 in"), the decimals given
// for mm and as many more as the same fineness needs in inches.
QString ResultLength(double mm, int decimals, ELengthUnit unit);
// "2400.0512 ± 0.0011"; the ± part left out when sigma is not a positive number, and
// "± < 0.0001" for one too small to show at these decimals.
QString ResultWithSigma(double value, double sigma, int decimals);
// "± 0.004", "± < 0.001"; empty when sigma is not a positive number.
QString ResultSigma(double sigma, int decimals);
// The decimals of a figure: its usual count, or more (up to most) while it is below one unit
// of its last decimal's tenfold (0.0008 λ is shown as such, not as 0.001).
int ResultDecimals(double value, int usual, int most);

enum class EFigureTone { kPlain, kGood, kBad };

// One figure of the summary: "P-V wavefront" / "0.021 λ" / "surface 5.8 nm".
struct SResultFigure {
    QString strCaption;
    QString strValue;
    QString strDetail;
    QString strTip;  // how it was found, what it means
    EFigureTone eTone = EFigureTone::kPlain;
};

// The summary figures of a reduced model, in the order shown; none when it was not reduced.
std::vector<SResultFigure> ResultFigures(const CResultsModel& model);
// The verdict: the Strehl ratio against the Maréchal bound, the Millies-Lacroix band, the
// zones left out. Empty when there is no reduction.
QString ResultVerdict(const CResultsModel& model);
// The mirror and the test in a few lines: diameter, obstruction, tester, zones, sweep,
// readings, settings.
QStringList ResultMirrorLines(const CResultsModel& model);
// What a zone's note says: why it has no null, or what to know about its reading.
QString ResultZoneNote(const CResultsModel& model, int zone);

// What a running test is doing, for a status display: the ROC step, the phase within it, the
// share done and the ticks a test without knife corrections still needs; the stand's line;
// and the zones' nulls among the rows recorded so far.
#pragma once

#include <optional>
#include <string>

class CLumetryDoc;
class CStageController;

enum class ETestPhase {
    Idle,             // no test runs
    Settling,         // the pause after a ROC move (or before the first sample)
    Sampling,         // averaging the frames of a sample
    Measuring,        // the pause after a sample; the brightness is judged when it ends
    RegulatingKnife,  // knife steps bring the brightness into the band at this ROC position
    Scanned,          // the zones are scanned and the row recorded; the ROC axis moves next
};

struct STestProgress {
    bool bRunning = false;
    ETestPhase phase = ETestPhase::Idle;
    int nStep = 0;        // the ROC step worked on, from 1
    int nSteps = 0;       // ROC steps of the test
    int nRecorded = 0;    // rows recorded
    int nKnifeSteps = 0;  // knife steps at this ROC position
    int nFrame = 0;       // while sampling: the frame awaited, 1 .. nFrames
    int nFrames = 0;      // frames a sample
    // Share of the test done, 0..1. It never goes back while the knife is regulated: the
    // step counts as far as its first brightness check.
    double dFraction = 0.0;
    // Ticks until the test ends if no more knife steps are needed.
    long long nTicksLeft = 0;
};

STestProgress TestProgress(const CLumetryDoc& doc);

// "Step 37 of 100"; empty when no test runs.
std::string TestStepText(const STestProgress& progress);
// "sampling frame 3 of 5", "regulating the knife (2 steps)", ...; empty when no test runs.
std::string TestPhaseText(const STestProgress& progress);

// The user's share of a test worked by hand: the prompts a ROC step asks (a ROC move, a knife
// setting), and those answered so far with the seconds they took.
struct SHandPace {
    int nPromptsPerStep = 0;  // 0: both axes automatic
    int nAnswered = 0;
    double dSeconds = 0.0;
};

// Seconds the test still needs: from its pace so far once a twentieth of it is done, else
// from the ticks left at tickSeconds each and, with axes worked by hand, the steps left at the
// user's own pace once a prompt has been answered. Nothing when no test runs or the inputs are
// no durations.
std::optional<double> EstimateSecondsLeft(const STestProgress& progress, double elapsedSeconds,
                                          double tickSeconds, const SHandPace& hand = {});
// "0:07", "27:45", "1:02:03" (rounded down to whole seconds); "-:--" for no duration.
std::string FormatDuration(double seconds);

// The stand's serial line in a few words, the axes and the count of lines behind it, and
// whether it is in order.
struct SStandStatus {
    std::string text;    // "Stand: /dev/ttyUSB0, last write OK"
    std::string detail;  // "ROC and knife automatic, 132 lines sent"
    bool bOk = true;
};
SStandStatus StandStatus(const CStageController& stage);

// Rows of the raw table that hold recorded values (those of the running or last test).
int RecordedRows(const CLumetryDoc& doc);
// Where zone z's difference changes sign among the recorded rows, by the same straight-line
// interpolation as the zone results; nothing while no pair of rows brackets a null.
std::optional<double> RecordedNull(const CLumetryDoc& doc, int zone);

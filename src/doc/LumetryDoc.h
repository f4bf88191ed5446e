// The one document of a knife-edge test: parameters, acquisition state, the averaged image,
// the measurement arrays, the results and the stage controller; and beside them, in parts of
// their own, the knife regulation, the running test's bookkeeping and the precise readings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiffractionLimit.h"
#include "DocHost.h"
#include "PreciseReadings.h"
#include "imaging/IntensityBitmap.h"
#include "stage/StageController.h"

// Acquisition modes.
constexpr int kModeSampling = 1;
constexpr int kModeOnline = 2;
constexpr int kModeImage = 4;

constexpr int kFramesPerSample = 5;
constexpr int kMaxZones = 40;
constexpr double kKnifeStep = 0.0025;  // mm, 1/400 mm
// Knife steps at one ROC position before the test gives up: one millimetre of knife travel.
constexpr int kMaxKnifeSteps = 400;
constexpr const char* kReportFileName = "zonalyze.txt";
// Step counts beyond this are no test this program made; a file holding one is refused.
constexpr int kMaxRocSteps = 100000;
// The longest .lum file that is read; anything behind it is never looked at.
constexpr size_t kMaxLumFileSize = size_t{64} << 20;

// --- The state the document gathered beside the classic data model, in named parts. The
// classic members of CLumetryDoc are the test as the report and the .lum file's classic part
// hold it; these parts are what the program keeps besides, each about one thing.

// The knife regulation at the current ROC position of a running test: how the knife has been
// stepped to bring the mirror's mean brightness into the band around the target. Begins anew
// at every ROC position.
struct SKnifeRegulation {
    int nSteps = 0;      // knife steps taken at this ROC position (kMaxKnifeSteps at most)
    int nDirection = 0;  // of the last step: +1 brighter, -1 darker, 0 none yet
    int nReversals = 0;  // how often the direction turned
    // The knife position (mm) whose brightness came nearest the target, and its distance from
    // the target in grey levels.
    double dBestPos = 0.0;
    int nBestError = 0;
    // The knife was sent back to dBestPos after the brightness jumped the band both ways: the
    // next evaluation records whatever the brightness.
    bool bSettled = false;
};

// The bookkeeping of the running or last test, beside the raw table it fills.
struct STestBookkeeping {
    // Rows recorded (steps 0 .. nRecordedSteps - 1).
    int nRecordedSteps = 0;
    // Tests started, so a move that returns after a prompt can tell whether the test it
    // belonged to is still the one running.
    int nStarted = 0;
    // Rows recorded with the brightness outside the band, because one knife step carries it
    // across the whole band.
    int nOffBandSteps = 0;
    // A test has been evaluated since the document was last saved or loaded.
    bool bResultsUnsaved = false;
    // A test stopped part way with rows recorded since the document was last saved or loaded:
    // the .lum file keeps them (as a test that did not complete), so they are offered too.
    bool bRowsUnsaved = false;
};

// The precise readings (see PreciseReadings.h): the mirror to a fraction of a pixel, the
// floating-point zone differences of every step sampled on it, and the readings from them.
struct SPreciseState {
    // The mirror disc to a fraction of a pixel, found with the integer frame.
    SSubpixelMirror mirror;
    // Floating-point zone differences of every recorded step, step-major as m_pRawData, in
    // grey levels of one frame; NaN where none was measured (a circle off the picture, a row
    // not recorded, a test loaded from a file).
    std::vector<double> diff;
    // Every row of the running test so far was sampled on the sub-pixel mirror.
    bool bRowsOnMirror = false;
    // `zones` holds the precise readings of the last evaluated test.
    bool bResults = false;
    std::array<SPreciseZone, kMaxZones> zones{};
    // The part of each zone's sigma that the tester's diffraction adds (mm; 0 while the slit is
    // not known), found with the readings.
    std::array<double, kMaxZones> diffraction{};
};

// How the test takes its samples. The classic way, one frame a one-second tick: five frames a
// sample and pauses of m_nPause ticks after a move and after a sample, one tick after a knife
// step. At the camera's rate the tick is one of the camera's frames (the view's timer runs at
// its frame rate): nFrames frames a sample, and after a move of either axis the stand's own
// settling time, counted in frames, before the next frame is taken; nothing waits after a
// sample or before a move.
struct SSamplingPlan {
    bool bCameraRate = false;
    double dFrameRate = 30.0;       // frames a second the camera delivers (ticks a second)
    // Frames a sample at the camera's rate, 1 .. kMaxFrames: a second. In moving air the
    // default mirror then reads no worse than the classic test in a fifth of its stand time,
    // and more frames a sample bought nothing (the README's table of the shorter test).
    int nFrames = 30;
    double dSettleSeconds = 0.5;    // the stand's settling after a move, s, 0 .. 60
    static constexpr int kMaxFrames = 10000;

    int FramesPerSample() const;
    // Ticks of waiting after a ROC move, after a knife step, after a sample, and between a
    // recorded row and the ROC move, given the classic pause of `pause` ticks.
    int AfterRocMove(int pause) const { return bCameraRate ? SettleTicks() : pause; }
    int AfterKnifeStep() const { return bCameraRate ? SettleTicks() : 1; }
    int AfterSample(int pause) const { return bCameraRate ? 0 : pause; }
    int BeforeRocMove(int pause) const { return bCameraRate ? 0 : pause; }
    // The settling time in whole frames, rounded up.
    int SettleTicks() const;
    // Seconds of stand time a tick takes.
    double TickSeconds() const { return bCameraRate ? 1.0 / dFrameRate : 1.0; }
};

// The files this session has written, so that one output never lands on another that holds
// something else: an export on a test data file, a test saved over the report or an export.
struct SSessionFiles {
    std::vector<std::string> testData;  // test data files saved or opened
    std::vector<std::string> texts;     // reports and exports written
};

// A planned sweep (reduce/SweepPlan.h makes one): the ROC stage's move before every step of
// a test whose steps are not all the classic increment apart. It holds for a test of exactly
// moves.size() + 1 steps; for any other step count, and when empty, every move is the classic
// m_dRocIncrement. The raw table records the positions the steps really reached, as always.
struct SPlannedSweep {
    std::vector<double> moves;  // mm, the ROC move before step s + 1
    // The move before step `step` (1 .. steps - 1) of a test of `steps` steps.
    double MoveBefore(int step, int steps, double classic) const {
        if (steps < 2 || moves.size() + 1 != static_cast<size_t>(steps) || step < 1 ||
            static_cast<size_t>(step) > moves.size())
            return classic;
        return moves[static_cast<size_t>(step) - 1];
    }
};

// The refinement after the sweep (DocRefine.cpp, RefinementPlan.h): the test goes back to the
// ROC ranges of the zones the sweep read poorly and records extra rows there, for the precise
// readings only (the classic table holds the sweep, as it always has).
struct SRefinement {
    bool bEnabled = false;       // the test refines after its sweep
    int nBudget = 60;            // steps it may take at most
    double dSigmaTarget = 0.005;  // mm: a zone's standard error above this is revisited
    // The running or last test's refinement.
    bool bActive = false;         // the running test is refining
    std::vector<double> targets;  // mm, the stage positions to measure, in order
    size_t nNext = 0;             // the one being measured
    std::vector<int> zones;       // the zones it revisits
    int nLeftOut = 0;             // zones that needed it beyond the budget
    int nRounds = 0;              // rounds of planning and measuring so far
    std::vector<double> roc;      // mm, the reading of every refinement row
    std::vector<double> diff;     // precise differences, row-major, m_nZones a row
    // mm, where the knife stood when each row of the sweep was recorded: a revisit starts the
    // knife there, so the zones are lit as the sweep lit them (the regulation rests anywhere
    // in its band, and a knife left where the sweep ended can light an inner zone whole).
    std::vector<double> sweepKnife;
    // Steps each zone's null was fitted to in the last evaluation (0: none).
    std::array<int, kMaxZones> points{};
};

// The two halves of every zone apart (see PreciseZoneHalves): the right and the left half each
// against the arcs along the knife's edge at every step, and each half's own null from them.
// The precise reading splits the difference between the two.
struct SHalvesState {
    // Step-major as SPreciseState::diff, grey levels of one frame; NaN where none was measured.
    std::vector<double> right;
    std::vector<double> left;
    // `rightZones` and `leftZones` hold the halves' readings of the last evaluated test.
    bool bResults = false;
    std::array<SPreciseZone, kMaxZones> rightZones{};
    std::array<SPreciseZone, kMaxZones> leftZones{};
};

class CLumetryDoc {
public:
    explicit CLumetryDoc(CDocHost& host);
    ~CLumetryDoc();
    CLumetryDoc(const CLumetryDoc&) = delete;
    CLumetryDoc& operator=(const CLumetryDoc&) = delete;

    // --- construction and arrays (LumetryDoc.cpp)
    void AllocateZoneArrays(bool initial);
    bool OnNewDocument();  // the new-document command: drops the file name only
    // The results of the last test go (a new document, new parameters): the exports and the
    // results window have nothing to show. The recorded rows and the picture stay.
    void DiscardResults();
    // What the document holds that no file has: the results of a test evaluated, or the rows of
    // a test stopped part way, since the last save or load. A running test counts as neither.
    bool HasUnsavedTest() const;
    CDocHost& Host() { return *m_pHost; }

    // --- acquisition cycle (DocAcquisition.cpp)
    void OnNewFrame(const BITMAPINFOHEADER* frame);
    void OnCollectSamples();
    void OnViewImage();
    void OnViewOnline();
    void GoOnline();

    // --- mirror measurements (DocMeasurements.cpp)
    void FindMirror();
    void MeasureBrightness();
    void ScanZones();
    void OnFindMirror();
    void OnScanZones();
    // The mean brightness inside the mirror frame of one frame as the camera gives it, in the
    // grey levels of MeasureBrightness (a live meter while the knife is set by hand); nothing
    // for a frame the analysis cannot read.
    std::optional<int> FrameBrightness(const BITMAPINFOHEADER* frame) const;
    // The view's one-pixel frame adjustments; the radius never goes below 0.
    void AdjustMirror(int dx, int dy, int dr);

    // --- automatic test (DocSequence.cpp)
    void OnStartTest();
    void OnAbortTest();
    // The frame source failed for good (its camera server went away): a running test stops at
    // once, naming the reason, with the rows it recorded kept. Nothing happens without a test.
    void OnSourceFailed(const std::string& reason);
    void AdvanceTest();
    // Ends the running test because the stand failed or the knife found no brightness in the
    // band: the recorded rows stay, the host is told why.
    void StopTest(const std::string& reason);

    // --- refinement after the sweep (DocRefine.cpp)
    // Plans the refinement from the sweep's precise readings and starts it; false when there
    // is nothing to refine (or refinement is off), and the test ends as it always has.
    bool StartRefinement();
    // One round of it: plans from the readings of every row so far and starts measuring.
    bool PlanRefinementRound();
    // The move to the next refinement position, approached from the mirror's side as the
    // sweep approached its steps, so a stand's backlash is taken up the same way.
    bool MoveToRefinement();
    // Records the refinement row of the current image and goes on, or ends the test.
    void RecordRefinementRow();
    // The evaluation and the completion message of a test whose rows are all recorded.
    void FinishTest();

    // --- zone results and report (DocResults.cpp)
    // Interpolates every zone's zero crossing, sets m_bResults, writes the report. False when
    // the report could not be written; the error was shown through the host.
    bool ComputeZoneResults(const std::string& reportName);
    void ComputeZeroCrossings();
    bool WriteReport(const std::string& path, std::string* error) const;
    // The raw table of the rows recorded so far (the report's raw part), for a test that stopped.
    bool WriteRecordedRows(const std::string& path, std::string* error) const;
    // Whether the classic evaluation found a sign change (or a zero) for zone z; without one
    // the zone's classic ROC is only the first step's.
    bool ClassicZoneCrossed(int z) const;
    // The radius in mm at which the classic scan of zone z really sampled the mirror.
    double ClassicSampledZoneRadius(int z) const;
    // The zones whose precise reading found no null (none without precise readings).
    std::vector<int> ZonesWithoutNull() const;
    // What the completion message adds when zones have no null in the sweep: which ones, and
    // the sweep a paraboloid of this diameter and ROC needs on this tester. Empty otherwise.
    std::string NoNullNote() const;

    // --- precise readings (DocPrecise.cpp)
    // Samples every zone of the current averaged image at its stated radius on the sub-pixel
    // mirror into row `step` of m_precise.diff.
    void ScanPreciseZones(int step);
    // The precise null of every zone from the m_nRocSteps recorded rows; sets m_precise.bResults
    // when every row was sampled on the sub-pixel mirror.
    void ComputePreciseReadings();
    // With the tester's slit known, each reading's sigma takes the part diffraction adds
    // (DiffractionLimit.h), kept in m_precise.diffraction.
    void AddDiffractionSigmas();
    // Each half's null of every zone from the recorded rows (m_halves); none without precise
    // readings.
    void ComputeHalfReadings();

    // --- document file (DocFile.cpp)
    std::vector<uint8_t> SerializeToBytes() const;
    // All or nothing: false with "Unexpected file format." and the document unchanged.
    bool SerializeFromBytes(const std::vector<uint8_t>& bytes, std::string* error);
    bool SaveFile(const std::string& path, std::string* error);
    bool LoadFile(const std::string& path, std::string* error);
    // Why path cannot take an output of this program now, before anything is written: for an
    // export, it is the open test data file or another this session saved or opened; for the
    // test data (Save As), a report or export this session wrote; for either, the report every
    // completed test rewrites in the working folder. Nothing when it is a file of its own.
    std::optional<std::string> OutputClash(const std::string& path, bool testData) const;
    // An export's or a picture's: OutputClash, then what the host refuses besides.
    std::optional<std::string> ExportClash(const std::string& path);
    std::string GetTitle() const;  // file name of the document, or "Zonalyze"
    std::string m_strPathName;

    // --- exports (DocExports.cpp)
    bool WriteCsv(const std::string& path, bool decimalComma, std::string* error) const;
    bool WriteZonal(const std::string& path, std::string* error) const;
    void OnExportCsv();
    void OnExportZonal();

    // --- commands (DocCommands.cpp)
    void OnChangeParameters();
    void OnRocAdjust();
    void OnEditCopy();
    void OnSaveCurrentBitmap();
    // ROC > Automatic, Knife > Automatic. An axis whose line cannot be opened (or took no
    // init command) goes back to manual, and the host is told what failed and what to try.
    void OnRocAutomatic();
    void OnKnifeAutomatic();
    void OnRocMove(double mm);    // GoOnline, then MoveRoc
    void OnKnifeMove(double mm);  // GoOnline, then MoveKnife

    // --- the classic members, in the order of the data model
    CIntensityBitmap m_image;
    std::unique_ptr<int32_t[]> m_pZoneDiff;
    std::unique_ptr<int32_t[]> m_pRawData;
    double m_dRocReference = 0.0;
    std::unique_ptr<double[]> m_pRocAtStep;
    double m_dMirrorRadius = 75.0;
    double m_dObstructionRadius = 10.0;
    std::unique_ptr<double[]> m_pZoneRadius;
    std::array<double, kMaxZones> m_dZoneRoc{};
    int m_nMode = kModeOnline;
    int m_nFramesLeft = 0;
    bool m_bSampled = false;
    bool m_bZonesScanned = false;
    bool m_bShowGraph = false;
    bool m_bTestRunning = false;
    int m_nStep = 0;
    double m_dRocIncrement = 0.05;
    int m_nPause = 3;
    int m_nPauseLeft = 0;
    bool m_bRocMovePending = false;
    bool m_bMirrorFound = false;
    bool m_bShowFrame = false;
    int m_nCenterX = 100;
    int m_nCenterY = 100;
    int m_nRadiusPx = 50;
    int m_nBrightness = 127;
    int m_nTargetBrightness = 127;
    int m_nTolerance = 5;
    bool m_bResults = false;
    int m_nZones = 40;
    int m_nRocSteps = 100;
    bool m_bMovingSource = true;
    std::unique_ptr<CStageController> m_pStage;

    // --- beside the classic members: the named parts above
    SKnifeRegulation m_knife;
    STestBookkeeping m_test;
    SPreciseState m_precise;
    SSessionFiles m_session;
    SPlannedSweep m_sweep;
    SRefinement m_refine;
    SHalvesState m_halves;
    SSamplingPlan m_sampling;
    STesterOptics m_tester;

private:
    void MakeAxisAutomatic(bool roc);

    CDocHost* m_pHost;
    static bool s_bInNewFrame;  // the cycle's busy flag, one for the whole program
};

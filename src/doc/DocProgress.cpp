// The sequence's state read back as progress. The tick counts follow the sequence: a ROC move
// is followed by m_nPause ticks of settling, five ticks of sampling (the first tick starts
// the sample with its own frame), m_nPause ticks before the brightness is judged, the tick
// that scans and records, m_nPause ticks, and the tick of the next move.
#include "DocProgress.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "LumetryDoc.h"
#include "TextFile.h"

namespace {

// The waits of the sampling plan, in ticks: after a ROC move, the frames of a sample, after
// the sample, and between the recorded row and the next ROC move.
struct SCycle {
    long long afterMove, frames, afterSample, beforeMove;
    explicit SCycle(const CLumetryDoc& doc) {
        const int pause = std::max(doc.m_nPause, 0);
        afterMove = doc.m_sampling.AfterRocMove(pause);
        frames = doc.m_sampling.FramesPerSample();
        afterSample = doc.m_sampling.AfterSample(pause);
        beforeMove = doc.m_sampling.BeforeRocMove(pause);
    }
    // Ticks from one ROC move to the next when no knife step is needed.
    long long Ticks() const { return afterMove + frames + afterSample + beforeMove + 2; }
};

// Ticks until the row of this ROC position is recorded, from a state that is not waiting for
// a ROC move.
long long TicksToRecord(const CLumetryDoc& doc, const SCycle& cycle) {
    const long long left = std::max(doc.m_nPauseLeft, 0);
    switch (doc.m_nMode) {
    case kModeSampling: {
        const long long frames = std::clamp<long long>(doc.m_nFramesLeft, 0, cycle.frames);
        return frames + cycle.afterSample + 1;
    }
    case kModeImage: return left + 1;
    default: return left + cycle.frames + cycle.afterSample + 1;  // online
    }
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

STestProgress TestProgress(const CLumetryDoc& doc) {
    STestProgress p;
    p.nSteps = std::max(doc.m_nRocSteps, 0);
    p.nRecorded = RecordedRows(doc);
    p.bRunning = doc.m_bTestRunning;
    if (!p.bRunning) {
        p.dFraction = doc.m_bResults ? 1.0
                      : p.nSteps > 0 ? static_cast<double>(p.nRecorded) / p.nSteps
                                     : 0.0;
        return p;
    }
    if (p.nSteps == 0) return p;  // nothing to do; the sequence stops at its first check
    p.nStep = std::clamp(doc.m_nStep + 1, 1, std::max(p.nSteps, 1));
    p.nKnifeSteps = std::max(doc.m_knife.nSteps, 0);
    const SCycle plan(doc);
    const long long pause = plan.beforeMove;
    const long long cycle = plan.Ticks();
    const long long step = std::clamp(doc.m_nStep, 0, std::max(p.nSteps - 1, 0));
    const long long stepsAfter = std::max<long long>(p.nSteps - 1 - step, 0);

    if (doc.m_bRocMovePending) {
        // This step's row is in; the next step's cycle began with it.
        p.phase = ETestPhase::Scanned;
        const long long toMove = std::max(doc.m_nPauseLeft, 0) + 1;
        p.nTicksLeft = toMove + (cycle - pause - 1) + std::max<long long>(stepsAfter - 1, 0) * cycle;
        const double done = static_cast<double>(std::max<long long>(pause + 1 - toMove, 0)) / cycle;
        p.dFraction = (static_cast<double>(step + 1) + done) / std::max(p.nSteps, 1);
    } else {
        const long long toRecord = TicksToRecord(doc, plan);
        p.nTicksLeft = toRecord + stepsAfter * cycle;
        if (p.nKnifeSteps > 0) {
            p.phase = ETestPhase::RegulatingKnife;
        } else if (doc.m_nMode == kModeSampling) {
            p.phase = ETestPhase::Sampling;
        } else if (doc.m_nMode == kModeImage) {
            p.phase = ETestPhase::Measuring;
        } else {
            p.phase = ETestPhase::Settling;
        }
        const int frames = static_cast<int>(plan.frames);
        p.nFrames = frames;
        if (doc.m_nMode == kModeSampling)
            p.nFrame = frames + 1 - std::clamp(doc.m_nFramesLeft, 1, frames);
        // While the knife is regulated the step stays where its first check was.
        const long long counted = p.nKnifeSteps > 0 ? 1 : std::min(toRecord, cycle);
        const double done = 1.0 - static_cast<double>(counted) / cycle;
        p.dFraction = (static_cast<double>(step) + done) / std::max(p.nSteps, 1);
    }
    p.dFraction = std::clamp(p.dFraction, 0.0, 1.0);
    return p;
}

std::string TestStepText(const STestProgress& p) {
    if (!p.bRunning) return {};
    return "Step " + std::to_string(p.nStep) + " of " + std::to_string(p.nSteps);
}

std::string TestPhaseText(const STestProgress& p) {
    switch (p.bRunning ? p.phase : ETestPhase::Idle) {
    case ETestPhase::Idle: return {};
    case ETestPhase::Settling: return "settling";
    case ETestPhase::Sampling:
        return "sampling frame " + std::to_string(p.nFrame) + " of " + std::to_string(p.nFrames);
    case ETestPhase::Measuring: return "measuring the brightness";
    case ETestPhase::RegulatingKnife:
        return "regulating the knife (" + Plural(p.nKnifeSteps, "step", "steps") + ")";
    case ETestPhase::Scanned: return "zones scanned, the ROC axis moves next";
    }
    return {};
}

std::optional<double> EstimateSecondsLeft(const STestProgress& p, double elapsedSeconds,
                                          double tickSeconds, const SHandPace& hand) {
    if (!p.bRunning || !std::isfinite(elapsedSeconds) || !std::isfinite(tickSeconds) ||
        elapsedSeconds < 0 || tickSeconds < 0 || !std::isfinite(hand.dSeconds))
        return std::nullopt;
    // The pace so far knows the machine, the knife corrections the nominal ticks leave out
    // and the user's hand.
    if (p.dFraction >= 0.05 && elapsedSeconds > 0)
        return elapsedSeconds * (1.0 - p.dFraction) / p.dFraction;
    const double ticks = static_cast<double>(p.nTicksLeft) * tickSeconds;
    // Until a prompt has been answered the hand's pace is not known: the ticks alone.
    if (hand.nPromptsPerStep <= 0 || hand.nAnswered <= 0) return ticks;
    // The user's seconds a recorded step once there is one (knife settings are not asked at
    // every step), else a prompt's seconds times the prompts a step can ask.
    const double seconds = std::max(hand.dSeconds, 0.0);
    const double perStep = p.nRecorded > 0 ? seconds / p.nRecorded
                                           : seconds / hand.nAnswered * hand.nPromptsPerStep;
    return ticks + static_cast<double>(std::max(p.nSteps - p.nRecorded, 0)) * perStep;
}

std::string FormatDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 1e9) return "-:--";
    const long long total = static_cast<long long>(seconds);
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0) return std::to_string(h) + ":" + FormatInt(m, 2, true) + ":" + FormatInt(s, 2, true);
    return std::to_string(m) + ":" + FormatInt(s, 2, true);
}

SStandStatus StandStatus(const CStageController& stage) {
    // An axis with a device of its own names that device; the serial line's state follows
    // only when an axis still uses it.
    const CStageAxisDriver* roc = stage.RocDriver().get();
    const CStageAxisDriver* knife = stage.KnifeDriver().get();
    if (roc || knife) {
        const auto part = [](const char* name, const CStageAxisDriver* d, bool bAuto,
                             const std::string& port) {
            const std::string t = std::string(name) + ": ";
            if (!d && port.empty()) return t + "by hand";
            return t + (d ? d->Describe() : port) + (bAuto ? "" : " (manual)");
        };
        std::string text = "Stand: ";
        if (roc && roc == knife) {
            text += roc->Describe();
        } else {
            text += part("ROC", roc, stage.m_bRocAuto, stage.m_strPort) + "; " +
                    part("knife", knife, stage.m_bKnifeAuto, stage.m_strPort);
        }
        const std::string axes = stage.m_bRocAuto && stage.m_bKnifeAuto ? "ROC and knife automatic"
                                 : stage.m_bRocAuto  ? "ROC automatic, knife manual"
                                 : stage.m_bKnifeAuto ? "knife automatic, ROC manual"
                                                      : "both axes manual";
        const bool serialUsed = (!roc && stage.m_bRocAuto) || (!knife && stage.m_bKnifeAuto);
        const bool ok = !serialUsed || (stage.IsOpen() && !stage.LastWriteFailed());
        return {text, axes, ok};
    }
    if (stage.m_strPort.empty()) return {"Stand: manual", "no serial port chosen", true};
    if (!stage.m_bRocAuto && !stage.m_bKnifeAuto)
        return {"Stand: manual", stage.m_strPort + " not in use while both axes are manual", true};
    const std::string axes = stage.m_bRocAuto && stage.m_bKnifeAuto ? "ROC and knife automatic"
                             : stage.m_bRocAuto                    ? "ROC automatic, knife manual"
                                                                   : "knife automatic, ROC manual";
    const std::string head = "Stand: " + stage.m_strPort;
    if (!stage.IsOpen()) return {head + " could not be opened", axes, false};
    const std::string detail = axes + ", " + std::to_string(stage.LinesSent()) +
                               (stage.LinesSent() == 1 ? " line sent" : " lines sent");
    if (stage.LastWriteFailed()) return {head + ", the last write failed", detail, false};
    return {head + ", last write OK", detail, true};
}

int RecordedRows(const CLumetryDoc& doc) {
    if (!doc.m_pRawData || !doc.m_pRocAtStep) return 0;
    return std::clamp(doc.m_test.nRecordedSteps, 0, std::max(doc.m_nRocSteps, 0));
}

std::optional<double> RecordedNull(const CLumetryDoc& doc, int zone) {
    const int zones = std::clamp(doc.m_nZones, 0, kMaxZones);
    const int rows = RecordedRows(doc);
    if (zone < 0 || zone >= zones) return std::nullopt;
    const auto diff = [&](int s) {
        return static_cast<double>(
            doc.m_pRawData[static_cast<size_t>(zone) + static_cast<size_t>(s) * static_cast<size_t>(zones)]);
    };
    for (int s = 1; s < rows; ++s) {
        const double dPrev = diff(s - 1), dCur = diff(s);
        const double xPrev = doc.m_pRocAtStep[s - 1], xCur = doc.m_pRocAtStep[s];
        if ((dPrev < 0.0 && dCur > 0.0) || (dPrev > 0.0 && dCur < 0.0))
            return xPrev - dPrev * (xCur - xPrev) / (dCur - dPrev);
        if (dPrev == 0.0) return xPrev;
    }
    return std::nullopt;
}

// One timer tick of the acquisition cycle and the commands that change its mode.
#include "LumetryDoc.h"

#include <algorithm>
#include <cmath>

bool CLumetryDoc::s_bInNewFrame = false;

namespace {

// Only uncompressed 24- and 32-bit frames of positive size carry pixels the analysis reads.
bool IsAnalysableFrame(const BITMAPINFOHEADER* frame) {
    return frame && (frame->biBitCount == 24 || frame->biBitCount == 32) &&
           frame->biCompression == BI_RGB && frame->biWidth > 0 && frame->biHeight > 0;
}

}  // namespace

void CLumetryDoc::OnNewFrame(const BITMAPINFOHEADER* frame) {
    // The sequence advances every tick, also while the mode handling below is busy or the
    // camera delivers nothing.
    if (m_bTestRunning) AdvanceTest();

    if (m_nMode != kModeSampling && m_nMode != kModeOnline && m_nMode != kModeImage) return;
    // The accumulator passes and message boxes pump messages, so a tick can arrive inside a tick.
    if (s_bInNewFrame) return;
    s_bInNewFrame = true;

    if (!IsAnalysableFrame(frame)) {
        s_bInNewFrame = false;
        return;
    }

    switch (m_nMode) {
    case kModeOnline:
        m_image.SetFromDib(frame);
        Host().UpdateAllViews();
        break;
    case kModeImage:
        Host().UpdateAllViews();
        break;
    case kModeSampling:
        if (m_nFramesLeft == m_sampling.FramesPerSample()) m_image.ResetSums(frame);
        if (m_nFramesLeft > 0) {
            m_image.ShowAndAddFrame(frame);
            --m_nFramesLeft;
            if (m_bShowFrame) m_image.DrawSquare(m_nCenterX, m_nCenterY, m_nRadiusPx);
            Host().UpdateAllViews();
        }
        if (m_nFramesLeft == 0) {
            m_image.RenderLevels();
            m_nMode = kModeImage;
            if (m_bMirrorFound) MeasureBrightness();
            m_bSampled = true;
            if (m_bTestRunning) m_nPauseLeft = m_sampling.AfterSample(m_nPause);
        }
        break;
    default:
        break;
    }
    s_bInNewFrame = false;
}

void CLumetryDoc::OnCollectSamples() {
    // The accumulator is reset by the next valid frame, not here.
    m_nFramesLeft = m_sampling.FramesPerSample();
    m_bSampled = false;
    m_nMode = kModeSampling;
    m_bShowGraph = false;
    m_bZonesScanned = false;
}

void CLumetryDoc::OnViewImage() {
    if (!m_bSampled) return;
    m_image.RenderLevels();
    m_nMode = kModeImage;
}

void CLumetryDoc::OnViewOnline() {
    m_nMode = kModeOnline;
}

void CLumetryDoc::GoOnline() {
    // A stage move makes the averaged image stale: it and everything measured on it are given up.
    m_nMode = kModeOnline;
    m_bSampled = false;
    m_bShowGraph = false;
    m_bZonesScanned = false;
}

int SSamplingPlan::FramesPerSample() const {
    return bCameraRate ? std::clamp(nFrames, 1, kMaxFrames) : kFramesPerSample;
}

int SSamplingPlan::SettleTicks() const {
    if (!(dSettleSeconds > 0) || !(dFrameRate > 0)) return 0;
    // A hair under a whole frame counts as that frame: 0.5 s at 30 frames a second is 15.
    return static_cast<int>(std::ceil(std::min(dSettleSeconds, 60.0) * std::min(dFrameRate, 1000.0) - 1e-9));
}

// One timer tick of the acquisition cycle and the commands that change its mode.
#include "LumetryDoc.h"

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
        if (m_nFramesLeft == kFramesPerSample) m_image.ResetSums(frame);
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
            if (m_bTestRunning) m_nPauseLeft = m_nPause;
        }
        break;
    default:
        break;
    }
    s_bInNewFrame = false;
}

void CLumetryDoc::OnCollectSamples() {
    // The accumulator is reset by the next valid frame, not here.
    m_nFramesLeft = kFramesPerSample;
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

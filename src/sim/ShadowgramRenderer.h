// What the camera sees past the knife edge: the Foucault shadowgram of the mirror, drawn by
// geometric optics into an 8-bit grey picture with a webcam's noise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GreyDib.h"
#include "MirrorOptics.h"
#include "NoiseSource.h"

struct RenderConfig {
    SMirrorShape mirror;
    // Moving source: source and knife ride together on the ROC axis. Fixed source: the source
    // stays put and only the knife travels.
    bool bMovingSource = true;
    double dSlitWidth = 0.1;  // mm, width of the slit source (and of its image at the knife)

    // Camera.
    int nWidth = 640;
    int nHeight = 480;
    double dCenterX = 330.4;  // px, mirror centre; a little off the image centre
    double dCenterY = 235.7;  // px, counted downwards from the top row
    double dRadiusPx = 200.0;
    double dFullLevel = 220.0;   // grey level of the uncut mirror
    double dBackground = 6.0;    // grey level around the mirror
    bool bSoftRim = true;        // rim pixels lit by the part of them the disc covers
    double dReadNoise = 2.0;     // grey levels, Gaussian, every pixel
    // Shot noise: the signal counts this many photo-electrons per grey level, so its variance
    // in levels squared is level / dElectronsPerLevel. 0 turns it off.
    double dElectronsPerLevel = 40.0;
    uint64_t nSeed = 1;

    double MmPerPixel() const { return mirror.dDiameter / 2 / dRadiusPx; }
    SCameraNoise Noise() const { return {dReadNoise, dElectronsPerLevel}; }

    // The picture at another size: the mirror keeps its place and its share of the picture, as
    // in the default 640x480 one.
    void Resize(int width, int height) {
        const RenderConfig standard;
        const double sx = static_cast<double>(width) / standard.nWidth;
        const double sy = static_cast<double>(height) / standard.nHeight;
        nWidth = width;
        nHeight = height;
        dCenterX = standard.dCenterX * sx;
        dCenterY = standard.dCenterY * sy;
        dRadiusPx = standard.dRadiusPx * (sx < sy ? sx : sy);
    }
};

// Where the tester's parts stand for one picture. Longitudinal positions count from the mirror's
// vertex (the ROC axis); the knife's transverse position k is where its edge stands across the
// beam, the blade covering the side u > k, so a larger k lets more light past.
struct SStandState {
    double dKnife = 0.0;        // mm, longitudinal position of the knife (the ROC axis)
    double dKnifeEdge = 0.0;    // mm, transverse position k of the edge (the knife axis)
    double dSource = 0.0;       // mm, longitudinal position of the source
    bool bKnifeWithdrawn = false;  // the blade is out of the beam: the mirror evenly lit
    bool operator==(const SStandState&) const = default;
};

class CShadowgramRenderer {
public:
    explicit CShadowgramRenderer(const RenderConfig& config);

    // Nothing when the configuration can be rendered; else what is wrong with it.
    static std::optional<std::string> Check(const RenderConfig& config);
    bool IsValid() const { return !m_strError; }
    const std::optional<std::string>& Error() const { return m_strError; }

    const RenderConfig& Config() const { return m_config; }
    const CMirrorOptics& Optics() const { return m_optics; }

    // The uncovered part (0..1) of the source image for the ray reflected at mirror point
    // (x, y) mm (x to the right of the centre in the picture, y downwards).
    double Brightness(double xMm, double yMm, const SStandState& state) const;
    // Where that ray crosses the knife plane, across the beam (the coordinate the blade cuts).
    double KnifePlaneCoordinate(double xMm, double yMm, const SStandState& state) const;

    // The noise-free picture in grey levels, top row first, width values a row. Recomputed
    // only when the state changes; valid until the next call.
    const std::vector<float>& MeanLevels(const SStandState& state);

    // One exposure of the mean picture through the camera's exposure stage (CNoiseSource: read
    // and shot noise, rounded to 8 bits) into `grey` (top row first, nWidth bytes a row). Each
    // call draws fresh noise. Empty when invalid.
    void RenderGrey(const SStandState& state, std::vector<uint8_t>& grey);
    // The same exposure (the same levels from the same noise) straight into the 24-bit frame
    // DIB a camera delivers, without the grey picture between. False when invalid.
    bool RenderDib(const SStandState& state, CGreyDib& dib);

    // Starts the noise sequence again from the configured seed.
    void Reseed() { m_noise.Seed(m_config.nSeed); }

private:
    void PrecomputeGeometry();
    void ComputeMean(const SStandState& state);

    RenderConfig m_config;
    CMirrorOptics m_optics;
    std::optional<std::string> m_strError;

    // The lit pixels of a row lie side by side: a run of them, where it starts in the picture
    // and in the per-pixel arrays below.
    struct SSpan {
        int32_t nCell = 0;
        int32_t nFirst = 0;
        int32_t nCount = 0;
    };
    std::vector<SSpan> m_spans;
    // Per lit pixel, everything that does not depend on where the tester stands, one array per
    // quantity so that the pixels of a run are computed side by side. Doubles: the knife-plane
    // coordinate is a small difference of lengths near R.
    std::vector<double> m_xMm;      // across the blade
    std::vector<double> m_yMm;      // along the blade's edge
    std::vector<double> m_sag;      // the surface there (SSurfacePoint2's members)
    std::vector<double> m_normalX;
    std::vector<double> m_normalY;
    std::vector<double> m_normalZ;
    std::vector<float> m_cover;     // part of the pixel inside the disc

    std::vector<float> m_mean;   // grey levels, whole picture
    std::optional<SStandState> m_meanState;

    CNoiseSource m_noise;
};

// What the camera sees past the knife edge, by wave optics: the Foucault shadowgram with its
// diffraction, beside the geometric renderer and on the same configuration.
//
// The field on the mirror is its aperture times exp(2 pi i W / lambda), W the optical path of
// each point to the knife point (CPupilPhase) plus that of the air. The knife plane's field is
// its Fourier transform; the blade, a half-plane, passes the side u < k; the field that passes
// is transformed back to the mirror, where the camera, focused on the mirror, records its
// intensity. The blade's edge is a straight line along the picture's columns, so the transforms
// run along each picture row alone: the column direction passes the blade untouched.
//
// The slit: a source of width w across the edge is an incoherent sum of points, each shifting the
// knife plane's field, the same as averaging the intensity over knife positions k - w/2 .. k + w/2.
// The renderer takes them one knife-plane sample apart, after tilting the pupil's phase by the
// fraction of a sample at which the slit begins, and integrates the intensity between them as
// straight lines: a point source is one knife position, wherever it stands.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FftPlans.h"
#include "MirrorOptics.h"
#include "PupilPhase.h"
#include "ShadowgramRenderer.h"

class CMovingAir;

struct SWaveOptions {
    double dWavelengthNm = 550.0;
    // Each row's transform spans at least this many mirror widths, so the light the knife
    // diffracts beyond the rim does not wrap round into the other side of the mirror.
    double dPadding = 2.0;
    // Pupil samples lie close enough that the phase changes by at most pi / dSampling between
    // neighbours: 1 is the Nyquist limit of the steepest phase, where the knife plane's grid just
    // holds the rays of the mirror's rim.
    double dSampling = 1.5;
    // At least this many samples a camera pixel across the edge (the refinement checks).
    int nMinOversampling = 1;
    // The most samples a camera pixel; a phase steeper than this grid holds is flagged.
    int nMaxOversampling = 32;
};

// The grid of the last picture.
struct SWaveGrid {
    int nOversampling = 0;      // pupil samples a camera pixel across the edge
    int nPoints = 0;            // length of each row's transform
    double dPitch = 0;          // mm, pupil samples' spacing across the edge
    double dKnifePitch = 0;     // mm, knife-plane samples' spacing: lambda L / (N pitch)
    double dSteepestStep = 0;   // waves: the largest change of W between neighbouring pixels
    int nKnifePositions = 0;    // knife positions summed for the slit
    bool bUndersampled = false; // the steepest phase needed more than nMaxOversampling
};

class CWaveRenderer {
public:
    explicit CWaveRenderer(const RenderConfig& config, const SWaveOptions& options = {});

    static std::optional<std::string> Check(const RenderConfig& config,
                                            const SWaveOptions& options);
    bool IsValid() const { return !m_strError; }
    const std::optional<std::string>& Error() const { return m_strError; }

    const RenderConfig& Config() const { return m_config; }
    const SWaveOptions& Options() const { return m_options; }
    const CMirrorOptics& Optics() const { return m_optics; }
    const CPupilPhase& Phase() const { return m_phase; }

    // Air in the light path, or none; read at every picture while set (not owned).
    void SetAir(const CMovingAir* air) { m_pAir = air; }

    // The picture's intensity in units of the uncut mirror's, top row first, width values a
    // row: with the knife withdrawn the part of each pixel the disc covers. Recomputed when the
    // state or the air changes; valid until the next call.
    const std::vector<float>& Intensity(const SStandState& state);
    // The noise-free picture in grey levels: background plus the mirror's span times intensity.
    const std::vector<float>& MeanLevels(const SStandState& state);

    const SWaveGrid& Grid() const { return m_grid; }

private:
    // The pupil's samples at one oversampling: per picture row the run of samples the disc
    // lights, their squared radius, sag and amplitude (the square root of the part of the
    // pixel the disc covers, so that the withdrawn knife gives the geometric picture).
    struct SRow {
        int nY = 0;      // picture row
        int nFirst = 0;  // first lit sample of the row's transform
        int nCount = 0;
        size_t nAt = 0;  // into the arrays
    };
    struct SSamples {
        int nOversampling = 0;
        int nPoints = 0;
        int nFirstColumn = 0;  // picture column of the transform's first sample
        std::vector<SRow> rows;
        std::vector<double> x, rho2, sag;
        std::vector<float> amplitude;
    };
    const SSamples& Samples(int oversampling);
    // The path (mm) of every lit sample for this state, air included, into `path`.
    void Paths(const SSamples& samples, const SStandState& state, std::vector<double>& path) const;
    void Compute(const SStandState& state);

    RenderConfig m_config;
    SWaveOptions m_options;
    CMirrorOptics m_optics;
    CPupilPhase m_phase;
    std::optional<std::string> m_strError;
    const CMovingAir* m_pAir = nullptr;

    std::map<int, SSamples> m_samples;
    std::vector<double> m_path;
    std::vector<float> m_intensity, m_mean;
    std::optional<SStandState> m_state;
    uint64_t m_nAirGeneration = 0;
    const CMovingAir* m_pStateAir = nullptr;
    SWaveGrid m_grid;
};

// Moving air in the test's light path: Kolmogorov phase screens drifting across the mirror.
//
// A screen is white noise filtered by the square root of the Kolmogorov power spectrum
// 0.023 r0^(-5/3) f^(-11/3) rad^2 per (cycle/mm)^2, transformed to the plane of the mirror on a
// square grid four mirror widths across, with two levels of subharmonics (Lane, Glindemann and
// Dainty 1992) for the scales beyond the grid, which a plain transform leaves out and which
// carry much of the structure at every lag and most of the tilt. Its structure function is
// 6.88 (r / r0)^(5/3) rad^2 to within 9 % from one sample to a quarter of the grid, where the
// mirror lies on it (short by that much at one sample, beyond the grid's highest frequency, and
// at a quarter of the grid; two levels come closest: each further level adds a few percent too
// much at the larger lags). r0 is the Fried parameter at 550 nm of the whole light path, out to
// the mirror and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CGaussianSource;

// One or two screens on an n x n grid of `pitch` mm, phases in radians at 550 nm, row-major.
// Both come from one complex transform: its real and imaginary parts are independent screens.
void MakePhaseScreens(int n, double pitchMm, double r0Mm, int subharmonicLevels,
                      CGaussianSource& random, std::vector<float>& first,
                      std::vector<float>& second);

struct SAirOptions {
    double dR0 = 0.0;           // mm, Fried parameter at 550 nm; 0 for still air
    double dSpeed = 50.0;       // mm/s, the air's drift across the mirror
    double dDirectionDeg = 90;  // of the drift, counter-clockwise from the picture's right: 90 rises
    uint64_t nSeed = 1;

    bool IsStill() const { return !(dR0 > 0); }
};

class CMovingAir {
public:
    static constexpr double kWavelengthMm = 550e-6;
    static constexpr int kSubharmonicLevels = 2;

    // Air over a mirror of this diameter; the screens are sampled `samples` times across it.
    CMovingAir(const SAirOptions& options, double mirrorDiameter, int samples = 256);

    // Nothing when the options describe air the stand can simulate; else what is wrong.
    static std::optional<std::string> Check(const SAirOptions& options);

    const SAirOptions& Options() const { return m_options; }

    // The air as it stands `seconds` after the test began: it has drifted speed x seconds, by
    // frozen flow. When the mirror has crossed a screen the next, independent one follows;
    // screen k is the same for the same seed, whatever time is asked for first.
    void SetTime(double seconds);
    double Time() const { return m_dTime; }
    // Changes whenever SetTime gives other air.
    uint64_t Generation() const { return m_nGeneration; }

    // The air's optical path at mirror point (x, y) mm (x right, y down in the picture), mm:
    // the phase at 550 nm times 550 nm / 2 pi, the same at every wavelength.
    double Path(double xMm, double yMm) const;
    // Its phase in radians at 550 nm.
    double Phase(double xMm, double yMm) const;

    // Drift of the air between two independent screens, mm.
    double ScreenTravel() const { return m_dTravel; }

private:
    void Load(int64_t screen);

    SAirOptions m_options;
    double m_dPitch = 1.0;
    int m_nSide = 0;
    double m_dRadiusSamples = 0;
    double m_dTravel = 0;
    double m_dTime = 0;
    uint64_t m_nGeneration = 0;
    // The current screen and where the mirror's centre lies on it, in samples.
    int64_t m_nScreen = -1;
    std::vector<float> m_screen;
    double m_dCentreX = 0, m_dCentreY = 0;
    // The other screen of the last pair made, kept for the next crossing.
    int64_t m_nSpare = -1;
    std::vector<float> m_spare;
    double m_dAlongX = 0, m_dAlongY = 0;  // unit vector of the drift, picture coordinates
};

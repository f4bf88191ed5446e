// What a camera makes of the light it is given: the sensor's linear signal with its noise, full
// at a saturation level, encoded with a gamma curve into 8 or 12 bits, and, as many webcams
// deliver it, compressed as a JPEG picture.
//
// Levels come in on the renderers' linear scale (grey levels of an 8-bit camera without a
// curve) and go out on the camera's: 0 .. 2^bits - 1, out = top (L / saturation)^(1 / gamma).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CGaussianSource;

struct SCameraResponse {
    double dGamma = 1.0;        // the encoding's exponent is 1 / gamma: 1 linear, 2.2 a webcam
    double dSaturation = 255;   // linear level at which the sensor is full; brighter is white
    int nBits = 8;              // 8 or 12
    int nJpegQuality = 0;       // 1 .. 100, or 0 for pictures without compression

    // The plain camera the virtual stand has always had: linear, 8 bits, full at white.
    bool IsPlain() const {
        return dGamma == 1.0 && dSaturation == 255 && nBits == 8 && nJpegQuality == 0;
    }
    int Top() const { return (1 << nBits) - 1; }
};

class CCameraResponse {
public:
    explicit CCameraResponse(const SCameraResponse& settings = {});

    // Nothing when the camera can be simulated; else what is wrong.
    static std::optional<std::string> Check(const SCameraResponse& settings);
    const SCameraResponse& Settings() const { return m_settings; }

    // The output level, before rounding, of a linear level.
    double Level(double linear) const;

    // One exposure of n pixels: the sensor's signal mean + sigma x a fresh standard normal
    // deviate, in linear levels, through the curve and rounded to the camera's whole levels.
    void ExposeRow(const float* mean, const float* sigma, CGaussianSource& random, uint16_t* out,
                   size_t n) const;

    // One exposure of a width x height picture of linear mean levels (top row first) into the
    // camera's whole levels, top row first: the sensor's read noise (grey levels) and shot noise
    // (electronsPerLevel photo-electrons a level, 0 for none), the curve, JPEG when asked for.
    // False, with the reason, if that cannot be done.
    bool Expose(const float* mean, int width, int height, double readNoise,
                double electronsPerLevel, CGaussianSource& random, std::vector<uint16_t>& levels,
                std::string* error);

    // The 8-bit grey picture (top row first, width bytes a row) compressed as JPEG at the
    // quality and decoded again, in place. False, with the reason, if the codec fails.
    static bool JpegRoundTrip(std::vector<uint8_t>& grey, int width, int height, int quality,
                              std::string* error);

private:
    SCameraResponse m_settings;
    // The curve on a fine grid of linear levels up to saturation, joined by straight lines.
    std::vector<float> m_curve;
    double m_dStepsPerLevel = 0;
    // The exposure's row of noise, and the 8-bit picture for JPEG.
    std::vector<float> m_sigma;
    std::vector<uint8_t> m_grey;
};

/*
 * Simulates a camera's output stage: linear light levels gain noise, pass through a gamma curve
 * clipped at saturation, are rounded to whole output levels and, when asked for, go through a JPEG
 * encode and decode so that compression artefacts appear in the result. The constructor settles
 * the settings and tabulates the curve once, which each pixel then reads through Level. Expose
 * drives the rest row by row: it derives a noise figure per pixel, has ExposeRow draw and encode
 * the row, and last runs the finished picture through JpegRoundTrip. Exposures reuse scratch
 * buffers in the object, so two of them must not run on one object at the same time.
 */
#include "CameraResponse.h"

// libjpeg's headers need the standard types declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

#include "GaussianSource.h"

namespace {

constexpr int kCurveSteps = 4096;

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the call that began the work, and the codec's memory is freed there.
struct SJpegError {
    // Must stay the first member: JumpBack turns the address of this manager back into the address
    // of the whole struct.
    jpeg_error_mgr manager;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
    auto* e = reinterpret_cast<SJpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->back, 1);
}

// Plain C-style steps, so that nothing with a destructor lies between setjmp and longjmp.
bool Compress(const uint8_t* grey, int width, int height, int quality, unsigned char** data,
              unsigned long* size, char* message) {
    jpeg_compress_struct info;
    SJpegError error;
    info.err = jpeg_std_error(&error.manager);
    // Replaces the handler that jpeg_std_error has just installed, which would end the process, so
    // it has to come after that call.
    error.manager.error_exit = JumpBack;
    // Returns 0 when the jump point is set and 1 when JumpBack lands here. It precedes
    // jpeg_create_compress because that call can already report an error.
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null *data the library allocates the output buffer itself and enlarges it as needed;
    // the caller releases it with free.
    jpeg_mem_dest(&info, data, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on in_color_space, set above, and include a quality of their own, so the
    // requested quality has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(grey + static_cast<size_t>(info.next_scanline) * width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the remaining bytes and stores the final buffer address and length in *data and
    // *size.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool Decompress(const unsigned char* data, unsigned long size, uint8_t* grey, int width,
                int height, char* message) {
    jpeg_decompress_struct info;
    SJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Reading the header chooses a default output colour space, so the override belongs between it
    // and the start of decompression.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // The rows below are written into grey at a stride of width bytes, so another size or more
    // than one component would run past its rows.
    if (static_cast<int>(info.output_width) != width ||
        static_cast<int>(info.output_height) != height || info.output_components != 1) {
        jpeg_destroy_decompress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "the decoded picture has another size");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = grey + static_cast<size_t>(info.output_scanline) * width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

CCameraResponse::CCameraResponse(const SCameraResponse& settings) : m_settings(settings) {
    // Refused settings are replaced as a whole by the defaults, without a report; a caller who
    // wants the reason has to call Check first.
    if (Check(settings)) m_settings = SCameraResponse();
    if (m_settings.dGamma == 1.0) return;
    // A power law is steep at black: the grid is fine enough that straight lines between its
    // points stay within a twentieth of an output level (12 bits, gamma 2.2) from the first
    // linear level up; below it the sensor's noise is far larger than the error.
    m_curve.resize(kCurveSteps + 1);
    // Grid steps per linear level: a saturation of 255 gives 4096 / 255, about 16.06.
    m_dStepsPerLevel = kCurveSteps / m_settings.dSaturation;
    for (int i = 0; i <= kCurveSteps; ++i)
        m_curve[static_cast<size_t>(i)] = static_cast<float>(
            m_settings.Top() * std::pow(static_cast<double>(i) / kCurveSteps, 1 / m_settings.dGamma));
}

std::optional<std::string> CCameraResponse::Check(const SCameraResponse& s) {
    // The ranges are written as negated conditions so that NaN, which fails every comparison, is
    // refused too.
    if (!(s.dGamma >= 0.2 && s.dGamma <= 5)) return "the camera's gamma must lie between 0.2 and 5";
    if (!(s.dSaturation >= 1 && s.dSaturation <= 100000))
        return "the camera's saturation level must lie between 1 and 100000";
    if (s.nBits != 8 && s.nBits != 12) return "the camera delivers 8 or 12 bits";
    if (s.nJpegQuality < 0 || s.nJpegQuality > 100)
        return "the JPEG quality must lie between 1 and 100 (0: no compression)";
    if (s.nJpegQuality > 0 && s.nBits != 8) return "JPEG pictures hold 8 bits, not " + std::to_string(s.nBits);
    return std::nullopt;
}

double CCameraResponse::Level(double linear) const {
    if (!(linear > 0)) return 0.0;  // NaN and below black: black
    const double top = m_settings.Top();
    if (linear >= m_settings.dSaturation) return top;
    // An empty table means gamma 1, where the response is a plain proportion.
    if (m_curve.empty()) return top * linear / m_settings.dSaturation;
    const double at = linear * m_dStepsPerLevel;
    // Just below saturation the product can round up to 4096; holding the index at 4095 keeps the
    // i + 1 read inside the table. For 8 bits, gamma 2.2 and saturation 255, a linear level of
    // 63.75 falls on grid point 1024 and gives about 135.8.
    const int i = std::min(static_cast<int>(at), kCurveSteps - 1);
    const double t = at - i;
    return m_curve[static_cast<size_t>(i)] + t * (m_curve[static_cast<size_t>(i) + 1] - m_curve[static_cast<size_t>(i)]);
}

void CCameraResponse::ExposeRow(const float* mean, const float* sigma, CGaussianSource& random,
                                uint16_t* out, size_t n) const {
    const double top = m_settings.Top();
    // One deviate is drawn per pixel even where sigma is 0, so the number taken from the source
    // depends only on the pixel count.
    for (size_t i = 0; i < n; ++i) {
        // Adding a half before the truncating cast rounds to nearest: 135.8 becomes 136.3 and is
        // stored as 136.
        const double v = Level(mean[i] + sigma[i] * random.Next()) + 0.5;
        out[i] = static_cast<uint16_t>(v >= top ? top : v);
    }
}

bool CCameraResponse::Expose(const float* mean, int width, int height, double readNoise,
                             double electronsPerLevel, CGaussianSource& random,
                             std::vector<uint16_t>& levels, std::string* error) {
    if (width < 1 || height < 1) {
        if (error) *error = "no picture to expose";
        return false;
    }
    const size_t w = static_cast<size_t>(width), cells = w * static_cast<size_t>(height);
    m_sigma.resize(w);
    levels.resize(cells);
    const double read2 = readNoise * readNoise;
    // Shot noise has a variance of mean / electronsPerLevel in squared levels, which adds to the
    // read noise's. With a mean of 100, 4 electrons a level and a read noise of 2, sigma is sqrt(4
    // + 25), about 5.4.
    const double perLevel = electronsPerLevel > 0 ? 1 / electronsPerLevel : 0.0;
    for (int y = 0; y < height; ++y) {
        const float* row = mean + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x)
            m_sigma[x] = static_cast<float>(std::sqrt(read2 + std::max(0.0f, row[x]) * perLevel));
        ExposeRow(row, m_sigma.data(), random, levels.data() + static_cast<size_t>(y) * w, w);
    }
    if (m_settings.nJpegQuality > 0) {
        // Narrowing to bytes loses nothing, since Check allows JPEG only with 8 bits.
        m_grey.assign(levels.begin(), levels.end());
        // On failure levels already holds the uncompressed exposure, so the return value has to be
        // looked at.
        if (!JpegRoundTrip(m_grey, width, height, m_settings.nJpegQuality, error)) return false;
        std::copy(m_grey.begin(), m_grey.end(), levels.begin());
    }
    return true;
}

bool CCameraResponse::JpegRoundTrip(std::vector<uint8_t>& grey, int width, int height,
                                    int quality, std::string* error) {
    if (width < 1 || height < 1 || quality < 1 || quality > 100 ||
        grey.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        if (error) *error = "no picture to compress";
        return false;
    }
    unsigned char* data = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // Decoding starts only if encoding succeeded. It writes straight into grey, so a decode that
    // fails midway can leave the picture partly replaced, while a failed encode leaves it
    // untouched.
    bool ok = Compress(grey.data(), width, height, quality, &data, &size, message) &&
              Decompress(data, size, grey.data(), width, height, message);
    std::free(data);
    if (!ok && error) *error = std::string("JPEG compression failed: ") + message;
    return ok;
}

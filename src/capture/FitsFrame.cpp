/*
 * Turns FITS bytes into an SRawFrame and back, with cfitsio working on memory blocks instead of
 * disk files. Both directions hand cfitsio a malloc block that it may move through realloc, and
 * free that block themselves once the file is closed. Samples pass as 16-bit unsigned values
 * either way, also for 8-bit images. A failure comes back as nothing plus a text in *error.
 */
#include "FitsFrame.h"

#include <fitsio.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string FitsError(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    return text;
}

}  // namespace

std::optional<SRawFrame> DecodeFits(const void* data, size_t size, std::string* error) {
    // cfitsio may grow a memory file it opened; it gets a copy so the caller's bytes stay put.
    size_t bufSize = size;
    // malloc(0) may return null, so an empty input asks for one byte and null can only mean that
    // memory ran out.
    void* buf = std::malloc(size ? size : 1);
    if (!buf) {
        *error = "no memory for the FITS frame";
        return std::nullopt;
    }
    std::memcpy(buf, data, size);
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_open_memfile(&f, "frame.fits", READONLY, &buf, &bufSize, 0, std::realloc, &status)) {
        std::free(buf);
        *error = "the frame is no FITS file: " + FitsError(status);
        return std::nullopt;
    }
    int bitpix = 0, naxis = 0;
    long naxes[3] = {0, 0, 0};
    SRawFrame frame;
    if (fits_get_img_param(f, 3, &bitpix, &naxis, naxes, &status)) {
        *error = "the FITS frame has no image: " + FitsError(status);
    } else if (bitpix != BYTE_IMG && bitpix != SHORT_IMG && bitpix != USHORT_IMG) {
        *error = "the FITS frame has " + std::to_string(bitpix) +
                 " bits a sample; this program takes 8 and 16";
    } else if (naxis != 2 && !(naxis == 3 && naxes[2] == 3)) {
        *error = "the FITS frame is neither a mono picture nor one of three colour planes";
    } else if (naxes[0] <= 0 || naxes[1] <= 0 || naxes[0] > 32768 || naxes[1] > 32768) {
        *error = "the FITS frame's size is unusable";
    } else {
        frame.nWidth = static_cast<int>(naxes[0]);
        frame.nHeight = static_cast<int>(naxes[1]);
        frame.nPlanes = naxis == 3 ? 3 : 1;
        frame.nBitPix = bitpix == BYTE_IMG ? 8 : 16;
        const long long n = naxes[0] * naxes[1] * frame.nPlanes;
        frame.samples.resize(static_cast<size_t>(n));
        int anyNull = 0;
        // With a null value of 0 cfitsio does not look for undefined pixels.
        unsigned short nullValue = 0;
        // TUSHORT applies BZERO/BSCALE: signed 16-bit storage with BZERO 32768 reads back as
        // the camera's unsigned counts.
        if (fits_read_img(f, TUSHORT, 1, n, &nullValue, frame.samples.data(), &anyNull, &status))
            *error = "the FITS frame's pixels could not be read: " + FitsError(status);
    }
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    std::free(buf);
    // The refusals of sample size, shape and dimensions leave status at 0 and show only in *error,
    // so both are tested. The caller must therefore pass an empty string.
    if (status || !error->empty()) return std::nullopt;
    return frame;
}

std::optional<std::vector<uint8_t>> EncodeFits(const SRawFrame& frame, std::string* error) {
    size_t bufSize = 2880 * 4;
    void* buf = std::malloc(bufSize);
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_create_memfile(&f, &buf, &bufSize, 2880, std::realloc, &status)) {
        std::free(buf);
        *error = FitsError(status);
        return std::nullopt;
    }
    long naxes[3] = {frame.nWidth, frame.nHeight, frame.nPlanes};
    const int naxis = frame.nPlanes == 3 ? 3 : 2;
    // cfitsio calls do nothing once status is set, so a failed create also skips the write, and
    // the first error is the one reported.
    fits_create_img(f, frame.nBitPix == 8 ? BYTE_IMG : USHORT_IMG, naxis, naxes, &status);
    std::vector<uint16_t> copy = frame.samples;
    fits_write_img(f, TUSHORT, 1, static_cast<long long>(copy.size()), copy.data(), &status);
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    if (status || closeStatus) {
        std::free(buf);
        *error = FitsError(status ? status : closeStatus);
        return std::nullopt;
    }
    // Read only after the close, which flushes what cfitsio still holds into the block; buf and
    // bufSize may have changed since the malloc.
    std::vector<uint8_t> out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + bufSize);
    std::free(buf);
    return out;
}

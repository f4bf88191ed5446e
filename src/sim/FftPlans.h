// The discrete Fourier transforms of the wave-optics stand (FFTW, single precision): planned once
// per size for the life of the program and shared by every renderer and phase screen.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

// Storage aligned as FFTW's SIMD code wants it, for the buffers the transforms run on.
struct SFftFree {
    void operator()(std::complex<float>* p) const;
};
using FftBuffer = std::unique_ptr<std::complex<float>[], SFftFree>;
FftBuffer AllocateFftBuffer(size_t count);

// A planned pair of transforms of one size: forward out[j] = sum_n in[n] exp(-2 pi i j n / N),
// backward with +i; neither normalises. Out of place only (in != out), on whole buffers from
// AllocateFftBuffer (FFTW's plans hold to the alignment they were made for). Executing is safe
// from several threads at once; planning is serialised.
class CFft {
public:
    // The plans for n points (1-D) or rows x columns (2-D), made on first use.
    static const CFft& Line(int n);
    static const CFft& Plane(int rows, int columns);

    int Size() const { return m_nSize; }
    void Forward(const std::complex<float>* in, std::complex<float>* out) const;
    void Backward(const std::complex<float>* in, std::complex<float>* out) const;

    // The smallest length >= n whose only prime factors are 2, 3, 5 and 7: the sizes FFTW
    // transforms fastest.
    static int FastSize(int n);

    ~CFft();
    CFft(const CFft&) = delete;
    CFft& operator=(const CFft&) = delete;

private:
    CFft(int rows, int columns, unsigned flags);
    int m_nSize = 0;
    void* m_forward = nullptr;
    void* m_backward = nullptr;
};

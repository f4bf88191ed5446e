#include "FftPlans.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

// FFTW's planner is not reentrant: every plan is made under this lock.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

fftwf_complex* Raw(const std::complex<float>* p) {
    // std::complex<float> and fftwf_complex share their layout (two floats, real first).
    return reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(p));
}

}  // namespace

void SFftFree::operator()(std::complex<float>* p) const { fftwf_free(p); }

FftBuffer AllocateFftBuffer(size_t count) {
    auto* p = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(std::complex<float>) * count));
    for (size_t i = 0; i < count; ++i) p[i] = {};
    return FftBuffer(p);
}

CFft::CFft(int rows, int columns, unsigned flags) : m_nSize(rows * columns) {
    // The plans are made on these scratch arrays and run on the callers' arrays of the same
    // size and alignment.
    FftBuffer a = AllocateFftBuffer(static_cast<size_t>(m_nSize));
    FftBuffer b = AllocateFftBuffer(static_cast<size_t>(m_nSize));
    if (rows == 1) {
        m_forward = fftwf_plan_dft_1d(columns, Raw(a.get()), Raw(b.get()), FFTW_FORWARD, flags);
        m_backward = fftwf_plan_dft_1d(columns, Raw(a.get()), Raw(b.get()), FFTW_BACKWARD, flags);
    } else {
        m_forward =
            fftwf_plan_dft_2d(rows, columns, Raw(a.get()), Raw(b.get()), FFTW_FORWARD, flags);
        m_backward =
            fftwf_plan_dft_2d(rows, columns, Raw(a.get()), Raw(b.get()), FFTW_BACKWARD, flags);
    }
}

CFft::~CFft() {
    std::lock_guard<std::mutex> hold(PlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
    fftwf_destroy_plan(static_cast<fftwf_plan>(m_backward));
}

const CFft& CFft::Line(int n) { return Plane(1, n); }

const CFft& CFft::Plane(int rows, int columns) {
    static std::map<std::pair<int, int>, std::unique_ptr<CFft>> plans;
    std::lock_guard<std::mutex> hold(PlannerLock());
    auto& slot = plans[{rows, columns}];
    // Planned by estimate, without trial runs: for a row of the default picture (810 points)
    // FFTW_MEASURE takes 61 ms to plan and its transform runs 2 % faster (5.9 against 6.0 us),
    // which pays back only after some 750 pictures.
    if (!slot) slot.reset(new CFft(rows, columns, FFTW_ESTIMATE));
    return *slot;
}

void CFft::Forward(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft(static_cast<fftwf_plan>(m_forward), Raw(in), Raw(out));
}

void CFft::Backward(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft(static_cast<fftwf_plan>(m_backward), Raw(in), Raw(out));
}

int CFft::FastSize(int n) {
    for (int m = n < 1 ? 1 : n;; ++m) {
        int r = m;
        for (int p : {2, 3, 5, 7})
            while (r % p == 0) r /= p;
        if (r == 1) return m;
    }
}

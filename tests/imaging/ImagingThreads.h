// The number of threads the image passes share their rows among, fixed for one test.
#pragma once

#include "imaging/RowBands.h"

// The default (as many as cores, up to four) comes back when the test ends.
class CImagingThreads {
public:
    explicit CImagingThreads(int threads) { SetImagingThreads(threads); }
    ~CImagingThreads() { SetImagingThreads(0); }
    CImagingThreads(const CImagingThreads&) = delete;
    CImagingThreads& operator=(const CImagingThreads&) = delete;
};

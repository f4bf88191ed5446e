// The picture and the sums of an image as plain vectors, top row first, for comparisons.
#pragma once

#include <vector>

#include "imaging/IntensityBitmap.h"

template <class T>
std::vector<T> TopDown(const CImageRows<const T>& rows) {
    std::vector<T> out;
    if (!rows) return out;
    out.reserve(static_cast<size_t>(rows.Width()) * static_cast<size_t>(rows.Height()));
    for (int y = 0; y < rows.Height(); ++y) out.insert(out.end(), rows.Row(y), rows.Row(y) + rows.Width());
    return out;
}

inline std::vector<uint32_t> PictureOf(const CIntensityBitmap& b) { return TopDown(b.PictureRows()); }
inline std::vector<int> SumsOf(const CIntensityBitmap& b) { return TopDown(b.SumRows()); }

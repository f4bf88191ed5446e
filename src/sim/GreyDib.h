// A grey picture as the frame DIB a capture driver delivers: the 40-byte header directly
// followed by 24-bit rows, bottom row first, each padded to a whole 4-byte word. The header lies
// so that the rows begin on a 64-byte boundary, where the camera can stream them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/DibTypes.h"
#include "imaging/ImageBuffer.h"

class CGreyDib {
public:
    // Fills the DIB from `grey` (top row first, width bytes a row, width x height bytes).
    // False, keeping the previous contents, for a non-positive size or too short a buffer.
    bool Assign(int width, int height, const std::vector<uint8_t>& grey);

    // Sets the header up for a picture of that size, keeping the storage when the size is
    // unchanged (the rows then hold the last picture); false for a non-positive size. The rows
    // are then filled through StoredRow.
    bool Prepare(int width, int height);
    // Stored row `row` (0 the picture's bottom row) of the prepared picture: 3 x width bytes.
    uint8_t* StoredRow(int row);

    // Null until the first Assign or Prepare.
    const BITMAPINFOHEADER* Header() const;
    size_t Size() const { return m_nBytes; }
    // The packed DIB as bytes (header and rows).
    std::vector<uint8_t> Packed() const;
    // Writes a .BMP file: the 14-byte file header, then the packed DIB.
    bool SaveBmp(const std::string& path, std::string* error) const;

private:
    // The header 24 bytes into storage aligned to 64, the rows from byte 64 on.
    static constexpr size_t kHeaderOffset = 24;
    CImageBuffer<uint8_t> m_storage;
    size_t m_nBytes = 0;
    size_t m_nStride = 0;
};

// The document's image: the picture the view shows, and the integer brightness accumulator
// from which every measurement of the test is taken.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "DibTypes.h"
#include "ImageBuffer.h"
#include "ImageRows.h"

struct CSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const CSize&) const = default;
};

class CIntensityBitmap;

// Exclusive access to the picture's pixels: 0x00RRGGBB words, width words a row (ImageRows.h:
// row y counts from the top, the rows lie bottom row first). While a lock is held, SetFromDib
// refuses, as it does while a memory DC is in use.
class CPictureLock {
public:
    CPictureLock(CPictureLock&& other) noexcept;
    CPictureLock& operator=(CPictureLock&&) = delete;
    CPictureLock(const CPictureLock&) = delete;
    CPictureLock& operator=(const CPictureLock&) = delete;
    ~CPictureLock();

    // Empty (false) when there is no picture.
    CImageRows<uint32_t> Rows() const { return m_rows; }
    int Width() const { return m_rows.Width(); }
    int Height() const { return m_rows.Height(); }
    // Sets one pixel; points outside the picture are ignored.
    void SetPixel(int x, int y, uint32_t rgb);
    // Outline of the rectangle (left, top) .. (right, bottom) with right and bottom exclusive,
    // as a one-pixel pen draws it; clipped to the picture.
    void FrameRect(int left, int top, int right, int bottom, uint32_t rgb);

private:
    friend class CIntensityBitmap;
    explicit CPictureLock(CIntensityBitmap* owner);
    CIntensityBitmap* m_pOwner = nullptr;
    CImageRows<uint32_t> m_rows;
};

class CIntensityBitmap {
public:
    CIntensityBitmap();
    ~CIntensityBitmap();
    CIntensityBitmap(const CIntensityBitmap&) = delete;
    CIntensityBitmap& operator=(const CIntensityBitmap&) = delete;

    // Accumulator. Both ignore a frame they cannot take (null, compressed, top-down, other
    // than 24 or 32 bits for AddFrame, more than 2^28 pixels). AddFrame restarts the sums when
    // the frame's width or height differs from the accumulator's.
    void ResetSums(const BITMAPINFOHEADER* frame);
    void AddFrame(const BITMAPINFOHEADER* frame);
    // SetFromDib(frame) then AddFrame(frame), with the same results, in one walk over the frame
    // when the picture and the sums already have its size (every frame of a sample but the
    // first after a change of size): the picture is refilled as the rows are added. A handler
    // run between slices that reads, locks or replaces the picture has the rest of the refill
    // done first, so it finds the picture as it would after the pair of calls.
    void ShowAndAddFrame(const BITMAPINFOHEADER* frame);

    // Measurements on the accumulator.
    int GetLevel(int x, int y, int h);
    int ZoneDifference(int x, int y, int r, int h);
    int DiscMean(int x, int y, int n) const;

    // Drawing into the picture.
    void RenderLevels();
    void DrawSquare(int x, int y, int halfSide);

    // Makes the picture show a frame DIB (header directly followed by its colour table and
    // pixel rows; 1, 4, 8, 16, 24 or 32 bits, bottom-up). False, changing nothing, for null,
    // compressed, a header it cannot show, while the picture is locked, or when a picture of a
    // new size cannot be allocated.
    bool SetFromDib(const BITMAPINFOHEADER* dib);

    // The picture: present once SetFromDib or LoadBmp made it.
    bool HasBitmap() const { return !m_picture.empty(); }
    // Changes whenever a new picture is made (a refill of the same size keeps it).
    uint64_t BitmapId() const { return m_nBitmapId; }
    // Locks the picture for drawing (the memory DC of the original design).
    CPictureLock GetMemoryDC();
    bool IsLocked() const { return m_nLocks > 0; }
    // Read access for painting; valid until the picture is next replaced. Empty without one.
    CImageRows<const uint32_t> PictureRows() const;

    CSize GetSize() const;

    // Files (BmpFile.cpp).
    // Makes the picture from a .BMP file (see ReadBmpFile for what is read) and gives it an
    // empty accumulator of its size. False, changing nothing, with the reason in *error, for a
    // file that is refused, or while a picture exists or is locked: loading never replaces one.
    bool LoadBmp(const std::string& path, std::string* error = nullptr);
    // Writes the packed DIB of the picture behind a file header; false with a reason in *error.
    bool SaveBmp(const std::string& path, std::string* error = nullptr) const;
    // The picture as a packed 32-bit DIB (header, rows bottom-up); empty without a picture.
    std::vector<uint8_t> GetDib() const;

    // Accumulator state, read by the measurements, the tests and the view. SumRows() writes out
    // any zeros a reset left pending, so the cells it shows are always current. Valid until the
    // next ResetSums or frame of another size; empty without sums.
    CImageRows<const int> SumRows() const;
    bool HasSums() const { return !m_pSums.empty(); }
    int m_nFrames = 0;
    int m_nCells = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nMin = 0;
    int m_nMax = 255;

private:
    friend class CPictureLock;
    // The level at a point that may lie anywhere, also beyond the range of int.
    int LevelAt(int64_t x, int64_t y, int h);
    int64_t KernelMean(int64_t x, int64_t y, int h);
    int Normalize(int64_t a) const;
    // AddFrame's pass; with show, the picture (of the frame's size) is refilled on the way.
    void AddFrameRows(const BITMAPINFOHEADER* frame, bool show);
    // Decodes the pixel rows of a checked DIB into a picture of its size, row for stored row.
    static void DecodeDib(const BITMAPINFOHEADER& header, const uint8_t* table,
                          const uint8_t* bits, uint32_t* out);
    // Replaces the picture with a fresh buffer of the DIB's size; false, changing nothing,
    // when the buffer cannot be had. The fresh buffer's pages are faulted in between calls of
    // the message hook first, the old picture still in place for the handlers.
    bool MakePicture(const BITMAPINFOHEADER& header, const uint8_t* table, const uint8_t* bits);

    void FinishRefill() const;
    // Writes the zeros a reset left pending into the stored rows from m_nValidRows on.
    void ClearStaleRows() const;
    // Stored row (0 the bottom one, as in a frame DIB) of the accumulator's row y.
    int64_t StoredSumRow(int64_t y) const { return m_nHeight - 1 - y; }

    // The sums, stored as the frame's rows are, the bottom row first (ImageRows.h); allocated
    // without zeroing: only the valid rows are ever read.
    mutable CImageBuffer<int> m_pSums;
    // Stored rows 0 .. m_nValidRows - 1 (the bottom ones) hold sums; the rest count as zero. A
    // reset only lowers this, and the next frame stores its sums there instead of adding them,
    // which spares a pass over the whole accumulator.
    mutable int64_t m_nValidRows = 0;
    std::vector<int> m_pKernel;
    int m_nKernelCells = 0;
    int m_nKernelSum = 0;
    // Changes with every ResetSums, so that a pass interrupted by the message hook can tell
    // that the accumulator it was filling has been restarted under it.
    uint64_t m_nSumsGeneration = 0;

    // 0x00RRGGBB, stored as the frame's rows are, the bottom row first; a new picture is
    // decoded into without being zeroed first.
    mutable CImageBuffer<uint32_t> m_picture;
    int m_nPicWidth = 0;
    int m_nPicHeight = 0;
    uint64_t m_nBitmapId = 0;
    int m_nLocks = 0;
    // A frame ShowAndAddFrame is refilling the picture from, stored rows m_nRefilledRows on
    // still to come; FinishRefill decodes those, and whatever reads or writes the picture calls
    // it first.
    mutable const BITMAPINFOHEADER* m_pRefillFrame = nullptr;
    mutable int64_t m_nRefilledRows = 0;
};

// Colour-table entries that follow a header: biClrUsed, or the implied 2, 16, 256 for 1, 4, 8 bits.
int ColorTableEntries(const BITMAPINFOHEADER* header);

// "REC HH:MM:SS MM/DD/YY" for the given local time.
std::string TimeStampText(std::time_t when);

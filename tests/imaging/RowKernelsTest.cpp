// Every row kernel of every instruction set the processor runs against the formula it stands for,
// on widths that leave every possible tail behind the vector steps. Each row lies in a heap block
// of its exact size, so a kernel that reads or writes a byte past the row shows up under
// AddressSanitizer, and a wrong tail shows up as a wrong value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/RowKernels.h"

namespace {

const int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 11, 12, 15, 16, 17, 18, 19, 23, 24, 27, 31, 32, 33, 37, 64, 1921};

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

int PixelSum(const std::vector<uint8_t>& row, int bytes, int x) {
    return row[static_cast<size_t>(bytes * x)] + row[static_cast<size_t>(bytes * x + 1)] +
           row[static_cast<size_t>(bytes * x + 2)];
}

// Random rows with a black and a white pixel, one in the middle and the other last, where the
// plain loop that finishes a vector row takes over: a tail that is skipped or not compared shows
// in the bounds.
std::vector<uint8_t> TestRow(int width, int bytes, std::mt19937& rng) {
    std::vector<uint8_t> row = RandomBytes(static_cast<size_t>(width) * bytes, rng);
    int dark = width / 2, bright = width - 1;
    if (width % 2) std::swap(dark, bright);
    for (int i = 0; i < 3; ++i) {
        row[static_cast<size_t>(dark * bytes + i)] = 0;
        row[static_cast<size_t>(bright * bytes + i)] = 255;
    }
    return row;
}

}  // namespace

TEST(RowKernels, ThePlainLoopsComeFirstAndTheBestIsOneOfTheSets) {
    const auto sets = SupportedRowKernels();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(std::string(sets.front()->name), "plain");
    EXPECT_EQ(&RowKernels(), sets.back());
}

TEST(RowKernels, SumsAddAndStoreEveryPixelWithTheRowsExtremes) {
    std::mt19937 rng(7);
    for (const SRowKernels* k : SupportedRowKernels()) {
        for (int bytes : {3, 4}) {
            for (int width : kWidths) {
                for (bool add : {true, false}) {
                    SCOPED_TRACE(testing::Message() << k->name << ", " << 8 * bytes << " bits, width "
                                                    << width << (add ? ", add" : ", store"));
                    const std::vector<uint8_t> row = TestRow(width, bytes, rng);
                    std::vector<int> cells(static_cast<size_t>(width));
                    for (int& c : cells) c = static_cast<int>(rng() % 3061);
                    std::vector<int> expected(cells);
                    int lo = 32767, hi = 0;
                    for (int x = 0; x < width; ++x) {
                        const size_t i = static_cast<size_t>(x);
                        expected[i] = (add ? cells[i] : 0) + PixelSum(row, bytes, x);
                        lo = std::min(lo, expected[i]);
                        hi = std::max(hi, expected[i]);
                    }
                    auto f = bytes == 3 ? (add ? k->addRow24 : k->storeRow24)
                                        : (add ? k->addRow32 : k->storeRow32);
                    int gotLo = 32767, gotHi = 0;
                    f(cells.data(), row.data(), width, gotLo, gotHi);
                    EXPECT_EQ(cells, expected);
                    EXPECT_EQ(gotLo, lo);
                    EXPECT_EQ(gotHi, hi);

                    // Bounds from earlier rows that this row does not reach are kept.
                    int keptLo = -5, keptHi = 1 << 20;
                    f(cells.data(), row.data(), width, keptLo, keptHi);
                    EXPECT_EQ(keptLo, -5);
                    EXPECT_EQ(keptHi, 1 << 20);
                }
            }
        }
    }
}

TEST(RowKernels, DecodeGivesPictureWordsAndIgnoresTheFourthByte) {
    // Cached and streamed, the picture row at every offset against the 32-byte boundaries
    // streamed words need; the words before the row stay as they were.
    std::mt19937 rng(11);
    for (const SRowKernels* k : SupportedRowKernels()) {
        for (int bytes : {3, 4}) {
            for (int width : kWidths) {
                for (bool stream : {false, true}) {
                    for (size_t offset : {0, 1, 3, 7}) {
                        SCOPED_TRACE(testing::Message()
                                     << k->name << ", " << 8 * bytes << " bits, width " << width
                                     << (stream ? ", streamed" : ", cached") << ", offset "
                                     << offset);
                        const std::vector<uint8_t> row = TestRow(width, bytes, rng);
                        std::vector<uint32_t> block(offset + static_cast<size_t>(width),
                                                    0xDEADBEEF);
                        std::vector<uint32_t> expected(block);
                        for (int x = 0; x < width; ++x) {
                            const uint8_t* p = row.data() + static_cast<size_t>(bytes * x);
                            expected[offset + static_cast<size_t>(x)] =
                                p[0] | (p[1] << 8) | (p[2] << 16);
                        }
                        (bytes == 3 ? k->decodeRow24 : k->decodeRow32)(block.data() + offset,
                                                                       row.data(), width, stream);
                        EXPECT_EQ(block, expected);
                    }
                }
            }
        }
    }
}

TEST(RowKernels, PaintGivesTheClampedLevelOfEverySum) {
    // The level (c - floor) x 255 / range truncated toward zero, then held to 0 .. 255, for every
    // sum from a little below the floor to a little above the ceiling: each quotient the vector
    // sets take in single precision and correct is checked, exact multiples of the range too.
    struct Case {
        int floor, range;
    };
    const Case cases[] = {{0, 1},    {0, 2},     {5, 3},    {0, 255},    {17, 256},
                          {-100, 400}, {0, 765}, {90, 3825}, {0, 4095},  {0, 4096},  {7, 4097}, {1000, 9999},
                          {0, 32768}, {-3, 65521}, {0, 65535}, {2000000, 65535}};
    for (const SRowKernels* k : SupportedRowKernels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << k->name << ", floor " << c.floor << ", range "
                                            << c.range);
            std::vector<int> cells;
            for (int64_t v = int64_t{c.floor} - 3; v <= int64_t{c.floor} + c.range + 3; ++v) {
                cells.push_back(static_cast<int>(v));
            }
            std::vector<uint32_t> out(cells.size()), expected(cells.size());
            for (size_t i = 0; i < cells.size(); ++i) {
                const int64_t level = (int64_t{cells[i]} - c.floor) * 255 / c.range;
                expected[i] = static_cast<uint32_t>(std::clamp<int64_t>(level, 0, 255)) * 0x010101u;
            }
            for (bool stream : {false, true}) {
                std::vector<uint32_t> got(out.size());
                k->paintRow(got.data(), cells.data(), static_cast<int>(cells.size()), c.floor,
                            c.range, stream);
                EXPECT_EQ(got, expected) << (stream ? "streamed" : "cached");
            }
        }
        // Every tail, from cells of their exact length.
        std::mt19937 rng(13);
        for (int width : kWidths) {
            SCOPED_TRACE(testing::Message() << k->name << ", width " << width);
            std::vector<int> cells(static_cast<size_t>(width));
            for (int& v : cells) v = static_cast<int>(rng() % 4000) - 50;
            std::vector<uint32_t> out(cells.size()), expected(cells.size());
            for (size_t i = 0; i < cells.size(); ++i) {
                const int64_t level = (int64_t{cells[i]} - 20) * 255 / 3700;
                expected[i] = static_cast<uint32_t>(std::clamp<int64_t>(level, 0, 255)) * 0x010101u;
            }
            for (bool stream : {false, true}) {
                // At every offset against the boundaries streamed words need, from a block that
                // ends where the row does.
                for (size_t offset : {0, 1, 3, 7}) {
                    std::vector<uint32_t> block(offset + out.size(), 0xDEADBEEF);
                    k->paintRow(block.data() + offset, cells.data(), width, 20, 3700, stream);
                    EXPECT_EQ(std::vector<uint32_t>(block.begin() + static_cast<long>(offset),
                                                    block.end()),
                              expected)
                        << (stream ? "streamed" : "cached") << ", offset " << offset;
                    for (size_t i = 0; i < offset; ++i) EXPECT_EQ(block[i], 0xDEADBEEF);
                }
            }
        }
    }
}

namespace {

// One row shown and summed in one read against decodeRow and addRow/storeRow alone, the picture
// row `offset` words into a block that ends where the row does.
void CheckShowSum(const SRowKernels& k, int bytes, int width, bool add, size_t offset, bool stream,
                  std::mt19937& rng) {
    const std::vector<uint8_t> row = TestRow(width, bytes, rng);
    std::vector<int> cells(static_cast<size_t>(width));
    for (int& c : cells) c = static_cast<int>(rng() % 3061);
    std::vector<int> expectedCells(cells);
    std::vector<uint32_t> expectedOut(static_cast<size_t>(width));
    int lo = 32767, hi = 0, expectedLo = 32767, expectedHi = 0;
    (bytes == 3 ? k.decodeRow24 : k.decodeRow32)(expectedOut.data(), row.data(), width, false);
    (bytes == 3 ? (add ? k.addRow24 : k.storeRow24) : (add ? k.addRow32 : k.storeRow32))(
        expectedCells.data(), row.data(), width, expectedLo, expectedHi);
    std::vector<uint32_t> block(offset + static_cast<size_t>(width), 0xDEADBEEF);
    auto f = bytes == 3 ? (add ? k.showAddRow24 : k.showStoreRow24)
                        : (add ? k.showAddRow32 : k.showStoreRow32);
    f(block.data() + offset, cells.data(), row.data(), width, lo, hi, stream);
    EXPECT_EQ(std::vector<uint32_t>(block.begin() + static_cast<long>(offset), block.end()),
              expectedOut);
    EXPECT_EQ(cells, expectedCells);
    EXPECT_EQ(lo, expectedLo);
    EXPECT_EQ(hi, expectedHi);
    for (size_t i = 0; i < offset; ++i) EXPECT_EQ(block[i], 0xDEADBEEF);
}

}  // namespace

TEST(RowKernels, ShowingAndSummingInOneReadGivesWhatEachGivesAlone) {
    // Every tail, both layouts, adding and storing, cached and streamed, at every offset of the
    // picture against the 32-byte boundaries streamed words need.
    std::mt19937 rng(17);
    for (const SRowKernels* k : SupportedRowKernels()) {
        for (int bytes : {3, 4}) {
            for (int width : kWidths) {
                for (bool add : {true, false}) {
                    for (bool stream : {false, true}) {
                        for (size_t offset : {0, 1, 3, 7}) {
                            SCOPED_TRACE(testing::Message()
                                         << k->name << ", " << 8 * bytes << " bits, width "
                                         << width << (add ? ", add" : ", store")
                                         << (stream ? ", streamed" : ", cached") << ", offset "
                                         << offset);
                            CheckShowSum(*k, bytes, width, add, offset, stream, rng);
                        }
                    }
                }
            }
        }
    }
}

TEST(RowKernels, CellSumsAreExactBeyondThirtyTwoBits) {
    std::mt19937 rng(19);
    for (const SRowKernels* k : SupportedRowKernels()) {
        for (int width : kWidths) {
            for (int fill : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << k->name << ", width " << width << ", fill " << fill);
                std::vector<int> cells(static_cast<size_t>(width));
                for (int& c : cells) {
                    c = fill == 0 ? static_cast<int>(rng() % 4000)
                        : fill == 1 ? INT32_MAX
                                    : static_cast<int>(rng());  // either sign, any size
                }
                int64_t expected = 0;
                for (int c : cells) expected += c;
                EXPECT_EQ(k->sumCells(cells.data(), width), expected);
            }
        }
        EXPECT_EQ(k->sumCells(nullptr, 0), 0);
    }
}

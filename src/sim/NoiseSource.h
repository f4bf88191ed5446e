// Reproducible camera noise: a seeded generator of standard normal deviates, fast enough to
// give every pixel of a full HD frame its own deviate in each tick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CNoiseSource {
public:
    explicit CNoiseSource(uint64_t seed = 1);

    void Seed(uint64_t seed);

    // 64 uniformly distributed bits (xoshiro256**).
    uint64_t Next() {
        const uint64_t result = Rotl(m_state[1] * 5, 7) * 9;
        const uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = Rotl(m_state[3], 45);
        return result;
    }

    // The low 12 bits of a 16-bit quarter of a draw select a cell.
    static constexpr uint32_t kCellMask = 0xFFF;

    // Four independent standard normal deviates from one draw: each 16-bit quarter selects one
    // of 4096 equally probable cells of the normal distribution (its median value). The
    // pictures are quantised to whole grey levels, far coarser than these cells.
    void Normal4(float out[4]) {
        const uint64_t r = Next();
        out[0] = m_pCells[r & kCellMask];
        out[1] = m_pCells[(r >> 16) & kCellMask];
        out[2] = m_pCells[(r >> 32) & kCellMask];
        out[3] = m_pCells[(r >> 48) & kCellMask];
    }

    // One standard normal deviate.
    float Normal();

    // Generators of Expose, drawn side by side.
    static constexpr int kLanes = 8;

    // One exposure of n pixels: out[i] is mean[i] + sigma[i] x a fresh deviate, rounded to the
    // nearest whole level and held to 0 .. 255. The deviates come from generators of their own,
    // each 16-bit quarter of their draws a cell as in Normal4; the processor works them side by
    // side where it can, and every processor gives the same pixels.
    void Expose(const float* mean, const float* sigma, uint8_t* out, size_t n);
    // The same pixels (the same deviates as Expose would draw) as 24-bit pixels: 3n bytes of
    // blue, green and red alike.
    void ExposeBgr(const float* mean, const float* sigma, uint8_t* out, size_t n);

    // The ways this processor can run an exposure, the plain loop first and the fastest last;
    // Expose and ExposeBgr take the fastest. For tests, which hold them to the same pixels.
    static int ExposeVariants();
    void ExposeVariant(int variant, const float* mean, const float* sigma, uint8_t* out, size_t n,
                       bool bgr);

private:

    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    const float* m_pCells;  // the cells, shared by all sources
    std::array<uint64_t, 4> m_state{};
    float m_spare[4] = {};
    int m_nSpare = 0;
    // The generators of Expose: word w of generator k at [w][k], as the vector lanes take them.
    alignas(64) uint64_t m_lanes[4][kLanes] = {};
};

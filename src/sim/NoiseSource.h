// Reproducible camera noise: a seeded generator of standard normal deviates, fast enough to
// give every pixel of a 640 x 480 frame its own deviate in each tick.
#pragma once

#include <array>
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

    // Four independent standard normal deviates from one draw: each 16-bit quarter selects one
    // of 65536 equally probable cells of the normal distribution (its median value). The
    // pictures are quantised to whole grey levels, far coarser than these cells.
    void Normal4(float out[4]) {
        const uint64_t r = Next();
        out[0] = m_pCells[r & 0xFFFF];
        out[1] = m_pCells[(r >> 16) & 0xFFFF];
        out[2] = m_pCells[(r >> 32) & 0xFFFF];
        out[3] = m_pCells[r >> 48];
    }

    // One standard normal deviate.
    float Normal();

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    const float* m_pCells;  // 65536 cells, shared by all sources
    std::array<uint64_t, 4> m_state{};
    float m_spare[4] = {};
    int m_nSpare = 0;
};

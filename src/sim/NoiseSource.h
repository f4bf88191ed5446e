// Reproducible camera noise: a seeded generator of standard normal deviates, fast enough to
// give every pixel of a 640 x 480 frame its own deviate in each tick.
#pragma once

#include <array>
#include <cstdint>

class CNoiseSource {
public:
    explicit CNoiseSource(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed);

    // 64 uniformly distributed bits (xoshiro256**).
    uint64_t Next();

    // Four independent standard normal deviates from one draw: each 16-bit quarter selects one
    // of 65536 equally probable cells of the normal distribution (its median value). The
    // pictures are quantised to whole grey levels, far coarser than these cells.
    void Normal4(float out[4]);

    // One standard normal deviate.
    float Normal();

private:
    std::array<uint64_t, 4> m_state{};
    float m_spare[4] = {};
    int m_nSpare = 0;
};

// Standard normal deviates from a seeded generator (xoshiro256** with the Box-Muller transform),
// for the moving air's screens and the camera's response: the same deviates on every machine for
// the same seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

class CGaussianSource {
public:
    explicit CGaussianSource(uint64_t seed) {
        // SplitMix64 spreads the seed over the generator's four words.
        uint64_t x = seed;
        for (uint64_t& s : m_state) {
            uint64_t z = (x += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }

    // 64 uniformly distributed bits.
    uint64_t Bits() {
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

    double Next() {
        if (m_bSpare) {
            m_bSpare = false;
            return m_dSpare;
        }
        // Two uniform numbers in (0, 1], 53 bits each, make two deviates.
        const double u = (static_cast<double>(Bits() >> 11) + 1) * 0x1.0p-53;
        const double v = static_cast<double>(Bits() >> 11) * 0x1.0p-53;
        const double r = std::sqrt(-2 * std::log(u));
        m_dSpare = r * std::sin(2 * std::numbers::pi * v);
        m_bSpare = true;
        return r * std::cos(2 * std::numbers::pi * v);
    }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_state[4] = {};
    double m_dSpare = 0;
    bool m_bSpare = false;
};

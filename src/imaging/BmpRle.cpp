#include "BmpRle.h"

#include <algorithm>

namespace {

// The escapes that follow a zero count.
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfPicture = 1;
constexpr uint8_t kJump = 2;

class CRleWriter {
public:
    explicit CRleWriter(const SRleTarget& t) : m_t(t) {}

    bool Done() const { return m_nY >= m_t.height; }
    void EndLine() {
        m_nX = 0;
        ++m_nY;
    }
    void Jump(int dx, int dy) {
        m_nX += dx;
        m_nY += dy;
    }
    // `count` pixels whose k-th index is index(k); those right of the picture are dropped.
    template <typename Index>
    void Put(int count, Index index) {
        const int64_t inside = std::clamp<int64_t>(m_t.width - m_nX, 0, count);
        if (inside > 0) Paint(inside, index);
        m_nX += count;
    }

private:
    template <typename Index>
    void Paint(int64_t inside, Index index) {
        uint8_t* p = m_t.rows + m_nY * m_t.stride + m_nX * 3;
        for (int64_t k = 0; k < inside; ++k, p += 3) {
            const uint32_t c = m_t.palette[index(static_cast<int>(k))];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    }

    const SRleTarget& m_t;
    // Row m_nY (from the bottom) is below the top whenever Put is called; m_nX grows by at
    // most 255 a code, so neither can overflow.
    int64_t m_nX = 0;
    int64_t m_nY = 0;
};

}  // namespace

bool ExpandRle(const uint8_t* data, size_t size, int bitCount, const SRleTarget& target) {
    CRleWriter out(target);
    const bool four = bitCount == 4;
    size_t i = 0;
    // A jump or an end of line past the top row ends the picture as the end mark does.
    while (!out.Done()) {
        if (size - i < 2) return false;
        const int count = data[i];
        const uint8_t value = data[i + 1];
        i += 2;
        if (count > 0) {
            // An encoded run: one index, or two nibbles taken in turn, high one first.
            if (four) {
                out.Put(count, [value](int k) { return k % 2 == 0 ? value >> 4 : value & 15; });
            } else {
                out.Put(count, [value](int) { return value; });
            }
            continue;
        }
        switch (value) {
        case kEndOfLine:
            out.EndLine();
            break;
        case kEndOfPicture:
            return true;
        case kJump:
            if (size - i < 2) return false;
            out.Jump(data[i], data[i + 1]);
            i += 2;
            break;
        default: {
            // An absolute run of `value` indices, padded to a whole 16-bit word.
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (size - i < bytes) return false;
            const uint8_t* run = data + i;
            if (four) {
                out.Put(value, [run](int k) { return k % 2 == 0 ? run[k / 2] >> 4 : run[k / 2] & 15; });
            } else {
                out.Put(value, [run](int k) { return run[k]; });
            }
            i += std::min(size - i, bytes + (bytes & 1));
            break;
        }
        }
    }
    return true;
}

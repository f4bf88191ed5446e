#include "BenchFrames.h"

#include <map>
#include <tuple>

const CTestFrame& FrameFor(const benchmark::State& state) {
    static std::map<std::tuple<int64_t, int64_t, int64_t>, CTestFrame> frames;
    const auto key = std::make_tuple(state.range(0), state.range(1), state.range(2));
    auto it = frames.find(key);
    if (it == frames.end()) {
        it = frames.emplace(key, MirrorFrame(static_cast<int>(state.range(0)),
                                             static_cast<int>(state.range(1)),
                                             static_cast<int>(state.range(2))))
                 .first;
    }
    return it->second;
}

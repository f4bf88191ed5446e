// A message hook for the imaging tests that counts its calls.
#pragma once

#include <chrono>
#include <functional>

#include "imaging/PumpHook.h"

// Counts the hook's calls. The passes call it between time slices; a slice of `interval` (none,
// unless given) makes them call it between any two chunks of rows, so that a test reaches the
// same point of a pass on any machine.
class CountingPump {
public:
    explicit CountingPump(std::function<void()> extra = {},
                          std::chrono::steady_clock::duration interval = {})
        : m_previous(PumpInterval()) {
        SetPumpInterval(interval);
        SetPumpPendingMessages([this, extra] {
            ++calls;
            if (extra) extra();
        });
    }
    ~CountingPump() {
        SetPumpPendingMessages({});
        SetPumpInterval(m_previous);
    }
    int calls = 0;

private:
    std::chrono::steady_clock::duration m_previous;
};

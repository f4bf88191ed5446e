// The hook that long image passes call so that a window stays responsive while they run.
// The desktop program sets it to process its pending events; unset, calling it costs a test.
#pragma once

#include <chrono>
#include <functional>

void SetPumpPendingMessages(std::function<void()> pump);
void PumpPendingMessages();

// How long a pass runs between two calls of the hook, unless set otherwise: short enough that a
// window never looks stuck, long enough that a pass on the pool is seldom held to call it.
constexpr std::chrono::milliseconds kPumpInterval{2};

// Tests set 0, which calls the hook after every chunk of rows, to reach a given point of a pass
// on any machine.
void SetPumpInterval(std::chrono::steady_clock::duration interval);
std::chrono::steady_clock::duration PumpInterval();

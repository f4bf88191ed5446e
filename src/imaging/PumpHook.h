// The hook that long image passes call so that a window stays responsive while they run.
// The desktop program sets it to process its pending events; unset, calling it costs a test.
#pragma once

#include <chrono>
#include <functional>

void SetPumpPendingMessages(std::function<void()> pump);
void PumpPendingMessages();

// How long a pass runs between two calls of the hook: 2 ms unless set. Tests set 0, which calls
// it after every chunk of rows, to reach a given point of a pass on any machine.
void SetPumpInterval(std::chrono::steady_clock::duration interval);
std::chrono::steady_clock::duration PumpInterval();

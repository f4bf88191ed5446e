// The hook that long image passes call so that a window stays responsive while they run.
// The desktop program sets it to process its pending events; unset, calling it costs a test.
#pragma once

#include <functional>

void SetPumpPendingMessages(std::function<void()> pump);
void PumpPendingMessages();

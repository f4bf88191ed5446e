/*
 * Holds the process-wide hook and the interval passes read, each in a function-local static built
 * on first use.
 */
#include "PumpHook.h"

#include <algorithm>
#include <utility>

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}

std::chrono::steady_clock::duration& Interval() {
    static std::chrono::steady_clock::duration interval = kPumpInterval;
    return interval;
}
}  // namespace

void SetPumpPendingMessages(std::function<void()> pump) { Hook() = std::move(pump); }

void PumpPendingMessages() {
    auto& hook = Hook();
    // Calling an empty std::function would throw std::bad_function_call.
    if (hook) hook();
}

void SetPumpInterval(std::chrono::steady_clock::duration interval) {
    // Negative intervals are stored as zero: -5 ms becomes 0.
    Interval() = std::max(interval, std::chrono::steady_clock::duration::zero());
}

std::chrono::steady_clock::duration PumpInterval() { return Interval(); }

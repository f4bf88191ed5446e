#include "PumpHook.h"

#include <utility>

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void SetPumpPendingMessages(std::function<void()> pump) { Hook() = std::move(pump); }

void PumpPendingMessages() {
    auto& hook = Hook();
    if (hook) hook();
}

/*
 * Turns one option's name and text into a field of SStandPhysics. The text is read as a number
 * once, for every option but --optics, and each branch checks its own range before it writes, so a
 * refused value leaves the settings as they were. Rules that tie several options together, such as
 * moving air without wave optics, are left to SStandPhysics::Check.
 */
#include "StandPhysicsOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// A finite number, the whole text.
std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The end pointer refuses trailing text such as 12mm, and isfinite refuses nan and inf, which
    // strtod reads.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

const std::vector<std::string>& StandPhysicsOptionNames() {
    static const std::vector<std::string> names = {"--optics", "--air-r0", "--air-speed", "--drift",
                                                   "--gamma",  "--bits",   "--jpeg"};
    return names;
}

std::optional<std::string> TakeStandPhysicsOption(SStandPhysics& p, const std::string& name,
                                                  const std::string& value) {
    if (name == "--optics") {
        if (value != "wave" && value != "geometric") return " (wave or geometric)";
        p.bWaveOptics = value == "wave";
        return std::nullopt;
    }
    const std::optional<double> v = Number(value);
    auto within = [&](double lo, double hi) { return v && *v >= lo && *v <= hi; };
    if (name == "--air-r0") {
        // 0 and 1 pass but 0.5 does not. within is false for an unreadable number, so *v is read
        // only when there is one.
        if (!within(0, 10000) || (*v > 0 && *v < 1)) return " (mm, 1..10000, 0 for still air)";
        p.air.dR0 = *v;
    } else if (name == "--air-speed") {
        if (!within(0, 10000)) return " (mm/s, 0..10000)";
        p.air.dSpeed = *v;
    } else if (name == "--drift") {
        if (!within(-1000, 1000)) return " (um per minute, -1000..1000)";
        p.dRocDriftUmPerMin = *v;
    } else if (name == "--gamma") {
        if (!within(0.2, 5)) return " (0.2..5)";
        p.camera.dGamma = *v;
    } else if (name == "--bits") {
        if (!v || (*v != 8 && *v != 12)) return " (8 or 12)";
        p.camera.nBits = static_cast<int>(*v);
    } else if (name == "--jpeg") {
        if (!within(1, 100) || *v != std::floor(*v)) return " (a quality of 1..100)";
        p.camera.nJpegQuality = static_cast<int>(*v);
    } else {
        return " (not an option of the virtual stand)";
    }
    return std::nullopt;
}

// The precise readings on the virtual stand rendered by wave optics, a few mirrors of
// scripts/wave-accuracy.sh's table: a sphere within the bound, whose nulls diffraction does not
// move, and conics whose readings diffraction moves, each zone within three of its sigmas (the
// diffraction term included), both testers.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/CliTestSupport.h"

namespace {

struct SZone {
    double radius = 0, error = 0, sigma = 0, diffraction = 0;
};

std::vector<SZone> Zones(const std::string& out) {
    std::vector<SZone> zones;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, index;
        words >> key >> index;
        if (key != "zone") continue;
        SZone z;
        std::string value;
        while (words >> key >> value) {
            const double v = std::strtod(value.c_str(), nullptr);
            if (key == "radius") z.radius = v;
            if (key == "precise-error") z.error = v;
            if (key == "sigma") z.sigma = v;
            if (key == "diffraction-sigma") z.diffraction = v;
        }
        zones.push_back(z);
    }
    return zones;
}

}  // namespace

TEST(WaveAccuracy, TheReadingsHoldTheBoundOrTheirSigma) {
    struct SMirror {
        const char *diameter, *roc, *conic;
        bool bFixed;
        bool bWithinBound;  // else within three sigma
    };
    const SMirror mirrors[] = {{"100", "2000", "0", false, true},
                               {"150", "2400", "-1", false, false},
                               {"200", "2400", "-1.2", true, false}};
    CScratchDir dir;
    for (const SMirror& m : mirrors) {
        SCOPED_TRACE(testing::Message() << m.diameter << " mm, R " << m.roc << ", K " << m.conic
                                        << (m.bFixed ? ", fixed source" : ""));
        std::vector<std::string> args = {"simulate", "--optics", "wave", "--diameter", m.diameter,
                                         "--roc", m.roc, "--conic", m.conic, "--zones", "12",
                                         "--steps", "40", "--refine-steps", "0", "--camera", "320x240"};
        if (m.bFixed) args.push_back("--fixed-source");
        const CliResult r = RunCli(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<SZone> zones = Zones(r.out);
        ASSERT_EQ(zones.size(), 12u);
        const double roc = std::strtod(m.roc, nullptr);
        for (const SZone& z : zones) {
            const double bound = std::max(0.005, 5e-4 * roc * 0.1 / z.radius);
            if (m.bWithinBound) {
                EXPECT_LE(std::abs(z.error), bound) << "zone " << z.radius;
            } else {
                EXPECT_GT(z.diffraction, 0.0) << "zone " << z.radius;
                EXPECT_LE(std::abs(z.error), 3 * z.sigma) << "zone " << z.radius;
            }
        }
    }
}

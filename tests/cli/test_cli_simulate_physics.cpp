// zonalyze-cli simulate with the stand's physics and the sampling at the camera's rate: the
// options refused before anything runs, and short tests that complete under them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli/CliTestSupport.h"

namespace {

// The summary lines ("precise-rms-error 0.0012", "stand-seconds 145.7") by their first word.
std::map<std::string, double> WaveSummary(const std::string& out) {
    std::map<std::string, double> s;
    std::istringstream in(out);
    std::string key;
    double value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> key >> value && key != "zone") s[key] = value;
    }
    return s;
}

CliResult SimulateWave(const CScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "simulate");
    return RunCli(dir, args);
}

}  // namespace

TEST(SimulatePhysics, RefusesWhatTheStandCannotSimulate) {
    const std::vector<std::vector<std::string>> cases = {
        {"--optics", "rays"},       {"--air-r0", "-5"},          {"--air-r0", "0.5"},
        {"--air-r0", "30"},         {"--air-speed", "-1"},       {"--drift", "2000"},
        {"--gamma", "0"},           {"--gamma", "x"},            {"--bits", "10"},
        {"--jpeg", "0"},            {"--jpeg", "80.5"},          {"--bits", "12", "--jpeg", "80"},
        {"--sampling", "fast"},     {"--frames", "30"},          {"--settle", "0.2"},
        {"--sampling", "camera", "--frames", "0"},  {"--sampling", "camera", "--settle", "-1"},
    };
    CScratchDir dir;
    for (const auto& args : cases) {
        const CliResult r = SimulateWave(dir, args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("simulate: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("zone "), std::string::npos);
    }
    EXPECT_NE(SimulateWave(dir, {"--air-r0", "30"}).err.find("--optics wave"), std::string::npos);
    EXPECT_FALSE(FileExists(dir.File("zonalyze.txt")));
}

TEST(SimulatePhysics, AShortWaveOpticsTestAtTheCamerasRateCompletes) {
    // The same mirror and sweep at one frame a tick and at the camera's rate: both complete,
    // and the camera's rate needs a fraction of the stand's time.
    CScratchDir dir;
    const std::vector<std::string> common = {"--optics", "wave", "--zones", "6", "--steps", "16",
                                             "--refine-steps", "0", "--camera", "320x240",
                                             "--gamma", "2.2", "--bits", "12", "--drift", "0.5"};
    std::vector<std::string> camera = common;
    camera.insert(camera.end(), {"--sampling", "camera", "--frames", "10"});
    const CliResult tick = SimulateWave(dir, common), rate = SimulateWave(dir, camera);
    ASSERT_EQ(tick.status, 0) << tick.err;
    ASSERT_EQ(rate.status, 0) << rate.err;
    const auto a = WaveSummary(tick.out), b = WaveSummary(rate.out);
    ASSERT_TRUE(a.count("stand-seconds") && b.count("stand-seconds"));
    EXPECT_EQ(a.at("stand-seconds"), a.at("ticks"));
    EXPECT_LT(b.at("stand-seconds"), a.at("stand-seconds") / 4);
    EXPECT_NEAR(b.at("stand-seconds"), b.at("ticks") / 30.0, 0.1);
    // A slow mirror's readings in still air, 8-bit JPEG pictures or 12-bit ones.
    for (const auto* s : {&a, &b}) EXPECT_LT(s->at("precise-max-error"), 0.05);
    std::vector<std::string> jpeg = {"--optics", "wave", "--zones", "6", "--steps", "16",
                                     "--refine-steps", "0", "--camera", "320x240", "--jpeg", "75"};
    const CliResult j = SimulateWave(dir, jpeg);
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_LT(WaveSummary(j.out).at("precise-max-error"), 0.05);
}

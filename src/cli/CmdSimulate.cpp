// zonalyze-cli simulate: one complete automatic test on the virtual test stand, run on the real
// document and sequence the way a user runs it, ticking as fast as the machine allows.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "capture/SimCamera.h"
#include "doc/LumetryDoc.h"
#include "imaging/ZoneScanGeometry.h"
#include "sim/MirrorOptics.h"
#include "sim/VirtualStage.h"

namespace {

constexpr const char* kCompletion = "Automatic Test completed, see file 'zonalyze.txt' !";

void PrintUsage(FILE* out) {
    std::fputs(
        "Usage: zonalyze-cli simulate [OPTIONS]\n"
        "\n"
        "Runs one complete automatic test on the virtual test stand: a simulated mirror seen\n"
        "past the knife edge by a simulated camera, and a simulated stepper controller on a\n"
        "pseudo-terminal that the program drives through its serial line. Prints every zone's\n"
        "reading against the exact null position of the simulated mirror.\n"
        "\n"
        "Mirror and tester:\n"
        "  --diameter MM        mirror diameter (default 150)\n"
        "  --roc MM             radius of curvature at the centre (default 2400)\n"
        "  --conic K            conic constant: 0 sphere, -1 paraboloid (default -1)\n"
        "  --zone-error R:W:NM  a raised (NM > 0) or turned-down zone at radius R mm,\n"
        "                       W mm wide, NM nanometres high\n"
        "  --fixed-source       fixed-source tester (default: moving source)\n"
        "  --slit MM            slit width (default 0.1)\n"
        "Test:\n"
        "  --zones N            zones, 2..40 (default 40)\n"
        "  --steps N            ROC steps, 2..100 (default 100)\n"
        "  --increment MM       ROC distance between steps (default 0.05)\n"
        "  --start MM           ROC position of the first step, from the mirror's vertex\n"
        "                       (default 0.5 mm inside the radius of curvature)\n"
        "Camera:\n"
        "  --noise SIGMA        read noise in grey levels (default 2); 0 also turns off the\n"
        "                       shot noise, for a noise-free camera\n"
        "  --seed N             seed of the noise (default 1)\n"
        "Output:\n"
        "  --save OUT.lum       save the test as a document file\n"
        "  --report OUT         write the report to OUT as well (the test itself writes\n"
        "                       zonalyze.txt in the working directory)\n"
        "\n"
        "Output lines: zone <index> radius <mm> roc <mm> theory <mm> error <mm>\n"
        "nominal-theory <mm> nominal-error <mm>, where theory is the exact null position at\n"
        "the radius the scan really sampled and nominal-theory at the zone's radius; then\n"
        "the RMS and largest errors of both and the test's tick count.\n",
        out);
}

struct SOptions {
    SMirrorShape mirror;
    bool bFixedSource = false;
    double dSlit = 0.1;
    int nZones = 40;
    int nSteps = 100;
    double dIncrement = 0.05;
    std::optional<double> start;
    double dNoise = 2.0;
    uint64_t nSeed = 1;
    std::string strSave;
    std::string strReport = kReportFileName;
};

bool ParseDouble(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseInt(const char* text, long long lo, long long hi, long long* value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// Nothing on success; else the message for the user.
std::optional<std::string> ParseOptions(int argc, char** argv, SOptions& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--fixed-source") {
            o.bFixedSource = true;
            continue;
        }
        static const char* const withValue[] = {
            "--diameter", "--roc",   "--conic", "--zone-error", "--slit", "--zones", "--steps",
            "--increment", "--start", "--noise", "--seed",       "--save", "--report"};
        if (std::find_if(std::begin(withValue), std::end(withValue), [&](const char* w) {
                return name == w;
            }) == std::end(withValue))
            return "unknown option '" + name + "'";
        if (i + 1 >= argc) return "option " + name + " needs a value";
        const char* value = argv[++i];
        const std::string bad = "invalid value '" + std::string(value) + "' for " + name;
        double d = 0;
        long long n = 0;
        if (name == "--zone-error") {
            std::string error;
            o.mirror.zoneError = ParseZoneError(value, &error);
            if (!o.mirror.zoneError) return error;
        } else if (name == "--save") {
            o.strSave = value;
            if (o.strSave.empty()) return bad;
        } else if (name == "--report") {
            o.strReport = value;
            if (o.strReport.empty()) return bad;
        } else if (name == "--zones") {
            if (!ParseInt(value, 2, kMaxZones, &n)) return bad + " (2..40 zones)";
            o.nZones = static_cast<int>(n);
        } else if (name == "--steps") {
            if (!ParseInt(value, 2, 100, &n)) return bad + " (2..100 steps)";
            o.nSteps = static_cast<int>(n);
        } else if (name == "--seed") {
            if (!ParseInt(value, 0, INT64_MAX, &n)) return bad + " (a whole number >= 0)";
            o.nSeed = static_cast<uint64_t>(n);
        } else {
            if (!ParseDouble(value, &d)) return bad;
            if (name == "--diameter") o.mirror.dDiameter = d;
            else if (name == "--roc") o.mirror.dRoc = d;
            else if (name == "--conic") o.mirror.dConic = d;
            else if (name == "--start") o.start = d;
            else if (name == "--slit") o.dSlit = d;
            else if (name == "--increment") {
                if (!(d > 0) || d > 10) return bad + " (more than 0, at most 10 mm)";
                o.dIncrement = d;
            } else if (name == "--noise") {
                if (d < 0) return bad + " (>= 0)";
                o.dNoise = d;
            }
        }
    }
    return std::nullopt;
}

// The user at the keyboard: the serial port is the virtual stage's, the ROC input is answered
// with where the stage really stands, and every message is kept for the end.
class CSimulateHost : public CDocHost {
public:
    explicit CSimulateHost(const CVirtualStage& stage) : m_stage(stage) {}
    std::string ComPort() const override { return m_stage.SlavePath(); }
    void MessageBox(const std::string& text) override { m_messages.push_back(text); }
    bool EditRoc(double* roc) override {
        *roc = m_stage.RocPosition();
        return true;
    }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    const CVirtualStage& m_stage;
    std::vector<std::string> m_messages;
};

struct SErrorStats {
    double dSumSq = 0;
    double dMax = 0;
    int n = 0;
    void Add(double e) {
        dSumSq += e * e;
        dMax = std::max(dMax, std::abs(e));
        ++n;
    }
    double Rms() const { return n ? std::sqrt(dSumSq / n) : 0.0; }
};

int Fail(const std::string& text) {
    std::fprintf(stderr, "zonalyze-cli simulate: %s\n", text.c_str());
    return 1;
}

}  // namespace

int RunSimulate(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    }
    SOptions opt;
    if (auto error = ParseOptions(argc, argv, opt)) {
        std::fprintf(stderr, "zonalyze-cli simulate: %s\n", error->c_str());
        PrintUsage(stderr);
        return 2;
    }

    RenderConfig config;
    config.mirror = opt.mirror;
    config.bMovingSource = !opt.bFixedSource;
    config.dSlitWidth = opt.dSlit;
    config.dReadNoise = opt.dNoise;
    if (opt.dNoise == 0) config.dElectronsPerLevel = 0;
    config.nSeed = opt.nSeed;
    if (auto error = CShadowgramRenderer::Check(config)) {
        std::fprintf(stderr, "zonalyze-cli simulate: %s\n", error->c_str());
        return 2;
    }
    const double start = opt.start.value_or(opt.mirror.dRoc - 0.5);
    if (!(start > 0)) {
        std::fputs("zonalyze-cli simulate: the start position must lie in front of the mirror "
                   "(more than 0 mm)\n",
                   stderr);
        return 2;
    }

    CVirtualStage stage;
    if (!stage.IsOpen()) return Fail(stage.Error());
    stage.SetRocPosition(start);
    stage.SetKnifePosition(0.0);
    CSimCamera camera(stage, config);
    CSimulateHost host(stage);
    CLumetryDoc doc(host);  // its stage controller takes the virtual stage's port

    const double mirrorRadius = opt.mirror.dDiameter / 2;
    doc.m_nZones = opt.nZones;
    doc.m_nRocSteps = opt.nSteps;
    doc.m_dRocIncrement = opt.dIncrement;
    doc.m_dMirrorRadius = mirrorRadius;
    // The default mirror's 20 mm obstruction, kept below a quarter of smaller mirrors.
    doc.m_dObstructionRadius = std::min(10.0, mirrorRadius / 4);
    doc.m_bMovingSource = !opt.bFixedSource;
    doc.AllocateZoneArrays(false);

    auto tick = [&] { doc.OnNewFrame(camera.GetFrame()); };
    const auto began = std::chrono::steady_clock::now();

    // Finding the mirror needs it evenly lit: the first sample is taken with the knife out.
    camera.SetKnifeWithdrawn(true);
    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) tick();
    if (!doc.m_bSampled) return Fail("the first sample did not complete");
    doc.OnFindMirror();
    // The knife back in at its position on the axis, and the live picture to watch it cut.
    camera.SetKnifeWithdrawn(false);
    doc.OnViewOnline();

    doc.m_pStage->SetRocAutomatic(true);
    doc.m_pStage->SetKnifeAutomatic(true);
    stage.Poll();
    if (stage.InitCommands() < 1)
        return Fail("the stage controller did not reach the virtual stage on '" +
                    stage.SlavePath() + "'");

    doc.OnStartTest();  // the ROC input is answered with the stage's true position
    camera.FixSourceHere();
    const double source = doc.m_dRocReference;
    const int64_t limit = 1000 + static_cast<int64_t>(opt.nSteps) * 500;
    int64_t ticks = 0;
    while (doc.m_bTestRunning && ticks < limit) {
        tick();
        ++ticks;
        if (!host.Messages().empty() && doc.m_bTestRunning) break;  // a prompt: not automatic
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const bool completed = !doc.m_bTestRunning && doc.m_bResults && !host.Messages().empty() &&
                           host.Messages().back() == kCompletion;
    if (!completed) {
        for (const std::string& m : host.Messages())
            std::fprintf(stderr, "zonalyze-cli simulate: message: %s\n", m.c_str());
        if (doc.m_bTestRunning && ticks >= limit)
            return Fail("the test did not complete within " + std::to_string(limit) + " ticks");
        return Fail("the test did not complete");
    }

    std::string error;
    if (opt.strReport != kReportFileName && !doc.WriteReport(opt.strReport, &error))
        return Fail(error);
    if (!opt.strSave.empty() && !doc.SaveFile(opt.strSave, &error)) return Fail(error);

    const CMirrorOptics& optics = camera.Renderer().Optics();
    // The fixed-source reading is halfway between the knife and the source: so is its theory.
    auto theory = [&](double h) {
        return opt.bFixedSource ? (optics.FixedSourceNull(h, source) + source) / 2
                                : optics.MovingSourceNull(h);
    };
    const double mmPerPx = config.MmPerPixel();
    SErrorStats sampled, nominal;
    for (int z = 0; z < doc.m_nZones; ++z) {
        const double radius = doc.m_pZoneRadius[z];
        const int rPx = static_cast<int>(doc.m_nRadiusPx * radius / doc.m_dMirrorRadius);
        const double hSampled = std::min(ZoneScanSampledRadius(rPx) * mmPerPx, mirrorRadius);
        const double roc = doc.m_dZoneRoc[z];
        const double t = theory(hSampled), tn = theory(radius);
        sampled.Add(roc - t);
        nominal.Add(roc - tn);
        std::printf("zone %d radius %f roc %f theory %f error %f nominal-theory %f "
                    "nominal-error %f\n",
                    z, radius, roc, t, roc - t, tn, roc - tn);
    }
    std::printf("rms-error %f\nmax-error %f\nnominal-rms-error %f\nnominal-max-error %f\n",
                sampled.Rms(), sampled.dMax, nominal.Rms(), nominal.dMax);
    std::printf("ticks %" PRId64 "\n", ticks);
    std::fprintf(stderr,
                 "zonalyze-cli simulate: mirror found at (%d, %d), radius %d px; %d frames "
                 "rendered in %.1f s\n",
                 doc.m_nCenterX, doc.m_nCenterY, doc.m_nRadiusPx, camera.FramesRendered(),
                 seconds);
    return 0;
}

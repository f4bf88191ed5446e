// zonalyze-render-sample: renders the sample picture the view shows when no camera is present,
// the default mirror's shadowgram with the knife at the null of its 70 % zone.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/GreyDib.h"
#include "sim/ShadowgramRenderer.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "--help" ||
                                   std::string(argv[1]) == "-h"))) {
        std::fputs("Usage: zonalyze-render-sample [OUT.bmp]   (default Lumetry.bmp)\n",
                   argc > 2 ? stderr : stdout);
        return argc > 2 ? 2 : 0;
    }
    const std::string out = argc == 2 ? argv[1] : "Lumetry.bmp";
    const RenderConfig config;
    CShadowgramRenderer renderer(config);
    if (!renderer.IsValid()) {
        std::fprintf(stderr, "zonalyze-render-sample: %s\n", renderer.Error()->c_str());
        return 1;
    }
    SStandState state;
    state.dKnife = state.dSource = renderer.Optics().MovingSourceNull(0.7 * renderer.Optics().Radius());
    // A little more than half the slit's image passes: the picture's mean lies near the
    // brightness the automatic test holds.
    state.dKnifeEdge = 0.0065;
    std::vector<uint8_t> grey;
    renderer.RenderGrey(state, grey);
    CGreyDib dib;
    std::string error;
    if (!dib.Assign(config.nWidth, config.nHeight, grey) || !dib.SaveBmp(out, &error)) {
        std::fprintf(stderr, "zonalyze-render-sample: %s\n",
                     error.empty() ? "cannot build the picture" : error.c_str());
        return 1;
    }
    return 0;
}

// zonalyze: the knife-edge test of a telescope mirror, on a camera and a two-axis test stand.
#include <cstdio>
#include <cstring>

#include "AppOptions.h"
#include "LumetryApp.h"

int main(int argc, char** argv) {
    // The usage needs no display: answer it before the window system is opened.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(AppUsage(), stdout);
            return 0;
        }
    }
    CLumetryApp app(argc, argv);
    if (!app.InitInstance()) return app.ExitCode();
    return app.exec();
}

// zonalyze: the knife-edge test of a telescope mirror, on a camera and a two-axis test stand.
#include <cstdio>
#include <cstring>

#include "AppOptions.h"
#include "LumetryApp.h"
#include "io/SaveLeftovers.h"
#include "io/SignalCleanup.h"

int main(int argc, char** argv) {
    // The usage needs no display: answer it before the window system is opened.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(AppUsage(), stdout);
            return 0;
        }
    }
    // Ctrl+C, a kill or the end of the session during a save or while the stand's port is
    // held leaves nothing behind; a file a kill left torn earlier is put back first.
    InstallSignalCleanup();
    RecoverInterruptedSaves();
    CLumetryApp app(argc, argv);
    if (!app.InitInstance()) return app.ExitCode();
    return app.exec();
}

// zonalyze: the knife-edge test of a telescope mirror, on a camera and a two-axis test stand.
#include "LumetryApp.h"

int main(int argc, char** argv) {
    CLumetryApp app(argc, argv);
    if (!app.InitInstance()) return app.ExitCode();
    return app.exec();
}

// The desktop program's command line:
//   zonalyze [--port PATH|none] [--stand stepper|grbl] [--roc-focuser DEVICE[@HOST[:PORT]]
//            --roc-steps-per-mm N] [--camera PATH|indi:DEVICE@HOST:PORT|WxH] [--simulate]
//            [--tick-ms N] [--screenshot FILE]
//            [--screenshot-results FILE] [--screenshot-readings FILE] [--astigmatism SIZE] [--astigmatism-axis DEG]
//            [--rotation DEG] [--mirror FILE [--screenshot-mirror FILE]] [--home] [FILE.lum]
#pragma once

#include <optional>
#include <string>

#include <QStringList>

#include "StandChoice.h"
#include "sim/StandPhysics.h"

struct SAppOptions {
    std::optional<std::string> port;  // answers the port dialog; "" for none
    std::string camera = "/dev/video0";  // a V4L2 device, or indi:DEVICE@HOST:PORT
    // What is on the port, and the ROC axis on an INDI focuser (--stand, --roc-focuser).
    SStandChoice stand;
    bool standGiven = false;
    bool simulate = false;
    // With --simulate, --camera gives the virtual camera's picture size instead of a device.
    int simWidth = 640;
    int simHeight = 480;
    int tickMs = 1000;
    // With --simulate: the virtual stand's physics (--optics, --air-r0, ...).
    SStandPhysics physics;
    // Samples at the camera's rate (--sampling camera), with this many frames (--frames).
    bool cameraRate = false;
    int frames = 30;
    std::string screenshot;  // with --simulate: sample, find the mirror, scan, save the window
    // With --simulate: a whole test on the virtual stand, then the results window saved here.
    std::string screenshotResults;
    // With --simulate: a test by hand (both axes manual), the window with the knife's prompt
    // of the first ROC step saved here.
    std::string screenshotManual;
    // File > New from Readings with a Couder session typed in, the editor saved here.
    std::string screenshotReadings;
    // With --simulate: the simulated mirror's astigmatism (surface P-V nm, axis on the mirror)
    // and how far it is turned on the stand, degrees.
    double astigmatismNm = 0.0;
    double astigmatismAxisDeg = 0.0;
    double rotationDeg = 0.0;
    std::string mirror;            // a mirror file whose window opens at start-up
    std::string screenshotMirror;  // with --mirror: that window saved here, then quit
    std::string document;    // a test file to open at start-up
    bool home = false;       // work in the home folder: the desktop menu starts the program so
    bool help = false;
};

// Parses the arguments after the program name; an error text for anything it cannot use.
std::optional<SAppOptions> ParseAppOptions(const QStringList& args, std::string* error);

const char* AppUsage();

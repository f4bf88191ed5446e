// zonalyze-cli: the headless runner of the knife-edge test.
#include <cstdio>
#include <cstring>
#include <string>

#include "CliCommands.h"
#include "io/SaveLeftovers.h"
#include "io/SignalCleanup.h"

namespace {

// The stream is a parameter because the same text serves as an answer on standard output and as
// part of an error on standard error.
void PrintUsage(FILE* out) {
    std::fputs(
        "Usage: zonalyze-cli COMMAND [OPTIONS]\n"
        "\n"
        "Headless runner of the automated knife-edge (Foucault) test.\n"
        "\n"
        "Commands:\n"
        "  report FILE.lum    recompute a test's zone results, write the report and exports\n"
        "  analyze IMAGE.bmp  find the mirror in a picture and scan its zones\n"
        "  stage              drive the test stand's ROC and knife axes\n"
        "  simulate           run a whole automatic test on the virtual test stand\n"
        "  reduce FILE.lum    the verdict on the mirror: surface error, conic, P-V, RMS, Strehl\n"
        "  export FILE.lum    the surface and readings in other programs' files (.wft,\n"
        "                     Zerns.csv, the complete CSV, Foucault2)\n"
        "  compare FILE.lum   an interferometer's wavefront (.wft, .npz) against the readings\n"
        "  mirror ACTION      the notebook of a mirror: its tests over time, astigmatism\n"
        "\n"
        "Run 'zonalyze-cli COMMAND --help' for the options of a command.\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    // A call without a command is a usage error with status 2, whereas asking for help below
    // succeeds with 0.
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    // Help is answered before the signal handling and the recovery, so it touches no saved files.
    if (command == "--help" || command == "-h" || command == "help") {
        PrintUsage(stdout);
        return 0;
    }
    // Ctrl+C or a kill during a save or while the port is held leaves nothing behind; a file
    // a kill left torn earlier is put back before anything is read or written.
    InstallSignalCleanup();
    // Runs ahead of the dispatch so that every command finds the files already restored. An
    // unknown command name is rejected only after this step.
    RecoverInterruptedSaves();
    // Each command receives just its own arguments, without the program and command names: for
    // "zonalyze-cli reduce a.lum --conic -1" argc is 5, and RunReduce gets 3 arguments starting at
    // "a.lum". Its return value becomes the exit status.
    if (command == "report") return RunReport(argc - 2, argv + 2);
    if (command == "analyze") return RunAnalyze(argc - 2, argv + 2);
    if (command == "stage") return RunStage(argc - 2, argv + 2);
    if (command == "simulate") return RunSimulate(argc - 2, argv + 2);
    if (command == "reduce") return RunReduce(argc - 2, argv + 2);
    if (command == "export") return RunExport(argc - 2, argv + 2);
    if (command == "compare") return RunCompare(argc - 2, argv + 2);
    if (command == "mirror") return RunMirror(argc - 2, argv + 2);
    std::fprintf(stderr, "zonalyze-cli: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}

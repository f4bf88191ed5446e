#include <cstdio>

#include "CliCommands.h"

int RunAnalyze(int, char**) {
    std::fputs("zonalyze-cli: not available yet\n", stderr);
    return 2;
}

#include <cstdio>

#include "CliCommands.h"

int RunStage(int, char**) {
    std::fputs("zonalyze-cli: not available yet\n", stderr);
    return 2;
}

#include <cstdio>

#include "CliCommands.h"

int RunReport(int, char**) {
    std::fputs("zonalyze-cli: not available yet\n", stderr);
    return 2;
}

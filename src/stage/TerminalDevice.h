// Taking a serial device for the line: only a terminal, and only one that no other program
// holds. Everything is checked before a byte or a setting reaches the device.
#pragma once

#include <string>

struct STerminalClaim {
    int fd = -1;                  // the open terminal; -1 when refused
    bool bExclusiveSet = false;   // this claim set the terminal's exclusive flag
    std::string strError;         // why it was refused ("Permission denied", ...)
};

// Opens path (symlinks followed, as /dev/serial/by-id/... needs) non-blocking, without making
// it the controlling terminal, locks it with flock and sets its exclusive flag.
STerminalClaim ClaimTerminal(const std::string& path);

// Clears the exclusive flag if the claim set it, and closes (which drops the flock).
void ReleaseTerminal(STerminalClaim& claim);

// Taking a serial device for the line: only a terminal, and only one that no other program
// holds. Everything is checked before a byte or a setting reaches the device.
//
// The line is held with an flock and the terminal's exclusive mode. Exclusive mode lives with
// the terminal, not with a descriptor: a program killed while it held the line (SIGKILL, or a
// crash) leaves it set for as long as the terminal stays open elsewhere, as the far end of a
// pseudo-terminal does, and then every later open is refused. So a claim tells the two apart:
// a program that still holds the lock, or still has the device open, is a live holder and is
// refused; an exclusive mode that no one holds is stale, and the superuser's claim takes the
// line over, an ordinary user's is told what happened. SIGINT, SIGTERM and SIGHUP clear the
// mode and drop the lock before the program ends (io/SignalCleanup.h).
#pragma once

#include <string>

struct STerminalClaim {
    int fd = -1;                  // the open terminal; -1 when refused
    bool bExclusiveSet = false;   // this claim set the terminal's exclusive flag (or took it over)
    std::string strError;         // why it was refused ("Permission denied", ...)
    // Not empty when the claim took the line over from a stale exclusive mode: what it found.
    std::string strTakenOver;
    int nCleanupSlot = -1;        // the descriptor's entry for the signal handler
};

// Opens path (symlinks followed, as /dev/serial/by-id/... needs) non-blocking, without making
// it the controlling terminal, locks it with flock and sets its exclusive flag.
STerminalClaim ClaimTerminal(const std::string& path);

// Clears the exclusive flag if the claim set it, and closes (which drops the flock).
void ReleaseTerminal(STerminalClaim& claim);

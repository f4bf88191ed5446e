// The far end of a virtual device's serial line: a pseudo-terminal whose slave side the program
// opens as its serial port, set raw so the bytes arrive at the master exactly as written.
#pragma once

#include <string>

struct SPseudoTerminal {
    int master = -1;     // non-blocking, close-on-exec
    int slave = -1;      // held open by the device, so the master never sees a hang-up when
                         // the program closes its end
    std::string path;    // "/dev/pts/N"
    std::string error;   // why there is none
};

SPseudoTerminal OpenRawPseudoTerminal();

// A stand failure in the user's words: what failed, the system's reason, and what to try. The
// serial line's own status texts stay as they are (in the log); this is said beside them.
#pragma once

#include <string>

struct SStandAdvice {
    std::string strWhat;  // "The ROC axis could not be made automatic."
    std::string strWhy;   // "'/dev/ttyUSB0' could not be opened: No such file or directory."
    std::string strTry;   // what the user can do about it
    // The three as one message, one paragraph each.
    std::string Text() const;
};

// Why `port` could not serve, looked at as the user's own process sees it now: no port chosen,
// no such device, not a serial device, not allowed (the group dialout), held by another
// program, or a line that failed on the way. `what` says what failed; `why` is the failure as
// the controller reported it (LastError), kept as the system's reason.
SStandAdvice AdviseOnStand(const std::string& what, const std::string& port, const std::string& why);

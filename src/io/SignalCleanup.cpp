#include "SignalCleanup.h"

#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// A slot is free, being filled or emptied (the handler passes over it), or holds what to undo.
enum : int { kFree = 0, kBusy = 1, kArmed = 2 };

struct STempSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

struct STerminalSlot {
    std::atomic<int> state{kFree};
    int fd = -1;
    bool exclusive = false;
};

// Saves run one at a time in practice (a report and its exports, the results window's picture);
// the stand takes one port. The numbers leave room to spare.
STempSlot s_temp[32];
STerminalSlot s_terminal[8];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

template <typename Slot, size_t N>
int Claim(Slot (&slots)[N]) {
    for (size_t i = 0; i < N; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kBusy)) return static_cast<int>(i);
    }
    return -1;
}

void OnSignal(int sig) {
    const int saved = errno;
    // The line first: a stand held in exclusive mode refuses every later program, the superuser's
    // included, while the far end of a pseudo-terminal stays open.
    for (STerminalSlot& t : s_terminal) {
        if (t.state.load() != kArmed) continue;
        if (t.exclusive) (void)::ioctl(t.fd, TIOCNXCL);
        ::close(t.fd);  // drops the flock with the last descriptor
    }
    for (STempSlot& t : s_temp)
        if (t.state.load() == kArmed) ::unlink(t.path);
    // Ends the program the way the signal would have: the handler was reset to the default, and
    // the signal raised again is delivered once the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved;
}

}  // namespace

void InstallSignalCleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if (old.sa_handler == OnSignal) continue;
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction act {};
        act.sa_handler = OnSignal;
        // One cleanup at a time: the other signals wait until this one has ended the program.
        sigemptyset(&act.sa_mask);
        sigaddset(&act.sa_mask, SIGINT);
        sigaddset(&act.sa_mask, SIGTERM);
        sigaddset(&act.sa_mask, SIGHUP);
        act.sa_flags = SA_RESTART;
        ::sigaction(sig, &act, nullptr);
    }
}

int RegisterTempFileForCleanup(const char* path) {
    const size_t n = std::strlen(path);
    if (n >= PATH_MAX) return -1;
    const int slot = Claim(s_temp);
    if (slot < 0) return -1;
    std::memcpy(s_temp[slot].path, path, n + 1);
    s_temp[slot].state.store(kArmed);
    return slot;
}

void ReleaseTempFileCleanup(int slot) {
    if (slot < 0 || slot >= static_cast<int>(std::size(s_temp))) return;
    s_temp[slot].state.store(kBusy);
    s_temp[slot].path[0] = '\0';
    s_temp[slot].state.store(kFree);
}

int RegisterTerminalForCleanup(int fd, bool exclusive) {
    const int slot = Claim(s_terminal);
    if (slot < 0) return -1;
    s_terminal[slot].fd = fd;
    s_terminal[slot].exclusive = exclusive;
    s_terminal[slot].state.store(kArmed);
    return slot;
}

void ReleaseTerminalCleanup(int slot) {
    if (slot < 0 || slot >= static_cast<int>(std::size(s_terminal))) return;
    s_terminal[slot].state.store(kBusy);
    s_terminal[slot].fd = -1;
    s_terminal[slot].state.store(kFree);
}

/*
 * Opens a pseudo-terminal pair and returns both descriptors with the slave's path, or an error
 * text alone. The descriptor fields are filled in only at the end, so after a failure both stay at
 * -1 and the caller has nothing to close. The raw settings go on the slave before the caller
 * learns its path.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

SPseudoTerminal OpenRawPseudoTerminal() {
    SPseudoTerminal pty;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        pty.error = std::string("Cannot open a pseudo-terminal: ") + std::strerror(errno);
        return pty;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        // The text is built before close, which may itself change errno.
        pty.error = std::string("Cannot set up the pseudo-terminal: ") + std::strerror(errno);
        close(master);
        return pty;
    }
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        pty.error = std::string("Cannot open '") + name + "': " + std::strerror(errno);
        close(master);
        return pty;
    }
    // Raw line on the slave side: no CR/LF translation, no echo, no line editing.
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // A read on the slave waits for at least one byte and has no timeout.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &tio);
    }
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    pty.master = master;
    pty.slave = slave;
    pty.path = name;
    return pty;
}

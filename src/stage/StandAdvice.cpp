/*
 * Turns a failed stand action into advice by probing the port's path afresh, then searching the
 * reported reason for known phrases. AdviseOnStand passes what and why through unchanged and adds
 * the advice as the third part, which Text joins into paragraphs. The first check that matches
 * decides, so the device's present state outranks the reported reason.
 */
#include "StandAdvice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string SStandAdvice::Text() const {
    std::string text = strWhat;
    if (!strWhy.empty()) text += "\n\n" + strWhy;
    if (!strTry.empty()) text += "\n\n" + strTry;
    return text;
}

namespace {

constexpr const char* kPorts =
    "The controller's port is usually /dev/ttyUSB0 or /dev/ttyACM0; /dev/serial/by-id/ lists "
    "the serial adapters that are plugged in by name.";

// Matches literally, case included, against wording built elsewhere, such as kInUse in
// TerminalDevice.cpp: rewording it there would drop the user to the general advice at the end.
bool Says(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

std::string Advice(const std::string& port, const std::string& why) {
    // Settled before stat, which fails with ENOENT on an empty path and would lead to advice about
    // a device ''.
    if (port.empty())
        return "No serial port was chosen when the program started. Start it again and choose the "
               "controller's port in the first dialog, or leave the axes manual and move them by "
               "hand as the program asks.";
    struct stat st {};
    // Symlinks are followed, so a dangling by-id link gives ENOENT. Errors not named here fall
    // through to the checks below.
    if (::stat(port.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "There is no device '" + port +
                   "': check that the controller is plugged in and switched on, then start the "
                   "program again and choose its port. " + kPorts;
        if (errno == EACCES)
            return "A folder on the way to '" + port + "' may not be read by you: ask the "
                   "administrator, or choose another port.";
    } else if (!S_ISCHR(st.st_mode)) {
        return "'" + port + "' is no serial device: start the program again and choose the "
               "controller's port. " + kPorts;
    }
    // errno is read only once access has failed, so a value left by stat cannot count.
    if (::access(port.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return "You may not use '" + port +
               "': on Debian serial devices belong to the group dialout. Add yourself to it "
               "with 'sudo adduser $USER dialout', log out and in again, then make the axis "
               "automatic again.";
    if (Says(why, "in use by another program"))
        return "Another program holds '" + port +
               "' (a terminal program, a modem manager, another Zonalyze): close it, then make "
               "the axis automatic again.";
    // /dev/null is a character device and passes S_ISCHR above; only the reported reason tells
    // that it is no terminal.
    if (Says(why, "not a terminal") || Says(why, "does not take the line settings"))
        return "'" + port + "' is no serial line the controller can be driven on: choose the "
               "controller's port. " + kPorts;
    return "Check the cable and that the controller is switched on, then make the axis "
           "automatic again (ROC > Automatic, Knife > Automatic). The stand log shows what the "
           "line reported.";
}

}  // namespace

SStandAdvice AdviseOnStand(const std::string& what, const std::string& port, const std::string& why) {
    return {what, why, Advice(port, why)};
}

// The serial ports this machine has, as device paths for the port dialog.
#pragma once

#include <string>
#include <vector>

// Real 8250-style ports (/dev/ttyS*: the kernel registers many that have no hardware behind
// them), USB serial adapters (/dev/ttyUSB*), CDC-ACM controllers (/dev/ttyACM*) and the stable
// names of /dev/serial/by-id. Sorted with numbers in numeric order (ttyS2 before ttyS10).
std::vector<std::string> ListSerialPorts();

// Same, with other roots, so that a test can lay out a fake /dev and /sys/class/tty.
std::vector<std::string> ListSerialPorts(const std::string& devDir, const std::string& sysTtyDir);

// Order of device names: digit runs compare by value.
bool NaturalLess(const std::string& a, const std::string& b);

// Every camera the program can take, in one list: the V4L2 devices of the machine, the cameras
// behind an INDI server, and the virtual stand's camera. Each entry's id is what
// `zonalyze --camera` takes.
#pragma once

#include <string>
#include <vector>

#include "V4l2Device.h"

enum class ECameraKind { V4l2, Indi, Virtual };

struct SCameraChoice {
    ECameraKind kind = ECameraKind::V4l2;
    std::string strId;     // "/dev/video0", "indi:CCD Simulator@localhost:7624", "virtual"
    std::string strLabel;  // "USB Camera (/dev/video0)", "CCD Simulator (INDI, localhost:7624)"
};

constexpr const char* kVirtualCameraId = "virtual";

// Asks the INDI server at host:port for its cameras for up to waitMs; a server that is not
// there adds nothing (and says so in *indiNote, if given).
std::vector<SCameraChoice> ListCameraChoices(CV4l2Device& device, const std::string& indiHost,
                                             unsigned indiPort, int waitMs,
                                             std::string* indiNote = nullptr);

ECameraKind CameraKindOf(const std::string& id);

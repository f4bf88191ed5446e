/*
 * Builds the camera list in a fixed order, V4L2 devices, INDI cameras, then the virtual one, and
 * tells from an entry's id alone which kind it is.
 */
#include "CameraChoices.h"

#include "IndiCamera.h"
#include "V4l2Camera.h"

std::vector<SCameraChoice> ListCameraChoices(CV4l2Device& device, const std::string& indiHost,
                                             unsigned indiPort, int waitMs,
                                             std::string* indiNote) {
    std::vector<SCameraChoice> list;
    for (const SVideoDevice& d : CV4l2Camera::ListDevices(device))
        list.push_back({ECameraKind::V4l2, d.strPath, d.strCard + " (" + d.strPath + ")"});
    std::string error;
    const auto names = CIndiCamera::ListCameras(indiHost, indiPort, waitMs, &error);
    for (const std::string& name : names) {
        // The id carries host and port as well as the name: "CCD Simulator" on localhost, port
        // 7624, becomes "indi:CCD Simulator@localhost:7624".
        SIndiAddress a;
        a.strDevice = name;
        a.strHost = indiHost;
        a.nPort = indiPort;
        list.push_back({ECameraKind::Indi, a.Text(),
                        name + " (INDI, " + indiHost + ":" + std::to_string(indiPort) + ")"});
    }
    // An error outranks the empty list it may come with; when cameras were found without one, the
    // caller's old note is cleared.
    if (indiNote)
        *indiNote = !error.empty() ? error
                    : names.empty() ? "the INDI server at " + indiHost + ":" +
                                          std::to_string(indiPort) + " has no camera"
                                    : std::string();
    // Added unconditionally, so the list is never empty.
    list.push_back({ECameraKind::Virtual, kVirtualCameraId, "Virtual camera (the simulated mirror)"});
    return list;
}

ECameraKind CameraKindOf(const std::string& id) {
    if (id == kVirtualCameraId) return ECameraKind::Virtual;
    if (ParseIndiAddress(id)) return ECameraKind::Indi;
    // Whatever is left counts as a device path, unchecked.
    return ECameraKind::V4l2;
}

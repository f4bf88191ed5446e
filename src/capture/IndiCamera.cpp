/*
 * Runs an INDI camera as a chain of single exposures and hands each decoded frame out at most
 * once. Create connects, applies the settings, installs the image sink and starts the first
 * exposure; from then on OnBlob, called by the client, stores each image and starts the next one.
 * GetFrame takes the newest stored frame and scales it to the 8-bit DIB. The two sides meet in
 * m_raw, m_bFresh, m_strFailure and m_nReceived, which m_mutex guards.
 */
#include "IndiCamera.h"

#include <libindi/basedevice.h>

#include <charconv>
#include <chrono>

namespace {

// The primary chip's image property of every INDI camera driver.
constexpr const char* kImageBlob = "CCD1";

// Rounds up, so a short wait does not read as 0 s: 1500 ms gives (1500 + 999) / 1000 = 2.
std::string Seconds(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

}  // namespace

std::string SIndiAddress::Text() const {
    return "indi:" + strDevice + "@" + strHost + ":" + std::to_string(nPort);
}

// "indi:Cam@pier:7625" splits into Cam, pier and 7625; "indi:Cam@pier" keeps the default port, and
// "indi:Cam" the default host too. An empty device, or an empty host after the '@', gives nothing.
std::optional<SIndiAddress> ParseIndiAddress(const std::string& text) {
    const std::string prefix = "indi:";
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = text.substr(prefix.size());
    SIndiAddress a;
    // Device names hold blanks and may hold '@' ("CCD Simulator"): the last '@' parts them.
    const size_t at = rest.rfind('@');
    a.strDevice = rest.substr(0, at);
    if (at != std::string::npos) {
        std::string server = rest.substr(at + 1);
        const size_t colon = server.rfind(':');
        if (colon != std::string::npos) {
            const std::string port = server.substr(colon + 1);
            unsigned n = 0;
            const auto r = std::from_chars(port.data(), port.data() + port.size(), n);
            // The number must fill the whole text after the colon: "76x" stops at the x and is
            // refused, as are an empty port, 0 and 70000.
            if (r.ec != std::errc() || r.ptr != port.data() + port.size() || n == 0 || n > 65535)
                return std::nullopt;
            a.nPort = n;
            server = server.substr(0, colon);
        }
        if (server.empty()) return std::nullopt;
        a.strHost = server;
    }
    if (a.strDevice.empty()) return std::nullopt;
    return a;
}

CIndiCamera::CIndiCamera(SIndiAddress address, SIndiCameraSettings settings)
    : m_address(std::move(address)), m_settings(std::move(settings)) {}

CIndiCamera::~CIndiCamera() { Destroy(); }

// Create ends through this on an error. m_bCreated is still false then, so Failure() answers with
// the text stored here.
bool CIndiCamera::Fail(const std::string& why) {
    m_strError = why;
    if (m_client) {
        m_client->SetBlobSink({});
        m_client->Disconnect();
    }
    return false;
}

// Uses a client of its own, apart from any running camera. An empty list with *error untouched
// means the server answered but showed no camera in time.
std::vector<std::string> CIndiCamera::ListCameras(const std::string& host, unsigned port,
                                                  int waitMs, std::string* error) {
    CIndiClient client(host, port);
    std::vector<std::string> names;
    if (!client.Connect(error)) return names;
    for (const SIndiDevice& d : client.Devices(INDI::BaseDevice::CCD_INTERFACE, waitMs))
        names.push_back(d.strName);
    client.Disconnect();
    return names;
}

// Blocks the caller. timeoutMs limits each wait and not the sum: ConnectDevice can use it twice,
// the wait for CCD_EXPOSURE and the one for quiet once each, so 10000 may come to 40 s.
bool CIndiCamera::Create(int timeoutMs) {
    Destroy();
    m_notes.clear();
    m_strError.clear();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raw.reset();
        m_bFresh = false;
        m_strFailure.clear();
        m_nReceived = 0;
    }
    m_client = std::make_unique<CIndiClient>(m_address.strHost, m_address.nPort);
    std::string error;
    if (!m_client->Connect(&error)) return Fail(error);
    const std::string& dev = m_address.strDevice;
    if (!m_client->ConnectDevice(dev, timeoutMs, &error)) return Fail(error);
    if (!m_client->WaitFor(dev, "CCD_EXPOSURE",
                           [](const SIndiProperty* p) { return p != nullptr; }, timeoutMs))
        return Fail(m_client->Lost() ? m_client->LostReason()
                                     : "'" + dev + "' offers no exposures (CCD_EXPOSURE) within " +
                                           Seconds(timeoutMs) + "; is it a camera?");
    // The settings below test whether a property is there; asked in the middle of the burst of
    // definitions, one that is still to come would count as not offered.
    m_client->WaitForQuiet(dev, 300, timeoutMs);
    if (m_settings.pollingMs &&
        !m_client->SendNumbers(dev, "POLLING_PERIOD", {{"PERIOD_MS", *m_settings.pollingMs}}, &error))
        m_notes.push_back("The polling period could not be set: " + error);
    // The images come to this client, as FITS, uncompressed.
    m_client->setBLOBMode(B_ALSO, dev.c_str(), kImageBlob);
    // These three are requests whose failure does not stop Create; an image that is not FITS after
    // all is refused in OnBlob.
    if (m_client->Property(dev, "UPLOAD_MODE"))
        (void)m_client->SendSwitch(dev, "UPLOAD_MODE", "UPLOAD_CLIENT", &error);
    if (m_client->Property(dev, "CCD_TRANSFER_FORMAT"))
        (void)m_client->SendSwitch(dev, "CCD_TRANSFER_FORMAT", "FORMAT_FITS", &error);
    if (m_client->Property(dev, "CCD_COMPRESSION"))
        (void)m_client->SendSwitch(dev, "CCD_COMPRESSION", "INDI_DISABLED", &error);

    if (m_settings.gain) {
        // Drivers name it differently: the simulator and many a CMOS camera CCD_GAIN, the
        // SDK-based ones an element of CCD_CONTROLS.
        if (m_client->Number(dev, "CCD_GAIN", "GAIN")) {
            if (!m_client->SendNumbers(dev, "CCD_GAIN", {{"GAIN", *m_settings.gain}}, &error))
                m_notes.push_back("The gain could not be set: " + error);
        } else if (m_client->Number(dev, "CCD_CONTROLS", "Gain")) {
            if (!m_client->SendNumbers(dev, "CCD_CONTROLS", {{"Gain", *m_settings.gain}}, &error))
                m_notes.push_back("The gain could not be set: " + error);
        } else {
            m_notes.push_back("The camera offers no gain; it stays as the driver has it.");
        }
    }
    if (m_settings.binning) {
        const double b = *m_settings.binning;
        if (!m_client->Number(dev, "CCD_BINNING", "HOR_BIN") ||
            !m_client->SendNumbers(dev, "CCD_BINNING", {{"HOR_BIN", b}, {"VER_BIN", b}}, &error))
            m_notes.push_back("The camera offers no binning; it takes every pixel.");
    }
    if (m_settings.roi) {
        const auto& r = *m_settings.roi;
        if (!m_client->Number(dev, "CCD_FRAME", "WIDTH") ||
            !m_client->SendNumbers(dev, "CCD_FRAME",
                                   {{"X", r[0]}, {"Y", r[1]}, {"WIDTH", r[2]}, {"HEIGHT", r[3]}},
                                   &error))
            m_notes.push_back("The camera offers no region of interest; it takes the whole sensor.");
    }
    // A camera that reports 12 bits gets 12; a missing value or one outside 8 to 16 leaves 16. The
    // result sets the window only if the settings hold none.
    int bits = 16;
    if (auto b = m_client->Number(dev, "CCD_INFO", "CCD_BITSPERPIXEL"); b && *b >= 8 && *b <= 16)
        bits = static_cast<int>(*b);
    m_window = m_settings.window.value_or(SLevelWindow::FullRange(bits));
    if (bits > 8) m_notes.push_back(std::to_string(bits) + "-bit frames: " + m_window.Describe() + ".");

    // Must be in place before the first exposure starts: the client drops images while it has no
    // sink, and without OnBlob no further exposure would follow. It captures this, so Destroy
    // takes it out again.
    m_client->SetBlobSink([this](const std::string& device, const std::string& property,
                                 const void* data, size_t size, const std::string& format) {
        if (device == m_address.strDevice && property == kImageBlob) OnBlob(data, size, format);
    });
    if (!StartExposure(&error)) return Fail(error);
    m_bCreated = true;
    return true;
}

// May be called repeatedly. The last raw frame stays readable until the next Create clears it.
void CIndiCamera::Destroy() {
    if (m_client) {
        m_client->SetBlobSink({});
        m_client->Disconnect();
        m_client.reset();
    }
    m_bCreated = false;
}

bool CIndiCamera::StartExposure(std::string* error) {
    return m_client->SendNumbers(m_address.strDevice, "CCD_EXPOSURE",
                                 {{"CCD_EXPOSURE_VALUE", m_settings.dExposureSeconds}}, error);
}

// Decodes before taking the lock, so GetFrame is not held up meanwhile. A new frame replaces one
// not yet fetched. An unusable one ends the chain of exposures, and its failure text stays until
// the next Create.
void CIndiCamera::OnBlob(const void* data, size_t size, const std::string& format) {
    std::string error;
    std::optional<SRawFrame> raw;
    if (format.find("fits") == std::string::npos)
        error = "the camera sent a '" + format + "' image; this program reads FITS";
    else
        raw = DecodeFits(data, size, &error);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (raw) {
            m_raw = std::move(raw);
            m_bFresh = true;
            ++m_nReceived;
        } else {
            m_strFailure = "The frame from '" + m_address.strDevice + "' is unusable: " + error;
        }
    }
    m_arrived.notify_all();
    // Still true for a good frame: moving out of an optional empties its content but leaves it
    // engaged.
    if (!raw) return;
    // The next exposure starts as soon as this one is in: the camera never waits for the tick.
    (void)StartExposure(&error);
}

bool CIndiCamera::IsReady() const { return m_bCreated && Failure().empty(); }

// A lost server comes before a failed exposure, and that before an unusable frame. Before the
// first Create the text is empty although IsReady() is false.
std::string CIndiCamera::Failure() const {
    if (!m_bCreated) return m_strError;
    if (m_client && m_client->Lost()) return "The camera '" + m_address.strDevice + "' is gone: " +
                                              m_client->LostReason() + ".";
    if (m_client) {
        const auto p = m_client->Property(m_address.strDevice, "CCD_EXPOSURE");
        if (p && p->state == IPS_ALERT)
            return "The camera '" + m_address.strDevice + "' reported a failed exposure.";
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strFailure;
}

const BITMAPINFOHEADER* CIndiCamera::GetFrame() {
    if (!IsReady()) return nullptr;
    SRawFrame raw;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bFresh || !m_raw) return nullptr;
        // Copied rather than moved, because LastRawFrame() still reads m_raw; the slow scaling
        // then runs without the lock.
        raw = *m_raw;
        m_bFresh = false;
    }
    // A new dither sequence each frame: the same one would add the same pattern every time,
    // which averaging frames could not take out.
    if (!ScaleToDib(raw, m_window, static_cast<uint32_t>(m_nHandedOut) * 2654435761u + 1u, m_dib))
        return nullptr;
    // The count also seeds the dither, modulo 2^32: the first frame gets 1, the second 2654435762,
    // the third 1013904227. A frame that could not be scaled does not advance it.
    ++m_nHandedOut;
    m_size = {raw.nWidth, raw.nHeight};
    return m_dib.Header();
}

// Leaves the frame for GetFrame to take. Failure() is asked before locking, since it may lock
// m_mutex itself and a std::mutex cannot be taken twice by one thread. With a timeout of 0 the
// loop is skipped and only the last look remains.
bool CIndiCamera::WaitForFrame(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Failure().empty()) return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_bFresh) return true;
        // Woken by a frame; the server's loss is seen by the client, so look again now and then.
        m_arrived.wait_for(lock, std::chrono::milliseconds(50));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bFresh;
}

// Set by GetFrame, so it describes the last frame handed out, not the last one received.
CSize CIndiCamera::GetFrameSize() const { return m_size; }

std::optional<SRawFrame> CIndiCamera::LastRawFrame() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_raw;
}

int CIndiCamera::FramesReceived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nReceived;
}

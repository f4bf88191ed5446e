/*
 * Keeps a copy of the INDI server's properties that other threads can read and wait on. The
 * library's callbacks write states and values into m_props under m_mutex and signal m_changed;
 * Property, Number, Devices and the waits read from there. Image data is not kept but passed to
 * the sink, outside the lock. Commands take the other way: SendNumbers and SendSwitch change the
 * library's own property objects and send them, and the server's answer returns through
 * updateProperty. Connect comes first, and once the connection is lost the waits end early.
 */
#include "IndiClient.h"

#include <libindi/basedevice.h>
#include <libindi/indipropertyblob.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// A driver's properties come in a burst after it is asked for them; the list of devices is
// complete when no new one has come for this long.
constexpr auto kQuietSpell = std::chrono::milliseconds(300);

// The INDI library writes to its socket without MSG_NOSIGNAL: a server that went away would
// end the whole program with SIGPIPE on the next write instead of reporting the loss. Ignored
// once for the process, unless someone installed a handler of their own.
void IgnoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        // Only the default action is replaced; a handler that is already installed, or an ignore,
        // stays.
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

}  // namespace

CIndiClient::CIndiClient(std::string host, unsigned port)
    : m_strHost(std::move(host)), m_nPort(port) {
    setServer(m_strHost.c_str(), m_nPort);
    // A server that is not there refuses at once; one that does not answer is given 3 s.
    setConnectionTimeout(3, 0);
}

// Runs while the mutex and the maps still exist, which the library's callbacks use up to the
// disconnect.
CIndiClient::~CIndiClient() { Disconnect(); }

std::string CIndiClient::Address() const { return m_strHost + ":" + std::to_string(m_nPort); }

// Does nothing on a live connection. The old properties are cleared before connecting, because new
// ones can arrive as soon as the socket is open and would be wiped by a later clear. The lock is
// not held across connectServer, since the callbacks take it too.
bool CIndiClient::Connect(std::string* error) {
    if (isServerConnected()) return true;
    IgnoreBrokenPipes();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_props.clear();
        m_deviceOrder.clear();
        m_bLost = false;
    }
    if (!connectServer()) {
        *error = "no INDI server answers at " + Address() +
                 " (is indiserver running? e.g. 'indiserver indi_v4l2_ccd')";
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bConnected = true;
    return true;
}

// m_bConnected is cleared first, so that serverDisconnected does not take our own disconnect for a
// loss. The lock is released before disconnectServer because that callback locks it as well.
void CIndiClient::Disconnect() {
    bool was = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        was = m_bConnected;
        m_bConnected = false;
    }
    if (was || isServerConnected()) disconnectServer();
}

// Stays true until the next Connect.
bool CIndiClient::Lost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bLost;
}

// Does not check the state, so ask Lost() first. The text starts in lower case and has no full
// stop, as callers build it into sentences.
std::string CIndiClient::LostReason() const {
    return "the INDI server at " + Address() + " closed the connection (it stopped or was killed)";
}

void CIndiClient::serverDisconnected(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Our own disconnect reports 0; anything else is the server going away.
        if (m_bConnected || exitCode != 0) m_bLost = true;
        // Waking the waiters after this lets them return at once instead of sitting out their
        // timeouts.
        m_bConnected = false;
    }
    m_changed.notify_all();
}

void CIndiClient::newDevice(INDI::BaseDevice device) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceOrder.push_back(device.getDeviceName());
    }
    m_changed.notify_all();
}

// Shared by new and changed properties. Values are filed by element name, so an update overwrites
// what it names and leaves the other entries. Waiters are woken last, after the sink has returned.
void CIndiClient::Store(INDI::Property property) {
    const std::string device = property.getDeviceName();
    const std::string name = property.getName();
    BlobSink sink;
    std::vector<std::pair<std::vector<char>, std::string>> blobs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        SIndiProperty& p = m_props[{device, name}];
        p.state = property.getState();
        ++p.nUpdates;
        switch (property.getType()) {
        case INDI_NUMBER: {
            INDI::PropertyNumber n(property);
            for (size_t i = 0; i < n.size(); ++i) {
                p.numbers[n[i].getName()] = n[i].getValue();
                p.ranges[n[i].getName()] = {n[i].getMin(), n[i].getMax()};
            }
            break;
        }
        case INDI_SWITCH: {
            INDI::PropertySwitch s(property);
            for (size_t i = 0; i < s.size(); ++i) p.switches[s[i].getName()] = s[i].getState() == ISS_ON;
            break;
        }
        case INDI_TEXT: {
            INDI::PropertyText t(property);
            // Assigning a null pointer to a std::string is undefined, so a missing text becomes an
            // empty one.
            for (size_t i = 0; i < t.size(); ++i)
                p.texts[t[i].getName()] = t[i].getText() ? t[i].getText() : "";
            break;
        }
        case INDI_BLOB: {
            sink = m_blobSink;
            // A BLOB property also comes through here without an image, when it is merely defined
            // or its state is not OK; nothing goes to the sink then.
            if (!sink || p.state != IPS_OK) break;
            INDI::PropertyBlob b(property);
            for (size_t i = 0; i < b.size(); ++i) {
                if (b[i].getBlobLen() <= 0 || !b[i].getBlob()) continue;
                const char* data = static_cast<const char*>(b[i].getBlob());
                // The copy lives until Store returns, so a sink must use or copy the bytes during
                // its call.
                blobs.emplace_back(std::vector<char>(data, data + b[i].getBlobLen()),
                                   b[i].getFormat() ? b[i].getFormat() : "");
            }
            break;
        }
        default: break;
        }
    }
    // Outside the lock: the sink may ask this client for properties.
    for (auto& [bytes, format] : blobs) sink(device, name, bytes.data(), bytes.size(), format);
    m_changed.notify_all();
}

// The time is set before Store signals, so that a woken WaitForQuiet already sees it and extends
// its wait.
void CIndiClient::newProperty(INDI::Property property) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastDefined[property.getDeviceName()] = Clock::now();
    }
    Store(property);
}

// Each new definition moves the end: with 300 ms of quiet, one at 1000 ms sets it to 1300, another
// at 1200 to 1500, never past the deadline. A device that has defined nothing counts as just
// active, so the whole timeout passes. The caller is not told which of the ends it was.
void CIndiClient::WaitForQuiet(const std::string& device, int quietMs, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto quiet = std::chrono::milliseconds(quietMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bLost) {
        const auto it = m_lastDefined.find(device);
        const auto last = it == m_lastDefined.end() ? Clock::now() : it->second;
        const auto until = std::min(deadline, last + quiet);
        if (Clock::now() >= until) return;
        m_changed.wait_until(lock, until);
    }
}

// Sets no time in m_lastDefined: changing values do not prolong the burst that WaitForQuiet
// watches.
void CIndiClient::updateProperty(INDI::Property property) { Store(property); }

// From here on a predicate in WaitFor gets null for this property, the same as before it was
// defined.
void CIndiClient::removeProperty(INDI::Property property) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_props.erase({property.getDeviceName(), property.getName()});
    }
    m_changed.notify_all();
}

// An empty sink makes Store drop the images that follow.
void CIndiClient::SetBlobSink(BlobSink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blobSink = std::move(sink);
}

// Returns early once devices are known and things have gone quiet: with waitMs 3000 and one match
// at 400 ms, it ends near 700 ms if nothing else changes. Without a match it waits the full time.
// Any signalled change, also of another property, starts the quiet spell anew.
std::vector<SIndiDevice> CIndiClient::Devices(uint32_t mask, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    auto list = [&] {
        std::vector<SIndiDevice> found;
        for (const std::string& name : m_deviceOrder) {
            const auto it = m_props.find({name, "DRIVER_INFO"});
            if (it == m_props.end()) continue;
            const auto iface = it->second.texts.find("DRIVER_INTERFACE");
            if (iface == it->second.texts.end()) continue;
            // The interface is a decimal text holding a bit mask: "6" passes a mask of 2, as 6 & 2
            // is not zero, but not a mask of 1. A mask of 0 takes every device that has sent this
            // text.
            const uint32_t bits = static_cast<uint32_t>(std::strtoul(iface->second.c_str(), nullptr, 10));
            if (mask == 0 || (bits & mask)) found.push_back({name, bits});
        }
        return found;
    };
    std::vector<SIndiDevice> found = list();
    while (!m_bLost) {
        const bool any = !found.empty();
        const auto until = any ? std::min(deadline, Clock::now() + kQuietSpell) : deadline;
        const size_t before = found.size();
        if (m_changed.wait_until(lock, until) == std::cv_status::timeout) {
            found = list();
            if (found.size() == before && (any || Clock::now() >= deadline)) break;
            if (Clock::now() >= deadline) break;
            continue;
        }
        found = list();
    }
    return found;
}

// Hands back a copy, which stays usable after the lock is gone but does not follow later updates.
std::optional<SIndiProperty> CIndiClient::Property(const std::string& device,
                                                   const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_props.find({device, name});
    if (it == m_props.end()) return std::nullopt;
    return it->second;
}

// Nothing means that either the property or the element is unknown; callers use that to test what
// a driver offers.
std::optional<double> CIndiClient::Number(const std::string& device, const std::string& name,
                                          const std::string& element) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_props.find({device, name});
    if (it == m_props.end()) return std::nullopt;
    const auto e = it->second.numbers.find(element);
    if (e == it->second.numbers.end()) return std::nullopt;
    return e->second;
}

// The predicate gets null while the property is undefined. It runs with m_mutex held, so it must
// not call this client's locking methods. It is tested before the first wait, so a timeout of 0 is
// a plain look at the present state.
bool CIndiClient::WaitFor(const std::string& device, const std::string& name,
                          const std::function<bool(const SIndiProperty*)>& pred, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto it = m_props.find({device, name});
        if (pred(it == m_props.end() ? nullptr : &it->second)) return true;
        if (m_bLost) return false;
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A change may have come in just as the time ran out, so the state is tested once
            // more.
            const auto again = m_props.find({device, name});
            return pred(again == m_props.end() ? nullptr : &again->second);
        }
    }
}

// Waits for the device to appear, leaves one that is already connected alone, and otherwise
// switches it on and waits for the outcome. timeoutMs applies to both waits separately.
bool CIndiClient::ConnectDevice(const std::string& device, int timeoutMs, std::string* error) {
    const auto connected = [](const SIndiProperty* p) {
        if (!p) return false;
        const auto on = p->switches.find("CONNECT");
        // The switch alone is not enough: it may show CONNECT while the driver is still busy, so
        // the state must be OK too.
        return on != p->switches.end() && on->second && p->state == IPS_OK;
    };
    if (!WaitFor(device, "CONNECTION", [](const SIndiProperty* p) { return p != nullptr; },
                 timeoutMs)) {
        *error = Lost() ? LostReason()
                        : "the INDI server at " + Address() + " has no device '" + device + "'";
        return false;
    }
    if (WaitFor(device, "CONNECTION", connected, 0)) return true;
    if (!SendSwitch(device, "CONNECTION", "CONNECT", error)) return false;
    bool alert = false;
    const bool ok = WaitFor(device, "CONNECTION",
                            [&](const SIndiProperty* p) {
                                // An alert also ends the wait, so a driver's refusal is reported
                                // at once; the flag then tells it from a success.
                                if (p && p->state == IPS_ALERT) alert = true;
                                return alert || connected(p);
                            },
                            timeoutMs);
    if (ok && !alert) return true;
    if (Lost()) *error = LostReason();
    else if (alert) *error = "the INDI driver of '" + device + "' could not connect to its device";
    else *error = "'" + device + "' did not connect within " + std::to_string(timeoutMs / 1000) + " s";
    return false;
}

// True means that the values were sent, not that the driver took them; its answer shows later in
// the property's state.
bool CIndiClient::SendNumbers(const std::string& device, const std::string& name,
                              const std::vector<std::pair<std::string, double>>& values,
                              std::string* error) {
    INDI::BaseDevice dev = getDevice(device.c_str());
    if (!dev.isValid()) {
        *error = "the INDI server at " + Address() + " has no device '" + device + "'";
        return false;
    }
    INDI::PropertyNumber n = dev.getProperty(name.c_str(), INDI_NUMBER);
    if (!n.isValid()) {
        *error = "'" + device + "' has no number property " + name;
        return false;
    }
    // Elements not named keep the value the library last had and go out with the rest. An unknown
    // element returns before anything is sent.
    for (const auto& [element, value] : values) {
        auto* w = n.findWidgetByName(element.c_str());
        if (!w) {
            *error = "'" + device + "' has no element " + element + " in " + name;
            return false;
        }
        w->setValue(value);
    }
    sendNewNumber(n);
    return true;
}

bool CIndiClient::SendSwitch(const std::string& device, const std::string& name,
                             const std::string& element, std::string* error) {
    INDI::BaseDevice dev = getDevice(device.c_str());
    if (!dev.isValid()) {
        *error = "the INDI server at " + Address() + " has no device '" + device + "'";
        return false;
    }
    INDI::PropertySwitch s = dev.getProperty(name.c_str(), INDI_SWITCH);
    if (!s.isValid() || !s.findWidgetByName(element.c_str())) {
        *error = "'" + device + "' has no switch " + name + "." + element;
        return false;
    }
    // Turns every element off first, so exactly one is on in what is sent: for CONNECTION, CONNECT
    // on and the others off.
    s.reset();
    s.findWidgetByName(element.c_str())->setState(ISS_ON);
    sendNewSwitch(s);
    return true;
}

// A client of an INDI server (the protocol's drivers run each camera and focuser behind it,
// on port 7624 by default). The INDI library answers on a thread of its own; this class keeps
// a copy of every property it hears of under its own lock, so the program's thread reads a
// consistent picture and waits for changes on a condition, never on a clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libindi/baseclient.h>

// A device behind the server, with the kinds its driver says it is (DRIVER_INTERFACE).
struct SIndiDevice {
    std::string strName;
    uint32_t nInterfaces = 0;  // INDI::BaseDevice::CCD_INTERFACE, FOCUSER_INTERFACE, ...
};

// What is known of one property: its state and its elements' values.
struct SIndiProperty {
    IPState state = IPS_IDLE;
    std::map<std::string, double> numbers;
    std::map<std::string, std::pair<double, double>> ranges;  // min, max of each number
    std::map<std::string, bool> switches;
    std::map<std::string, std::string> texts;
    uint64_t nUpdates = 0;
};

class CIndiClient : public INDI::BaseClient {
public:
    static constexpr unsigned kDefaultPort = 7624;

    CIndiClient(std::string host, unsigned port);
    ~CIndiClient() override;
    CIndiClient(const CIndiClient&) = delete;
    CIndiClient& operator=(const CIndiClient&) = delete;

    // "localhost:7624"
    std::string Address() const;
    // Connects and asks for every property; false with *error when no server answers.
    bool Connect(std::string* error);
    void Disconnect();
    // The server went away after Connect (it stopped, it was killed, the network broke).
    bool Lost() const;
    std::string LostReason() const;

    // The devices heard of so far whose driver has said what it is; waits up to waitMs until
    // one with any of the interfaces in mask is there and no new device came for a moment.
    std::vector<SIndiDevice> Devices(uint32_t mask, int waitMs);
    // Switches the device's CONNECTION on and waits until the driver says it is connected.
    bool ConnectDevice(const std::string& device, int timeoutMs, std::string* error);

    // A driver defines its properties one after the other once connected: waits until none
    // came for the device for quietMs (or timeoutMs passed), so what it offers is all known.
    void WaitForQuiet(const std::string& device, int quietMs, int timeoutMs);

    std::optional<SIndiProperty> Property(const std::string& device, const std::string& name) const;
    std::optional<double> Number(const std::string& device, const std::string& name,
                                 const std::string& element) const;
    // Waits until pred (called under the lock with the property, or null while there is none)
    // holds, the server is lost, or the time runs out. True when pred held.
    bool WaitFor(const std::string& device, const std::string& name,
                 const std::function<bool(const SIndiProperty*)>& pred, int timeoutMs);

    // Sets number elements of a property and sends it; false with *error when the device or
    // property is not there or an element is unknown.
    bool SendNumbers(const std::string& device, const std::string& name,
                     const std::vector<std::pair<std::string, double>>& values, std::string* error);
    // Turns one switch of a property on (the others of a one-of-many switch go off).
    bool SendSwitch(const std::string& device, const std::string& name, const std::string& element,
                    std::string* error);

    // Where the image BLOBs go, on the client's thread: device, property, the bytes, ".fits".
    using BlobSink = std::function<void(const std::string& device, const std::string& property,
                                        const void* data, size_t size, const std::string& format)>;
    void SetBlobSink(BlobSink sink);

protected:
    void newDevice(INDI::BaseDevice device) override;
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void serverDisconnected(int exitCode) override;

private:
    void Store(INDI::Property property);

    std::string m_strHost;
    unsigned m_nPort;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<std::string, std::string>, SIndiProperty> m_props;
    std::vector<std::string> m_deviceOrder;
    std::map<std::string, std::chrono::steady_clock::time_point> m_lastDefined;
    bool m_bConnected = false;
    bool m_bLost = false;
    BlobSink m_blobSink;
};

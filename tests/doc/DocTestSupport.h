// Shared pieces of the document tests: a scratch directory and whole-file reads.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFrames.h"
#include "doc/LumetryDoc.h"

// A fresh directory under the system's temporary directory, removed with everything in it.
class CScratchDir {
public:
    CScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zonalyze-test-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) m_path = buf.data();
    }
    ~CScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) {
            // A test may have made the directory read-only.
            ::chmod(m_path.c_str(), 0700);
            std::filesystem::remove_all(m_path, ec);
        }
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string s = ReadText(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Runs one whole five-frame sample of the same frame.
inline void SampleFrame(CLumetryDoc& doc, const CTestFrame& frame) {
    doc.OnCollectSamples();
    for (int i = 0; i < kFramesPerSample; ++i) doc.OnNewFrame(frame.Header());
}

// The example test of two zones and three ROC steps whose report the program's users know.
inline void LoadReportExample(CLumetryDoc& doc) {
    doc.m_nZones = 2;
    doc.m_nRocSteps = 3;
    doc.AllocateZoneArrays(false);
    const double roc[3] = {1500.000, 1500.050, 1500.100};
    // Step-major: zone 0 and zone 1 of step 0, then step 1, then step 2.
    const int32_t raw[6] = {-12, -3, -5, 4, 2, 9};
    for (int s = 0; s < 3; ++s) doc.m_pRocAtStep[s] = roc[s];
    for (int i = 0; i < 6; ++i) doc.m_pRawData[i] = raw[i];
}

// The example evaluated: zone radii of 2 zones on a 150 mm mirror with a 20 mm obstruction,
// the interpolated ROCs, the results flag.
inline void LoadEvaluatedExample(CLumetryDoc& doc) {
    LoadReportExample(doc);
    doc.m_pZoneRadius[0] = 26.25;
    doc.m_pZoneRadius[1] = 58.75;
    doc.m_dZoneRoc[0] = 1500.0857142857143;
    doc.m_dZoneRoc[1] = 1500.0214285714286;
    doc.m_bResults = true;
}

// Fields of a .lum file, written here independently of the document's own writer.
inline void PutInt32(std::vector<uint8_t>& out, int32_t v) { PutLE32(out, static_cast<uint32_t>(v)); }
inline void PutDouble(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutLE64(out, bits);
}

constexpr const char* kReportExample =
    "Zone 000 : ROC 1500.086\r\n"
    "Zone 001 : ROC 1500.021\r\n"
    "\r\n"
    "Raw Data (Brightness Difference):\r\n"
    "ROC..... :1500.000 :1500.050 :1500.100 :\r\n"
    "Zone 000 :     -12 :      -5 :       2 :\r\n"
    "Zone 001 :      -3 :       4 :       9 :\r\n";

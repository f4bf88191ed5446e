// Saving and loading the .lum test data file; its layout is in DocSerialize.cpp.
#include <new>

#include "LumetryDoc.h"
#include "io/AtomicFile.h"
#include "io/FileIdentity.h"
#include "io/RegularFile.h"

bool CLumetryDoc::SaveFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    // The whole file is built in memory before the disk is touched, so running out of memory here
    // leaves the old file and the document's state as they were.
    try {
        bytes = SerializeToBytes();
    } catch (const std::bad_alloc&) {
        if (error) *error = "Not enough memory to save the test data.";
        return false;
    }
    // A failed save leaves the old file whole and no partial file behind; the name the user
    // chose stays the document's even when it is a link to the file written.
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), error)) return false;
    // Reached only after a successful write. OutputClash searches this list, so a path entered
    // twice does no harm.
    m_session.testData.push_back(path);
    m_strPathName = path;
    m_test.bResultsUnsaved = false;
    m_test.bRowsUnsaved = false;
    return true;
}

bool CLumetryDoc::LoadFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, kMaxLumFileSize, &bytes, error)) return false;
    if (!SerializeFromBytes(bytes, error)) return false;
    m_session.testData.push_back(path);
    m_strPathName = path;
    // What is in memory now matches the file, so HasUnsavedTest answers false after a load.
    m_test.bResultsUnsaved = false;
    m_test.bRowsUnsaved = false;
    return true;
}

// Returns the refusal text, or nothing when the path may be written. Test data may replace other
// test data; only a mix of the two kinds, or the report's name, is refused.
std::optional<std::string> CLumetryDoc::OutputClash(const std::string& path, bool testData) const {
    if (!testData) {
        if (!m_strPathName.empty() && IsSameFile(path, m_strPathName))
            return "'" + path + "' is the open test data file '" + m_strPathName +
                   "': the export would replace the test. Nothing was written.";
        // Still protects earlier files once another is open: after saving a.lum and then b.lum, an
        // export to a.lum is refused here.
        for (const std::string& lum : m_session.testData)
            if (IsSameFile(path, lum))
                return "'" + path + "' is the test data file '" + lum +
                       "' saved or opened before: the export would replace that test. Nothing was written.";
    } else {
        for (const std::string& text : m_session.texts)
            if (IsSameFile(path, text) && !IsSameFile(path, kReportFileName))
                return "'" + path + "' is the report or export '" + text +
                       "' written before: the test data would take its place. Nothing was written.";
    }
    if (IsSameFile(path, kReportFileName))
        return "'" + path + "' is the report '" + std::string(kReportFileName) +
               "' that every completed test rewrites: " +
               (testData ? "the test data" : "the export") +
               " would be lost with the next test. Nothing was written.";
    return std::nullopt;
}

// The host is asked only when the document itself has no objection.
std::optional<std::string> CLumetryDoc::ExportClash(const std::string& path) {
    if (auto clash = OutputClash(path, false)) return clash;
    return Host().RefusedOutput(path);
}

std::string CLumetryDoc::GetTitle() const {
    if (m_strPathName.empty()) return "Zonalyze";
    const size_t slash = m_strPathName.find_last_of('/');
    // "/data/m8.lum" gives "m8.lum"; a path without a slash is shown whole.
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

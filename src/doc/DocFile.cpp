// Saving and loading the .lum test data file; its layout is in DocSerialize.cpp.
#include <new>

#include "LumetryDoc.h"
#include "io/AtomicFile.h"
#include "io/RegularFile.h"

bool CLumetryDoc::SaveFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    try {
        bytes = SerializeToBytes();
    } catch (const std::bad_alloc&) {
        if (error) *error = "Not enough memory to save the test data.";
        return false;
    }
    // A failed save leaves the old file whole and no partial file behind; the name the user
    // chose stays the document's even when it is a link to the file written.
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), error)) return false;
    m_strPathName = path;
    m_test.bResultsUnsaved = false;
    return true;
}

bool CLumetryDoc::LoadFile(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, kMaxLumFileSize, &bytes, error)) return false;
    if (!SerializeFromBytes(bytes, error)) return false;
    m_strPathName = path;
    m_test.bResultsUnsaved = false;
    return true;
}

std::string CLumetryDoc::GetTitle() const {
    if (m_strPathName.empty()) return "Zonalyze";
    const size_t slash = m_strPathName.find_last_of('/');
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

// The .lum reader on any file content.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "doc/LumetryDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDocHost host;  // answers nothing, shows nothing
    CLumetryDoc doc(host);
    const std::vector<uint8_t> before = doc.SerializeToBytes();
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    if (!doc.SerializeFromBytes(bytes, &error)) {
        Check(error == "Unexpected file format.", "a refused file gets the format message");
        Check(doc.SerializeToBytes() == before, "a refused file changes nothing");
        return 0;
    }
    // What was read is saved as it is read back.
    const std::vector<uint8_t> saved = doc.SerializeToBytes();
    CLumetryDoc again(host);
    Check(again.SerializeFromBytes(saved, &error), "a saved test reads back");
    Check(again.SerializeToBytes() == saved, "a saved test reads back unchanged");
    return 0;
}

// A reading table, as any tester's user types it, through the parser, the table's settings and
// the command line's over them, the reduction and its JSON.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzReductionCheck.h"
#include "reduce/ReadingTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SReadingTable table;
    std::string error;
    if (!ParseReadingTable(text, &table, &error)) {
        // Either a line named, or what the whole file is.
        Check(error.rfind("line ", 0) == 0 || error.rfind("it is UTF-16", 0) == 0 ||
                  error.rfind("its lines end in CR", 0) == 0,
              "a refused table names the line or says what the file is");
        Check(error.find('\0') == std::string::npos, "the message is not cut by a NUL byte");
        return 0;
    }
    // The table alone, and with a diameter and radius of curvature from the command line.
    STableSettings over[2];
    over[1].diameter = 200;
    over[1].roc = 2400;
    for (const STableSettings& o : over) {
        SReductionInput in;
        if (!TableInput(table, o, &in, &error)) {
            Check(!error.empty(), "a table that gives no input says why");
            continue;
        }
        ReduceAndCheck(in);
    }
    return 0;
}

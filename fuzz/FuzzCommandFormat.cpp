// The formatter of the stage's command formats: the first four bytes are the step count, the
// rest the format the user typed.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "stage/CommandFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t count;
    std::memcpy(&count, data, sizeof count);
    const std::string format(reinterpret_cast<const char*>(data) + 4, size - 4);

    const auto problem = CheckCommandFormat(format);
    const auto line = FormatCommand(format, count);
    Check(problem.has_value() != line.has_value(), "a format expands exactly when it is usable");
    if (problem) {
        Check(!problem->empty(), "a refused format has a message");
        return 0;
    }
    // One %d became the count and every %% a single %: nothing else was added or lost.
    size_t percents = 0;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] == '%' && format[i + 1] == '%') {
            ++percents;
            ++i;
        }
    }
    const std::string number = std::to_string(count);
    Check(line->size() == format.size() - 2 - percents + number.size(), "the line has its length");
    Check(line->find(number) != std::string::npos, "the line holds the count");
    return 0;
}

// Command formats are user text: only %d and %% mean anything, and both are checked first.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "stage/CommandFormat.h"

namespace {

TEST(CommandFormat, ExpandsTheOneCountAndLiteralPercents) {
    struct Case {
        std::string format;
        int32_t count;
        std::string line;
    };
    const Case cases[] = {
        {"mgw %d", 1280, "mgw 1280"},
        {"mge %d", 0, "mge 0"},
        {"mgw %d \n", 5, "mgw 5 \n"},  // the controller's own default, blank and LF kept
        {"%d", -7, "-7"},
        {"%d", std::numeric_limits<int32_t>::max(), "2147483647"},
        {"%d", std::numeric_limits<int32_t>::min(), "-2147483648"},
        {"set 100%% %d", 3, "set 100% 3"},
        {"%%%d%%", 9, "%9%"},
        {"\\n %d \\t", 1, "\\n 1 \\t"},  // backslashes are plain text here
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CheckCommandFormat(c.format)) << c.format;
        EXPECT_EQ(FormatCommand(c.format, c.count), c.line) << c.format;
    }
}

TEST(CommandFormat, RefusesAnyOtherConversionAndAMissingOrSecondCount) {
    const std::string refused[] = {
        "", "mgw", "mgw %d %d", "mgw %s", "%s %d", "mgw %5d", "mgw %ld", "mgw %i", "mgw %n %d",
        "%d 100%", "%", "%%d",  // %%d is a literal "%d", no count
    };
    for (const std::string& f : refused) {
        const auto problem = CheckCommandFormat(f);
        ASSERT_TRUE(problem) << f;
        EXPECT_NE(problem->find("'" + f + "'"), std::string::npos) << *problem;
        EXPECT_NE(problem->find("exactly one %d"), std::string::npos) << *problem;
        EXPECT_FALSE(FormatCommand(f, 1)) << f;
    }
}

}  // namespace

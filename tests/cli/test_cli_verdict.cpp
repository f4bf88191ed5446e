// The verdict sentence of zonalyze-cli reduce on the virtual stand: the paraboloid
// with its edge turned down beyond 72 mm is described as a turned edge, not as overcorrection.
#include <gtest/gtest.h>

#include "CliTestSupport.h"

TEST(CliVerdict, ATurnedDownEdgeIsCalledATurnedEdge) {
    CScratchDir dir;
    // A cos^2 trough 6 mm wide centred on the rim: the surface falls 100 nm from 72 mm outwards.
    CliResult r = RunCli(dir, {"simulate", "--zone-error", "75:6:-100", "--cover-nulls", "--save", "edge.lum"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli(dir, {"reduce", "edge.lum"});
    ASSERT_EQ(r.status, 0) << r.err;
    const SReduceOutput out = ParseReduceOutput(r.out);
    // The whole mirror's conic fit alone would call it overcorrected.
    EXPECT_LT(out.Number("conic"), -1.1) << r.out;
    const size_t at = r.out.find("\nverdict ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string verdict = r.out.substr(at + 9);
    EXPECT_EQ(verdict.rfind("Turned-down edge beyond 72 mm, ", 0), 0u) << verdict;
    EXPECT_EQ(verdict.find("overcorrected"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("outside the Millies-Lacroix band"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find(": diffraction-limited"), std::string::npos) << verdict;
    r = RunCli(dir, {"reduce", "edge.lum", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"verdict\":\"Turned-down edge beyond 72 mm"), std::string::npos) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("\"correction_percent\""), std::string::npos);
}

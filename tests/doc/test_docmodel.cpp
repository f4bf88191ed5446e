// The document's members, defaults, zone arrays and its wiring to the stage controller.
#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"

// Constructs a CLumetryDoc on a scripted host and checks three things: its state straight after
// construction, what AllocateZoneArrays recomputes from the zone count and the two radii, and what
// the document passes to its stage controller. The host is declared before the document in each
// test, so it is destroyed after it and the stage's prompt can still reach it. Messages and
// updates recorded by the host show whether the document has called back.
TEST(DocModel, FreshDocumentHasTheDefaults) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    EXPECT_EQ(doc.m_nMode, kModeOnline);
    EXPECT_FALSE(doc.m_bResults);
    EXPECT_FALSE(doc.m_bMirrorFound);
    EXPECT_FALSE(doc.m_bSampled);
    EXPECT_FALSE(doc.m_bTestRunning);
    EXPECT_TRUE(doc.m_bMovingSource);
    EXPECT_EQ(doc.m_nCenterX, 100);
    EXPECT_EQ(doc.m_nCenterY, 100);
    EXPECT_EQ(doc.m_nRadiusPx, 50);
    EXPECT_EQ(doc.m_nBrightness, 127);
    EXPECT_EQ(doc.m_nTargetBrightness, 127);
    EXPECT_EQ(doc.m_nTolerance, 5);
    EXPECT_EQ(doc.m_nPause, 3);
    EXPECT_EQ(doc.m_nPauseLeft, 0);
    EXPECT_EQ(doc.m_nFramesLeft, 0);
    EXPECT_EQ(doc.m_nZones, 40);
    EXPECT_EQ(doc.m_nRocSteps, 100);
    EXPECT_DOUBLE_EQ(doc.m_dMirrorRadius, 75.0);
    EXPECT_DOUBLE_EQ(doc.m_dObstructionRadius, 10.0);
    EXPECT_DOUBLE_EQ(doc.m_dRocIncrement, 0.05);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.updates, 0);
}

// The 65 mm between radius 10 and radius 75 are split into 40 rings of 1.625 mm. The middle of
// zone i is 10 + 1.625 * (i + 0.5), so zone 0 lies at 10.8125 and zone 39 at 74.1875.
TEST(DocModel, DefaultZoneRadiiAreTheMiddlesOfFortyEqualRings) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    ASSERT_TRUE(doc.m_pZoneRadius && doc.m_pZoneDiff && doc.m_pRocAtStep && doc.m_pRawData);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NEAR(doc.m_pZoneRadius[i], 10.8125 + 1.625 * i, 1e-12) << "zone " << i;
        EXPECT_EQ(doc.m_pZoneDiff[i], 0);
    }
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[39], 74.1875);
}

TEST(DocModel, ReallocationFollowsCountsAndRadiiAndKeepsZoneRocs) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // Markers for the reallocation: the zone difference must come back as 0, while the zone ROC
    // must survive.
    doc.m_pZoneDiff[1] = 17;
    doc.m_dZoneRoc[0] = 1234.5;
    doc.m_nZones = 2;
    doc.m_nRocSteps = 3;
    doc.m_dMirrorRadius = 75.0;      // 150 mm diameter
    doc.m_dObstructionRadius = 10.0; // 20 mm diameter
    doc.AllocateZoneArrays(false);
    // Two rings of (75 - 10) / 2 = 32.5 mm, with their middles at 10 + 16.25 and 42.5 + 16.25.
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[0], 26.25);
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[1], 58.75);
    EXPECT_EQ(doc.m_pZoneDiff[0], 0);
    EXPECT_EQ(doc.m_pZoneDiff[1], 0);
    EXPECT_DOUBLE_EQ(doc.m_dZoneRoc[0], 1234.5);

    doc.m_dMirrorRadius = 100.0;
    doc.m_dObstructionRadius = 0.0;
    doc.AllocateZoneArrays(false);
    // Without an obstruction the rings start at the centre: 100 / 2 = 50 mm wide, middles at 25
    // and 75.
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[0], 25.0);
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[1], 75.0);
}

TEST(DocModel, StageRunsWithTheProgramsTextsAndPromptsThroughTheHost) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    ASSERT_TRUE(doc.m_pStage);
    const CStageController& s = *doc.m_pStage;
    EXPECT_EQ(s.m_strPort, "");
    EXPECT_EQ(s.m_strRocName, "ROC");
    EXPECT_EQ(s.m_strRocPlusText, "away from mirror");
    EXPECT_EQ(s.m_strRocMinusText, "nearer to mirror");
    EXPECT_EQ(s.m_strKnifeName, "KNIFE");
    EXPECT_EQ(s.m_strKnifePlusText, "brighter");
    EXPECT_EQ(s.m_strKnifeMinusText, "darker");
    EXPECT_EQ(s.m_strRocPlusCmd, "mgw %d");
    EXPECT_EQ(s.m_strRocMinusCmd, "mge %d");
    EXPECT_EQ(s.m_strKnifePlusCmd, "mgs %d");
    EXPECT_EQ(s.m_strKnifeMinusCmd, "mgn %d");
    ASSERT_TRUE(s.m_prompt);
    s.m_prompt("Move ROC 1 mm");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Move ROC 1 mm");
}

TEST(DocModel, StageGetsThePortChosenAtStart) {
    CScriptedHost host;
    // Only the stored text is checked, not that a port can be opened.
    host.port = "/dev/zonalyze-no-such-port";
    CLumetryDoc doc(host);
    EXPECT_EQ(doc.m_pStage->m_strPort, "/dev/zonalyze-no-such-port");
}

TEST(DocModel, NewDocumentForgetsOnlyTheFileName) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    EXPECT_EQ(doc.GetTitle(), "Zonalyze");
    // The title is the part behind the last slash, blanks included; a path without a slash is used
    // whole.
    doc.m_strPathName = "/home/user/tests/mirror 8in.lum";
    EXPECT_EQ(doc.GetTitle(), "mirror 8in.lum");
    doc.m_strPathName = "relative.lum";
    EXPECT_EQ(doc.GetTitle(), "relative.lum");
    doc.m_nCenterX = 7;
    doc.m_bResults = true;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTitle(), "Zonalyze");
    EXPECT_EQ(doc.m_nCenterX, 7);
    EXPECT_TRUE(doc.m_bResults);
}

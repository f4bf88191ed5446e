// The .lum file: its exact bytes, loading all or nothing, and the file operations around it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "AsUser.h"
#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"

namespace {

std::vector<uint8_t> DefaultFileBytes() {
    std::vector<uint8_t> b;
    for (int32_t v : {0, 100, 100, 50, 127, 127, 5}) PutInt32(b, v);
    for (double v : {75.0, 10.0, 0.05}) PutDouble(b, v);
    for (int32_t v : {3, 0, 40, 100}) PutInt32(b, v);
    return b;
}

// A document with results, 2 zones and 3 steps, a few members away from their defaults.
void MakeEvaluated(CLumetryDoc& doc) {
    LoadEvaluatedExample(doc);
    doc.m_bMirrorFound = true;
    doc.m_nCenterX = 321;
    doc.m_nCenterY = 234;
    doc.m_nRadiusPx = 111;
    doc.m_nBrightness = 119;
    doc.m_dMirrorRadius = 101.6;
    doc.m_dObstructionRadius = 12.5;
    doc.m_dRocIncrement = 0.025;
    doc.m_nPause = 4;
}

// The members a file holds, to see that a refused load changed none of them.
struct Snapshot {
    bool found, results;
    int cx, cy, r, bright, target, tol, pause, zones, steps;
    double mirror, obstruction, increment;
    std::vector<double> roc, radius, zoneRoc;
    std::vector<int32_t> raw;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CLumetryDoc& d) {
    Snapshot s{d.m_bMirrorFound, d.m_bResults, d.m_nCenterX, d.m_nCenterY, d.m_nRadiusPx,
               d.m_nBrightness, d.m_nTargetBrightness, d.m_nTolerance, d.m_nPause, d.m_nZones,
               d.m_nRocSteps, d.m_dMirrorRadius, d.m_dObstructionRadius, d.m_dRocIncrement,
               {}, {}, {}, {}};
    s.roc.assign(d.m_pRocAtStep.get(), d.m_pRocAtStep.get() + d.m_nRocSteps);
    s.radius.assign(d.m_pZoneRadius.get(), d.m_pZoneRadius.get() + d.m_nZones);
    s.zoneRoc.assign(d.m_dZoneRoc.begin(), d.m_dZoneRoc.end());
    s.raw.assign(d.m_pRawData.get(), d.m_pRawData.get() + d.m_nZones * d.m_nRocSteps);
    return s;
}

}  // namespace

TEST(DocFile, DefaultDocumentIsThe68ByteFixedPart) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    EXPECT_EQ(doc.SerializeToBytes(), DefaultFileBytes());
}

TEST(DocFile, ResultsPartStoresTheRawTableZoneByZone) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    MakeEvaluated(doc);
    const std::vector<uint8_t> bytes = doc.SerializeToBytes();
    ASSERT_EQ(bytes.size(), 148u);
    EXPECT_EQ(GetLE32(&bytes[56]), 1u);
    EXPECT_EQ(GetLE32(&bytes[60]), 2u);
    EXPECT_EQ(GetLE32(&bytes[64]), 3u);
    std::vector<uint8_t> tail;
    for (double v : {1500.000, 1500.050, 1500.100}) PutDouble(tail, v);
    for (int32_t v : {-12, -5, 2, -3, 4, 9}) PutInt32(tail, v);  // zone 0's steps, then zone 1's
    for (double v : {26.25, 1500.0857142857143, 58.75, 1500.0214285714286}) PutDouble(tail, v);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 68, bytes.end()), tail);
}

TEST(DocFile, RoundTripReproducesTheTestExactly) {
    CScriptedHost host;
    CLumetryDoc saved(host);
    MakeEvaluated(saved);
    CLumetryDoc loaded(host);
    std::string error;
    ASSERT_TRUE(loaded.SerializeFromBytes(saved.SerializeToBytes(), &error)) << error;
    EXPECT_EQ(Take(loaded), Take(saved));
    EXPECT_EQ(loaded.SerializeToBytes(), saved.SerializeToBytes());
    // Loading touches nothing the file does not hold.
    EXPECT_EQ(loaded.m_nMode, kModeOnline);
    EXPECT_TRUE(loaded.m_bMovingSource);
}

TEST(DocFile, LoadedTestCountsEveryRowOfItsTableAsRecorded) {
    CScriptedHost host;
    CLumetryDoc saved(host);
    MakeEvaluated(saved);
    const std::vector<uint8_t> withResults = saved.SerializeToBytes();
    saved.m_bResults = false;
    const std::vector<uint8_t> withoutResults = saved.SerializeToBytes();

    // Whatever the last test in this document left, the rows are the loaded file's.
    CLumetryDoc doc(host);
    std::string error;
    doc.m_test.nRecordedSteps = 57;
    ASSERT_TRUE(doc.SerializeFromBytes(withResults, &error)) << error;
    EXPECT_EQ(doc.m_test.nRecordedSteps, 3);
    ASSERT_TRUE(doc.SerializeFromBytes(withoutResults, &error)) << error;
    EXPECT_EQ(doc.m_test.nRecordedSteps, 0);
    // A refused file changes nothing, the count included.
    doc.m_test.nRecordedSteps = 2;
    EXPECT_FALSE(doc.SerializeFromBytes(std::vector<uint8_t>(withResults.begin(), withResults.end() - 1), &error));
    EXPECT_EQ(doc.m_test.nRecordedSteps, 2);
}

TEST(DocFile, FileWithoutResultsRecomputesTheZoneRadii) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    doc.m_bResults = true;
    std::vector<uint8_t> bytes = DefaultFileBytes();
    // Mirror radius 100 mm, obstruction 0, 2 zones.
    std::vector<uint8_t> patch;
    PutDouble(patch, 100.0);
    PutDouble(patch, 0.0);
    std::copy(patch.begin(), patch.end(), bytes.begin() + 28);
    bytes[60] = 2;
    std::string error;
    ASSERT_TRUE(doc.SerializeFromBytes(bytes, &error)) << error;
    EXPECT_FALSE(doc.m_bResults);
    EXPECT_EQ(doc.m_nZones, 2);
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[0], 25.0);
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[1], 75.0);
}

TEST(DocFile, FlagsOtherThanOneLoadAsFalse) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::vector<uint8_t> bytes = DefaultFileBytes();
    bytes[0] = 2;   // mirror found
    bytes[56] = 7;  // results: no results part follows
    doc.m_bMirrorFound = true;
    std::string error;
    ASSERT_TRUE(doc.SerializeFromBytes(bytes, &error)) << error;
    EXPECT_FALSE(doc.m_bMirrorFound);
    EXPECT_FALSE(doc.m_bResults);
}

TEST(DocFile, MalformedFilesLeaveTheDocumentAsItWas) {
    CScriptedHost host;
    CLumetryDoc source(host);
    MakeEvaluated(source);
    const std::vector<uint8_t> valid = source.SerializeToBytes();

    auto withInt = [&](size_t offset, int32_t v) {
        std::vector<uint8_t> b = valid;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"41 zones", withInt(60, 41)},
        {"0 zones", withInt(60, 0)},
        {"-3 zones", withInt(60, -3)},
        {"0 steps", withInt(64, 0)},
        {"100001 steps", withInt(64, 100001)},
        {"huge steps", withInt(64, INT32_MAX)},
        {"results part too short", withInt(64, 4)},
        {"41 zones without results", [&] {
             std::vector<uint8_t> b = DefaultFileBytes();
             b[60] = 41;
             return b;
         }()},
    };
    for (size_t n = 1; n < valid.size(); ++n)
        cases.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(valid.begin(), valid.begin() + n)});

    for (const Case& c : cases) {
        CLumetryDoc doc(host);
        doc.m_nCenterX = 5;
        doc.m_nZones = 3;
        doc.m_nRocSteps = 4;
        doc.AllocateZoneArrays(false);
        const Snapshot before = Take(doc);
        std::string error;
        EXPECT_FALSE(doc.SerializeFromBytes(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, "Unexpected file format.") << c.name;
        EXPECT_TRUE(Take(doc) == before) << c.name;
    }
}

// An empty file is no test: the shortest this program writes has the 68-byte fixed part.
TEST(DocFile, ZeroLengthFileIsRefusedAndChangesNothing) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    MakeEvaluated(doc);
    doc.m_strPathName = "kept.lum";
    const Snapshot before = Take(doc);
    std::string error;
    EXPECT_FALSE(doc.SerializeFromBytes({}, &error));
    EXPECT_EQ(error, "Unexpected file format.");
    ASSERT_TRUE(WriteBytes(dir.File("empty.lum"), {}));
    error.clear();
    EXPECT_FALSE(doc.LoadFile(dir.File("empty.lum"), &error));
    EXPECT_EQ(error, "Unexpected file format.");
    EXPECT_TRUE(Take(doc) == before);
    EXPECT_EQ(doc.m_strPathName, "kept.lum");
}

TEST(DocFile, LoadingIsRefusedWhileATestRuns) {
    CScriptedHost host;
    CLumetryDoc source(host);
    MakeEvaluated(source);
    CLumetryDoc doc(host);
    doc.m_bTestRunning = true;
    const Snapshot before = Take(doc);
    std::string error;
    EXPECT_FALSE(doc.SerializeFromBytes(source.SerializeToBytes(), &error));
    EXPECT_NE(error.find("test is running"), std::string::npos) << error;
    EXPECT_TRUE(Take(doc) == before);
}

TEST(DocFile, SaveAndLoadFilesAndTheTitle) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc saved(host);
    MakeEvaluated(saved);
    const std::string path = dir.File("mirror.lum");
    std::string error;
    ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(20000, 0xAB)));  // replaced whole
    ASSERT_TRUE(saved.SaveFile(path, &error)) << error;
    EXPECT_EQ(saved.GetTitle(), "mirror.lum");
    EXPECT_EQ(ReadBytes(path), saved.SerializeToBytes());
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind

    CLumetryDoc loaded(host);
    ASSERT_TRUE(loaded.LoadFile(path, &error)) << error;
    EXPECT_EQ(loaded.m_strPathName, path);
    EXPECT_EQ(Take(loaded), Take(saved));
}

TEST(DocFile, FileErrorsNameTheFileAndTheReason) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    std::string error;

    EXPECT_FALSE(doc.LoadFile(dir.File("absent.lum"), &error));
    EXPECT_NE(error.find("absent.lum': No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(doc.LoadFile(dir.Path(), &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_FALSE(doc.SaveFile(dir.File("no-dir/x.lum"), &error));
    EXPECT_NE(error.find("no-dir/x.lum': No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(doc.m_strPathName, "");

    ASSERT_TRUE(WriteBytes(dir.File("short.lum"), std::vector<uint8_t>(67, 0)));
    EXPECT_FALSE(doc.LoadFile(dir.File("short.lum"), &error));
    EXPECT_EQ(error, "Unexpected file format.");
    EXPECT_EQ(doc.GetTitle(), "Zonalyze");
}

TEST(DocFile, FailedSaveKeepsTheOldFile) {
    // The user's own file in the user's own folder, which the user then made read-only.
    CScratchDir dir;
    const std::string path = dir.File("old.lum");
    const std::vector<uint8_t> old(68, 0x11);
    ASSERT_TRUE(WriteBytes(path, old));
    ASSERT_TRUE(GiveToTestUser(dir.Path()));
    ASSERT_TRUE(GiveToTestUser(path));
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    EXPECT_CHILD_PASSES(RunAsUser([&] {
        CScriptedHost host;
        CLumetryDoc doc(host);
        std::string error;
        if (doc.SaveFile(path, &error)) return std::string("saved into a folder the user cannot write");
        if (error.find("Permission denied") == std::string::npos) return error;
        if (doc.GetTitle() != "Zonalyze") return "title " + doc.GetTitle();
        return std::string();
    }));
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(ReadBytes(path), old);
}

TEST(DocFile, SavingKeepsWhatTheFileIs) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    MakeEvaluated(doc);
    const std::vector<uint8_t> bytes = doc.SerializeToBytes();
    const std::vector<uint8_t> old(68, 0x22);
    std::string error;

    // A link to the file in another folder: the link stays, the file it names is saved.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("tests")));
    ASSERT_TRUE(WriteBytes(dir.File("tests/mirror.lum"), old));
    std::filesystem::create_symlink("tests/mirror.lum", dir.File("latest.lum"));
    ASSERT_TRUE(doc.SaveFile(dir.File("latest.lum"), &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("latest.lum")));
    EXPECT_EQ(ReadBytes(dir.File("tests/mirror.lum")), bytes);
    EXPECT_EQ(doc.GetTitle(), "latest.lum");

    // A file only its owner may read stays so.
    ASSERT_TRUE(WriteBytes(dir.File("private.lum"), old));
    ASSERT_EQ(::chmod(dir.File("private.lum").c_str(), 0600), 0);
    ASSERT_TRUE(doc.SaveFile(dir.File("private.lum"), &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("private.lum").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(dir.File("private.lum")), bytes);

    // Two names of one file both see the saved test.
    ASSERT_TRUE(WriteBytes(dir.File("one.lum"), old));
    std::filesystem::create_hard_link(dir.File("one.lum"), dir.File("two.lum"));
    ASSERT_TRUE(doc.SaveFile(dir.File("two.lum"), &error)) << error;
    EXPECT_EQ(ReadBytes(dir.File("one.lum")), bytes);
    EXPECT_EQ(std::filesystem::hard_link_count(dir.File("one.lum")), 2u);
}

TEST(DocFile, SavingRefusesReadOnlyAndSpecialFiles) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    const std::vector<uint8_t> old(68, 0x33);
    ASSERT_TRUE(WriteBytes(dir.File("done.lum"), old));
    ASSERT_EQ(::chmod(dir.File("done.lum").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.lum").c_str(), 0600), 0);
    struct Case {
        std::string path, error;
    };
    std::vector<Case> cases = {
        {dir.File("done.lum"), "Access to '" + dir.File("done.lum") + "' was denied: the file is read-only."},
        {dir.File("fifo.lum"), "Failed to write '" + dir.File("fifo.lum") + "': it is a FIFO, not a regular file"},
    };
    // A device of the scratch folder's own, never the system's.
    if (::mknod(dir.File("null.lum").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({dir.File("null.lum"),
                         "Failed to write '" + dir.File("null.lum") + "': it is a device, not a regular file"});
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(doc.SaveFile(c.path, &error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(ReadBytes(dir.File("done.lum")), old);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("fifo.lum").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(doc.GetTitle(), "Zonalyze");
}

TEST(DocFile, OpeningAFifoOrADeviceFailsAtOnceWithTheReason) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    // No writer ever opens the FIFO: a plain open for reading would wait for one for ever.
    ASSERT_EQ(::mkfifo(dir.File("fifo.lum").c_str(), 0600), 0);
    struct Case {
        std::string path, reason;
    } cases[] = {
        {dir.File("fifo.lum"), "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},  // would never end
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(doc.LoadFile(c.path, &error));
        EXPECT_EQ(error, "Cannot open '" + c.path + "': " + c.reason);
        EXPECT_EQ(doc.GetTitle(), "Zonalyze");
    }
}

TEST(DocFile, FailedSaveLeavesNoPartialFileBehind) {
    CScratchDir dir;
    CScriptedHost host;
    CLumetryDoc doc(host);
    // The target is a directory in use: the data is written, but cannot take its place.
    const std::string target = dir.File("taken.lum");
    ASSERT_TRUE(std::filesystem::create_directory(target));
    ASSERT_TRUE(WriteBytes(target + "/inside", {1, 2, 3}));
    std::string error;
    EXPECT_FALSE(doc.SaveFile(target, &error));
    EXPECT_NE(error.find("taken.lum'"), std::string::npos) << error;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(ReadBytes(target + "/inside"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(doc.GetTitle(), "Zonalyze");
}

// A test that stopped after two of its three steps: the file is the classic fixed part of a
// test without results, byte for byte, and behind it the rows, which read back whole or not at
// all. Readers of the classic layout see a test without results.
TEST(DocFile, AStoppedTestsRowsFollowTheFixedPart) {
    CScriptedHost host;
    CLumetryDoc stopped(host);
    MakeEvaluated(stopped);
    stopped.m_bResults = false;
    const std::vector<uint8_t> classic = stopped.SerializeToBytes();
    ASSERT_EQ(classic.size(), 68u);
    stopped.m_test.nRecordedSteps = 2;
    const std::vector<uint8_t> bytes = stopped.SerializeToBytes();
    ASSERT_EQ(bytes.size(), 68u + 12 + 4 + 4 + 2 * (8 + 2 * 4) + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 68), classic);

    CLumetryDoc loaded(host);
    std::string error;
    ASSERT_TRUE(loaded.SerializeFromBytes(bytes, &error)) << error;
    EXPECT_FALSE(loaded.m_bResults);
    EXPECT_EQ(loaded.m_test.nRecordedSteps, 2);
    EXPECT_EQ(loaded.m_nRocSteps, 3);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(loaded.m_pRocAtStep[s], stopped.m_pRocAtStep[s]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(loaded.m_pRawData[i], stopped.m_pRawData[i]);
    EXPECT_EQ(loaded.SerializeToBytes(), bytes);

    std::vector<std::vector<uint8_t>> damaged;
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 7) {
        std::vector<uint8_t> b = bytes;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        damaged.push_back(b);
    }
    for (size_t n = 69; n < bytes.size(); n += 5) damaged.emplace_back(bytes.begin(), bytes.begin() + n);
    // Rows behind a test with results, whose results part holds its rows already.
    stopped.m_bResults = true;
    std::vector<uint8_t> both = stopped.SerializeToBytes();
    both.insert(both.end(), bytes.begin() + 68, bytes.end());
    damaged.push_back(both);
    size_t refused = 0;
    for (const std::vector<uint8_t>& b : damaged) {
        CLumetryDoc doc(host);
        const Snapshot before = Take(doc);
        if (doc.SerializeFromBytes(b, &error)) continue;
        ++refused;
        EXPECT_EQ(error, "Unexpected file format.");
        EXPECT_TRUE(Take(doc) == before);
    }
    // Only a flip in the block's tag (five of the flips) makes it bytes a classic reader passes
    // over, and one in its version (one) a later program's block, passed over too: the file then
    // reads as a test without results or rows. Every other change is refused.
    EXPECT_EQ(refused, damaged.size() - 6);
}

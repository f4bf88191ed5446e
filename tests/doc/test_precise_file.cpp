// The precise block of the .lum file: behind the classic results part, which stays as it was,
// read back whole or refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ScriptedHost.h"
#include "doc/DocTestSupport.h"

namespace {

// CRC-32 as zip and PNG use it (reflected, polynomial 0xEDB88320), bit by bit: written here
// apart from the program's own, so the file's checksum is the standard one.
uint32_t StandardCrc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The example test of 2 zones and 3 steps with precise readings, tested on a fixed source.
void MakePrecise(CLumetryDoc& doc) {
    LoadEvaluatedExample(doc);
    doc.m_bMirrorFound = true;
    doc.m_bMovingSource = false;
    doc.m_dRocReference = 1499.75;
    doc.m_precise.mirror = {true, 320.4375, 239.8125, 150.25};
    doc.m_precise.zones[0] = {1500.0831, 0.0012, 0};
    doc.m_precise.zones[1] = {0.0, 0.0, kPreciseNoNull | kPreciseNullBeyond};
    doc.m_precise.bResults = true;
}

std::vector<uint8_t> Classic() {
    CScriptedHost host;
    CLumetryDoc doc(host);
    MakePrecise(doc);
    doc.m_precise.bResults = false;
    return doc.SerializeToBytes();
}

// The block as this test expects it, from its fields; from version 2 on it starts with the
// CRC-32 of the classic part in front of it.
std::vector<uint8_t> Block(uint32_t version, uint32_t flags, double reference, double cx, double cy,
                           double r, int32_t zones, const std::vector<SPreciseZone>& precise,
                           int lengthDelta = 0) {
    std::vector<uint8_t> payload;
    if (version >= 2) {
        const std::vector<uint8_t> classic = Classic();
        PutLE32(payload, StandardCrc32(classic.data(), classic.size()));
    }
    PutLE32(payload, flags);
    PutDouble(payload, reference);
    for (double v : {cx, cy, r}) PutDouble(payload, v);
    PutInt32(payload, zones);
    for (const SPreciseZone& z : precise) {
        PutDouble(payload, z.dRoc);
        PutDouble(payload, z.dSigma);
        PutLE32(payload, z.nFlags);
    }
    std::vector<uint8_t> b = {'Z', 'P', 'R', 'C'};
    PutLE32(b, version);
    PutLE32(b, static_cast<uint32_t>(static_cast<int>(payload.size()) + lengthDelta));
    b.insert(b.end(), payload.begin(), payload.end());
    PutLE32(b, StandardCrc32(b.data(), b.size()));
    return b;
}

std::vector<uint8_t> ExampleBlock(uint32_t version = 2) {
    return Block(version, 0x6, 1499.75, 320.4375, 239.8125, 150.25, 2,
                 {{1500.0831, 0.0012, 0}, {0.0, 0.0, kPreciseNoNull | kPreciseNullBeyond}});
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Everything a load may change.
struct Snapshot {
    std::vector<uint8_t> bytes;  // the document as it would be saved
    bool moving, precise, sub;
    double reference, cx, cy, r;
    std::vector<double> zoneRoc, sigma;
    std::vector<uint32_t> flags;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const CLumetryDoc& d) {
    Snapshot s{d.SerializeToBytes(), d.m_bMovingSource, d.m_precise.bResults, d.m_precise.mirror.bValid,
               d.m_dRocReference, d.m_precise.mirror.dCenterX, d.m_precise.mirror.dCenterY,
               d.m_precise.mirror.dRadius, {}, {}, {}};
    for (const SPreciseZone& z : d.m_precise.zones) {
        s.zoneRoc.push_back(z.dRoc);
        s.sigma.push_back(z.dSigma);
        s.flags.push_back(z.nFlags);
    }
    return s;
}

void SetDouble(std::vector<uint8_t>& b, size_t at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

constexpr size_t kClassicSize = 148;  // 2 zones, 3 steps

}  // namespace

TEST(PreciseFile, BlockFollowsTheUnchangedClassicPart) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    MakePrecise(doc);
    const std::vector<uint8_t> bytes = doc.SerializeToBytes();
    ASSERT_EQ(Classic().size(), kClassicSize);
    EXPECT_EQ(bytes, Join(Classic(), ExampleBlock()));
    // What a reader of the classic layout reads is exactly the classic file.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kClassicSize), Classic());
}

// The classic part has no check of its own: a flipped bit gives another ROC, zone radius or
// raw value that still looks like a test. The block's CRC of the classic part catches every one.
TEST(PreciseFile, EveryBitFlipOfTheClassicPartIsRefused) {
    CScriptedHost host;
    CLumetryDoc saved(host);
    MakePrecise(saved);
    const std::vector<uint8_t> valid = saved.SerializeToBytes();
    std::vector<size_t> loaded;
    for (size_t bit = 0; bit < kClassicSize * 8; ++bit) {
        std::vector<uint8_t> b = valid;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        CLumetryDoc doc(host);
        const Snapshot before = Take(doc);
        std::string error;
        if (doc.SerializeFromBytes(b, &error)) {
            loaded.push_back(bit);
            continue;
        }
        EXPECT_EQ(error, "Unexpected file format.") << "bit " << bit;
        EXPECT_TRUE(Take(doc) == before) << "bit " << bit;
    }
    EXPECT_TRUE(loaded.empty()) << loaded.size() << " of " << kClassicSize * 8
                                << " flipped bits loaded, the first at bit " << loaded.front();
}

// Files of the earlier version carry no check of the classic part; they load as before.
TEST(PreciseFile, VersionOneBlocksWithoutTheClassicCheckStillLoad) {
    CScriptedHost host;
    CLumetryDoc saved(host);
    MakePrecise(saved);
    CLumetryDoc doc(host);
    std::string error;
    ASSERT_TRUE(doc.SerializeFromBytes(Join(Classic(), ExampleBlock(1)), &error)) << error;
    EXPECT_TRUE(Take(doc) == Take(saved));
    // Saved again, it gets the current block with the check.
    EXPECT_EQ(doc.SerializeToBytes(), Join(Classic(), ExampleBlock(2)));
}

// As uncertain as the whole sweep is the most a reading can be; a zone without a null carries
// no measurement, whatever its fields hold (short of the 10^9 no field of a test comes near).
TEST(PreciseFile, StandardErrorsUpToTheSweepLoad) {
    CScriptedHost host;
    for (const SPreciseZone& z : {SPreciseZone{1500.05, 0.1, 0}, SPreciseZone{0, 1e6, kPreciseNoNull}}) {
        CLumetryDoc doc(host);
        std::string error;
        EXPECT_TRUE(doc.SerializeFromBytes(
            Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {z, {0, 0, kPreciseNoNull}})), &error))
            << z.dSigma << ": " << error;
    }
}

TEST(PreciseFile, RoundTripSetsTesterReferenceMirrorAndReadings) {
    CScriptedHost host;
    CLumetryDoc saved(host);
    MakePrecise(saved);
    CLumetryDoc loaded(host);
    ASSERT_TRUE(loaded.m_bMovingSource);
    std::string error;
    ASSERT_TRUE(loaded.SerializeFromBytes(saved.SerializeToBytes(), &error)) << error;
    EXPECT_EQ(Take(loaded), Take(saved));
    EXPECT_FALSE(loaded.m_bMovingSource);
    EXPECT_DOUBLE_EQ(loaded.m_dRocReference, 1499.75);
    EXPECT_TRUE(loaded.m_precise.zones[0].HasNull());
    EXPECT_FALSE(loaded.m_precise.zones[1].HasNull());
    // The differences behind the readings are not stored: none is claimed after a load.
    for (double d : loaded.m_precise.diff) EXPECT_TRUE(std::isnan(d));
}

TEST(PreciseFile, ClassicFileKeepsTesterAndReferenceAndHasNoPreciseReadings) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    MakePrecise(doc);
    doc.m_dRocReference = 1234.5;
    std::string error;
    ASSERT_TRUE(doc.SerializeFromBytes(Classic(), &error)) << error;
    EXPECT_FALSE(doc.m_bMovingSource);
    EXPECT_DOUBLE_EQ(doc.m_dRocReference, 1234.5);
    EXPECT_FALSE(doc.m_precise.bResults);
    EXPECT_FALSE(doc.m_precise.mirror.bValid);
    EXPECT_TRUE(doc.m_bResults);
}

TEST(PreciseFile, BlocksOfOthersAndOfLaterVersionsArePassedOver) {
    std::vector<uint8_t> foreign = {'X', 'T', 'R', '4'};
    PutLE32(foreign, 3);
    PutLE32(foreign, 5);
    foreign.insert(foreign.end(), {1, 2, 3, 4, 5});
    PutLE32(foreign, StandardCrc32(foreign.data(), foreign.size()));
    const std::vector<uint8_t> later = Block(3, 0x6, 1.0, 2.0, 3.0, 4.0, 9, {});

    CScriptedHost host;
    for (const auto& [name, bytes, precise] :
         {std::tuple{"foreign first", Join(Join(Classic(), foreign), ExampleBlock()), true},
          std::tuple{"foreign after", Join(Join(Classic(), ExampleBlock()), foreign), true},
          std::tuple{"later version", Join(Classic(), later), false}}) {
        CLumetryDoc doc(host);
        doc.m_dRocReference = 77.0;
        std::string error;
        ASSERT_TRUE(doc.SerializeFromBytes(bytes, &error)) << name << ": " << error;
        EXPECT_EQ(doc.m_precise.bResults, precise) << name;
        EXPECT_EQ(doc.m_dRocReference, precise ? 1499.75 : 77.0) << name;
    }
}

TEST(PreciseFile, DamagedOrNonFiniteFieldsLeaveTheDocumentAsItWas) {
    const std::vector<uint8_t> valid = Join(Classic(), ExampleBlock());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<SPreciseZone> good = {{1500.0831, 0.0012, 0}, {0, 0, kPreciseNoNull}};
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"version 0", Join(Classic(), Block(0, 0x6, 1499.75, 1, 2, 3, 2, good))},
        {"zone count", Join(Classic(), Block(2, 0x6, 1499.75, 1, 2, 3, 3, good))},
        {"length", Join(Classic(), Block(2, 0x6, 1499.75, 1, 2, 3, 2, good, -4))},
        {"reference NaN", Join(Classic(), Block(2, 0x6, nan, 1, 2, 3, 2, good))},
        {"radius infinite", Join(Classic(), Block(2, 0x6, 1499.75, 1, 2, inf, 2, good))},
        {"radius 0", Join(Classic(), Block(2, 0x6, 1499.75, 1, 2, 0, 2, good))},
        {"reading NaN", Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{nan, 0, 0}, good[1]}))},
        {"sigma negative", Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{1, -0.1, 0}, good[1]}))},
        {"sigma infinite", Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{1, inf, 0}, good[1]}))},
        // The sweep reaches from 1500.000 to 1500.100 mm: no reading in it is that uncertain.
        {"sigma 1e308", Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{1500.05, 1e308, 0}, good[1]}))},
        {"sigma of a metre", Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{1500.05, 1000, 0}, good[1]}))},
        {"sigma beyond the sweep",
         Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{1500.05, 0.1001, 0}, good[1]}))},
        {"sigma 1e308 in an older file",
         Join(Classic(), Block(1, 0x6, 1, 1, 2, 3, 2, {{1500.05, 1e308, 0}, good[1]}))},
        {"unknown zone flag", Join(Classic(), Block(2, 0x6, 1, 1, 2, 3, 2, {{1, 0, 1u << 9}, good[1]}))},
        {"unknown block flag", Join(Classic(), Block(2, 0x16, 1, 1, 2, 3, 2, good))},
        {"two blocks", Join(valid, ExampleBlock())},
        {"junk behind", Join(valid, {0, 0, 0, 0})},
        {"lower-case tag", [&] {
             std::vector<uint8_t> b = Join(Classic(), ExampleBlock());
             b[kClassicSize] = 'z';
             return b;
         }()},
    };
    for (size_t n = kClassicSize + 1; n < valid.size(); ++n)
        cases.push_back({"cut at " + std::to_string(n), {valid.begin(), valid.begin() + n}});
    // The checksum catches any changed byte of the block.
    for (size_t i = kClassicSize; i < valid.size(); ++i) {
        std::vector<uint8_t> b = valid;
        b[i] ^= 0x10;
        cases.push_back({"byte " + std::to_string(i) + " changed", b});
    }
    // Non-finite doubles of the classic part: mirror, obstruction, increment, a ROC value, a
    // zone radius, a zone ROC.
    for (size_t at : {28u, 36u, 44u, 76u, 68u + 24u + 24u, 68u + 24u + 24u + 8u}) {
        // and lengths no test has (10^9 mm and beyond), which overflow what is computed from them.
        for (double v : {nan, inf, -inf, -4.1e306, 2e9}) {
            std::vector<uint8_t> b = valid;
            SetDouble(b, at, v);
            cases.push_back({"classic double at " + std::to_string(at), b});
        }
    }
    CScriptedHost host;
    for (const Case& c : cases) {
        CLumetryDoc doc(host);
        MakePrecise(doc);
        doc.m_dRocReference = 42.0;
        doc.m_bMovingSource = true;
        const Snapshot before = Take(doc);
        std::string error;
        EXPECT_FALSE(doc.SerializeFromBytes(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, "Unexpected file format.") << c.name;
        EXPECT_TRUE(Take(doc) == before) << c.name;
    }
}

TEST(PreciseFile, MutatedFilesLoadWholeOrNotAtAll) {
    const std::vector<uint8_t> valid = Join(Classic(), ExampleBlock());
    CScriptedHost host;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> b = valid;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const uint64_t r = next();
            switch (r % 3) {
            case 0: b[(r >> 8) % b.size()] = static_cast<uint8_t>(r >> 40); break;
            case 1: b.resize((r >> 8) % (b.size() + 1)); break;
            default: b.insert(b.begin() + static_cast<std::ptrdiff_t>((r >> 8) % (b.size() + 1)),
                              static_cast<uint8_t>(r >> 40));
            }
            if (b.empty()) b.push_back(0);
        }
        CLumetryDoc doc(host);
        const Snapshot before = Take(doc);
        std::string error;
        if (doc.SerializeFromBytes(b, &error)) {
            ++loaded;
            // What loads saves again and loads to the same document.
            CLumetryDoc again(host);
            ASSERT_TRUE(again.SerializeFromBytes(doc.SerializeToBytes(), &error)) << error;
            EXPECT_TRUE(Take(again) == Take(doc));
        } else {
            EXPECT_TRUE(Take(doc) == before);
        }
    }
    EXPECT_GT(loaded, 0);
}

// The mirror file: what it keeps, how it refuses what it cannot read, and tests that name
// their .lum file noticing that the file moved or changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "doc/DocTestSupport.h"
#include "io/RegularFile.h"
#include "mirror/MirrorFile.h"
#include "mirror/TestContent.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Test 1 carries its bytes inside the file and test 2 only names a file, so both kinds of storage
// pass through each test that uses this notebook. The refusal cases search its text for literal
// pieces such as 203.2, 2438.4 and tests/t2.lum, so a value changed here must be changed there
// too.
SMirrorNotebook Notebook() {
    SMirrorNotebook nb;
    // Quotes and a letter outside ASCII have to survive the JSON escaping, as does the line break
    // in the notes.
    nb.mirror.strName = "8\" f/6 Pyrex, \"Öskar\"";
    nb.mirror.dDiameter = 203.2;
    nb.mirror.dObstruction = 40;
    nb.mirror.dRoc = 2438.4;
    nb.mirror.dTargetConic = -1.02;
    nb.mirror.bMovingSource = false;
    nb.mirror.strNotes = "ground with #80 to #1000\nparabolising since May";
    nb.mirror.dWavelengthNm = 546.1;
    // The explicit length keeps the bytes after the embedded NUL, which a plain C string would cut
    // off at "lum". The space after \xff ends the hex escape, which would otherwise take in the
    // "b". The leading "l" encodes to a base64 "b", the character that the damaged case swaps for
    // "c".
    SMirrorTest a = EmbeddedTest(Bytes(std::string("lum\0\x01\xff bytes", 13)));
    a.strDate = "2024-05-01T21:15";
    a.dOrientationDeg = 0;
    a.strNote = "10 min W strokes, 1/3 overhang";
    AddMirrorTest(nb, a);
    SMirrorTest b = ReferencedTest("tests/t2.lum", Bytes("second"));
    b.strDate = "2024-05-02T20:40";
    b.dOrientationDeg = 120;
    b.bExcluded = true;
    AddMirrorTest(nb, b);
    return nb;
}

// Equal texts alone would not show a value that the writer leaves out, since it would be absent
// from both, so the name and the tests' members are also compared directly. The size assertion
// guards the indexing below, but it returns from this helper only, not from the calling test.
void ExpectSame(const SMirrorNotebook& a, const SMirrorNotebook& b) {
    EXPECT_EQ(MirrorFileText(a), MirrorFileText(b));
    EXPECT_EQ(a.mirror.strName, b.mirror.strName);
    ASSERT_EQ(a.tests.size(), b.tests.size());
    for (size_t i = 0; i < a.tests.size(); ++i) {
        EXPECT_EQ(a.tests[i].lum, b.tests[i].lum);
        EXPECT_EQ(a.tests[i].strPath, b.tests[i].strPath);
        EXPECT_EQ(a.tests[i].nId, b.tests[i].nId);
    }
}

}  // namespace

TEST(MirrorFile, SavesAndReadsBackEverything) {
    CScratchDir dir;
    const SMirrorNotebook nb = Notebook();
    std::string error;
    ASSERT_TRUE(SaveMirrorFile(dir.File("m.mirror"), nb, &error)) << error;
    SMirrorNotebook back;
    ASSERT_TRUE(LoadMirrorFile(dir.File("m.mirror"), &back, &error)) << error;
    ExpectSame(nb, back);
    // Exact comparison on purpose: the decimal text must read back to the very same double.
    EXPECT_EQ(back.mirror.dDiameter, 203.2);
    EXPECT_EQ(back.mirror.dTargetConic, -1.02);
    EXPECT_FALSE(back.mirror.bMovingSource);
    EXPECT_EQ(back.mirror.dWavelengthNm, 546.1);
    EXPECT_EQ(back.mirror.strNotes, nb.mirror.strNotes);
    EXPECT_EQ(back.tests[0].strNote, "10 min W strokes, 1/3 overhang");
    EXPECT_EQ(back.tests[0].eStorage, ETestStorage::kEmbedded);
    EXPECT_EQ(back.tests[1].eStorage, ETestStorage::kReference);
    EXPECT_TRUE(back.tests[1].bExcluded);
    EXPECT_EQ(back.tests[1].dOrientationDeg, 120);
    // Ids 1 and 2 are taken, so the counter stands at 3.
    EXPECT_EQ(back.nNextId, 3);
    // The known hash of a known text: the standard SHA-256.
    EXPECT_EQ(Sha256Hex(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::vector<uint8_t> decoded;
    // Sixteen bytes are five groups of three and one byte over, which gives the two padding signs.
    EXPECT_EQ(Base64Encode(Bytes("any carnal pleas")), "YW55IGNhcm5hbCBwbGVhcw==");
    ASSERT_TRUE(Base64Decode("YW55IGNhcm5hbCBwbGVhcw==", &decoded));
    EXPECT_EQ(decoded, Bytes("any carnal pleas"));
    // Only "YW55" is whole. The others have three characters instead of four, data after a padding
    // sign, a space, and again data after the padding.
    for (const char* bad : {"YW55", "YW5", "YW=5", "Y W5", "YW55IGNhcm5hbCBwbGVhcw=a"})
        EXPECT_EQ(Base64Decode(bad, &decoded), std::string(bad) == "YW55") << bad;
}

// Adding, editing a note and excluding touch only what they name: the rest of the file is
// the same text.
TEST(MirrorFile, EditsKeepEverythingElse) {
    SMirrorNotebook nb = Notebook();
    const std::string before = MirrorFileText(nb);
    // Tests are addressed by id, not by index: id 2 is the second entry.
    ASSERT_TRUE(SetMirrorTestNote(nb, 2, "pitch lap pressed 20 min"));
    ASSERT_TRUE(SetMirrorTestExcluded(nb, 1, true));
    EXPECT_FALSE(SetMirrorTestNote(nb, 7, "no such test"));
    SMirrorTest c = EmbeddedTest(Bytes("third"));
    EXPECT_EQ(AddMirrorTest(nb, c), 3);
    SMirrorNotebook back;
    std::string error;
    ASSERT_TRUE(ParseMirrorFile(MirrorFileText(nb), &back, &error)) << error;
    // The edits are undone on the parsed copy, not on nb, so a loss in writing or reading would
    // show in the final comparison as well.
    SMirrorNotebook undo = back;
    undo.tests.pop_back();
    // Dropping the entry directly leaves the counter at 4, and the counter is part of the text
    // compared.
    undo.nNextId = 3;
    ASSERT_TRUE(SetMirrorTestNote(undo, 2, ""));
    ASSERT_TRUE(SetMirrorTestExcluded(undo, 1, false));
    EXPECT_EQ(MirrorFileText(undo), before);
    // Ids are never reused, even when a later file lost its counter.
    back.nNextId = 1;
    // The highest id present is 3, so the new test gets 4 although the counter says 1.
    EXPECT_EQ(AddMirrorTest(back, EmbeddedTest(Bytes("x"))), 4);
}

TEST(MirrorFile, RefusesWhatItCannotReadAndChangesNothing) {
    const std::string good = MirrorFileText(Notebook());
    // Replaces the first occurrence only. Should the wanted text be missing, replace() throws for
    // the npos position, so a case cannot quietly run on the unaltered file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // A member a later program adds within the version is passed over.
    SMirrorNotebook nb;
    std::string error;
    ASSERT_TRUE(ParseMirrorFile(replaced("\"next_id\"", "\"later\": {\"x\": 1}, \"next_id\""), &nb, &error)) << error;
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "not JSON"},
        {"[1, 2]", "not JSON"},
        {"{\"format\": \"other\", \"version\": 1}", "not a mirror file"},
        {replaced("\"version\": 1", "\"version\": 2"), "later version"},
        {replaced("\"diameter_mm\": 203.2", "\"diameter_mm\": \"203\""), "diameter_mm"},
        {replaced("\"roc_mm\": 2438.4,", ""), "roc_mm"},
        {replaced("\"fixed-source\"", "\"foucault\""), "tester"},
        {replaced("\"diameter_mm\": 203.2", "\"diameter_mm\": -1"), "diameter"},
        {replaced("\"id\": 2", "\"id\": 1"), "not unique"},
        {replaced("\"id\": 2", "\"id\": 9"), "next_id"},
        {replaced("\"file\": \"tests/t2.lum\"", "\"file\": \"\""), "name a file"},
        {replaced("\"embedded\": \"", "\"embedded\": \"!"), "base64"},
        {replaced("\"embedded\": \"", "\"file\": \"x.lum\", \"embedded\": \""), "one of them"},
        // One bit of the embedded test changed: the hash tells.
        {replaced("\"embedded\": \"b", "\"embedded\": \"c"), "damaged"},
    };
    for (const auto& c : cases) {
        // The output starts out filled, so a parse that fails halfway and has already written to
        // it is caught by the text comparison below.
        SMirrorNotebook kept = Notebook();
        // Cleared so that a message left by the previous case cannot satisfy the search.
        error.clear();
        EXPECT_FALSE(ParseMirrorFile(c.text, &kept, &error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.says << ": " << error;
        EXPECT_EQ(MirrorFileText(kept), good) << c.says;
    }
    // A save that cannot be made leaves the old file whole.
    CScratchDir dir;
    ASSERT_TRUE(SaveMirrorFile(dir.File("m.mirror"), Notebook(), &error));
    // A directory occupies the target name, so no file can be put there; the next save fails
    // because its parent folder does not exist.
    ASSERT_EQ(::mkdir(dir.File("m.mirror.d").c_str(), 0700), 0);
    EXPECT_FALSE(SaveMirrorFile(dir.File("m.mirror.d"), Notebook(), &error));
    EXPECT_FALSE(SaveMirrorFile(dir.File("missing/m.mirror"), Notebook(), &error));
    ASSERT_TRUE(LoadMirrorFile(dir.File("m.mirror"), &nb, &error)) << error;
    EXPECT_FALSE(LoadMirrorFile(dir.File("m.mirror.d"), &nb, &error));
}

TEST(MirrorFile, ReferencedTestsTellAMovedOrChangedFile) {
    CScratchDir dir;
    ASSERT_EQ(::mkdir(dir.File("tests").c_str(), 0700), 0);
    const std::vector<uint8_t> lum = Bytes("the test's bytes");
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // they are loaded.
        std::ofstream(dir.File("tests/t.lum"), std::ios::binary).write("the test's bytes", 16);
    }
    SMirrorTest t = ReferencedTest("tests/t.lum", lum);
    // The test is never added to a notebook, so its id is set by hand; the message for a missing
    // file must quote it.
    t.nId = 5;
    // The relative path is resolved against the folder passed here.
    STestContent c = LoadTestContent(t, dir.Path());
    EXPECT_EQ(c.eState, EContentState::kOk) << c.strError;
    EXPECT_EQ(c.lum, lum);
    // An absolute reference does not depend on the mirror file's folder.
    SMirrorTest absolute = ReferencedTest(dir.File("tests/t.lum"), lum);
    EXPECT_EQ(LoadTestContent(absolute, "/nowhere").eState, EContentState::kOk);
    {
        // Same length with only the last letter different, so the file's size could not reveal the
        // change.
        std::ofstream(dir.File("tests/t.lum"), std::ios::binary).write("the test's bytez", 16);
    }
    c = LoadTestContent(t, dir.Path());
    EXPECT_EQ(c.eState, EContentState::kChanged);
    // The altered bytes are not handed out.
    EXPECT_TRUE(c.lum.empty());
    EXPECT_NE(c.strError.find("tests/t.lum"), std::string::npos) << c.strError;
    // The file now lies directly in the base folder under its old name, and still counts as
    // missing: only the recorded path is tried.
    ASSERT_EQ(::rename(dir.File("tests/t.lum").c_str(), dir.File("t.lum").c_str()), 0);
    c = LoadTestContent(t, dir.Path());
    EXPECT_EQ(c.eState, EContentState::kMissing);
    EXPECT_NE(c.strError.find("test 5"), std::string::npos) << c.strError;
    EXPECT_EQ(MirrorFileFolder("/a/b/m.mirror"), "/a/b");
    // A bare file name gives the current directory, not an empty string.
    EXPECT_EQ(MirrorFileFolder("m.mirror"), ".");
}

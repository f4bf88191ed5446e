// Input files are read only when they are regular files, and opening one never waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/RegularFile.h"

namespace {

// Tries ReadRegularFile and OpenRegularFile on real paths, with a scratch folder made and removed
// around each test. Reads are judged by the bytes returned, refusals by the message and an
// untouched buffer, and the plain open by the flags on its descriptor.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zonalyze-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string File(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

TEST_F(RegularFileTest, ReadsARegularFileWholeOrUpToTheLimit) {
    std::ofstream(File("a.bin"), std::ios::binary) << "0123456789";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadRegularFile(File("a.bin"), 100, &bytes, &error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    // A file longer than the limit is cut, not refused. The vector still holds ten bytes from the
    // first read, so this also shows that the content is replaced and not appended to.
    ASSERT_TRUE(ReadRegularFile(File("a.bin"), 4, &bytes, &error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
}

TEST_F(RegularFileTest, RefusesAtOnceWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {File("fifo"), "FIFO"},                 // would block for ever waiting for a writer
        {m_dir, "Is a directory"},
        {"/dev/null", "device"},
        {File("missing"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Starts with three bytes so that a refusal that cleared or filled the buffer would show.
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(ReadRegularFile(c.path, 100, &bytes, &error)) << c.path;
        EXPECT_NE(error.find("'" + c.path + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(bytes.size(), 3u) << "a refused read leaves the buffer alone";
    }
}

TEST_F(RegularFileTest, OpenedDescriptorBlocksAgainForReading) {
    std::ofstream(File("b.bin")) << "x";
    std::string error;
    const int fd = OpenRegularFile(File("b.bin"), &error);
    ASSERT_GE(fd, 0) << error;
    // O_NONBLOCK is a file status flag and is read with F_GETFL, while close-on-exec belongs to
    // the descriptor and needs F_GETFD.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

}  // namespace

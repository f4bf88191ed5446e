// Saving never destroys: a file is replaced whole or not at all, through its links, with its
// permissions and owner, and only when it is a regular file the user may write.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AsUser.h"
#include "FileTestSupport.h"
#include "io/AtomicFile.h"

namespace {

// Runs real saves in a scratch folder made for each test and judges them by what is then on the
// disk: content, inode, mode, owner and the folder's whole listing. Most tests go through this
// wrapper; two drive CAtomicFile directly to look between Open, Write and Commit. Cases that need
// another user, a size limit or a full disk save inside a child, whose lambda returns an empty
// string when all went well and a description otherwise. Error texts are compared in full, so a
// reworded message fails here.
bool Save(const std::string& path, const std::string& text, std::string* error) {
    return WriteFileAtomically(path, text.data(), text.size(), error);
}

// Uses lstat, so a symbolic link reports itself and not its target; the S_ISLNK checks depend on
// that. The return type needs the word struct because a function named stat exists too.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// The folder belongs to one test alone, which is why tests may compare its complete listing.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in the buffer it is given, so the template has to
        // be a writable string. The folder it makes has mode 0700: another user cannot even enter
        // it until it is handed over.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zonalyze-save-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    // One test leaves the folder at mode 0500. Without write permission an ordinary user could not
    // delete the entries in it, so the mode is restored before the removal.
    void TearDown() override {
        ::chmod(m_dir.c_str(), 0700);
        std::filesystem::remove_all(m_dir);
    }
    std::string File(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

TEST_F(AtomicFileTest, ReplacesTheContentWholeAndLeavesNoTemporaryFile) {
    Put(File("a.txt"), std::string(5000, 'o'));
    // The old file and its replacement exist side by side until the rename, so their inode numbers
    // must differ. A rewrite in place would keep this number.
    const ino_t before = StatOf(File("a.txt")).st_ino;
    std::string error;
    ASSERT_TRUE(Save(File("a.txt"), "new", &error)) << error;
    EXPECT_EQ(Slurp(File("a.txt")), "new");
    EXPECT_NE(StatOf(File("a.txt")).st_ino, before) << "replaced by a rename, not rewritten";
    ASSERT_TRUE(Save(File("fresh.txt"), "", &error)) << error;  // a new, empty file
    EXPECT_EQ(Slurp(File("fresh.txt")), "");
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"a.txt", "fresh.txt"}));

    // A new file takes the mode the umask gives it.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(Save(File("masked.txt"), "x", &error)) << error;
    ::umask(mask);
    // 0666 with the bits of 027 cleared is 0640. A temporary file created as 0600 and renamed
    // without adjusting its mode would fail this check.
    EXPECT_EQ(StatOf(File("masked.txt")).st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, UncommittedContentIsDiscarded) {
    Put(File("keep.txt"), "old");
    {
        // The inner block ends the object's life before the checks below, so they see what its
        // destructor leaves behind.
        CAtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(File("keep.txt"), &error)) << error;
        EXPECT_TRUE(file.Write("new", 3));
    }  // never committed
    EXPECT_EQ(Slurp(File("keep.txt")), "old");
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"keep.txt"}));

    CAtomicFile never;
    std::string error;
    // An object that was never opened has nowhere to write: both calls must report failure.
    EXPECT_FALSE(never.Write("x", 1));
    EXPECT_FALSE(never.Commit(&error));
}

TEST_F(AtomicFileTest, WritesThroughSymbolicLinksToTheFileTheyName) {
    ASSERT_EQ(::mkdir(File("real").c_str(), 0700), 0);
    Put(File("real/data.lum"), "old");
    ASSERT_EQ(::symlink("real/data.lum", File("near").c_str()), 0);  // relative to its folder
    // This link holds an absolute path and the one before it a relative one, so a single save
    // through "far" has to resolve both kinds.
    ASSERT_EQ(::symlink(File("near").c_str(), File("far").c_str()), 0);  // a chain of two
    ASSERT_EQ(::symlink("real/later.lum", File("dangling").c_str()), 0);
    // symlink does not look at its target, so a link may name one that does not exist yet; that is
    // how the loop gets closed.
    ASSERT_EQ(::symlink("loop-b", File("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", File("loop-b").c_str()), 0);

    std::string error;
    CAtomicFile file;
    ASSERT_TRUE(file.Open(File("far"), &error)) << error;
    // "far" leads to "near", whose relative target counts from the folder holding the link, not
    // from the working directory. The result is the final path, known before anything is
    // committed.
    EXPECT_EQ(file.Target(), File("real/data.lum"));
    file.Write("new", 3);
    ASSERT_TRUE(file.Commit(&error)) << error;
    // A rename onto the name the caller gave would have turned the link into a regular file and
    // left real/data.lum old.
    EXPECT_TRUE(S_ISLNK(StatOf(File("far")).st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(File("near")).st_mode));
    EXPECT_EQ(Slurp(File("real/data.lum")), "new");

    // A link to a file still to be made makes it.
    ASSERT_TRUE(Save(File("dangling"), "made", &error)) << error;
    EXPECT_TRUE(S_ISLNK(StatOf(File("dangling")).st_mode));
    EXPECT_EQ(Slurp(File("real/later.lum")), "made");
    // The links lead into this folder, so it is listed here for leftovers as well as for the two
    // files.
    EXPECT_EQ(Entries(File("real")), (std::vector<std::string>{"data.lum", "later.lum"}));

    EXPECT_FALSE(Save(File("loop-a"), "x", &error));
    EXPECT_EQ(error, "Failed to write '" + File("loop-a") + "': Too many levels of symbolic links");
}

TEST_F(AtomicFileTest, RefusesAtOnceWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
    // A reader on the FIFO: a writer that opened it would not block but pour the data into it.
    const int reader = ::open(File("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::mkdir(File("dir").c_str(), 0700), 0);
    Put(File("dir/inside"), "kept");
    ASSERT_EQ(::symlink("fifo", File("to-fifo").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = File("sock");
    // sun_path is a fixed array and strcpy does not check its size, so a very long temporary
    // directory path has to stop the test here.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    // bind alone creates the socket's node in the folder; nobody needs to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        std::string path, reason;
    };
    // Each reason is the whole rest of the message after the path. For "to-fifo" the message must
    // name the link the caller gave, though the reason describes the FIFO behind it.
    std::vector<Case> cases = {
        {File("fifo"), "it is a FIFO, not a regular file"},
        {File("to-fifo"), "it is a FIFO, not a regular file"},
        {File("dir"), "Is a directory"},
        {sockPath, "not a regular file"},
    };

    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Save(c.path, "data", &error)) << c.path;
        EXPECT_EQ(error, "Failed to write '" + c.path + "': " + c.reason);
    }
    char buf[8];
    // With no writer left and nothing buffered, read returns 0. Had the save written its text,
    // this would return 4.
    EXPECT_EQ(::read(reader, buf, sizeof buf), 0) << "nothing went into the FIFO";
    ::close(reader);
    ::close(sock);
    EXPECT_TRUE(S_ISFIFO(StatOf(File("fifo")).st_mode));
    EXPECT_EQ(Slurp(File("dir/inside")), "kept");
    // Closing a bound socket does not remove its node, so "sock" is still listed.
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"dir", "fifo", "sock", "to-fifo"}));
}

TEST_F(AtomicFileTest, RefusesADevice) {
    // A device node of the scratch folder's own, never the system's: a writer that wrongly
    // replaced it would replace only this one.
    if (::mknod(File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    std::string error;
    EXPECT_FALSE(Save(File("null"), "data", &error));
    EXPECT_EQ(error, "Failed to write '" + File("null") + "': it is a device, not a regular file");
    // A rename over the node would leave a regular file under this name, so the type is checked
    // besides the refusal.
    EXPECT_TRUE(S_ISCHR(StatOf(File("null")).st_mode));
}

TEST_F(AtomicFileTest, KeepsTheModeAndTheOwner) {
    // The modes are set by chmod because what Put creates depends on the umask. Under the common
    // umask 022 a new file gets 0644, which matches neither 0600 nor 0664, so both must come from
    // the old files.
    Put(File("secret.lum"), "old");
    ASSERT_EQ(::chmod(File("secret.lum").c_str(), 0600), 0);
    Put(File("shared.lum"), "old");
    ASSERT_EQ(::chmod(File("shared.lum").c_str(), 0664), 0);
    std::string error;
    ASSERT_TRUE(Save(File("secret.lum"), "new", &error)) << error;
    ASSERT_TRUE(Save(File("shared.lum"), "new", &error)) << error;
    EXPECT_EQ(StatOf(File("secret.lum")).st_mode & 07777, 0600u);
    EXPECT_EQ(StatOf(File("shared.lum")).st_mode & 07777, 0664u);

    // The skip returns from here only; the mode checks above have already run for every user.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    // Root saving a user's file leaves it the user's.
    Put(File("users.lum"), "old");
    ASSERT_EQ(::chown(File("users.lum").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(File("users.lum").c_str(), 0640), 0);
    ASSERT_TRUE(Save(File("users.lum"), "new", &error)) << error;
    // A replacement created by root starts out as root's, so owner and group have to be carried
    // over along with the mode.
    const struct stat st = StatOf(File("users.lum"));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Slurp(File("users.lum")), "new");
}

TEST_F(AtomicFileTest, AsAUserKeepsTheModeAndAnotherOwnersFileStaysTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root, which acts as user 65534";
    // The user needs the folder itself to create and rename files in it. Files that Put makes as
    // root stay root's until handed over, which is why only mine.lum is given away below.
    ASSERT_TRUE(GiveToTestUser(m_dir));
    Put(File("mine.lum"), "old");
    ASSERT_EQ(::chmod(File("mine.lum").c_str(), 0600), 0);
    ASSERT_TRUE(GiveToTestUser(File("mine.lum")));
    // Root's file that everybody may write, in the user's folder.
    Put(File("roots.lum"), "old");
    ASSERT_EQ(::chmod(File("roots.lum").c_str(), 0666), 0);
    const struct stat roots = StatOf(File("roots.lum"));

    EXPECT_CHILD_PASSES(RunAsUser([&] {
        std::string error;
        if (!Save(File("mine.lum"), "new", &error)) return "own file: " + error;
        // The lambda names no return type, so every return must yield the same one; a bare literal
        // here would not compile beside the std::string returns.
        if ((StatOf(File("mine.lum")).st_mode & 07777) != 0600) return std::string("0600 not kept");
        if (!Save(File("roots.lum"), "new", &error)) return "root's file: " + error;
        return std::string();
    }));
    EXPECT_EQ(Slurp(File("mine.lum")), "new");
    EXPECT_EQ(StatOf(File("mine.lum")).st_uid, TestUserId());
    const struct stat after = StatOf(File("roots.lum"));
    EXPECT_EQ(Slurp(File("roots.lum")), "new");
    EXPECT_EQ(after.st_uid, roots.st_uid) << "written in place, still its owner's";
    // An ordinary user cannot give a new file to root, so a replacement would have changed the
    // owner. The unchanged inode shows that the existing file was written instead.
    EXPECT_EQ(after.st_ino, roots.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"mine.lum", "roots.lum"}));
}

TEST_F(AtomicFileTest, ReadOnlyFilesAreRefusedEvenWhereTheFolderIsWritable) {
    // Root passes the access check; a file nobody may write is read-only for root as well.
    Put(File("ro.lum"), "old");
    ASSERT_EQ(::chmod(File("ro.lum").c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(Save(File("ro.lum"), "new", &error));
    EXPECT_EQ(error, "Access to '" + File("ro.lum") + "' was denied: the file is read-only.");
    EXPECT_EQ(Slurp(File("ro.lum")), "old");

    // As a user: an own file without write permission, and root's file that only root may
    // write. The folder is the user's, so a rename would have replaced both.
    ASSERT_TRUE(GiveToTestUser(m_dir));
    ASSERT_TRUE(GiveToTestUser(File("ro.lum")));
    ASSERT_EQ(::chmod(File("ro.lum").c_str(), 0400), 0);
    // Without root the second file would be the tester's own.
    std::vector<std::string> names = {"ro.lum"};
    // The file is made in both kinds of run so that the final listing is the same, but it is saved
    // to only when the tests run as root.
    Put(File("roots.lum"), "old");
    ASSERT_EQ(::chmod(File("roots.lum").c_str(), 0644), 0);
    if (::geteuid() == 0) names.push_back("roots.lum");
    EXPECT_CHILD_PASSES(RunAsUser([&] {
        for (const std::string& name : names) {
            std::string err;
            if (Save(File(name), "new", &err)) return name + " was replaced";
            if (err != "Access to '" + File(name) + "' was denied: the file is read-only.")
                return name + ": " + err;
        }
        return std::string();
    }));
    EXPECT_EQ(Slurp(File("ro.lum")), "old");
    EXPECT_EQ(Slurp(File("roots.lum")), "old");
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"ro.lum", "roots.lum"}));
}

TEST_F(AtomicFileTest, AFolderTheUserCannotWriteKeepsTheOldFile) {
    ASSERT_TRUE(GiveToTestUser(m_dir));
    Put(File("old.lum"), "old");
    ASSERT_TRUE(GiveToTestUser(File("old.lum")));
    // This comes after Put, which must still be able to create the file. old.lum itself stays
    // writable by its owner: the refusal comes from the folder alone, and the save must not fall
    // back to rewriting the file in place.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0500), 0);
    EXPECT_CHILD_PASSES(RunAsUser([&] {
        std::string error;
        if (Save(File("old.lum"), "new", &error)) return std::string("saved into a read-only folder");
        if (error != "Failed to write '" + File("old.lum") + "': cannot create a file in '" + m_dir +
                         "': Permission denied")
            return error;
        return std::string();
    }));
    EXPECT_EQ(Slurp(File("old.lum")), "old");
}

TEST_F(AtomicFileTest, HardLinksStayOneFile) {
    Put(File("a.lum"), "old content");
    ASSERT_EQ(::link(File("a.lum").c_str(), File("b.lum").c_str()), 0);
    ASSERT_EQ(::chmod(File("a.lum").c_str(), 0640), 0);
    const ino_t ino = StatOf(File("a.lum")).st_ino;
    std::string error;
    // The content goes from 11 bytes to 18 and then to 5, so the rewrite must both grow and shrink
    // the file. Without cutting it to length the second save would leave "shortr new content".
    for (const std::string& text : {std::string("longer new content"), std::string("short")}) {
        ASSERT_TRUE(Save(File("b.lum"), text, &error)) << error;
        EXPECT_EQ(Slurp(File("a.lum")), text);
        EXPECT_EQ(Slurp(File("b.lum")), text);
        // A rename would have given b.lum an inode of its own and left a.lum with the old text and
        // a link count of 1.
        EXPECT_EQ(StatOf(File("a.lum")).st_ino, ino);
        EXPECT_EQ(StatOf(File("a.lum")).st_nlink, 2u);
        EXPECT_EQ(StatOf(File("a.lum")).st_mode & 07777, 0640u);
    }
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"a.lum", "b.lum"}));
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldContent) {
    // A file size limit fails the write as a full disk does, in both ways of saving: the
    // replacement and the rewrite in place of a file with two names.
    const std::string old(3000, 'o');
    Put(File("single.lum"), old);
    Put(File("linked.lum"), old);
    // The second name is what selects the rewrite in place for linked.lum; single.lum has one name
    // and is replaced.
    ASSERT_EQ(::link(File("linked.lum").c_str(), File("other-name.lum").c_str()), 0);
    // The old 3000 bytes fit under the limit of 4096 and the new 10000 do not, so a write can fail
    // after part of the data has gone out. For linked.lum that could already have overwritten the
    // old bytes, which must then be back.
    const std::string big(10000, 'n');
    EXPECT_CHILD_PASSES(RunWithFileSizeLimit(4096, [&] {
        for (const char* name : {"single.lum", "linked.lum"}) {
            std::string error;
            if (Save(File(name), big, &error)) return std::string(name) + ": saved past the limit";
            if (error != "Failed to write '" + File(name) + "': File too large")
                return std::string(name) + ": " + error;
        }
        return std::string();
    }));
    EXPECT_EQ(Slurp(File("single.lum")), old);
    EXPECT_EQ(Slurp(File("linked.lum")), old);
    EXPECT_EQ(Slurp(File("other-name.lum")), old);
    EXPECT_EQ(Entries(m_dir), (std::vector<std::string>{"linked.lum", "other-name.lum", "single.lum"}));
}

TEST_F(AtomicFileTest, AFullDiskLeavesTheOldContent) {
    // A real "No space left on device" on a small tmpfs, mounted in a mount namespace of the
    // child's own so nothing of it is seen outside.
    const std::string mnt = File("small");
    // The mount point is made before the child starts; the child only mounts over it.
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    EXPECT_CHILD_PASSES(RunInChild(
        [&]() -> std::string {
            // The order matters. A new mount namespace can still share mount events with the one
            // it was copied from, so everything is made private before the tmpfs is mounted;
            // otherwise the mount could show up outside. The chain stops at the first failure, so
            // errno belongs to that call.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
                return SkipChild(std::string("cannot mount a small tmpfs here: ") + std::strerror(errno));
            // With pages of 4 KiB the two files take 10 of 16 and the hard link takes none, which
            // leaves 6. A replacement needs 15 pages and growing linked.lum from 5 to 15 needs 10
            // more, so both ways of saving run out of space.
            const std::string old(20000, 'o');  // 5 of the 16 pages, twice
            Put(mnt + "/single.lum", old);
            Put(mnt + "/linked.lum", old);
            if (::link((mnt + "/linked.lum").c_str(), (mnt + "/other.lum").c_str()) != 0)
                return "link: " + std::string(std::strerror(errno));
            // 15 pages: neither a second copy nor the growth in place fits beside the old files.
            const std::string big(60000, 'n');
            for (const char* name : {"single.lum", "linked.lum"}) {
                std::string error;
                const std::string path = mnt + "/" + name;
                if (Save(path, big, &error)) return std::string(name) + ": saved on a full disk";
                if (error != "Failed to write '" + path + "': No space left on device")
                    return std::string(name) + ": " + error;
                // Content and listing are checked in the child because the parent cannot see into
                // this mount.
                if (Slurp(path) != old) return std::string(name) + ": old content lost";
            }
            if (Slurp(mnt + "/other.lum") != old) return std::string("other name: old content lost");
            // The three expected entries are single.lum, linked.lum and other.lum.
            if (Entries(mnt).size() != 3) return std::string("a temporary file was left behind");
            return std::string();
        },
        SChildOptions{}));
}

}  // namespace

// The file writer against what a path can name: a link, a device, a FIFO,
// a read-only or immutable file, a hard link, a folder, a long name; and a
// terminating signal in the middle of a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "zandrel/FileWriter.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// A path that cannot be opened yields an empty string, which the checks below then compare
// against.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder name is fixed per test, so each case of a looping test clears what the previous case
// left.
fs::path FreshFolder(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("filewriter-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Looks only at the folder's own entries, not below them; the rfind at position 0 is a prefix test
// for the writer's temporary names.
bool TemporaryLeft(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(".zandrel-tmp-", 0) == 0) return true;
    }
    return false;
}

// Keeps the set-id and sticky bits along with the permissions; a path that cannot be stat'ed gives
// 0, which no expected mode equals.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each case builds its folder, then requires CheckWritable and WriteFileWhole to agree: both
// accept, or both refuse with the same reason in their text.
TEST(WriteFileWhole, WritesWhatThePathNamesAsTheShellWould) {
    struct Case {
        const char* name;
        std::string target;                           // in the folder
        std::function<void(const fs::path&)> make;    // before
        const char* refused;                          // "": written
        std::function<void(const fs::path&)> expect;  // after, where written
    };
    // Makes a file "f" holding `text` with `mode`, so a case can check that writing keeps the mode
    // the file already had.
    const auto file = [](const char* text, mode_t mode) {
        return [text, mode](const fs::path& dir) {
            std::ofstream(dir / "f") << text;
            ::chmod((dir / "f").c_str(), mode);
        };
    };
    // 250 bytes fits the usual limit of 255 bytes per name; the 300-byte case below exceeds it.
    const std::string longName(250, 'n');
    const Case cases[] = {
        {"a new file", "f", {}, "", [](const fs::path& dir) { EXPECT_EQ(ReadAll(dir / "f"), "new"); }},
        {"a private file stays private", "f", file("old", 0600), "",
         [](const fs::path& dir) { EXPECT_EQ(ModeOf(dir / "f"), 0600u); }},
        {"an executable stays executable", "f", file("old", 0750), "",
         [](const fs::path& dir) { EXPECT_EQ(ModeOf(dir / "f"), 0750u); }},
        {"a link: its target is written, the link kept", "link",
         [](const fs::path& dir) {
             // The link is relative, so it resolves against the link's own folder to dir/real/f.
             fs::create_directory(dir / "real");
             std::ofstream(dir / "real" / "f") << "old";
             fs::create_symlink("real/f", dir / "link");
         },
         "",
         [](const fs::path& dir) {
             // The link must still be a link, and no temporary may be left beside the real file,
             // where a replacement would be made.
             EXPECT_TRUE(fs::is_symlink(dir / "link"));
             EXPECT_EQ(ReadAll(dir / "real" / "f"), "new");
             EXPECT_FALSE(TemporaryLeft(dir / "real"));
         }},
        {"a dangling link makes its target", "link",
         [](const fs::path& dir) { fs::create_symlink("made", dir / "link"); }, "",
         [](const fs::path& dir) {
             // The link's target did not exist; writing creates it under the name the link points
             // to.
             EXPECT_TRUE(fs::is_symlink(dir / "link"));
             EXPECT_EQ(ReadAll(dir / "made"), "new");
         }},
        {"a hard link: every name shows it", "f",
         [](const fs::path& dir) {
             // "other" shares the file's inode, so it reads "new" only if that inode's contents
             // change rather than the name being pointed at a new file.
             std::ofstream(dir / "f") << "old";
             fs::create_hard_link(dir / "f", dir / "other");
         },
         "", [](const fs::path& dir) { EXPECT_EQ(ReadAll(dir / "other"), "new"); }},
        {"a name of 250 bytes",
         longName,
         {},
         "",
         [longName](const fs::path& dir) { EXPECT_EQ(ReadAll(dir / longName), "new"); }},
        {"a character device", "/dev/null", {}, "", {}},
        {"a folder",
         "sub",
         [](const fs::path& dir) { fs::create_directory(dir / "sub"); },
         "names a folder",
         {}},
        {"a name ending in a slash",
         "sub/",
         [](const fs::path& dir) { fs::create_directory(dir / "sub"); },
         "names a folder",
         {}},
        {"no such folder", "none/f", {}, "there is no folder", {}},
        {"a name too long for the file system", std::string(300, 'n'), {}, "too long", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = FreshFolder("shell");
        if (c.make) c.make(dir);
        // An absolute target such as /dev/null is used as it is; any other is placed in the fresh
        // folder.
        const std::string target = c.target.front() == '/' ? c.target : (dir / c.target).string();
        const std::string refused = c.refused;
        const auto check = CheckWritable(target);
        std::string error;
        const bool written = WriteFileWhole(target, "new", error);
        if (refused.empty()) {
            EXPECT_FALSE(check.has_value()) << *check;
            EXPECT_TRUE(written) << error;
            if (c.expect) c.expect(dir);
            EXPECT_FALSE(TemporaryLeft(dir));
        } else {
            ASSERT_TRUE(check.has_value());
            EXPECT_NE(check->find(refused), std::string::npos) << *check;
            EXPECT_FALSE(written);
            EXPECT_NE(error.find(refused), std::string::npos) << error;
            // Where a refused case had an old file, it must still hold its old contents.
            if (fs::exists(dir / "f")) {
                EXPECT_EQ(ReadAll(dir / "f"), "old");
            }
        }
    }
}

// A file the user may not write is refused as the shell's `>` refuses it,
// though its folder would let it be replaced; root is refused an immutable one.
TEST(WriteFileWhole, RefusesAFileTheUserMayNotWrite) {
    const fs::path dir = FreshFolder("readonly");
    std::ofstream(dir / "f") << "old";
    const std::string target = (dir / "f").string();
    // Matches both "Permission denied" and "permission denied" by leaving off the first letter.
    const char* reason = "ermission denied";
    // Mode bits do not stop root, so for root the file is made immutable instead, and the reason
    // looked for becomes "not permitted".
    if (::geteuid() == 0) {
        if (std::system(("chattr +i " + target + " 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no chattr here";
        reason = "not permitted";
    } else {
        ::chmod(target.c_str(), 0444);
    }
    const auto check = CheckWritable(target);
    ASSERT_TRUE(check.has_value());
    EXPECT_NE(check->find(reason), std::string::npos) << *check;
    std::string error;
    EXPECT_FALSE(WriteFileWhole(target, "new", error));
    (void)!std::system(("chattr -i " + target + " 2>/dev/null").c_str());
    // The immutable flag has just been cleared, so the folder can be removed by the next run.
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_FALSE(TemporaryLeft(dir));
}

// A FIFO is written directly to whoever reads it, never replaced by a file.
TEST(WriteFileWhole, WritesAFifoToItsReader) {
    const fs::path dir = FreshFolder("fifo");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::string read;
    // Opening a FIFO for writing waits for a reader, so one reads in a thread; its read ends when
    // the writer closes.
    std::thread reader([&] { read = ReadAll(dir / "pipe"); });
    std::string error;
    EXPECT_TRUE(WriteFileWhole((dir / "pipe").string(), "through", error)) << error;
    reader.join();
    EXPECT_EQ(read, "through");
    struct stat st {};
    // lstat looks at the name itself: it must still be the FIFO, not a regular file put in its
    // place.
    ASSERT_EQ(::lstat((dir / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Root gives a file back to its owner, as an editor run with sudo does.
TEST(WriteFileWhole, RootKeepsTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const fs::path dir = FreshFolder("owner");
    std::ofstream(dir / "f") << "old";
    // chown to another owner needs root, hence the skip above; the checks then see whether owner,
    // group and mode 0640 survive the write.
    ASSERT_EQ(::chown((dir / "f").c_str(), 65534, 65534), 0);
    ::chmod((dir / "f").c_str(), 0640);
    std::string error;
    ASSERT_TRUE(WriteFileWhole((dir / "f").string(), "new", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// In a folder everyone can write to (/tmp), another user's link or hard
// link must not lead root's write to a file of root's elsewhere.
TEST(WriteFileWhole, RootFollowsNoOtherUsersLinkInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act for another user";
    const fs::path dir = FreshFolder("shared");
    const fs::path shared = dir / "tmp";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    std::ofstream(dir / "victim") << "keep";
    ::chmod((dir / "victim").c_str(), 0600);
    fs::create_symlink(dir / "victim", shared / "link.json");
    // lchown changes the owner of the link itself, not of the file it points to.
    ASSERT_EQ(::lchown((shared / "link.json").c_str(), 65534, 65534), 0);
    fs::create_hard_link(dir / "victim", shared / "hard.json");
    std::string error;
    EXPECT_FALSE(WriteFileWhole((shared / "link.json").string(), "new", error));
    EXPECT_NE(error.find("another user's link"), std::string::npos) << error;
    // The hard link is written by replacing the name, so the shared inode keeps "keep" and its
    // 0600 mode.
    EXPECT_TRUE(WriteFileWhole((shared / "hard.json").string(), "new", error)) << error;
    EXPECT_EQ(ReadAll(shared / "hard.json"), "new");  // the name replaced, the link split
    EXPECT_EQ(ReadAll(dir / "victim"), "keep");
    EXPECT_EQ(ModeOf(dir / "victim"), 0600u);
}

// Whatever terminating signal arrives while a file is written, the
// temporary file goes with the program and the old file stays whole.
TEST(WriteFileWhole, ATerminatingSignalLeavesNoTemporary) {
    for (int signal : {SIGUSR1, SIGALRM, SIGXCPU, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path dir = FreshFolder("signal");
        std::ofstream(dir / "f") << "old";
        // The child writes 64 MiB, long enough for the parent to signal it mid-write.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string big(std::size_t{64} << 20, 'x');
            std::string error;
            ::_exit(WriteFileWhole((dir / "f").string(), big, error) ? 0 : 1);
        }
        // Once the temporary file is there, the write is under way.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 200 µs for up to 20 s; if the temporary never shows, the signal is sent
        // anyway.
        while (!TemporaryLeft(dir) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that finished before the signal exits normally, and only the temporary check
        // applies.
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(ReadAll(dir / "f"), "old");
        }
        EXPECT_FALSE(TemporaryLeft(dir));
    }
}

}  // namespace
}  // namespace zandrel

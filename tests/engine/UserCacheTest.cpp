// The user's cache against what another user, a mistake or damage can put
// in its place: links, FIFOs, endless devices, huge files, folders others
// can write to. Nothing outside the cache folder may change, and nothing may
// hang or read without end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/Context.h"
#include "engine/MachineWatch.h"
#include "engine/UserCache.h"

namespace zandrel::engine {
namespace {

namespace fs = std::filesystem;

// An empty string when the file cannot be opened.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh cache base (as $XDG_CACHE_HOME) and, beside it, a file that must
// never change.
struct Fixture {
    fs::path base, folder, victim;
    // Each case starts from a fresh tree: the cache folder is base/zandrel, and the victim beside
    // it holds "keep" with mode 0600.
    explicit Fixture(const std::string& name) {
        const fs::path root = fs::path(::testing::TempDir()) / ("usercache-" + name);
        // Clears what an earlier case left under the same name, such as links, FIFOs or changed
        // modes.
        fs::remove_all(root);
        base = root / "cache";
        folder = base / "zandrel";
        victim = root / "victim";
        fs::create_directories(folder);
        std::ofstream(victim) << "keep";
        ::chmod(victim.c_str(), 0600);
        ::setenv("XDG_CACHE_HOME", base.c_str(), 1);
    }
    // Unset again so tests after this one do not see the temporary base.
    ~Fixture() { ::unsetenv("XDG_CACHE_HOME"); }
};

// A link is refused even when it points at a readable regular file. A FIFO is refused rather than
// opened, since reading one that nobody writes to would block. 5000 bytes is over the 4096 asked
// for, so it gives TooLarge and no text.
TEST(UserCache, ReadsOnlyASmallRegularFileOfItsOwn) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;
        CacheProblem problem;
        std::string text;
    };
    const Case cases[] = {
        {"missing", [](const Fixture&) {}, CacheProblem::None, ""},
        {"a small file", [](const Fixture& f) { std::ofstream(f.folder / "memo") << "1 2"; },
         CacheProblem::None, "1 2"},
        {"a link to an endless device",
         [](const Fixture& f) { fs::create_symlink("/dev/zero", f.folder / "memo"); },
         CacheProblem::NotRegular, ""},
        {"a link to a file", [](const Fixture& f) { fs::create_symlink(f.victim, f.folder / "memo"); },
         CacheProblem::NotRegular, ""},
        {"a FIFO nobody writes to", [](const Fixture& f) { ::mkfifo((f.folder / "memo").c_str(), 0600); },
         CacheProblem::NotRegular, ""},
        {"a folder", [](const Fixture& f) { fs::create_directory(f.folder / "memo"); },
         CacheProblem::NotRegular, ""},
        {"larger than asked for",
         [](const Fixture& f) { std::ofstream(f.folder / "memo") << std::string(5000, '1'); },
         CacheProblem::TooLarge, ""},
        {"a cache folder others can write to", [](const Fixture& f) { ::chmod(f.folder.c_str(), 0777); },
         CacheProblem::UnsafeFolder, ""},
        {"a cache folder that is a link",
         [](const Fixture& f) {
             // The folder becomes a link to a sibling that holds a valid memo. The empty text
             // shows that the linked folder is refused as a whole, not read through.
             fs::remove_all(f.folder);
             fs::create_directory(f.base / "elsewhere");
             std::ofstream(f.base / "elsewhere" / "memo") << "1 2";
             fs::create_directory_symlink(f.base / "elsewhere", f.folder);
         },
         CacheProblem::UnsafeFolder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f("read");
        c.make(f);
        // 4096 is the largest size accepted for the file.
        const CacheRead read = ReadCacheFile("memo", 4096);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.text, c.text);
    }
}

// A link or FIFO already at memo does not stop the write: it still gives None, the victim keeps
// "keep", and memo is a regular file afterwards. A folder others can write to, a base with the
// sticky bit, or a folder that is a link are each refused.
TEST(UserCache, WritesWholeIntoAFolderOfItsOwnAndNeverThroughALink) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;
        CacheProblem problem;
    };
    const Case cases[] = {
        {"no folder yet (made 0700)", nullptr, CacheProblem::None},
        {"a link to a file outside",
         [](const Fixture& f) { fs::create_symlink(f.victim, f.folder / "memo"); }, CacheProblem::None},
        {"a FIFO", [](const Fixture& f) { ::mkfifo((f.folder / "memo").c_str(), 0600); }, CacheProblem::None},
        {"a cache folder others can write to", [](const Fixture& f) { ::chmod(f.folder.c_str(), 0777); },
         CacheProblem::UnsafeFolder},
        {"a sticky shared folder as the cache", [](const Fixture& f) { ::chmod(f.base.c_str(), 01777); },
         CacheProblem::UnsafeFolder},
        {"a cache folder that is a link to the victim's folder",
         [](const Fixture& f) {
             fs::remove_all(f.folder);
             // The folder now points at the victim's own folder, where memo is a link to the
             // victim.
             fs::create_directory_symlink(f.victim.parent_path(), f.folder);
             fs::create_symlink(f.victim, f.victim.parent_path() / "memo");
         },
         CacheProblem::UnsafeFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f("write");
        if (c.make) {
            c.make(f);
        } else {
            // With no make, the whole base is removed, so the write has to create both folder
            // levels.
            fs::remove_all(f.base);
        }
        EXPECT_EQ(WriteCacheFile("memo", "1 2\n"), c.problem);
        // Checked in every case, refused or not.
        EXPECT_EQ(ReadAll(f.victim), "keep");
        if (c.problem != CacheProblem::None) continue;
        struct stat st {};
        // lstat, not stat, so a link left in place of memo would fail the regular-file check.
        ASSERT_EQ(::lstat((f.folder / "memo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(f.folder.c_str(), &st), 0);
        if (c.make == nullptr) {
            // Only checked for a folder the write made: the fixture's folder gets whatever mode
            // create_directories and the umask give.
            EXPECT_EQ(st.st_mode & 0077, 0u);  // a folder it made: 0700
        }
        EXPECT_EQ(ReadCacheFile("memo", 4096).text, "1 2\n");
        // Exactly one entry, so no temporary file is left beside memo.
        EXPECT_EQ(std::distance(fs::directory_iterator(f.folder), fs::directory_iterator{}),
                  1);  // no temporary
    }
}

// Root with another user's cache folder (sudo keeping $HOME): that user's
// links there must not make root write a root-owned file elsewhere.
TEST(UserCache, RootNeverWritesThroughAnotherUsersLinks) {
    // Only root can chown the folder to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
    const Fixture f("root");
    fs::create_symlink(f.victim, f.folder / "yardstick");
    // Hands the folder to uid and gid 65534, so it is no longer root's own.
    ASSERT_EQ(::chown(f.folder.c_str(), 65534, 65534), 0);
    MachineContext machine;
    machine.cpu = "CPU A";
    // Both storing and recalling are refused on the folder of another owner.
    EXPECT_EQ(RememberYardstick(machine, 0.021, true), CacheProblem::UnsafeFolder);
    EXPECT_EQ(RecallYardstick(machine).problem, CacheProblem::UnsafeFolder);
    // The victim's content and mode are unchanged, and the link still points at it.
    EXPECT_EQ(ReadAll(f.victim), "keep");
    struct stat st {};
    ASSERT_EQ(::stat(f.victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::read_symlink(f.folder / "yardstick"), f.victim);
}

}  // namespace
}  // namespace zandrel::engine

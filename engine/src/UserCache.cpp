#include "engine/UserCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "engine/SafeText.h"
#include "zandrel/Say.h"

namespace zandrel::engine {

namespace {

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A folder only the user can change: their own, and writable by no other
// user (a group of the user's own primary group aside, as with umask 002).
// A sticky shared folder fails too: others can still add to it.
bool OwnFolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & S_IWOTH) != 0) return false;
    return (st.st_mode & S_IWGRP) == 0 || st.st_gid == ::getegid();
}

struct OpenedFolder {
    int fd = -1;  // -1: none (missing where not created, or problem)
    CacheProblem problem = CacheProblem::None;
};

CacheProblem ProblemOfErrno(int error, CacheProblem otherwise) {
    if (error == ELOOP || error == ENOTDIR) return CacheProblem::UnsafeFolder;
    return otherwise;
}

// Opens (and with create makes, 0700) the folder `name` in `parent`, never
// through a symlink, and checks it is the user's own.
OpenedFolder OpenChild(int parent, const char* name, bool create) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, flags);
    if (fd < 0 && errno == ENOENT) {
        if (!create) return {};
        if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
            return {-1, ProblemOfErrno(errno, CacheProblem::Unwritable)};
        fd = ::openat(parent, name, flags);
    }
    if (fd < 0) return {-1, ProblemOfErrno(errno, CacheProblem::Unreadable)};
    if (!OwnFolder(fd)) {
        ::close(fd);
        return {-1, CacheProblem::UnsafeFolder};
    }
    return {fd};
}

// The cache folder as a descriptor: every later step works relative to it,
// so a folder swapped after the check cannot redirect a write.
OpenedFolder OpenCacheFolder(bool create) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    OpenedFolder base;
    if (cache != nullptr && *cache == '/') {
        // The folder the user named may itself be a link; what lies inside it may not.
        int fd = ::open(cache, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdir(cache, 0700) != 0 && errno != EEXIST) return {-1, CacheProblem::NoFolder};
            fd = ::open(cache, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0) return {-1, errno == ENOENT ? CacheProblem::None : CacheProblem::NoFolder};
        if (!OwnFolder(fd)) {
            ::close(fd);
            return {-1, CacheProblem::UnsafeFolder};
        }
        base.fd = fd;
    } else if (home != nullptr && *home == '/') {
        const Fd homeFd(::open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (homeFd.get() < 0) return {-1, CacheProblem::NoFolder};
        base = OpenChild(homeFd.get(), ".cache", create);
        if (base.fd < 0) return base;
    } else {
        return {-1, CacheProblem::NoFolder};
    }
    const Fd baseFd(base.fd);
    return OpenChild(baseFd.get(), "zandrel", create);
}

bool ValidName(std::string_view name) {
    return !name.empty() && name.size() < 200 && name.find('/') == std::string_view::npos && name != "." &&
           name != "..";
}

}  // namespace

std::filesystem::path UserCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache != nullptr && *cache == '/') return std::filesystem::path(cache) / "zandrel";
    if (home != nullptr && *home == '/') return std::filesystem::path(home) / ".cache" / "zandrel";
    return {};
}

CacheRead ReadCacheFile(std::string_view name, std::size_t maxBytes) {
    if (!ValidName(name)) return {{}, CacheProblem::NotRegular};
    const OpenedFolder folder = OpenCacheFolder(false);
    if (folder.fd < 0) return {{}, folder.problem};
    const Fd folderFd(folder.fd);
    // Non-blocking: a FIFO put in its place must not hang the program here.
    const Fd fd(::openat(folderFd.get(), std::string(name).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return {};
        return {{}, errno == ELOOP ? CacheProblem::NotRegular : CacheProblem::Unreadable};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {{}, CacheProblem::Unreadable};
    if (!S_ISREG(st.st_mode)) return {{}, CacheProblem::NotRegular};
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return {{}, CacheProblem::TooLarge};
    CacheRead read;
    // One byte past the limit tells a file that grew since fstat.
    read.text.resize(maxBytes + 1);
    std::size_t done = 0;
    while (done < read.text.size()) {
        const ssize_t n = ::read(fd.get(), read.text.data() + done, read.text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {{}, CacheProblem::Unreadable};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) return {{}, CacheProblem::TooLarge};
    read.text.resize(done);
    return read;
}

CacheProblem WriteCacheFile(std::string_view name, std::string_view text) {
    if (!ValidName(name)) return CacheProblem::NotRegular;
    const OpenedFolder folder = OpenCacheFolder(true);
    if (folder.fd < 0) return folder.problem == CacheProblem::None ? CacheProblem::NoFolder : folder.problem;
    const Fd folderFd(folder.fd);
    // mkstemp's way, relative to the folder's descriptor: a fresh name,
    // created exclusively, never a link followed.
    std::random_device random;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + std::string(name) + ".";
        for (int i = 0; i < 8; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
        fd = ::openat(folderFd.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST) return CacheProblem::Unwritable;
    }
    if (fd < 0) return CacheProblem::Unwritable;
    bool written = true;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    // Two programs at once leave one file or the other, never a mix.
    if (written &&
        ::renameat(folderFd.get(), temporary.c_str(), folderFd.get(), std::string(name).c_str()) == 0)
        return CacheProblem::None;
    const bool folderInTheWay = errno == EISDIR;
    ::unlinkat(folderFd.get(), temporary.c_str(), 0);
    return folderInTheWay ? CacheProblem::NotRegular : CacheProblem::Unwritable;
}

std::string DescribeCacheProblem(CacheProblem problem) {
    const std::string folder = Shortened(UserCacheFolder().string(), 200);
    switch (problem) {
        case CacheProblem::None: return {};
        case CacheProblem::NoFolder:
            return Tr(
                "there is no cache folder to use ($XDG_CACHE_HOME or $HOME/.cache): nothing is remembered "
                "between runs");
        case CacheProblem::UnsafeFolder:
            return Say(
                "the cache folder {} (or the folder it is in) is not the user's own or others can write "
                "to it: it is not used",
                folder);
        case CacheProblem::NotRegular:
            return Say("a file in the cache folder {} is a link or not a regular file: it is not used",
                       folder);
        case CacheProblem::TooLarge:
            return Say("a file in the cache folder {} is larger than it can be: it is not used", folder);
        case CacheProblem::Unreadable:
            return Say("a file in the cache folder {} cannot be read: it is not used", folder);
        case CacheProblem::Unwritable:
            return Say("the cache folder {} cannot be written in: nothing is remembered for the next run",
                       folder);
    }
    return {};
}

}  // namespace zandrel::engine

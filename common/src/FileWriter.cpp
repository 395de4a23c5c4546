#include "zandrel/FileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "zandrel/Say.h"

namespace zandrel {

namespace {

// What a path names once its symlinks are followed.
struct Target {
    enum class Kind { Descriptor, Missing, Regular, Direct, Refused };
    Kind kind = Kind::Refused;
    std::string path;      // the link's target where path was a link
    struct stat st {};     // Regular and Direct
    std::string reason;    // Refused
    int fd = -1;           // Descriptor: one of this program's open files
    bool inPlace = false;  // Regular: written in place (hard links, the kernel's fd links)
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Target Refused(std::string reason) {
    Target t;
    t.reason = std::move(reason);
    return t;
}

// The descriptor a path names when it is an entry of this program's
// /proc/<pid>/fd, else -1.
int OwnDescriptor(const std::string& path) {
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    if (folder == nullptr) return -1;
    const bool own = std::string(folder) == "/proc/" + std::to_string(::getpid()) + "/fd";
    std::free(folder);
    const std::string name = NameOf(path);
    if (!own || name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(name);
}

Target OpenDescriptor(int fd) {
    Target t;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return Refused(std::strerror(flags < 0 ? errno : EBADF));
    t.kind = Target::Kind::Descriptor;
    t.fd = fd;
    return t;
}

// A folder where users other than this one can add and replace entries
// (/tmp, a shared group folder): what a link or a hard link there points at
// may have been chosen by someone else.
bool OthersMayWrite(const std::string& folder) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return false;
    return (dir.st_mode & S_IWOTH) != 0 || ((dir.st_mode & S_IWGRP) != 0 && dir.st_gid != ::getegid());
}

Target Resolve(const std::string& path) {
    if (path == "-") return OpenDescriptor(STDOUT_FILENO);
    if (path.empty()) return Refused(Tr("needs a file name, not an empty text"));
    if (path.back() == '/') return Refused(Tr("it names a folder, not a file"));
    std::string current = path;
    // As many links as the kernel follows (MAXSYMLINKS).
    for (int hop = 0; hop < 40; ++hop) {
        Target t;
        t.path = current;
        if (::lstat(current.c_str(), &t.st) != 0) {
            if (errno != ENOENT) return Refused(std::strerror(errno));
            t.kind = Target::Kind::Missing;  // a dangling link makes its target, as `>` does
            return t;
        }
        if (S_ISLNK(t.st.st_mode)) {
            // /dev/stdout, /dev/fd/N, /proc/self/fd/N: this program's own open
            // file, written through its descriptor (a pipe made by another
            // user can be written, though not opened again, and a file keeps
            // what was written to it before).
            if (const int fd = OwnDescriptor(current); fd >= 0) return OpenDescriptor(fd);
            // Other links of the kernel's name no path to write beside: they
            // are opened as they are.
            if (current.rfind("/proc/", 0) == 0) {
                if (::stat(current.c_str(), &t.st) != 0) return Refused(std::strerror(errno));
                if (S_ISDIR(t.st.st_mode)) return Refused(Tr("it names a folder, not a file"));
                t.kind = S_ISREG(t.st.st_mode) ? Target::Kind::Regular : Target::Kind::Direct;
                t.inPlace = true;
                return t;
            }
            // As the kernel's protected_symlinks does for open(): in a folder
            // others can write to, only a link of this user's (or of the
            // folder's owner) is followed, so nobody can point root's write
            // at a file elsewhere.
            struct stat dir {};
            if (OthersMayWrite(FolderOf(current)) && ::stat(FolderOf(current).c_str(), &dir) == 0 &&
                t.st.st_uid != ::geteuid() && t.st.st_uid != dir.st_uid) {
                return Refused(
                    Tr("it is another user's link in a folder others can write to: it is not followed"));
            }
            std::array<char, PATH_MAX> link{};
            const ssize_t n = ::readlink(current.c_str(), link.data(), link.size() - 1);
            if (n < 0) return Refused(std::strerror(errno));
            const std::string to(link.data(), static_cast<std::size_t>(n));
            current = !to.empty() && to.front() == '/' ? to : FolderOf(current) + "/" + to;
            continue;
        }
        if (S_ISDIR(t.st.st_mode)) return Refused(Tr("it names a folder, not a file"));
        if (S_ISREG(t.st.st_mode)) {
            t.kind = Target::Kind::Regular;
            // Where others can make hard links, one may lead to any file of
            // this user's: there the name is replaced, never written through.
            t.inPlace = t.st.st_nlink > 1 && !OthersMayWrite(FolderOf(current));
            return t;
        }
        if (S_ISCHR(t.st.st_mode) || S_ISFIFO(t.st.st_mode)) {
            t.kind = Target::Kind::Direct;
            return t;
        }
        return Refused(Tr("it is neither a regular file nor a character device or FIFO"));
    }
    return Refused(std::strerror(ELOOP));
}

// Why the target cannot be written; empty when it can.
std::string Check(const Target& t) {
    switch (t.kind) {
        case Target::Kind::Refused: return t.reason;
        case Target::Kind::Descriptor: return {};
        case Target::Kind::Direct:
            return ::access(t.path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
        case Target::Kind::Missing:
        case Target::Kind::Regular: break;
    }
    // A file the user may not write, or an immutable one, is refused as the
    // shell's `>` refuses it, though the folder would let it be replaced.
    if (t.kind == Target::Kind::Regular && ::access(t.path.c_str(), W_OK) != 0) return std::strerror(errno);
    if (t.inPlace) return {};
    const std::string folder = FolderOf(t.path);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) {
        if (errno == ENOENT) return Say("there is no folder {}", folder);
        return std::strerror(errno);
    }
    if (!S_ISDIR(dir.st_mode)) return Say("there is no folder {}", folder);
    if (NameOf(t.path).size() > NAME_MAX) return std::strerror(ENAMETOOLONG);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Say("cannot write in {}: {}", folder, std::strerror(errno));
    // In a sticky folder only the file's owner (the folder's, root) may replace it.
    const uid_t me = ::geteuid();
    if (t.kind == Target::Kind::Regular && (dir.st_mode & S_ISVTX) != 0 && me != 0 && t.st.st_uid != me &&
        dir.st_uid != me) {
        return Tr("it is another user's file in a folder shared with others: it cannot be replaced");
    }
    return {};
}

int WriteAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The temporary file being written, for a terminating signal to remove.
char g_temporary[PATH_MAX + 32] = {};
volatile std::sig_atomic_t g_writing = 0;

void RemoveTemporaryAndDie(int signal) {
    if (g_writing != 0) ::unlink(g_temporary);
    // SA_RESETHAND left the default action: the signal, pending until this
    // handler returns, then ends the program as it would have.
    ::raise(signal);
}

// While a temporary file exists, every signal whose default ends the
// program removes it first. Signals the program ignores or handles itself
// are left as they are (their handlers do not end it mid-write); the
// previous actions are back once the file is written.
class TemporaryGuard {
public:
    // The template is filled in by mkstemp in place (Create), so a signal
    // at any moment finds the name of what was created.
    explicit TemporaryGuard(const std::string& temporary) {
        std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
        g_writing = 1;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            struct sigaction previous {};
            m_installed[i] = false;
            if (::sigaction(kSignals[i], nullptr, &previous) != 0) continue;
            if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveTemporaryAndDie;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            m_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
    int Create() { return ::mkstemp(g_temporary); }
    const char* Name() const { return g_temporary; }
    ~TemporaryGuard() {
        g_writing = 0;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (!m_installed[i]) continue;
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }

private:
    // Those that end the program by default and can come from outside
    // (SIGXFSZ is ignored by the runner: a write fails instead).
    static constexpr std::array<int, 12> kSignals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                                     SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR};
    std::array<bool, kSignals.size()> m_installed{};
};

mode_t NewFileMode() {
    // From /proc, as umask() cannot be read without being set (a race with
    // other threads creating files).
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteDirect(const Target& t, std::string_view bytes, std::string& error) {
    // Not through a link put in the target's place since it was resolved
    // (the kernel's own links under /proc aside).
    const int follow = t.path.rfind("/proc/", 0) == 0 ? 0 : O_NOFOLLOW;
    const int fd = ::open(t.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | follow);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int code = WriteAll(fd, bytes);
    if (code == 0 && S_ISREG(t.st.st_mode) && ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) error = std::strerror(code);
    return code == 0;
}

bool WriteBeside(const Target& t, std::string_view bytes, std::string& error) {
    // A short name: a target's name of 255 bytes still leaves room for it.
    std::string temporary = FolderOf(t.path) + "/.zandrel-tmp-XXXXXX";
    if (temporary.size() >= sizeof g_temporary) {
        error = std::strerror(ENAMETOOLONG);
        return false;
    }
    TemporaryGuard guard(temporary);
    const int fd = guard.Create();
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    temporary = guard.Name();
    int code = WriteAll(fd, bytes);
    if (code == 0 && t.kind == Target::Kind::Regular) {
        // Root gives the file back to its owner; anyone else keeps its group where allowed.
        if (::geteuid() == 0) {
            if (::fchown(fd, t.st.st_uid, t.st.st_gid) != 0) code = errno;
        } else if (t.st.st_gid != ::getegid()) {
            (void)!::fchown(fd, static_cast<uid_t>(-1), t.st.st_gid);
        }
    }
    // The mode after the owner: changing the owner clears set-id bits.
    const mode_t mode = t.kind == Target::Kind::Regular ? (t.st.st_mode & 07777) : NewFileMode();
    if (code == 0 && ::fchmod(fd, mode) != 0) code = errno;
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && ::rename(temporary.c_str(), t.path.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        error = std::strerror(code);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> CheckWritable(const std::string& path) {
    std::string reason = Check(Resolve(path));
    if (reason.empty()) return std::nullopt;
    return reason;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
    const Target t = Resolve(path);
    if (error = Check(t); !error.empty()) return false;
    switch (t.kind) {
        case Target::Kind::Descriptor:
            if (const int code = WriteAll(t.fd, bytes); code != 0) {
                error = std::strerror(code);
                return false;
            }
            return true;
        case Target::Kind::Direct: return WriteDirect(t, bytes, error);
        case Target::Kind::Regular:
            if (t.inPlace) return WriteDirect(t, bytes, error);
            return WriteBeside(t, bytes, error);
        case Target::Kind::Missing: return WriteBeside(t, bytes, error);
        case Target::Kind::Refused: break;
    }
    error = t.reason;
    return false;
}

}  // namespace zandrel

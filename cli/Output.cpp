#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <streambuf>

#include "engine/SafeText.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

namespace {

// Writes all of data to fd; the errno of the failure, or 0.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A buffer over file descriptor 1 that keeps the errno of its first failure.
class StdoutBuffer final : public std::streambuf {
public:
    StdoutBuffer() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        if (Drain() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() == 0 ? 0 : -1; }

private:
    int Drain() {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        if (m_error == 0 && size > 0) m_error = WriteAll(STDOUT_FILENO, pbase(), size);
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return m_error;
    }

    std::array<char, 1 << 16> m_buffer{};
    int m_error = 0;
};

StdoutBuffer& Buffer() {
    static StdoutBuffer buffer;
    return buffer;
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

namespace {

// The temporary file being written, for the signal handler to remove: a
// program ended by Ctrl+C mid-write leaves the old file, and no half of a new one.
char g_temporary[4096] = {};
volatile std::sig_atomic_t g_writing = 0;

void RemoveTemporaryAndDie(int signal) {
    if (g_writing != 0) ::unlink(g_temporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void ProtectStandardStreams() {
    std::signal(SIGPIPE, SIG_DFL);
    // A file over the size limit fails its write (and is reported) rather than
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGINT, RemoveTemporaryAndDie);
    std::signal(SIGTERM, RemoveTemporaryAndDie);
    std::signal(SIGHUP, RemoveTemporaryAndDie);
    if (!IsOpen(STDOUT_FILENO)) {
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0 && fd != STDOUT_FILENO) {
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
    }
    if (!IsOpen(STDERR_FILENO)) {
        const int fd = ::open("/dev/null", O_WRONLY);
        if (fd >= 0 && fd != STDERR_FILENO) {
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    }
}

std::ostream& Out() {
    static std::ostream out(&Buffer());
    return out;
}

void Diagnostic(std::string_view line) {
    std::string text(line);
    text += '\n';
    // Output still buffered goes first, so a message follows what it is about
    // when both streams go to one terminal.
    Out().flush();
    (void)WriteAll(STDERR_FILENO, text.data(), text.size());
}

int FinishOutput(int code) {
    Out().flush();
    const int error = Buffer().Error();
    if (error == 0) {
        return code;
    }
    if (error == EPIPE) {
        return 128 + SIGPIPE;  // as a program ended by the closed pipe
    }
    Diagnostic(Say("zandrel-cli: cannot write to standard output: {}", std::strerror(error)));
    return kExitWriteError;
}

namespace {
std::vector<std::string>& StoredCommandLine() {
    static std::vector<std::string> line;
    return line;
}
}  // namespace

void SetCommandLine(int argc, char** argv) { StoredCommandLine().assign(argv, argv + argc); }

const std::vector<std::string>& CommandLine() { return StoredCommandLine(); }

int WriteOutputFile(const std::string& path, std::string_view bytes, std::string_view what) {
    std::string error;
    if (WriteFile(path, bytes, error)) {
        return kExitOk;
    }
    Diagnostic(Say("zandrel-cli: cannot {} {}: {}", what, engine::Shortened(path, 200), error));
    return kExitWriteError;
}

bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) {
    // Written beside the target under a temporary name, flushed to the disk,
    // then renamed over it: the target is the old file or the whole new one,
    // never a cut-off one (a full disk, a file size limit, a signal).
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX";
    if (name.empty() || temporary.size() >= sizeof g_temporary) {
        error = name.empty() ? Tr("it names a folder, not a file") : Tr("the path is too long");
        return false;
    }
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    g_writing = 1;
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        g_writing = 0;
        error = std::strerror(code != 0 ? code : EIO);
        return false;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    // A new file gets the permissions a plain open would have given it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        g_writing = 0;
        error = std::strerror(code);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        g_writing = 0;
        error = std::strerror(code);
        return false;
    }
    g_writing = 0;
    return true;
}

}  // namespace zandrel::cli

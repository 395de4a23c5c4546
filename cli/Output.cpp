#include "Output.h"

#include <fcntl.h>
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

void ProtectStandardStreams() {
    std::signal(SIGPIPE, SIG_DFL);
    // A file over the size limit fails its write (and is reported) rather than
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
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

}  // namespace zandrel::cli

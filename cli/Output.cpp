/*
 * Funnels standard output through one 64 KiB buffer over descriptor 1 that remembers the first
 * write error. Diagnostics go straight to descriptor 2, after that buffer is flushed and any
 * progress line is wiped. FinishOutput turns the remembered error into the exit code, so a failed
 * write is reported once at the end. A ProgressLine on a terminal registers itself in a file-wide
 * pointer that Diagnostic clears before printing. Colour follows a global choice, then NO_COLOR,
 * TERM and whether the stream is a terminal.
 */
#include "Output.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <streambuf>

#include "engine/SafeText.h"
#include "zandrel/Say.h"

namespace zandrel::cli {

namespace {

// Writes all of data to fd; the errno of the failure, or 0.
int WriteAll(int fd, const char* data, std::size_t size) {
    // Short writes advance through the data, and a write interrupted by a signal is retried.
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
        // The full buffer is written out first, then c goes into the emptied buffer; after an
        // error the bytes are dropped and eof tells the stream it failed.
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
        // Once an error is kept, later drains write nothing but still empty the buffer, so the
        // stream keeps accepting and discarding.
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

// Only EBADF means closed; any other fcntl failure counts as open.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

ColourChoice g_colour = ColourChoice::Auto;
ProgressLine* g_progress = nullptr;  // the line on screen, cleared before a diagnostic

}  // namespace

void ProtectStandardStreams() {
    std::signal(SIGPIPE, SIG_DFL);
    // A file over the size limit fails its write (and is reported) rather than
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!IsOpen(STDOUT_FILENO)) {
        const int fd = ::open("/dev/null", O_RDONLY);
        // When the descriptor is the lowest free number, open returns it directly and nothing
        // needs moving.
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
    if (g_progress != nullptr) g_progress->Clear();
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

void SetColourChoice(ColourChoice choice) { g_colour = choice; }

bool ColourOn(int fd) {
    switch (g_colour) {
        case ColourChoice::Always: return true;
        case ColourChoice::Never: return false;
        case ColourChoice::Auto: break;
    }
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && *noColour != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    return ::isatty(fd) != 0;
}

std::size_t OutputWidth(std::size_t widest) {
    winsize size{};
    // When this is not a terminal or its width is unknown, the widest table is used. Otherwise 200
    // columns with widest 120 gives 120, and 40 columns gives 60.
    if (::isatty(STDOUT_FILENO) == 0 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return widest;
    }
    return std::clamp<std::size_t>(size.ws_col, 60, widest);
}

void Warning(std::string_view line) {
    const std::string prefix = Tr("warning: ");
    // The prefix is wrapped in yellow escape codes only when stderr takes colour.
    Diagnostic((ColourOn(STDERR_FILENO) ? "\x1b[33m" + prefix + "\x1b[0m" : prefix) + std::string(line));
}

ProgressLine::ProgressLine() : m_terminal(::isatty(STDERR_FILENO) != 0) {
    if (m_terminal) g_progress = this;
}

ProgressLine::~ProgressLine() {
    Clear();
    if (g_progress == this) g_progress = nullptr;
}

void ProgressLine::Show(std::string_view text) {
    if (!m_terminal) return;
    Out().flush();
    // Characters, not bytes: "·" and "±" take one column each.
    const auto width = static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    std::string line = "\r" + std::string(text);
    // A line shorter than the last would leave old characters behind, so spaces cover them and the
    // text is written again: going from 20 to 12 columns adds 8 spaces.
    if (m_width > width) line += std::string(m_width - width, ' ') + "\r" + std::string(text);
    (void)WriteAll(STDERR_FILENO, line.data(), line.size());
    m_width = width;
}

void ProgressLine::Clear() {
    // There is nothing to wipe when stderr is not a terminal or no line is shown.
    if (!m_terminal || m_width == 0) return;
    const std::string line = "\r" + std::string(m_width, ' ') + "\r";
    m_width = 0;
    (void)WriteAll(STDERR_FILENO, line.data(), line.size());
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

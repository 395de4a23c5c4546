#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace zandrel::test {

struct ProgramResult {
    int exitCode = -1;  // -1: ended by a signal
    std::string out;    // standard output
    std::string err;    // standard error, where RunShell captured it
};

/// Runs a shell command line as it stands (its own redirections apply) and
/// captures its standard output.
inline ProgramResult RunShell(const std::string& commandLine) {
    ProgramResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/// Runs a shell command line and captures its standard output; standard
/// error is discarded.
inline ProgramResult RunProgram(const std::string& commandLine) {
    return RunShell(commandLine + " 2>/dev/null");
}

/// Runs a shell command line and captures both its standard output and its
/// standard error (through a temporary file).
inline ProgramResult RunCapturingErrors(const std::string& commandLine) {
    char path[] = "/tmp/zandrel-stderr-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    ProgramResult result = RunShell("{ " + commandLine + " ; } 2>" + path);
    if (FILE* f = std::fopen(path, "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) result.err.append(buffer.data(), n);
        std::fclose(f);
    }
    std::remove(path);
    return result;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace zandrel::test

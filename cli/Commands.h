#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Report.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace zandrel::cli {

struct RunOptions {
    std::vector<std::string> steps;
    std::string bound = "1000";
    bool list = false;
    int repeat = 1;
    int warmup = 0;
    std::string format;  // empty: the plain output of a single run
    std::string save;
};

struct SweepOptions {
    std::vector<std::string> steps;
    long long from = 1000;
    long long to = 1'000'000;
    int points = 8;
    int repeat = 3;
    int warmup = 0;
    std::string plot;
    std::string format = "table";
    std::string save;
    std::optional<long long> predict;
    bool check = false;
    std::string html;
};

struct CompareOptions {
    std::vector<std::string> steps;
    std::string bound = "1000";
    double precision = 1.0;
    double maxTime = 60;
    int minRuns = 5;
    int maxRuns = 1000;
    std::optional<std::uint64_t> seed;  // none: a random one, printed
    std::string format = "table";
    std::string chart;
    std::string save;
    std::string html;
    std::string baseline;
    double threshold = 5.0;  // percent
    bool failOnSlower = false;
};

struct VerifyOptions {
    std::vector<std::string> steps;
    long long bound = 0;
};

// Each Setup* adds its subcommand; the subcommand's callback runs it and
// stores the exit code. Each Run* returns the exit code.
void SetupRun(CLI::App& app, RunOptions& options, int& exitCode);
void SetupSweep(CLI::App& app, SweepOptions& options, int& exitCode);
void SetupVerify(CLI::App& app, VerifyOptions& options, int& exitCode);
void SetupCompare(CLI::App& app, CompareOptions& options, int& exitCode);

int RunRun(const RunOptions& options);
int RunSweep(const SweepOptions& options);
int RunVerify(const VerifyOptions& options);
int RunCompareCommand(const CompareOptions& options);

/// "table", "csv", "json", "markdown".
Format ParseFormat(const std::string& name);

/// Saves a run's or sweep's report as JSON to path; the exit code of doing so.
int SaveReport(const Report& report, const std::string& kind, const std::string& path);

/// The check that a step name is one the runner knows.
std::vector<std::string> StepChoices();

/// An option check: a whole number (optional sign, digits) from min to max;
/// says which of the two it is not.
CLI::Validator WholeNumber(long long min, long long max);

}  // namespace zandrel::cli

/*
 * Turns a reporter's JSON result into a saved file, and reads such a file back as a baseline to
 * compare against later. ResultForSaving marks the document with "zandrel_cli_result": 1, its kind
 * and the command line. LoadBaseline accepts only a document marked that way whose kind is run or
 * compare, and takes each step's steady-clock samples from the layout that kind uses.
 * CompareSamples sets one step's current samples against the baseline's, and ContextDifferences
 * lists the machine facts that changed since the file was saved.
 */
#include "Saved.h"

#include <fmt/core.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Output.h"
#include "SafeText.h"

namespace zandrel::cli {

std::string ResultForSaving(const std::string& kind, const std::string& resultJson) {
    // nlohmann's parse throws on text that is not JSON. The three keys set below overwrite any
    // keys of the same name in the result.
    nlohmann::json doc = nlohmann::json::parse(resultJson);
    doc["zandrel_cli_result"] = 1;
    doc["kind"] = kind;
    nlohmann::json line = nlohmann::json::array();
    for (const std::string& arg : CommandLine()) line.push_back(ValidUtf8(arg));
    doc["command_line"] = std::move(line);
    // Indents by one space, leaves non-ASCII unescaped and replaces invalid UTF-8 instead of
    // throwing; the trailing newline ends the file.
    return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

// The positive numbers of an array, or nothing when it is not one.
std::optional<std::vector<double>> Samples(const nlohmann::json& array) {
    if (!array.is_array() || array.empty()) return std::nullopt;
    std::vector<double> samples;
    for (const auto& x : array) {
        // Zero, negatives, NaN and infinities are refused, and the first bad element refuses the
        // whole array. A null that LoadBaseline puts in for a sample without clock_ms fails here
        // because it is not a number.
        if (!x.is_number() || !(x.get<double>() > 0) || !std::isfinite(x.get<double>())) return std::nullopt;
        samples.push_back(x.get<double>());
    }
    return samples;
}

}  // namespace

std::optional<Baseline> LoadBaseline(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read the baseline {}: {}", Shortened(path, 200), std::strerror(errno));
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Without exceptions, malformed text gives a discarded value, which is checked next.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    const std::string name = "the baseline " + Shortened(path, 200);
    if (doc.is_discarded()) {
        error = name + " is not a JSON file";
        return std::nullopt;
    }
    // value() falls back to 0 when the marker is missing, so a plain JSON file stops here.
    if (!doc.is_object() || doc.value("zandrel_cli_result", 0) != 1 || !doc.contains("kind")) {
        error = name + " is not a result saved by zandrel-cli (--save)";
        return std::nullopt;
    }
    Baseline baseline;
    baseline.path = path;
    // A kind that is not a string becomes empty, and the kind check just below refuses it.
    baseline.kind = doc["kind"].is_string() ? doc["kind"].get<std::string>() : "";
    if (baseline.kind != "run" && baseline.kind != "compare") {
        error =
            name + " holds a " + Shortened(baseline.kind) + " result; compare against a saved run or compare";
        return std::nullopt;
    }
    if (doc.contains("context")) baseline.context = ContextFromJson(doc["context"]);
    if (!doc.contains("steps") || !doc["steps"].is_array()) {
        error = name + " is damaged: it has no steps";
        return std::nullopt;
    }
    for (const auto& step : doc["steps"]) {
        if (!step.is_object() || !step.contains("step") || !step["step"].is_string()) {
            error = name + " is damaged: a step has no name";
            return std::nullopt;
        }
        // Skipping these leaves the baseline with only the steps that carry samples.
        if (step.contains("error")) continue;  // a step that did not run then
        const std::string stepName = step["step"].get<std::string>();
        std::optional<std::vector<double>> samples;
        // A compare result keeps samples as an array of objects, each with clock_ms; an element
        // without it becomes null, so Samples refuses the step. A run result keeps a single
        // samples object whose clock_ms is the array.
        if (baseline.kind == "compare" && step.contains("samples") && step["samples"].is_array()) {
            nlohmann::json clock = nlohmann::json::array();
            for (const auto& s : step["samples"])
                clock.push_back(s.is_object() && s.contains("clock_ms") ? s["clock_ms"] : nlohmann::json());
            samples = Samples(clock);
        } else if (baseline.kind == "run" && step.contains("samples") && step["samples"].is_object() &&
                   step["samples"].contains("clock_ms")) {
            samples = Samples(step["samples"]["clock_ms"]);
        }
        if (!samples) {
            error = name + " is damaged: step " + Shortened(stepName) + " has no valid samples";
            return std::nullopt;
        }
        // Each step's bound replaces the one before it, and a document-level bound read after the
        // loop replaces them all.
        if (step.contains("bound") && step["bound"].is_string())
            baseline.bound = step["bound"].get<std::string>();
        baseline.steps.push_back({stepName, std::move(*samples)});
    }
    if (doc.contains("bound") && doc["bound"].is_string()) baseline.bound = doc["bound"].get<std::string>();
    return baseline;
}

const char* Describe(Verdict verdict) {
    switch (verdict) {
        case Verdict::Faster: return "faster";
        case Verdict::Slower: return "slower";
        case Verdict::NoChange: return "no significant change";
    }
    return "";
}

BaselineComparison CompareSamples(const std::string& step, const std::vector<double>& now,
                                  const std::vector<double>& baseline, double threshold) {
    BaselineComparison c;
    c.step = step;
    c.nowMedian = Summarise(now).median;
    c.baselineMedian = Summarise(baseline).median;
    c.ratio = RatioOfSamples(now, baseline);
    c.test = MannWhitneyU(now, baseline);
    // The verdict needs both a p below 0.05 and a ratio past the threshold. With threshold 0.05, a
    // ratio median of 1.08 is slower, 0.94 (under 1/1.05 ≈ 0.952) is faster, and 1.03 stays
    // NoChange whatever p is.
    if (c.test.p < 0.05 && c.ratio.median > 1 + threshold) {
        c.verdict = Verdict::Slower;
    } else if (c.test.p < 0.05 && c.ratio.median < 1 / (1 + threshold)) {
        c.verdict = Verdict::Faster;
    }
    return c;
}

std::vector<std::string> ContextDifferences(const Baseline& baseline, const MachineContext& now,
                                            const std::string& bound) {
    std::vector<std::string> lines;
    // A line is added only when the two texts differ, each cut to 80 characters. Build type
    // "Debug" then and "Release" now gives one line; identical contexts give an empty list.
    auto differ = [&](const char* what, const std::string& then, const std::string& current) {
        if (then != current) {
            lines.push_back(fmt::format("the baseline's {} differs: \"{}\" then, \"{}\" now", what,
                                        Shortened(then, 80), Shortened(current, 80)));
        }
    };
    differ("CPU model", baseline.context.cpu, now.cpu);
    differ("compiler", baseline.context.compiler, now.compiler);
    differ("build type", baseline.context.buildType, now.buildType);
    differ("bound", baseline.bound, bound);
    return lines;
}

}  // namespace zandrel::cli

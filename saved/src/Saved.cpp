/*
 * Converts run, compare and sweep results into SavedResult, writes them as JSON, and reads such
 * JSON back into SavedResult, a baseline or a comparison, checking each field as it goes. Saving
 * goes From* then Save, which writes each step's samples as one array per field. Reading goes
 * LoadNamed then Parse. Parse first runs a SAX pass that bounds nesting depth, then builds the
 * document, and accepts either sample layout of format 1 or 2. BaselineOf and CompareOf turn a
 * parsed result into engine types, computing statistics again from the raw samples. Every failure
 * returns nothing and leaves a sentence naming the file in error.
 */
#include "saved/Saved.h"

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/SafeText.h"
#include "engine/StepTable.h"
#include "reports/ContextFields.h"
#include "zandrel/Say.h"

namespace zandrel::saved {

namespace {

using nlohmann::json;

constexpr int kMaxDepth = 64;  // deeper nesting is no saved result of ours

// Refuses nesting deeper than kMaxDepth before a document is built, so a
// hostile file cannot exhaust the stack of the code that walks it.
class DepthCheck final : public nlohmann::json_sax<json> {
public:
    // Every value event is accepted, so this pass only counts how deep objects and arrays nest.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Opening a container at depth 65 returns false, which stops sax_parse before json::parse is
    // asked to build anything.
    bool start_object(std::size_t) override { return ++m_depth <= kMaxDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --m_depth >= 0; }
    bool start_array(std::size_t) override { return ++m_depth <= kMaxDepth; }
    bool end_array() override { return --m_depth >= 0; }
    // Returning false makes any syntax error fail the pass, so Parse reports it as not being JSON.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    int m_depth = 0;
};

// An absent key and a value of another type both read as nothing; callers supply their defaults
// with value_or.
std::optional<std::string> Text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Only integers held as unsigned qualify, so a negative or fractional number reads as nothing.
std::optional<std::uint64_t> Unsigned(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// A whole number from 0 to 2^30 (positions, rounds, processes).
std::optional<int> SmallWhole(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    const auto value = it->get<std::int64_t>();
    // A negative or too large value reads as nothing, just as a missing key does.
    if (value < 0 || value >= std::int64_t{1} << 30) return std::nullopt;
    return static_cast<int>(value);
}

// Only a JSON true gives true; a missing key, false or a value of another type all give false.
bool Flag(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Accepts any JSON number, integer or float, whose conversion to double is finite.
std::optional<double> Finite(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double x = value.get<double>();
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// Each known count is read by key through the member pointers of CountFields, so a missing or
// invalid count becomes 0; only a value that is not an object is refused.
std::optional<OperationCounts> CountsFromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    OperationCounts c;
    for (const reports::CountField& f : reports::CountFields()) c.*f.member = Unsigned(j, f.key).value_or(0);
    return c;
}

// A comparison's columns beside clock_ms and program_ms, in the order saved.
// Each reads one element into a sample (false: not a valid value) and
// writes one from it.
struct SampleColumn {
    const char* key;
    bool (*read)(const json&, SavedSample&);
    json (*write)(const SavedSample&);
};

// Same range as SmallWhole, but for an element already taken from its array; into is left
// untouched on failure.
template <typename T>
bool WholeInto(const json& j, T& into) {
    if (!j.is_number_integer()) return false;
    const auto value = j.get<std::int64_t>();
    if (value < 0 || value >= std::int64_t{1} << 30) return false;
    into = static_cast<T>(value);
    return true;
}

bool FlagInto(const json& j, bool& into) {
    if (!j.is_boolean()) return false;
    into = j.get<bool>();
    return true;
}

// into keeps its old value when the element is not a finite number.
bool FiniteInto(const json& j, double& into) {
    const auto x = Finite(j);
    if (x) into = *x;
    return x.has_value();
}

// A value a run may lack (a result of format 1 may hold runs without it): null.
template <typename T, typename Into>
bool OptionalInto(const json& j, std::optional<T>& into, Into&& read) {
    // A null clears the optional. Any other element must read as a valid T into a freshly emplaced
    // value, or the column is refused.
    if (j.is_null()) {
        into.reset();
        return true;
    }
    return read(j, into.emplace());
}

template <typename T>
json OptionalJson(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// These keys name the saved arrays and also decide what SamplesFromJson demands: once any one of
// them is present in a step, every one must be.
const SampleColumn kCompareColumns[] = {
    {"position",
     [](const json& j, SavedSample& s) { return OptionalInto(j, s.position, WholeInto<int>); },
     [](const SavedSample& s) { return OptionalJson(s.position); }},
    {"cpu_ms", [](const json& j, SavedSample& s) { return OptionalInto(j, s.cpuMs, FiniteInto); },
     [](const SavedSample& s) { return OptionalJson(s.cpuMs); }},
    {"process", [](const json& j, SavedSample& s) { return WholeInto(j, s.process); },
     [](const SavedSample& s) { return json(s.process); }},
    {"round", [](const json& j, SavedSample& s) { return WholeInto(j, s.round); },
     [](const SavedSample& s) { return json(s.round); }},
    {"involuntary_switches", [](const json& j, SavedSample& s) { return WholeInto(j, s.involuntarySwitches); },
     [](const SavedSample& s) { return json(s.involuntarySwitches); }},
    {"wait_ms", [](const json& j, SavedSample& s) { return FiniteInto(j, s.waitMs); },
     [](const SavedSample& s) { return json(s.waitMs); }},
    {"disturbed", [](const json& j, SavedSample& s) { return FlagInto(j, s.disturbed); },
     [](const SavedSample& s) { return json(s.disturbed); }},
    {"yardstick_ms", [](const json& j, SavedSample& s) { return FiniteInto(j, s.yardstickMs); },
     [](const SavedSample& s) { return json(s.yardstickMs); }},
    {"slowed", [](const json& j, SavedSample& s) { return FlagInto(j, s.slowed); },
     [](const SavedSample& s) { return json(s.slowed); }},
    {"left_out", [](const json& j, SavedSample& s) { return FlagInto(j, s.leftOut); },
     [](const SavedSample& s) { return json(s.leftOut); }},
};

// Samples as columns, one array a field: a comparison keeps thousands of
// runs, and one object a run would spell every key again for each.
json SamplesJson(const std::vector<SavedSample>& samples) {
    // clock_ms and program_ms are written for every step that ran, as empty arrays when it has no
    // samples.
    json clock = json::array(), program = json::array();
    for (const SavedSample& x : samples) {
        clock.push_back(x.clockMs);
        program.push_back(x.programMs);
    }
    json columns = {{"clock_ms", std::move(clock)}, {"program_ms", std::move(program)}};
    // A comparison's runs carry all of its columns; a run's and a sweep's
    // none, having nothing but their two times.
    const bool compared = std::any_of(samples.begin(), samples.end(), [](const SavedSample& x) {
        // A sample counts as compared when any field differs from one built from only its two
        // times, e.g. a position, a round above 0 or a waitMs other than -1. A step whose runs all
        // hold defaults is therefore saved with the two time arrays alone, and it reads back
        // equal.
        return x != SavedSample{x.clockMs, x.programMs};
    });
    // Each comparison column becomes one array with one element per sample, in sample order.
    if (compared) {
        for (const SampleColumn& column : kCompareColumns) {
            json values = json::array();
            for (const SavedSample& x : samples) values.push_back(column.write(x));
            columns[column.key] = std::move(values);
        }
    }
    return columns;
}

// The samples of a step in either layout: an object of arrays, one a field
// (format 2, and run and sweep in format 1), or an array of objects, one a
// run (compare in format 1).
std::optional<std::vector<SavedSample>> SamplesFromJson(const json& j) {
    std::vector<SavedSample> samples;
    // Format 1 compare layout, one object per run. clock_ms must be present and finite; any other
    // field that is missing or invalid falls back to its default rather than refusing the file.
    if (j.is_array()) {
        for (const json& s : j) {
            if (!s.is_object() || !s.contains("clock_ms")) return std::nullopt;
            const auto clock = Finite(s["clock_ms"]);
            if (!clock) return std::nullopt;
            SavedSample sample{*clock, s.contains("program_ms") ? Finite(s["program_ms"]).value_or(0) : 0};
            sample.position = SmallWhole(s, "position");
            // cpu_ms stays empty when absent or not finite, just as a null would leave it.
            if (s.contains("cpu_ms")) sample.cpuMs = Finite(s["cpu_ms"]);
            sample.process = SmallWhole(s, "process").value_or(0);
            sample.round = SmallWhole(s, "round").value_or(0);
            sample.involuntarySwitches = SmallWhole(s, "involuntary_switches").value_or(0);
            if (s.contains("wait_ms")) sample.waitMs = Finite(s["wait_ms"]).value_or(-1);
            sample.disturbed = Flag(s, "disturbed");
            if (s.contains("yardstick_ms")) sample.yardstickMs = Finite(s["yardstick_ms"]).value_or(0);
            sample.slowed = Flag(s, "slowed");
            sample.leftOut = Flag(s, "left_out");
            samples.push_back(sample);
        }
        return samples;
    }
    // Column layout: the length of clock_ms sets the number of samples, and every other array must
    // match it.
    if (!j.is_object() || !j.contains("clock_ms") || !j["clock_ms"].is_array()) return std::nullopt;
    const json& clock = j["clock_ms"];
    for (const json& c : clock) {
        SavedSample sample;
        // A single non-finite clock time refuses the whole step.
        if (!FiniteInto(c, sample.clockMs)) return std::nullopt;
        samples.push_back(sample);
    }
    // Every column there has a valid value for every run, or the file is damaged.
    const auto read = [&](const char* key, auto&& into) {
        // A missing array, a length other than that of clock_ms, or one invalid element refuses;
        // element i is read into samples[i].
        const auto it = j.find(key);
        if (it == j.end() || !it->is_array() || it->size() != clock.size()) return false;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (!into((*it)[i], samples[i])) return false;
        }
        return true;
    };
    // program_ms may be absent, leaving every program time at 0, but if present it must be
    // complete.
    if (j.contains("program_ms") &&
        !read("program_ms", [](const json& v, SavedSample& s) { return FiniteInto(v, s.programMs); })) {
        return std::nullopt;
    }
    // Runs and sweeps carry none of the comparison arrays, so their samples are complete here.
    if (std::none_of(std::begin(kCompareColumns), std::end(kCompareColumns),
                     [&j](const SampleColumn& c) { return j.contains(c.key); })) {
        return samples;
    }
    for (const SampleColumn& c : kCompareColumns) {
        if (!read(c.key, c.read)) return std::nullopt;
    }
    return samples;
}

// A failed record keeps only its name, caption, bound and failure message, so it is saved with an
// error and no samples.
SavedStep StepOf(const engine::StepRecord& r) {
    SavedStep step{r.step->name, r.step->caption, r.bound};
    if (r.failure) {
        step.error = engine::StepFailureMessage(r.step->name, r.bound, r.failure->message);
        return step;
    }
    step.items = r.items;
    for (std::size_t i = 0; i < r.clockSamples.size(); ++i) {
        // The clock samples set the count; a program time missing past the end of programSamples
        // is saved as 0.
        step.samples.push_back({r.clockSamples[i], i < r.programSamples.size() ? r.programSamples[i] : 0});
    }
    return step;
}

}  // namespace

SavedResult FromRun(const std::vector<engine::StepRecord>& records, const engine::MachineContext& context,
                    const std::string& bound, std::vector<std::string> commandLine) {
    // The bound is kept once on the result, while StepOf also copies each record's own bound onto
    // its step.
    SavedResult result{kFormatVersion, "run", std::move(commandLine), bound, std::nullopt, context, {}};
    for (const engine::StepRecord& r : records) result.steps.push_back(StepOf(r));
    return result;
}

SavedResult FromCompare(const engine::CompareResult& r, std::vector<std::string> commandLine) {
    // A comparison's steps keep no bound of their own; the settings' bound and seed are kept once
    // at the top.
    SavedResult result{kFormatVersion, "compare", std::move(commandLine), r.settings.bound, r.settings.seed,
                       r.context,      {}};
    for (const engine::ComparedStep& s : r.steps) {
        SavedStep step{s.step->name, s.step->caption, ""};
        if (s.failure) {
            step.error = s.failure->message;
        } else {
            step.items = s.items;
            // Only Measure::Wall is saved as "wall"; any other measure is saved as "cpu".
            step.measure = s.measure == engine::Measure::Wall ? "wall" : "cpu";
            for (const engine::MeasuredRun& run : s.runs) {
                // The values follow SavedSample's member order, with the run's wall time saved as
                // the clock time.
                step.samples.push_back({run.wallMs, run.programMs, run.position, run.cpuMs, run.process,
                                        run.round, run.involuntarySwitches, run.waitMs, run.disturbed,
                                        run.yardstickMs, run.slowed, run.leftOut});
            }
            step.counts = s.counts;
            // Instructions are saved only when Counted returns them.
            if (const engine::InstructionCounts* counted = s.Counted()) step.instructions = *counted;
            step.verified = s.verified;
            step.firstDifference = s.firstDifference;
        }
        result.steps.push_back(std::move(step));
    }
    return result;
}

SavedResult FromSweep(const engine::SweepResult& r, std::vector<std::string> commandLine) {
    SavedResult result{kFormatVersion, "sweep", std::move(commandLine), "", std::nullopt, r.context, {}};
    for (const engine::SweepPoint& p : r.points) {
        SavedStep step = StepOf(p.record);
        // Each sweep point's dominant operation count rides on its step, and its bound comes from
        // the point's record.
        step.operations = p.operations;
        result.steps.push_back(std::move(step));
    }
    return result;
}

std::string Save(const SavedResult& r) {
    using engine::ValidUtf8;
    json steps = json::array();
    for (const SavedStep& s : r.steps) {
        // Every free text goes through ValidUtf8, so the dump holds valid UTF-8.
        json step = {{"step", ValidUtf8(s.name)}, {"caption", ValidUtf8(s.caption)}};
        // An empty bound is left out, and Parse reads a missing bound back as empty.
        if (!s.bound.empty()) step["bound"] = ValidUtf8(s.bound);
        // A failed step is written with its error alone: no items, samples or other fields.
        if (!s.error.empty()) {
            step["error"] = ValidUtf8(s.error);
            steps.push_back(std::move(step));
            continue;
        }
        step["items"] = s.items;
        step["samples"] = SamplesJson(s.samples);
        if (s.counts) step["counts"] = reports::CountsJson(*s.counts);
        if (s.instructions) step["instructions"] = reports::InstructionsJson(*s.instructions);
        if (s.operations) step["operations"] = *s.operations;
        if (!s.measure.empty()) step["measure"] = s.measure;
        // verified is written only for comparisons, and first_difference only when verification
        // failed; Parse's defaults (true and empty) restore the rest.
        if (r.kind == "compare") {
            step["verified"] = s.verified;
            if (!s.verified) step["first_difference"] = ValidUtf8(s.firstDifference);
        }
        steps.push_back(std::move(step));
    }
    json line = json::array();
    for (const std::string& arg : r.commandLine) line.push_back(ValidUtf8(arg));
    json doc = {{"zandrel_cli_result", r.version},
                {"kind", r.kind},
                {"command_line", std::move(line)},
                {"context", reports::ContextJson(r.context)},
                {"steps", std::move(steps)}};
    if (!r.bound.empty()) doc["bound"] = ValidUtf8(r.bound);
    if (r.seed) doc["seed"] = *r.seed;
    // Indents by one space. error_handler_t::replace writes any invalid UTF-8 still present as
    // replacement characters rather than throwing.
    return doc.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<SavedResult> Parse(std::string_view text, const std::string& name, std::string& error) {
    DepthCheck depth;
    // The depth pass runs over the raw text first, and its failure is reported like any syntax
    // error.
    if (!json::sax_parse(text, &depth, json::input_format_t::json, false)) {
        error = Say("{} is not a JSON file", name);
        return std::nullopt;
    }
    // Parsing without exceptions: malformed text gives a discarded value instead of throwing.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = Say("{} is not a JSON file", name);
        return std::nullopt;
    }
    // The marker must be an integer of at least 1 to be ours, and no more than kFormatVersion to
    // be readable here.
    const auto marker = doc.is_object() ? doc.find("zandrel_cli_result") : doc.end();
    if (!doc.is_object() || marker == doc.end() || !marker->is_number_integer() ||
        marker->get<std::int64_t>() < 1) {
        error = Say("{} is not a result saved by zandrel-cli (--save)", name);
        return std::nullopt;
    }
    if (marker->get<std::int64_t>() > kFormatVersion) {
        error = Say("{} was saved in a newer format ({}) than this zandrel-cli reads (1 to {})", name,
                    engine::Shortened(marker->dump()), kFormatVersion);
        return std::nullopt;
    }
    SavedResult result;
    result.version = static_cast<int>(marker->get<std::int64_t>());
    // A missing or non-text kind reads as empty and is refused like any unknown kind.
    result.kind = Text(doc, "kind").value_or("");
    if (result.kind != "run" && result.kind != "compare" && result.kind != "sweep") {
        error = Say("{} is not a result saved by zandrel-cli (--save)", name);
        return std::nullopt;
    }
    // Arguments that are not text are dropped rather than refused, and a missing command line
    // stays empty.
    if (const auto it = doc.find("command_line"); it != doc.end() && it->is_array()) {
        for (const json& arg : *it) {
            if (arg.is_string()) result.commandLine.push_back(arg.get<std::string>());
        }
    }
    if (const auto it = doc.find("context"); it != doc.end()) result.context = reports::ContextFromJson(*it);
    result.bound = Text(doc, "bound").value_or("");
    // A seed that is negative or not an integer reads as none.
    result.seed = Unsigned(doc, "seed");
    const auto steps = doc.find("steps");
    if (steps == doc.end() || !steps->is_array()) {
        error = Say("{} is damaged: it has no steps", name);
        return std::nullopt;
    }
    for (const json& s : *steps) {
        // A step must be an object with a text name; anything else marks the file as damaged.
        const auto stepName = s.is_object() ? Text(s, "step") : std::nullopt;
        if (!stepName) {
            error = Say("{} is damaged: a step has no name", name);
            return std::nullopt;
        }
        // Each step's bound is read. For a run whose top level has none, the first step holding a
        // bound supplies it, as format 1 kept it there.
        SavedStep step{*stepName, Text(s, "caption").value_or(""), Text(s, "bound").value_or("")};
        // Format 1 saved a run's bound with each step only.
        if (result.bound.empty() && result.kind == "run") result.bound = step.bound;
        // Any error key marks a failed step. An error that is not text becomes the word "error",
        // and the step's samples are not read.
        if (s.contains("error")) {
            step.error = Text(s, "error").value_or("error");
            result.steps.push_back(std::move(step));
            continue;
        }
        // A step that ran must have samples in one of the two layouts; missing or invalid ones
        // refuse the whole file.
        auto samples = s.contains("samples") ? SamplesFromJson(s["samples"]) : std::nullopt;
        if (!samples) {
            error = Say("{} is damaged: step {} has no valid samples", name, engine::Shortened(step.name));
            return std::nullopt;
        }
        step.samples = std::move(*samples);
        step.items = Unsigned(s, "items").value_or(0);
        // Invalid counts or operations read as nothing instead of refusing the file.
        if (s.contains("counts")) step.counts = CountsFromJson(s["counts"]);
        if (s.contains("instructions")) step.instructions = reports::InstructionsFromJson(s["instructions"]);
        if (s.contains("operations")) step.operations = Finite(s["operations"]);
        if (const auto it = s.find("verified"); it != s.end() && it->is_boolean())
            step.verified = it->get<bool>();
        step.firstDifference = Text(s, "first_difference").value_or("");
        step.measure = Text(s, "measure").value_or("");
        // Any measure other than "cpu" or "wall", a missing one included, becomes empty.
        if (step.measure != "cpu") step.measure = step.measure == "wall" ? "wall" : "";
        result.steps.push_back(std::move(step));
    }
    return result;
}

namespace {

// Reads and parses the file at path; name names it in the reasons.
std::optional<SavedResult> LoadNamed(const std::string& path, const std::string& name, std::string& error) {
    std::error_code ignored;
    // With an error_code, is_directory does not throw and returns false when the path cannot be
    // examined, leaving the open below to report the problem.
    if (std::filesystem::is_directory(path, ignored)) {
        error = Say("{} is a folder, not a saved result", name);
        return std::nullopt;
    }
    // Binary mode hands the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = Say("cannot read {}: {}", name, std::strerror(errno));
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    // Reads 64 KiB at a time. The loop also runs for the last, short chunk, whose read fails while
    // gcount is still positive.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // The size is checked after each chunk, so at most one chunk beyond kMaxFileBytes is held
        // before the file is refused.
        if (text.size() > kMaxFileBytes) {
            error = Say("{} is larger than a saved result can be ({} MiB)", name, kMaxFileBytes >> 20);
            return std::nullopt;
        }
    }
    // bad() marks a read error; reaching end of file sets only eof and fail, which is expected
    // here.
    if (in.bad()) {
        error = Say("cannot read {}: {}", name, std::strerror(errno));
        return std::nullopt;
    }
    return Parse(text, name, error);
}

}  // namespace

std::optional<SavedResult> Load(const std::string& path, std::string& error) {
    // The path is shortened only for messages; the full path is what gets opened.
    return LoadNamed(path, Say("the file {}", engine::Shortened(path, 200)), error);
}

std::optional<engine::Baseline> LoadBaseline(const std::string& path, std::string& error) {
    // Same loading as Load, but messages call the file a baseline, and the full path is recorded
    // in the Baseline.
    const std::string name = Say("the baseline {}", engine::Shortened(path, 200));
    const auto saved = LoadNamed(path, name, error);
    if (!saved) return std::nullopt;
    return BaselineOf(*saved, path, error);
}

std::optional<engine::Baseline> BaselineOf(const SavedResult& result, const std::string& path,
                                           std::string& error) {
    const std::string name = Say("the baseline {}", engine::Shortened(path, 200));
    const SavedResult* saved = &result;
    // Only run and compare results hold times measured at a single bound.
    if (saved->kind != "run" && saved->kind != "compare") {
        error = Say("{} holds a {} result; compare against a saved run or compare", name, saved->kind);
        return std::nullopt;
    }
    // Times at another bound are other work: a file that does not say its
    // bound as a text cannot be judged against.
    if (saved->bound.empty()) {
        error =
            Say("{} names no bound (its \"bound\" is missing or not a text): its times cannot be judged "
                "against a bound",
                name);
        return std::nullopt;
    }
    engine::Baseline baseline{path, saved->kind, saved->bound, saved->context, {}};
    std::vector<double> yardsticks;
    // Yardstick times are gathered from every step and run, left-out ones included; zero, the
    // default, and negative values are skipped.
    for (const SavedStep& s : saved->steps) {
        for (const SavedSample& x : s.samples) {
            if (x.yardstickMs > 0) yardsticks.push_back(x.yardstickMs);
        }
    }
    baseline.yardstickBestMs = engine::YardstickBest(std::move(yardsticks));
    for (const SavedStep& s : saved->steps) {
        if (!s.error.empty()) continue;  // a step that did not run then
        // Results that kept the CPU time are judged by the clock their
        // statistics read; the first format's by the steady clock.
        const bool cpu = s.measure == "cpu";
        engine::BaselineStep step{s.name, cpu ? engine::Measure::Cpu : engine::Measure::Wall, {}, 0};
        std::vector<engine::RoundTime> kept;
        std::size_t disturbed = 0;
        // A step with no samples, or with a kept sample whose time is not positive (NaN included,
        // through the negated test), is damaged.
        bool valid = !s.samples.empty();
        for (const SavedSample& x : s.samples) {
            disturbed += x.disturbed ? 1 : 0;
            // Left-out runs still count toward the disturbed share but contribute no time.
            if (x.leftOut) continue;
            // For a CPU-measured step, a run without a CPU time falls back to its clock time.
            const double time = cpu && x.cpuMs ? *x.cpuMs : x.clockMs;
            if (!(time > 0)) {
                valid = false;
                break;
            }
            kept.push_back({x.process, x.round, time});
        }
        if (!valid || kept.empty()) {
            error = Say("{} is damaged: step {} has no valid samples", name, engine::Shortened(s.name));
            return std::nullopt;
        }
        step.timings = engine::TimingsOf(kept);
        // The share is taken over all samples, left-out ones included, e.g. 3 disturbed of 60
        // gives 0.05.
        step.disturbedShare = static_cast<double>(disturbed) / static_cast<double>(s.samples.size());
        step.instructions = s.instructions;
        baseline.steps.push_back(std::move(step));
    }
    return baseline;
}

std::optional<engine::CompareResult> CompareOf(const SavedResult& saved, std::string& error) {
    if (saved.kind != "compare") {
        error = Say("a saved {}, not a comparison", saved.kind);
        return std::nullopt;
    }
    engine::CompareResult r;
    r.settings.bound = saved.bound;
    if (saved.seed) r.settings.seed = *saved.seed;
    r.context = saved.context;
    // The number of distinct round numbers across all steps becomes the round count, and processes
    // is one more than the highest process number seen.
    std::set<int> rounds;
    for (const SavedStep& s : saved.steps) {
        // An unknown step name refuses the whole result, because a ComparedStep needs this build's
        // definition.
        const engine::StepDef* def = engine::FindStep(s.name);
        if (def == nullptr) {
            error = Say("step \"{}\" is not one of this build's", engine::Shortened(s.name));
            return std::nullopt;
        }
        engine::ComparedStep step{def};
        if (!s.error.empty()) {
            // The saved file keeps no failure kind, so every saved error becomes BoundRefused with
            // its message.
            step.failure = engine::Failure{engine::FailureKind::BoundRefused, s.error};
            r.steps.push_back(std::move(step));
            continue;
        }
        step.items = s.items;
        // Only "wall" reads as the wall clock; any other value, empty included, reads as CPU.
        step.measure = s.measure == "wall" ? engine::Measure::Wall : engine::Measure::Cpu;
        for (const SavedSample& x : s.samples) {
            // A missing position becomes 0, and a missing CPU time takes the clock time.
            step.runs.push_back({x.process, x.round, x.position.value_or(0), x.clockMs, x.cpuMs.value_or(x.clockMs),
                                 x.programMs, x.involuntarySwitches, x.waitMs, x.disturbed, x.yardstickMs, x.slowed,
                                 x.leftOut});
            r.processes = std::max(r.processes, x.process + 1);
            rounds.insert(x.round);
        }
        step.verified = s.verified;
        step.firstDifference = s.firstDifference;
        step.counts = s.counts;
        // Saved instructions are marked Counted, since FromCompare saves them only when counted.
        if (s.instructions) step.instructions = engine::StepInstructions{engine::InstructionStatus::Counted, *s.instructions};
        r.steps.push_back(std::move(step));
    }
    r.rounds = static_cast<int>(rounds.size());
    // Statistics are computed again from the rebuilt runs; only bound and seed are restored among
    // the settings.
    engine::ComputeStatistics(r);
    return r;
}

}  // namespace zandrel::saved

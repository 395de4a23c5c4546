/*
 * Describes each machine-context field once, as a key, a label and functions for its text, its
 * JSON and reading it back, so the HTML context table, ContextJson and ContextFromJson all walk
 * the same list in the same order. Reading is lenient: a missing key or a value of the wrong type
 * leaves that field at its default. CountFields and the engine's InstructionFields map JSON keys
 * to counter members in the same way. Reading instruction counts is strict: it rejects the whole
 * object when a value is not an unsigned number or when the ir entry is missing. The field lists
 * are function-local statics, built on the first call.
 */
#include "reports/ContextFields.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "engine/SafeText.h"
#include "zandrel/Language.h"

namespace zandrel::reports {

namespace {

using engine::MachineContext;

// A text field: written as valid UTF-8, read back when it is a string.
template <std::string MachineContext::*member>
ContextField Text(const char* key, const char* label) {
    // The member pointer is a template argument, so the lambdas need no capture. The text view
    // returns the string as stored; only the JSON view passes it through ValidUtf8.
    return {key, label, [](const MachineContext& c) { return c.*member; },
            [](const MachineContext& c) { return nlohmann::json(engine::ValidUtf8(c.*member)); },
            [](MachineContext& c, const nlohmann::json& j) {
                // Any non-string value, null included, leaves the member as it was.
                if (j.is_string()) c.*member = j.get<std::string>();
            }};
}

}  // namespace

const std::vector<ContextField>& ContextFields() {
    static const std::vector<ContextField> fields = {
        Text<&MachineContext::cpu>("cpu", N_("processor")),
        {"cores", N_("cores"), [](const MachineContext& c) { return std::to_string(c.cores); },
         [](const MachineContext& c) { return nlohmann::json(c.cores); },
         [](MachineContext& c, const nlohmann::json& j) {
             // Negative, fractional and non-number values, and counts above 1 << 20 (1048576), are
             // ignored. The bound is checked on the 64-bit value before get<unsigned>, so the
             // narrowing cannot wrap: 2^32 + 4 is rejected instead of becoming 4.
             if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 1u << 20) c.cores = j.get<unsigned>();
         }},
        Text<&MachineContext::kernel>("kernel", N_("system")),
        Text<&MachineContext::compiler>("compiler", N_("compiler")),
        Text<&MachineContext::buildType>("build_type", N_("build")),
        Text<&MachineContext::version>("version", "zandrel-cli"),
        Text<&MachineContext::date>("date", N_("date (UTC)")),
        {"load_average", N_("load at the start"),
         [](const MachineContext& c) {
             // Three averages with two decimals each, e.g. "0.52 1.10 0.98".
             return fmt::format("{:.2f} {:.2f} {:.2f}", c.loadAverage[0], c.loadAverage[1], c.loadAverage[2]);
         },
         [](const MachineContext& c) {
             return nlohmann::json::array({c.loadAverage[0], c.loadAverage[1], c.loadAverage[2]});
         },
         [](MachineContext& c, const nlohmann::json& j) {
             // An array of any other length is dropped whole. Inside a three-element array, each
             // non-number entry keeps only its own old value.
             if (!j.is_array() || j.size() != 3) return;
             for (std::size_t i = 0; i < 3; ++i) {
                 if (j[i].is_number()) c.loadAverage[i] = j[i].get<double>();
             }
         },
         true},
    };
    return fields;
}

nlohmann::json ContextJson(const engine::MachineContext& context) {
    nlohmann::json json = nlohmann::json::object();
    for (const ContextField& f : ContextFields()) json[f.key] = f.json(context);
    return json;
}

engine::MachineContext ContextFromJson(const nlohmann::json& json) {
    engine::MachineContext context;
    // A non-object such as an array or null yields a default context rather than an error.
    if (!json.is_object()) return context;
    for (const ContextField& f : ContextFields()) {
        // Keys that are not in ContextFields are ignored.
        if (const auto it = json.find(f.key); it != json.end()) f.read(context, *it);
    }
    return context;
}

const std::vector<CountField>& CountFields() {
    static const std::vector<CountField> fields = {
        {"candidates", &OperationCounts::candidates},
        {"variant_remainders", &OperationCounts::variantRemainders},
        {"int32_remainders", &OperationCounts::int32Remainders},
        {"square_roots", &OperationCounts::squareRoots},
        {"variant_adds", &OperationCounts::variantAdds},
        {"variant_subtracts", &OperationCounts::variantSubtracts},
        {"variant_compares", &OperationCounts::variantCompares},
        {"variant_conversions", &OperationCounts::variantConversions},
        {"list_appends", &OperationCounts::listAppends},
        {"sieve_written", &OperationCounts::sieveWritten},
        {"sieve_crossed", &OperationCounts::sieveCrossed},
    };
    return fields;
}

nlohmann::json CountsJson(const OperationCounts& counts) {
    nlohmann::json json = nlohmann::json::object();
    // Every CountFields entry is written, whether zero or not.
    for (const CountField& f : CountFields()) json[f.key] = counts.*f.member;
    return json;
}

nlohmann::json InstructionsJson(const engine::InstructionCounts& counts) {
    nlohmann::json json = nlohmann::json::object();
    for (const engine::InstructionField& f : engine::InstructionFields())
        json[std::string(f.key)] = counts.*f.member;
    return json;
}

std::optional<engine::InstructionCounts> InstructionsFromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    engine::InstructionCounts counts;
    for (const engine::InstructionField& f : engine::InstructionFields()) {
        const auto it = json.find(std::string(f.key));
        if (it == json.end()) {
            // Only the ir counter is required. Without it there is no result at all, while other
            // absent counters keep their default value.
            if (f.member == &engine::InstructionCounts::ir) return std::nullopt;
            continue;
        }
        // A value that is present but negative, fractional or not a number fails the whole read,
        // not just that counter.
        if (!it->is_number_unsigned()) return std::nullopt;
        counts.*f.member = it->get<std::uint64_t>();
    }
    return counts;
}

}  // namespace zandrel::reports

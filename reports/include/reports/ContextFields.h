#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Context.h"
#include "engine/Instructions.h"
#include "zandrel/Counting.h"

namespace zandrel::reports {

/// One fact of the machine context, as every report and the saved file show it.
struct ContextField {
    const char* key;    ///< JSON and CSV key
    const char* label;  ///< label of the HTML page, in English (Tr gives it in the output language)
    std::string (*text)(const engine::MachineContext&);
    nlohmann::json (*json)(const engine::MachineContext&);
    void (*read)(engine::MachineContext&, const nlohmann::json&);  ///< ignores a value of the wrong type
    bool decimals = false;  ///< the text holds decimal numbers: the HTML page writes the locale's separator
};

/// The one list of context fields, in the order reports show them.
const std::vector<ContextField>& ContextFields();

/// The context as JSON, and back (fields missing or of the wrong type stay empty).
nlohmann::json ContextJson(const engine::MachineContext& context);
engine::MachineContext ContextFromJson(const nlohmann::json& json);

/// One operation count's JSON key, as the reports and the saved file write it.
struct CountField {
    const char* key;
    std::uint64_t OperationCounts::*member;
};

/// The one list of operation counts, in the order JSON writes them.
const std::vector<CountField>& CountFields();

/// The counts as JSON, one key a count.
nlohmann::json CountsJson(const OperationCounts& counts);

/// Valgrind's counts as JSON, one key a count (engine::InstructionFields),
/// and back: nothing where the object lacks the instructions or a count is
/// not a whole number.
nlohmann::json InstructionsJson(const engine::InstructionCounts& counts);
std::optional<engine::InstructionCounts> InstructionsFromJson(const nlohmann::json& json);

}  // namespace zandrel::reports

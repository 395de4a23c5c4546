#pragma once

// The fields of a measured run as every file names them: the JSON report, the
// CSV report and the saved result read this one list, so a new field is one
// line here (and its reading in the saved file's reader).

#include <array>
#include <string_view>
#include <variant>

#include "engine/Compare.h"

namespace zandrel::engine {

struct RunColumn {
    std::string_view key;
    std::variant<int MeasuredRun::*, long MeasuredRun::*, double MeasuredRun::*, bool MeasuredRun::*> field;
};

/// In the order CSV writes them.
inline constexpr std::array<RunColumn, 12> kRunColumns{{
    {"process", &MeasuredRun::process},
    {"round", &MeasuredRun::round},
    {"position", &MeasuredRun::position},
    {"clock_ms", &MeasuredRun::wallMs},
    {"cpu_ms", &MeasuredRun::cpuMs},
    {"program_ms", &MeasuredRun::programMs},
    {"involuntary_switches", &MeasuredRun::involuntarySwitches},
    {"wait_ms", &MeasuredRun::waitMs},
    {"disturbed", &MeasuredRun::disturbed},
    {"yardstick_ms", &MeasuredRun::yardstickMs},
    {"slowed", &MeasuredRun::slowed},
    {"left_out", &MeasuredRun::leftOut},
}};

}  // namespace zandrel::engine

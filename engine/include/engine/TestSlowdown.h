#pragma once

#include <functional>
#include <string>

#include "engine/Session.h"

namespace zandrel::engine {

/// A test build's known slowdown (the CMake setting ZANDREL_TEST_SLOWDOWN,
/// "STEP:PERCENT"; never set for released binaries): that step's runs burn
/// PERCENT % more of the thread's CPU time, so the comparison of one build
/// against another can be shown to find a slowdown of a known size.
/// "" in a normal build, else a line for --version.
std::string TestSlowdownName();

/// The run of `step`, slowed where this build is a test build that slows it.
std::function<Timing(Panel&)> WithTestSlowdown(const StepDef& step, std::function<Timing(Panel&)> run);

}  // namespace zandrel::engine

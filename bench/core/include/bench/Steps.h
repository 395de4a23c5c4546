#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "zandrel/ListingRule.h"

namespace zandrel::bench {

/// One panel of the workbench, in screen order (left to right, top row first).
struct StepInfo {
    int step;                  ///< 1 ... 8, the place in the sequence of optimisations
    int command;               ///< n of the button Command<n> that runs it
    std::string_view caption;  ///< the button's caption
    int resultIndex;           ///< index of its result box Textbla(index)
    std::int32_t minBound;     ///< smallest bound it takes (inclusive)
    std::int32_t maxBound;     ///< largest bound it takes (inclusive)
    ListingRule listing;       ///< which numbers it lists
    /// Above this bound the runner's "all" leaves the step out: its time grows
    /// with the square of the bound and would run into seconds. 0: never.
    std::int32_t allLimit;
};

inline constexpr std::int32_t kInt32Min = INT32_MIN;
inline constexpr std::int32_t kInt32Max = INT32_MAX;

inline constexpr std::array<StepInfo, 8> kSteps{{
    // Trial division lists 1 and the primes; steps 6 and 7 try odd candidates only.
    {1, 4, "Berechnen Zandrel", 3, kInt32Min, kInt32Max, {true, true, 0}, 20'000},
    {2, 3, "Berechnen mit Variable", 0, kInt32Min, kInt32Max, {true, true, 0}, 20'000},
    {3, 1, "Berechnen mit Break", 1, kInt32Min, kInt32Max, {true, true, 0}, 100'000},
    {4, 2, "Berechnen in VB- Funktion", 2, kInt32Min, kInt32Max, {true, true, 0}, 200'000},
    {5, 5, "Berechnen mit Wurzelfunktion", 4, kInt32Min, kInt32Max, {true, true, 0}, 0},
    {6, 6, "Berechnen ohne geraden Zahlen", 5, kInt32Min, kInt32Max, {true, false, 0}, 0},
    {7, 7, "Berechnen ohne Bildfunktion", 6, kInt32Min, kInt32Max, {true, false, 0}, 0},
    // The sieve's array has the indexes 0 ... N + 1, and it lists 2 ... N + 1.
    {8, 8, "Berechnen mit mathematischem Grundsatz", 7, -1, kInt32Max - 1, {false, true, 1}, 0},
}};

/// The step that button Command<command> runs (command 1 ... 8).
constexpr const StepInfo& StepOfCommand(int command) {
    for (const StepInfo& s : kSteps) {
        if (s.command == command) return s;
    }
    return kSteps.front();
}

}  // namespace zandrel::bench

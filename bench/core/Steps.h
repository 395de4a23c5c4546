#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zandrel::bench {

/// One panel of the workbench, in screen order (left to right, top row first).
struct StepInfo {
    int step;                  ///< 1 ... 8, the place in the sequence of optimisations
    int command;               ///< n of the button Command<n> that runs it
    std::string_view caption;  ///< the button's caption
    int resultIndex;           ///< index of its result box Textbla(index)
    std::int32_t minBound;     ///< smallest bound it takes (inclusive)
    std::int32_t maxBound;     ///< largest bound it takes (inclusive)
};

inline constexpr std::int32_t kInt32Min = INT32_MIN;
inline constexpr std::int32_t kInt32Max = INT32_MAX;

inline constexpr std::array<StepInfo, 8> kSteps{{
    {1, 4, "Berechnen Zandrel", 3, kInt32Min, kInt32Max},
    {2, 3, "Berechnen mit Variable", 0, kInt32Min, kInt32Max},
    {3, 1, "Berechnen mit Break", 1, kInt32Min, kInt32Max},
    {4, 2, "Berechnen in VB- Funktion", 2, kInt32Min, kInt32Max},
    {5, 5, "Berechnen mit Wurzelfunktion", 4, kInt32Min, kInt32Max},
    {6, 6, "Berechnen ohne geraden Zahlen", 5, kInt32Min, kInt32Max},
    {7, 7, "Berechnen ohne Bildfunktion", 6, kInt32Min, kInt32Max},
    // The sieve's array has the indexes 0 ... N + 1.
    {8, 8, "Berechnen mit mathematischem Grundsatz", 7, -1, kInt32Max - 1},
}};

/// The step that button Command<command> runs (command 1 ... 8).
constexpr const StepInfo& StepOfCommand(int command) {
    for (const StepInfo& s : kSteps) {
        if (s.command == command) return s;
    }
    return kSteps.front();
}

}  // namespace zandrel::bench

#pragma once

// How a round is laid out, for the comparison of steps and of two builds alike.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "engine/Policy.h"

namespace zandrel::engine {

// How long a round runs each step (ms): about as long as the slowest, within
// Policy's round target.
inline double RoundTargetMs(double slowestMs) {
    return std::clamp(slowestMs, kPolicy.roundTargetMinMs, kPolicy.roundTargetMaxMs);
}

// Each step runs about as long a round as the slowest (RoundTargetMs), at most
// Policy::maxRepeats times, so a short step's round value is a median of
// several runs.
inline int RepeatsFor(double warmMs, double slowestMs) {
    if (!(warmMs > 0)) return 1;
    return static_cast<int>(std::clamp(std::round(RoundTargetMs(slowestMs) / warmMs), 1.0,
                                       static_cast<double>(kPolicy.maxRepeats)));
}

// A round's order: the active steps shuffled, each as often as its repeats,
// interleaved (a b c a b c a ...), so no step's runs bunch together.
template <typename Step>
std::vector<std::size_t> RoundOrder(std::vector<std::size_t> active, const std::vector<Step>& steps,
                                    std::mt19937_64& random) {
    std::shuffle(active.begin(), active.end(), random);
    std::vector<std::size_t> order;
    int most = 0;
    for (std::size_t i : active) most = std::max(most, steps[i].repeats);
    for (int rep = 0; rep < most; ++rep) {
        for (std::size_t i : active) {
            if (rep < steps[i].repeats) order.push_back(i);
        }
    }
    return order;
}

}  // namespace zandrel::engine

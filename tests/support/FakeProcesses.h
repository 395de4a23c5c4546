#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Session.h"

namespace zandrel::test {

// Sessions in this process whose runs are timed by a fake clock: each
// session (a process) draws its own offset, as memory placement gives one.
class FakeProcesses final : public engine::SessionSource {
public:
    using Shape = std::function<engine::RunCost(std::size_t step, int run, double processFactor)>;

    FakeProcesses(std::vector<const engine::StepDef*> steps, double processSpread, Shape shape, std::uint64_t seed)
        : m_steps(std::move(steps)), m_spread(processSpread), m_shape(std::move(shape)), m_random(seed) {}

    std::unique_ptr<engine::Session> Start(std::string& error) override {
        const double factor = std::exp(std::normal_distribution<double>(0, m_spread)(m_random));
        auto runs = std::make_shared<std::map<std::size_t, int>>();
        engine::RunTimer timer = [this, factor, runs](std::size_t step, const std::function<void()>& run) {
            run();
            return m_shape(step, (*runs)[step]++, factor);
        };
        engine::InProcessSource source(engine::ContendersFor(m_steps, bench::NumberFormat{"."}), "30",
                               bench::NumberFormat{"."}, nullptr, timer);
        ++started;
        return source.Start(error);
    }

    int started = 0;

private:
    std::vector<const engine::StepDef*> m_steps;
    double m_spread;
    Shape m_shape;
    std::mt19937_64 m_random;
};

// A run of `ms` milliseconds by both clocks, undisturbed.
inline engine::RunCost Quiet(double ms) { return {ms, ms, 0, 0}; }

}  // namespace zandrel::test

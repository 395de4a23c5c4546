/*
 * Slows one named step for tests, as set at build time by ZANDREL_TEST_SLOWDOWN as "step:percent".
 * The wrapped run spins on the thread's CPU clock for that percentage of the CPU time the run
 * took. Without the macro, or with no colon or a percent that is not positive, nothing is slowed.
 */
#include "engine/TestSlowdown.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "zandrel/Say.h"

namespace zandrel::engine {

namespace {

#ifdef ZANDREL_TEST_SLOWDOWN
constexpr std::string_view kSetting = ZANDREL_TEST_SLOWDOWN;
#else
constexpr std::string_view kSetting = "";
#endif

struct Slowdown {
    std::string_view step;
    double percent = 0;
};

// "5:20" gives step "5" and 20; text strtod cannot read gives 0, which leaves it off.
Slowdown Parse() {
    const auto colon = kSetting.find(':');
    if (colon == std::string_view::npos) return {};
    const std::string percent(kSetting.substr(colon + 1));
    return {kSetting.substr(0, colon), std::strtod(percent.c_str(), nullptr)};
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

std::string TestSlowdownName() {
    const Slowdown s = Parse();
    if (s.step.empty() || !(s.percent > 0)) return {};
    return Say("test build: step {} slowed by {} %", s.step, s.percent);
}

std::function<Timing(Panel&)> WithTestSlowdown(const StepDef& step, std::function<Timing(Panel&)> run) {
    const Slowdown s = Parse();
    if (s.step != step.name || !(s.percent > 0)) return run;
    const double factor = s.percent / 100;
    return [run = std::move(run), factor](Panel& panel) {
        const double start = ThreadCpuSeconds();
        Timing timing = run(panel);
        // Spin on the thread's own clock: a busy machine cannot shorten it.
        const double until = ThreadCpuSeconds() + factor * (ThreadCpuSeconds() - start);
        // volatile keeps the compiler from removing the spin loop.
        volatile unsigned spin = 0;
        while (ThreadCpuSeconds() < until) spin = spin + 1;
        return timing;
    };
}

}  // namespace zandrel::engine

/*
 * Builds, once, the table of every step the engine can run: the dialog program, one row per
 * workbench step from bench::kSteps in their order, and the libprimesieve reference last. Each
 * StepDef gets closures that run the step on a panel and, where one exists, count its operations.
 * It also gets facts joined in from kFacts by name. Runs are timed on steady_clock between the
 * Begin and End hooks of the shared bracket set by SetSearchBracket. When that bracket asks for
 * still clocks, every clock the programs read returns zero. AllSteps, FindStep and StepNames all
 * read the same lazily built vector.
 */
#include "engine/StepTable.h"

#include <array>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <primesieve.hpp>

#include "CountRuns.h"
#include "bench/Steps.h"
#include "bench/Workbench.h"
#include "dialog/CalcRun.h"
#include "zandrel/Language.h"
#include "zandrel/Platform.h"

namespace zandrel::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock duration into fractional milliseconds, e.g. 1500 microseconds gives 1.5.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Shared by every Run function below; until SetSearchBracket assigns it, both hooks are null and
// Begin and End do nothing.
SearchBracket g_bracket;

// The search between Begin and End: outside the clock, so timing does not see it.
void Begin() {
    if (g_bracket.begin != nullptr) g_bracket.begin();
}
void End() {
    if (g_bracket.end != nullptr) g_bracket.end();
}

// Stands in for the seven panels a workbench step does not touch.
class IdlePanel final : public Panel {
public:
    std::string BoundText() const override { return {}; }
    void AppendItem(std::string_view) override {}
    void SetListVisible(bool) override {}
    void SetResultText(std::string_view) override {}
};

// Zero clocks used instead of the real tick count and counter when stillClocks is set, so the
// programs' own measurement reads a fixed value.
std::uint32_t StillTicks() { return 0; }
std::int64_t StillCounter() { return 0; }

// Returns the dialog's own tick measurement as the first field and the steady-clock milliseconds
// as the second. The ticks are read as signed 32-bit first, so 0xFFFFFFFF becomes -1 rather than
// about 4.29e9.
Timing RunDialog(Panel& panel) {
    Begin();
    const auto start = Clock::now();
    const std::uint32_t ticks =
        g_bracket.stillClocks ? dialog::CalcRun(panel, StillTicks) : dialog::CalcRun(panel, TickCount);
    const auto stop = Clock::now();
    End();
    return {static_cast<double>(static_cast<std::int32_t>(ticks)), Ms(stop - start)};
}

// command must be 1 … 8: it picks one of the eight panel slots, e.g. command 3 puts the real panel
// in panels[2]. The other seven slots share one IdlePanel that discards everything.
Timing RunWorkbench(int command, Panel& panel, const bench::NumberFormat& format) {
    IdlePanel idle;
    std::array<Panel*, 8> panels{};
    panels.fill(&idle);
    panels[static_cast<std::size_t>(command - 1)] = &panel;
    // The platform counter feeds the workbench's stopwatch; it is replaced by the zero counter
    // only for still clocks.
    bench::CounterSource counter = bench::PlatformCounter();
    if (g_bracket.stillClocks) counter.counter = StillCounter;
    bench::Workbench workbench(panels, format, counter);
    Begin();
    const auto start = Clock::now();
    // The stopwatch value is what the workbench measured itself; the outer clock also covers the
    // call around it.
    const double stopwatch = workbench.Click(command);
    const auto stop = Clock::now();
    End();
    return {stopwatch, Ms(stop - start)};
}

// The primes 2 ... bound from libprimesieve, listed the way our searches list.
Timing RunReference(Panel& panel, const bench::NumberFormat& format) {
    // Parsed before Begin and the clock start, so reading the bound is not part of the timed
    // search.
    const std::int32_t bound = bench::ParseNumber(panel.BoundText(), format);
    Begin();
    const auto start = Clock::now();
    // A bound below 2 lists nothing, but the result text is still set.
    if (bound >= 2) {
        // The iterator's stop hint is the bound; the loop ends at the first prime above it, e.g.
        // bound 10 lists 2, 3, 5, 7 and stops at 11.
        primesieve::iterator it(0, static_cast<std::uint64_t>(bound));
        // The bound is a 32-bit signed value, so a prime has at most 10 digits and fits in 16
        // characters.
        char text[16];
        for (std::uint64_t p = it.next_prime(); p <= static_cast<std::uint64_t>(bound); p = it.next_prime()) {
            const auto end = std::to_chars(text, text + sizeof text, p).ptr;
            panel.AppendItem(std::string_view(text, static_cast<std::size_t>(end - text)));
        }
    }
    // Taken before End and before the result text is built, so neither is timed; with still clocks
    // it is 0.
    const double ms = g_bracket.stillClocks ? 0.0 : Ms(Clock::now() - start);
    End();
    panel.SetResultText("Zeitmessung: " + bench::FormatMilliseconds(ms, format) + " ms");
    // The reference has no separate program measurement, so both fields carry the same
    // milliseconds.
    return {ms, ms};
}

// Adapts ParseNumber to the readBound signature, widening its 32-bit result to 64 bits.
std::int64_t ReadNumber(const std::string& text, const bench::NumberFormat& format) {
    return bench::ParseNumber(text, format);
}

// The passes that dominate a step's time, by the kind of search.
// Every divisor tried takes a root first; the last root ends the loop without a remainder.
constexpr DominantOperation kRootedDivision{N_("divisor tried"), N_("a square root and a 32-bit remainder"),
                                            [](const OperationCounts& c) { return c.squareRoots; }};
// A Variant remainder comes with the Variant loop's step and test and the flag's test.
constexpr DominantOperation kVariantDivision{N_("divisor tried"),
                                             N_("a Variant remainder among about 4 Variant operations"),
                                             [](const OperationCounts& c) { return c.variantRemainders; }};
// Used by steps 4 to 7, whose passes are counted as 32-bit remainders.
constexpr DominantOperation kIntegerDivision{N_("divisor tried"), N_("a 32-bit remainder and the loop's step"),
                                             [](const OperationCounts& c) { return c.int32Remainders; }};
// A sieve pass is either writing an element or crossing one out, so both counts are summed.
constexpr DominantOperation kSieve{
    N_("sieve element"), N_("an element written or crossed out, through Variant loops"),
    [](const OperationCounts& c) { return c.sieveWritten + c.sieveCrossed; }};
// The reference's only counted operation is a listed prime.
constexpr DominantOperation kListed{N_("item listed"), N_("a prime listed"),
                                    [](const OperationCounts& c) { return c.listAppends; }};

// 16-bit booleans for the indexes 0 ... N + 1.
std::size_t SieveBytes(long long bound) { return static_cast<std::size_t>(2 * (bound + 2)); }

// What the engine knows of each step beyond the programs' own step list: the
// pass that dominates its time and the array it allocates, and, for a learner
// reading the ladder, what the step changes and what one of its passes is
// (the texts the windows, the CLI and the reports show). One row a step.
struct StepFacts {
    // Must equal a StepDef name produced by MakeSteps, or FactsOf throws.
    std::string_view name;
    // Names the pass counted for the cost model and how to extract its count from OperationCounts.
    DominantOperation dominant;
    std::string_view changes;
    std::string_view onePass;
    // Null when no array size is known; MakeSteps then leaves the StepDef's own arrayBytes
    // untouched.
    std::size_t (*arrayBytes)(long long bound) = nullptr;
};

// Shared by every trial-division row, from the dialog through step 7.
constexpr std::string_view kTrialDivision = N_("one pass = one trial division (a divisor tried)");

// One row per name MakeSteps gives: "dialog", each bench step's decimal number, and "reference". A
// row's order here does not matter, since lookup is by name.
constexpr StepFacts kFacts[] = {
    {"dialog",
     kRootedDivision,
     N_("Not a step of the ladder but the other program, in C++: it tries odd candidates only, divisors up "
        "to the square root and 32-bit remainders, so it starts about where step 6 ends, but takes the "
        "square root anew before every divisor."),
     kTrialDivision},
    {"1",
     kVariantDivision,
     N_("The starting point: every number up to the bound is divided by every number from 2 up to one "
        "below it, in Variant loops, and the loop goes on after a divisor is found; the time grows with "
        "the square of the bound."),
     kTrialDivision},
    {"2",
     kVariantDivision,
     N_("Reads the bound into a 32-bit number once and keeps the flag in a Variant: the loops stay as they "
        "were, with exactly the same passes, so it buys nothing; the flag is set only when a divisor is "
        "found, a vanishing share of the work."),
     kTrialDivision},
    {"3",
     kVariantDivision,
     N_("Leaves the divisor loop at the first divisor found: a composite number stops at its smallest "
        "factor, but a prime still tries every divisor, so the passes fall by a factor that grows only "
        "slowly with the bound, at the same cost per pass."),
     kTrialDivision},
    {"4",
     kIntegerDivision,
     N_("Moves the test into a function over 32-bit integers: exactly the same passes as step 3, but each "
        "is a plain 32-bit remainder instead of a Variant remainder among several Variant operations, so "
        "each pass costs several times less."),
     kTrialDivision},
    {"5",
     kIntegerDivision,
     N_("Tries divisors only up to the square root (a composite number has a factor there): the passes no "
        "longer grow with the square of the bound but with its power 1.5, the largest gain of the ladder, "
        "and one that grows with the bound; each pass costs a little more, as the candidate loop and one "
        "square root per number now weigh on fewer passes."),
     kTrialDivision},
    {"6",
     kIntegerDivision,
     N_("Tries odd candidates only (the loop steps by 2): it pays little, because an even number already "
        "stopped at its first divisor, 2, so the passes hardly fall; what is saved is the candidate loop's "
        "work and the square root for the even half. 2 is no longer listed."),
     kTrialDivision},
    {"7",
     kIntegerDivision,
     N_("Hides the list while it fills: it buys nothing here, because our list only stores each item "
        "during the run and shows the new rows when the run is over, outside the measured time; it would "
        "pay with a list that redraws itself for every item."),
     kTrialDivision},
    {"8",
     kSieve,
     N_("Replaces trial division by the sieve of Eratosthenes: it writes every number once and crosses out "
        "the multiples of every number it keeps, so its passes grow almost linearly with the bound; each "
        "pass goes through Variant loops and costs several times a trial division of step 7, so it loses "
        "at small bounds and wins at large ones."),
     N_("one pass = one element of the sieve, written or crossed out"),
     SieveBytes},
    {"reference",
     kListed,
     N_("Not a step but the reference: libprimesieve's segmented sieve lists its primes the way the steps "
        "list theirs and shows how far the best step still is from a tuned library."),
     N_("one pass = one prime listed")},
};

// Linear search by name; a missing row is a programming error and throws std::logic_error when
// AllSteps first builds the table.
const StepFacts& FactsOf(std::string_view name) {
    for (const StepFacts& facts : kFacts) {
        if (facts.name == name) return facts;
    }
    throw std::logic_error("a step without its facts");
}

// The order is dialog first, workbench steps in kSteps order, and the reference last; StepNames
// and any listing of steps follow this order.
std::vector<StepDef> MakeSteps() {
    std::vector<StepDef> steps;
    // The dialog parses its bound with its own rule and ignores the number format; it is marked as
    // the dialog and reports a program resolution of 1 ms.
    steps.push_back({
        .name = "dialog",
        .caption = std::string(dialog::kCaption),
        .listing = dialog::kListing,
        .isDialog = true,
        .programResolutionMs = 1,
        .readBound = [](const std::string& text, const bench::NumberFormat&) -> std::int64_t {
            return dialog::ParseBound(text);
        },
        .run = [](Panel& panel, const bench::NumberFormat&) { return RunDialog(panel); },
        .count = [](const std::string& text, const bench::NumberFormat&,
                    const std::function<bool()>& stopAsked) { return detail::CountDialog(text, stopAsked); },
    });
    // Each lambda captures its command by value, so the closures stay valid after the loop.
    for (const bench::StepInfo& s : bench::kSteps) {
        const int command = s.command;
        steps.push_back({
            .name = std::to_string(s.step),
            .caption = std::string(s.caption),
            .listing = s.listing,
            .allLimit = s.allLimit,
            .readBound = ReadNumber,
            .run = [command](Panel& panel, const bench::NumberFormat& format) {
                return RunWorkbench(command, panel, format);
            },
            .count = [command](const std::string& text, const bench::NumberFormat& format,
                               const std::function<bool()>& stopAsked) {
                return detail::CountWorkbench(command, text, format, stopAsked);
            },
        });
    }
    // Without a count closure, sweeps take no operation counts for the reference. The listing
    // {false, true, 0} means no 1, starting at 2, and ending at the bound itself.
    steps.push_back({
        .name = "reference",
        .caption = N_("primesieve (reference)"),
        .listing = {false, true, 0},
        .isReference = true,
        .readBound = ReadNumber,
        .run = RunReference,
    });
    // Runs after every row is added, so a name missing from kFacts surfaces here as the
    // logic_error from FactsOf.
    for (StepDef& step : steps) {
        const StepFacts& facts = FactsOf(step.name);
        step.dominant = facts.dominant;
        step.changes = facts.changes;
        step.onePass = facts.onePass;
        if (facts.arrayBytes != nullptr) step.arrayBytes = facts.arrayBytes;
    }
    return steps;
}

}  // namespace

// Replaces the hooks and the still-clocks choice for every run that follows.
void SetSearchBracket(SearchBracket bracket) { g_bracket = bracket; }

const std::vector<StepDef>& AllSteps() {
    // Built on the first call through a function-local static; later calls return the same vector,
    // so pointers from FindStep stay valid.
    static const std::vector<StepDef> steps = MakeSteps();
    return steps;
}

// Returns nullptr for an unknown name; matching is exact.
const StepDef* FindStep(std::string_view name) {
    for (const StepDef& s : AllSteps()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::vector<std::string> StepNames() {
    std::vector<std::string> names;
    for (const StepDef& s : AllSteps()) names.push_back(s.name);
    // kAllSteps is appended after every real step name, so callers can offer it as one more
    // choice.
    names.emplace_back(kAllSteps);
    return names;
}

}  // namespace zandrel::engine

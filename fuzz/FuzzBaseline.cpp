// Any bytes as a saved result read as a baseline, judged against a
// comparison and written in every format and as the HTML page: the reader
// refuses or reads (never crashes, never builds what the bytes do not
// hold), and every output stays valid UTF-8, JSON that parses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/SafeText.h"
#include "reports/CompareReport.h"
#include "reports/Html.h"
#include "saved/Saved.h"

namespace {

using namespace zandrel;

// A comparison of steps 5 and 8 over two processes of three rounds.
const engine::CompareResult& Now() {
    static const engine::CompareResult result = [] {
        engine::CompareResult r;
        for (const char* name : {"5", "8"}) {
            engine::ComparedStep step{engine::FindStep(name)};
            for (int p = 0; p < 2; ++p) {
                for (int k = 0; k < 3; ++k)
                    step.runs.push_back({p, p * 3 + k, 0, 1.0 + k * 0.01, 1.0 + k * 0.01});
            }
            r.steps.push_back(step);
        }
        r.processes = 2;
        r.rounds = 6;
        engine::ComputeStatistics(r);
        // A known history, so a baseline's steps are judged, not only declined.
        for (engine::ComparedStep& step : r.steps) step.history = {1e-4, 4, 5, true};
        return r;
    }();
    return result;
}

void MustBeSafe(const std::string& written, bool json) {
    if (engine::ValidUtf8(written) != written) std::abort();
    if (json && !nlohmann::json::accept(written)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto saved = saved::Parse(bytes, "the file", error);
    if (!saved) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const auto baseline = saved::BaselineOf(*saved, "fuzz \x1b[31m.json", error);
    if (!baseline) return 0;
    reports::CompareReport report{Now(), "fuzz \x1b[31m.json",
                                  engine::CompareWithBaseline(Now(), *baseline, stats::DecisionRule{0.05})};
    for (auto format :
         {reports::Format::Table, reports::Format::Csv, reports::Format::Json, reports::Format::Markdown}) {
        std::ostringstream out;
        reports::WriteCompare(report, format, out);
        MustBeSafe(out.str(), format == reports::Format::Json);
    }
    MustBeSafe(reports::CompareHtml(report, std::nullopt), false);
    // Saved again, it reads back the same.
    if (saved::Parse(saved::Save(*saved), "the file", error) != saved) std::abort();
    return 0;
}

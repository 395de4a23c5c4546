// Any bytes as a step's bound, caption and error message, through every
// report format: JSON must parse, the other formats must be valid UTF-8 with
// no control characters but their line breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/SafeText.h"
#include "reports/RunReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zandrel;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t third = bytes.size() / 3;
    engine::StepDef named = *engine::FindStep("5");
    named.caption = bytes.substr(0, third);
    std::vector<engine::StepRecord> records;
    records.push_back(
        {&named, bytes.substr(third, third), 1, stats::Summarise({1.0}), stats::Summarise({2.0})});
    engine::StepRecord failed{engine::FindStep("8"), bytes.substr(third)};
    failed.failure = engine::Failure{engine::FailureKind::BoundRefused, bytes};
    records.push_back(failed);
    using reports::Format;
    for (Format format : {Format::Table, Format::Csv, Format::Json, Format::Markdown}) {
        std::ostringstream out;
        reports::WriteRunReport(records, engine::MachineContext{}, format, out);
        const std::string written = out.str();
        if (engine::ValidUtf8(written) != written) std::abort();
        if (format == Format::Json) {
            if (!nlohmann::json::accept(written)) std::abort();
            continue;
        }
        for (char c : written) {
            const auto byte = static_cast<unsigned char>(c);
            if (c != '\n' && (byte < 0x20 || byte == 0x7f)) std::abort();
        }
    }
    return 0;
}

// Any bytes as a step's bound, caption and error message, through every
// report format: JSON must parse, the other formats must be valid UTF-8 with
// no control characters but their line breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Report.h"
#include "SafeText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t third = bytes.size() / 3;
    using zandrel::cli::Format;
    zandrel::cli::Report report;
    report.steps.push_back({"5", bytes.substr(0, third), bytes.substr(third, third), 1,
                            zandrel::cli::Summarise({1.0}), zandrel::cli::Summarise({2.0})});
    zandrel::cli::StepRecord failed{"8", "caption", bytes.substr(third), 0, {}, {}};
    failed.error = bytes;
    report.steps.push_back(failed);
    for (Format format : {Format::Table, Format::Csv, Format::Json, Format::Markdown}) {
        std::ostringstream out;
        zandrel::cli::WriteReport(report, format, out);
        const std::string written = out.str();
        if (zandrel::cli::ValidUtf8(written) != written) std::abort();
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

#pragma once

#include <ostream>
#include <vector>

#include "engine/Measure.h"
#include "engine/Sweep.h"
#include "reports/Format.h"
#include "reports/Table.h"

namespace zandrel::reports {

/// A run's measurements, one row per step: items, the program's own timing
/// (min, median, mean, max, spread), the steady clock's median, or the
/// failure's message.
Table RunTable(const std::vector<engine::StepRecord>& records);

/// A sweep's tables: its measurements (one row per step and bound), and the
/// growth of each step with both models and any prediction.
std::vector<Table> SweepTables(const engine::SweepResult& sweep);

/// Writes a run in the given format. Texts from the command line (the bound,
/// messages) may hold any bytes: JSON gets them as valid UTF-8, the other
/// formats with control characters escaped.
void WriteRunReport(const std::vector<engine::StepRecord>& records, const engine::MachineContext& context,
                    Format format, std::ostream& out);

/// Where a step's growth models cannot hold, in words ("" where nothing is
/// known against them): a constant below zero, an array outgrowing a cache.
std::string GrowthNote(const engine::GrowthRecord& growth);

/// A step measured noisily (engine::IsNoisy), in words, quoting the spread
/// the tables show; "" otherwise.
std::string NoiseWarning(const engine::StepRecord& record);

/// What a reader of a sweep should know: noisy points and where a growth
/// model cannot hold. One line each.
std::vector<std::string> SweepWarnings(const engine::SweepResult& sweep);

/// Writes a sweep in the given format, as WriteRunReport.
void WriteSweepReport(const engine::SweepResult& sweep, Format format, std::ostream& out);

}  // namespace zandrel::reports
